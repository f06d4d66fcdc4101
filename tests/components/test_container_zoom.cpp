// Zoom: the rescale rule and its separate bounds changes, accepted and rejected values, the value
// handed to the elements, new elements at a zoom, and the selection rectangle.
#include <gtest/gtest.h>

#include <climits>

#include "tests/components/container_fixture.h"
#include "tests/support/names.h"

namespace ka::conttest {
namespace {

using support::PrintTo;

using ContainerZoom = ContainerFixture;

// Each value is multiplied by the new zoom, divided by the old one and truncated: width 33 becomes
// 49.5, so 49, and back 49 * 100 / 150 gives 32. Left goes 5, 7, 4 in the same way. The log also
// fixes three separate bounds changes, in which size comes first, then left, then top.
TEST_F(ContainerZoom, RescaleSizeThenLeftThenTopAndBackNotExactly) {
  TProbeElement* e = Add(5, 7, 33, 21);

  Panel->SetZoomValue(150);
  EXPECT_EQ(Log, (TEventLog{BoundsEvent(0, 5, 7, 49, 31), BoundsEvent(0, 7, 7, 49, 31), BoundsEvent(0, 7, 10, 49, 31)}));
  EXPECT_EQ(Panel->ZoomCurrensValue(), 150);
  EXPECT_EQ(Panel->ZoomBeforeValue(), 150);

  Log.clear();
  Panel->SetZoomValue(100);
  EXPECT_EQ(Log, (TEventLog{BoundsEvent(0, 7, 10, 32, 20), BoundsEvent(0, 4, 10, 32, 20), BoundsEvent(0, 4, 6, 32, 20)}));
  EXPECT_EQ(BoundsOf(e), Bounds(4, 6, 32, 20));
  EXPECT_EQ(Panel->ZoomCurrensValue(), 100);
  EXPECT_EQ(Panel->ZoomBeforeValue(), 100);
  EXPECT_EQ(e->ZoomValue(), 100);
}

// Rounding down would give -8 and -5 here, so this tells truncation from a floor.
TEST_F(ContainerZoom, NegativePositionsTruncateTowardZero) {
  TProbeElement* e = Add(-5, -3, 10, 10);
  Panel->SetZoomValue(150);
  // -7.5 and -4.5 truncate to -7 and -4.
  EXPECT_EQ(e->Left(), -7);
  EXPECT_EQ(e->Top(), -4);
}

// Zoom is the percentage set on the container, ElementZoom the whole hundreds of it that the
// elements receive.
struct TZoomValueCase {
  int Zoom;
  int ElementZoom;
};

class ContainerZoomValue : public ContainerFixture, public ::testing::WithParamInterface<TZoomValueCase> {};

// ZoomValue drops the part below a full hundred, whereas ZoomCurrensValue keeps the exact
// percentage. Antialiasing follows the reduced value, so it is on at 150, which reduces to 100,
// and off at 250 and at 50.
TEST_P(ContainerZoomValue, ElementsGetTheWholeMagnification) {
  TProbeElement* e = Add(10, 10, 40, 40);
  Panel->SetZoomValue(GetParam().Zoom);
  EXPECT_EQ(Panel->ZoomValue(), GetParam().ElementZoom);
  EXPECT_EQ(e->ZoomValue(), GetParam().ElementZoom);
  EXPECT_EQ(e->AntiAliasing(), GetParam().ElementZoom == 100);
}

INSTANTIATE_TEST_SUITE_P(Values, ContainerZoomValue,
                         ::testing::Values(TZoomValueCase{150, 100}, TZoomValueCase{250, 200}, TZoomValueCase{50, 0},
                                           TZoomValueCase{20, 0}, TZoomValueCase{1500, 1500}));

// 19 and 1501 lie just outside the accepted range of 20 to 1500. The value -1 is left to the next
// test, which sets it at 1:1.
TEST_F(ContainerZoom, OutOfRangeValuesChangeNothing) {
  TProbeElement* e = Add(10, 10, 40, 40);
  for (int v : {10, 0, 19, -2, 1501, INT_MIN}) {
    Panel->SetZoomValue(v);
    EXPECT_EQ(Panel->ZoomCurrensValue(), 100) << v;
  }
  // Not even a bounds change to the same values may be logged.
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(BoundsOf(e), Bounds(10, 10, 40, 40));
}

TEST_F(ContainerZoom, RangeLimitsAreAcceptedAndARepeatChangesNothing) {
  Add(10, 10, 40, 40);
  Panel->SetZoomValue(20);
  EXPECT_EQ(Panel->ZoomCurrensValue(), 20);
  Panel->SetZoomValue(1500);
  EXPECT_EQ(Panel->ZoomCurrensValue(), 1500);

  // The first call brings the zoom to 150 and its events are cleared, so whatever the log holds
  // afterwards comes from the repeat.
  Panel->SetZoomValue(150);
  Log.clear();
  Panel->SetZoomValue(150);
  EXPECT_TRUE(Log.empty());
  // At 1:1, -1 and 100 do nothing.
  Panel->SetZoomValue(100);
  Log.clear();
  Panel->SetZoomValue(100);
  Panel->SetZoomValue(-1);
  EXPECT_TRUE(Log.empty());
}

// The bounds of a new element count as 1:1 values and are scaled once, so 5, 5, 40, 30 doubles at
// 200. Elements already there must not be scaled a second time, and ZoomBeforeValue ends at 200 as
// after an ordinary zoom.
TEST_F(ContainerZoom, NewElementAtZoomIsRescaledAlone) {
  TProbeElement* old = Add(20, 20, 10, 10);
  Panel->SetZoomValue(200);
  const TRect oldBounds = BoundsOf(old);

  TProbeElement* e = Add(5, 5, 40, 30);
  EXPECT_EQ(BoundsOf(e), Bounds(10, 10, 80, 60));
  EXPECT_EQ(e->ZoomValue(), 200);
  EXPECT_EQ(BoundsOf(old), oldBounds);
  EXPECT_EQ(Panel->ZoomBeforeValue(), 200);
}

// The outline is a control of its own, so it has to follow the element to its zoomed bounds.
// Pending messages are run before it is looked at.
TEST_F(ContainerZoom, SelectedElementsStaySelectedWithCompanionsOnTheNewBounds) {
  TProbeElement* e = Add(10, 10, 40, 40);
  ASSERT_TRUE(e->Selected());
  Panel->SetZoomValue(200);
  test::ProcessPending();
  EXPECT_TRUE(e->Selected());
  EXPECT_TRUE(e->RubberBand()->Visible());
  EXPECT_EQ(BoundsOf(e->RubberBand()), BoundsOf(e));
}

// The container is the active one here, so clearing it first returns to 100. Each element goes
// through its three bounds changes before the next begins, as with left 90 back to 60 for the
// second, and no element is freed until all are rescaled.
TEST_F(ContainerZoom, DeleteAllAtZoomRescalesBackFirstThenFreesInOrder) {
  Add(10, 10, 40, 40);
  Add(60, 10, 40, 40);
  Panel->SetZoomValue(150);
  Log.clear();

  Panel->DeleteAllCtrls();
  EXPECT_EQ(Log, (TEventLog{BoundsEvent(0, 15, 15, 40, 40), BoundsEvent(0, 10, 15, 40, 40),
                            BoundsEvent(0, 10, 10, 40, 40), BoundsEvent(1, 90, 15, 40, 40),
                            BoundsEvent(1, 60, 15, 40, 40), BoundsEvent(1, 60, 10, 40, 40), FreeEvent(0),
                            FreeEvent(1)}));
  EXPECT_EQ(Panel->ZoomValue(), 100);
  EXPECT_EQ(Panel->ZoomCurrensValue(), 100);
  EXPECT_EQ(List().Count(), 0);
}

// Selected holds indexes into Elements. Expected is written as left, top, right, bottom, unlike
// the element rows, which give width and height.
struct TSelRectCase {
  const char* Name;
  std::vector<TRect> Elements;  // Bounds(L, T, W, H)
  std::vector<int> Selected;
  TRect Expected;
};

class ContainerSelectedRect : public ContainerFixture, public ::testing::WithParamInterface<TSelRectCase> {};

TEST_P(ContainerSelectedRect, EnclosesTheSelectedElements) {
  const TSelRectCase& c = GetParam();
  for (const TRect& r : c.Elements) Add(r.Left, r.Top, r.Width(), r.Height());
  // The last element added is still selected and would otherwise be counted in cases that do not
  // name it.
  SelectOnly({});
  for (int i : c.Selected) List().Items(i)->SetSelected(true);
  EXPECT_EQ(Panel->SelectedCtrlsRect(), c.Expected);
}

// Left and top start at INT_MAX and take the minimum, right and bottom start at 0 and take the
// maximum. With nothing selected the start values come back, so the result has no usable width. An
// element ending at -10 leaves the right edge at 0. In the union case the unselected element at 0,
// 0 would pull left and top to 0 if it counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerSelectedRect,
    ::testing::Values(
        TSelRectCase{"NoneSelected", {Bounds(10, 10, 5, 5)}, {}, TRect(INT_MAX, INT_MAX, 0, 0)},
        TSelRectCase{"LeftOfTheOrigin", {Bounds(-20, -10, 10, 5)}, {0}, TRect(-20, -10, 0, 0)},
        TSelRectCase{"UnionOfSelectedOnly",
                     {Bounds(10, 20, 30, 30), Bounds(0, 0, 5, 5), Bounds(50, 40, 20, 10)},
                     {0, 2},
                     TRect(10, 20, 70, 50)}),
    support::CaseName);

// The hidden element still moves the right edge to 100 + 10 and the bottom to 50 + 10; a snapshot
// of this selection is therefore wider than what is drawn in it.
TEST_F(ContainerZoom, InvisibleSelectedElementCountsForTheSelectionRectangle) {
  Add(10, 10, 10, 10);
  TProbeElement* hidden = Add(100, 50, 10, 10);
  Panel->SelectAllCtrls();
  hidden->Hide();
  EXPECT_EQ(Panel->SelectedCtrlsRect(), TRect(10, 10, 110, 60));
}

}  // namespace
}  // namespace ka::conttest
