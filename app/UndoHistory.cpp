#include "app/UndoHistory.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "components/kaGPResizeImage.h"

namespace ka {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The difference of two scroll offsets, which wrap.
int Delta(int ATo, int AFrom) { return static_cast<int>(static_cast<uint32_t>(ATo) - static_cast<uint32_t>(AFrom)); }

// ABase with each of AItems put in at its place (ascending; -1 the end), as one insert after
// the other would put them.
std::vector<TkaBaseDragResize*> Merged(const std::vector<TkaBaseDragResize*>& ABase,
                                       std::vector<std::pair<int, TkaBaseDragResize*>> AItems) {
  auto key = [](int APlace) { return APlace < 0 ? INT_MAX : APlace; };
  std::stable_sort(AItems.begin(), AItems.end(),
                   [&](const auto& A, const auto& B) { return key(A.first) < key(B.first); });
  std::vector<TkaBaseDragResize*> out;
  out.reserve(ABase.size() + AItems.size());
  size_t b = 0;
  for (const auto& [place, e] : AItems) {
    while (out.size() < size_t(key(place)) && b < ABase.size()) out.push_back(ABase[b++]);
    out.push_back(e);
  }
  out.insert(out.end(), ABase.begin() + std::ptrdiff_t(b), ABase.end());
  return out;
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

TUndoHistory::TElementRef::~TElementRef() {
  if (History) History->RefGone(this);
}

void TUndoHistory::TElementRef::Keep() {
  if (Kept) return;
  Kept = true;
  Owner = Element->Owner();
  Element->SetOwner(nullptr);
}

void TUndoHistory::TElementRef::GiveBack() {
  if (!Kept) return;
  Kept = false;
  Element->SetOwner(Owner);
  Owner = nullptr;
}

TUndoHistory::TRef TUndoHistory::RefFor(TkaBaseDragResize* AElement) {
  std::weak_ptr<TElementRef>& known = FRefs[AElement];
  if (TRef ref = known.lock()) return ref;
  auto ref = std::make_shared<TElementRef>();
  ref->Element = AElement;
  ref->History = this;
  known = ref;
  return ref;
}

void TUndoHistory::RefGone(TElementRef* ARef) {
  if (!ARef->Element) return;
  FRefs.erase(ARef->Element);
  if (ARef->Kept) {
    FKeptKnown = false;
    delete ARef->Element;
  }
}

bool TUndoHistory::Keep(TkaBaseDragResize* AItem) {
  TRef ref;
  if (FCommandDepth > 0) {
    // The window's change in progress will name it.
    ref = RefFor(AItem);
    FCommandKept.push_back(ref);
  } else {
    auto known = FRefs.find(AItem);
    if (known != FRefs.end()) ref = known->second.lock();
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
  auto known = FRefs.find(AItem);
  if (known == FRefs.end()) return;
  if (TRef ref = known->second.lock()) {
    ref->GiveBack();
    ref->Element = nullptr;
  }
  FRefs.erase(known);
}

// ---- states ----

TUndoHistory::TView TUndoHistory::CurrentView() const {
  return {FContainer->ZoomCurrensValue(), FContainer->ScrollOffset()};
}

TUndoHistory::TSnapshot TUndoHistory::Snapshot() const {
  TSnapshot s;
  s.View = CurrentView();
  const TkaCtrlList* list = FContainer->CtrlList();
  s.Elements.assign(list->begin(), list->end());
  s.States.reserve(s.Elements.size());
  s.Places.reserve(s.Elements.size());
  for (TkaBaseDragResize* e : s.Elements) {
    s.States.push_back(FContainer->CtrlState(e));
    s.Places.push_back(FContainer->IndexOfControl(e));
  }
  return s;
}

std::optional<TUndoHistory::TStep> TUndoHistory::StepSince(const TSnapshot& ABefore, bool AAlways) {
  TStep step;
  step.Before = ABefore.View;
  step.After = CurrentView();
  bool changed = step.Before != step.After;
  const size_t n = ABefore.Elements.size();
  std::unordered_map<TkaBaseDragResize*, size_t> at;
  at.reserve(n);
  for (size_t i = 0; i < n; ++i) at.emplace(ABefore.Elements[i], i);

  // Those that stayed: what changed on them, and whether their order in the list and the
  // stacking did.
  const TkaCtrlList* list = FContainer->CtrlList();
  std::vector<char> stayed(n, 0);
  std::vector<std::pair<int, int>> places;  // (before, now) among the children, in list order
  std::vector<std::pair<int, TkaBaseDragResize*>> added;
  bool listOrder = true;
  size_t lastIndex = 0;
  for (int j = 0; j < list->Count(); ++j) {
    TkaBaseDragResize* e = list->Items(j);
    const auto found = at.find(e);
    if (found == at.end() || FCommandExtracted.count(e)) {
      added.emplace_back(j, e);
      continue;
    }
    const size_t i = found->second;
    stayed[i] = 1;
    if (i < lastIndex) listOrder = false;
    lastIndex = i;
    places.emplace_back(ABefore.Places[i], FContainer->IndexOfControl(e));
    TkaCtrlState now = FContainer->CtrlState(e);
    if (now == ABefore.States[i]) continue;
    changed = changed || !now.SameContent(ABefore.States[i]);
    step.Records.push_back({RefFor(e), {ABefore.States[i], true}, {std::move(now), true}});
  }
  bool stackOrder = true;
  for (size_t k = 1; k < places.size() && stackOrder; ++k)
    stackOrder = places[k - 1].first < places[k].first && places[k - 1].second < places[k].second;
  if (!stackOrder) {
    // Not in list order on both sides: compare them in the order they are stacked now.
    std::sort(places.begin(), places.end(), [](const auto& A, const auto& B) { return A.second < B.second; });
    stackOrder = std::is_sorted(places.begin(), places.end());
  }

  // Those that left, with their places before.
  std::vector<size_t> left;
  for (size_t i = 0; i < n; ++i)
    if (!stayed[i] && !FCommandExtracted.count(ABefore.Elements[i])) left.push_back(i);
  if (!left.empty()) {
    std::vector<size_t> byPlace(n);
    for (size_t i = 0; i < n; ++i) byPlace[i] = i;
    std::sort(byPlace.begin(), byPlace.end(), [&](size_t A, size_t B) { return ABefore.Places[A] < ABefore.Places[B]; });
    std::vector<int> rank(n);
    for (size_t r = 0; r < n; ++r) rank[byPlace[r]] = int(r);
    for (size_t i : left) {
      TSide before{ABefore.States[i], true, int(i), rank[i]};
      step.Records.push_back({RefFor(ABefore.Elements[i]), std::move(before), {}});
    }
  }
  // Those that came, with their places now; those on their way go to the end and the top.
  if (!added.empty()) {
    const std::vector<TkaBaseDragResize*> stacked = FContainer->StackedCtrls();
    std::unordered_map<TkaBaseDragResize*, int> rank;
    for (size_t r = 0; r < stacked.size(); ++r) rank.emplace(stacked[r], int(r));
    for (const auto& [j, e] : added)
      step.Records.push_back({RefFor(e), {}, {FContainer->CtrlState(e), true, j, rank[e]}});
  }
  const std::vector<TkaBaseDragResize*> pending = FContainer->PendingCtrls();
  for (TkaBaseDragResize* e : pending)
    if (!at.count(e)) step.Records.push_back({RefFor(e), {}, {FContainer->CtrlState(e), true, -1, -1}});
  changed = changed || !left.empty() || !added.empty() || !pending.empty();

  if (!listOrder || !stackOrder) {
    changed = true;
    std::vector<size_t> byPlace;
    for (size_t i = 0; i < n; ++i) {
      if (FCommandExtracted.count(ABefore.Elements[i])) continue;
      step.ListBefore.push_back(RefFor(ABefore.Elements[i]));
      byPlace.push_back(i);
    }
    std::sort(byPlace.begin(), byPlace.end(), [&](size_t A, size_t B) { return ABefore.Places[A] < ABefore.Places[B]; });
    for (size_t i : byPlace) step.StackBefore.push_back(RefFor(ABefore.Elements[i]));
    for (TkaBaseDragResize* e : *list) step.ListAfter.push_back(RefFor(e));
    for (TkaBaseDragResize* e : FContainer->StackedCtrls()) step.StackAfter.push_back(RefFor(e));
    for (TkaBaseDragResize* e : pending) {
      step.ListAfter.push_back(RefFor(e));
      step.StackAfter.push_back(RefFor(e));
    }
  }
  if (!changed && !AAlways) return std::nullopt;
  return step;
}

bool TUndoHistory::IsEdit(const TStep& AStep) {
  const bool zoomed = AStep.Before.Zoom != AStep.After.Zoom;
  // Only a zoom, or a view command's scroll of the whole content, may leave the picture as it is.
  if (!AStep.View && !zoomed) return true;
  if (!AStep.ListBefore.empty()) return true;
  for (const TRecord& r : AStep.Records) {
    if (r.Before.Listed != r.After.Listed) return true;
    const TkaCtrlState& a = r.Before.State;
    const TkaCtrlState& b = r.After.State;
    if (a.Picture != b.Picture || a.InverseHolz != b.InverseHolz || a.InverseVert != b.InverseVert ||
        a.InverseDisp != b.InverseDisp)
      return true;
    // A zoom scales the bounds; a scroll leaves them as they are in the content.
    if (!zoomed && (a.Left != b.Left || a.Top != b.Top || a.Width != b.Width || a.Height != b.Height ||
                    a.AntiAliasing != b.AntiAliasing))
      return true;
  }
  return false;
}

uint64_t TUndoHistory::TStep::Bytes() const {
  // Each record's share of the element it names, counted in full.
  constexpr uint64_t kRef = sizeof(TElementRef) + 2 * sizeof(void*) + 2 * sizeof(long);
  const uint64_t orders = ListBefore.capacity() + ListAfter.capacity() + StackBefore.capacity() + StackAfter.capacity();
  return sizeof(TStep) + Records.capacity() * (sizeof(TRecord) + kRef) + orders * sizeof(TRef);
}

bool TUndoHistory::TStep::TouchesPictures() const {
  for (const TRecord& r : Records)
    if (r.Before.Listed != r.After.Listed || r.Before.State.Picture != r.After.State.Picture || r.Ref->Kept)
      return true;
  return false;
}

void TUndoHistory::TStep::MergeWith(TStep&& ANext) {
  std::unordered_map<const TElementRef*, size_t> at;
  at.reserve(Records.size());
  for (size_t i = 0; i < Records.size(); ++i) at.emplace(Records[i].Ref.get(), i);
  for (TRecord& r : ANext.Records) {
    const auto found = at.find(r.Ref.get());
    if (found != at.end())
      Records[found->second].After = std::move(r.After);
    else
      Records.push_back(std::move(r));
  }
  After = ANext.After;
  Time = ANext.Time;
}

TUndoHistory::TKept TUndoHistory::Kept() const {
  // Shown, or about to be: a picture whose registration is on its way is the user's already.
  std::unordered_set<const TkaGPPicture*> shown;
  auto show = [&](TkaBaseDragResize* AElement) {
    if (auto* image = dynamic_cast<TkaGPResizeImage*>(AElement)) shown.insert(image->SharedPicture().get());
  };
  for (TkaBaseDragResize* e : *FContainer->CtrlList()) show(e);
  for (TkaBaseDragResize* e : FContainer->PendingCtrls()) show(e);
  std::unordered_set<const TkaGPPicture*> counted;
  TKept kept;
  auto add = [&](const TSide& ASide) {
    const TkaGPPicture* p = ASide.State.Picture.get();
    if (!p || shown.count(p) || !counted.insert(p).second) return;
    ++kept.Pictures;
    kept.Bytes += p->Bytes();
  };
  for (const std::deque<TStep>* steps : {&FUndo, &FRedo})
    for (const TStep& step : *steps)
      for (const TRecord& r : step.Records) {
        add(r.Before);
        add(r.After);
      }
  return kept;
}

uint64_t TUndoHistory::Identity() const {
  for (auto it = FUndo.rbegin(); it != FUndo.rend(); ++it)
    if (it->Edit) return it->Serial;
  return FBaseSerial;
}

// ---- steps ----

void TUndoHistory::Push(TStep AStep) {
  bool pictures = AStep.TouchesPictures() || !FRedo.empty();
  for (const TStep& s : FRedo) FStepBytes -= s.Bytes();
  FRedo.clear();
  AStep.Edit = IsEdit(AStep);
  AStep.Serial = FNextSerial++;
  FStepBytes += AStep.Bytes();
  FUndo.push_back(std::move(AStep));
  EnforceBudget(pictures);
}

void TUndoHistory::Drop(TStep& AStep) {
  if (AStep.Edit) FBaseSerial = AStep.Serial;
  FStepBytes -= AStep.Bytes();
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
  Refresh(step, AToBefore);
  Apply(step, AToBefore);
  FKeptKnown = false;
  ATo.push_back(std::move(step));
  return true;
}

void TUndoHistory::Refresh(TStep& AStep, bool AToBefore) {
  (AToBefore ? AStep.After : AStep.Before) = CurrentView();
  for (TRecord& r : AStep.Records) {
    TSide& side = AToBefore ? r.After : r.Before;
    if (side.Listed && r.Ref->Element && !r.Ref->Kept) side.State = FContainer->CtrlState(r.Ref->Element);
  }
}

void TUndoHistory::Apply(TStep& AStep, bool AToBefore) {
  FApplying = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FApplying};
  auto to = [AToBefore](TRecord& R) -> TSide& { return AToBefore ? R.Before : R.After; };
  auto from = [AToBefore](TRecord& R) -> TSide& { return AToBefore ? R.After : R.Before; };

  // The zoom rescales every element and the scroll shifts them all; the bounds are put back below.
  const TView& view = AToBefore ? AStep.Before : AStep.After;
  if (FContainer->ZoomCurrensValue() != view.Zoom) FContainer->SetZoomValue(view.Zoom);
  const TPoint scroll = FContainer->ScrollOffset();
  if (scroll != view.Scroll)
    FContainer->ScrollBy(Delta(view.Scroll.X, scroll.X), Delta(view.Scroll.Y, scroll.Y));

  // The elements that come back and those that go; one that someone else took stays away.
  std::vector<TRecord*> coming;
  std::vector<TRecord*> going;
  std::unordered_set<TkaBaseDragResize*> goingSet;
  for (TRecord& r : AStep.Records) {
    if (!r.Ref->Element) continue;
    if (to(r).Listed && !from(r).Listed && r.Ref->Kept) coming.push_back(&r);
    if (!to(r).Listed && from(r).Listed && !r.Ref->Kept) {
      going.push_back(&r);
      goingSet.insert(r.Ref->Element);
    }
  }
  const std::vector<TRef>& listOrder = AToBefore ? AStep.ListBefore : AStep.ListAfter;
  const std::vector<TRef>& stackOrder = AToBefore ? AStep.StackBefore : AStep.StackAfter;
  if (!coming.empty() || !going.empty() || !listOrder.empty()) {
    const TkaCtrlList* list = FContainer->CtrlList();
    std::vector<TkaBaseDragResize*> stayList, stayStack;
    for (TkaBaseDragResize* e : *list)
      if (!goingSet.count(e)) stayList.push_back(e);
    for (TkaBaseDragResize* e : FContainer->StackedCtrls())
      if (!goingSet.count(e)) stayStack.push_back(e);
    std::vector<TkaBaseDragResize*> newList, newStack;
    if (listOrder.empty()) {
      std::vector<std::pair<int, TkaBaseDragResize*>> byIndex, byRank;
      for (TRecord* r : coming) {
        byIndex.emplace_back(to(*r).Index, r->Ref->Element);
        byRank.emplace_back(to(*r).Rank, r->Ref->Element);
      }
      newList = Merged(stayList, std::move(byIndex));
      newStack = Merged(stayStack, std::move(byRank));
    } else {
      std::unordered_set<TkaBaseDragResize*> wanted(stayList.begin(), stayList.end());
      for (TRecord* r : coming) wanted.insert(r->Ref->Element);
      // In the recorded order; entries it does not know stay, on top.
      auto order = [&](const std::vector<TRef>& AOrder, const std::vector<TkaBaseDragResize*>& AStay,
                       std::vector<TkaBaseDragResize*>& AOut) {
        std::unordered_set<TkaBaseDragResize*> placed;
        for (const TRef& ref : AOrder)
          if (ref->Element && wanted.count(ref->Element) && placed.insert(ref->Element).second)
            AOut.push_back(ref->Element);
        for (TkaBaseDragResize* e : AStay)
          if (!placed.count(e)) AOut.push_back(e);
      };
      order(listOrder, stayList, newList);
      order(stackOrder, stayStack, newStack);
    }
    FContainer->ArrangeCtrls(newList, newStack);
    for (TRecord* r : going) r->Ref->Keep();
    for (TRecord* r : coming) r->Ref->GiveBack();
  }

  for (TRecord& r : AStep.Records)
    if (to(r).Listed && r.Ref->Element && !r.Ref->Kept) FContainer->SetCtrlState(r.Ref->Element, to(r).State);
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
    step.Records.push_back({RefFor(AElement), {ABefore, true}, {std::move(now), true}});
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
      FStepBytes -= last.Bytes();
      last.MergeWith(std::move(step));
      FStepBytes += last.Bytes();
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
  FCommand = Snapshot();
  FCommandView = AView;
  FCommandDepth = 1;
  if (FResumeGesture) FResumeChange = resume;
}

void TUndoHistory::EndCommand(bool AAlways) noexcept {
  if (--FCommandDepth > 0) return;
  try {
    std::optional<TStep> step = StepSince(*FCommand, AAlways);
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
