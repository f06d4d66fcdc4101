// The picture corpus through both readers: the imaging decoder and the framework's BMP reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/GdiPlus.h"
#include "platform/Graphics.h"
#include "tests/support/files.h"

namespace ka {
namespace {

namespace fs = std::filesystem;

using support::CorpusDir;

std::vector<fs::path> FilesIn(const fs::path& ADir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(ADir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::unique_ptr<TGPBitmap> DecodeFile(const fs::path& APath, TBytesStream& AStream) {
  AStream.LoadFromFile(APath.string());
  TStreamAdapter a(&AStream, soReference);
  return std::make_unique<TGPBitmap>(&a);
}

// Every BMP that the decoder reads must pass our reader too, with the same size and colours, or
// a valid file would end in an error box.
TEST(Corpus, GoodBmpFilesPassOurReader) {
  fs::path dir = CorpusDir() / "bmp" / "g";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  int checked = 0;
  for (const fs::path& f : FilesIn(dir)) {
    SCOPED_TRACE(f.filename().string());
    TBytesStream s;
    auto decoded = DecodeFile(f, s);
    if (decoded->GetWidth() == 0) continue;
    TBitmap b;
    try {
      b.LoadFromFile(f.string());
    } catch (const Exception& e) {
      ADD_FAILURE() << "rejected: " << e.Message();
      continue;
    }
    ASSERT_EQ(uint32_t(b.Width()), decoded->GetWidth());
    ASSERT_EQ(uint32_t(b.Height()), decoded->GetHeight());
    // Sixteen-bit channels scale to eight bits in more than one accepted way: ours keeps white
    // white, the decoder's may stop a few steps short.
    const int tolerance = (b.PixelFormat() == pf15bit || b.PixelFormat() == pf16bit) ? 8 : 1;
    int differing = 0;
    for (int y = 0; y < b.Height(); ++y) {
      const uint8_t* row = b.ScanLine(y);
      for (int x = 0; x < b.Width(); ++x) {
        ARGB q = 0;
        decoded->GetPixel(x, y, q);
        // Colour only: the two readers treat a 32-bit file's fourth byte differently by design.
        for (int c = 0; c < 3; ++c) differing += std::abs(int(row[4 * x + c]) - int((q >> (8 * c)) & 0xFF)) > tolerance;
      }
    }
    EXPECT_EQ(differing, 0);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// No file may crash, hang or read out of bounds in either reader. The counts show what each
// reader makes of each folder.
TEST(Corpus, EveryFileThroughBothReaders) {
  fs::path root = CorpusDir();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  const char* folders[] = {"bmp/g", "bmp/q", "bmp/b", "bmp/x", "bmp/imagers-bad", "png", "jpg", "gif"};
  for (const char* folder : folders) {
    int decoded = 0, empty = 0, bmpLoaded = 0, bmpRejected = 0;
    for (const fs::path& f : FilesIn(root / folder)) {
      SCOPED_TRACE(f.string());
      TBytesStream s;
      auto b = DecodeFile(f, s);
      (b->GetWidth() > 0 ? decoded : empty)++;
      TBitmap bmp;
      try {
        s.SetPosition(0);
        bmp.LoadFromStream(s);
        ++bmpLoaded;
        if (b->GetWidth() > 0 && !bmp.Empty()) {
          EXPECT_EQ(uint32_t(bmp.Width()), b->GetWidth());
          EXPECT_EQ(uint32_t(bmp.Height()), b->GetHeight());
        }
      } catch (const EInvalidGraphic&) {
        ++bmpRejected;
      }
    }
    std::string line = std::string(folder) + ": decoder loaded " + std::to_string(decoded) + ", empty " +
                       std::to_string(empty) + "; bmp reader loaded " + std::to_string(bmpLoaded) + ", rejected " +
                       std::to_string(bmpRejected);
    std::printf("[ corpus   ] %s\n", line.c_str());
    RecordProperty(folder, line);
  }
}

}  // namespace
}  // namespace ka
