#include "app/UndoHistory.h"

#include <algorithm>
#include <chrono>

#include "components/kaGPResizeImage.h"

namespace ka {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TUndoHistory::TUndoHistory(TkaContainerPanel* AContainer, TComponent*) : FContainer(AContainer), FClock(SteadyMs) {
  FContainer->AddChangeListener(this);
  TkaCtrlList* list = FContainer->CtrlList();
  FListListener = list->AddListener([this](TObject*, TkaBaseDragResize* const& AItem, TCollectionNotification AAction) {
    ListChanged(AItem, AAction);
  });
  list->SetKeeper([this](TkaBaseDragResize* AItem) { return Keep(AItem); });
}

TUndoHistory::~TUndoHistory() {
  FContainer->RemoveChangeListener(this);
  FContainer->CtrlList()->RemoveListener(FListListener);
  FContainer->CtrlList()->SetKeeper(nullptr);
  // What only the steps keep is freed with them.
  FGesture.reset();
  FCommand.reset();
  FCommandKept.clear();
  FUndo.clear();
  FRedo.clear();
}

// ---- the elements the steps name ----

bool TUndoHistory::Keep(TkaBaseDragResize* AItem) {
  TUndoElements::TRefPtr ref;
  if (FCommandDepth > 0) {
    // The window's change in progress will name it.
    ref = FElements.For(AItem);
    FCommandKept.push_back(ref);
  } else {
    ref = FElements.Find(AItem);
    // No step names it: it is freed as without a history.
    if (!ref) return false;
  }
  ref->Keep();
  FKeptKnown = false;
  TkaContainerPanel::DetachCtrl(AItem);
  return true;
}

void TUndoHistory::ListChanged(TkaBaseDragResize* AItem, TCollectionNotification AAction) {
  if (FApplying) return;
  FKeptKnown = false;
  if (AAction == cnAdded) return;
  // Removed (freed or kept) or extracted: the press no longer touches it.
  if (FGesture) FGesture->Before.erase(AItem);
  if (AAction != cnExtracted) return;
  // Someone else's now: no step may touch it again.
  if (FCommandDepth > 0) FCommandExtracted.insert(AItem);
  FElements.Forget(AItem);
}

// ---- states ----

TUndoHistory::TKept TUndoHistory::Kept() const {
  // Shown, or about to be: a picture whose registration is on its way is the user's already.
  std::unordered_set<const TkaGPPicture*> shown;
  auto show = [&](TkaBaseDragResize* AElement) {
    if (auto* image = dynamic_cast<TkaGPResizeImage*>(AElement)) shown.insert(image->SharedPicture().get());
  };
  for (TkaBaseDragResize* e : *FContainer->CtrlList()) show(e);
  for (TkaBaseDragResize* e : FContainer->PendingCtrls()) show(e);
  TKept kept;
  for (const auto& [picture, uses] : FPictures) {
    if (shown.count(picture)) continue;
    ++kept.Pictures;
    kept.Bytes += picture->Bytes();
  }
  return kept;
}

void TUndoHistory::Account(const TStep& AStep, int ASign) {
  FStepBytes += ASign > 0 ? AStep.Bytes() : 0 - AStep.Bytes();
  for (const TStep::TRecord& r : AStep.Records)
    for (const TStep::TSide* side : {&r.Before, &r.After}) {
      const TkaGPPicture* p = side->State.Picture.get();
      if (!p) continue;
      int& uses = FPictures[p];
      uses += ASign;
      if (uses == 0) FPictures.erase(p);
    }
}

uint64_t TUndoHistory::Identity() const {
  for (auto it = FUndo.rbegin(); it != FUndo.rend(); ++it)
    if (it->Edit) return it->Serial;
  return FBaseSerial;
}

// ---- steps ----

void TUndoHistory::Push(TStep AStep) {
  bool pictures = AStep.TouchesPictures() || !FRedo.empty();
  for (const TStep& s : FRedo) Account(s, -1);
  FRedo.clear();
  AStep.Edit = AStep.IsEdit();
  AStep.Serial = FNextSerial++;
  Account(AStep, +1);
  FUndo.push_back(std::move(AStep));
  EnforceBudget(pictures);
}

void TUndoHistory::Drop(TStep& AStep) {
  if (AStep.Edit) FBaseSerial = AStep.Serial;
  Account(AStep, -1);
}

void TUndoHistory::EnforceBudget(bool APicturesChanged) {
  if (APicturesChanged || !FKeptKnown) {
    FKept = Kept();
    FKeptKnown = true;
  }
  while (FUndo.size() > 1 && (FUndo.size() > size_t(kMaxSteps) || FStepBytes + FKept.Bytes > FBudget)) {
    const bool pictures = FUndo.front().TouchesPictures();
    Drop(FUndo.front());
    FUndo.pop_front();
    if (pictures) FKept = Kept();
  }
  // The newest step alone is over the budget: it cannot be kept either.
  if (FStepBytes + FKept.Bytes > FBudget) Clear();
}

void TUndoHistory::Clear() {
  // The container stays as it is: what it was saved as, or not, still holds.
  FBaseSerial = Identity();
  FUndo.clear();
  FRedo.clear();
  FStepBytes = 0;
  FPictures.clear();
  FKept = {};
  FKeptKnown = false;
  FNudgeOpen = false;
}

bool TUndoHistory::DragInProgress() const {
  if (FContainer->DragFlag()) return true;
  for (TkaBaseDragResize* e : *FContainer->CtrlList())
    if (e->GrabIndex() != -1 || e->IsInSelfRect()) return true;
  return false;
}

bool TUndoHistory::Undo() { return Travel(FUndo, FRedo, true); }

bool TUndoHistory::Redo() { return Travel(FRedo, FUndo, false); }

bool TUndoHistory::Travel(std::deque<TStep>& AFrom, std::deque<TStep>& ATo, bool AToBefore) {
  if (DragInProgress()) return false;
  // A press whose release never came (it went to another window) ends here; if it changed
  // anything, that is a new step and what was undone is gone.
  CloseGesture();
  if (AFrom.empty()) return false;
  // A picture still on its way arrives first, so that the step takes it off.
  FContainer->RegisterPendingCtrls();
  TStep step = std::move(AFrom.back());
  AFrom.pop_back();
  FNudgeOpen = false;
  Account(step, -1);
  step.Refresh(FContainer, AToBefore);
  Account(step, +1);
  {
    FApplying = true;
    struct TDone {
      bool& Flag;
      ~TDone() { Flag = false; }
    } done{FApplying};
    step.PutBack(FContainer, AToBefore);
  }
  FKeptKnown = false;
  ATo.push_back(std::move(step));
  return true;
}

// ---- the user's changes through the container ----

void TUndoHistory::CtrlsChanging(const TkaUserChange& AChange) {
  // A key pressed during a drag is part of the drag.
  if (FApplying || FGesture) return;
  TGesture g;
  g.Change = AChange;
  g.View = CurrentView();
  for (TkaBaseDragResize* e : FContainer->SelectedCtrls()) g.Before.emplace(e, FContainer->CtrlState(e));
  // The element pressed may be one not selected yet.
  if (TkaBaseDragResize* e = AChange.Element; e && e->Parent() == FContainer)
    g.Before.emplace(e, FContainer->CtrlState(e));
  FGesture = std::move(g);
}

void TUndoHistory::CtrlsChanged(const TkaUserChange& AChange) {
  // The end of a nudge made during a drag, or a release with no press before it.
  if (FApplying || !FGesture || (AChange.Nudge && !FGesture->Change.Nudge)) return;
  CloseGesture();
}

void TUndoHistory::CloseGesture() {
  if (!FGesture) return;
  TGesture g = std::move(*FGesture);
  FGesture.reset();
  // What the press can change: the elements selected at its start, the one pressed, and those
  // selected at its end, which were not selected before.
  TStep step;
  step.Before = g.View;
  step.After = CurrentView();
  bool changed = step.Before != step.After;
  auto add = [&](TkaBaseDragResize* AElement, const TkaCtrlState& ABefore) {
    TkaCtrlState now = FContainer->CtrlState(AElement);
    if (now == ABefore) return;
    changed = changed || !now.SameContent(ABefore);
    step.Records.push_back({FElements.For(AElement), {ABefore, true}, {std::move(now), true}});
  };
  for (const auto& [e, before] : g.Before) add(e, before);
  // An arrow key selects nothing new.
  for (TkaBaseDragResize* e : g.Change.Nudge ? std::vector<TkaBaseDragResize*>() : FContainer->SelectedCtrls()) {
    if (g.Before.count(e)) continue;
    TkaCtrlState before = FContainer->CtrlState(e);
    before.Selected = false;
    before.Mousethrough = false;
    add(e, before);
  }
  const TkaUserChange change = g.Change;
  if (!changed) {
    // A click or a selection only; a nudge that moved nothing leaves a run of nudges open.
    if (!change.Nudge) FNudgeOpen = false;
    return;
  }
  const int64_t now = FClock();
  step.Change = change;
  step.Time = now;
  if (change.Nudge && FNudgeOpen && !FUndo.empty()) {
    TStep& last = FUndo.back();
    if (last.Change.Key == change.Key && last.Change.Shift == change.Shift && now - last.Time <= kNudgeMergeMs) {
      Account(last, -1);
      last.MergeWith(std::move(step));
      Account(last, +1);
      // The step now leads to another state than the one it named.
      last.Serial = FNextSerial++;
      EnforceBudget(false);
      return;
    }
  }
  Push(std::move(step));
  FNudgeOpen = change.Nudge;
}

// ---- the window's own changes ----

void TUndoHistory::BeginCommand(bool AView) {
  if (FCommandDepth > 0) {
    ++FCommandDepth;
    return;
  }
  // A drag in progress is a step of its own, before the command's, and goes on after it.
  FResumeGesture = FGesture.has_value();
  const TkaUserChange resume = FResumeGesture ? FGesture->Change : TkaUserChange{};
  CloseGesture();
  FCommand = TUndoSnapshot::Take(FContainer);
  FCommandView = AView;
  FCommandDepth = 1;
  if (FResumeGesture) FResumeChange = resume;
}

void TUndoHistory::EndCommand(bool AAlways) noexcept {
  if (--FCommandDepth > 0) return;
  try {
    std::optional<TStep> step = TUndoStep::Since(*FCommand, FContainer, FElements, FCommandExtracted, AAlways);
    FCommand.reset();
    FCommandExtracted.clear();
    if (step) {
      step->View = FCommandView;
      Push(std::move(*step));
      FNudgeOpen = false;
    }
    if (FResumeGesture) CtrlsChanging(FResumeChange);
  } catch (...) {
    // Out of memory for the history itself: it goes rather than the change the user made.
    FCommand.reset();
    FCommandExtracted.clear();
    FGesture.reset();
    Clear();
  }
  // What the command took off and no step names is freed now.
  FCommandKept.clear();
  FResumeGesture = false;
}

TUndoHistory::TChange::TChange(TUndoHistory* AHistory, bool AAlways, bool AView)
    : FHistory(AHistory), FAlways(AAlways) {
  if (FHistory) FHistory->BeginCommand(AView);
}

TUndoHistory::TChange::~TChange() {
  if (FHistory) FHistory->EndCommand(FAlways);
}

}  // namespace ka
