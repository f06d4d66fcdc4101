// The JPEG and PNG readers ahead of the toolkit's (libjpeg-turbo, libspng) give exactly the
// pixels the toolkit's reader gives, on the corpus and on pictures written here; what they leave
// to the toolkit's reader is still read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/testing/TestDriver.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace ka {
namespace {

namespace fs = std::filesystem;
using support::TBytes;

// The first place the two decodes differ, or empty.
std::string Mismatch(const test::TBothDecodes& D) {
  if (D.OwnWidth != D.ToolkitWidth || D.OwnHeight != D.ToolkitHeight)
    return "size " + std::to_string(D.OwnWidth) + " x " + std::to_string(D.OwnHeight) + " against " +
           std::to_string(D.ToolkitWidth) + " x " + std::to_string(D.ToolkitHeight);
  const auto at = std::mismatch(D.OwnPixels.begin(), D.OwnPixels.end(), D.ToolkitPixels.begin());
  if (at.first == D.OwnPixels.end()) return {};
  const size_t i = size_t(at.first - D.OwnPixels.begin());
  return "pixel (" + std::to_string(i % size_t(D.OwnWidth)) + ", " + std::to_string(i / size_t(D.OwnWidth)) + ") " +
         support::Hex(*at.first) + " against " + support::Hex(*at.second);
}

// Colours that reach every byte value, with an alpha ramp that crosses 0 and 255.
std::vector<uint32_t> Pixels(int W, int H, bool AAlpha) {
  std::vector<uint32_t> px(size_t(W) * size_t(H));
  uint32_t seed = 7;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t r = uint32_t(x * 255 / std::max(1, W - 1)), g = uint32_t(y * 255 / std::max(1, H - 1));
      const uint32_t b = (seed >> 16) & 0xFF;
      const uint32_t a = AAlpha ? uint32_t(std::clamp((x + y) * 300 / (W + H) - 20, 0, 255)) : 255u;
      px[size_t(y) * W + x] = a << 24 | r << 16 | g << 8 | b;
    }
  return px;
}

// A JPEG with an EXIF block naming AOrientation put in front of its other segments.
TBytes WithExifOrientation(TBytes AJpeg, uint16_t AOrientation, bool ABigEndian) {
  TBytes tiff = ABigEndian ? TBytes{'M', 'M', 0, 42, 0, 0, 0, 8} : TBytes{'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint16_t V) {
    if (ABigEndian) tiff.insert(tiff.end(), {uint8_t(V >> 8), uint8_t(V)});
    else tiff.insert(tiff.end(), {uint8_t(V), uint8_t(V >> 8)});
  };
  auto put32 = [&](uint32_t V) {
    if (ABigEndian) { put16(uint16_t(V >> 16)); put16(uint16_t(V)); }
    else { put16(uint16_t(V)); put16(uint16_t(V >> 16)); }
  };
  put16(1);           // one entry
  put16(0x0112);      // orientation
  put16(3);           // SHORT
  put32(1);           // one of them
  put16(AOrientation);
  put16(0);
  put32(0);           // no next directory
  TBytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  const size_t length = segment.size() - 2;
  segment[2] = uint8_t(length >> 8);
  segment[3] = uint8_t(length);
  AJpeg.insert(AJpeg.begin() + 2, segment.begin(), segment.end());
  return AJpeg;
}

// The file with its one IDAT chunk cut into chunks of at most APiece bytes.
TBytes SplitImageData(const TBytes& APng, size_t APiece) {
  constexpr size_t kIdat = 8 + 25;  // after the signature and the header chunk
  const size_t length = size_t(APng[kIdat]) << 24 | size_t(APng[kIdat + 1]) << 16 | size_t(APng[kIdat + 2]) << 8 |
                        APng[kIdat + 3];
  TBytes out(APng.begin(), APng.begin() + kIdat);
  for (size_t at = 0; at < length; at += APiece) {
    const auto from = APng.begin() + long(kIdat + 8 + at);
    support::PngChunk(out, "IDAT", TBytes(from, from + long(std::min(APiece, length - at))));
  }
  support::PngChunk(out, "IEND", {});
  return out;
}

// Random rows under every filter in turn, so that each filter is undone from every other.
TBytes FilteredRows(int W, int H, int AChannels, int AFilterPast = -1) {
  TBytes raw;
  uint32_t seed = 99;
  for (int y = 0; y < H; ++y) {
    raw.push_back(uint8_t(y == AFilterPast ? 5 : y % 5));
    for (int i = 0; i < W * AChannels; ++i) {
      seed = seed * 1103515245u + 12345u;
      raw.push_back(uint8_t(seed >> 16));
    }
  }
  return raw;
}

struct TCase {
  std::string Name;
  TBytes File;
  bool Fast;  // whether libjpeg-turbo or libspng is to read it
};

std::vector<TCase> GeneratedCases() {
  test::EnsureApplication();
  constexpr int W = 61, H = 37;  // odd sizes: partial JPEG blocks and PNG filter edges
  const std::vector<uint32_t> opaque = Pixels(W, H, false), soft = Pixels(W, H, true);
  std::vector<TCase> v;
  v.push_back({"png_rgb", test::WriteWithToolkit(opaque, W, H, "png", "rgb"), true});
  v.push_back({"png_rgba", test::WriteWithToolkit(soft, W, H, "png", "argb"), true});
  v.push_back({"png_rgba_uncompressed", test::WriteWithToolkit(soft, W, H, "png", "argb", 100), true});
  v.push_back({"png_grey", test::WriteWithToolkit(opaque, W, H, "png", "grey"), true});
  v.push_back({"png_palette", test::WriteWithToolkit(soft, W, H, "png", "palette"), true});
  v.push_back({"png_mono", test::WriteWithToolkit(opaque, W, H, "png", "mono"), true});
  v.push_back({"png_16_bits", test::WriteWithToolkit(soft, W, H, "png", "rgba64"), false});
  support::TPicture stored(W, H);
  stored.Px = soft;
  v.push_back({"png_stored_blocks", support::MakePng(stored), true});
  // Larger than one chunk of the toolkit's writer, with the full window: read in one go.
  const std::vector<uint32_t> large = Pixels(300, 200, true);
  v.push_back({"png_rgba_many_chunks", test::WriteWithToolkit(large, 300, 200, "png", "argb", 100), true});
  v.push_back({"png_rgb_many_chunks", test::WriteWithToolkit(large, 300, 200, "png", "rgb", 50), true});
  for (int channels : {1, 3, 4}) {
    const uint8_t type = channels == 1 ? 0 : channels == 3 ? 2 : 6;
    const std::string kind = channels == 1 ? "png_grey" : channels == 3 ? "png_rgb" : "png_rgba";
    v.push_back({kind + "_every_filter", support::StoredPng(W, H, type, FilteredRows(W, H, channels)), true});
    v.push_back({kind + "_every_filter_in_small_chunks",
                 SplitImageData(support::StoredPng(W, H, type, FilteredRows(W, H, channels)), 1000), true});
    v.push_back({kind + "_filter_past_the_last", support::StoredPng(W, H, type, FilteredRows(W, H, channels, 20)),
                 false});
  }
  v.push_back({"png_chunks_of_a_few_bytes", SplitImageData(support::MakePng(stored), 7), true});
  v.push_back({"jpeg_q90", test::WriteWithToolkit(opaque, W, H, "jpeg", "rgb", 90), true});
  v.push_back({"jpeg_q100", test::WriteWithToolkit(opaque, W, H, "jpeg", "rgb", 100), true});
  v.push_back({"jpeg_q20", test::WriteWithToolkit(opaque, W, H, "jpeg", "rgb", 20), true});
  v.push_back({"jpeg_progressive", test::WriteWithToolkit(opaque, W, H, "jpeg", "rgb", 90, true), true});
  v.push_back({"jpeg_grey", test::WriteWithToolkit(opaque, W, H, "jpeg", "grey", 90), true});
  const TBytes jpeg = test::WriteWithToolkit(opaque, W, H, "jpeg", "rgb", 90);
  for (uint16_t o = 1; o <= 8; ++o)
    for (bool big : {false, true})
      v.push_back({"jpeg_exif_" + std::to_string(o) + (big ? "_mm" : "_ii"), WithExifOrientation(jpeg, o, big), true});
  // Names no orientation the toolkit knows: left to it.
  v.push_back({"jpeg_exif_9", WithExifOrientation(jpeg, 9, false), false});

  // Damaged files: each reader must refuse what the toolkit's refuses or patches.
  const TBytes png = test::WriteWithToolkit(soft, W, H, "png", "argb");
  v.push_back({"png_cut_in_its_data", TBytes(png.begin(), png.begin() + long(png.size() / 2)), false});
  v.push_back({"png_without_its_end", TBytes(png.begin(), png.end() - 12), false});
  {
    TBytes b = png;
    b[b.size() - 20] ^= 0x40;  // inside the image data's last chunk
    v.push_back({"png_data_flipped", b, false});
  }
  {
    TBytes b = png;
    b.insert(b.end(), {'t', 'r', 'a', 'i', 'l', 'i', 'n', 'g'});
    v.push_back({"png_bytes_after_its_end", b, true});
  }
  {
    // A chunk type must be letters: the toolkit's reader refuses the file.
    TBytes b(png.begin(), png.begin() + 33);
    support::PngChunk(b, "p@Ys", TBytes(9, 1));
    b.insert(b.end(), png.begin() + 33, png.end());
    v.push_back({"png_chunk_type_not_letters", b, false});
  }
  v.push_back({"jpeg_cut_in_its_scan", TBytes(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 2 / 3)), false});
  v.push_back({"jpeg_without_its_end", TBytes(jpeg.begin(), jpeg.end() - 2), false});
  return v;
}

class FastDecoders : public ::testing::TestWithParam<TCase> {};

TEST_P(FastDecoders, SamePixelsAsTheToolkitsReader) {
  const TCase& c = GetParam();
  ASSERT_FALSE(c.File.empty());
  const test::TBothDecodes d = test::DecodeJpegPngBothWays(c.File);
  EXPECT_EQ(d.Own, c.Fast);
  EXPECT_EQ(Mismatch(d), "");
  // The PNG reader joins the image data's chunks in the bytes it reads, for a moment only.
  TBytesStream stream(c.File);
  TStreamAdapter adapter(&stream, soReference);
  TGPBitmap bitmap(&adapter);
  EXPECT_EQ(stream.Bytes(), c.File);
}

INSTANTIATE_TEST_SUITE_P(Generated, FastDecoders, ::testing::ValuesIn(GeneratedCases()),
                         [](const auto& AInfo) { return AInfo.param.Name; });

// Rows longer than any picture may be, in a file whose chunks are all sound: refused before a
// row is allocated, and left to the toolkit's reader, which refuses it too.
TEST(FastDecodersLimits, RowsPastTheSizeLimit) {
  test::EnsureApplication();
  const test::TBothDecodes d = test::DecodeJpegPngBothWays(support::StoredPng(0x20000000, 1, 2, TBytes(64, 0)));
  EXPECT_FALSE(d.Own);
  EXPECT_EQ(d.OwnWidth, 0);
  EXPECT_EQ(d.ToolkitWidth, 0);
}

// Every picture of the corpus, whatever its format: the readers take only what they give exactly.
// The toolkit's reader leaves some pixels of a 16-bit PNG with a transparent colour unset, so
// such a file gives other pixels on every read; it is left to that reader and only counted.
TEST(FastDecodersCorpus, SamePixelsAsTheToolkitsReader) {
  const fs::path root = support::CorpusDir();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  test::EnsureApplication();
  int fast = 0, files = 0, unsteady = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    TBytesStream file;
    file.LoadFromFile(e.path().string());
    SCOPED_TRACE(e.path().string());
    const test::TBothDecodes d = test::DecodeJpegPngBothWays(file.Bytes());
    ++files;
    fast += d.Own;
    if (!d.Own && d.ToolkitPixels != test::DecodeJpegPngBothWays(file.Bytes()).ToolkitPixels) {
      ++unsteady;
      continue;
    }
    EXPECT_EQ(Mismatch(d), "");
  }
  std::printf("[ corpus   ] %d files, %d read by libjpeg-turbo or libspng, %d unsteady in the toolkit's reader\n",
              files, fast, unsteady);
  EXPECT_GT(fast, 0);
}

}  // namespace
}  // namespace ka
