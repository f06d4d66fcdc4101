// Start-up with a background texture that exists but cannot be opened or decoded: the window
// opens as it does without the file, silently, and the container paints its plain colour.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/app/app_test_util.h"
#include "platform/Files.h"

namespace ka {
namespace {

using support::TBytes;

constexpr const char* kTexture = "backTexture_01.bmp";

// An 8-bit BMP with a two-colour palette and the given header fields and pixel data.
TBytes Bmp8(int32_t AWidth, int32_t AHeight, uint32_t ACompression, const TBytes& AData) {
  TBytes b{'B', 'M'};
  const uint32_t off = 14 + 40 + 2 * 4;
  support::PutLE(b, off + uint32_t(AData.size()), 4);
  support::PutLE(b, 0, 4);
  support::PutLE(b, off, 4);
  support::PutLE(b, 40, 4);
  support::PutLE(b, uint32_t(AWidth), 4);
  support::PutLE(b, uint32_t(AHeight), 4);
  support::PutLE(b, 1, 2);
  support::PutLE(b, 8, 2);
  support::PutLE(b, ACompression, 4);
  support::PutLE(b, uint32_t(AData.size()), 4);
  support::PutLE(b, 2835, 4);
  support::PutLE(b, 2835, 4);
  support::PutLE(b, 2, 4);
  support::PutLE(b, 0, 4);
  support::PutLE(b, 0x00FF0000, 4);
  support::PutLE(b, 0x0000FF00, 4);
  b.insert(b.end(), AData.begin(), AData.end());
  return b;
}

struct TStarted {
  std::unique_ptr<TForm1> Form;
  TkaContainerPanel* Container = nullptr;
  std::string Error;  // what start-up raised, if it did
};

// The window as the program starts it, in ADir.
TStarted StartIn(const std::string& ADir) {
  support::TCurrentDir cwd(ADir);
  TStarted s;
  try {
    s.Form = std::make_unique<TForm1>(nullptr);
    s.Form->DoCreate();
    s.Form->Show();
    test::ProcessPending();
    s.Container = s.Form->BackCtrl();
  } catch (const std::exception& e) {
    s.Error = e.what();
  }
  return s;
}

struct TBadTexture {
  const char* Name;
  // Makes the texture at APath; may return a guard that must live while the window starts.
  std::function<std::shared_ptr<void>(const support::TTempDir& ADir, const std::string& APath)> Make;
  bool OnlyAsUser = false;  // root reads any file, whatever its mode
};

const TBadTexture kBadTextures[] = {
    {"two bytes BM", [](auto& d, auto&) { d.Write(kTexture, {'B', 'M'}); return nullptr; }},
    {"open fails",
     [](auto& d, auto& path) {
       d.Write(kTexture, support::MakeBmp(apptest::Texture(), 24));
       return std::make_shared<test::TOpenFailure>(path);
     }},
    {"mode 000",
     [](auto& d, auto& path) {
       d.Write(kTexture, support::MakeBmp(apptest::Texture(), 24));
       ::chmod(path.c_str(), 0);
       return nullptr;
     },
     true},
    {"folder", [](auto&, auto& path) { std::filesystem::create_directory(path); return nullptr; }},
    {"FIFO", [](auto&, auto& path) { ::mkfifo(path.c_str(), 0600); return nullptr; }},
    {"link to /dev/zero", [](auto&, auto& path) { std::filesystem::create_symlink("/dev/zero", path); return nullptr; }},
    // RLE8: an absolute run of four pixels of which the file holds two.
    {"truncated RLE", [](auto& d, auto&) { d.Write(kTexture, Bmp8(4, 2, 1, {0, 4, 1, 1})); return nullptr; }},
    // RLE8 claiming 100000 x 100000 pixels in a 64-byte file.
    {"RLE bomb", [](auto& d, auto&) { d.Write(kTexture, Bmp8(100000, 100000, 1, {0, 1})); return nullptr; }},
    // Uncompressed 16384 x 16384 with no pixel data.
    {"lying header", [](auto& d, auto&) { d.Write(kTexture, Bmp8(16384, 16384, 0, {})); return nullptr; }},
};

TEST(StartupTexture, UnreadableTextureStartsAsWithoutOne) {
  test::TScriptedDialogs dialogs;
  std::unique_ptr<TGPBitmap> plain;
  {
    support::TTempDir dir;
    TStarted s = StartIn(dir.Path());
    ASSERT_EQ(s.Error, "");
    ASSERT_NE(s.Container, nullptr);
    plain = test::Render(s.Container);
  }
  const support::TPicture want = support::Pixels(*plain);
  ASSERT_GT(want.W, 100);
  EXPECT_EQ(want.At(want.W / 2, want.H / 2), 0xFFFFFFFFu);  // the container's white

  for (const TBadTexture& c : kBadTextures) {
    SCOPED_TRACE(c.Name);
    if (c.OnlyAsUser && ::geteuid() == 0) continue;
    support::TTempDir dir;
    const std::string path = ExpandFileName(dir.File(kTexture));
    std::shared_ptr<void> guard = c.Make(dir, path);
    {
      // What the window would read: the reader itself refuses it.
      TBitmap probe;
      EXPECT_ANY_THROW(probe.LoadFromFile(path));
    }
    TStarted s = StartIn(dir.Path());
    EXPECT_EQ(s.Error, "");
    EXPECT_NE(s.Container, nullptr);
    if (s.Container) {
      EXPECT_TRUE(s.Form->Visible());
      EXPECT_TRUE(s.Container->BackImage());
      EXPECT_TRUE(s.Container->BackBitmap()->Empty());
      std::unique_ptr<TGPBitmap> shot = test::Render(s.Container);
      EXPECT_EQ(support::FirstDifference(support::Pixels(*shot), want), "");
    }
    guard.reset();
    s.Form.reset();
    test::ProcessPending();
    ::chmod(path.c_str(), 0600);
  }
  EXPECT_TRUE(dialogs.Errors.empty());
}

}  // namespace
}  // namespace ka
