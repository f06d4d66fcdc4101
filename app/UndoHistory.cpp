#include "app/UndoHistory.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ka {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TUndoHistory::TUndoHistory(TkaContainerPanel* AContainer, TComponent* AOwner)
    : FContainer(AContainer), FOwner(AOwner), FClock(SteadyMs) {
  FContainer->OnChanging = [this](TObject*, const TkaUserChange& AChange) { Changing(AChange); };
  FContainer->OnChange = [this](TObject*, const TkaUserChange& AChange) { Changed(AChange); };
  FContainer->CtrlList()->OnNotify = [this](TObject*, TkaBaseDragResize* const& AItem,
                                            TCollectionNotification AAction) {
    // A removed entry is freed (now or when a hold ends), an extracted one is no longer ours to
    // touch: either way it is made again if a state it was part of comes back.
    if (AAction != cnAdded) Forget(AItem);
  };
}

TUndoHistory::~TUndoHistory() {
  FContainer->OnChanging = nullptr;
  FContainer->OnChange = nullptr;
  FContainer->CtrlList()->OnNotify = nullptr;
}

// ---- states ----

TUndoHistory::TState TUndoHistory::Capture() const {
  TState s;
  s.Zoom = FContainer->ZoomCurrensValue();
  const TkaCtrlList* list = FContainer->CtrlList();
  s.Elements.reserve(list->Count());
  std::vector<std::pair<int, int>> stacking;  // (place among the children, list index)
  stacking.reserve(list->Count());
  for (TkaBaseDragResize* e : *list) {
    TElementState es;
    es.Live = e;
    if (auto* image = dynamic_cast<TkaGPResizeImage*>(e)) {
      es.IsPicture = true;
      es.Picture = image->SharedPicture();
    }
    es.Left = e->Left();
    es.Top = e->Top();
    es.Width = e->Width();
    es.Height = e->Height();
    es.InverseHolz = e->InverseHolz();
    es.InverseVert = e->InverseVert();
    es.InverseDisp = e->InverseDisp();
    es.AntiAliasing = e->AntiAliasing();
    es.Selected = e->Selected();
    es.Mousethrough = e->Mousethrough();
    es.Visible = e->Visible();
    es.MoveOnly = e->MoveOnly();
    es.DispOnly = e->DispOnly();
    es.GrabCornerOnly = e->GrabCornerOnly();
    es.GrabHorzOnly = e->GrabHorzOnly();
    es.GrabVertOnly = e->GrabVertOnly();
    es.GrabHandleSize = e->GrabHandleSize();
    es.GrabBrushColor = e->GrabBrushColor();
    stacking.emplace_back(FContainer->IndexOfControl(e), static_cast<int>(s.Elements.size()));
    s.Elements.push_back(std::move(es));
  }
  std::sort(stacking.begin(), stacking.end());
  for (size_t rank = 0; rank < stacking.size(); ++rank) s.Elements[stacking[rank].second].Stack = static_cast<int>(rank);
  return s;
}

bool TUndoHistory::SameContent(const TState& A, const TState& B) {
  if (A.Zoom != B.Zoom || A.Elements.size() != B.Elements.size()) return false;
  for (size_t i = 0; i < A.Elements.size(); ++i) {
    const TElementState& a = A.Elements[i];
    const TElementState& b = B.Elements[i];
    if (a.Live != b.Live || a.Picture != b.Picture || a.Left != b.Left || a.Top != b.Top || a.Width != b.Width ||
        a.Height != b.Height || a.InverseHolz != b.InverseHolz || a.InverseVert != b.InverseVert ||
        a.InverseDisp != b.InverseDisp || a.AntiAliasing != b.AntiAliasing || a.Stack != b.Stack)
      return false;
  }
  return true;
}

template <typename F>
void TUndoHistory::ForEachState(F&& AVisit) {
  for (TStep& step : FUndo) AVisit(step.Before);
  for (TStep& step : FRedo) AVisit(step.Before);
  if (FGesture) AVisit(*FGesture);
  if (FCommand) AVisit(*FCommand);
}

void TUndoHistory::Forget(TkaBaseDragResize* AElement) {
  ForEachState([AElement](TState& AState) {
    for (TElementState& es : AState.Elements)
      if (es.Live == AElement) es.Live = nullptr;
  });
}

void TUndoHistory::Settle() {
  HWND wnd = FContainer->Handle();
  const std::vector<TGraphicControl*> children = FContainer->GraphicControls();
  for (TGraphicControl* c : children) {
    auto* e = dynamic_cast<TkaBaseDragResize*>(c);
    if (!e || FContainer->CtrlList()->Contains(e)) continue;
    if (RemovePostedMessages(wnd, WM_ADDRESIZECTRL, reinterpret_cast<WPARAM>(e)))
      FContainer->Perform(WM_ADDRESIZECTRL, reinterpret_cast<WPARAM>(e), 0);
  }
}

void TUndoHistory::Apply(const TState& AState) {
  TkaCtrlList* list = FContainer->CtrlList();
  std::vector<TkaBaseDragResize*> target;
  target.reserve(AState.Elements.size());
  for (const TElementState& es : AState.Elements)
    target.push_back(es.Live && list->Contains(es.Live) ? es.Live : nullptr);

  // The elements the state does not have go first; their frees may be held by the container.
  for (int i = list->Count() - 1; i >= 0; --i)
    if (std::find(target.begin(), target.end(), list->Items(i)) == target.end()) list->Delete(i);

  // Those that were freed are made again and registered as the container registers any element.
  HWND wnd = FContainer->Handle();
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i]) continue;
    const TElementState& es = AState.Elements[i];
    TkaBaseDragResize* e = es.IsPicture ? new TkaGPResizeImage(FOwner) : new TkaBaseDragResize(FOwner);
    e->SetParent(FContainer);
    if (RemovePostedMessages(wnd, WM_ADDRESIZECTRL, reinterpret_cast<WPARAM>(e)))
      FContainer->Perform(WM_ADDRESIZECTRL, reinterpret_cast<WPARAM>(e), 0);
    e->SetVisible(es.Visible);
    e->SetGrabHandleSize(es.GrabHandleSize);
    e->SetGrabBrushColor(es.GrabBrushColor);
    if (es.GrabCornerOnly) e->SetGrabCornerOnly(true);
    if (es.GrabHorzOnly) e->SetGrabHorzOnly(true);
    if (es.GrabVertOnly) e->SetGrabVertOnly(true);
    e->SetMoveOnly(es.MoveOnly);
    e->SetDispOnly(es.DispOnly);
    target[i] = e;
  }

  for (size_t i = 0; i < target.size(); ++i) {
    const int cur = list->IndexOf(target[i]);
    if (cur >= 0 && cur != static_cast<int>(i)) list->Move(cur, static_cast<int>(i));
  }

  // Rescales every element; the bounds are put back below.
  if (FContainer->ZoomCurrensValue() != AState.Zoom) FContainer->SetZoomValue(AState.Zoom);

  for (size_t i = 0; i < target.size(); ++i) {
    TkaBaseDragResize* e = target[i];
    const TElementState& es = AState.Elements[i];
    if (auto* image = dynamic_cast<TkaGPResizeImage*>(e)) image->SetSharedPicture(es.Picture);
    e->SetInverseDisp(es.InverseDisp);
    e->SetInverse(es.InverseHolz, es.InverseVert);
    e->SetAntiAliasing(es.AntiAliasing);
    e->SetBounds(es.Left, es.Top, es.Width, es.Height);
    e->SetMousethrough(es.Mousethrough);
    e->SetSelected(es.Selected);
  }

  // The stacking, only when it differs: each element comes to the front with its outline and
  // handles above it, lowest first.
  std::vector<std::pair<int, int>> now;  // (place among the children, list index)
  for (size_t i = 0; i < target.size(); ++i) now.emplace_back(FContainer->IndexOfControl(target[i]), int(i));
  std::sort(now.begin(), now.end());
  bool same = true;
  for (size_t rank = 0; rank < now.size() && same; ++rank) same = AState.Elements[now[rank].second].Stack == int(rank);
  if (same) return;
  std::vector<TkaBaseDragResize*> byStack(target.size());
  for (size_t i = 0; i < target.size(); ++i) byStack[AState.Elements[i].Stack] = target[i];
  for (TkaBaseDragResize* e : byStack) {
    e->BringToFront();
    if (TkaBaseRubberBand* band = e->RubberBand()) band->BringToFront();
    for (int h = 0; h < 8; ++h)
      if (TkaBaseGrabHandle* handle = e->GrabHandle(h)) handle->BringToFront();
  }
}

TUndoHistory::TKept TUndoHistory::Kept() const {
  std::unordered_set<const TkaGPPicture*> shown;
  for (TkaBaseDragResize* e : *FContainer->CtrlList())
    if (auto* image = dynamic_cast<TkaGPResizeImage*>(e)) shown.insert(image->SharedPicture().get());
  std::unordered_set<const TkaGPPicture*> counted;
  TKept kept;
  auto add = [&](const TState& AState) {
    for (const TElementState& es : AState.Elements) {
      const TkaGPPicture* p = es.Picture.get();
      if (!p || shown.count(p) || !counted.insert(p).second) continue;
      ++kept.Pictures;
      kept.Bytes += p->Bytes();
    }
  };
  for (const TStep& step : FUndo) add(step.Before);
  for (const TStep& step : FRedo) add(step.Before);
  if (FGesture) add(*FGesture);
  if (FCommand) add(*FCommand);
  return kept;
}

// ---- steps ----

void TUndoHistory::Push(TStep AStep) {
  FRedo.clear();
  FUndo.push_back(std::move(AStep));
  EnforceBudget();
}

void TUndoHistory::EnforceBudget() {
  while (FUndo.size() > 1 && KeptBytes() > FBudget) FUndo.pop_front();
  // The newest step alone is over the budget: it cannot be kept either.
  if (KeptBytes() > FBudget) {
    FUndo.clear();
    FRedo.clear();
    FNudgeOpen = false;
  }
}

void TUndoHistory::Clear() {
  FUndo.clear();
  FRedo.clear();
  FNudgeOpen = false;
}

bool TUndoHistory::DragInProgress() const {
  if (FContainer->DragFlag()) return true;
  for (TkaBaseDragResize* e : *FContainer->CtrlList())
    if (e->GrabIndex() != -1 || e->IsInSelfRect()) return true;
  return false;
}

bool TUndoHistory::Undo() { return Travel(FUndo, FRedo); }

bool TUndoHistory::Redo() { return Travel(FRedo, FUndo); }

bool TUndoHistory::Travel(std::deque<TStep>& AFrom, std::deque<TStep>& ATo) {
  if (DragInProgress()) return false;
  // A press whose release never came (it went to another window) ends here; if it changed
  // anything, that is a new step and what was undone is gone.
  CloseGesture();
  if (AFrom.empty()) return false;
  Settle();
  // In the history before anything is freed, so that the elements leaving the list are forgotten.
  ATo.push_back(TStep(Capture()));
  const TState target = std::move(AFrom.back().Before);
  AFrom.pop_back();
  FNudgeOpen = false;
  Apply(target);
  return true;
}

// ---- the user's changes through the container ----

void TUndoHistory::Changing(const TkaUserChange& AChange) {
  // A key pressed during a drag is part of the drag.
  if (FGesture) return;
  FGesture = Capture();
  FGestureChange = AChange;
}

void TUndoHistory::Changed(const TkaUserChange& AChange) {
  // The end of a nudge made during a drag, or a release with no press before it.
  if (!FGesture || (AChange.Nudge && !FGestureChange.Nudge)) return;
  CloseGesture();
}

void TUndoHistory::CloseGesture() {
  if (!FGesture) return;
  TState before = std::move(*FGesture);
  FGesture.reset();
  const TkaUserChange change = FGestureChange;
  if (SameContent(before, Capture())) {
    // A click or a selection only; a nudge that moved nothing leaves a run of nudges open.
    if (!change.Nudge) FNudgeOpen = false;
    return;
  }
  const int64_t now = FClock();
  if (change.Nudge && FNudgeOpen && !FUndo.empty()) {
    TStep& last = FUndo.back();
    if (last.Change.Key == change.Key && last.Change.Shift == change.Shift && now - last.Time <= kNudgeMergeMs) {
      last.Time = now;
      return;
    }
  }
  Push(TStep(std::move(before), change, now));
  FNudgeOpen = change.Nudge;
}

// ---- the window's own changes ----

void TUndoHistory::BeginCommand() {
  if (FCommandDepth > 0) {
    ++FCommandDepth;
    return;
  }
  // A drag in progress is a step of its own, before the command's, and goes on after it.
  const bool resume = FGesture.has_value();
  CloseGesture();
  FCommand = Capture();
  FResumeGesture = resume;
  FCommandDepth = 1;
}

void TUndoHistory::EndCommand(bool AAlways) noexcept {
  if (--FCommandDepth > 0) return;
  try {
    TState before = std::move(*FCommand);
    FCommand.reset();
    if (AAlways || !SameContent(before, Capture())) {
      Push(TStep(std::move(before)));
      FNudgeOpen = false;
    }
    if (FResumeGesture) FGesture = Capture();
  } catch (...) {
    // Out of memory for the history itself: it goes rather than the change the user made.
    FCommand.reset();
    FGesture.reset();
    Clear();
  }
  FResumeGesture = false;
}

TUndoHistory::TChange::TChange(TUndoHistory* AHistory, bool AAlways) : FHistory(AHistory), FAlways(AAlways) {
  if (FHistory) FHistory->BeginCommand();
}

TUndoHistory::TChange::~TChange() {
  if (FHistory) FHistory->EndCommand(FAlways);
}

}  // namespace ka
