// What a load costs in pixel memory: one buffer of the picture's size, allocated once the file is
// known to fill it, whatever the format; a file that is rejected costs none. Small files that
// claim large pictures (RLE runs, long deltas) show a second copy at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/kaGPResizeImage.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/names.h"
#include "platform/testing/TestDriver.h"

namespace ka {
namespace {

using support::TBytes;

// A bottom-up compressed BMP. AOs2: a 64-byte OS/2 2.x header (RLE24 exists only there).
TBytes RleBmp(int AW, int AH, int ABits, uint32_t ACompression, const std::vector<uint32_t>& APalette,
              const TBytes& AData, bool AOs2 = false) {
  support::TBmpSpec s;
  s.HeaderSize = AOs2 ? 64 : 40;
  s.Width = AW;
  s.Height = AH;
  s.Bpp = uint16_t(ABits);
  s.Compression = ACompression;
  s.ColorsUsed = uint32_t(APalette.size());
  s.Palette = APalette;
  s.Data = AData;
  return support::MakeBmp(s);
}

// Black and white.
const std::vector<uint32_t> kPalette2 = {0x000000, 0xFFFFFF};

struct TGoodCase {
  const char* Name;
  TBytes File;
  int W, H;
  // One pixel checked after the load: at (X, Y), this colour.
  int X, Y;
  uint32_t Colour;
};

std::vector<TGoodCase> GoodCases() {
  constexpr int W = 2048, H = 1500;
  std::vector<TGoodCase> v;
  // A run of white at the bottom-left, the next row skipped by a delta, a run of black, end.
  v.push_back({"rle8", RleBmp(W, H, 8, 1, kPalette2, {255, 1, 0, 2, 0, 1, 4, 0, 0, 1}), W, H, 0, H - 1, 0xFFFFFFFF});
  v.push_back({"rle4", RleBmp(W, H, 4, 2, kPalette2, {255, 0x10, 0, 0, 3, 0x11, 0, 1}), W, H, 1, H - 1, 0xFF000000});
  v.push_back({"rle24", RleBmp(W, H, 24, 4, {}, {255, 0x30, 0x20, 0x10, 0, 1}, true), W, H, 254, H - 1, 0xFF102030});
  {
    support::TPicture p(300, 200, 0x80FF0000);
    v.push_back({"bmp32", support::MakeBmp(p, 32), 300, 200, 5, 5, 0x80FF0000});
    v.push_back({"bmp24", support::MakeBmp(p, 24), 300, 200, 5, 5, 0xFFFF0000});
  }
  v.push_back({"grey_png", support::MakeGreyPng(300, 200, [](int X, int Y) { return uint8_t(X + Y); }), 300, 200, 7, 3,
               0xFF0A0A0A});
  {
    // Read by libspng and libjpeg-turbo straight into the picture's buffer.
    test::EnsureApplication();
    const std::vector<uint32_t> soft(size_t(300) * 200, 0x80336699), white(size_t(300) * 200, 0xFFFFFFFF);
    v.push_back({"rgba_png", test::WriteWithToolkit(soft, 300, 200, "png", "argb"), 300, 200, 5, 5, 0x80336699});
    v.push_back({"jpeg", test::WriteWithToolkit(white, 300, 200, "jpeg", "rgb", 90), 300, 200, 5, 5, 0xFFFFFFFF});
  }
  return v;
}

class ImageLoadMemory : public ::testing::TestWithParam<TGoodCase> {};

TEST_P(ImageLoadMemory, OneBufferOfThePicturesSize) {
  test::EnsureApplication();
  const TGoodCase& c = GetParam();
  support::TTempDir dir;
  const std::string path = dir.Write("picture", c.File);
  TkaGPResizeImage image(nullptr);
  const uint64_t before = test::PixelBytesAllocated();
  ASSERT_NO_THROW(image.LoadFromFile(path));
  EXPECT_EQ(test::PixelBytesAllocated() - before, 4u * uint64_t(c.W) * uint64_t(c.H));
  ASSERT_EQ(image.Width(), c.W);
  ASSERT_EQ(image.Height(), c.H);
  std::unique_ptr<TGPBitmap> shown = image.GPBitmap();
  ARGB got = 0;
  ASSERT_EQ(shown->GetPixel(c.X, c.Y, got), Ok);
  EXPECT_EQ(got, c.Colour);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageLoadMemory, ::testing::ValuesIn(GoodCases()),
                         support::CaseName);

struct TBadCase {
  const char* Name;
  TBytes File;
};

std::vector<TBadCase> BadCases() {
  constexpr int W = 16000, H = 16000;
  TBytes deltas{255, 0x10};
  for (int k = 0; k * 255 <= H; ++k) deltas.insert(deltas.end(), {0, 2, 0, 255});
  return {
      // The fault sits at the end of the data: everything before it claims a gigabyte.
      {"rle8_index_past_palette", RleBmp(W, H, 8, 1, kPalette2, {255, 1, 0, 0, 255, 1, 0, 0, 4, 7, 0, 1})},
      {"rle4_delta_below_the_last_row", RleBmp(W, H, 4, 2, kPalette2, deltas)},
      {"rle8_absolute_run_cut_off", RleBmp(W, H, 8, 1, kPalette2, {255, 1, 0, 0, 0, 40, 1, 1, 1})},
      {"rle24_colour_cut_off", RleBmp(W, H, 24, 4, {}, {255, 1, 2, 3, 0, 0, 9, 1}, true)},
      // Past the picture limit: refused on the header alone.
      {"rle8_over_the_limit", RleBmp(16385, 16384, 8, 1, kPalette2, {0, 1})},
  };
}

class ImageLoadRejected : public ::testing::TestWithParam<TBadCase> {};

TEST_P(ImageLoadRejected, NoPixelMemory) {
  test::EnsureApplication();
  const TBadCase& c = GetParam();
  support::TTempDir dir;
  const std::string path = dir.Write("picture.bmp", c.File);
  TkaGPResizeImage image(nullptr);
  const uint64_t before = test::PixelBytesAllocated();
  EXPECT_THROW(image.LoadFromFile(path), EInvalidGraphic);
  EXPECT_EQ(test::PixelBytesAllocated() - before, 0u);
  std::unique_ptr<TGPBitmap> kept = image.GPBitmap();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetWidth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageLoadRejected, ::testing::ValuesIn(BadCases()),
                         support::CaseName);

}  // namespace
}  // namespace ka
