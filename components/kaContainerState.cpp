// The container's side of an undo history: states taken and given back, registrations made now,
// and the list and stacking put back with the same elements.
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "components/kaContainerPanel.h"
#include "components/kaGPResizeImage.h"

namespace ka {

namespace {

// Wrapping, so that taking the offset off and adding it back gives any position exactly.
int Shifted(int AValue, int ADelta) { return static_cast<int>(static_cast<uint32_t>(AValue) + static_cast<uint32_t>(ADelta)); }

}  // namespace

// Selected and Mousethrough are left out, so a mere click compares as no change. Picture compares
// by pointer, not by pixels: loading the same file twice gives two different contents.
bool TkaCtrlState::SameContent(const TkaCtrlState& B) const {
  return Left == B.Left && Top == B.Top && Width == B.Width && Height == B.Height && InverseHolz == B.InverseHolz &&
         InverseVert == B.InverseVert && InverseDisp == B.InverseDisp && AntiAliasing == B.AntiAliasing &&
         Picture == B.Picture;
}

// A null or already known listener is ignored, so each is told once per change. The list holds
// plain pointers and owns nothing: a listener has to be removed before it is destroyed.
void TkaContainerPanel::AddChangeListener(TkaChangeListener* AListener) {
  if (AListener && std::find(FChangeListeners.begin(), FChangeListeners.end(), AListener) == FChangeListeners.end())
    FChangeListeners.push_back(AListener);
}

void TkaContainerPanel::RemoveChangeListener(TkaChangeListener* AListener) {
  FChangeListeners.erase(std::remove(FChangeListeners.begin(), FChangeListeners.end(), AListener),
                         FChangeListeners.end());
}

void TkaContainerPanel::ScrollBy(int DeltaX, int DeltaY) {
  TCustomPanel::ScrollBy(DeltaX, DeltaY);
  FScrollOffset = TPoint(Shifted(FScrollOffset.X, DeltaX), Shifted(FScrollOffset.Y, DeltaY));
}

TkaCtrlState TkaContainerPanel::CtrlState(const TkaBaseDragResize* ACtrl) const {
  TkaCtrlState s;
  // With the offset at -30, an element at Left 40 is stored as 70. If the offset is -50 when the
  // state is given back, SetCtrlState puts it at 20, where the scroll alone would have taken it.
  s.Left = Shifted(ACtrl->Left(), -FScrollOffset.X);
  s.Top = Shifted(ACtrl->Top(), -FScrollOffset.Y);
  s.Width = ACtrl->Width();
  s.Height = ACtrl->Height();
  s.InverseHolz = ACtrl->InverseHolz();
  s.InverseVert = ACtrl->InverseVert();
  s.InverseDisp = ACtrl->InverseDisp();
  s.AntiAliasing = ACtrl->AntiAliasing();
  s.Selected = ACtrl->Selected();
  s.Mousethrough = ACtrl->Mousethrough();
  // The picture is shared, not copied. Loading or replacing an image makes a new picture object,
  // so the one held here keeps its pixels. For other elements Picture stays null.
  if (auto* image = dynamic_cast<const TkaGPResizeImage*>(ACtrl)) s.Picture = image->SharedPicture();
  return s;
}

void TkaContainerPanel::SetCtrlState(TkaBaseDragResize* ACtrl, const TkaCtrlState& AState) {
  // Swapping the picture leaves bounds and mirroring alone, so those come purely from the state
  // below.
  if (auto* image = dynamic_cast<TkaGPResizeImage*>(ACtrl)) image->SetSharedPicture(AState.Picture);
  ACtrl->SetInverseDisp(AState.InverseDisp);
  ACtrl->SetInverse(AState.InverseHolz, AState.InverseVert);
  ACtrl->SetAntiAliasing(AState.AntiAliasing);
  ACtrl->SetBounds(Shifted(AState.Left, FScrollOffset.X), Shifted(AState.Top, FScrollOffset.Y), AState.Width,
                   AState.Height);
  ACtrl->SetMousethrough(AState.Mousethrough);
  ACtrl->SetSelected(AState.Selected);
}

std::vector<TkaBaseDragResize*> TkaContainerPanel::PendingCtrls() const {
  std::vector<TkaBaseDragResize*> pending;
  const std::vector<TGraphicControl*>& children = GraphicControls();
  if (children.empty()) return pending;
  // Registered means being in the list, so a child element missing from it is still waiting.
  const std::unordered_set<const TkaBaseDragResize*> listed(FCtrlList->begin(), FCtrlList->end());
  for (TGraphicControl* c : children) {
    auto* e = dynamic_cast<TkaBaseDragResize*>(c);
    if (e && !listed.count(e)) pending.push_back(e);
  }
  return pending;
}

void TkaContainerPanel::RegisterPendingCtrls() {
  for (TkaBaseDragResize* e : PendingCtrls()) {
    const auto named = reinterpret_cast<WPARAM>(e);
    // The posted message is taken out of the queue first, otherwise it would arrive later and
    // register the element a second time. An element with no message waiting is left alone.
    if (RemovePostedMessages(Handle(), WM_ADDRESIZECTRL, named)) Perform(WM_ADDRESIZECTRL, named, 0);
  }
}

// List order and child order can differ: entries A, B, C at child indexes 5, 2, 9 come out as B,
// A, C.
std::vector<TkaBaseDragResize*> TkaContainerPanel::StackedCtrls() const {
  std::vector<std::pair<int, TkaBaseDragResize*>> places;
  places.reserve(FCtrlList->Count());
  for (TkaBaseDragResize* e : *FCtrlList) places.emplace_back(IndexOfControl(e), e);
  std::sort(places.begin(), places.end());
  std::vector<TkaBaseDragResize*> stacked;
  stacked.reserve(places.size());
  for (const auto& p : places) stacked.push_back(p.second);
  return stacked;
}

void TkaContainerPanel::DetachCtrl(TkaBaseDragResize* ACtrl) {
  ACtrl->SetSelected(false);
  ACtrl->SetMousethrough(false);
  // Handles and outline may be absent, hence the null check. Capture is given up while the control
  // still has its parent.
  auto letGo = [](TControl* AControl) {
    if (!AControl) return;
    if (AControl->MouseCapture()) AControl->SetMouseCapture(false);
    AControl->SetParent(nullptr);
  };
  for (int i = 7; i >= 0; --i) letGo(ACtrl->GrabHandle(i));
  letGo(ACtrl->RubberBand());
  letGo(ACtrl);
}

// The element goes on first, then outline and handles, so that these lie above it.
void TkaContainerPanel::AttachCtrl(TkaBaseDragResize* ACtrl) {
  ACtrl->SetParent(this);
  if (TkaBaseRubberBand* band = ACtrl->RubberBand()) band->SetParent(this);
  for (int i = 0; i < 8; ++i)
    if (TkaBaseGrabHandle* h = ACtrl->GrabHandle(i)) h->SetParent(this);
  // The container may have been zoomed while the element was away from it.
  if (ACtrl->ZoomValue() != FZoomValue) ACtrl->SetZoomValue(FZoomValue);
}

void TkaContainerPanel::CtrlToFront(TkaBaseDragResize* ACtrl) {
  // The qualified calls bypass the element's own BringToFront, which may run the message pump.
  ACtrl->TControl::BringToFront();
  if (TkaBaseRubberBand* band = ACtrl->RubberBand()) band->TControl::BringToFront();
  for (int i = 0; i < 8; ++i)
    if (TkaBaseGrabHandle* h = ACtrl->GrabHandle(i)) h->TControl::BringToFront();
}

void TkaContainerPanel::ArrangeCtrls(const std::vector<TkaBaseDragResize*>& AList,
                                     const std::vector<TkaBaseDragResize*>& AStack) {
  // Order counts too: the same elements in another order still replace the list, though none then
  // leaves or comes.
  const bool sameList = AList.size() == static_cast<size_t>(FCtrlList->Count()) &&
                        std::equal(AList.begin(), AList.end(), FCtrlList->begin());
  if (!sameList) {
    const std::unordered_set<TkaBaseDragResize*> wanted(AList.begin(), AList.end());
    const std::unordered_set<TkaBaseDragResize*> listed(FCtrlList->begin(), FCtrlList->end());
    std::vector<TkaBaseDragResize*> leaving, coming;
    for (TkaBaseDragResize* e : *FCtrlList)
      if (!wanted.count(e)) leaving.push_back(e);
    // Taken from AStack rather than AList to get them in stacking order.
    for (TkaBaseDragResize* e : AStack)
      if (!listed.count(e)) coming.push_back(e);
    FCtrlList->Assign(AList);
    using TBase = TList<TkaBaseDragResize*>;
    for (TkaBaseDragResize* e : leaving) {
      // Naming the base skips TkaCtrlList's own Notify. The list already has its new content when
      // this is told.
      FCtrlList->TBase::Notify(e, cnExtracted);
      DetachCtrl(e);
    }
    // Lowest first, so that the stacking below needs no change when they belong on top.
    for (TkaBaseDragResize* e : coming) AttachCtrl(e);
    // Told only after all are attached, so a handler finds every returning element on the
    // container.
    for (TkaBaseDragResize* e : coming) FCtrlList->TBase::Notify(e, cnAdded);
  }
  const std::vector<TkaBaseDragResize*> stacked = StackedCtrls();
  size_t first = 0;
  while (first < stacked.size() && first < AStack.size() && stacked[first] == AStack[first]) ++first;
  // The matching lowest part stays untouched. For A, B, C, D wanted as A, C, B, D, first is 1, and
  // raising C, B, D in turn gives that order.
  for (size_t i = first; i < AStack.size(); ++i) CtrlToFront(AStack[i]);
}

}  // namespace ka
