// Grab handles and rubber band: placement, the visibility table, appearance, and the paint
// cycle that must settle after one repaint.
#include <array>
#include <functional>

#include "tests/components/element_fixture.h"

namespace ka::elemtest {
namespace {

using test::InvalidateCount;
using test::PaintCount;
using test::ProcessPending;

// Builds elements on a host and checks the band and eight handles that go with a selected element.
// The tests cover where handles sit for given bounds, which of them show in a given state, how
// they look, and whether painting comes to rest. Each case makes its own element, drives it
// through its setters and reads the companions directly. Where a result must survive painting,
// pending messages are run first and the checks come after.
class ElementHandles : public ElementTest {};

struct TPlacementCase {
  const char* Name;
  int HandleSize;
  TRect Bounds;  // Left, Top, Width, Height
  std::array<TPoint, 8> Points;
};

// Index 0 is the top-left corner and the numbers run clockwise to 7, the left midpoint. A handle's
// top-left is its anchor minus half its size, in integer division: width 101 with size 7 gives 0 +
// 50 - 3 = 47 for the top midpoint. Width -31 from 100 gives 100 - 15 - 4 = 81, where rounding
// down would give 80.
TEST_F(ElementHandles, GrabPointsCentreOnCornersAndMidpoints) {
  const TPlacementCase cases[] = {
      {"even size",
       8,
       {100, 50, 200, 100},
       {{{96, 46}, {196, 46}, {296, 46}, {296, 96}, {296, 146}, {196, 146}, {96, 146}, {96, 96}}}},
      {"odd width, odd size",
       7,
       {0, 10, 101, 20},
       {{{-3, 7}, {47, 7}, {98, 7}, {98, 17}, {98, 27}, {47, 27}, {-3, 27}, {-3, 17}}}},
      {"negative width during a drag",
       8,
       {100, 50, -30, 40},
       {{{96, 46}, {81, 46}, {66, 46}, {66, 66}, {66, 86}, {81, 86}, {96, 86}, {96, 66}}}},
      {"negative odd extents truncate toward zero",
       8,
       {100, 100, -31, -21},
       {{{96, 96}, {81, 96}, {65, 96}, {65, 86}, {65, 75}, {81, 75}, {96, 75}, {96, 86}}}},
      {"odd size centred",
       9,
       {10, 10, 10, 10},
       {{{6, 6}, {11, 6}, {16, 6}, {16, 11}, {16, 16}, {11, 16}, {6, 16}, {6, 11}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestElement* e = NewElement(0, 0, 1, 1, true);
    e->SetGrabHandleSize(c.HandleSize);
    // The last two TRect fields hold width and height here. Setting the bounds after the size
    // matters, because a size change alone leaves the handles where they were.
    e->SetBounds(c.Bounds.Left, c.Bounds.Top, c.Bounds.Right, c.Bounds.Bottom);
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(e->GrabPoint(i), c.Points[i]);
      EXPECT_EQ(e->GrabHandle(i)->BoundsRect(),
                Bounds(c.Points[i].X, c.Points[i].Y, c.HandleSize, c.HandleSize));
    }
    delete e;
  }
}

struct TVisibilityCase {
  const char* Name;
  std::function<void(TTestElement&)> Setup;
  bool BandShown;
  // Corners are the even indices, so 0b01010101; horizontal handles are 3 and 7, vertical ones 1
  // and 5.
  unsigned HandlesShown;  // bit i = handle i
};

TEST_F(ElementHandles, VisibilityFollowsTheStateTable) {
  const TVisibilityCase cases[] = {
      {"not selected", [](TTestElement& e) { e.SetSelected(false); }, false, 0},
      {"selected, hidden", [](TTestElement& e) { e.Hide(); }, false, 0},
      {"selected, display-only",
       [](TTestElement& e) {
         e.SetDispOnly(true);
         // Turning display-only on drops the selection, so it has to be selected again to reach
         // this state.
         e.SetSelected(true);
       },
       false, 0},
      {"selected, move-only", [](TTestElement& e) { e.SetMoveOnly(true); }, true, 0},
      {"selected", [](TTestElement&) {}, true, 0xFF},
      {"selected, corners only", [](TTestElement& e) { e.SetGrabCornerOnly(true); }, true, 0b01010101},
      {"selected, horizontal only", [](TTestElement& e) { e.SetGrabHorzOnly(true); }, true, 0b10001000},
      {"selected, vertical only", [](TTestElement& e) { e.SetGrabVertOnly(true); }, true, 0b00100010},
      {"option switched off again",
       [](TTestElement& e) {
         e.SetGrabHorzOnly(true);
         e.SetGrabHorzOnly(false);
       },
       true, 0xFF},
      {"unselected with an option", [](TTestElement& e) {
         e.SetGrabVertOnly(true);
         e.SetSelected(false);
       },
       false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestElement* e = NewElement(60, 60, 100, 80, true);
    c.Setup(*e);
    EXPECT_EQ(e->RubberBand()->Visible(), c.BandShown);
    EXPECT_EQ(ShownHandles(e), c.HandlesShown);
    ProcessPending();  // and the same after the repaints
    EXPECT_EQ(e->RubberBand()->Visible(), c.BandShown);
    EXPECT_EQ(ShownHandles(e), c.HandlesShown);
    if (c.BandShown) {
      EXPECT_EQ(e->RubberBand()->BoundsRect(), e->BoundsRect());
    }
    delete e;
  }
}

// At 12 x 12 with size 8, handle 0 covers columns 36 to 43 and handle 1 starts at 42, so repaints
// of neighbours could feed each other.
TEST_F(ElementHandles, ARepaintOfASelectedElementSettles) {
  struct TMode {
    const char* Name;
    std::function<void(TTestElement&)> Set;
  };
  const TMode modes[] = {
      {"all handles", [](TTestElement&) {}},
      {"corners only", [](TTestElement& e) { e.SetGrabCornerOnly(true); }},
      {"horizontal only", [](TTestElement& e) { e.SetGrabHorzOnly(true); }},
      {"vertical only", [](TTestElement& e) { e.SetGrabVertOnly(true); }},
      {"move only", [](TTestElement& e) { e.SetMoveOnly(true); }},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.Name);
    // Small, so that the handles overlap the element and each other.
    TTestElement* e = NewElement(40, 40, 12, 12, true);
    m.Set(*e);
    // Runs the paints left over from creation and the mode change, so that the counts below are a
    // settled baseline.
    ProcessPending();
    const int paints = PaintCount(e);
    int handleRequests = 0;
    for (int i = 0; i < 8; ++i) handleRequests += InvalidateCount(e->GrabHandle(i));
    const int bandRequests = InvalidateCount(e->RubberBand());

    e->Invalidate();
    ProcessPending();
    EXPECT_EQ(PaintCount(e), paints + 1);
    int handleRequestsAfter = 0;
    for (int i = 0; i < 8; ++i) handleRequestsAfter += InvalidateCount(e->GrabHandle(i));
    // A paint that invalidated its handles again would raise this sum, even if the handles looked
    // the same.
    EXPECT_EQ(handleRequestsAfter, handleRequests);
    EXPECT_EQ(InvalidateCount(e->RubberBand()), bandRequests);
    // A second run catches a repaint that the first one might have queued.
    ProcessPending();
    EXPECT_EQ(PaintCount(e), paints + 1);
    delete e;
  }
}

TEST_F(ElementHandles, AppearanceAndCursorsByIndex) {
  TTestElement* e = NewElement(10, 10, 50, 50, true);
  // Opposite handles, i and i + 4, share a cursor because they resize along the same axis.
  const TCursor cursors[8] = {crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE, crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    TkaBaseGrabHandle* h = e->GrabHandle(i);
    EXPECT_EQ(h->Cursor(), cursors[i]);
    EXPECT_EQ(h->Pen().Color(), clBlack);
    EXPECT_EQ(h->Pen().Width(), 2);
    EXPECT_EQ(h->Pen().Style(), psSolid);
    EXPECT_EQ(h->Brush().Style(), bsSolid);
    EXPECT_EQ(h->Brush().Color(), clWhite);
  }
  TkaBaseRubberBand* band = e->RubberBand();
  EXPECT_EQ(band->Pen().Color(), clBlack);
  // Zero means no hit, so the band does not take the mouse from what lies under it.
  EXPECT_EQ(band->Perform(CM_HITTEST, 0, 0), 0);
  // The cursors stay with the index when a flip swaps the grab index.
  e->SetBounds(60, 10, -50, 50);
  // The paint normalises the width: left becomes 60 - 50 = 10 and the width 50, the starting
  // bounds.
  ProcessPending();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e->GrabHandle(i)->Cursor(), cursors[i]);
}

}  // namespace
}  // namespace ka::elemtest
