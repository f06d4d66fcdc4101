#include "app/UndoStep.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace ka {

namespace {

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

// Which of AKeys (distinct) belong to one longest increasing run of them, not necessarily
// adjacent: the others are the fewest that moved.
std::vector<char> InLongestRun(const std::vector<int>& AKeys) {
  std::vector<int> tails;   // the smallest last key of a run of each length
  std::vector<size_t> ends;  // where that run ends
  std::vector<size_t> before(AKeys.size(), SIZE_MAX);
  for (size_t i = 0; i < AKeys.size(); ++i) {
    const size_t len = size_t(std::lower_bound(tails.begin(), tails.end(), AKeys[i]) - tails.begin());
    if (len == tails.size()) {
      tails.push_back(AKeys[i]);
      ends.push_back(i);
    } else {
      tails[len] = AKeys[i];
      ends[len] = i;
    }
    if (len > 0) before[i] = ends[len - 1];
  }
  std::vector<char> in(AKeys.size(), 0);
  for (size_t i = ends.empty() ? SIZE_MAX : ends.back(); i != SIZE_MAX; i = before[i]) in[i] = 1;
  return in;
}

}  // namespace

// ---- the elements the steps name ----

TUndoElements::TRef::~TRef() {
  if (Registry) Registry->Gone(this);
}

void TUndoElements::TRef::Keep() {
  if (Kept) return;
  Kept = true;
  Owner = Element->Owner();
  Element->SetOwner(nullptr);
}

void TUndoElements::TRef::GiveBack() {
  if (!Kept) return;
  Kept = false;
  Element->SetOwner(Owner);
  Owner = nullptr;
}

TUndoElements::TRefPtr TUndoElements::For(TkaBaseDragResize* AElement) {
  std::weak_ptr<TRef>& known = FRefs[AElement];
  if (TRefPtr ref = known.lock()) return ref;
  auto ref = std::make_shared<TRef>();
  ref->Element = AElement;
  ref->Registry = this;
  known = ref;
  return ref;
}

TUndoElements::TRefPtr TUndoElements::Find(TkaBaseDragResize* AElement) const {
  const auto known = FRefs.find(AElement);
  return known == FRefs.end() ? nullptr : known->second.lock();
}

void TUndoElements::Forget(TkaBaseDragResize* AElement) {
  const auto known = FRefs.find(AElement);
  if (known == FRefs.end()) return;
  if (TRefPtr ref = known->second.lock()) {
    ref->GiveBack();
    ref->Element = nullptr;
  }
  FRefs.erase(known);
}

void TUndoElements::Gone(TRef* ARef) {
  if (!ARef->Element) return;
  FRefs.erase(ARef->Element);
  if (ARef->Kept) delete ARef->Element;
}

// ---- taking a step ----

TUndoSnapshot::TView TUndoSnapshot::ViewOf(const TkaContainerPanel* AContainer) {
  return {AContainer->ZoomCurrensValue(), AContainer->ScrollOffset()};
}

TUndoSnapshot TUndoSnapshot::Take(const TkaContainerPanel* AContainer) {
  TUndoSnapshot s;
  s.View = ViewOf(AContainer);
  const TkaCtrlList* list = AContainer->CtrlList();
  s.Elements.assign(list->begin(), list->end());
  s.States.reserve(s.Elements.size());
  s.Places.reserve(s.Elements.size());
  for (TkaBaseDragResize* e : s.Elements) {
    s.States.push_back(AContainer->CtrlState(e));
    s.Places.push_back(AContainer->IndexOfControl(e));
  }
  return s;
}

std::optional<TUndoStep> TUndoStep::Since(const TUndoSnapshot& ABefore, TkaContainerPanel* AContainer,
                                          TUndoElements& AElements,
                                          const std::unordered_set<TkaBaseDragResize*>& AExtracted, bool AAlways) {
  TUndoStep step;
  step.Before = ABefore.View;
  step.After = TUndoSnapshot::ViewOf(AContainer);
  bool changed = step.Before != step.After;
  // The elements before, someone else's aside: their places in the list and in the stacking.
  const size_t n = ABefore.Elements.size();
  std::unordered_map<TkaBaseDragResize*, size_t> at;
  at.reserve(n);
  std::vector<int> index(n, -1), rank(n, -1);
  std::vector<size_t> byPlace;
  byPlace.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (AExtracted.count(ABefore.Elements[i])) continue;
    index[i] = int(byPlace.size());
    at.emplace(ABefore.Elements[i], i);
    byPlace.push_back(i);
  }
  std::sort(byPlace.begin(), byPlace.end(), [&](size_t A, size_t B) { return ABefore.Places[A] < ABefore.Places[B]; });
  for (size_t r = 0; r < byPlace.size(); ++r) rank[byPlace[r]] = int(r);

  // The elements now, those on their way at the end and on top.
  const TkaCtrlList* list = AContainer->CtrlList();
  std::vector<TkaBaseDragResize*> now(list->begin(), list->end());
  const std::vector<TkaBaseDragResize*> pending = AContainer->PendingCtrls();
  const std::vector<TkaBaseDragResize*> stacked = AContainer->StackedCtrls();
  std::unordered_map<TkaBaseDragResize*, int> rankNow;
  rankNow.reserve(stacked.size());
  for (size_t r = 0; r < stacked.size(); ++r) rankNow.emplace(stacked[r], int(r));

  // Each element of either side once, named only once it is known to be part of the step; those
  // that stayed come first, in list order now.
  std::vector<std::pair<TkaBaseDragResize*, TRecord>> drafts;
  std::vector<char> stayed(n, 0);
  for (size_t j = 0; j < now.size(); ++j) {
    TkaBaseDragResize* e = now[j];
    const auto found = at.find(e);
    if (found == at.end()) continue;
    const size_t i = found->second;
    stayed[i] = 1;
    TSide after{AContainer->CtrlState(e), true, int(j), rankNow[e]};
    changed = changed || !after.State.SameContent(ABefore.States[i]);
    drafts.push_back({e, {nullptr, {ABefore.States[i], true, index[i], rank[i]}, std::move(after)}});
  }
  const size_t stays = drafts.size();
  for (size_t j = 0; j < now.size() + pending.size(); ++j) {
    TkaBaseDragResize* e = j < now.size() ? now[j] : pending[j - now.size()];
    if (at.count(e)) continue;
    const bool listed = j < now.size();
    drafts.push_back({e, {nullptr, {}, {AContainer->CtrlState(e), true, listed ? int(j) : -1, listed ? rankNow[e] : -1}}});
  }
  for (size_t i = 0; i < n; ++i)
    if (!stayed[i] && index[i] >= 0)
      drafts.push_back({ABefore.Elements[i], {nullptr, {ABefore.States[i], true, index[i], rank[i]}, {}}});
  changed = changed || drafts.size() > stays;

  // What moved among those that stayed: the fewest that leave the others in their order.
  std::vector<int> keys;
  for (size_t k = 0; k < stays; ++k) keys.push_back(drafts[k].second.Before.Index);
  std::vector<char> inOrder = InLongestRun(keys);
  for (size_t k = 0; k < stays; ++k) drafts[k].second.MovedInList = !inOrder[k];
  std::vector<size_t> byRank(stays);
  for (size_t k = 0; k < stays; ++k) byRank[k] = k;
  std::sort(byRank.begin(), byRank.end(),
            [&](size_t A, size_t B) { return drafts[A].second.After.Rank < drafts[B].second.After.Rank; });
  keys.clear();
  for (size_t k : byRank) keys.push_back(drafts[k].second.Before.Rank);
  inOrder = InLongestRun(keys);
  for (size_t k = 0; k < stays; ++k) drafts[byRank[k]].second.MovedInStack = !inOrder[k];

  // Only what changed is part of the step.
  for (auto& [e, r] : drafts) {
    if (r.Before.Listed && r.After.Listed && !r.MovedInList && !r.MovedInStack && r.Before.State == r.After.State)
      continue;
    changed = changed || r.MovedInList || r.MovedInStack;
    r.Ref = AElements.For(e);
    step.Records.push_back(std::move(r));
  }
  if (!changed && !AAlways) return std::nullopt;
  return step;
}

bool TUndoStep::IsEdit() const {
  const bool zoomed = Before.Zoom != After.Zoom;
  // Only a zoom, or a view command's scroll of the whole content, may leave the picture as it is.
  if (!View && !zoomed) return true;
  for (const TRecord& r : Records) {
    if (r.Before.Listed != r.After.Listed || r.MovedInList || r.MovedInStack) return true;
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

uint64_t TUndoStep::Bytes() const {
  // Each record's share of the element it names, counted in full.
  constexpr uint64_t kRef = sizeof(TUndoElements::TRef) + 2 * sizeof(void*) + 2 * sizeof(long);
  return sizeof(TUndoStep) + Records.capacity() * (sizeof(TRecord) + kRef);
}

bool TUndoStep::TouchesPictures() const {
  for (const TRecord& r : Records)
    if (r.Before.Listed != r.After.Listed || r.Before.State.Picture != r.After.State.Picture || r.Ref->Kept)
      return true;
  return false;
}

void TUndoStep::MergeWith(TUndoStep&& ANext) {
  std::unordered_map<const TUndoElements::TRef*, size_t> at;
  at.reserve(Records.size());
  for (size_t i = 0; i < Records.size(); ++i) at.emplace(Records[i].Ref.get(), i);
  for (TRecord& r : ANext.Records) {
    const auto found = at.find(r.Ref.get());
    if (found != at.end()) {
      TRecord& mine = Records[found->second];
      mine.After = std::move(r.After);
      mine.MovedInList = mine.MovedInList || r.MovedInList;
      mine.MovedInStack = mine.MovedInStack || r.MovedInStack;
    } else {
      Records.push_back(std::move(r));
    }
  }
  After = ANext.After;
  Time = ANext.Time;
}

// ---- putting a step back ----

void TUndoStep::Refresh(const TkaContainerPanel* AContainer, bool AToBefore) {
  (AToBefore ? After : Before) = TUndoSnapshot::ViewOf(AContainer);
  for (TRecord& r : Records) {
    TSide& side = AToBefore ? r.After : r.Before;
    if (side.Listed && r.Ref->Element && !r.Ref->Kept) side.State = AContainer->CtrlState(r.Ref->Element);
  }
}

void TUndoStep::PutBack(TkaContainerPanel* AContainer, bool AToBefore) {
  auto to = [AToBefore](TRecord& R) -> TSide& { return AToBefore ? R.Before : R.After; };
  auto from = [AToBefore](TRecord& R) -> TSide& { return AToBefore ? R.After : R.Before; };

  // The zoom rescales every element and the scroll shifts them all; the bounds are put back below.
  const TView& view = AToBefore ? Before : After;
  if (AContainer->ZoomCurrensValue() != view.Zoom) AContainer->SetZoomValue(view.Zoom);
  const TPoint scroll = AContainer->ScrollOffset();
  if (scroll != view.Scroll) AContainer->ScrollBy(Delta(view.Scroll.X, scroll.X), Delta(view.Scroll.Y, scroll.Y));

  // The elements that come back and those that go, and those that take other places among the
  // rest; one that someone else took stays away.
  std::vector<TRecord*> coming, going, movedInList, movedInStack;
  for (TRecord& r : Records) {
    if (!r.Ref->Element) continue;
    const bool listed = !r.Ref->Kept;
    if (to(r).Listed && !from(r).Listed && !listed) coming.push_back(&r);
    if (!to(r).Listed && from(r).Listed && listed) going.push_back(&r);
    if (to(r).Listed && from(r).Listed && listed) {
      if (r.MovedInList) movedInList.push_back(&r);
      if (r.MovedInStack) movedInStack.push_back(&r);
    }
  }
  if (!coming.empty() || !going.empty() || !movedInList.empty() || !movedInStack.empty()) {
    // The rest keep their order; the others are put in at their places, lowest first.
    auto arranged = [&](const std::vector<TkaBaseDragResize*>& ANow, const std::vector<TRecord*>& AMoved,
                        bool AList) {
      std::unordered_set<TkaBaseDragResize*> out;
      for (const std::vector<TRecord*>* v : std::initializer_list<const std::vector<TRecord*>*>{&going, &AMoved})
        for (TRecord* r : *v) out.insert(r->Ref->Element);
      std::vector<TkaBaseDragResize*> rest;
      for (TkaBaseDragResize* e : ANow)
        if (!out.count(e)) rest.push_back(e);
      std::vector<std::pair<int, TkaBaseDragResize*>> put;
      for (const std::vector<TRecord*>* v : std::initializer_list<const std::vector<TRecord*>*>{&coming, &AMoved})
        for (TRecord* r : *v) put.emplace_back(AList ? to(*r).Index : to(*r).Rank, r->Ref->Element);
      return Merged(rest, std::move(put));
    };
    const TkaCtrlList* list = AContainer->CtrlList();
    AContainer->ArrangeCtrls(arranged({list->begin(), list->end()}, movedInList, true),
                             arranged(AContainer->StackedCtrls(), movedInStack, false));
    for (TRecord* r : going) r->Ref->Keep();
    for (TRecord* r : coming) r->Ref->GiveBack();
  }

  for (TRecord& r : Records)
    if (to(r).Listed && r.Ref->Element && !r.Ref->Kept) AContainer->SetCtrlState(r.Ref->Element, to(r).State);
}

}  // namespace ka
