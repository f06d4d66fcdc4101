#include "components/kaContainerPanel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/Files.h"
#include "platform/Forms.h"

namespace ka {

TkaContainerPanel* ActiveContainerPanel = nullptr;

namespace {

// A position rescaled as L * M / D: the product wraps as a 32-bit integer, the quotient is
// taken in floating point and truncated toward zero.
int ScalePosition(int L, int M, int D) {
  int32_t prod = static_cast<int32_t>(static_cast<uint32_t>(L) * static_cast<uint32_t>(M));
  return static_cast<int>(std::trunc(static_cast<double>(prod) / static_cast<double>(D)));
}

TRect ElementRect(const TkaBaseDragResize* E) {
  return TRect(E->Left(), E->Top(), E->Left() + E->Width(), E->Top() + E->Height());
}

// Visits the entries the list held at the start, by index, for steps that may run the message
// pump or raise events in which the list can shrink: an entry gone past the end is not visited.
template <typename TVisit>
void ForEachEntry(const TkaCtrlList& AList, int AFirst, TVisit AVisit) {
  const int n = AList.Count();
  for (int i = AFirst; i < n && i < AList.Count(); ++i) AVisit(AList.Items(i));
}

}  // namespace

// ---------------- TkaCtrlList ----------------

TkaCtrlList::~TkaCtrlList() {
  FKeeper = nullptr;
  SetCapacity(0);
  FFreeHolds = 0;
  ReleaseHold();
}

void TkaCtrlList::Clear() {
  if (ActiveContainerPanel) ActiveContainerPanel->SetZoomValue(100);
  SetCount(0);
  SetCapacity(0);
}

int TkaCtrlList::SelCount() const {
  int n = 0;
  for (TkaBaseDragResize* e : *this)
    if (e->Selected()) ++n;
  return n;
}

int TkaCtrlList::GetItemIndex() const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Selected()) return i;
  return -1;
}

void TkaCtrlList::SetItemIndex(int Value) {
  if (Value < 0 || Value >= Count()) return;
  for (int i = 0; i < Count(); ++i) Items(i)->SetSelected(i == Value);
}

bool TkaCtrlList::At(const TkaBaseDragResize* AElement) const {
  const int i = AElement->FListIndex;
  return i >= 0 && i < Count() && Items(i) == AElement;
}

std::vector<TkaBaseDragResize*> TkaCtrlList::FlaggedEntries(const TkaBaseDragResize* AExcept) const {
  std::vector<TkaBaseDragResize*> flagged;
  auto wanted = [AExcept](const TkaBaseDragResize* e) { return e != AExcept && (e->Selected() || e->Mousethrough()); };
  // Without a container's set, or with most of the list flagged, the list itself is walked.
  if (!FFlagged || FFlagged->size() > size_t(Count()) / 8) {
    for (TkaBaseDragResize* e : *this)
      if (e && wanted(e)) flagged.push_back(e);
    return flagged;
  }
  for (TkaBaseDragResize* e : *FFlagged)
    if (e->FListed > 0 && wanted(e)) flagged.push_back(e);
  if (!std::all_of(flagged.begin(), flagged.end(), [this](const TkaBaseDragResize* e) { return At(e); })) {
    // Entries moved since their places were noted: note them all once.
    for (int i = Count() - 1; i >= 0; --i)
      if (TkaBaseDragResize* e = Items(i)) e->FListIndex = i;
    // One not found is not in the list after all.
    std::erase_if(flagged, [this](const TkaBaseDragResize* e) { return !At(e); });
  }
  if (flagged.size() > 1)
    std::sort(flagged.begin(), flagged.end(),
              [](const TkaBaseDragResize* a, const TkaBaseDragResize* b) { return a->FListIndex < b->FListIndex; });
  return flagged;
}

void TkaCtrlList::Assign(std::vector<TkaBaseDragResize*> AItems) {
  for (TkaBaseDragResize* e : *this)
    if (e) --e->FListed;
  TList<TkaBaseDragResize*>::Assign(std::move(AItems));
  for (int i = 0; i < Count(); ++i)
    if (TkaBaseDragResize* e = Items(i)) {
      ++e->FListed;
      e->FListIndex = i;
    }
}

void TkaCtrlList::Notify(TkaBaseDragResize* const& Item, TCollectionNotification Action) {
  if (Item) {
    if (Action == cnAdded) {
      ++Item->FListed;
      Item->FListIndex = Count() - 1;
    } else {
      --Item->FListed;
    }
  }
  TList<TkaBaseDragResize*>::Notify(Item, Action);
  switch (Action) {
    case cnAdded: {
      TkaBaseDragResize* item = Item;
      if (item->FListed > 1) {
        // Registered again: the earlier entry goes, so the element only moves to the end.
        Extract(item);
        item->FListIndex = Count() - 1;
        return;
      }
      // Only those selected now change.
      for (TkaBaseDragResize* e : FlaggedEntries(item)) e->SetSelected(false);
      item->SetSelected(true);
      break;
    }
    case cnRemoved:
      if (!Item || (FKeeper && FKeeper(Item))) break;
      if (FFreeHolds > 0)
        FDeferredFrees.push_back(Item);
      else
        delete Item;
      break;
    case cnExtracted:
      break;
  }
}

void TkaCtrlList::ReleaseHold() {
  if (FFreeHolds > 0 && --FFreeHolds > 0) return;
  while (!FDeferredFrees.empty()) {
    TkaBaseDragResize* e = FDeferredFrees.front();
    FDeferredFrees.erase(FDeferredFrees.begin());
    delete e;
  }
}

// ---------------- TkaContainerPanel ----------------

TkaContainerPanel::TkaContainerPanel(TComponent* AOwner) : TCustomPanel(AOwner) {
  SetDoubleBuffered(true);
  SetParentBackground(false);
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
  FCtrlList = std::make_unique<TkaCtrlList>();
  FCtrlList->FFlagged = &FFlagged;
  SetBorderStyle(bsNone);
  SetColor(clWhite);  // no parent yet: the texture flag stays as it is
  FBackImage = false;
  FBackBitmap = std::make_unique<TBitmap>();
  FBackImagePath = ExpandFileName("backTexture_01.bmp");
  // An installed program started from another folder has its own copy.
  const String data = InstalledDataDir();
  if (!FileExists(FBackImagePath) && !data.empty() && FileExists(data + "/backTexture_01.bmp"))
    FBackImagePath = data + "/backTexture_01.bmp";
  if (FileExists(FBackImagePath)) {
    // A texture that cannot be opened or decoded counts as a missing one: nothing a file in
    // the current folder holds may keep the window from opening.
    try {
      FBackBitmap->LoadFromFile(FBackImagePath);
    } catch (const Exception&) {
      FBackBitmap = std::make_unique<TBitmap>();
    } catch (const std::bad_alloc&) {
      FBackBitmap = std::make_unique<TBitmap>();
    }
  }
  ActiveContainerPanel = this;
}

TkaContainerPanel::~TkaContainerPanel() {
  if (ActiveContainerPanel == this) ActiveContainerPanel = nullptr;
  FCtrlList.reset();
  FBackBitmap.reset();
  FreeRubberShape();
}

void TkaContainerPanel::FreeRubberShape() {
  TShape* shape = FRubberShape;
  FRubberShape = nullptr;
  delete shape;
}

void TkaContainerPanel::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      WMGetDlgCode(Message);
      return;
    case WM_ADDRESIZECTRL:
      WMAddResizeCtrl(Message);
      return;
    case CM_COLORCHANGED:
      CMColorChanged(Message);
      return;
    default:
      if (!ElementMessage(Message)) TCustomPanel::WndProc(Message);
  }
}

void TkaContainerPanel::SetFlagged(TkaBaseDragResize* AElement, bool AFlagged) {
  int& slot = AElement->FFlaggedSlot;
  if (AFlagged == (slot >= 0)) return;
  if (AFlagged) {
    slot = int(FFlagged.size());
    FFlagged.push_back(AElement);
    return;
  }
  TkaBaseDragResize* last = FFlagged.back();
  FFlagged[size_t(slot)] = last;
  last->FFlaggedSlot = slot;
  FFlagged.pop_back();
  slot = -1;
}

bool TkaContainerPanel::ElementMessage(TMessage& Message) {
  if (Message.Msg < CM_ELEMENTJOINED || Message.Msg > CM_PANSFROMELEMENT) return false;
  auto* e = reinterpret_cast<TkaBaseDragResize*>(Message.LParam);
  switch (Message.Msg) {
    case CM_ELEMENTJOINED:
      if (!e || e->Parent() != this) break;
      FElements.insert(e);
      SetFlagged(e, e->Selected() || e->Mousethrough());
      break;
    case CM_ELEMENTLEAVING:
      if (!FElements.erase(e)) break;
      SetFlagged(e, false);
      // One freed while still listed takes its entries along, rather than leave them dangling.
      if (Message.WParam && FCtrlList)
        while (e->FListed > 0 && FCtrlList->Extract(e)) {
        }
      break;
    case CM_ELEMENTFLAGS:
      // Sent by the element to its parent: no lookup needed to know it is ours.
      if (e && e->Parent() == this) SetFlagged(e, e->Selected() || e->Mousethrough());
      break;
    case CM_ELEMENTBOUNDS:
      if (OnCtrlBoundsChanged) OnCtrlBoundsChanged(this, e);
      break;
    case CM_USERCHANGING:
      UserChanging({false, 0, {}, e});
      break;
    case CM_USERCHANGED:
      UserChanged({});
      break;
    case CM_FLAGGEDELEMENTS: {
      auto* out = reinterpret_cast<std::vector<TkaBaseDragResize*>*>(Message.WParam);
      if (!out) break;
      out->assign(FFlagged.begin(), FFlagged.end());
      // In stacking order, as a walk over the children would find them.
      std::sort(out->begin(), out->end(), [this](const TkaBaseDragResize* a, const TkaBaseDragResize* b) {
        return IndexOfControl(a) < IndexOfControl(b);
      });
      Message.Result = 1;
      break;
    }
    case CM_PANSFROMELEMENT:
      Message.Result = FMiddleButtonPans ? 1 : 0;
      break;
    default:
      return false;
  }
  return true;
}

void TkaContainerPanel::WMGetDlgCode(TMessage& Message) {
  TCustomPanel::WndProc(Message);
  Message.Result = DLGC_WANTARROWS;
}

void TkaContainerPanel::WMAddResizeCtrl(TMessage& Message) {
  if (!FCtrlList) return;
  // WParam may name an element freed since it posted: only a current child is looked at.
  const auto* named = reinterpret_cast<const TkaBaseDragResize*>(Message.WParam);
  if (!FElements.count(named)) return;
  auto* element = const_cast<TkaBaseDragResize*>(named);
  if (element->Parent() != this) return;
  // Delivered: nothing is left in the queue for the element to withdraw.
  if (element->FPostedWnd == this) element->FPostedWnd = nullptr;
  FCtrlList->Add(element);
  SetZoomValue(-1);
}

void TkaContainerPanel::CMColorChanged(TMessage& Message) {
  TCustomPanel::WndProc(Message);
  if (Parent()) {
    FBackImage = false;
    Invalidate();
  }
}

void TkaContainerPanel::SetBackImage(bool Value) {
  if (Value == FBackImage) return;
  FBackImage = Value;
  Invalidate();
}

void TkaContainerPanel::Paint() {
  // An empty texture (no file found) leaves the plain colour.
  const bool textured = FBackBitmap && FBackImage && !FBackBitmap->Empty() && Width() > 0 && Height() > 0;
  // The opaque texture covers the bevel and the colour entirely: they would not show.
  if (!textured) {
    TCustomPanel::Paint();
    return;
  }
  // The pattern repeats from the canvas origin, the container's top-left corner, so filling only
  // the area being painted gives the pixels a fill of the whole container would.
  TCanvas* c = Canvas();
  TBitmap* pattern = c->Brush().Bitmap();
  c->Brush().SetBitmap(FBackBitmap.get());
  c->FillRect(c->ClipRect());
  c->Brush().SetBitmap(pattern);
}

// ---- element list ----

void TkaContainerPanel::SelectAllCtrls() {
  for (TkaBaseDragResize* e : *FCtrlList) {
    e->SetSelected(true);
    e->SetMousethrough(true);
  }
}

void TkaContainerPanel::DeSelectAllCtrls() {
  // The others would be left as they are.
  DeSelect(FCtrlList->FlaggedEntries());
}

void TkaContainerPanel::DeSelect(const std::vector<TkaBaseDragResize*>& AFlagged) {
  for (TkaBaseDragResize* e : AFlagged) {
    e->SetSelected(false);
    e->SetMousethrough(false);
  }
}

void TkaContainerPanel::DeleteCtrl(int AIndex) {
  if (FCtrlList->Count() == 0) return;
  bool deleted = false;
  if (AIndex < 0) {
    for (int i = FCtrlList->Count() - 1; i >= 0; --i) {
      if (i >= FCtrlList->Count()) continue;
      if (FCtrlList->Items(i)->Selected()) {
        FCtrlList->Delete(i);
        deleted = true;
      }
    }
  } else if (AIndex < FCtrlList->Count()) {
    FCtrlList->Delete(AIndex);
    deleted = true;
  }
  if (deleted && FCtrlList->Count() > 0) FCtrlList->Last()->SetSelected(true);
}

void TkaContainerPanel::DeleteAllCtrls() { FCtrlList->Clear(); }

std::vector<TkaBaseDragResize*> TkaContainerPanel::SelectedCtrls() const {
  std::vector<TkaBaseDragResize*> selected;
  for (TkaBaseDragResize* e : FCtrlList->FlaggedEntries())
    if (e->Selected()) selected.push_back(e);
  return selected;
}

// ---- zoom and selection rectangle ----

TRect TkaContainerPanel::SelectedCtrlsRect() const {
  TRect r(INT_MAX, INT_MAX, 0, 0);
  for (TkaBaseDragResize* e : *FCtrlList) {
    if (!e->Selected()) continue;
    r.Left = std::min(r.Left, e->Left());
    r.Top = std::min(r.Top, e->Top());
    r.Right = std::max(r.Right, e->Left() + e->Width());
    r.Bottom = std::max(r.Bottom, e->Top() + e->Height());
  }
  return r;
}

void TkaContainerPanel::SetZoomValue(int AZoomValue) {
  if (AZoomValue > 1500 || (AZoomValue < 20 && AZoomValue != -1)) return;
  const int O = FZoomOriginValue;
  if (AZoomValue == 100) {
    if (FZoomCurrensValue == O) return;
    FZoomValue = 100;
    const int C = FZoomCurrensValue;
    ForEachEntry(*FCtrlList, 0, [&](TkaBaseDragResize* e) {
      e->ChangeScale(O, C);
      e->SetZoomValue(FZoomValue);
      e->SetLeft(ScalePosition(e->Left(), O, C));
      e->SetTop(ScalePosition(e->Top(), O, C));
    });
    FZoomBeforeValue = O;
    FZoomCurrensValue = O;
    return;
  }
  int first = 0;
  if (AZoomValue == -1) {
    // The newest entry was built at 1:1: bring it alone to the current zoom.
    if (FZoomCurrensValue == O) return;
    FZoomBeforeValue = O;
    first = FCtrlList->Count() - 1;
  } else {
    FZoomCurrensValue = (FZoomCurrensValue / FZoomBeforeValue) * O * AZoomValue / 100;
    if (FZoomCurrensValue == FZoomBeforeValue) return;
  }
  FZoomValue = (FZoomCurrensValue / O) * 100;
  const int C = FZoomCurrensValue;
  const int B = FZoomBeforeValue;
  ForEachEntry(*FCtrlList, std::max(first, 0), [&](TkaBaseDragResize* e) {
    e->ChangeScale(C, B);
    e->SetLeft(ScalePosition(e->Left(), C, B));
    e->SetTop(ScalePosition(e->Top(), C, B));
    e->SetZoomValue(FZoomValue);
    if (e->Selected()) {
      // Lays the grab handles out anew at the new size.
      e->SetSelected(false);
      e->SetSelected(true);
    }
  });
  FZoomBeforeValue = FZoomCurrensValue;
}

// ---- pointer and keys ----

bool TkaContainerPanel::PtInResizeCtrl(int X, int Y, TkaBaseDragResize* ACtrl) const {
  if (!ACtrl) return false;
  // All four edges count, so the column right of the element and the row below it are inside.
  return ACtrl->Left() <= X && X <= ACtrl->Left() + ACtrl->Width() && ACtrl->Top() <= Y &&
         Y <= ACtrl->Top() + ACtrl->Height();
}

TPoint TkaContainerPanel::LocatedCtrlsRange() const {
  TPoint p(0, 0);
  for (TkaBaseDragResize* e : *FCtrlList) {
    p.X = std::max(p.X, e->Left() + e->Width());
    p.Y = std::max(p.Y, e->Top() + e->Height());
  }
  return p;
}

void TkaContainerPanel::ConfinePointer() {
  TRect r;
  if (GetWindowRect(Handle(), r)) ClipCursor(&r);
}

void TkaContainerPanel::EndPointerDrag() {
  ClipCursor(nullptr);
  ReleaseCapture();
  Screen->SetCursor(crDefault);
}

void TkaContainerPanel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomPanel::MouseDown(Button, Shift, X, Y);
  if (FPanning) {
    // Another button ends the pan; a left press then goes on as the container's own.
    FPanning = false;
    SetMouseCapture(Button == mbLeft);
    Screen->SetCursor(crDefault);
  } else if (Button == mbMiddle && FMiddleButtonPans && !FDragFlag &&
             (!GetCaptureControl() || GetCaptureControl() == this)) {
    // Not in the middle of a left drag, whoever holds it.
    FPanning = true;
    FPanLast = TPoint(X, Y);
    // Every move and the release come here, wherever the pointer goes.
    SetMouseCapture(true);
    Screen->SetCursor(crSizeAll);
    return;
  }
  if (Button != mbLeft) return;
  UserChanging({});
  if (TCustomForm* form = GetParentForm(this)) form->SetActiveControl(this);
  const std::vector<TkaBaseDragResize*> flagged = FCtrlList->FlaggedEntries();
  const bool anyThrough =
      std::any_of(flagged.begin(), flagged.end(), [](const TkaBaseDragResize* e) { return e->Mousethrough(); });
  FPtInAnyCtrlRect = false;
  if (anyThrough) {
    // The lowest element under the point decides: a press on the group drags the group.
    for (TkaBaseDragResize* e : *FCtrlList) {
      if (!PtInResizeCtrl(X, Y, e)) continue;
      FPtInAnyCtrlRect = true;
      if (!e->Selected()) {
        DeSelectAllCtrls();
        e->SetSelected(true);
        e->SetMousethrough(false);
      }
      break;
    }
  }
  if (FPtInAnyCtrlRect) {
    ConfinePointer();
    Screen->SetCursor(crSizeAll);
    FDragFlag = true;
    FDragStartX = X;
    FDragStartY = Y;
  } else if (Shift.Contains(ssCtrl) || FSelectMode) {
    ConfinePointer();
    FDragFlag = true;
    FDragStartX = X;
    FDragStartY = Y;
  } else {
    // Nothing has changed since the flagged entries were found.
    DeSelect(flagged);
  }
}

void TkaContainerPanel::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomPanel::MouseMove(Shift, X, Y);
  if (FPanning) {
    ScrollBy(X - FPanLast.X, Y - FPanLast.Y);
    FPanLast = TPoint(X, Y);
    return;
  }
  if (!FDragFlag) return;
  if (FPtInAnyCtrlRect) {
    const int dx = X - FDragStartX;
    const int dy = Y - FDragStartY;
    ForEachEntry(*FCtrlList, 0, [&](TkaBaseDragResize* e) {
      if (e->Selected()) e->SetBounds(e->Left() + dx, e->Top() + dy, e->Width(), e->Height());
    });
    FDragStartX = X;
    FDragStartY = Y;
    return;
  }
  // Back at the press position the rectangle keeps the last size it had.
  if (X == FDragStartX && Y == FDragStartY) return;
  if (!FRubberShape) {
    FRubberShape = new TShape(this);
    FRubberShape->SetBrushStyle(bsClear);
    FRubberShape->SetPenWidth(2);
    FRubberShape->SetPenStyle(psDot);
    FRubberShape->SetParent(this);
  }
  FRubberShape->SetBounds(std::min(FDragStartX, X), std::min(FDragStartY, Y), std::abs(X - FDragStartX),
                          std::abs(Y - FDragStartY));
}

void TkaContainerPanel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomPanel::MouseUp(Button, Shift, X, Y);
  if (FPanning) {
    FPanning = false;
    SetMouseCapture(false);
    Screen->SetCursor(crDefault);
    if (Button == mbMiddle) return;
  }
  if (TCustomForm* form = GetParentForm(this)) form->SetActiveControl(this);
  if (FDragFlag) FinishDrag();
  UserChanged({});
}

void TkaContainerPanel::FinishDrag() {
  const int a = GridStep();
  FDragFlag = false;
  if (FPtInAnyCtrlRect) {
    ForEachEntry(*FCtrlList, 0, [&](TkaBaseDragResize* e) {
      if (e->Selected()) e->SetBounds(a * (e->Left() / a), a * (e->Top() / a), e->Width(), e->Height());
    });
  } else if (FRubberShape) {
    const TRect band(FRubberShape->Left(), FRubberShape->Top(), FRubberShape->Left() + FRubberShape->Width(),
                     FRubberShape->Top() + FRubberShape->Height());
    int count = 0;
    for (TkaBaseDragResize* e : *FCtrlList) {
      TRect common;
      if (IntersectRect(common, band, ElementRect(e))) {
        e->SetSelected(true);
        ++count;
      } else {
        e->SetSelected(false);
        e->SetMousethrough(false);
      }
    }
    // A group goes mouse-through, so that the next press on any member drags them all.
    if (count >= 2)
      for (TkaBaseDragResize* e : *FCtrlList)
        if (e->Selected()) e->SetMousethrough(true);
    FreeRubberShape();
  }
  EndPointerDrag();
}

void TkaContainerPanel::KeyDown(uint16_t& Key, TShiftState Shift) {
  TCustomPanel::KeyDown(Key, Shift);
  if (FCtrlList->Count() == 0) return;
  if (Key == VK_ESCAPE) {
    FDragFlag = false;
    // An element's own drag ends here too; otherwise it would follow the pointer with no
    // button held once the capture is gone.
    for (TkaBaseDragResize* e : *FCtrlList) e->CancelDrag();
    FreeRubberShape();
    // Whichever control confined the pointer or holds the capture lets go.
    EndPointerDrag();
    UserChanged({});
    return;
  }
  if (Key != VK_LEFT && Key != VK_UP && Key != VK_RIGHT && Key != VK_DOWN) return;
  const int s = GridStep();
  Screen->SetCursor(crDefault);
  int dX = 0, dY = 0, dW = 0, dH = 0;
  const bool resize = Shift.Contains(ssShift);
  switch (Key) {
    case VK_LEFT: (resize ? dW : dX) = -s; break;
    case VK_RIGHT: (resize ? dW : dX) = s; break;
    case VK_UP: (resize ? dH : dY) = -s; break;
    case VK_DOWN: (resize ? dH : dY) = s; break;
    default: break;
  }
  const TRect r = SelectedCtrlsRect();
  const int w = static_cast<int>(std::llabs(static_cast<long long>(r.Right) - r.Left));
  const int h = static_cast<int>(std::llabs(static_cast<long long>(r.Bottom) - r.Top));
  const TkaUserChange change{true, Key, Shift};
  UserChanging(change);
  NudgeSelectedCtrls(r.Left, r.Top, w, h, dX, dY, dW, dH);
  UserChanged(change);
}

void TkaContainerPanel::NudgeSelectedCtrls(int ALeft, int ATop, int AWidth, int AHeight, int dX, int dY, int dW,
                                           int dH) {
  const int s = GridStep();
  const int m = 10 * s;
  const long long l = ALeft, t = ATop, w = AWidth, h = AHeight;
  ForEachEntry(*FCtrlList, 0, [&](TkaBaseDragResize* e) {
    if (!e->Selected()) return;
    // Leftward moves stop once the selection's right edge has passed x = 10; the zero holds
    // for the elements that follow.
    if (dX < 0 && l + w - 10 < 0) dX = 0;
    // Near the right edge the content scrolls instead; L is not updated, so it scrolls once per
    // selected element.
    if (dX > 0 && l + 30 > Width()) ScrollBy(-std::abs(dX), 0);
    const int newLeft = e->Left() + dX;
    if (dY < 0 && t + h - 10 < 0) dY = 0;
    if (dY > 0 && t + 30 > Height()) ScrollBy(0, -std::abs(dY));
    const int newTop = e->Top() + dY;
    int newWidth = e->Width() + dW;
    if (m >= newWidth) newWidth = m;
    int newHeight = e->Height() + dH;
    if (m >= newHeight) newHeight = m;
    e->SetBounds(newLeft, newTop, newWidth, newHeight);
  });
}

void TkaContainerPanel::DoContextPopup(TPoint MousePos, bool& Handled) {
  TCustomPanel::DoContextPopup(MousePos, Handled);
  TPopupMenu* menu = PopupMenu();
  if (!menu) return;
  menu->SetAutoPopup(false);
  bool hit = false;
  int n = 0;
  for (TkaBaseDragResize* e : *FCtrlList) {
    if (PtInResizeCtrl(MousePos.X, MousePos.Y, e)) hit = true;
    if (e->Selected()) ++n;
  }
  // The menu belongs to a multiple selection.
  if (hit && n >= 2) {
    TPoint p = ClientToScreen(MousePos);
    menu->Popup(p.X, p.Y);
  } else {
    Handled = true;
  }
}

// ---- arrangement ----
//
// The element's BringToFront and SendToBack, and right alignment, run the message pump; a
// message handled there may delete entries. The frees are held until the operation ends, and
// every entry is looked up again before it is touched.

int TkaContainerPanel::TopSingleSelectedIndex() const {
  for (int i = FCtrlList->Count() - 1; i >= 0; --i) {
    TkaBaseDragResize* e = FCtrlList->Items(i);
    if (e->Selected() && !e->Mousethrough()) return i;
  }
  return -1;
}

// The entry a z-order call acts on: AIndex itself, or for a negative one the topmost singly
// selected element; -1 when there is none.
int TkaContainerPanel::ZOrderTarget(int AIndex) const {
  if (AIndex < 0) return TopSingleSelectedIndex();
  return AIndex < FCtrlList->Count() ? AIndex : -1;
}

void TkaContainerPanel::BringToFrontCtrl(int AIndex) {
  const int index = ZOrderTarget(AIndex);
  if (index < 0) return;
  TkaBaseDragResize* e = FCtrlList->Items(index);
  TkaCtrlList::THold hold(FCtrlList.get());
  e->BringToFront(nullptr);
  const int cur = FCtrlList->IndexOf(e);
  if (cur >= 0) FCtrlList->Move(cur, FCtrlList->Count() - 1);
}

void TkaContainerPanel::SendToBackCtrl(int AIndex) {
  const int index = ZOrderTarget(AIndex);
  if (index < 0) return;
  TkaBaseDragResize* e = FCtrlList->Items(index);
  TkaCtrlList::THold hold(FCtrlList.get());
  e->SendToBack(nullptr);
  const int cur = FCtrlList->IndexOf(e);
  if (cur >= 0) FCtrlList->Move(cur, 0);
}

void TkaContainerPanel::RestackCtrls() {
  const int n = FCtrlList->Count();
  const std::vector<TkaBaseDragResize*> meant(FCtrlList->begin(), FCtrlList->end());
  TkaCtrlList::THold hold(FCtrlList.get());
  for (int i = 0; i < n; ++i) {
    TkaBaseDragResize* e = i < FCtrlList->Count() ? FCtrlList->Items(i) : nullptr;
    if (e != meant[i]) {
      // Entries left the list inside the pump: go on with the element meant, if it is still there.
      e = meant[i];
      if (!FCtrlList->Contains(e)) continue;
    }
    e->BringToFront(nullptr);
  }
}

void TkaContainerPanel::SetZOrderCtrl(int OldIndex, int NewIndex) {
  const int count = FCtrlList->Count();
  if (OldIndex < 0 || OldIndex >= count || NewIndex < -1 || NewIndex >= count) return;
  if (NewIndex == -1) NewIndex = count - 1;
  if (OldIndex == NewIndex) return;
  FCtrlList->Move(OldIndex, NewIndex);
  RestackCtrls();
}

void TkaContainerPanel::SetZOrderCtrl(TkaBaseDragResize* ACtrl, int NewIndex) {
  const int count = FCtrlList->Count();
  if (!ACtrl || NewIndex < -1 || NewIndex >= count) return;
  const int cur = FCtrlList->IndexOf(ACtrl);
  if (cur < 0) return;
  if (NewIndex == -1) NewIndex = count - 1;
  if (cur == NewIndex) return;
  FCtrlList->Move(cur, NewIndex);
  RestackCtrls();
}

void TkaContainerPanel::AlignSelectedCtrls(TAlign AType) {
  if (AType == alNone || AType == alClient) return;
  const TRect r = SelectedCtrlsRect();
  const int n = FCtrlList->Count();
  const std::vector<TkaBaseDragResize*> meant(FCtrlList->begin(), FCtrlList->end());
  TkaCtrlList::THold hold(FCtrlList.get());
  for (int i = 0; i < n; ++i) {
    TkaBaseDragResize* e = meant[i];
    // Deleted inside an earlier pump: held, not freed, but no longer ours to move.
    if (FCtrlList->Contains(e) && e->Selected() && e->Visible()) {
      switch (AType) {
        case alTop: e->SetTop(r.Top); break;
        case alBottom: e->SetTop(r.Bottom - e->Height()); break;
        case alLeft: e->SetLeft(r.Left); break;
        case alRight: e->SetLeft(r.Right - e->Width()); break;
        case alCustom: e->SetLeft(r.Left + (r.Right - r.Left - e->Width()) / 2); break;
        default: break;
      }
    }
    if (AType == alRight) {
      Application->ProcessMessages();
      ka::Sleep(1);
    }
  }
}

void TkaContainerPanel::CascadeSelectedCtrls(int ADistance) {
  int k = 0;
  ForEachEntry(*FCtrlList, 0, [&](TkaBaseDragResize* e) {
    if (!e->Selected() || !e->Visible()) return;
    e->SetLeft(k * ADistance);
    e->SetTop(k * ADistance);
    ++k;
  });
}

// ---- snapshot ----

std::unique_ptr<TGPBitmap> TkaContainerPanel::GPBitmapFromSelectedCtrls() {
  if (FCtrlList->SelCount() == 0) return nullptr;
  const TRect r = SelectedCtrlsRect();
  const long long w = static_cast<long long>(r.Right) - r.Left;
  const long long h = static_cast<long long>(r.Bottom) - r.Top;
  if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX) return nullptr;
  TGPBitmap bmp(static_cast<int>(w), static_cast<int>(h), PixelFormat32bppARGB);
  if (!bmp.Native()) return nullptr;
  ForEachEntry(*FCtrlList, 0, [&](TkaBaseDragResize* e) {
    // Lower entries first, so that higher ones are drawn over them.
    if (e->Visible() && (e->Selected() || e->DispOnly())) e->DrawRoutine(nullptr, &bmp, e->Left() - r.Left, e->Top() - r.Top);
  });
  return bmp.Clone();
}

TRect TkaContainerPanel::UnzoomedBounds(const TkaBaseDragResize* AElement) const {
  if (!AElement) return TRect();
  const int O = FZoomOriginValue;
  const int C = FZoomCurrensValue;
  const int L = AElement->Left(), T = AElement->Top();
  if (C == O) return TRect(L, T, L + AElement->Width(), T + AElement->Height());
  // As SetZoomValue(100) rescales: the size from the old position, then the position.
  const int w = MulDiv(L + AElement->Width(), O, C) - MulDiv(L, O, C);
  const int h = MulDiv(T + AElement->Height(), O, C) - MulDiv(T, O, C);
  const int left = ScalePosition(L, O, C);
  const int top = ScalePosition(T, O, C);
  return TRect(left, top, left + w, top + h);
}

bool TkaContainerPanel::UnzoomedAntiAliasing(const TkaBaseDragResize* AElement) const {
  // Going back to 100 switches smoothing on only for an element whose zoom value changes.
  return AElement && (AElement->ZoomValue() == 100 ? AElement->AntiAliasing() : true);
}

std::unique_ptr<TGPBitmap> TkaContainerPanel::GPBitmapUnzoomed(TkaBaseDragResize* AElement) {
  if (!AElement) return nullptr;
  const TRect r = UnzoomedBounds(AElement);
  if (r.Width() <= 0 || r.Height() <= 0) return nullptr;
  auto bmp = std::make_unique<TGPBitmap>(r.Width(), r.Height(), PixelFormat32bppARGB);
  if (bmp->GetLastStatus() != Ok || !bmp->Native()) return nullptr;
  AElement->DrawRoutineAtSize(bmp.get(), 0, 0, r.Width(), r.Height(), UnzoomedAntiAliasing(AElement));
  return bmp;
}

std::unique_ptr<TGPBitmap> TkaContainerPanel::GPBitmapFromSelectedCtrlsUnzoomed() {
  if (FCtrlList->SelCount() == 0) return nullptr;
  // The same union as SelectedCtrlsRect's, so that at zoom 100 both give the same picture.
  TRect r(INT_MAX, INT_MAX, 0, 0);
  for (TkaBaseDragResize* e : *FCtrlList) {
    if (!e->Selected()) continue;
    const TRect b = UnzoomedBounds(e);
    r.Left = std::min(r.Left, b.Left);
    r.Top = std::min(r.Top, b.Top);
    r.Right = std::max(r.Right, b.Right);
    r.Bottom = std::max(r.Bottom, b.Bottom);
  }
  const long long w = static_cast<long long>(r.Right) - r.Left;
  const long long h = static_cast<long long>(r.Bottom) - r.Top;
  if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX) return nullptr;
  auto bmp = std::make_unique<TGPBitmap>(static_cast<int>(w), static_cast<int>(h), PixelFormat32bppARGB);
  if (bmp->GetLastStatus() != Ok || !bmp->Native()) return nullptr;
  ForEachEntry(*FCtrlList, 0, [&](TkaBaseDragResize* e) {
    if (!e->Visible() || !(e->Selected() || e->DispOnly())) return;
    const TRect b = UnzoomedBounds(e);
    e->DrawRoutineAtSize(bmp.get(), b.Left - r.Left, b.Top - r.Top, b.Width(), b.Height(), UnzoomedAntiAliasing(e));
  });
  return bmp;
}

void TkaContainerPanel::BitmapFromSelectedCtrls(TBitmap* ABitmap) {
  if (!ABitmap) return;
  std::unique_ptr<TGPBitmap> snapshot = GPBitmapFromSelectedCtrls();
  if (!snapshot) return;
  CLSID clsid;
  if (GetEncoderClsid("image/bmp", clsid) < 0) return;
  // Encoded in memory: no file in a folder that others can write to.
  TBytesStream stream;
  if (snapshot->Save(stream, clsid) != Ok) return;
  stream.SetPosition(0);
  ABitmap->LoadFromStream(stream);
}

}  // namespace ka
