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
#include "platform/testing/TestDriver.h"

namespace ka {
namespace {

using support::PutBE;
using support::PutLE;
using support::TBytes;

// A bottom-up compressed BMP. AOs2: a 64-byte OS/2 2.x header (RLE24 exists only there).
TBytes RleBmp(int AW, int AH, int ABits, uint32_t ACompression, const TBytes& APalette, const TBytes& AData,
              bool AOs2 = false) {
  const uint32_t header = AOs2 ? 64 : 40;
  const uint32_t off = 14 + header + uint32_t(APalette.size());
  TBytes b{'B', 'M'};
  PutLE(b, off + uint32_t(AData.size()), 4);
  PutLE(b, 0, 4);
  PutLE(b, off, 4);
  PutLE(b, header, 4);
  PutLE(b, uint32_t(AW), 4);
  PutLE(b, uint32_t(AH), 4);
  PutLE(b, 1, 2);
  PutLE(b, uint32_t(ABits), 2);
  PutLE(b, ACompression, 4);
  PutLE(b, uint32_t(AData.size()), 4);
  PutLE(b, 2835, 4);
  PutLE(b, 2835, 4);
  PutLE(b, uint32_t(APalette.size() / 4), 4);
  PutLE(b, 0, 4);
  b.resize(14 + header, 0);
  b.insert(b.end(), APalette.begin(), APalette.end());
  b.insert(b.end(), AData.begin(), AData.end());
  return b;
}

// Black and white.
const TBytes kPalette2 = {0, 0, 0, 0, 255, 255, 255, 0};

// 8-bit grey PNG, stored deflate, value (x + y) & 0xFF.
TBytes GreyPng(int AW, int AH) {
  TBytes raw;
  for (int y = 0; y < AH; ++y) {
    raw.push_back(0);
    for (int x = 0; x < AW; ++x) raw.push_back(uint8_t(x + y));
  }
  TBytes z{0x78, 0x01};
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    z.push_back(pos + n == raw.size() ? 1 : 0);
    PutLE(z, uint32_t(n), 2);
    PutLE(z, uint32_t(~n & 0xFFFF), 2);
    z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, s = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    s = (s + a) % 65521;
  }
  PutBE(z, (s << 16) | a);
  TBytes b{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  TBytes ihdr;
  PutBE(ihdr, uint32_t(AW));
  PutBE(ihdr, uint32_t(AH));
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  support::PngChunk(b, "IHDR", ihdr);
  support::PngChunk(b, "IDAT", z);
  support::PngChunk(b, "IEND", {});
  return b;
}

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
  v.push_back({"grey_png", GreyPng(300, 200), 300, 200, 7, 3, 0xFF0A0A0A});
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
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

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
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace ka
