#include "app/UndoHistory.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ka {

namespace {

// Each element's rank in its parent's stacking order, lowest 0, in the order given.
std::vector<int> StackRanks(const TWinControl* AParent, const std::vector<TkaBaseDragResize*>& AElements) {
  std::vector<std::pair<int, int>> places;  // (place among the children, index given)
  places.reserve(AElements.size());
  for (size_t i = 0; i < AElements.size(); ++i) places.emplace_back(AParent->IndexOfControl(AElements[i]), int(i));
  std::sort(places.begin(), places.end());
  std::vector<int> ranks(AElements.size());
  for (size_t rank = 0; rank < places.size(); ++rank) ranks[places[rank].second] = int(rank);
  return ranks;
}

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
    es.ShiftKeepsAspect = e->ShiftKeepsAspect();
    es.GrabCornerOnly = e->GrabCornerOnly();
    es.GrabHorzOnly = e->GrabHorzOnly();
    es.GrabVertOnly = e->GrabVertOnly();
    es.GrabHandleSize = e->GrabHandleSize();
    es.GrabBrushColor = e->GrabBrushColor();
    s.Elements.push_back(std::move(es));
  }
  const std::vector<int> ranks = StackRanks(FContainer, {list->begin(), list->end()});
  for (size_t i = 0; i < ranks.size(); ++i) s.Elements[i].Stack = ranks[i];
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

bool TUndoHistory::OnlyView(const TState& A, const TState& B, bool AScroll) {
  if (A.Elements.size() != B.Elements.size()) return false;
  // At one zoom, the bounds may differ only by one shift of them all.
  const bool zoomed = A.Zoom != B.Zoom;
  if (!zoomed && (!AScroll || A.Elements.empty())) return false;
  // The shift of a scroll, as the first element moved.
  const int shiftX = zoomed ? 0 : B.Elements.front().Left - A.Elements.front().Left;
  const int shiftY = zoomed ? 0 : B.Elements.front().Top - A.Elements.front().Top;
  for (size_t i = 0; i < A.Elements.size(); ++i) {
    const TElementState& a = A.Elements[i];
    const TElementState& b = B.Elements[i];
    if (a.Live != b.Live || a.Picture != b.Picture || a.InverseHolz != b.InverseHolz ||
        a.InverseVert != b.InverseVert || a.InverseDisp != b.InverseDisp || a.Stack != b.Stack)
      return false;
    if (zoomed) continue;
    if (a.Width != b.Width || a.Height != b.Height || a.AntiAliasing != b.AntiAliasing ||
        b.Left - a.Left != shiftX || b.Top - a.Top != shiftY)
      return false;
  }
  return true;
}

uint64_t TUndoHistory::Identity() const {
  for (auto it = FUndo.rbegin(); it != FUndo.rend(); ++it)
    if (it->Edit) return it->Serial;
  return FBaseSerial;
}

template <typename THistory, typename F>
void TUndoHistory::ForEachState(THistory& AHistory, F&& AVisit) {
  for (auto& step : AHistory.FUndo) AVisit(step.Before);
  for (auto& step : AHistory.FRedo) AVisit(step.Before);
  if (AHistory.FGesture) AVisit(*AHistory.FGesture);
  if (AHistory.FCommand) AVisit(*AHistory.FCommand);
}

void TUndoHistory::Forget(TkaBaseDragResize* AElement) {
  ForEachState(*this, [AElement](TState& AState) {
    for (TElementState& es : AState.Elements)
      if (es.Live == AElement) es.Live = nullptr;
  });
}

void TUndoHistory::RegisterNow(TkaBaseDragResize* AElement) {
  const auto named = reinterpret_cast<WPARAM>(AElement);
  if (RemovePostedMessages(FContainer->Handle(), WM_ADDRESIZECTRL, named))
    FContainer->Perform(WM_ADDRESIZECTRL, named, 0);
}

void TUndoHistory::Settle() {
  const std::vector<TGraphicControl*> children = FContainer->GraphicControls();
  for (TGraphicControl* c : children) {
    auto* e = dynamic_cast<TkaBaseDragResize*>(c);
    if (e && !FContainer->CtrlList()->Contains(e)) RegisterNow(e);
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
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i]) continue;
    const TElementState& es = AState.Elements[i];
    TkaBaseDragResize* e = es.IsPicture ? new TkaGPResizeImage(FOwner) : new TkaBaseDragResize(FOwner);
    e->SetParent(FContainer);
    RegisterNow(e);
    e->SetVisible(es.Visible);
    e->SetGrabHandleSize(es.GrabHandleSize);
    e->SetGrabBrushColor(es.GrabBrushColor);
    if (es.GrabCornerOnly) e->SetGrabCornerOnly(true);
    if (es.GrabHorzOnly) e->SetGrabHorzOnly(true);
    if (es.GrabVertOnly) e->SetGrabVertOnly(true);
    e->SetMoveOnly(es.MoveOnly);
    e->SetDispOnly(es.DispOnly);
    e->SetShiftKeepsAspect(es.ShiftKeepsAspect);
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
  const std::vector<int> ranks = StackRanks(FContainer, target);
  bool same = true;
  for (size_t i = 0; i < ranks.size() && same; ++i) same = AState.Elements[i].Stack == ranks[i];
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
  ForEachState(*this, add);
  return kept;
}

// ---- steps ----

void TUndoHistory::Push(TStep AStep) {
  FRedo.clear();
  AStep.Edit = !OnlyView(AStep.Before, Capture(), AStep.View);
  AStep.Serial = FNextSerial++;
  FUndo.push_back(std::move(AStep));
  EnforceBudget();
}

void TUndoHistory::Drop(TStep& AStep) {
  if (AStep.Edit) FBaseSerial = AStep.Serial;
}

void TUndoHistory::EnforceBudget() {
  while (FUndo.size() > 1 && (FUndo.size() > size_t(kMaxSteps) || KeptBytes() > FBudget)) {
    Drop(FUndo.front());
    FUndo.pop_front();
  }
  // The newest step alone is over the budget: it cannot be kept either.
  if (KeptBytes() > FBudget) Clear();
}

void TUndoHistory::Clear() {
  // The container stays as it is: what it was saved as, or not, still holds.
  FBaseSerial = Identity();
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
  ATo.back().Serial = AFrom.back().Serial;
  ATo.back().Edit = AFrom.back().Edit;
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
      // The step now leads to another state than the one it named.
      last.Serial = FNextSerial++;
      return;
    }
  }
  Push(TStep(std::move(before), change, now));
  FNudgeOpen = change.Nudge;
}

// ---- the window's own changes ----

void TUndoHistory::BeginCommand(bool AView) {
  if (FCommandDepth > 0) {
    ++FCommandDepth;
    return;
  }
  // A drag in progress is a step of its own, before the command's, and goes on after it.
  const bool resume = FGesture.has_value();
  CloseGesture();
  FCommand = Capture();
  FResumeGesture = resume;
  FCommandView = AView;
  FCommandDepth = 1;
}

void TUndoHistory::EndCommand(bool AAlways) noexcept {
  if (--FCommandDepth > 0) return;
  try {
    TState before = std::move(*FCommand);
    FCommand.reset();
    if (AAlways || !SameContent(before, Capture())) {
      TStep step(std::move(before));
      step.View = FCommandView;
      Push(std::move(step));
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

TUndoHistory::TChange::TChange(TUndoHistory* AHistory, bool AAlways, bool AView)
    : FHistory(AHistory), FAlways(AAlways) {
  if (FHistory) FHistory->BeginCommand(AView);
}

TUndoHistory::TChange::~TChange() {
  if (FHistory) FHistory->EndCommand(FAlways);
}

}  // namespace ka
