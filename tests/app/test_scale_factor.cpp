// The window on a scaled screen (QT_SCALE_FACTOR; the suite runs these cases again at 1.5 and
// 2): the picture is painted whole, from its own pixels at the screen's resolution, and a partial
// repaint after a move gives what a whole repaint gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/app/keep_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::PrintTo;
using support::MakePng;
using support::Pixels;
using support::TPicture;

constexpr int kBlock = 16;

// Blocks of one colour each, so a block's inside keeps its colour through any smoothing.
TPicture Blocks(int AW, int AH, bool ATranslucent) {
  TPicture p(AW, AH);
  for (int y = 0; y < AH; ++y)
    for (int x = 0; x < AW; ++x) {
      const uint32_t bx = uint32_t(x / kBlock), by = uint32_t(y / kBlock);
      const uint32_t alpha = ATranslucent && (bx + by) % 3 == 0 ? 0x80u : 0xFFu;
      p.At(x, y) = alpha << 24 | (bx * 37 % 256) << 16 | (by * 53 % 256) << 8 | ((bx ^ by) * 29 % 256);
    }
  return p;
}

struct TScaleCase {
  const char* Name;
  int W, H;  // 600 x 380 keeps a copy for drawing, 800 x 500 does not and is larger than the surface
  bool Translucent;
};

class ScaleFactorFixture : public apptest::KeepFixture {
 protected:
  // The surface as the screen holds it, in device pixels.
  TPicture Screen() {
    test::ProcessPending();
    std::unique_ptr<TGPBitmap> b = test::Shown(Container);
    return b ? Pixels(*b) : TPicture();
  }
  TPicture WholeRepaint() {
    Container->Invalidate();
    return Screen();
  }
};

class ScaleFactor : public ScaleFactorFixture, public ::testing::WithParamInterface<TScaleCase> {};

TEST_P(ScaleFactor, PictureIsPaintedWholeAndPartialRepaintsMatch) {
  const TScaleCase& c = GetParam();
  const TPicture picture = Blocks(c.W, c.H, c.Translucent);
  Load(Dir.Write("Images/blocks.png", MakePng(picture)));
  // A scaled screen may be smaller than the window, which is then made to fit once it is placed.
  Sleep(150);
  test::ProcessPending();
  Container->DeSelectAllCtrls();
  const TPicture shown = WholeRepaint();
  ASSERT_GT(shown.W, 0);
  const double ratio = double(shown.W) / Container->Width();
  ASSERT_NEAR(ratio * Container->Height(), shown.H, 1.0);
  RecordProperty("ratio", std::to_string(ratio));

  // Every device pixel well inside a block, over the whole visible picture.
  const int visibleW = std::min(c.W, Container->Width()), visibleH = std::min(c.H, Container->Height());
  int checked = 0, wrong = 0;
  std::string first;
  for (int Y = 0; Y < int(visibleH * ratio); ++Y)
    for (int X = 0; X < int(visibleW * ratio); ++X) {
      const double x = (X + 0.5) / ratio, y = (Y + 0.5) / ratio;
      const double fx = std::fmod(x, kBlock), fy = std::fmod(y, kBlock);
      if (fx < 2 || fx > kBlock - 2 || fy < 2 || fy > kBlock - 2) continue;
      const uint32_t want = picture.At(int(x), int(y));
      if (want >> 24 != 0xFF) continue;  // blended over the texture
      ++checked;
      if (shown.At(X, Y) != want && wrong++ == 0)
        first = "device pixel " + std::to_string(X) + "," + std::to_string(Y);
    }
  EXPECT_GT(checked, visibleW * visibleH / 4);
  EXPECT_EQ(wrong, 0) << first;

  // Moves repaint only what changed; that must be what a whole repaint shows.
  for (uint16_t key : {VK_RIGHT, VK_DOWN, VK_LEFT}) {
    Container->SelectAllCtrls();
    Key(key, {});
    Container->DeSelectAllCtrls();
    const TPicture partial = Screen();
    EXPECT_EQ(support::FirstDifference(partial, WholeRepaint()), "") << "after key " << key;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleFactor,
                         ::testing::Values(TScaleCase{"SmallOpaque", 600, 380, false},
                                           TScaleCase{"SmallTranslucent", 600, 380, true},
                                           TScaleCase{"LargeOpaque", 800, 500, false},
                                           TScaleCase{"LargeTranslucent", 800, 500, true}),
                         support::CaseName);

// Shrunk to half its size on a screen scaled by 2, a picture has one of its own pixels for every
// device pixel: it is drawn at the screen's resolution, not from a render at the logical size.
TEST_F(ScaleFactorFixture, ShrunkPictureKeepsItsPixelsOnAScreenScaledBy2) {
  TPicture fine(400, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) fine.At(x, y) = (x + y) % 2 ? 0xFF000000u | uint32_t(x % 256) << 16 : 0xFFFFFFFF;
  Load(Dir.Write("Images/fine.png", MakePng(fine)));
  Sleep(150);
  test::ProcessPending();
  Element()->SetBounds(0, 0, 200, 150);
  Container->DeSelectAllCtrls();
  const TPicture shown = WholeRepaint();
  const double ratio = double(shown.W) / Container->Width();
  if (std::abs(ratio - 2) > 0.01) GTEST_SKIP() << "runs with QT_SCALE_FACTOR=2";
  int wrong = 0;
  for (int Y = 2; Y < 298 && Y < shown.H; ++Y)
    for (int X = 2; X < 398 && X < shown.W; ++X) wrong += shown.At(X, Y) != fine.At(X, Y);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace ka
