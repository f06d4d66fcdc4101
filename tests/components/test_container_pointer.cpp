// Pointer gestures on the container: rubber-band selection, group drag with snapping, the plain
// press that deselects, and the context-menu rule.
#include <gtest/gtest.h>

#include "tests/components/container_fixture.h"
#include "tests/support/names.h"

namespace ka::conttest {
namespace {

using support::PrintTo;

// A at (50, 50), B at (150, 50), both 40 x 40; B is selected as the last registered.
class ContainerPointer : public ContainerFixture {
 protected:
  // The ids follow the order of the Add calls, A being 0 and B being 1; the expected lists in all
  // the cases below rely on that.
  void SetUp() override {
    ContainerFixture::SetUp();
    A = Add(50, 50, 40, 40);
    B = Add(150, 50, 40, 40);
  }
  TProbeElement* A = nullptr;
  TProbeElement* B = nullptr;
};

// Path needs at least one point, since its first is the press and its last the release; a single
// point is a press and release without a move.
struct TBandCase {
  const char* Name;
  TShiftState Shift;
  bool SelectMode;
  std::vector<int> InitialThrough;  // ids
  std::vector<TPoint> Path;         // press, moves, release at the last
  std::vector<int> ExpectedSelected;
  std::vector<int> ExpectedThrough;
};

class ContainerRubberBand : public ContainerPointer, public ::testing::WithParamInterface<TBandCase> {};

// Runs one band from press to release and compares both flags of the elements. The drag flag and
// the cursor clip must be there from the press on, before any move, and the shape, capture, clip
// and cursor must all be given back at the release.
TEST_P(ContainerRubberBand, SelectsWhatTheRectangleMeets) {
  const TBandCase& c = GetParam();
  Panel->SetSelectMode(c.SelectMode);
  for (int id : c.InitialThrough) List().Items(id)->SetMousethrough(true);

  test::MouseDown(Panel, c.Path.front().X, c.Path.front().Y, mbLeft, c.Shift);
  test::ProcessPending();
  EXPECT_TRUE(Panel->DragFlag());
  EXPECT_TRUE(test::CursorClipped());
  // Starts at 1 because point 0 was the press. Messages are processed after each move, so the band
  // is rebuilt at every step and not just at the last.
  for (size_t i = 1; i < c.Path.size(); ++i) {
    test::MouseMove(Panel, c.Path[i].X, c.Path[i].Y, c.Shift);
    test::ProcessPending();
  }
  test::MouseUp(Panel, c.Path.back().X, c.Path.back().Y, mbLeft, c.Shift);
  test::ProcessPending();

  EXPECT_EQ(SelectedIds(), c.ExpectedSelected);
  EXPECT_EQ(MousethroughIds(), c.ExpectedThrough);
  EXPECT_EQ(Panel->RubberShape(), nullptr);
  EXPECT_FALSE(Panel->DragFlag());
  EXPECT_FALSE(test::CursorClipped());
  EXPECT_EQ(test::CaptureControl(), nullptr);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

const TShiftState kCtrl{ssCtrl};

// Edges must overlap, not touch: A spans 50 to 90, so a band starting at 90 misses it, and one of
// zero width meets nothing although it crosses A. Both still clear B's initial selection, while a
// press without a move keeps it. Returning to the press point leaves the last real rectangle, (40,
// 40) to (60, 60), in force, so A is selected. Meeting two elements makes them mouse-through;
// meeting one leaves its flag as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerRubberBand,
    ::testing::Values(
        TBandCase{"MeetsOne", kCtrl, false, {}, {{40, 40}, {60, 60}}, {0}, {}},
        TBandCase{"MeetsOneKeepsItsFlag", kCtrl, false, {0}, {{40, 40}, {60, 60}}, {0}, {0}},
        TBandCase{"MeetsTwoMakesThemMousethrough", kCtrl, false, {}, {{40, 40}, {160, 60}}, {0, 1}, {0, 1}},
        TBandCase{"TouchingAnEdgeMeetsNothing", kCtrl, false, {}, {{90, 40}, {100, 100}}, {}, {}},
        TBandCase{"ZeroWidthMeetsNothing", kCtrl, false, {}, {{60, 40}, {60, 100}}, {}, {}},
        TBandCase{"BackAtThePressKeepsTheLastRectangle", kCtrl, false, {}, {{40, 40}, {60, 60}, {40, 40}}, {0}, {}},
        TBandCase{"NoMoveKeepsTheSelection", kCtrl, false, {}, {{40, 40}}, {1}, {}},
        TBandCase{"SelectModeWithoutCtrl", {}, true, {}, {{40, 40}, {160, 60}}, {0, 1}, {0, 1}}),
    support::CaseName);

// The press alone creates no shape; the first move does. The pointer goes left and down, from
// (120, 100) to (100, 130), so the corners have to be put in order to give (100, 100) with 20 x
// 30.
TEST_F(ContainerPointer, RubberRectangleIsADottedTopmostShapeFromTheFirstMove) {
  test::MouseDown(Panel, 120, 100, mbLeft, kCtrl);
  test::ProcessPending();
  EXPECT_EQ(Panel->RubberShape(), nullptr);
  test::MouseMove(Panel, 100, 130, kCtrl);
  test::ProcessPending();

  TShape* shape = Panel->RubberShape();
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(BoundsOf(shape), Bounds(100, 100, 20, 30));
  EXPECT_EQ(shape->Parent(), Panel);
  // The last graphic control is painted on top of the others, so the rectangle is not hidden by
  // another one.
  EXPECT_EQ(Panel->GraphicControls().back(), shape);
  EXPECT_EQ(shape->Pen().Width(), 2);
  EXPECT_EQ(shape->Pen().Style(), psDot);
  EXPECT_EQ(shape->Brush().Style(), bsClear);
  test::MouseUp(Panel, 100, 130, mbLeft, kCtrl);
  test::ProcessPending();
}

// The first move reaches only x = 100 and meets A alone; the second reaches 160 and meets B as
// well. The result must come from the last rectangle and hold both.
TEST_F(ContainerPointer, RubberBandThroughTheRealEventPath) {
  test::RealMouseDown(Panel, 40, 40, mbLeft, kCtrl);
  test::RealMouseMove(Panel, 100, 70, kCtrl);
  test::RealMouseMove(Panel, 160, 60, kCtrl);
  test::RealMouseUp(Panel, 160, 60, mbLeft, kCtrl);
  test::ProcessPending();
  EXPECT_EQ(SelectedIds(), (std::vector<int>{0, 1}));
  EXPECT_EQ(MousethroughIds(), (std::vector<int>{0, 1}));
  EXPECT_EQ(Panel->RubberShape(), nullptr);
}

// Without Ctrl or select mode a left press on empty space starts no band. It clears the selection
// and the mouse-through flags and gives the panel the focus.
TEST_F(ContainerPointer, PlainPressOnEmptySpaceDeselectsEverything) {
  Panel->SelectAllCtrls();
  test::Click(Panel, 300, 250);
  EXPECT_TRUE(SelectedIds().empty());
  EXPECT_TRUE(MousethroughIds().empty());
  EXPECT_FALSE(Panel->DragFlag());
  EXPECT_FALSE(test::CursorClipped());
  EXPECT_EQ(Form->ActiveControl(), Panel);
}

// The right button on empty space must keep the multiple selection, unlike the left one.
TEST_F(ContainerPointer, RightPressChangesNothing) {
  Panel->SelectAllCtrls();
  test::MouseDown(Panel, 300, 250, mbRight);
  test::MouseUp(Panel, 300, 250, mbRight);
  test::ProcessPending();
  EXPECT_EQ(SelectedIds(), (std::vector<int>{0, 1}));
  EXPECT_FALSE(Panel->DragFlag());
}

// From and To are panel coordinates at the given zoom, and the expected bounds are the scaled
// ones, after snapping.
struct TGroupDragCase {
  const char* Name;
  int Zoom;
  TShiftState Shift;
  TPoint From;
  TPoint To;
  TRect ExpectedA;
  TRect ExpectedB;
};

class ContainerGroupDrag : public ContainerPointer, public ::testing::WithParamInterface<TGroupDragCase> {};

// Drags both elements by one offset, in two moves, and checks them after the release. The zoom is
// set before the press, so at 200 the elements already stand at twice their position and size.
TEST_P(ContainerGroupDrag, MovesTheSelectionAndSnapsAtTheRelease) {
  const TGroupDragCase& c = GetParam();
  Panel->SetZoomValue(c.Zoom);
  Panel->SelectAllCtrls();

  test::MouseDown(Panel, c.From.X, c.From.Y, mbLeft, c.Shift);
  test::ProcessPending();
  EXPECT_EQ(Screen->Cursor(), crSizeAll);
  // While the drag lasts, the pointer is confined to exactly the panel's window rectangle,
  // compared here in screen coordinates.
  TRect clip;
  ASSERT_TRUE(test::CursorClipped(&clip));
  TRect window;
  GetWindowRect(Panel, window);
  EXPECT_EQ(clip, window);
  // A stop halfway, so that the total offset has to come out right over several moves and not just
  // one.
  const TPoint mid((c.From.X + c.To.X) / 2, (c.From.Y + c.To.Y) / 2);
  test::MouseMove(Panel, mid.X, mid.Y, c.Shift);
  test::MouseMove(Panel, c.To.X, c.To.Y, c.Shift);
  test::MouseUp(Panel, c.To.X, c.To.Y, mbLeft, c.Shift);
  test::ProcessPending();

  EXPECT_EQ(BoundsOf(A), c.ExpectedA);
  EXPECT_EQ(BoundsOf(B), c.ExpectedB);
  EXPECT_EQ(SelectedIds(), (std::vector<int>{0, 1}));
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_FALSE(test::CursorClipped());
  EXPECT_EQ(test::CaptureControl(), nullptr);
}

// At 100 the offset (25, 12) takes A from 50, 50 to 75, 62 unchanged by snapping. At 200 the
// offset is (-67, -83): A arrives at (33, 17) and snaps to (32, 16), and B goes from 300 to 233
// and then to 232, so both keep their distance. A's right edge is 90, which lies just outside its
// pixels, yet a press there still drags the group.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerGroupDrag,
    ::testing::Values(
        TGroupDragCase{"OneToOne", 100, {}, {60, 60}, {85, 72}, Bounds(75, 62, 40, 40), Bounds(175, 62, 40, 40)},
        TGroupDragCase{"CtrlIsLikeAPlainPress", 100, kCtrl, {60, 60}, {85, 72}, Bounds(75, 62, 40, 40),
                       Bounds(175, 62, 40, 40)},
        // At 200 the elements stand at (100, 100) and (300, 100), 80 x 80; A is left at (33, 17).
        TGroupDragCase{"GridStepTwo", 200, {}, {110, 110}, {43, 27}, Bounds(32, 16, 80, 80), Bounds(232, 16, 80, 80)},
        // One column right of A's last one still counts as A.
        TGroupDragCase{"PressOnTheRightEdgeColumn", 100, {}, {90, 60}, {100, 60}, Bounds(60, 50, 40, 40),
                       Bounds(160, 50, 40, 40)}),
    support::CaseName);

// The offset is measured from the press to the last move, (20, 10), and applied to both elements;
// the step at (70, 65) must not be added on top.
TEST_F(ContainerPointer, GroupDragThroughTheRealEventPath) {
  Panel->SelectAllCtrls();
  test::RealMouseDown(Panel, 60, 60);
  test::RealMouseMove(Panel, 70, 65);
  test::RealMouseMove(Panel, 80, 70);
  test::RealMouseUp(Panel, 80, 70);
  test::ProcessPending();
  EXPECT_EQ(BoundsOf(A), Bounds(70, 60, 40, 40));
  EXPECT_EQ(BoundsOf(B), Bounds(170, 60, 40, 40));
}

// The press at (75, 60) lies inside both A, which spans 50 to 90, and the new element, which spans
// 70 to 110. The one earlier in the list wins although the other was selected: A becomes the only
// selection, all mouse-through flags are cleared, and only A moves by 5.
TEST_F(ContainerPointer, PressTakesTheLowerOfOverlappingElementsAsTheOnlySelection) {
  TProbeElement* c = Add(70, 50, 40, 40);  // over A's right half
  SelectOnly({2}, true);
  A->SetMousethrough(true);

  test::MouseDown(Panel, 75, 60);
  test::MouseMove(Panel, 80, 60);
  test::MouseUp(Panel, 80, 60);
  test::ProcessPending();

  EXPECT_EQ(SelectedIds(), (std::vector<int>{0}));
  EXPECT_TRUE(MousethroughIds().empty());
  EXPECT_EQ(BoundsOf(A), Bounds(55, 50, 40, 40));
  EXPECT_EQ(BoundsOf(c), Bounds(70, 50, 40, 40));
}

// Looks at the drag flag between press and release, where a drag begun by mistake would still
// show; after the release the flag is cleared in any case.
TEST_F(ContainerPointer, PressOnEmptySpaceWhileMousethroughDeselects) {
  Panel->SelectAllCtrls();
  test::MouseDown(Panel, 300, 250);
  EXPECT_FALSE(Panel->DragFlag());
  test::MouseUp(Panel, 300, 250);
  test::ProcessPending();
  EXPECT_TRUE(SelectedIds().empty());
}

struct TMenuCase {
  const char* Name;
  std::vector<int> Selected;  // ids, all mouse-through when two or more
  TPoint At;
  bool ExpectPopup;
};

class ContainerContextMenu : public ContainerPointer, public ::testing::WithParamInterface<TMenuCase> {};

// The container decides itself when the menu appears, which is why AutoPopup must be off once the
// menu is assigned. Otherwise a right click on empty space or on a single selected element would
// open it too.
TEST_P(ContainerContextMenu, ShownOnlyOnAnElementOfAMultipleSelection) {
  const TMenuCase& c = GetParam();
  // Stands ready before the click and records each popup with its position, so the test can count
  // them.
  test::TScriptedDialogs dialogs;
  auto* menu = new TPopupMenu(Form);
  Panel->SetPopupMenu(menu);
  SelectOnly({});
  for (int id : c.Selected) {
    List().Items(id)->SetSelected(true);
    // Follows what the container does by itself: elements of a multiple selection are
    // mouse-through, a single one is not.
    List().Items(id)->SetMousethrough(c.Selected.size() >= 2);
  }

  test::MouseDown(Panel, c.At.X, c.At.Y, mbRight);
  test::MouseUp(Panel, c.At.X, c.At.Y, mbRight);
  test::ProcessPending();

  EXPECT_FALSE(menu->AutoPopup());
  if (c.ExpectPopup) {
    ASSERT_EQ(dialogs.PopupMenus.size(), 1u);
    EXPECT_EQ(dialogs.PopupMenus[0], menu);
    // The popup position is in screen coordinates, while the case gives the point relative to the
    // panel.
    EXPECT_EQ(dialogs.PopupPositions[0], Panel->ClientToScreen(c.At));
  } else {
    EXPECT_TRUE(dialogs.PopupMenus.empty());
  }
}

// As with the group drag, x = 90, the column just right of A, still counts as A. The last three
// cases each break one condition: a point off every element, only one selected, none selected.
INSTANTIATE_TEST_SUITE_P(Cases, ContainerContextMenu,
                         ::testing::Values(TMenuCase{"TwoSelectedOnAnElement", {0, 1}, {60, 60}, true},
                                           TMenuCase{"TwoSelectedOnTheRightEdgeColumn", {0, 1}, {90, 60}, true},
                                           TMenuCase{"TwoSelectedOnEmptySpace", {0, 1}, {300, 250}, false},
                                           TMenuCase{"OneSelectedOnIt", {0}, {60, 60}, false},
                                           TMenuCase{"NoneSelected", {}, {60, 60}, false}),
                         support::CaseName);

// The point lies on an element of a multiple selection, so the missing menu is the only reason for
// nothing to appear. The handled flag must stay false, which leaves the request open to the
// default handling.
TEST_F(ContainerPointer, WithoutAMenuNothingPopsUp) {
  test::TScriptedDialogs dialogs;
  Panel->SelectAllCtrls();
  bool handled = false;
  Panel->DoContextPopup(TPoint(60, 60), handled);
  EXPECT_FALSE(handled);
  EXPECT_TRUE(dialogs.PopupMenus.empty());
}

}  // namespace
}  // namespace ka::conttest
