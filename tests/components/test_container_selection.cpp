// Each container keeps its own elements and selection: two containers do not see each other's,
// a freed element leaves nothing behind, and a press among many elements with a few selected
// gives what a walk over every element gives.
#include <gtest/gtest.h>

#include <random>

#include "tests/components/container_fixture.h"
#include "tests/support/names.h"

namespace ka::conttest {
namespace {

using support::PrintTo;

// The fixture's container and a second one on a form of its own, each with four elements.
class TwoContainers : public ContainerFixture {
 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    OtherForm = new TForm(nullptr);
    OtherForm->SetClientWidth(kWidth);
    OtherForm->SetClientHeight(kHeight);
    Other = new TkaContainerPanel(OtherForm);
    Other->SetParent(OtherForm);
    Other->SetBounds(0, 0, kWidth, kHeight);
    OtherForm->Show();
    for (int i = 0; i < 4; ++i) {
      Add(10 + 60 * i, 10, 40, 40);
      auto* e = new TProbeElement(OtherForm, 100 + i, &Log, 0xFF00FF00);
      e->SetParent(Other);
      e->SetBounds(10 + 60 * i, 10, 40, 40);
      test::ProcessPending();
    }
  }
  void TearDown() override {
    delete Other;
    delete OtherForm;
    ContainerFixture::TearDown();
  }
  static std::vector<int> Selected(TkaContainerPanel* APanel) {
    std::vector<int> ids;
    for (TkaBaseDragResize* e : APanel->SelectedCtrls()) ids.push_back(static_cast<TProbeElement*>(e)->Id);
    return ids;
  }
  static std::vector<int> Through(TkaContainerPanel* APanel) {
    std::vector<int> ids;
    for (TkaBaseDragResize* e : *APanel->CtrlList())
      if (e->Mousethrough()) ids.push_back(static_cast<TProbeElement*>(e)->Id);
    return ids;
  }
  TForm* OtherForm = nullptr;
  TkaContainerPanel* Other = nullptr;
};

TEST_F(TwoContainers, EachKeepsItsSelectionWhateverTheOtherDoes) {
  Panel->SelectAllCtrls();
  ASSERT_EQ(Selected(Other), (std::vector<int>{103}));

  // A press on the other's bare space, on one of its elements, with Ctrl on another; a new element there.
  test::Click(Other, 390, 290);
  EXPECT_EQ(Selected(Other), (std::vector<int>{}));
  test::Click(Other, 20, 20);
  test::Click(Other, 80, 20, TShiftState{ssCtrl});
  EXPECT_EQ(Selected(Other), (std::vector<int>{100, 101}));
  EXPECT_EQ(Through(Other), (std::vector<int>{100, 101}));
  auto* late = new TProbeElement(OtherForm, 104, &Log, 0xFF00FF00);
  late->SetParent(Other);
  test::ProcessPending();
  EXPECT_EQ(Selected(Other), (std::vector<int>{104}));

  EXPECT_EQ(Selected(Panel), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Through(Panel), (std::vector<int>{0, 1, 2, 3}));

  // And the other way round: this one's deselection and frees leave the other's as it is.
  Panel->DeSelectAllCtrls();
  Panel->DeleteAllCtrls();
  test::Click(Panel, 390, 290);
  EXPECT_EQ(Selected(Other), (std::vector<int>{104}));
}

TEST_F(TwoContainers, AnElementMovedToTheOtherBeforeItsRegistrationIsTakenByNeither) {
  auto* e = new TProbeElement(Form, 7, &Log, 0xFF00FF00);
  e->SetParent(Panel);
  e->SetSelected(true);
  e->SetParent(Other);
  test::ProcessPending();

  // Its registration went to the first parent, which no longer has it as a child.
  EXPECT_EQ(List().Count(), 4);
  EXPECT_EQ(Other->CtrlList()->Count(), 4);
  EXPECT_EQ(Selected(Panel), (std::vector<int>{3}));
  EXPECT_EQ(Selected(Other), (std::vector<int>{103}));
  // A press on it in the other container deselects the other's entries, not the first's.
  test::Click(Other, e->Left() + 5, e->Top() + 5);
  EXPECT_TRUE(e->Selected());
  EXPECT_EQ(Selected(Other), (std::vector<int>{}));
  EXPECT_EQ(Selected(Panel), (std::vector<int>{3}));
  delete e;
}

using ElementFreeing = ContainerFixture;

TEST_F(ElementFreeing, FreedWithItsRegistrationPendingWithdrawsItAndLeavesTheSelectionWhole) {
  TProbeElement* kept = Add(10, 10, 20, 20);
  auto* e = new TProbeElement(Form, 1, &Log, 0xFF00FF00);
  e->SetParent(Panel);
  e->SetSelected(true);
  e->SetMousethrough(true);
  ASSERT_EQ(test::PendingMessageCount(Panel), 1);
  delete e;
  EXPECT_EQ(test::PendingMessageCount(Panel), 0);

  // The freed one is no longer among the flagged a press or a deselection visits.
  test::Click(Panel, 390, 290);
  EXPECT_FALSE(kept->Selected());
  test::Click(Panel, 15, 15);
  EXPECT_EQ(Panel->SelectedCtrls(), (std::vector<TkaBaseDragResize*>{kept}));
}

TEST_F(ElementFreeing, OneKeptByTheListsKeeperAndPutBackIsSelectedAndDeselectedAsBefore) {
  TProbeElement* a = Add(10, 10, 20, 20);
  TProbeElement* b = Add(50, 10, 20, 20);
  std::vector<TkaBaseDragResize*> kept;
  List().SetKeeper([&](TkaBaseDragResize* AItem) {
    kept.push_back(AItem);
    return true;
  });
  Panel->DeleteCtrl(1);
  ASSERT_EQ(kept, (std::vector<TkaBaseDragResize*>{b}));
  TkaContainerPanel::DetachCtrl(b);
  Panel->ArrangeCtrls({a, b}, {a, b});
  ASSERT_EQ(List().Count(), 2);

  b->SetSelected(true);
  EXPECT_EQ(Panel->SelectedCtrls(), (std::vector<TkaBaseDragResize*>{a, b}));
  test::Click(Panel, 390, 290);
  EXPECT_FALSE(a->Selected());
  EXPECT_FALSE(b->Selected());
  // Registered again, it only moves to the end.
  Panel->Perform(WM_ADDRESIZECTRL, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 0}));
  List().SetKeeper(nullptr);
}

// ---- a press among many elements, against a walk over all of them ----

// 16 x 12 elements of 12 x 12 px on a 24 px pitch: the centre of each is on it alone (its own
// handles included), the point 18 px right and below its corner is on nothing.
class PressAmongMany : public ContainerFixture {
 protected:
  static constexpr int kPitch = 24, kSide = 12, kCols = 16, kRows = 12;
  void SetUp() override {
    ContainerFixture::SetUp();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) Add(c * kPitch, r * kPitch, kSide, kSide);
  }
  static TPoint Centre(int AIndex) {
    return TPoint((AIndex % kCols) * kPitch + kSide / 2, (AIndex / kCols) * kPitch + kSide / 2);
  }
  static TPoint Bare(int AIndex) {
    return TPoint((AIndex % kCols) * kPitch + 18, (AIndex / kCols) * kPitch + 18);
  }
};

struct TFlags {
  std::vector<bool> Selected, Through;
  bool operator==(const TFlags&) const = default;
};

// What a press does, found by looking at every element in list order (equal to stacking order
// here): a mouse-through element lets the press through to the container.
void PressOracle(TFlags& F, int AOn, bool ACtrl) {
  const size_t n = F.Selected.size();
  auto deselectAll = [&] {
    F.Selected.assign(n, false);
    F.Through.assign(n, false);
  };
  if (AOn >= 0 && !F.Through[size_t(AOn)]) {
    const size_t on = size_t(AOn);
    F.Selected[on] = true;
    if (ACtrl) {
      for (size_t j = 0; j < n; ++j)
        if (j != on && F.Selected[j]) {
          F.Through[j] = F.Through[on] = true;
          break;
        }
      return;
    }
    for (size_t j = 0; j < n; ++j) {
      F.Through[j] = false;
      if (j != on) F.Selected[j] = false;
    }
    return;
  }
  bool anyThrough = false;
  for (size_t j = 0; j < n; ++j) anyThrough = anyThrough || F.Through[j];
  if (anyThrough && AOn >= 0) {
    // The element under the point, lowest first: a press on the group keeps it.
    if (!F.Selected[size_t(AOn)]) {
      deselectAll();
      F.Selected[size_t(AOn)] = true;
    }
    return;
  }
  if (!ACtrl) deselectAll();  // with Ctrl a rectangle begins, and ends at once
}

TEST_F(PressAmongMany, GivesTheSelectionAWalkOverEveryElementGives) {
  const int n = kCols * kRows;
  ASSERT_EQ(List().Count(), n);
  std::mt19937 random(20261226);
  auto pick = [&](int ALimit) { return int(random() % uint32_t(ALimit)); };
  auto flags = [&] {
    TFlags f;
    for (TkaBaseDragResize* e : List()) {
      f.Selected.push_back(e->Selected());
      f.Through.push_back(e->Mousethrough());
    }
    return f;
  };
  TFlags expected;
  for (int step = 0; step < 300; ++step) {
    if (step % 10 == 0) {
      // A new selection of 1 to 8, as a group (mouse-through) or not.
      const int k = 1 + pick(8);
      const bool group = k >= 2 && pick(2) == 0;
      Panel->DeSelectAllCtrls();
      for (int i = 0; i < k; ++i) {
        TkaBaseDragResize* e = List().Items(pick(n));
        e->SetSelected(true);
        e->SetMousethrough(group);
      }
      expected = flags();
    }
    const int kind = pick(4);
    const int at = pick(n);
    const bool ctrl = pick(3) == 0;
    // Half the presses on an element, the others on bare space.
    const int on = kind < 2 ? at : -1;
    const TPoint p = on >= 0 ? Centre(at) : Bare(at);
    SCOPED_TRACE("step " + std::to_string(step) + (on >= 0 ? " on " : " beside ") + std::to_string(at) +
                 (ctrl ? " with Ctrl" : ""));
    test::MouseDown(Panel, p.X, p.Y, mbLeft, ctrl ? TShiftState{ssCtrl} : TShiftState{});
    test::ProcessPending();
    test::MouseUp(Panel, p.X, p.Y, mbLeft, ctrl ? TShiftState{ssCtrl} : TShiftState{});
    test::ProcessPending();
    PressOracle(expected, on, ctrl);
    ASSERT_EQ(flags(), expected);
    std::vector<TkaBaseDragResize*> selected;
    for (TkaBaseDragResize* e : List())
      if (e->Selected()) selected.push_back(e);
    ASSERT_EQ(Panel->SelectedCtrls(), selected);
  }
}

}  // namespace
}  // namespace ka::conttest
