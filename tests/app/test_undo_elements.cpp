// The history over a host's own container: undo gives back the very elements a step took off,
// with their class, handlers and properties, in their places; the history frees what only it
// keeps when the steps naming it go; the host's handlers run beside it; and a step costs what
// it changed, not what the container holds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/UndoHistory.h"
#include "tests/components/container_fixture.h"

namespace ka {
namespace {

using conttest::ContainerFixture;

// An element of a host's own class, with what a host gives its elements.
class THostElement : public TkaBaseDragResize {
 public:
  THostElement(TComponent* AOwner, int* AFreed) : TkaBaseDragResize(AOwner), Freed(AFreed) {}
  ~THostElement() override { ++*Freed; }
  int* Freed;
  int Clicks = 0;
};

// The cases below are tables of functions on the fixture, so its helpers are public.
class UndoElements : public ContainerFixture {
 public:
  using ContainerFixture::Add;
  using ContainerFixture::Panel;
  using ContainerFixture::SelectOnly;

 protected:
  void SetUp() override {
    ContainerFixture::SetUp();
    Menu = new TPopupMenu(Form);
    History = std::make_unique<TUndoHistory>(Panel);
    History->SetClock([this] { return Now; });
    Form->SetActiveControl(Panel);
  }
  void TearDown() override {
    History.reset();
    ContainerFixture::TearDown();
  }

 public:
  THostElement* AddHost(int L, int T) {
    auto* e = new THostElement(Form, &Freed);
    e->SetName("host");
    e->SetHint("a host's element");
    e->SetCursor(crHandPoint);
    e->SetPopupMenu(Menu);
    e->OnClick = [e](TObject*) { ++e->Clicks; };
    e->SetParent(Panel);
    e->SetBounds(L, T, 40, 30);
    test::ProcessPending();
    return e;
  }
  // The window's delete command: one step.
  void DeleteSelected() {
    TUndoHistory::TChange change(History.get());
    Panel->DeleteCtrl(-1);
  }
  void Nudge(uint16_t AKey = VK_RIGHT) {
    Now += 5000;
    test::KeyDown(Form, AKey);
    test::ProcessPending();
  }
  std::vector<TkaBaseDragResize*> Entries() { return {List().begin(), List().end()}; }
  std::vector<int> Places() {
    std::vector<int> places;
    for (TkaBaseDragResize* e : List()) places.push_back(Panel->IndexOfControl(e));
    return places;
  }

  std::unique_ptr<TUndoHistory> History;
  TPopupMenu* Menu = nullptr;
  int Freed = 0;
  int64_t Now = 0;
};

TEST_F(UndoElements, DeletionUndoneGivesBackTheSameObjects) {
  Add(0, 0, 40, 30);
  THostElement* host = AddHost(60, 0);
  Add(120, 0, 40, 30);
  Panel->SendToBackCtrl(1);  // the host's element lowest, first in the list
  SelectOnly({0, 2});
  const std::vector<TkaBaseDragResize*> before = Entries();
  const std::vector<int> places = Places();

  DeleteSelected();
  ASSERT_EQ(List().Count(), 1);
  // Taken off the surface, outline and handles too, but alive.
  EXPECT_EQ(host->Parent(), nullptr);
  EXPECT_EQ(host->RubberBand()->Parent(), nullptr);
  EXPECT_EQ(Freed, 0);

  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(History->Undo());
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(Places(), places);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(List().Items(i)->Selected(), i != 1) << i;
    ASSERT_TRUE(History->Redo());
    EXPECT_EQ(Entries(), std::vector<TkaBaseDragResize*>{before[1]});
    EXPECT_EQ(host->Parent(), nullptr);
  }
  ASSERT_TRUE(History->Undo());
  // The same object, with all that its host gave it.
  ASSERT_EQ(List().Items(0), host);
  EXPECT_EQ(host->Owner(), Form);
  EXPECT_EQ(host->Name(), "host");
  EXPECT_EQ(host->Hint(), "a host's element");
  EXPECT_EQ(host->Cursor(), crHandPoint);
  EXPECT_EQ(host->PopupMenu(), Menu);
  EXPECT_EQ(host->BoundsRect(), Bounds(60, 0, 40, 30));
  EXPECT_EQ(host->RubberBand()->Parent(), Panel);
  test::Click(Panel, 70, 10);
  EXPECT_EQ(host->Clicks, 1);
  EXPECT_EQ(Freed, 0);
}

// When the host's element, kept by a step, is freed: once no step names it.
struct TFreeCase {
  const char* Name;
  std::function<void(UndoElements&)> Keep;  // leaves the element kept by a step
  std::function<void(UndoElements&)> Free;
};

class UndoFrees : public UndoElements, public ::testing::WithParamInterface<TFreeCase> {};

TEST_P(UndoFrees, WhatOnlyTheHistoryHoldsGoesWithItsLastStep) {
  Add(0, 0, 40, 30);
  GetParam().Keep(*this);
  ASSERT_EQ(Freed, 0);
  GetParam().Free(*this);
  EXPECT_EQ(Freed, 1);
}

void DeleteTheHostsElement(UndoElements& U) {
  U.AddHost(60, 0);
  U.SelectOnly({1});
  U.DeleteSelected();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoFrees,
    ::testing::Values(
        TFreeCase{"Clear", DeleteTheHostsElement, [](UndoElements& U) { U.History->Clear(); }},
        TFreeCase{"HistoryGoes", DeleteTheHostsElement, [](UndoElements& U) { U.History.reset(); }},
        TFreeCase{"OldestStepPastTheLimit", DeleteTheHostsElement,
                  [](UndoElements& U) {
                    for (int i = 0; i < TUndoHistory::kMaxSteps; ++i) U.Nudge(i % 2 ? VK_LEFT : VK_RIGHT);
                    EXPECT_EQ(U.History->UndoCount(), TUndoHistory::kMaxSteps);
                  }},
        TFreeCase{"OldestStepOverTheBudget", DeleteTheHostsElement,
                  [](UndoElements& U) {
                    U.History->SetBudget(U.History->StepBytes() + 1);
                    U.Nudge();
                  }},
        // Put on by a step, taken off by its undo: the redo keeps it until a new change drops it.
        TFreeCase{"PutOnUndoneAndTheRedoDropped",
                  [](UndoElements& U) {
                    {
                      TUndoHistory::TChange change(U.History.get());
                      U.AddHost(60, 0);
                    }
                    U.History->Undo();
                    EXPECT_EQ(U.Panel->CtrlList()->Count(), 1);
                  },
                  [](UndoElements& U) {
                    TUndoHistory::TChange change(U.History.get());
                    U.Panel->CtrlList()->Items(0)->SetLeft(5);
                  }},
        // Deleted outside any step but named by one (a move): kept until that step goes.
        TFreeCase{"DeletedByTheHostAfterAStep",
                  [](UndoElements& U) {
                    U.AddHost(60, 0);
                    U.SelectOnly({1});
                    U.Nudge();
                    U.Panel->DeleteCtrl(1);
                  },
                  [](UndoElements& U) { U.History->Clear(); }}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(UndoElements, ElementNoStepNamesIsFreedAtOnce) {
  Add(0, 0, 40, 30);
  AddHost(60, 0);
  Panel->DeleteCtrl(1);
  EXPECT_EQ(Freed, 1);
}

// A change of order records what moved: one element to the front is one element's record.
TEST_F(UndoElements, ReorderUndoneAndRedone) {
  for (int i = 0; i < 4; ++i) Add(i * 50, 0, 40, 30);
  const std::vector<TkaBaseDragResize*> before = Entries();
  const std::vector<int> placesBefore = Places();
  const uint64_t empty = History->StepBytes();
  {
    TUndoHistory::TChange change(History.get());
    Panel->SetZOrderCtrl(1, 3);
  }
  const std::vector<TkaBaseDragResize*> after = Entries();
  const std::vector<int> placesAfter = Places();
  ASSERT_NE(after, before);
  ASSERT_EQ(History->UndoCount(), 1);
  const uint64_t oneMoved = History->StepBytes() - empty;
  ASSERT_TRUE(History->Undo());
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(Places(), placesBefore);
  ASSERT_TRUE(History->Redo());
  EXPECT_EQ(Entries(), after);
  EXPECT_EQ(Places(), placesAfter);
  // The whole order reversed moves all but one.
  History->Clear();
  {
    TUndoHistory::TChange change(History.get());
    for (int i = 0; i < 3; ++i) Panel->SetZOrderCtrl(0, 3 - i);
  }
  EXPECT_GT(History->StepBytes(), oneMoved);
  ASSERT_TRUE(History->Undo());
  EXPECT_EQ(Entries(), after);
  EXPECT_EQ(Places(), placesAfter);
}

// ---- the host's handlers ----

TEST_F(UndoElements, HostsOwnHandlersRunBesideTheHistory) {
  std::vector<std::string> told;
  Panel->OnChanging = [&](TObject*, const TkaUserChange&) { told.push_back("changing"); };
  Panel->OnChange = [&](TObject*, const TkaUserChange&) { told.push_back("change"); };
  List().OnNotify = [&](TObject*, TkaBaseDragResize* const&, TCollectionNotification AAction) {
    told.push_back(AAction == cnAdded ? "added" : AAction == cnRemoved ? "removed" : "extracted");
  };
  Add(0, 0, 40, 30);
  EXPECT_EQ(told, (std::vector<std::string>{"added"}));
  told.clear();
  test::Drag(Panel, {10, 10}, {30, 25}, 2);
  EXPECT_EQ(told, (std::vector<std::string>{"changing", "change"}));
  SelectOnly({0});
  DeleteSelected();
  ASSERT_EQ(History->UndoCount(), 2);
  ASSERT_TRUE(History->Undo());
  ASSERT_TRUE(History->Undo());
  EXPECT_EQ(List().Items(0)->BoundsRect(), Bounds(0, 0, 40, 30));
  EXPECT_EQ(told, (std::vector<std::string>{"changing", "change", "removed", "added"}));
  List().OnNotify = nullptr;
}

// ---- what a step costs ----

// A nudge of one element holds the same few bytes whatever else the container holds.
TEST_F(UndoElements, NudgeStepHoldsWhatItChanged) {
  std::vector<uint64_t> perStep;
  for (int n : {10, 1000}) {
    while (List().Count() < n) Add(List().Count() % 40 * 10, List().Count() / 40 * 10, 8, 8);
    SelectOnly({n - 1});
    History->Clear();
    Nudge(VK_RIGHT);
    Nudge(VK_DOWN);
    ASSERT_EQ(History->UndoCount(), 2);
    perStep.push_back(History->StepBytes() / 2);
  }
  EXPECT_EQ(perStep[0], perStep[1]);
  EXPECT_LT(perStep[1], 1024u);
}

// A scroll between steps is a view: undoing the step gives back the view it was made in too,
// every element where it was, and redo the scrolled one.
TEST_F(UndoElements, ScrollBetweenStepsComesBackWithTheStep) {
  Add(0, 0, 40, 30);
  Add(100, 50, 40, 30);
  SelectOnly({1});
  Nudge();
  Panel->ScrollBy(30, 20);
  ASSERT_TRUE(History->Undo());
  EXPECT_EQ(List().Items(0)->BoundsRect(), Bounds(0, 0, 40, 30));
  EXPECT_EQ(List().Items(1)->BoundsRect(), Bounds(100, 50, 40, 30));
  ASSERT_TRUE(History->Redo());
  EXPECT_EQ(List().Items(0)->BoundsRect(), Bounds(30, 20, 40, 30));
  EXPECT_EQ(List().Items(1)->BoundsRect(), Bounds(131, 70, 40, 30));
}

}  // namespace
}  // namespace ka
