// The recolour's one-pass loops against the plain rule they stand for, at every length a vector
// loop can leave a tail at; and the one-pass render against the element's general drawing followed
// by the replacement, for the pictures whose corner colour is a fully transparent one.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Recolour.h"
#include "tests/app/app_test_util.h"

namespace ka {
namespace {

using apptest::AppFixture;
using support::FirstDifference;
using support::MakePng;
using support::Pixels;
using support::ToGPBitmap;
using support::TPicture;

// Opaque, fully transparent with and without colour, and partly transparent pixels, among them
// the colour replaced.
std::vector<uint32_t> Mixed(size_t ACount, uint32_t AOld, bool APartly) {
  const uint32_t kinds[] = {AOld, 0xFF102030u, 0x00000000u, 0x00ABCDEFu, AOld, 0xFFFFFFFFu, 0x80FF0000u};
  std::vector<uint32_t> px(ACount);
  for (size_t i = 0; i < ACount; ++i) {
    px[i] = kinds[(i * 5 + i / 3) % (APartly ? 7 : 6)];
  }
  return px;
}

TEST(RecolourLoops, ReplaceColorEqualsThePlainRuleAtEveryLength) {
  for (size_t n : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 37u}) {
    SCOPED_TRACE("length " + std::to_string(n));
    const std::vector<uint32_t> px = Mixed(n, 0xFFFFFFFFu, true);
    std::vector<uint32_t> got(n, 0x5A5A5A5Au);
    recolour::ReplaceColor(px.data(), got.data(), n, 0xFFFFFFFFu, 0x00000000u);
    std::vector<uint32_t> inPlace = px;
    recolour::ReplaceColor(inPlace.data(), inPlace.data(), n, 0xFFFFFFFFu, 0x00000000u);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t want = px[i] == 0xFFFFFFFFu ? 0u : px[i];
      EXPECT_EQ(got[i], want) << "pixel " << i;
      EXPECT_EQ(inPlace[i], want) << "pixel " << i << " in place";
    }
  }
}

TEST(RecolourLoops, PutOverClearReplacingEqualsTheDrawingThenTheRule) {
  struct {
    const char* Name;
    uint32_t Old, New;
  } kColours[] = {{"opaque_white_to_red", 0xFFFFFFFFu, 0xFFFF0000u},
                  {"transparent_black_to_blue", 0x00000000u, 0xFF0000FFu},
                  {"opaque_to_transparent", 0xFF102030u, 0x00000000u}};
  for (const auto& c : kColours)
    for (bool partly : {false, true})
      for (size_t n : {0u, 1u, 3u, 4u, 6u, 8u, 11u, 37u}) {
        SCOPED_TRACE(std::string(c.Name) + (partly ? " partly" : "") + " length " + std::to_string(n));
        const std::vector<uint32_t> px = Mixed(n, c.Old, partly);
        std::vector<uint32_t> got(n, 0x5A5A5A5Au);
        bool partial = false;
        for (size_t i = 0; i < n; ++i) {
          const uint32_t a = px[i] >> 24;
          partial |= a != 0 && a != 255;
        }
        EXPECT_EQ(recolour::PutOverClearReplacing(px.data(), got.data(), n, c.Old, c.New), partial);
        if (partial) continue;  // the row is not used then
        for (size_t i = 0; i < n; ++i) {
          const uint32_t shown = px[i] >> 24 ? px[i] : 0u;
          EXPECT_EQ(got[i], shown == c.Old ? c.New : shown) << "pixel " << i;
        }
      }
}

// A picture whose bottom-left pixel is fully transparent with a colour of its own: it shows as
// transparent black, so every fully transparent pixel, whatever its colour, takes the new one.
TPicture TransparentCorner() {
  TPicture p(37, 23, 0xFF336699u);
  for (int y = 0; y < p.H; ++y)
    for (int x = 0; x < p.W; ++x)
      if ((x * 7 + y * 3) % 5 == 0) p.At(x, y) = 0x00000000u | uint32_t(x * 9) << 8 | uint32_t(y);
      else if ((x + y) % 4 == 0) p.At(x, y) = 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 11);
  p.At(0, p.H - 1) = 0x00FEDCBAu;
  p.At(p.W - 1, 0) = 0x00123456u;
  return p;
}

struct TFusedCase {
  const char* Name;
  bool MirrorX, MirrorY;
  TColor Picked;  // clNone: the swatch
};

class RecolourFused : public AppFixture, public ::testing::WithParamInterface<TFusedCase> {};

TEST_P(RecolourFused, SamePixelsAsTheDrawingThenTheReplacement) {
  const TFusedCase& c = GetParam();
  Load(Dir.Write("Images/corner.png", MakePng(TransparentCorner())));
  TkaGPResizeImage* e = Element();
  ASSERT_NE(e, nullptr);
  const int w = e->Width(), h = e->Height();
  if (c.MirrorX || c.MirrorY) {
    e->SetBounds(c.MirrorX ? w : 0, c.MirrorY ? h : 0, c.MirrorX ? -w : w, c.MirrorY ? -h : h);
    test::Render(Container);
  }
  // The general path: the element drawn onto a bitmap that was written to, then recoloured.
  std::unique_ptr<TGPBitmap> target = ToGPBitmap(TPicture(w, h, 0x00000000));
  e->DrawRoutine(nullptr, target.get(), 0, 0);
  ARGB old = 0;
  target->GetPixel(0, h - 1, old);
  const ARGB picked = c.Picked == clNone ? 0u : ColorToARGB(c.Picked);
  ASSERT_TRUE(ReplaceColorInBitmap(target.get(), old, picked));
  const TPicture expected = Pixels(*target);

  if (c.Picked == clNone)
    ClickSwatch();
  else
    ClickRecolourWith(c.Picked);
  EXPECT_EQ(FirstDifference(ElementPixels(), expected), "");
}

const TFusedCase kFusedCases[] = {
    {"swatch", false, false, clNone},
    {"picked_mirrored_left_right", true, false, clRed},
    {"picked_mirrored_both", true, true, clLime},
    {"swatch_mirrored_top_bottom", false, true, clNone},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecolourFused, ::testing::ValuesIn(kFusedCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace ka
