// The undo history over a container of many 48 x 48 picture elements, against the same
// container with no history: an arrow press with one element selected, the deletion of all of
// them with 50 steps kept, and the undo of that deletion (against the deletion itself).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "app/UndoHistory.h"
#include "bench/bench.h"
#include "components/kaGPResizeImage.h"

namespace ka::bench {
namespace {

constexpr int kSide = 48;
constexpr int kStepsKept = 50;

std::string Suffix() { return "_n" + std::to_string(ManyElements()); }

// The tile stays to the end of the process, past the application.
TGPBitmap& Tile() {
  static TGPBitmap* t = MakePicture(kSide, kSide, 11).release();
  return *t;
}

struct TSet {
  TBoard Board;
  std::unique_ptr<TUndoHistory> History;  // nil on the reference side
  int64_t Now = 0;
  TkaCtrlList& List() const { return *Board.Panel->CtrlList(); }
};

// Fills the container up to ACount elements at scattered places and lets them register.
void Fill(TSet& ASet, int ACount) {
  std::mt19937 r(uint32_t(ASet.List().Count()) + 1);
  for (int i = ASet.List().Count(); i < ACount; ++i) {
    auto* e = new TkaGPResizeImage(ASet.Board.Form);
    e->SetParent(ASet.Board.Panel);
    e->SetGPBitmap(&Tile());
    e->SetBounds(int(r() % (TBoard::kWidth - kSide)), int(r() % (TBoard::kHeight - kSide)), kSide, kSide);
  }
  test::ProcessPending();
}

std::unique_ptr<TSet> MakeSet(bool AHistory) {
  auto set = std::make_unique<TSet>();
  set->Board = MakeBoard();
  if (AHistory) {
    set->History = std::make_unique<TUndoHistory>(set->Board.Panel);
    set->History->SetClock([s = set.get()] { return s->Now; });
  }
  Fill(*set, ManyElements());
  set->Board.Form->SetActiveControl(set->Board.Panel);
  return set;
}

void FreeSet(std::unique_ptr<TSet>& ASet) {
  ASet->History.reset();
  delete ASet->Board.Form;
  ASet.reset();
  test::ProcessPending();
}

// One arrow press, each a step of its own.
void Press(TSet& ASet, uint16_t AKey) {
  ASet.Now += 2 * TUndoHistory::kNudgeMergeMs;
  test::KeyDown(ASet.Board.Form, AKey);
  test::ProcessPending();
}

void SelectOnlyTheLast(TSet& ASet) {
  ASet.Board.Panel->DeSelectAllCtrls();
  ASet.List().Last()->SetSelected(true);
}

// An arrow press with one element selected, Right and Left in turn.
void Nudge(benchmark::State& AState) {
  const std::string name = "undo_nudge" + Suffix();
  std::unique_ptr<TSet> own = MakeSet(true), plain = MakeSet(false);
  std::string failed;
  auto side = [&](TSet& ASet) -> TSide {
    return [&](int AOps) {
      SelectOnlyTheLast(ASet);
      TkaBaseDragResize* e = ASet.List().Last();
      const int left0 = e->Left();
      const int steps0 = ASet.History ? ASet.History->UndoCount() : 0;
      const auto t0 = Clock::now();
      for (int i = 0; i < AOps; ++i) Press(ASet, i % 2 ? VK_LEFT : VK_RIGHT);
      const double t = SecondsSince(t0);
      if (AOps % 2) Press(ASet, VK_LEFT);
      if (e->Left() != left0) failed = "the selected element did not come back where it was";
      if (ASet.History && AOps > 1 && ASet.History->UndoCount() == steps0 && steps0 < TUndoHistory::kMaxSteps)
        failed = "the presses made no steps";
      return t;
    };
  };
  // Both sides moved the element on the first press.
  SelectOnlyTheLast(*own);
  SelectOnlyTheLast(*plain);
  const int before = own->List().Last()->Left();
  Press(*own, VK_RIGHT);
  Press(*plain, VK_RIGHT);
  if (own->List().Last()->Left() != before + 1 || plain->List().Last()->Left() != before + 1 ||
      own->History->UndoCount() != 1)
    failed = "an arrow press did not move the selected element by one pixel on both sides";
  Press(*own, VK_LEFT);
  Press(*plain, VK_LEFT);
  for (auto _ : AState) {
    const TOutcome o = Compare(side(*own), side(*plain));
    if (!failed.empty()) return Fail(AState, name, failed);
    char detail[64];
    std::snprintf(detail, sizeof detail, "%d steps kept, %llu bytes", own->History->UndoCount(),
                  static_cast<unsigned long long>(own->History->StepBytes()));
    Report(AState, name, o, 1.5, "ms", "", true, detail);
  }
  FreeSet(own);
  FreeSet(plain);
}

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

// Delete of every element as the window deletes the selection, with kStepsKept steps before it;
// then its undo. The reference deletes from the same container with no history, and fills it
// again untimed.
void DeleteAll(benchmark::State& AState) {
  const std::string deleteName = "undo_delete_all" + Suffix(), undoName = "undo_undo_delete" + Suffix();
  const int n = ManyElements();
  std::unique_ptr<TSet> own = MakeSet(true), plain = MakeSet(false);
  SelectOnlyTheLast(*own);
  for (int i = 0; i < kStepsKept; ++i) Press(*own, i % 2 ? VK_LEFT : VK_RIGHT);
  std::string failed;
  if (own->History->UndoCount() != kStepsKept) failed = "the presses before made no steps";

  auto emptied = [](TSet& ASet) {
    for (TGraphicControl* c : ASet.Board.Panel->GraphicControls())
      if (c->Visible()) return false;
    return ASet.List().Count() == 0;
  };
  auto ownDelete = [&] {
    own->Board.Panel->SelectAllCtrls();
    const std::vector<TkaBaseDragResize*> elements(own->List().begin(), own->List().end());
    const auto t0 = Clock::now();
    {
      TUndoHistory::TChange change(own->History.get());
      own->Board.Panel->DeleteCtrl(-1);
    }
    test::ProcessPending();
    const double t = SecondsSince(t0);
    if (!emptied(*own)) failed = "the deletion left elements on the container";
    const auto t1 = Clock::now();
    own->History->Undo();
    test::ProcessPending();
    const double u = SecondsSince(t1);
    if (!std::equal(elements.begin(), elements.end(), own->List().begin(), own->List().end()))
      failed = "the undo did not give back the same elements in their order";
    if (own->History->UndoCount() != kStepsKept) failed = "the steps kept changed";
    return std::make_pair(t, u);
  };
  auto plainDelete = [&] {
    plain->Board.Panel->SelectAllCtrls();
    const auto t0 = Clock::now();
    plain->Board.Panel->DeleteCtrl(-1);
    test::ProcessPending();
    const double t = SecondsSince(t0);
    if (!emptied(*plain)) failed = "the reference deletion left elements on the container";
    Fill(*plain, n);
    return t;
  };

  for (auto _ : AState) {
    std::vector<double> deletes, undos, references;
    ownDelete();
    plainDelete();
    for (int r = 0; r < Rounds(); ++r) {
      if (r % 2) references.push_back(plainDelete());
      const auto [d, u] = ownDelete();
      deletes.push_back(d);
      undos.push_back(u);
      if (r % 2 == 0) references.push_back(plainDelete());
    }
    if (!failed.empty()) {
      Fail(AState, undoName, failed);
      return Fail(AState, deleteName, failed);
    }
    const double ref = Median(references);
    Report(AState, deleteName, {Median(deletes), ref}, 2.0);
    Report(AState, undoName, {Median(undos), ref}, 2.0);
  }
  FreeSet(own);
  FreeSet(plain);
}

}  // namespace

BENCHMARK(Nudge)->Name("undo_nudge_many")->Iterations(1)->UseManualTime();
BENCHMARK(DeleteAll)->Name("undo_delete_all_many")->Iterations(1)->UseManualTime();

}  // namespace ka::bench
