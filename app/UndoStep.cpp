#include "app/UndoStep.h"

#include <algorithm>
#include <climits>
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

// The indices of AElements ordered by their places among the children, lowest first.
std::vector<size_t> ByPlace(const TUndoSnapshot& ASnapshot, const std::unordered_set<TkaBaseDragResize*>& ALeftOut) {
  std::vector<size_t> order;
  for (size_t i = 0; i < ASnapshot.Elements.size(); ++i)
    if (!ALeftOut.count(ASnapshot.Elements[i])) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](size_t A, size_t B) { return ASnapshot.Places[A] < ASnapshot.Places[B]; });
  return order;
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
  const size_t n = ABefore.Elements.size();
  std::unordered_map<TkaBaseDragResize*, size_t> at;
  at.reserve(n);
  for (size_t i = 0; i < n; ++i) at.emplace(ABefore.Elements[i], i);

  // Those that stayed: what changed on them, and whether their order in the list and in the
  // stacking did.
  const TkaCtrlList* list = AContainer->CtrlList();
  std::vector<char> stayed(n, 0);
  std::vector<std::pair<int, int>> places;  // (before, now) among the children, in list order
  std::vector<std::pair<int, TkaBaseDragResize*>> added;
  bool listOrder = true;
  size_t lastIndex = 0;
  for (int j = 0; j < list->Count(); ++j) {
    TkaBaseDragResize* e = list->Items(j);
    const auto found = at.find(e);
    if (found == at.end() || AExtracted.count(e)) {
      added.emplace_back(j, e);
      continue;
    }
    const size_t i = found->second;
    stayed[i] = 1;
    if (i < lastIndex) listOrder = false;
    lastIndex = i;
    places.emplace_back(ABefore.Places[i], AContainer->IndexOfControl(e));
    TkaCtrlState now = AContainer->CtrlState(e);
    if (now == ABefore.States[i]) continue;
    changed = changed || !now.SameContent(ABefore.States[i]);
    step.Records.push_back({AElements.For(e), {ABefore.States[i], true}, {std::move(now), true}});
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
    if (!stayed[i] && !AExtracted.count(ABefore.Elements[i])) left.push_back(i);
  if (!left.empty()) {
    const std::vector<size_t> byPlace = ByPlace(ABefore, {});
    std::vector<int> rank(n);
    for (size_t r = 0; r < n; ++r) rank[byPlace[r]] = int(r);
    for (size_t i : left)
      step.Records.push_back({AElements.For(ABefore.Elements[i]), {ABefore.States[i], true, int(i), rank[i]}, {}});
  }
  // Those that came, with their places now; those on their way go to the end and the top.
  if (!added.empty()) {
    const std::vector<TkaBaseDragResize*> stacked = AContainer->StackedCtrls();
    std::unordered_map<TkaBaseDragResize*, int> rank;
    for (size_t r = 0; r < stacked.size(); ++r) rank.emplace(stacked[r], int(r));
    for (const auto& [j, e] : added)
      step.Records.push_back({AElements.For(e), {}, {AContainer->CtrlState(e), true, j, rank[e]}});
  }
  const std::vector<TkaBaseDragResize*> pending = AContainer->PendingCtrls();
  for (TkaBaseDragResize* e : pending)
    if (!at.count(e)) step.Records.push_back({AElements.For(e), {}, {AContainer->CtrlState(e), true, -1, -1}});
  changed = changed || !left.empty() || !added.empty() || !pending.empty();

  if (!listOrder || !stackOrder) {
    changed = true;
    for (size_t i = 0; i < n; ++i)
      if (!AExtracted.count(ABefore.Elements[i])) step.ListBefore.push_back(AElements.For(ABefore.Elements[i]));
    for (size_t i : ByPlace(ABefore, AExtracted)) step.StackBefore.push_back(AElements.For(ABefore.Elements[i]));
    for (TkaBaseDragResize* e : *list) step.ListAfter.push_back(AElements.For(e));
    for (TkaBaseDragResize* e : AContainer->StackedCtrls()) step.StackAfter.push_back(AElements.For(e));
    for (TkaBaseDragResize* e : pending) {
      step.ListAfter.push_back(AElements.For(e));
      step.StackAfter.push_back(AElements.For(e));
    }
  }
  if (!changed && !AAlways) return std::nullopt;
  return step;
}

bool TUndoStep::IsEdit() const {
  const bool zoomed = Before.Zoom != After.Zoom;
  // Only a zoom, or a view command's scroll of the whole content, may leave the picture as it is.
  if (!View && !zoomed) return true;
  if (!ListBefore.empty()) return true;
  for (const TRecord& r : Records) {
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

uint64_t TUndoStep::Bytes() const {
  // Each record's share of the element it names, counted in full.
  constexpr uint64_t kRef = sizeof(TUndoElements::TRef) + 2 * sizeof(void*) + 2 * sizeof(long);
  const uint64_t orders = ListBefore.capacity() + ListAfter.capacity() + StackBefore.capacity() + StackAfter.capacity();
  return sizeof(TUndoStep) + Records.capacity() * (sizeof(TRecord) + kRef) + orders * sizeof(TRefPtr);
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
    if (found != at.end())
      Records[found->second].After = std::move(r.After);
    else
      Records.push_back(std::move(r));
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

  // The elements that come back and those that go; one that someone else took stays away.
  std::vector<TRecord*> coming;
  std::vector<TRecord*> going;
  std::unordered_set<TkaBaseDragResize*> goingSet;
  for (TRecord& r : Records) {
    if (!r.Ref->Element) continue;
    if (to(r).Listed && !from(r).Listed && r.Ref->Kept) coming.push_back(&r);
    if (!to(r).Listed && from(r).Listed && !r.Ref->Kept) {
      going.push_back(&r);
      goingSet.insert(r.Ref->Element);
    }
  }
  const std::vector<TRefPtr>& listOrder = AToBefore ? ListBefore : ListAfter;
  const std::vector<TRefPtr>& stackOrder = AToBefore ? StackBefore : StackAfter;
  if (!coming.empty() || !going.empty() || !listOrder.empty()) {
    std::vector<TkaBaseDragResize*> stayList, stayStack;
    for (TkaBaseDragResize* e : *AContainer->CtrlList())
      if (!goingSet.count(e)) stayList.push_back(e);
    for (TkaBaseDragResize* e : AContainer->StackedCtrls())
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
      auto order = [&](const std::vector<TRefPtr>& AOrder, const std::vector<TkaBaseDragResize*>& AStay,
                       std::vector<TkaBaseDragResize*>& AOut) {
        std::unordered_set<TkaBaseDragResize*> placed;
        for (const TRefPtr& ref : AOrder)
          if (ref->Element && wanted.count(ref->Element) && placed.insert(ref->Element).second)
            AOut.push_back(ref->Element);
        for (TkaBaseDragResize* e : AStay)
          if (!placed.count(e)) AOut.push_back(e);
      };
      order(listOrder, stayList, newList);
      order(stackOrder, stayStack, newStack);
    }
    AContainer->ArrangeCtrls(newList, newStack);
    for (TRecord* r : going) r->Ref->Keep();
    for (TRecord* r : coming) r->Ref->GiveBack();
  }

  for (TRecord& r : Records)
    if (to(r).Listed && r.Ref->Element && !r.Ref->Kept) AContainer->SetCtrlState(r.Ref->Element, to(r).State);
}

}  // namespace ka
