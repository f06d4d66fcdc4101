// Element model: defaults, the compare-first setters, parenting with its companions and the
// posted registration, bounds, visibility, zoom and stacking.
#include <functional>
#include <memory>
#include <string>

#include "tests/components/element_fixture.h"

namespace ka::elemtest {
namespace {

using test::InvalidateCount;
using test::PendingMessageCount;
using test::ProcessPending;

// Checks the element's state and its dealings with its parent window, without looking at pixels.
// An element starts without companions; its first non-null parent creates the band and handles and
// receives one posted message that registers the element. Later tests build on that: setters act
// on companions that may not exist yet, and freeing or reparenting must respect which window came
// first. The pending message queue is shared state, so tests read results either before running
// it, to see what a call did by itself, or after, to see what painting and registration add.
TEST(ElementDefaults, ConstructorDefaults) {
  TTestElement e(nullptr);
  EXPECT_EQ(e.BoundsRect(), TRect(0, 0, 100, 100));
  EXPECT_TRUE(e.Visible());
  EXPECT_FALSE(e.Selected());
  EXPECT_FALSE(e.Mousethrough());
  EXPECT_FALSE(e.MoveOnly());
  EXPECT_FALSE(e.DispOnly());
  EXPECT_FALSE(e.InverseDisp());
  EXPECT_FALSE(e.InverseHolz());
  EXPECT_FALSE(e.InverseVert());
  EXPECT_FALSE(e.GrabCornerOnly());
  EXPECT_FALSE(e.GrabHorzOnly());
  EXPECT_FALSE(e.GrabVertOnly());
  EXPECT_EQ(e.ZoomValue(), 100);
  EXPECT_TRUE(e.AntiAliasing());
  EXPECT_EQ(e.GrabHandleSize(), 8);
  EXPECT_EQ(e.GrabBrushColor(), clWhite);
  EXPECT_EQ(e.GrabIndex(), -1);
  EXPECT_FALSE(e.IsInSelfRect());
  EXPECT_EQ(e.Cursor(), crSizeAll);
  EXPECT_FALSE(e.ParentColor());
  EXPECT_EQ(e.Canvas()->Brush().Style(), bsClear);
  EXPECT_EQ(e.DrawRect(), TRect(0, 0, 0, 0));
  EXPECT_EQ(e.RubberBand(), nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e.GrabHandle(i), nullptr);
  EXPECT_FALSE(e.ParentIsScrBox());
  EXPECT_EQ(PendingMessageCount(), 0);
}

// ---- setters: a write of the current value does nothing; a new value has its effect ----

class ElementSetters : public ElementTest {};

// The element starts selected with the other values at their defaults, and WriteSame must match
// that state. CheckNew runs twice, before and after the repaint, so it must only read.
struct TSetterCase {
  const char* Name;
  std::function<void(TTestElement&)> WriteSame;
  std::function<void(TTestElement&)> WriteNew;
  std::function<void(TTestElement&)> CheckNew;
  bool Repaints;  // a new value asks for a repaint of the element
};

TEST_F(ElementSetters, CompareFirstThenEffect) {
  const TSetterCase cases[] = {
      {"Selected",
       [](TTestElement& e) { e.SetSelected(true); },
       [](TTestElement& e) { e.SetSelected(false); },
       [](TTestElement& e) {
         EXPECT_FALSE(e.Selected());
         // The setter itself hides the companions; this is first checked before any paint has run.
         EXPECT_FALSE(e.RubberBand()->Visible());
         EXPECT_EQ(ShownHandles(&e), 0u);
       },
       true},
      {"MoveOnly",
       [](TTestElement& e) { e.SetMoveOnly(false); },
       [](TTestElement& e) { e.SetMoveOnly(true); },
       [](TTestElement& e) {
         EXPECT_TRUE(e.MoveOnly());
         // Move-only takes the handles away but leaves the band, since the element is still
         // selected.
         EXPECT_EQ(ShownHandles(&e), 0u);
         EXPECT_TRUE(e.RubberBand()->Visible());
       },
       true},
      {"DispOnly",
       [](TTestElement& e) { e.SetDispOnly(false); },
       [](TTestElement& e) { e.SetDispOnly(true); },
       [](TTestElement& e) {
         EXPECT_TRUE(e.DispOnly());
         // Display-only also clears the selection, which is why the band and handles go too.
         EXPECT_FALSE(e.Selected());
         EXPECT_EQ(e.Cursor(), crDefault);
         EXPECT_FALSE(e.RubberBand()->Visible());
         EXPECT_EQ(ShownHandles(&e), 0u);
       },
       true},
      {"AntiAliasing",
       [](TTestElement& e) { e.SetAntiAliasing(true); },
       [](TTestElement& e) { e.SetAntiAliasing(false); },
       [](TTestElement& e) { EXPECT_FALSE(e.AntiAliasing()); },
       true},
      {"GrabCornerOnly",
       [](TTestElement& e) { e.SetGrabCornerOnly(false); },
       [](TTestElement& e) { e.SetGrabCornerOnly(true); },
       [](TTestElement& e) { EXPECT_EQ(ShownHandles(&e), 0b01010101u); },
       false},
      {"GrabBrushColor",
       [](TTestElement& e) { e.SetGrabBrushColor(clWhite); },
       [](TTestElement& e) { e.SetGrabBrushColor(clRed); },
       [](TTestElement& e) {
         EXPECT_EQ(e.GrabBrushColor(), clRed);
         for (int i = 0; i < 8; ++i) EXPECT_EQ(e.GrabHandle(i)->Brush().Color(), clRed);
       },
       false},
      {"GrabHandleSize",
       [](TTestElement& e) { e.SetGrabHandleSize(8); },
       [](TTestElement& e) { e.SetGrabHandleSize(12); },
       [](TTestElement& e) {
         EXPECT_EQ(e.GrabHandleSize(), 12);
         for (int i = 0; i < 8; ++i) {
           // Size is checked here without position, because the handles are not centred again
           // until the next update.
           EXPECT_EQ(e.GrabHandle(i)->Width(), 12);
           EXPECT_EQ(e.GrabHandle(i)->Height(), 12);
         }
       },
       false},
      {"InverseDisp",
       [](TTestElement& e) { e.SetInverseDisp(false); },
       [](TTestElement& e) { e.SetInverseDisp(true); },
       [](TTestElement& e) { EXPECT_TRUE(e.InverseDisp()); },
       false},
      {"Mousethrough",
       [](TTestElement& e) { e.SetMousethrough(false); },
       [](TTestElement& e) { e.SetMousethrough(true); },
       [](TTestElement& e) { EXPECT_TRUE(e.Mousethrough()); },
       false},
      {"ZoomValue",
       [](TTestElement& e) { e.SetZoomValue(100); },
       [](TTestElement& e) { e.SetZoomValue(200); },
       [](TTestElement& e) {
         EXPECT_EQ(e.ZoomValue(), 200);
         // Leaving zoom 100 switches smoothing off as a side effect, though the case never writes
         // that property.
         EXPECT_FALSE(e.AntiAliasing());
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestElement* e = NewElement(100, 50, 120, 80, true);
    const TRect bounds = e->BoundsRect();
    int invalidates = InvalidateCount(e);
    c.WriteSame(*e);
    // An equal count shows that the setter returned before asking for a repaint.
    EXPECT_EQ(InvalidateCount(e), invalidates);
    EXPECT_TRUE(e->Selected());
    EXPECT_EQ(ShownHandles(e), 0xFFu);
    EXPECT_EQ(e->Cursor(), crSizeAll);

    // Taken again so that the comparison below measures the new value alone.
    invalidates = InvalidateCount(e);
    c.WriteNew(*e);
    c.CheckNew(*e);
    // Compares two booleans: a repainting setter may invalidate more than once, while a
    // non-repainting one must not do so at all.
    EXPECT_EQ(InvalidateCount(e) > invalidates, c.Repaints);
    // No setter here may move or resize the element, not even zoom 200 or display-only.
    EXPECT_EQ(e->BoundsRect(), bounds);
    // The repaint that follows keeps what the setter left.
    ProcessPending();
    c.CheckNew(*e);
    delete e;
  }
}

// Handle size and brush colour live with the companions, so before a parent exists the writes are
// lost, not kept for later.
TEST_F(ElementSetters, CompanionWritesAreDroppedBeforeTheFirstParent) {
  TTestElement e(Form);
  e.SetGrabHandleSize(12);
  e.SetGrabBrushColor(clRed);
  EXPECT_EQ(e.GrabHandleSize(), 8);
  EXPECT_EQ(e.GrabBrushColor(), clWhite);
  // Everything else is stored without companions.
  e.SetSelected(true);
  e.SetGrabVertOnly(true);
  e.SetMoveOnly(true);
  EXPECT_TRUE(e.Selected());
  EXPECT_TRUE(e.GrabVertOnly());
  EXPECT_TRUE(e.MoveOnly());

  // Creating the companions now gives size 8 and white, which proves that the earlier 12 and red
  // were not deferred.
  e.SetParent(Host);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(e.GrabHandle(i)->Width(), 8);
    EXPECT_EQ(e.GrabHandle(i)->Height(), 8);
    EXPECT_EQ(e.GrabHandle(i)->Brush().Color(), clWhite);
  }
}

// Handle 4 is the bottom-right corner, anchored at 300, 150. Going from size 8 to 12 keeps its
// top-left at 296, 146 and only extends the far edges. After the move the anchor is 301, 150, and
// half of 12 puts the top-left at 295, 144.
TEST_F(ElementSetters, HandleSizeResizesWithoutMovingUntilTheNextUpdate) {
  TTestElement* e = NewElement(100, 50, 200, 100, true);
  EXPECT_EQ(e->GrabHandle(4)->BoundsRect(), TRect(296, 146, 304, 154));
  e->SetGrabHandleSize(12);
  EXPECT_EQ(e->GrabHandle(4)->BoundsRect(), TRect(296, 146, 308, 158));
  e->SetLeft(101);  // the next update centres them with the new half size
  EXPECT_EQ(e->GrabHandle(4)->BoundsRect(), TRect(295, 144, 307, 156));
}

// One write and the full state expected after it, so that an unwanted change to another option is
// caught too.
struct TGrabOptionStep {
  int Option;  // 0 corner, 1 horz, 2 vert
  bool Value;
  bool Corner, Horz, Vert;  // all three afterwards
};

// Turning one option on clears the other two; turning one off touches no other. In the last
// sequence, clearing the corner option that was already off leaves vertical on.
TEST(ElementGrabOptions, OptionsClearEachOther) {
  const std::vector<TGrabOptionStep> steps[] = {
      {{0, true, true, false, false}, {1, true, false, true, false}, {1, false, false, false, false}},
      {{2, true, false, false, true}, {0, true, true, false, false}, {2, false, true, false, false}},
      {{1, true, false, true, false}, {2, true, false, false, true}, {0, false, false, false, true}},
  };
  for (const auto& sequence : steps) {
    // A fresh element without a parent per sequence, so the flags are tested with no companions to
    // update.
    TTestElement e(nullptr);
    for (const auto& s : sequence) {
      SCOPED_TRACE(::testing::Message() << "option " << s.Option << " := " << s.Value);
      if (s.Option == 0) e.SetGrabCornerOnly(s.Value);
      if (s.Option == 1) e.SetGrabHorzOnly(s.Value);
      if (s.Option == 2) e.SetGrabVertOnly(s.Value);
      EXPECT_EQ(e.GrabCornerOnly(), s.Corner);
      EXPECT_EQ(e.GrabHorzOnly(), s.Horz);
      EXPECT_EQ(e.GrabVertOnly(), s.Vert);
    }
  }
}

// Smoothing is reset when the zoom changes to another value, so a choice made by hand lasts until
// then. Writing 200 twice keeps smoothing on after it was set in between, but moving on to 300
// turns it off again.
TEST(ElementZoom, SmoothingFollowsTheZoomNotRepeatedValues) {
  TTestElement e(nullptr);
  e.SetZoomValue(200);
  EXPECT_FALSE(e.AntiAliasing());
  e.SetAntiAliasing(true);
  e.SetZoomValue(200);  // the same zoom again leaves the choice alone
  EXPECT_TRUE(e.AntiAliasing());
  e.SetZoomValue(300);
  EXPECT_FALSE(e.AntiAliasing());
  e.SetAntiAliasing(true);
  e.SetZoomValue(100);
  EXPECT_TRUE(e.AntiAliasing());
  e.SetAntiAliasing(false);
  // Zero is stored as given, without clamping, and does not alter the bounds.
  e.SetZoomValue(0);
  EXPECT_FALSE(e.AntiAliasing());
  EXPECT_EQ(e.ZoomValue(), 0);
  EXPECT_EQ(e.BoundsRect(), TRect(0, 0, 100, 100));
}

// Clearing display-only restores the sizing cursor but not the selection that setting it removed.
TEST_F(ElementSetters, DispOnlyCanBeClearedWithoutSelecting) {
  TTestElement* e = NewElement(10, 10, 50, 50, true);
  e->SetDispOnly(true);
  e->SetDispOnly(false);
  EXPECT_EQ(e->Cursor(), crSizeAll);
  EXPECT_FALSE(e->Selected());
  EXPECT_FALSE(e->RubberBand()->Visible());
  // Selected while display-only: stored, but no companion shows.
  e->SetDispOnly(true);
  e->SetSelected(true);
  // The paint must not bring the band back merely because the element is now selected.
  ProcessPending();
  EXPECT_TRUE(e->Selected());
  EXPECT_FALSE(e->RubberBand()->Visible());
  EXPECT_EQ(ShownHandles(e), 0u);
}

// Clearing move-only must work out the handles afresh from selection, options and visibility
// instead of showing all eight.
TEST_F(ElementSetters, MoveOnlyClearedShowsOnlyWhatTheStateAllows) {
  TTestElement* unselected = NewElement(10, 10, 50, 50, false);
  TTestElement* corner = NewElement(100, 100, 50, 50, true);
  corner->SetGrabCornerOnly(true);
  for (TTestElement* e : {unselected, corner}) {
    e->SetMoveOnly(true);
    // Lets the move-only state be painted first. Nothing runs after the clearing call, so the
    // checks below see the setter's own result.
    ProcessPending();
    e->SetMoveOnly(false);
  }
  EXPECT_EQ(ShownHandles(unselected), 0u);
  EXPECT_EQ(ShownHandles(corner), 0b01010101u);
  // Also for a hidden element, which gets no repaint to correct its handles.
  unselected->Hide();
  unselected->SetMoveOnly(true);
  unselected->SetMoveOnly(false);
  EXPECT_EQ(ShownHandles(unselected), 0u);
}

// ---- parenting, companions and registration ----

class ElementLifecycle : public ElementTest {};

TEST_F(ElementLifecycle, FirstParentCreatesHiddenCompanionsDirectlyAboveAndPostsOnce) {
  // Gives the stack a group beneath the new one, so that the order below shows where the
  // companions are inserted.
  TTestElement* below = NewElement(0, 0, 10, 10);
  Host->Registered.clear();
  auto* e = new TTestElement(Form);
  e->SetParent(Host);

  // Bottom to top: the older element with its companions, then the new element with its own.
  std::vector<TControl*> expected = WithCompanions(below);
  auto mine = WithCompanions(e);
  expected.insert(expected.end(), mine.begin(), mine.end());
  EXPECT_EQ(Stack(), expected);
  EXPECT_FALSE(e->RubberBand()->Visible());
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(e->GrabHandle(i)->Visible());
    EXPECT_EQ(e->GrabHandle(i)->Owner(), e);
    // The handles get their size on creation, while still hidden, so that showing them needs no
    // further setup.
    EXPECT_EQ(e->GrabHandle(i)->BoundsRect().Width(), 8);
    EXPECT_EQ(e->GrabHandle(i)->BoundsRect().Height(), 8);
  }
  EXPECT_EQ(e->RubberBand()->Owner(), e);
  EXPECT_EQ(e->RubberBand()->Pen().Style(), psDot);
  EXPECT_EQ(e->RubberBand()->Pen().Width(), 1);
  EXPECT_EQ(e->RubberBand()->Brush().Style(), bsClear);

  // Posted, not sent: registered only when the loop runs.
  EXPECT_TRUE(Host->Registered.empty());
  // One message for the element; its band and handles do not register themselves.
  EXPECT_EQ(PendingMessageCount(Host), 1);
  // Changed between posting and delivery: the host sees width 77, so it reads the element as it is
  // when the message arrives.
  e->SetBounds(0, 0, 77, 10);
  ProcessPending();
  EXPECT_EQ(Host->Registered, std::vector<WPARAM>{W(e)});
  EXPECT_EQ(Host->SeenWidths.back(), 77);
}

// Parents are applied in order, and the first non-null entry decides the outcome. For 1, 0, 2, 1
// that is Host, so companions and message belong to Host whatever follows.
struct TParentingCase {
  const char* Name;
  std::vector<int> Parents;  // 0 nil, 1 host, 2 the other host
  int CompanionsOn;          // where the companions are at the end (0: none exist)
  int RegisteredWith;        // which host got the one message (0: none)
};

TEST_F(ElementLifecycle, CompanionsAndMessageStayWithTheFirstParent) {
  auto* other = new TRecordingHost(Form);
  other->SetParent(Form);
  other->SetBounds(0, 0, 50, 50);
  const TParentingCase cases[] = {
      {"nil only", {0}, 0, 0},
      {"nil then host", {0, 1}, 1, 1},
      {"host then other", {1, 2}, 1, 1},
      {"host, nil, other, host", {1, 0, 2, 1}, 1, 1},
      {"other then host", {2, 1}, 2, 2},
      {"host twice", {1, 1}, 1, 1},
  };
  // Indexed by the numbers in the case table, with 0 as no parent.
  TWinControl* parents[] = {nullptr, Host, other};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Host->Registered.clear();
    other->Registered.clear();
    auto* e = new TTestElement(Form);
    for (int p : c.Parents) e->SetParent(parents[p]);
    // The element itself does follow the last call, unlike its companions.
    EXPECT_EQ(e->Parent(), parents[c.Parents.back()]);
    ProcessPending();
    if (c.CompanionsOn == 0) {
      EXPECT_EQ(e->RubberBand(), nullptr);
    } else {
      ASSERT_NE(e->RubberBand(), nullptr);
      EXPECT_EQ(e->RubberBand()->Parent(), parents[c.CompanionsOn]);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(e->GrabHandle(i)->Parent(), parents[c.CompanionsOn]);
    }
    // The message's WPARAM identifies the element, so the lists show who registered as well as how
    // often.
    const std::vector<WPARAM> one{W(e)}, none;
    EXPECT_EQ(Host->Registered, c.RegisteredWith == 1 ? one : none);
    EXPECT_EQ(other->Registered, c.RegisteredWith == 2 ? one : none);
    delete e;
  }
}

// The message refers to the element by its WPARAM, so freeing the element has to remove the queued
// message, or the host would receive a dangling pointer.
TEST_F(ElementLifecycle, FreedBeforeRegistrationIsNeverHandedOver) {
  auto* kept = new TTestElement(Form);
  kept->SetParent(Host);
  auto* freed = new TTestElement(Form);
  freed->SetParent(Host);
  auto* alsoKept = new TTestElement(Form);
  alsoKept->SetParent(Host);
  EXPECT_EQ(PendingMessageCount(Host), 3);
  delete freed;
  // Exactly one message goes; those of the two neighbours stay queued and keep their order.
  EXPECT_EQ(PendingMessageCount(Host), 2);
  ProcessPending();
  EXPECT_EQ(Host->Registered, (std::vector<WPARAM>{W(kept), W(alsoKept)}));
}

// The message waits at the first host although the parent is now another, so the destructor cannot
// rely on the current parent to find it.
TEST_F(ElementLifecycle, FreedAfterMovingAwayWithdrawsFromTheFirstWindow) {
  auto* other = new TRecordingHost(Form);
  other->SetParent(Form);
  auto* e = new TTestElement(Form);
  e->SetParent(Host);
  e->SetParent(other);
  delete e;
  ProcessPending();
  EXPECT_TRUE(Host->Registered.empty());
  EXPECT_TRUE(other->Registered.empty());
}

// Companions stay on the first parent and die with it, while the element lives on elsewhere. It
// must forget its pointers to them, or the calls that follow would touch freed controls.
TEST_F(ElementLifecycle, FirstParentFreedFirstTakesTheCompanionsAlong) {
  auto* first = new TRecordingHost(Form);
  first->SetParent(Form);
  auto* e = new TTestElement(Form);
  e->SetParent(first);
  e->SetParent(Host);
  e->SetSelected(true);
  delete first;  // frees the companions, which live on it
  EXPECT_EQ(e->RubberBand(), nullptr);
  // The element goes on without them.
  e->SetBounds(5, 5, 40, 40);
  e->SetSelected(false);
  e->SetGrabHandleSize(10);
  e->BringToFront(nullptr);
  // Covers the paint path as well, which also has to cope without a band or handles.
  ProcessPending();
  EXPECT_EQ(Stack(), std::vector<TControl*>{e});
  delete e;
}

// The element belongs to the owner and the companions belong to the element, so deleting the owner
// frees the whole group although the host stays alive.
TEST_F(ElementLifecycle, OwnerFreesElementAndCompanionsTogether) {
  auto* owner = new TComponent(nullptr);
  auto* e = new TTestElement(owner);
  e->SetParent(Host);
  ProcessPending();
  // Ten controls: the element, its band and eight handles.
  EXPECT_EQ(Host->ControlCount(), 10);
  delete owner;
  EXPECT_EQ(Host->ControlCount(), 0);
}

// ---- bounds and visibility ----

struct TBoundsCase {
  const char* Name;
  TRect Bounds;  // Left, Top, Width, Height as passed to SetBounds
  bool Updates;  // the companions follow
};

// The companions stay behind only when four conditions hold together: left is at most the client
// width, top at least the client height, right edge at least 0 and bottom edge at most 0. In the
// first such case the right edge is 10 + 50 = 60 and the bottom edge exactly 0. The last four
// cases each break one condition by a small step.
TEST_F(ElementLifecycle, SetBoundsUpdatesCompanionsExceptInTheFourWayCase) {
  const TBoundsCase cases[] = {
      {"plain", {20, 30, 60, 40}, true},
      {"negative width", {100, 50, -30, 40}, true},
      {"all four hold", {10, kHostH, 50, -kHostH}, false},
      {"all four at the far corner", {kHostW, kHostH + 5, -kHostW, -kHostH - 5}, false},
      {"above the client bottom", {10, kHostH - 1, 50, -kHostH}, true},
      {"bottom edge below 0", {10, kHostH, 50, -kHostH + 1}, true},
      {"right edge left of 0", {-60, kHostH, 50, -kHostH}, true},
      {"left of the client right", {kHostW + 1, kHostH, 50, -kHostH}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Start values that match no case, so a band left behind can be told from one that followed.
    TTestElement* e = NewElement(1, 2, 3, 4, true);
    const TRect r = c.Bounds;
    // The queue is not run afterwards, because a paint would normalise the negative extents before
    // they are read.
    e->SetBounds(r.Left, r.Top, r.Right, r.Bottom);
    // Stored as given.
    EXPECT_EQ(TRect(e->Left(), e->Top(), e->Width(), e->Height()), r);
    const TkaBaseRubberBand* band = e->RubberBand();
    const TRect bandNow(band->Left(), band->Top(), band->Width(), band->Height());
    EXPECT_EQ(bandNow == r, c.Updates);
    // When not updated, the band must still have its old bounds, not some third state.
    EXPECT_EQ(bandNow == TRect(1, 2, 3, 4), !c.Updates);
    delete e;
  }
}

// Showing must restore the two vertical handles that the option allows, not all eight.
TEST_F(ElementLifecycle, HidingAndShowingASelectedElementCarriesItsCompanions) {
  TTestElement* e = NewElement(50, 50, 60, 60, true);
  e->SetGrabVertOnly(true);
  e->Hide();
  EXPECT_FALSE(e->RubberBand()->Visible());
  EXPECT_EQ(ShownHandles(e), 0u);
  e->Show();
  EXPECT_TRUE(e->RubberBand()->Visible());
  EXPECT_EQ(ShownHandles(e), 0b00100010u);
}

// ---- stacking ----

class ElementStacking : public ElementTest {};

// Joins the groups in order, bottom first, into one expected stack.
std::vector<TControl*> Concat(std::initializer_list<std::vector<TControl*>> AParts) {
  std::vector<TControl*> r;
  for (const auto& p : AParts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// A call with an argument, even a null one, restacks the element with its band and handles; a
// given extra control travels with the group.
TEST_F(ElementStacking, BringToFrontAndSendToBackMoveTheWholeGroup) {
  using TOrder = std::vector<TControl*>;
  struct TCase {
    const char* Name;
    std::function<void(TTestElement* A, TTestElement* B, TShape* X)> Act;
    // Called after the action with the real controls, because their pointers are not known when
    // the table is built.
    std::function<TOrder(TTestElement* A, TTestElement* B, TShape* X)> Expected;
  };
  // Before each case, bottom to top: the shape X, A's group, B's group.
  const TCase cases[] = {
      {"A to front", [](TTestElement* a, TTestElement*, TShape*) { a->BringToFront(nullptr); },
       [](TTestElement* a, TTestElement* b, TShape* x) { return Concat({{x}, WithCompanions(b), WithCompanions(a)}); }},
      {"B to back", [](TTestElement*, TTestElement* b, TShape*) { b->SendToBack(nullptr); },
       [](TTestElement* a, TTestElement* b, TShape* x) { return Concat({WithCompanions(b), {x}, WithCompanions(a)}); }},
      {"A to front with X", [](TTestElement* a, TTestElement*, TShape* x) { a->BringToFront(x); },
       [](TTestElement* a, TTestElement* b, TShape* x) { return Concat({WithCompanions(b), WithCompanions(a, x)}); }},
      {"B to back with X", [](TTestElement*, TTestElement* b, TShape* x) { b->SendToBack(x); },
       [](TTestElement* a, TTestElement* b, TShape* x) {
         return Concat({WithCompanions(b, nullptr, x), WithCompanions(a)});
       }},
      {"the framework's own operation moves the element alone",
       [](TTestElement* a, TTestElement*, TShape*) { a->BringToFront(); },
       [](TTestElement* a, TTestElement* b, TShape* x) {
         TOrder companions = WithCompanions(a);
         // Drops the first entry, the element itself, which leaves the companions in their old
         // place while the element goes to the top alone.
         companions.erase(companions.begin());
         return Concat({{x}, companions, WithCompanions(b), {a}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The order of creation sets up the stack, so the shape must come before both elements.
    auto* x = new TShape(Form);
    x->SetParent(Host);
    TTestElement* a = NewElement(0, 0, 30, 30);
    TTestElement* b = NewElement(10, 10, 30, 30);
    c.Act(a, b, x);
    EXPECT_EQ(Stack(), c.Expected(a, b, x));
    delete a;
    delete b;
    delete x;
  }
}

// Handlers for queued messages can run inside BringToFront and SendToBack, so callers must expect
// other code to act before the call returns.
TEST_F(ElementStacking, RestackingRunsTheMessagePump) {
  TTestElement* a = NewElement(0, 0, 30, 30);
  // The unary plus turns each lambda into a plain function pointer, giving both the same type so
  // the list can be deduced.
  for (auto act : {+[](TTestElement* e) { e->BringToFront(nullptr); }, +[](TTestElement* e) { e->SendToBack(nullptr); }}) {
    Host->Registered.clear();
    auto* fresh = new TTestElement(Form);
    fresh->SetParent(Host);
    // Confirms that the message is still waiting, otherwise the check after the call would prove
    // nothing.
    ASSERT_TRUE(Host->Registered.empty());
    act(a);
    // Dispatched inside the operation, not by a later loop.
    EXPECT_EQ(Host->Registered, std::vector<WPARAM>{W(fresh)});
    delete fresh;
  }
}

}  // namespace
}  // namespace ka::elemtest
