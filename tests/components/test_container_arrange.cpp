// Arrangement: z-order operations keep list and stacking order in step, alignment and cascading
// of the selection, and deletions made inside the message pump those operations run.
#include <gtest/gtest.h>

#include <functional>

#include "tests/components/container_fixture.h"
#include "tests/support/names.h"

namespace ka::conttest {
namespace {

using support::PrintTo;

// Three elements 0, 1, 2 registered in that order, element 2 selected.
class ContainerArrange : public ContainerFixture {
 protected:
  // The element at position i of E also has id i and starts at Left 20 + 60 * i, so 20, 80 and
  // 140, each 40 wide. The tests below use ids as indexes into E and count on these numbers. Each
  // Add delivers the registration before the next element is made, which fixes the list order.
  void SetUp() override {
    ContainerFixture::SetUp();
    for (int i = 0; i < 3; ++i) E.push_back(Add(20 + 60 * i, 20, 40, 40));
  }

  // Turns expected ids into elements by indexing E, so an id must not name an element that has
  // been freed when the result is followed.
  std::vector<TkaBaseDragResize*> ById(const std::vector<int>& AIds) {
    std::vector<TkaBaseDragResize*> v;
    for (int id : AIds) v.push_back(E[id]);
    return v;
  }

  // Checks the two orders that have to agree: the entries of the list, and the panel's graphic
  // children from StackOf. The second comparison covers ten controls per entry (element, rubber
  // band, eight handles), 30 for three elements, so a handle left behind by a move fails it even
  // when the elements themselves are in order.
  void ExpectOrder(const std::vector<int>& AIds) {
    EXPECT_EQ(Ids(), AIds);
    EXPECT_EQ(Panel->GraphicControls(), StackOf(ById(AIds)));
  }

  std::vector<TProbeElement*> E;
};

struct TZOrderCase {
  const char* Name;
  // May be null; the selection is then the one the fixture leaves, element 2 alone.
  std::function<void(TkaContainerPanel*, const std::vector<TProbeElement*>&)> Setup;
  std::function<void(TkaContainerPanel*, const std::vector<TProbeElement*>&)> Op;
  std::vector<int> ExpectedOrder;  // list and stacking, by id
};

// Every case gets a fresh form, panel and set of elements, so no case sees the order another one
// left.
class ContainerZOrder : public ContainerArrange, public ::testing::WithParamInterface<TZOrderCase> {};

TEST_P(ContainerZOrder, ListAndStackingStayInStep) {
  const TZOrderCase& c = GetParam();
  if (c.Setup) c.Setup(Panel, E);
  c.Op(Panel, E);
  // Delivers what the operation left posted, so the order compared is the settled one.
  test::ProcessPending();
  ExpectOrder(c.ExpectedOrder);
}

using TElems = std::vector<TProbeElement*>;
void SelectAsGroup(TkaContainerPanel* P, const TElems&) { P->SelectAllCtrls(); }
// Element 2 is still selected from the set-up. Without clearing it first, two elements would be
// selected, and that is a group, which the z-order calls with a negative index leave alone.
void SelectFirstAlone(TkaContainerPanel* P, const TElems& E) {
  P->DeSelectAllCtrls();
  E[0]->SetSelected(true);
}

// A negative index to BringToFrontCtrl or SendToBackCtrl stands for the one selected element, and
// -5 does as well as -1. For the target of SetZOrderCtrl only -1 has a meaning, the top; -2 is out
// of range. Example: moving index 2 to 1 turns 0, 1, 2 into 0, 2, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerZOrder,
    ::testing::Values(
        TZOrderCase{"BringToFrontFirst", nullptr, [](TkaContainerPanel* P, const TElems&) { P->BringToFrontCtrl(0); },
                    {1, 2, 0}},
        TZOrderCase{"SendToBackLast", nullptr, [](TkaContainerPanel* P, const TElems&) { P->SendToBackCtrl(2); },
                    {2, 0, 1}},
        TZOrderCase{"BringToFrontSelectedAlone", SelectFirstAlone,
                    [](TkaContainerPanel* P, const TElems&) { P->BringToFrontCtrl(-1); }, {1, 2, 0}},
        TZOrderCase{"SendToBackSelectedAlone", nullptr,
                    [](TkaContainerPanel* P, const TElems&) { P->SendToBackCtrl(-5); }, {2, 0, 1}},
        TZOrderCase{"BringToFrontOfAGroupDoesNothing", SelectAsGroup,
                    [](TkaContainerPanel* P, const TElems&) { P->BringToFrontCtrl(-1); }, {0, 1, 2}},
        TZOrderCase{"SendToBackOfAGroupDoesNothing", SelectAsGroup,
                    [](TkaContainerPanel* P, const TElems&) { P->SendToBackCtrl(-1); }, {0, 1, 2}},
        TZOrderCase{"IndexBeyondTheListDoesNothing", nullptr,
                    [](TkaContainerPanel* P, const TElems&) {
                      // With three entries 3 is the first index past the end.
                      P->BringToFrontCtrl(3);
                      P->SendToBackCtrl(3);
                    },
                    {0, 1, 2}},
        TZOrderCase{"SetZOrderFirstToLast", nullptr,
                    [](TkaContainerPanel* P, const TElems&) { P->SetZOrderCtrl(0, -1); }, {1, 2, 0}},
        TZOrderCase{"SetZOrderLastToMiddle", nullptr,
                    [](TkaContainerPanel* P, const TElems&) { P->SetZOrderCtrl(2, 1); }, {0, 2, 1}},
        TZOrderCase{"SetZOrderOutOfRangeDoesNothing", nullptr,
                    [](TkaContainerPanel* P, const TElems&) {
                      // One bad argument at a time: target past the end, source negative (which
                      // does not mean the selection here), source past the end, target below -1.
                      // The last call is valid but moves an entry onto its own place.
                      P->SetZOrderCtrl(1, 3);
                      P->SetZOrderCtrl(-1, 0);
                      P->SetZOrderCtrl(3, 0);
                      P->SetZOrderCtrl(0, -2);
                      P->SetZOrderCtrl(1, 1);
                    },
                    {0, 1, 2}},
        TZOrderCase{"SetZOrderOfAnElement", nullptr,
                    [](TkaContainerPanel* P, const TElems& E) { P->SetZOrderCtrl(E[2], 0); }, {2, 0, 1}},
        TZOrderCase{"SetZOrderOfAnElementToTheTop", nullptr,
                    [](TkaContainerPanel* P, const TElems& E) { P->SetZOrderCtrl(E[0], -1); }, {1, 2, 0}},
        TZOrderCase{"SetZOrderOfNoElementDoesNothing", nullptr,
                    [](TkaContainerPanel* P, const TElems& E) {
                      // nullptr selects the overload that takes an element. The two calls after it
                      // pass a listed element with a target out of range, on either side.
                      P->SetZOrderCtrl(nullptr, 0);
                      P->SetZOrderCtrl(E[0], 3);
                      P->SetZOrderCtrl(E[0], -2);
                    },
                    {0, 1, 2}}),
    support::CaseName);

TEST_F(ContainerArrange, SetZOrderOfAnElementOutsideTheListDoesNothing) {
  // Its registration message is posted but not yet dispatched: the element is a child of the panel
  // without being in the list. Anything that pumps messages before the next call would register it
  // and void the test.
  TProbeElement* loose = Add(300, 200, 10, 10, 0xFF00FF00, false);
  Panel->SetZOrderCtrl(loose, 0);
  EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2}));
  test::ProcessPending();  // registers it after all
  EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2, 3}));
}

// Selected: 0 at Left 30 (width 21), 1 at 10 (width 30), 3 at 50 (width 60); 2 is not selected.
// The selection rectangle is (10, 20, 110, 90).
struct TAlignCase {
  const char* Name;
  TAlign Type;
  std::vector<TRect> Expected;  // ids 0..3
};

// Built on the plain container fixture because it needs its own four elements, so ids start at 0
// here as well.
class ContainerAlign : public ContainerFixture, public ::testing::WithParamInterface<TAlignCase> {};

TEST_P(ContainerAlign, MovesOneCoordinateOfTheVisibleSelected) {
  const TAlignCase& c = GetParam();
  // Braces evaluate their items from left to right, so the ids 0 to 3 follow the written order.
  // The widths differ so that aligning right edges or centres gives each element a different Left.
  std::vector<TProbeElement*> e = {Add(30, 20, 21, 10), Add(10, 40, 30, 10), Add(70, 60, 10, 10), Add(50, 80, 60, 10)};
  SelectOnly({0, 1, 3});
  Panel->AlignSelectedCtrls(c.Type);
  // Compares whole bounds, so a change of size or of the other coordinate fails too, as does any
  // move of the unselected element 2.
  for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(BoundsOf(e[i]), c.Expected[i]) << "element " << i;
}

// The starting bounds of the four elements in the test above; the two must be changed together.
const std::vector<TRect> kUnaligned = {Bounds(30, 20, 21, 10), Bounds(10, 40, 30, 10), Bounds(70, 60, 10, 10),
                                       Bounds(50, 80, 60, 10)};

// Right puts each Left at 110 - Width: 89, 80 and 50. Bottom puts each Top at 90 - Height, which
// is 80 for all of them.
INSTANTIATE_TEST_SUITE_P(
    Types, ContainerAlign,
    ::testing::Values(
        TAlignCase{"Left", alLeft,
                   {Bounds(10, 20, 21, 10), Bounds(10, 40, 30, 10), Bounds(70, 60, 10, 10), Bounds(10, 80, 60, 10)}},
        TAlignCase{"Right", alRight,
                   {Bounds(89, 20, 21, 10), Bounds(80, 40, 30, 10), Bounds(70, 60, 10, 10), Bounds(50, 80, 60, 10)}},
        TAlignCase{"Top", alTop,
                   {Bounds(30, 20, 21, 10), Bounds(10, 20, 30, 10), Bounds(70, 60, 10, 10), Bounds(50, 20, 60, 10)}},
        TAlignCase{"Bottom", alBottom,
                   {Bounds(30, 80, 21, 10), Bounds(10, 80, 30, 10), Bounds(70, 60, 10, 10), Bounds(50, 80, 60, 10)}},
        // Left + (100 - Width) div 2: 10 + 39, 10 + 35, 10 + 20.
        TAlignCase{"CustomCentresHorizontally", alCustom,
                   {Bounds(49, 20, 21, 10), Bounds(45, 40, 30, 10), Bounds(70, 60, 10, 10), Bounds(30, 80, 60, 10)}},
        TAlignCase{"NoneChangesNothing", alNone, kUnaligned},
        TAlignCase{"ClientChangesNothing", alClient, kUnaligned}),
    support::CaseName);

TEST_F(ContainerArrange, InvisibleSelectedElementWidensTheRectangleButStays) {
  TProbeElement* hidden = Add(200, 5, 10, 10);
  Panel->SelectAllCtrls();
  hidden->Hide();

  Panel->AlignSelectedCtrls(alRight);  // R is (20, 5, 210, 60)
  // 210 - 40: the right edge comes from the hidden element, though it does not move itself.
  EXPECT_EQ(E[0]->Left(), 170);
  EXPECT_EQ(E[2]->Left(), 170);
  EXPECT_EQ(BoundsOf(hidden), Bounds(200, 5, 10, 10));

  // Top 5 also belongs to the hidden element alone; the others started at 20.
  Panel->AlignSelectedCtrls(alTop);
  EXPECT_EQ(E[1]->Top(), 5);
  EXPECT_EQ(BoundsOf(hidden), Bounds(200, 5, 10, 10));
}

TEST_F(ContainerArrange, CascadeStepsTheVisibleSelectedFromTheCorner) {
  // Smaller than the first three, to show that cascading keeps each size.
  E.push_back(Add(200, 100, 30, 30));
  E.push_back(Add(250, 150, 30, 30));
  SelectOnly({1, 2, 3, 4});
  E[2]->Hide();

  // Only visible selected elements use up a step: 1 goes to 0, 3 to 20 and 4 to 40, with no gap
  // for the hidden 2.
  Panel->CascadeSelectedCtrls(20);
  EXPECT_EQ(BoundsOf(E[0]), Bounds(20, 20, 40, 40));
  EXPECT_EQ(BoundsOf(E[1]), Bounds(0, 0, 40, 40));
  EXPECT_EQ(BoundsOf(E[2]), Bounds(140, 20, 40, 40));
  EXPECT_EQ(BoundsOf(E[3]), Bounds(20, 20, 30, 30));
  EXPECT_EQ(BoundsOf(E[4]), Bounds(40, 40, 30, 30));
  EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ContainerArrange, CascadeWithANegativeStepGoesUpAndLeft) {
  Panel->SelectAllCtrls();
  Panel->CascadeSelectedCtrls(-15);
  // Third in the cascade, so two steps of -15; positions are not held inside the panel.
  EXPECT_EQ(BoundsOf(E[2]), Bounds(-30, -30, 40, 40));
}

// Deletions made by a message that the operation's own message pump dispatches.
struct TPumpCase {
  const char* Name;
  // An index into the list as it stands when the message is dispatched, which need not be the
  // order before the operation.
  int DeleteIndex;  // what the posted message deletes
  std::function<void(TkaContainerPanel*)> Op;
  std::vector<int> ExpectedOrder;
  int DeletedId;
};

class ContainerPumpDeletion : public ContainerFixture, public ::testing::WithParamInterface<TPumpCase> {};

// The probe's message waits in the queue until the operation pumps, so the deletion lands in the
// middle of it.
TEST_P(ContainerPumpDeletion, NeitherReachesPastTheListNorTouchesAFreedElement) {
  const TPumpCase& c = GetParam();
  std::vector<TProbeElement*> e;
  for (int i = 0; i < 4; ++i) e.push_back(Add(20 + 60 * i, 20, 40, 40));
  Panel->SelectAllCtrls();
  auto* probe = new TPumpProbe(Form);
  probe->SetParent(Form);
  probe->SetBounds(0, 0, 1, 1);
  int deletions = 0;
  probe->OnMessage = [&] {
    ++deletions;
    Panel->DeleteCtrl(c.DeleteIndex);
  };
  PostMessage(probe, TPumpProbe::kMsg, 0, 0);

  c.Op(Panel);
  // Has to come before ProcessPending, which would deliver the message anyway and hide that the
  // operation never pumped.
  EXPECT_EQ(deletions, 1);
  test::ProcessPending();

  EXPECT_EQ(Ids(), c.ExpectedOrder);
  // Only survivors are looked up, since StackOf follows the pointers and the deleted entry of e
  // now dangles.
  std::vector<TkaBaseDragResize*> order;
  for (int id : c.ExpectedOrder) order.push_back(e[id]);
  EXPECT_EQ(Panel->GraphicControls(), StackOf(order));
  EXPECT_EQ(std::count(Log.begin(), Log.end(), FreeEvent(c.DeletedId)), 1);
}

// The bring and send cases pump before the list changes: SendToBackCtrl(3) with index 0 deleted
// loses id 0 from 0, 1, 2, 3, and then 3 moves to the front of what is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerPumpDeletion,
    ::testing::Values(
        // SetZOrderCtrl(0, -1) makes the list 1, 2, 3, 0; the restack's first pump deletes an entry.
        TPumpCase{"RestackLosesItsLastEntry", 3, [](TkaContainerPanel* P) { P->SetZOrderCtrl(0, -1); }, {1, 2, 3}, 0},
        TPumpCase{"RestackLosesAnEntryAhead", 1, [](TkaContainerPanel* P) { P->SetZOrderCtrl(0, -1); }, {1, 3, 0}, 2},
        TPumpCase{"RestackLosesTheEntryItIsMoving", 0, [](TkaContainerPanel* P) { P->SetZOrderCtrl(0, -1); },
                  {2, 3, 0}, 1},
        TPumpCase{"BringToFrontLosesItsElement", 0,
                  [](TkaContainerPanel* P) {
                    P->DeSelectAllCtrls();
                    P->BringToFrontCtrl(0);
                  },
                  {1, 2, 3}, 0},
        TPumpCase{"SendToBackLosesItsElement", 3, [](TkaContainerPanel* P) { P->SendToBackCtrl(3); }, {0, 1, 2}, 3},
        TPumpCase{"SendToBackLosesAnother", 0, [](TkaContainerPanel* P) { P->SendToBackCtrl(3); }, {3, 1, 2}, 0}),
    support::CaseName);

TEST_F(ContainerArrange, RightAlignmentSurvivesDeletionsInsideItsPump) {
  E.push_back(Add(300, 100, 20, 20));
  Panel->SelectAllCtrls();  // R is (20, 20, 320, 120)
  auto* probe = new TPumpProbe(Form);
  probe->SetParent(Form);
  probe->SetBounds(0, 0, 1, 1);
  probe->OnMessage = [&] { Panel->DeleteCtrl(3); };
  PostMessage(probe, TPumpProbe::kMsg, 0, 0);

  Panel->AlignSelectedCtrls(alRight);
  test::ProcessPending();

  EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2}));
  // 320 - 40: the rectangle was taken before the deletion, so the right edge of the freed element
  // still counts. The loop stops before E[3], which dangles.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(E[i]->Left(), 280) << i;
  EXPECT_EQ(std::count(Log.begin(), Log.end(), FreeEvent(3)), 1);
}

TEST_F(ContainerArrange, RightAlignmentRunsThePumpBetweenEntries) {
  Panel->SelectAllCtrls();
  E[2]->Hide();  // gives R its right edge, 180, without moving
  auto* probe = new TPumpProbe(Form);
  probe->SetParent(Form);
  probe->SetBounds(0, 0, 1, 1);
  std::vector<int> seen;
  // Takes a snapshot halfway through the operation, when the first entry is aligned (180 - 40 =
  // 140) and the second is still at 80.
  probe->OnMessage = [&] {
    seen.push_back(E[0]->Left());
    seen.push_back(E[1]->Left());
  };
  PostMessage(probe, TPumpProbe::kMsg, 0, 0);

  Panel->AlignSelectedCtrls(alRight);
  // Checked without pumping first, so the values can only come from inside the call.
  EXPECT_EQ(seen, (std::vector<int>{140, 80}));
  EXPECT_EQ(E[1]->Left(), 140);
}

}  // namespace
}  // namespace ka::conttest
