// The element list: registration selects the newcomer, deletion frees and reselects, whole-list
// selection, ItemIndex and SelCount, and destruction of the container.
#include <gtest/gtest.h>

#include <set>

#include "tests/components/container_fixture.h"
#include "tests/support/names.h"

namespace ka::conttest {
namespace {

using support::PrintTo;

using ContainerList = ContainerFixture;

// Registration resets the selection but not the mouse-through flags: the three older elements lose
// the first and keep the second, and the newcomer has only the first.
TEST_F(ContainerList, NewElementBecomesTheOnlySelectionAndOthersKeepMousethrough) {
  for (int i = 0; i < 3; ++i) Add(10 + 50 * i, 10, 40, 40);
  Panel->SelectAllCtrls();
  ASSERT_EQ(List().SelCount(), 3);

  Add(10, 100, 40, 40);

  EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(SelectedIds(), (std::vector<int>{3}));
  EXPECT_EQ(MousethroughIds(), (std::vector<int>{0, 1, 2}));
}

TEST_F(ContainerList, ElementIsRegisteredOnlyWhenItsMessageIsDispatched) {
  // Built by hand because Add returns with the element already registered, which would hide the
  // state between setting the parent and dispatching the message.
  auto* e = new TProbeElement(Form, 0, &Log, 0xFF00FF00);
  e->SetParent(Panel);
  EXPECT_EQ(List().Count(), 0);
  // Setting the parent has only posted the request. Code that needs the element in the list must
  // let the container's messages run first.
  EXPECT_EQ(test::PendingMessageCount(Panel), 1);

  test::ProcessPending();
  EXPECT_EQ(Ids(), (std::vector<int>{0}));
  EXPECT_TRUE(e->Selected());
}

// A second registration of an entry moves it to the end, changes no selection and, away from
// 1:1, rescales it once more as the newest entry.
struct TReRegisterCase {
  const char* Name;
  int Zoom;
  TRect ExpectedBounds;  // of the re-registered element, as Bounds(L, T, W, H)
};

class ContainerReRegister : public ContainerFixture, public ::testing::WithParamInterface<TReRegisterCase> {};

// Entry 0 goes behind 1 and 2, while 2 stays the selection, unlike at a first registration, which
// selects the newcomer. At zoom 200 the element already stands at (10, 10) 80 x 60, and
// registering it again doubles that to (20, 20) 160 x 120.
TEST_P(ContainerReRegister, MovesToTheEndWithoutSelectionChange) {
  const TReRegisterCase& c = GetParam();
  TProbeElement* a = Add(5, 5, 40, 30);
  Add(100, 5, 40, 30);
  Add(200, 5, 40, 30);
  // Set after the elements are registered, so they have been scaled once before the second
  // registration scales one of them again.
  Panel->SetZoomValue(c.Zoom);

  // The cast to the base class comes first because it may adjust the address; reinterpreting the
  // derived pointer directly could hand the receiver a wrong one.
  PostMessage(Panel, WM_ADDRESIZECTRL, reinterpret_cast<WPARAM>(static_cast<TkaBaseDragResize*>(a)), 0);
  test::ProcessPending();

  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(SelectedIds(), (std::vector<int>{2}));
  EXPECT_EQ(BoundsOf(a), c.ExpectedBounds);
}

INSTANTIATE_TEST_SUITE_P(Zooms, ContainerReRegister,
                         ::testing::Values(TReRegisterCase{"AtOneToOne", 100, Bounds(5, 5, 40, 30)},
                                           TReRegisterCase{"AtZoom200", 200, Bounds(20, 20, 160, 120)}),
                         support::CaseName);

// Selected and Through are positions in the list before the deletion, whereas the expected lists
// hold ids, which do not shift when an entry goes.
struct TDeleteCase {
  const char* Name;
  int Count;
  std::vector<int> Selected;  // list indexes
  std::vector<int> Through;   // list indexes
  // -1 deletes every selected entry, 0 to Count - 1 deletes that entry whether selected or not,
  // and Count itself is out of range and changes nothing.
  int Index;
  std::vector<int> ExpectedIds;
  std::vector<int> ExpectedSelected;
  std::vector<int> ExpectedThrough;
  std::vector<std::string> ExpectedFrees;
};

class ContainerDelete : public ContainerFixture, public ::testing::WithParamInterface<TDeleteCase> {};

TEST_P(ContainerDelete, FreesAndSelectsTheTopmost) {
  const TDeleteCase& c = GetParam();
  for (int i = 0; i < c.Count; ++i) Add(10 + 20 * i, 10, 15, 15);
  // Drops the selection left by the last Add, so that only the flags of the case are set.
  Panel->DeSelectAllCtrls();
  for (int i : c.Selected) List().Items(i)->SetSelected(true);
  for (int i : c.Through) List().Items(i)->SetMousethrough(true);
  // The log is compared as a whole, so whatever the set-up wrote has to go first.
  Log.clear();

  Panel->DeleteCtrl(c.Index);

  EXPECT_EQ(Ids(), c.ExpectedIds);
  EXPECT_EQ(SelectedIds(), c.ExpectedSelected);
  EXPECT_EQ(MousethroughIds(), c.ExpectedThrough);
  EXPECT_EQ(Log, c.ExpectedFrees);
}

// Deleting the selected entries 1 and 3 of five frees 3 before 1, and the topmost survivor, 4,
// becomes selected. Deleting by index adds the topmost to the selection instead of replacing it:
// with 0 selected, removing 2 leaves {0, 1} selected. When nothing is deleted, nothing is
// reselected either.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerDelete,
    ::testing::Values(
        TDeleteCase{"SelectedWithNoneSelected", 3, {}, {}, -1, {0, 1, 2}, {}, {}, {}},
        TDeleteCase{"SelectedOneAndThreeOfFive",
                    5,
                    {1, 3},
                    {1, 3},
                    -1,
                    {0, 2, 4},
                    {4},
                    {},
                    {FreeEvent(3), FreeEvent(1)}},
        TDeleteCase{"IndexTwoKeepsOtherSelection", 3, {0}, {0}, 2, {0, 1}, {0, 1}, {0}, {FreeEvent(2)}},
        TDeleteCase{"IndexEqualToCount", 3, {1}, {}, 3, {0, 1, 2}, {1}, {}, {}},
        TDeleteCase{"EmptyList", 0, {}, {}, 0, {}, {}, {}, {}},
        TDeleteCase{"LastOneLeavesEmptyList", 1, {}, {}, 0, {}, {}, {}, {FreeEvent(0)}}),
    support::CaseName);

// ItemIndex gives the lowest selected index, so with 2 and 4 selected it is 2, and -1 when there
// is none. Writing a valid index makes that entry the only selection but leaves the mouse-through
// flag of entry 4 alone.
TEST_F(ContainerList, ItemIndexAndSelCount) {
  for (int i = 0; i < 5; ++i) Add(10 + 20 * i, 10, 15, 15);
  Panel->DeSelectAllCtrls();
  EXPECT_EQ(List().ItemIndex(), -1);
  EXPECT_EQ(List().SelCount(), 0);

  List().Items(2)->SetSelected(true);
  List().Items(4)->SetSelected(true);
  List().Items(4)->SetMousethrough(true);
  EXPECT_EQ(List().ItemIndex(), 2);
  EXPECT_EQ(List().SelCount(), 2);

  // Out-of-range writes do not deselect.
  for (int v : {-1, 5}) {
    // With five entries, -1 lies just below the valid range and 5 just above it.
    List().SetItemIndex(v);
    EXPECT_EQ(SelectedIds(), (std::vector<int>{2, 4})) << v;
  }

  List().SetItemIndex(1);
  EXPECT_EQ(SelectedIds(), (std::vector<int>{1}));
  EXPECT_EQ(MousethroughIds(), (std::vector<int>{4}));
  EXPECT_EQ(List().ItemIndex(), 1);
}

// Selecting the whole list sets mouse-through even for a single element, whereas a rubber band
// that meets only one leaves its flag unchanged.
TEST_F(ContainerList, SelectAllSetsMousethroughAndDeselectAllClearsIt) {
  Add(10, 10, 20, 20);
  Panel->SelectAllCtrls();
  EXPECT_EQ(SelectedIds(), (std::vector<int>{0}));
  EXPECT_EQ(MousethroughIds(), (std::vector<int>{0}));

  Add(50, 10, 20, 20);
  Panel->SelectAllCtrls();
  EXPECT_EQ(SelectedIds(), (std::vector<int>{0, 1}));
  Panel->DeSelectAllCtrls();
  EXPECT_TRUE(SelectedIds().empty());
  EXPECT_TRUE(MousethroughIds().empty());
}

// The result is the largest right and the largest bottom edge, taken separately and never below 0.
// The first element ends at (-30, -20) and counts for nothing; 75 comes from the last element (60
// + 15) and 105 from the one before it (100 + 5).
TEST_F(ContainerList, LocatedCtrlsRangeCoversEveryElement) {
  EXPECT_EQ(Panel->LocatedCtrlsRange(), TPoint(0, 0));
  Add(-50, -40, 20, 20);
  EXPECT_EQ(Panel->LocatedCtrlsRange(), TPoint(0, 0));
  Add(10, 100, 30, 5);
  Add(60, 20, 15, 15);
  Panel->DeSelectAllCtrls();
  EXPECT_EQ(Panel->LocatedCtrlsRange(), TPoint(75, 105));
}

// The entries go from first to last. The zoom is 150, so a container that scaled its elements back
// first would do needless work on them; the log has to hold the three frees and nothing else.
TEST_F(ContainerList, DestroyingTheContainerFreesEveryEntryInOrderWithoutRescaling) {
  for (int i = 0; i < 3; ++i) Add(10 + 50 * i, 10, 40, 40);
  Panel->SetZoomValue(150);
  Log.clear();

  delete Panel;
  // The fixture's pointer would otherwise dangle after the deletion.
  Panel = nullptr;

  EXPECT_EQ(Log, (TEventLog{FreeEvent(0), FreeEvent(1), FreeEvent(2)}));
}

// Frees in list order, the reverse of what DeleteCtrl(-1) does with the selected entries. The log
// is not cleared beforehand, so the comparison also shows that adding elements writes nothing to
// it.
TEST_F(ContainerList, DeleteAllFreesEveryEntryAfterGoingBackToOneToOne) {
  Add(10, 10, 40, 40);
  Add(60, 10, 40, 40);

  Panel->DeleteAllCtrls();
  EXPECT_EQ(Log, (TEventLog{FreeEvent(0), FreeEvent(1)}));
  EXPECT_EQ(List().Count(), 0);
}

}  // namespace
}  // namespace ka::conttest
