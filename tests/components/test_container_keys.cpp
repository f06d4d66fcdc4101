// Keys on the container: arrow nudging and resizing with its stops, scrolling and minimum extent,
// Escape cancelling drags, and the dialog code that lets the arrows through.
#include <gtest/gtest.h>

#include "tests/components/container_fixture.h"
#include "tests/support/names.h"

namespace ka::conttest {
namespace {

using support::PrintTo;

using ContainerKeys = ContainerFixture;

// One element of a case. Bounds holds edges, so the test hands Width() and Height() back to Add,
// which takes a size.
struct TNudgeElement {
  TRect Bounds;  // Bounds(L, T, W, H) before the key
  // Applied only after all the elements are added, because each registration moves the selection
  // to the newcomer.
  bool Selected;
};

// The number of rows in Expected sets how often the key is pressed. Each row needs one entry per
// element, since the test indexes it unchecked, and a case without rows would press nothing and
// still pass.
struct TNudgeCase {
  const char* Name;
  int Zoom;
  std::vector<TNudgeElement> Elements;
  uint16_t Key;
  TShiftState Shift;
  // Bounds of every element after each press, one row per press.
  std::vector<std::vector<TRect>> Expected;
  // False means the key must leave the cursor as it was, which is how a case states that the
  // container ignores the key.
  bool ResetsCursor = true;
};

class ContainerNudge : public ContainerFixture, public ::testing::WithParamInterface<TNudgeCase> {};

TEST_P(ContainerNudge, MovesOrResizesTheSelection) {
  const TNudgeCase& c = GetParam();
  Panel->SetZoomValue(c.Zoom);
  std::vector<TProbeElement*> elements;
  // The zoom is already set here, so registration scales what the case gives: at 200, an element
  // added as (10, 10) 20 x 20 stands at (20, 20) 40 x 40 before the first press.
  for (const TNudgeElement& e : c.Elements) elements.push_back(Add(e.Bounds.Left, e.Bounds.Top, e.Bounds.Width(), e.Bounds.Height()));
  // Adding left the last element selected; clear that before each case's own flags are applied.
  SelectOnly({});
  for (size_t i = 0; i < c.Elements.size(); ++i) elements[i]->SetSelected(c.Elements[i].Selected);
  // The keys below are sent to the form, not to the panel, so the panel is given the focus first.
  FocusPanel();

  for (size_t press = 0; press < c.Expected.size(); ++press) {
    // Set anew before each press: with the default cursor already showing, the check below could
    // not tell a reset from a key that was ignored.
    Screen->SetCursor(crSizeAll);
    test::KeyDown(Form, c.Key, c.Shift);
    test::ProcessPending();
    EXPECT_EQ(Screen->Cursor(), c.ResetsCursor ? crDefault : crSizeAll);
    for (size_t i = 0; i < elements.size(); ++i)
      EXPECT_EQ(BoundsOf(elements[i]), c.Expected[press][i]) << "press " << press << ", element " << i;
  }
}

// With Shift held an arrow changes the size and leaves left and top alone; without it the element
// moves.
const TShiftState kShift{ssShift};

// A left move is refused by where the right edge stands before the key: at 9 the element stays, at
// 10 it moves to 9. Near the right edge each selected element scrolls the whole content by 1 and
// then moves by 1 itself. With one selected, 380 - 1 + 1 stays 380 and the bystander goes from 10
// to 9; with two, everything scrolls by 2, so 375 becomes 374, 385 becomes 384 and the bystander
// 8. A move also enforces the minimum extent, so a width of 5 becomes 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerNudge,
    ::testing::Values(
        TNudgeCase{"LeftStopsWithTheRightEdgeAtNine", 100, {{Bounds(-1, 50, 10, 10), true}}, VK_LEFT, {},
                   {{Bounds(-1, 50, 10, 10)}}},
        TNudgeCase{"LeftMovesWithTheRightEdgeAtTen", 100, {{Bounds(0, 50, 10, 10), true}}, VK_LEFT, {},
                   {{Bounds(-1, 50, 10, 10)}}},
        TNudgeCase{"UpStopsWithTheBottomEdgeAtNine", 100, {{Bounds(50, -1, 10, 10), true}}, VK_UP, {},
                   {{Bounds(50, -1, 10, 10)}}},
        TNudgeCase{"DownMovesOnlyTheSelected", 100, {{Bounds(50, 50, 20, 20), true}, {Bounds(100, 50, 20, 20), false}},
                   VK_DOWN, {}, {{Bounds(50, 51, 20, 20), Bounds(100, 50, 20, 20)}}},
        TNudgeCase{"RightWidensAFiveWideElementToTen", 100, {{Bounds(100, 50, 5, 20), true}}, VK_RIGHT, {},
                   {{Bounds(101, 50, 10, 20)}}},
        TNudgeCase{"ShiftLeftStopsAtTheMinimumWidth", 100, {{Bounds(100, 50, 12, 20), true}}, VK_LEFT, kShift,
                   {{Bounds(100, 50, 11, 20)}, {Bounds(100, 50, 10, 20)}, {Bounds(100, 50, 10, 20)}}},
        TNudgeCase{"ShiftDownGrowsTheHeight", 100, {{Bounds(100, 50, 12, 20), true}}, VK_DOWN, kShift,
                   {{Bounds(100, 50, 12, 21)}}},
        // Near the right edge the content scrolls left and the element moves right: it keeps its place.
        TNudgeCase{"RightNearTheEdgeScrollsOnce", 100,
                   {{Bounds(380, 50, 20, 20), true}, {Bounds(10, 100, 20, 20), false}}, VK_RIGHT, {},
                   {{Bounds(380, 50, 20, 20), Bounds(9, 100, 20, 20)}}},
        TNudgeCase{"RightNearTheEdgeScrollsOncePerSelectedElement", 100,
                   {{Bounds(375, 50, 20, 20), true}, {Bounds(385, 100, 10, 20), true}, {Bounds(10, 100, 20, 20), false}},
                   VK_RIGHT, {},
                   {{Bounds(374, 50, 20, 20), Bounds(384, 100, 10, 20), Bounds(8, 100, 20, 20)}}},
        TNudgeCase{"DownNearTheBottomScrolls", 100,
                   {{Bounds(50, 280, 20, 20), true}, {Bounds(10, 100, 20, 20), false}}, VK_DOWN, {},
                   {{Bounds(50, 280, 20, 20), Bounds(10, 99, 20, 20)}}},
        // Registered at 200: (10, 10) 20 x 20 stands at (20, 20) 40 x 40; the step is 2, the minimum 20.
        TNudgeCase{"StepFollowsTheZoom", 200, {{Bounds(10, 10, 20, 20), true}}, VK_RIGHT, {},
                   {{Bounds(22, 20, 40, 40)}}},
        TNudgeCase{"NoSelectionMovesNothing", 100, {{Bounds(50, 50, 20, 20), false}}, VK_RIGHT, {},
                   {{Bounds(50, 50, 20, 20)}}},
        TNudgeCase{"OtherKeysDoNothing", 100, {{Bounds(50, 50, 5, 5), true}}, VK_SPACE, {},
                   {{Bounds(50, 50, 5, 5)}}, false}),
    support::CaseName);

// Both keys act on the element because Add left it selected: the first moves it from 100 to 101,
// the second raises its height from 20 to 21. Pending messages are processed only after both, so
// the second key must build on the first.
TEST_F(ContainerKeys, ArrowsArriveThroughTheRealEventPath) {
  TProbeElement* e = Add(100, 50, 20, 20);
  FocusPanel();
  test::RealKeyDown(Form, VK_RIGHT);
  test::RealKeyDown(Form, VK_DOWN, TShiftState{ssShift});
  test::ProcessPending();
  EXPECT_EQ(BoundsOf(e), Bounds(101, 50, 20, 21));
}

// The value 1 is DLGC_WANTARROWS alone. The comparison is exact because a further flag would also
// claim other keys, such as Tab, that the dialog handling should keep.
TEST_F(ContainerKeys, DialogCodeIsExactlyWantArrows) {
  EXPECT_EQ(Panel->Perform(WM_GETDLGCODE, 0, 0), 1);
}

TEST_F(ContainerKeys, EscapeDuringARubberBandRemovesItAndKeepsTheSelection) {
  Add(50, 50, 40, 40);
  Add(150, 50, 40, 40);
  test::MouseDown(Panel, 40, 40, mbLeft, TShiftState{ssCtrl});
  // The rectangle from (40, 40) to (160, 60) meets both elements, so a band that was still
  // evaluated after Escape would show up as a selection of {0, 1}.
  test::MouseMove(Panel, 160, 60, TShiftState{ssCtrl});
  test::ProcessPending();
  // Both preconditions are asserted, since without a running band the checks after Escape would
  // pass on their own.
  ASSERT_NE(Panel->RubberShape(), nullptr);
  ASSERT_TRUE(test::CursorClipped());

  test::KeyDown(Form, VK_ESCAPE);
  test::ProcessPending();
  EXPECT_EQ(Panel->RubberShape(), nullptr);
  EXPECT_FALSE(Panel->DragFlag());
  EXPECT_FALSE(test::CursorClipped());
  EXPECT_EQ(test::CaptureControl(), nullptr);
  EXPECT_EQ(Screen->Cursor(), crDefault);

  // The button is still down when Escape arrives, so its release follows later and must not be
  // taken for the end of a band. Element 1 stays selected, as its registration left it.
  test::MouseUp(Panel, 160, 60, mbLeft, TShiftState{ssCtrl});
  test::ProcessPending();
  EXPECT_EQ(SelectedIds(), (std::vector<int>{1}));
}

// Escape ends the drag but does not undo it. The first move has brought the element from 50 to 60,
// where it stays; were the drag still alive, the move to 90 would put it at 80.
TEST_F(ContainerKeys, EscapeDuringAGroupDragLeavesTheElementsWhereTheyAre) {
  TProbeElement* a = Add(50, 50, 40, 40);
  Add(150, 50, 40, 40);
  // Besides selecting, this makes the elements mouse-through, the state in which the container
  // drags them as a group.
  Panel->SelectAllCtrls();
  test::MouseDown(Panel, 60, 60);
  test::MouseMove(Panel, 70, 60);
  test::ProcessPending();
  ASSERT_EQ(a->Left(), 60);

  test::KeyDown(Form, VK_ESCAPE);
  test::MouseMove(Panel, 90, 60);
  test::MouseUp(Panel, 90, 60);
  test::ProcessPending();
  EXPECT_EQ(a->Left(), 60);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_EQ(SelectedIds(), (std::vector<int>{0, 1}));
}

// With no elements Escape is not handled at all, so the drag flag and the cursor clip set by the
// press survive it.
TEST_F(ContainerKeys, EscapeWithAnEmptyListDoesNothing) {
  test::MouseDown(Panel, 40, 40, mbLeft, TShiftState{ssCtrl});
  test::ProcessPending();
  ASSERT_TRUE(Panel->DragFlag());
  test::KeyDown(Form, VK_ESCAPE);
  EXPECT_TRUE(Panel->DragFlag());
  EXPECT_TRUE(test::CursorClipped());
  // Ends the drag that Escape left running, so that the cursor clip does not outlast the test.
  test::MouseUp(Panel, 40, 40, mbLeft, TShiftState{ssCtrl});
}

TEST_F(ContainerKeys, KeyEventIsRaisedFirstAndItsKeyIsUsed) {
  TProbeElement* e = Add(100, 50, 20, 20);
  // The handler receives the key by reference and swaps it before the container acts on it, so the
  // element goes from 100 to 99 instead of 101.
  Panel->OnKeyDown = [](TObject*, uint16_t& Key, TShiftState) {
    if (Key == VK_RIGHT) Key = VK_LEFT;
  };
  FocusPanel();
  test::KeyDown(Form, VK_RIGHT);
  EXPECT_EQ(e->Left(), 99);
}

}  // namespace
}  // namespace ka::conttest
