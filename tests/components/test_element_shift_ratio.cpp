// Shift on a corner-handle drag keeps the element's width-to-height ratio when the element's
// option is on: the larger relative change wins, the opposite corner stays, a drag past it
// mirrors; with the option off, without Shift or on a side handle the drag is the plain one.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/components/element_fixture.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using elemtest::ElementTest;
using elemtest::TTestElement;

struct TAspectCase {
  const char* Name;
  int Handle;
  TPoint Move;  // of the pointer, from the handle's centre
  bool Option;
  TShiftState Shift;
  int Zoom;  // the element's zoom value: its grid step at the release
  TRect Expected;  // bounds after the release
  bool MirroredHorz;
  bool MirroredVert;
};

using support::PrintTo;

class KeepAspect : public ElementTest, public ::testing::WithParamInterface<TAspectCase> {};

// A 120 x 90 element (4:3) at (100, 80), selected.
TEST_P(KeepAspect, CornerDrag) {
  const TAspectCase& c = GetParam();
  TTestElement* e = NewElement(100, 80, 120, 90, true);
  e->SetShiftKeepsAspect(c.Option);
  e->SetZoomValue(c.Zoom);
  test::ProcessPending();
  const TPoint from(e->GrabPoint(c.Handle).X + 4, e->GrabPoint(c.Handle).Y + 4);
  const TPoint to(from.X + c.Move.X, from.Y + c.Move.Y);
  // Several steps, each painted, so that a mirror is taken on the way as a user's drag takes it.
  test::Drag(Host, from, to, 6, c.Shift);
  EXPECT_EQ(e->BoundsRect(), c.Expected);
  EXPECT_EQ(e->InverseHolz(), c.MirroredHorz);
  EXPECT_EQ(e->InverseVert(), c.MirroredVert);
}

const TShiftState kShift{ssShift};

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepAspect,
    ::testing::Values(
        // The width's change (+50 %) is the larger: the height follows to 135.
        TAspectCase{"BottomRightWidthWins", 4, {60, 10}, true, kShift, 100, Bounds(100, 80, 180, 135), false, false},
        // The height's (-33 %) is the larger: the width follows, the bottom-right corner stays.
        TAspectCase{"TopLeftHeightWins", 0, {-12, -30}, true, kShift, 100, Bounds(60, 50, 160, 120), false, false},
        TAspectCase{"TopRightHeightWins", 2, {30, -45}, true, kShift, 100, Bounds(100, 35, 180, 135), false, false},
        TAspectCase{"BottomLeftWidthAlone", 6, {-60, 0}, true, kShift, 100, Bounds(40, 80, 180, 135), false, false},
        // Shrinking keeps the ratio too.
        TAspectCase{"BottomRightShrinks", 4, {-60, -5}, true, kShift, 100, Bounds(100, 80, 60, 45), false, false},
        // Past the left edge: mirrored left-right, the top-left corner stays, 4:3 kept.
        TAspectCase{"ThroughAMirror", 4, {-180, -20}, true, kShift, 100, Bounds(40, 80, 60, 45), true, false},
        // Past both: both mirrors, still about the same corner; the height's change wins here.
        TAspectCase{"ThroughBothMirrors", 4, {-180, -130}, true, kShift, 100, Bounds(47, 40, 53, 40), true, true},
        // At grid step 2 the release snaps the kept size: within a step of 4:3.
        TAspectCase{"SnappedAtZoom200", 4, {61, 3}, true, kShift, 200, Bounds(100, 80, 180, 136), false, false},
        // The plain drag: without Shift, with the option off, and on a side handle.
        TAspectCase{"NoShift", 4, {60, 10}, true, {}, 100, Bounds(100, 80, 180, 100), false, false},
        TAspectCase{"OptionOff", 4, {60, 10}, false, kShift, 100, Bounds(100, 80, 180, 100), false, false},
        TAspectCase{"SideHandle", 3, {60, 10}, true, kShift, 100, Bounds(100, 80, 180, 90), false, false}),
    support::CaseName);

// Shift pressed in the middle of a drag takes the ratio the element had at the press, and let go
// the drag goes on freely from where it is.
TEST_F(ElementTest, KeepAspectShiftMidDrag) {
  TTestElement* e = NewElement(100, 80, 120, 90, true);
  e->SetShiftKeepsAspect(true);
  const TPoint from(e->GrabPoint(4).X + 4, e->GrabPoint(4).Y + 4);
  test::MouseDown(Host, from.X, from.Y);
  test::MouseMove(Host, from.X + 30, from.Y);  // 150 x 90, free
  test::ProcessPending();
  EXPECT_EQ(e->BoundsRect(), Bounds(100, 80, 150, 90));
  test::MouseMove(Host, from.X + 60, from.Y, kShift);  // 180 wide: the press's 4:3 gives 135
  test::ProcessPending();
  EXPECT_EQ(e->BoundsRect(), Bounds(100, 80, 180, 135));
  test::MouseMove(Host, from.X + 70, from.Y);  // free again, by the pointer's 10 pixels
  test::ProcessPending();
  EXPECT_EQ(e->BoundsRect(), Bounds(100, 80, 190, 135));
  test::MouseUp(Host, from.X + 70, from.Y);
}

}  // namespace
}  // namespace ka
