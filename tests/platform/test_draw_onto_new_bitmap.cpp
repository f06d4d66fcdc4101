// Drawing onto a bitmap that is still as created (transparent black throughout) takes a shorter
// way than drawing onto one that was written to; both must give the same pixels, whatever the
// picture's alpha, the mirroring, the scale and the part of the target the picture covers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/GdiPlus.h"
#include "platform/testing/TestDriver.h"
#include "tests/support/pictures.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using support::DrawAsElement;
using support::Pixels;

void Write(TGPBitmap& ABitmap, const std::vector<uint32_t>& APixels) {
  const int w = int(ABitmap.GetWidth()), h = int(ABitmap.GetHeight());
  TBitmapData d;
  ASSERT_EQ(ABitmap.LockBits(TGPRect(0, 0, w, h), ImageLockModeWrite, PixelFormat32bppARGB, d), Ok);
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(d.Scan0) + std::ptrdiff_t(y) * d.Stride, &APixels[size_t(y) * w], size_t(w) * 4);
  ABitmap.UnlockBits(d);
}

// 16 x 16, each pixel its own colour. APartly: every alpha value once, so that any rounding of a
// partly transparent pixel shows; otherwise opaque but for a few fully transparent pixels that
// keep a colour.
std::unique_ptr<TGPBitmap> Picture(bool APartly) {
  auto b = std::make_unique<TGPBitmap>(16, 16);
  std::vector<uint32_t> px(256);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t alpha = APartly ? i : (i % 7 == 3 ? 0 : 255);
    px[i] = alpha << 24 | ((i * 37 + 11) & 0xFF) << 16 | ((i * 91 + 3) & 0xFF) << 8 | ((255 - i) * 13 & 0xFF);
  }
  Write(*b, px);
  return b;
}

struct TDrawCase {
  const char* Name;
  int TargetW, TargetH;
  TGPRect Dest;
  bool Smooth;
  int Draws;  // a second draw lands on what the first left
};

const TDrawCase kCases[] = {
    {"same_size", 16, 16, TGPRect(0, 0, 16, 16), true, 1},
    {"same_size_unsmoothed", 16, 16, TGPRect(0, 0, 16, 16), false, 1},
    {"mirrored_left_right", 16, 16, TGPRect(16, 0, -16, 16), true, 1},
    {"mirrored_top_bottom", 16, 16, TGPRect(0, 16, 16, -16), true, 1},
    {"mirrored_both_unsmoothed", 16, 16, TGPRect(16, 16, -16, -16), false, 1},
    {"zoomed_2x", 32, 32, TGPRect(0, 0, 32, 32), false, 1},
    {"zoomed_4x_by_2x_mirrored", 64, 32, TGPRect(64, 0, -64, 32), false, 1},
    {"zoomed_3x", 48, 48, TGPRect(0, 0, 48, 48), false, 1},
    {"zoomed_2x_smoothed", 32, 32, TGPRect(0, 0, 32, 32), true, 1},
    {"reduced", 8, 8, TGPRect(0, 0, 8, 8), true, 1},
    {"offset_partly_outside", 20, 12, TGPRect(10, -4, 16, 16), true, 1},
    {"zoomed_offset_partly_outside", 20, 20, TGPRect(-6, 5, 32, 32), false, 1},
    {"drawn_twice", 16, 16, TGPRect(0, 0, 16, 16), true, 2},
};

class DrawOntoNewBitmap : public ::testing::TestWithParam<TDrawCase> {};

TEST_P(DrawOntoNewBitmap, SamePixelsAsOntoAWrittenOne) {
  test::EnsureApplication();
  const TDrawCase& c = GetParam();
  for (bool partly : {false, true}) {
    SCOPED_TRACE(partly ? "partly transparent" : "opaque and fully transparent");
    std::unique_ptr<TGPBitmap> picture = Picture(partly);
    TGPBitmap fresh(c.TargetW, c.TargetH);
    TGPBitmap written(c.TargetW, c.TargetH);
    Write(written, std::vector<uint32_t>(size_t(c.TargetW) * c.TargetH, 0));  // the same pixels, no longer new
    for (int i = 0; i < c.Draws; ++i) {
      DrawAsElement(fresh, *picture, c.Dest, c.Smooth);
      DrawAsElement(written, *picture, c.Dest, c.Smooth);
    }
    const std::vector<uint32_t> got = Pixels(fresh).Px, want = Pixels(written).Px;
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i], want[i]) << "pixel " << i % c.TargetW << ", " << i / c.TargetW;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawOntoNewBitmap, ::testing::ValuesIn(kCases),
                         support::CaseName);

// A new bitmap that was locked for writing is drawn onto as what it now holds.
TEST(DrawOntoNewBitmap, WrittenPixelsAreBlendedOver) {
  test::EnsureApplication();
  std::unique_ptr<TGPBitmap> picture = Picture(false);
  TGPBitmap target(16, 16);
  Write(target, std::vector<uint32_t>(256, 0xFF204060u));
  DrawAsElement(target, *picture, TGPRect(0, 0, 16, 16), true);
  const std::vector<uint32_t> px = Pixels(target).Px;
  EXPECT_EQ(px[3], 0xFF204060u);           // alpha 0 over opaque: the target shows
  EXPECT_EQ(px[0], Pixels(*picture).Px[0]);  // opaque over anything: the picture
}

}  // namespace
}  // namespace ka
