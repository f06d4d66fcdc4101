// Zoom from the keyboard and the wheel: one step of the ladder at a time, the bounds at both
// ends, Ctrl+0 back to 1:1, and a plain wheel that does nothing.
#include <gtest/gtest.h>

#include "tests/app/keep_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::PrintTo;

const std::vector<int> kLadder = {20, 25, 33, 50, 67, 100, 150, 200, 300, 400, 600, 800, 1000, 1500};

struct TStepInput {
  const char* Name;
  std::function<void(TCustomForm*, TkaContainerPanel*, int ADirection)> Step;
};

class ZoomSteps : public apptest::KeepFixture, public ::testing::WithParamInterface<TStepInput> {
 protected:
  void Step(int ADirection) {
    GetParam().Step(Form, Container, ADirection);
    test::ProcessPending();
  }
};

TEST_P(ZoomSteps, WalksTheLadderBothWaysAndStopsAtTheEnds) {
  Load(Dir.Write("Images/p.bmp", support::MakeBmp(support::TPicture(40, 30, 0xFF808080), 24)));
  std::vector<int> up, down;
  for (size_t i = 0; i < kLadder.size(); ++i) {
    Step(1);
    up.push_back(Container->ZoomCurrensValue());
  }
  for (size_t i = 0; i < kLadder.size() + 1; ++i) {
    Step(-1);
    down.push_back(Container->ZoomCurrensValue());
  }
  EXPECT_EQ(up, (std::vector<int>{150, 200, 300, 400, 600, 800, 1000, 1500, 1500, 1500, 1500, 1500, 1500, 1500}));
  std::vector<int> expectedDown(kLadder.rbegin() + 1, kLadder.rend());
  expectedDown.insert(expectedDown.end(), {20, 20});
  EXPECT_EQ(down, expectedDown);
  // The container's own rules apply to the element: at 20 its 40 x 30 is 8 x 6, give or take the
  // rounding of its place, which the zoom around the pointer or the picture's centre moves.
  EXPECT_NEAR(Element()->Width(), 8, 1);
  EXPECT_NEAR(Element()->Height(), 6, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ZoomSteps,
    ::testing::Values(
        TStepInput{"CtrlEqualsAndMinus",
                   [](TCustomForm* F, TkaContainerPanel*, int D) {
                     test::KeyDown(F, D > 0 ? VK_OEM_PLUS : VK_OEM_MINUS, {ssCtrl});
                   }},
        // Ctrl++ as most keyboards type it (Shift on the = key), and the keypad keys.
        TStepInput{"CtrlPlusWithShiftAndKeypad",
                   [](TCustomForm* F, TkaContainerPanel*, int D) {
                     if (D > 0)
                       test::KeyDown(F, VK_OEM_PLUS, {ssCtrl, ssShift});
                     else
                       test::KeyDown(F, VK_SUBTRACT, {ssCtrl});
                   }},
        TStepInput{"CtrlWheel",
                   [](TCustomForm*, TkaContainerPanel* C, int D) {
                     test::MouseWheel(C, 30, 30, D > 0 ? 120 : -120, {ssCtrl});
                   }},
        // A fine-grained wheel: a step for every whole notch of turning.
        TStepInput{"CtrlWheelInQuarterNotches", [](TCustomForm*, TkaContainerPanel* C, int D) {
                     for (int i = 0; i < 4; ++i) test::MouseWheel(C, 30, 30, D > 0 ? 30 : -30, {ssCtrl});
                   }}),
    support::CaseName);

class ZoomKeys : public apptest::KeepFixture {};

TEST_F(ZoomKeys, CtrlZeroGoesBackToOneToOne) {
  Load(Dir.Write("Images/p.bmp", support::MakeBmp(support::TPicture(40, 30, 0xFF808080), 24)));
  Key(VK_OEM_MINUS);
  Key(VK_OEM_MINUS);
  ASSERT_EQ(Container->ZoomCurrensValue(), 50);
  EXPECT_EQ(Element()->Width(), 20);
  EXPECT_EQ(Element()->Height(), 15);
  const TPoint centre(Element()->Left() + 10, Element()->Top() + 7);
  Key('0');
  EXPECT_EQ(Container->ZoomCurrensValue(), 100);
  EXPECT_EQ(Element()->Width(), 40);
  EXPECT_EQ(Element()->Height(), 30);
  // The picture's centre stays where it was.
  EXPECT_NEAR(Element()->Left() + 20, centre.X, 1);
  EXPECT_NEAR(Element()->Top() + 15, centre.Y, 1);
  Key('0');
  EXPECT_EQ(Container->ZoomCurrensValue(), 100);
}

TEST_F(ZoomKeys, PlainWheelAndOtherModifiersDoNothing) {
  Load(Dir.Write("Images/p.bmp", support::MakeBmp(support::TPicture(40, 30, 0xFF808080), 24)));
  test::MouseWheel(Container, 30, 30, 120);
  test::MouseWheel(Container, 30, 30, -240, {ssShift});
  test::MouseWheel(Form->Panel1, 5, 5, 120);
  Key(VK_OEM_PLUS, {});
  Key(VK_OEM_MINUS, {ssAlt, ssCtrl});
  EXPECT_EQ(Container->ZoomCurrensValue(), 100);
  EXPECT_EQ(Element()->BoundsRect(), Bounds(0, 0, 40, 30));
}

}  // namespace
}  // namespace ka
