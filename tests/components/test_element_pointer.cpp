// Element pointer interaction: press, move and release through the window, on the body and on
// the grab handles; mirroring, grid snapping, selection among siblings, mouse-through, the
// context menu and display-only elements.
#include <functional>
#include <set>
#include <vector>

#include "tests/components/element_fixture.h"

namespace ka::elemtest {
namespace {

using test::ProcessPending;

// Gestures are given in host coordinates and go through the driver picked with Use, so hit
// testing, capture and dragging run as one chain before a case reads the element's state. Cases
// that loop over kDrivers repeat the same gesture with each entry. A changed geometry may be
// settled only by a paint, which is why ProcessPending stands between a step and the checks that
// depend on it.
class ElementPointer : public ElementTest {
 protected:
  void Down(int X, int Y, TShiftState AShift = {}, TMouseButton AButton = mbLeft) {
    Driver->Down(Host, X, Y, AButton, AShift);
  }
  void Move(int X, int Y) { Driver->Move(Host, X, Y, {}); }
  void Up(int X, int Y, TMouseButton AButton = mbLeft) { Driver->Up(Host, X, Y, AButton, {}); }
  void Use(const TDriver& ADriver) { Driver = &ADriver; }
  // Drops a drag left over by a failed case.
  void Reset() {
    test::ResetInputState();
    ProcessPending();
  }

  // Packs width and height into Right and Bottom, so the result is not a real rectangle. Compare
  // it only with values written in the same Left, Top, Width, Height order, not with BoundsRect.
  static TRect LTWH(const TkaBaseDragResize* AElement) {
    return TRect(AElement->Left(), AElement->Top(), AElement->Width(), AElement->Height());
  }

 private:
  // Borrowed, and set to the first table entry, so a case that doesn't call Use runs on that
  // driver alone.
  const TDriver* Driver = &kDrivers[0];
};

// ---- move ----

TEST_F(ElementPointer, BodyDragMovesSelectsAndConfines) {
  for (const auto& d : kDrivers) {
    SCOPED_TRACE(d.Name);
    Use(d);
    TTestElement* e = NewElement(100, 50, 50, 40);
    Down(120, 70);
    ProcessPending();
    EXPECT_TRUE(e->Selected());
    EXPECT_TRUE(e->IsInSelfRect());
    EXPECT_EQ(e->GrabIndex(), -1);
    EXPECT_EQ(Form->ActiveControl(), Host);
    EXPECT_EQ(test::CaptureControl(), e);
    TRect clip;
    ASSERT_TRUE(test::CursorClipped(&clip));
    EXPECT_EQ(clip, ClientOnScreen());
    EXPECT_TRUE(e->RubberBand()->Visible());

    // The two steps add up to (30, 20) from the press at (120, 70), which takes the element from
    // (100, 50) to (130, 70). Handle 0 sits 4 pixels outside the corner, hence (126, 66) below.
    Move(135, 80);
    ProcessPending();
    Move(150, 90);
    ProcessPending();
    EXPECT_EQ(LTWH(e), TRect(130, 70, 50, 40));
    EXPECT_EQ(e->RubberBand()->BoundsRect(), e->BoundsRect());
    EXPECT_EQ(e->GrabPoint(0), TPoint(126, 66));
    Up(150, 90);
    ProcessPending();
    EXPECT_EQ(LTWH(e), TRect(130, 70, 50, 40));
    EXPECT_FALSE(e->IsInSelfRect());
    EXPECT_FALSE(test::CursorClipped());
    EXPECT_TRUE(e->Selected());
    // The element goes before the next driver's turn, since the new one is created at the same
    // place and the old one would still be there to be hit or deselected.
    delete e;
    Reset();
  }
}

TEST_F(ElementPointer, PressOnTheOutlineReachesTheElement) {
  TTestElement* e = NewElement(100, 50, 120, 80, true);
  ASSERT_TRUE(e->RubberBand()->Visible());
  // The visible outline runs through this point, yet the hit test has to give the element itself,
  // otherwise the press below would never start a body drag.
  EXPECT_EQ(Host->ControlAtPos(TPoint(140, 50)), e);
  Down(140, 50);  // on the band's top line, away from every handle's hit rectangle
  EXPECT_TRUE(e->IsInSelfRect());
  EXPECT_EQ(e->GrabIndex(), -1);
  Up(140, 50);
}

// ---- resize and mirroring ----

TEST_F(ElementPointer, RightMiddleHandleDraggedPastTheLeftEdgeMirrors) {
  for (const auto& d : kDrivers) {
    SCOPED_TRACE(d.Name);
    Use(d);
    TTestElement* e = NewElement(100, 50, 50, 40, true);
    Down(149, 69);  // on handle 3 at (146, 66)
    ProcessPending();
    EXPECT_EQ(e->GrabIndex(), 3);
    EXPECT_EQ(test::CaptureControl(), e->GrabHandle(3));
    // The pointer goes 80 pixels left, so the width becomes 50 - 80 = -30 with Left still 100. The
    // paint turns that into Left 70 and width 30, sets the horizontal mirror and passes the drag
    // from handle 3 to handle 7 opposite.
    Move(69, 69);
    if (&d == &kDrivers[0]) {
      EXPECT_EQ(LTWH(e), TRect(100, 50, -30, 40));  // until the paint
    }
    ProcessPending();
    EXPECT_EQ(LTWH(e), TRect(70, 50, 30, 40));
    EXPECT_TRUE(e->InverseHolz());
    EXPECT_EQ(e->GrabIndex(), 7);
    // Handle 7 now moves the left edge: 10 more pixels to the left give Left 60 and width 40,
    // while the right edge stays at 100.
    Move(59, 69);
    ProcessPending();
    EXPECT_EQ(LTWH(e), TRect(60, 50, 40, 40));
    Up(59, 69);
    ProcessPending();
    EXPECT_EQ(LTWH(e), TRect(60, 50, 40, 40));
    EXPECT_EQ(e->GrabIndex(), -1);
    EXPECT_TRUE(e->InverseHolz());
    delete e;
    Reset();
  }
}

struct TResizeCase {
  const char* Name;
  TRect Start;                // Left, Top, Width, Height
  std::vector<TPoint> Path;   // press, then moves; the release at the last point
  bool PaintBeforeRelease;    // the loop runs between the last move and the release
  TRect End;                  // Left, Top, Width, Height after the release
  bool Holz, Vert;
};

TEST_F(ElementPointer, ResizesAndMirrorsFromTheHandles) {
  // For the top-middle case the pointer goes down 61 pixels: the top arrives at 161 and the height
  // at 40 - 61 = -21, which normalises to Top 140 and height 21. Going past an edge and back
  // mirrors twice, so that case ends with both flags off.
  const TResizeCase cases[] = {
      {"bottom-right past top-left", {100, 100, 50, 40}, {{149, 139}, {69, 79}}, true, {70, 80, 30, 20}, true, true},
      {"bottom-right past top-left, then on from index 0",
       {100, 100, 50, 40},
       {{149, 139}, {69, 79}, {59, 69}},
       true,
       {60, 70, 40, 30},
       true,
       true},
      {"past the edge and back", {100, 50, 50, 40}, {{149, 69}, {69, 69}, {149, 69}}, true, {100, 50, 50, 40}, false,
       false},
      {"top-middle down past the bottom", {100, 100, 50, 40}, {{125, 99}, {125, 160}}, true, {100, 140, 50, 21},
       false, true},
      {"left-middle grows", {100, 50, 50, 40}, {{103, 69}, {83, 69}}, true, {80, 50, 70, 40}, false, false},
      // A release that comes before the paint mirrors all the same.
      {"fast: right-middle past the left edge", {100, 50, 50, 40}, {{149, 69}, {69, 69}}, false, {70, 50, 30, 40},
       true, false},
      {"fast: bottom-right past top-left", {100, 100, 50, 40}, {{149, 139}, {69, 79}}, false, {70, 80, 30, 20}, true,
       true},
  };
  for (const auto& d : kDrivers) {
    Use(d);
    for (const auto& c : cases) {
      if (&d != &kDrivers[0] && !c.PaintBeforeRelease) continue;  // the real path paints as it goes
      SCOPED_TRACE(::testing::Message() << d.Name << ": " << c.Name);
      TTestElement* e = NewElement(c.Start.Left, c.Start.Top, c.Start.Right, c.Start.Bottom, true);
      Down(c.Path[0].X, c.Path[0].Y);
      ProcessPending();
      // The press must have landed on a handle. With index -1 the path would move the body, and
      // the size checks would fail for a misleading reason.
      ASSERT_GE(e->GrabIndex(), 0);
      for (size_t i = 1; i < c.Path.size(); ++i) {
        Move(c.Path[i].X, c.Path[i].Y);
        // Painting after each move lets a mirror change the active handle before the next step.
        // Without it the negative size lasts until the release, which then has to normalise it.
        if (c.PaintBeforeRelease) ProcessPending();
      }
      Up(c.Path.back().X, c.Path.back().Y);
      ProcessPending();
      EXPECT_EQ(LTWH(e), c.End);
      EXPECT_EQ(e->InverseHolz(), c.Holz);
      EXPECT_EQ(e->InverseVert(), c.Vert);
      EXPECT_EQ(e->GrabIndex(), -1);
      delete e;
      Reset();
    }
  }
}

TEST_F(ElementPointer, LowestHandleIndexWinsOnANarrowElement) {
  // 20 wide at the default handle size: the top-middle handle covers columns 106..113, and all of
  // them but the last lie in the top-left handle's hit rectangle too.
  for (int x = 106; x <= 113; ++x) {
    SCOPED_TRACE(x);
    TTestElement* e = NewElement(100, 100, 20, 40, true);
    ASSERT_EQ(Host->ControlAtPos(TPoint(x, 99)), e->GrabHandle(1));
    Down(x, 99);
    // Column 113 is the only one outside the top-left hit rectangle. The move is (-5, -10): index
    // 0 shifts both the left and top edges, giving 25 by 50, while index 1 shifts the top alone
    // and the width stays 20.
    const int expected = x < 113 ? 0 : 1;
    EXPECT_EQ(e->GrabIndex(), expected);
    Move(x - 5, 89);
    ProcessPending();
    EXPECT_EQ(LTWH(e), expected == 0 ? TRect(95, 90, 25, 50) : TRect(100, 90, 20, 50));
    Up(x - 5, 89);
    delete e;
    Reset();
  }
}

TEST_F(ElementPointer, DirectPressNearAHandleResizesInParentCoordinates) {
  // The body under the top-left handle's hit rectangle, away from the handle itself; the same
  // gesture wherever the element lies.
  for (TPoint origin : {TPoint(0, 0), TPoint(100, 100), TPoint(250, 30)}) {
    SCOPED_TRACE(::testing::Message() << origin.X << "," << origin.Y);
    TTestElement* e = NewElement(origin.X, origin.Y, 50, 40, true);
    const int x = origin.X + 8, y = origin.Y + 8;
    ASSERT_EQ(Host->ControlAtPos(TPoint(x, y)), e);
    Down(x, y);
    EXPECT_EQ(e->GrabIndex(), 0);
    Move(x + 5, y + 5);
    ProcessPending();
    EXPECT_EQ(LTWH(e), TRect(origin.X + 5, origin.Y + 5, 45, 35));
    // The element has moved under the pointer; the next step is still measured in the parent.
    Move(x + 10, y + 10);
    ProcessPending();
    EXPECT_EQ(LTWH(e), TRect(origin.X + 10, origin.Y + 10, 40, 30));
    Up(x + 10, y + 10);
    ProcessPending();
    EXPECT_EQ(LTWH(e), TRect(origin.X + 10, origin.Y + 10, 40, 30));
    delete e;
    Reset();
  }
}

TEST_F(ElementPointer, MoveOnlyNeverResizes) {
  TTestElement* e = NewElement(100, 50, 50, 40, true);
  e->SetMoveOnly(true);
  ProcessPending();
  Down(102, 52);  // inside the top-left handle's hit rectangle
  EXPECT_EQ(e->GrabIndex(), -1);
  EXPECT_TRUE(e->IsInSelfRect());
  // A resize from the top-left handle would also end at (110, 60), but at 40 by 30. The unchanged
  // 50 by 40 is what proves this was a move.
  Move(112, 62);
  ProcessPending();
  Up(112, 62);
  EXPECT_EQ(LTWH(e), TRect(110, 60, 50, 40));
  EXPECT_TRUE(e->Selected());
}

// ---- release snapping ----

struct TSnapCase {
  const char* Name;
  TRect Start;
  std::vector<TPoint> Path;
  TRect End;
};

// A zoom value of 200 gives a grid step of 2. Positions snap towards zero, so 33 becomes 32 and -5
// becomes -4. A move leaves the size alone even when it is odd, while a resize snaps it too, with
// one step as the minimum: widths 7 and 1 become 6 and 2.
TEST_F(ElementPointer, ReleaseSnapsToTheGridStep) {
  // In the left-edge case Left 33 and width 27 are each snapped down, to 32 and 26. The right edge
  // therefore ends at 58, not at the 60 it had before the drag.
  const TSnapCase cases[] = {
      {"move to 33, -5", {10, 10, 50, 40}, {{35, 30}, {58, 15}}, {32, -4, 50, 40}},
      {"move keeps an odd size", {10, 10, 51, 41}, {{35, 30}, {36, 31}}, {10, 10, 51, 41}},
      {"resize to width 1", {10, 10, 50, 40}, {{59, 29}, {10, 29}}, {10, 10, 2, 40}},
      {"resize to 7 by 41", {10, 10, 50, 40}, {{59, 49}, {16, 50}}, {10, 10, 6, 40}},
      {"left edge to 33", {10, 10, 50, 40}, {{9, 29}, {32, 29}}, {32, 10, 26, 40}},
      {"resize to zero height", {10, 10, 50, 40}, {{35, 49}, {35, 9}}, {10, 10, 50, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestElement* e = NewElement(c.Start.Left, c.Start.Top, c.Start.Right, c.Start.Bottom, true);
    e->SetZoomValue(200);
    ProcessPending();
    Down(c.Path[0].X, c.Path[0].Y);
    for (size_t i = 1; i < c.Path.size(); ++i) {
      Move(c.Path[i].X, c.Path[i].Y);
      ProcessPending();
    }
    Up(c.Path.back().X, c.Path.back().Y);
    EXPECT_EQ(LTWH(e), c.End);
    delete e;
    Reset();
  }
}

TEST_F(ElementPointer, FastMirrorAtGridStepTwoSnapsTheNormalisedBounds) {
  TTestElement* e = NewElement(100, 10, 50, 40, true);
  e->SetZoomValue(200);
  ProcessPending();
  Down(149, 29);
  Move(70, 29);  // width -29 at Left 100, not painted yet
  // Normalising comes first: Left 100 with width -29 is Left 71 with width 29, which snaps to 70
  // and 28. Snapping the raw values first would give width -28 from 100, and so Left 72.
  Up(70, 29);
  EXPECT_EQ(LTWH(e), TRect(70, 10, 28, 40));
  EXPECT_TRUE(e->InverseHolz());
}

// ---- selection among siblings ----

TEST_F(ElementPointer, PlainPressDeselectsSiblingsAndClearsMousethrough) {
  TTestElement* a = NewElement(10, 10, 50, 50);
  TTestElement* b = NewElement(100, 10, 50, 50, true);
  TTestElement* c = NewElement(200, 10, 50, 50, true);
  b->SetMousethrough(true);
  c->SetMousethrough(true);
  // The checks follow the press directly, with no pending work run in between, so the flags, the
  // selection and the siblings' outline and handles must all change within the press itself.
  Down(20, 20);
  for (TTestElement* e : {a, b, c}) EXPECT_FALSE(e->Mousethrough());
  EXPECT_TRUE(a->Selected());
  EXPECT_FALSE(b->Selected());
  EXPECT_FALSE(c->Selected());
  EXPECT_FALSE(b->RubberBand()->Visible());
  EXPECT_EQ(ShownHandles(c), 0u);
  EXPECT_TRUE(test::CursorClipped());
  Up(20, 20);
  EXPECT_FALSE(test::CursorClipped());
}

struct TCtrlCase {
  const char* Name;
  std::vector<int> SelectedBefore;  // indexes into {A, B, C}; the press is on B
  std::set<int> Mousethrough;       // afterwards
};

// A Ctrl press on B keeps the existing selection and adds B. If a sibling was already selected, B
// and the first such sibling become mouse-through; with A and C selected that is A, and C stays
// unflagged. With no other selected, no flag is set.
TEST_F(ElementPointer, CtrlPressPairsWithTheFirstSelectedSibling) {
  const TCtrlCase cases[] = {
      {"no other selected", {}, {}},
      {"A selected", {0}, {0, 1}},
      {"C selected", {2}, {1, 2}},
      {"A and C selected: the lower one", {0, 2}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestElement* els[3] = {NewElement(10, 10, 50, 50), NewElement(100, 10, 50, 50), NewElement(200, 10, 50, 50)};
    for (int i : c.SelectedBefore) els[i]->SetSelected(true);
    ProcessPending();
    Down(120, 20, {ssCtrl});
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(els[i]->Mousethrough(), c.Mousethrough.count(i) == 1);
      const bool selected = i == 1 || std::find(c.SelectedBefore.begin(), c.SelectedBefore.end(), i) !=
                                          c.SelectedBefore.end();
      EXPECT_EQ(els[i]->Selected(), selected);
    }
    // Unlike a plain press, a Ctrl press leaves the cursor free.
    EXPECT_FALSE(test::CursorClipped());
    // The pressed element moves alone; its companions show from the release on.
    Move(130, 25);
    ProcessPending();
    Up(130, 25);
    ProcessPending();
    EXPECT_EQ(LTWH(els[1]), TRect(110, 15, 50, 50));
    EXPECT_EQ(LTWH(els[0]), TRect(10, 10, 50, 50));
    EXPECT_TRUE(els[1]->RubberBand()->Visible());
    EXPECT_EQ(ShownHandles(els[1]), 0xFFu);
    for (auto* e : els) delete e;
    Reset();
  }
}

TEST_F(ElementPointer, MousethroughElementPassesThePointerOn) {
  int hostPresses = 0;
  Host->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++hostPresses; };
  TTestElement* below = NewElement(10, 10, 50, 50);
  // Both elements have the same bounds, and the one created later lies on top, so only the flag
  // lets the first press reach the lower one.
  TTestElement* above = NewElement(10, 10, 50, 50);
  above->SetMousethrough(true);
  Down(20, 20);
  Up(20, 20);
  EXPECT_TRUE(below->Selected());
  EXPECT_FALSE(above->Selected());
  EXPECT_EQ(hostPresses, 0);
  // That plain press cleared every flag; with both set again the host gets the press.
  EXPECT_FALSE(above->Mousethrough());
  above->SetMousethrough(true);
  below->SetMousethrough(true);
  Down(20, 20);
  Up(20, 20);
  EXPECT_EQ(hostPresses, 1);
}

// ---- other buttons, display-only, deselection during a drag ----

TEST_F(ElementPointer, RightPressChangesNothingRightReleaseEndsTheDrag) {
  TTestElement* e = NewElement(100, 50, 50, 40);
  Down(120, 70, {}, mbRight);
  Up(120, 70, mbRight);
  ProcessPending();
  EXPECT_FALSE(e->Selected());
  EXPECT_FALSE(test::CursorClipped());
  EXPECT_NE(Form->ActiveControl(), Host);

  // A right press in the middle of a left drag leaves the drag running, but the right release ends
  // it. The later move to 160 therefore has no effect, and Left stays at the 110 reached before.
  Down(120, 70);
  Move(130, 70);
  ProcessPending();
  EXPECT_EQ(e->Left(), 110);
  Down(130, 70, {}, mbRight);
  EXPECT_TRUE(e->IsInSelfRect());
  Up(130, 70, mbRight);
  EXPECT_FALSE(e->IsInSelfRect());
  EXPECT_FALSE(test::CursorClipped());
  Move(160, 70);
  ProcessPending();
  Up(160, 70);
  EXPECT_EQ(LTWH(e), TRect(110, 50, 50, 40));
}

TEST_F(ElementPointer, DisplayOnlyElementIgnoresThePointerButCoversWhatIsBelow) {
  int hostPresses = 0;
  Host->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++hostPresses; };
  TTestElement* below = NewElement(100, 50, 50, 40);
  TTestElement* disp = NewElement(100, 50, 50, 40);
  disp->SetDispOnly(true);
  // The display-only element takes the hit and does nothing with it: the cursor stays the default,
  // and neither the element below nor the host gets the press. Only the mouse-through flag, set
  // further down, opens the way to the lower element.
  Move(120, 70);
  EXPECT_EQ(test::ShownCursor(Host), crDefault);
  Down(120, 70);
  Move(140, 80);
  ProcessPending();
  Up(140, 80);
  for (TTestElement* e : {below, disp}) {
    EXPECT_FALSE(e->Selected());
    EXPECT_EQ(LTWH(e), TRect(100, 50, 50, 40));
  }
  EXPECT_EQ(hostPresses, 0);
  EXPECT_FALSE(test::CursorClipped());

  disp->SetMousethrough(true);
  Down(120, 70);
  Up(120, 70);
  EXPECT_TRUE(below->Selected());
}

TEST_F(ElementPointer, DeselectionEndsAHandleDrag) {
  TTestElement* e = NewElement(100, 50, 50, 40, true);
  Down(149, 69);
  ASSERT_EQ(e->GrabIndex(), 3);
  e->SetSelected(false);
  EXPECT_EQ(e->GrabIndex(), -1);
  EXPECT_FALSE(e->IsInSelfRect());
  // Had the drag survived the deselection, this move would have cut the width by 29 pixels.
  Move(120, 69);
  ProcessPending();
  Up(120, 69);
  EXPECT_EQ(LTWH(e), TRect(100, 50, 50, 40));
}

TEST_F(ElementPointer, HandlesOfAnUnselectedElementForwardNothing) {
  TTestElement* e = NewElement(100, 50, 50, 40);
  // The handlers are called directly because the handles of an unselected element can't be reached
  // by a pointer gesture. If they forwarded the input, it would start a resize and shrink the
  // element by about 30 pixels.
  e->GrabHandle(3)->MouseDown(mbLeft, {}, 1, 1);
  e->GrabHandle(3)->MouseMove({}, -30, 1);
  EXPECT_FALSE(e->Selected());
  EXPECT_EQ(e->GrabIndex(), -1);
  EXPECT_EQ(LTWH(e), TRect(100, 50, 50, 40));
}

TEST_F(ElementPointer, CursorsOverBodyAndHandles) {
  struct TCase {
    TPoint At;
    TCursor Cursor;
  };
  TTestElement* e = NewElement(100, 50, 50, 40, true);
  const TCase cases[] = {{{125, 70}, crSizeAll}, {{98, 48}, crSizeNWSE}, {{148, 70}, crSizeWE},
                         {{125, 90}, crSizeNS},  {{98, 92}, crSizeNESW}, {{300, 200}, crDefault}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.At.X << "," << c.At.Y);
    Move(c.At.X, c.At.Y);
    EXPECT_EQ(test::ShownCursor(Host), c.Cursor);
  }
  (void)e;
}

// ---- context menu ----

struct TMenuCase {
  const char* Name;
  bool ElementMenu, HostMenu, Selected;
  std::vector<int> Shown;  // 0 the element's menu, 1 the host's, in order
};

// An element with its own menu decides alone when unselected: nothing is shown, not even the
// host's menu. When selected, its menu comes first and the host's after it. A right click never
// changes the selection here.
TEST_F(ElementPointer, ContextMenuRules) {
  const TMenuCase cases[] = {
      {"selected, own menu", true, false, true, {0}},
      {"selected, both menus: the host is offered too", true, true, true, {0, 1}},
      {"unselected, own menu: none at all", true, true, false, {}},
      {"no own menu: the host's", false, true, false, {1}},
      {"no menus", false, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TScriptedDialogs dialogs;
    TPopupMenu* elementMenu = c.ElementMenu ? new TPopupMenu(Form) : nullptr;
    TPopupMenu* hostMenu = c.HostMenu ? new TPopupMenu(Form) : nullptr;
    Host->SetPopupMenu(hostMenu);
    TTestElement* e = NewElement(100, 50, 50, 40, c.Selected);
    e->SetPopupMenu(elementMenu);
    Down(120, 70, {}, mbRight);
    Up(120, 70, mbRight);
    ProcessPending();
    std::vector<TPopupMenu*> expected;
    for (int m : c.Shown) expected.push_back(m == 0 ? elementMenu : hostMenu);
    EXPECT_EQ(dialogs.PopupMenus, expected);
    if (!c.Shown.empty() && c.Shown[0] == 0) {
      EXPECT_EQ(dialogs.PopupPositions[0], Host->ClientToScreen(TPoint(120, 70)));
    }
    // The element's menu must not open by itself, as that would get round the rule that an
    // unselected element shows none.
    if (elementMenu) {
      EXPECT_FALSE(elementMenu->AutoPopup());
    }
    EXPECT_EQ(e->Selected(), c.Selected);
    // The host lets go of the menu before it is deleted below, so it holds no dangling pointer in
    // the next case.
    Host->SetPopupMenu(nullptr);
    delete e;
    delete elementMenu;
    delete hostMenu;
  }
}

}  // namespace
}  // namespace ka::elemtest
