// Loading picture files into the image element: the alpha rule for 32-bit BMPs, the states a
// load leads to and what each kind of failure leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>

#include "components/kaGPResizeImage.h"
#include "platform/Controls.h"
#include "platform/testing/TestDriver.h"
#include "tests/support/files.h"
#include "tests/support/names.h"
#include "tests/support/pictures.h"

namespace ka {
namespace {

using support::FirstDifference;
using support::MakeBmp;
using support::MakeGif;
using support::MakePng;
using support::Pixels;
using support::PrintTo;
using support::TBytes;
using support::TPicture;
using support::TTempDir;

TPicture Row(std::initializer_list<uint32_t> APixels) {
  TPicture p(int(APixels.size()), 1);
  p.Px.assign(APixels);
  return p;
}

// ---- the alpha rule ----

struct TAlphaCase {
  const char* Name;
  const char* FileName;
  std::function<TBytes()> Bytes;
  TPicture Expected;
  uint32_t Mask;  // the bits of each pixel that the case decides
};

// Fourth bytes all zero: the file has no alpha, so everything is opaque but pure black.
const TPicture kNoAlpha = Row({0x00FFFFFF, 0x00000000, 0x0000000A, 0x00123456, 0x00000100, 0x00010000});
const TPicture kNoAlphaShown = Row({0xFFFFFFFF, 0x00000000, 0xFF00000A, 0xFF123456, 0xFF000100, 0xFF010000});
// Some real alpha: kept as stored, a zero still means opaque unless the pixel is pure black.
const TPicture kRealAlpha = Row({0x80102030, 0x00000000, 0x0000000A, 0xFF000000, 0x80000000, 0x01FFFFFF});
const TPicture kRealAlphaShown = Row({0x80102030, 0x00000000, 0xFF00000A, 0xFF000000, 0x80000000, 0x01FFFFFF});
// The same words in a 24-bit BMP or a PNG, where no alpha pass may touch them.
const TPicture kOpaque = Row({0xFF000000, 0xFFFFFFFF, 0xFF00000A});
const TPicture kPngAlpha = Row({0x0000000A, 0x80102030, 0xFF000000, 0x00000000});

const TAlphaCase kAlphaCases[] = {
    {"Bmp32NoAlpha", "a.bmp", [] { return MakeBmp(kNoAlpha, 32); }, kNoAlphaShown, 0xFFFFFFFF},
    {"Bmp32RealAlpha", "a.bmp", [] { return MakeBmp(kRealAlpha, 32); }, kRealAlphaShown, 0xFFFFFFFF},
    {"Bmp24NoPass", "a.bmp", [] { return MakeBmp(kOpaque, 24); }, kOpaque, 0xFFFFFFFF},
    // Decided by content: a PNG named .bmp keeps its alpha, a 32-bit BMP named .png gets the pass.
    {"PngNamedBmp", "a.bmp", [] { return MakePng(kPngAlpha); }, kPngAlpha, 0xFF000000},
    {"Bmp32NamedPng", "a.png", [] { return MakeBmp(kNoAlpha, 32); }, kNoAlphaShown, 0xFFFFFFFF},
};

class ImageAlphaRule : public ::testing::TestWithParam<TAlphaCase> {};

TEST_P(ImageAlphaRule, LoadedPixels) {
  const TAlphaCase& c = GetParam();
  TTempDir dir;
  std::string path = dir.Write(c.FileName, c.Bytes());
  TkaGPResizeImage image(nullptr);
  image.LoadFromFile(path);
  std::unique_ptr<TGPBitmap> bmp = image.GPBitmap();
  ASSERT_TRUE(bmp);
  TPicture got = Pixels(*bmp);
  TPicture expected = c.Expected;
  for (auto& v : got.Px) v &= c.Mask;
  for (auto& v : expected.Px) v &= c.Mask;
  EXPECT_EQ(FirstDifference(got, expected), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageAlphaRule, ::testing::ValuesIn(kAlphaCases),
                         support::CaseName);

// ---- states and failures ----

enum class TRaise { None, FileOpen, Other };

struct TLoadCase {
  const char* Name;
  // Makes the file in the folder and returns its path.
  std::function<std::string(const TTempDir&)> Make;
  TRaise Raises;
  std::optional<TPicture> Picture;  // the bitmap after the load; nullopt: none at all
  bool BoundsTaken;                 // the element moved to (0, 0) at the picture's size
};

TPicture Pattern(int W, int H) {
  TPicture p(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p.At(x, y) = 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | 0x33;
  return p;
}

const uint32_t kGifPalette[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
TPicture GifPicture() {
  TPicture p(4, 2);
  for (int i = 0; i < 8; ++i) p.Px[i] = kGifPalette[i % 4];
  return p;
}
TBytes GifBytes() { return MakeGif(4, 2, kGifPalette, {0, 1, 2, 3, 0, 1, 2, 3}); }

auto WriteBytes(const char* AName, std::function<TBytes()> ABytes) {
  return [=](const TTempDir& D) { return D.Write(AName, ABytes()); };
}

const TLoadCase kLoadCases[] = {
    {"Bmp24", WriteBytes("p.bmp", [] { return MakeBmp(Pattern(5, 4), 24); }), TRaise::None, Pattern(5, 4), true},
    {"Png", WriteBytes("p.png", [] { return MakePng(Pattern(6, 3)); }), TRaise::None, Pattern(6, 3), true},
    {"Gif", WriteBytes("p.gif", GifBytes), TRaise::None, GifPicture(), true},
    // Readable but no picture: an empty bitmap and an element of no size.
    {"Text", WriteBytes("p.png", [] { return TBytes{'h', 'e', 'l', 'l', 'o'}; }), TRaise::None, TPicture(0, 0),
     true},
    {"EmptyFile", WriteBytes("p.bmp", [] { return TBytes{}; }), TRaise::None, TPicture(0, 0), true},
    {"OneByteB", WriteBytes("p.bmp", [] { return TBytes{'B'}; }), TRaise::None, TPicture(0, 0), true},
    // Starts like a BMP but the framework's reader refuses it: its error leaves the load
    // before the bounds are set.
    {"BrokenBmp", WriteBytes("p.bmp", [] { return TBytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9}; }), TRaise::Other,
     TPicture(0, 0), false},
    {"Missing", [](const TTempDir& D) { return D.File("nothing.bmp"); }, TRaise::FileOpen, std::nullopt, false},
    {"Folder",
     [](const TTempDir& D) {
       std::filesystem::create_directory(D.File("sub.bmp"));
       return D.File("sub.bmp");
     },
     TRaise::FileOpen, std::nullopt, false},
};

class ImageLoad : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(ImageLoad, StateAfterLoad) {
  const TLoadCase& c = GetParam();
  TTempDir dir;
  TkaGPResizeImage image(nullptr);
  // Start from a loaded picture somewhere else, so what a failed load keeps shows.
  image.LoadFromFile(dir.Write("first.bmp", MakeBmp(Pattern(3, 2), 24)));
  image.SetBounds(30, 40, 50, 60);

  std::string path = c.Make(dir);
  switch (c.Raises) {
    case TRaise::None:
      EXPECT_NO_THROW(image.LoadFromFile(path));
      break;
    case TRaise::FileOpen:
      EXPECT_THROW(image.LoadFromFile(path), EFOpenError);
      break;
    case TRaise::Other:
      try {
        image.LoadFromFile(path);
        ADD_FAILURE() << "no error raised";
      } catch (const EFOpenError& e) {
        ADD_FAILURE() << "file-open error for a readable file: " << e.what();
      } catch (const Exception&) {
      }
      break;
  }

  if (c.BoundsTaken) {
    int w = c.Picture ? c.Picture->W : 0, h = c.Picture ? c.Picture->H : 0;
    EXPECT_EQ(image.BoundsRect(), Bounds(0, 0, w, h));
  } else {
    EXPECT_EQ(image.BoundsRect(), Bounds(30, 40, 50, 60));
  }

  std::unique_ptr<TGPBitmap> bmp = image.GPBitmap();
  ASSERT_EQ(bool(bmp), c.Picture.has_value());
  if (bmp) {
    EXPECT_EQ(FirstDifference(Pixels(*bmp), *c.Picture), "");
  }

  // What the element draws: the picture at its bounds' size, or nothing at all.
  image.SetAntiAliasing(false);
  TGPBitmap target(60, 70);
  image.DrawRoutine(nullptr, &target, 0, 0);
  TPicture drawn = Pixels(target);
  TPicture expected(60, 70, 0);
  if (c.Picture && c.BoundsTaken)
    for (int y = 0; y < c.Picture->H; ++y)
      for (int x = 0; x < c.Picture->W; ++x) expected.At(x, y) = c.Picture->At(x, y);
  EXPECT_EQ(FirstDifference(drawn, expected), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageLoad, ::testing::ValuesIn(kLoadCases),
                         support::CaseName);

TEST(ImageLoad, RecoversAfterAnUnreadableFile) {
  TTempDir dir;
  TkaGPResizeImage image(nullptr);
  EXPECT_THROW(image.LoadFromFile(dir.File("missing.png")), EFOpenError);
  EXPECT_EQ(image.GPBitmap(), nullptr);
  EXPECT_EQ(image.BoundsRect(), Bounds(0, 0, 100, 100));
  image.LoadFromFile(dir.Write("ok.png", MakePng(Pattern(7, 5))));
  EXPECT_EQ(image.BoundsRect(), Bounds(0, 0, 7, 5));
  ASSERT_TRUE(image.GPBitmap());
  EXPECT_EQ(FirstDifference(Pixels(*image.GPBitmap()), Pattern(7, 5)), "");
}

TEST(ImageLoad, NewElementIsEmpty) {
  TkaGPResizeImage image(nullptr);
  EXPECT_EQ(image.BoundsRect(), Bounds(0, 0, 100, 100));
  EXPECT_TRUE(image.AntiAliasing());
  std::unique_ptr<TGPBitmap> bmp = image.GPBitmap();
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->GetWidth(), 0u);
  EXPECT_EQ(bmp->GetHeight(), 0u);
}

}  // namespace
}  // namespace ka
