#include "components/kaContainerPanel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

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

void TkaCtrlList::Notify(TkaBaseDragResize* const& Item, TCollectionNotification Action) {
  TList<TkaBaseDragResize*>::Notify(Item, Action);
  switch (Action) {
    case cnAdded: {
      TkaBaseDragResize* item = Item;
      const int n = Count();
      for (int i = n - 2; i >= 0; --i) {
        if (Items(i) == item) {
          // Registered again: the earlier entry goes, so the element only moves to the end.
          Extract(item);
          return;
        }
      }
      // Only those selected now change.
      for (TkaBaseDragResize* e : TkaBaseDragResize::FlaggedIn(begin(), end() - 1)) e->SetSelected(false);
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
  if (FRubberShape) {
    TShape* shape = FRubberShape;
    FRubberShape = nullptr;
    delete shape;
  }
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
      TCustomPanel::WndProc(Message);
  }
}

void TkaContainerPanel::WMGetDlgCode(TMessage& Message) {
  TCustomPanel::WndProc(Message);
  Message.Result = DLGC_WANTARROWS;
}

void TkaContainerPanel::WMAddResizeCtrl(TMessage& Message) {
  if (!FCtrlList) return;
  // WParam may name an element freed since it posted: only a current child is looked at.
  const void* named = reinterpret_cast<const void*>(Message.WParam);
  if (!TkaBaseDragResize::Exists(named)) return;
  auto* element = static_cast<TkaBaseDragResize*>(const_cast<void*>(named));
  if (element->Parent() != this) return;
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
  for (TkaBaseDragResize* e : TkaBaseDragResize::FlaggedIn(FCtrlList->begin(), FCtrlList->end())) {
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
  for (TkaBaseDragResize* e : TkaBaseDragResize::FlaggedIn(FCtrlList->begin(), FCtrlList->end()))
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
    const int n = FCtrlList->Count();
    for (int i = 0; i < n && i < FCtrlList->Count(); ++i) {
      TkaBaseDragResize* e = FCtrlList->Items(i);
      e->ChangeScale(O, C);
      e->SetZoomValue(FZoomValue);
      e->SetLeft(ScalePosition(e->Left(), O, C));
      e->SetTop(ScalePosition(e->Top(), O, C));
    }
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
  const int n = FCtrlList->Count();
  for (int i = std::max(first, 0); i < n && i < FCtrlList->Count(); ++i) {
    TkaBaseDragResize* e = FCtrlList->Items(i);
    e->ChangeScale(C, B);
    e->SetLeft(ScalePosition(e->Left(), C, B));
    e->SetTop(ScalePosition(e->Top(), C, B));
    e->SetZoomValue(FZoomValue);
    if (e->Selected()) {
      // Lays the grab handles out anew at the new size.
      e->SetSelected(false);
      e->SetSelected(true);
    }
  }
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
  bool anyThrough = false;
  for (TkaBaseDragResize* e : TkaBaseDragResize::FlaggedIn(FCtrlList->begin(), FCtrlList->end()))
    if (e->Mousethrough()) {
      anyThrough = true;
      break;
    }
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
    DeSelectAllCtrls();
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
    const int n = FCtrlList->Count();
    for (int i = 0; i < n && i < FCtrlList->Count(); ++i) {
      TkaBaseDragResize* e = FCtrlList->Items(i);
      if (e->Selected()) e->SetBounds(e->Left() + dx, e->Top() + dy, e->Width(), e->Height());
    }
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
  int a = FZoomCurrensValue / FZoomOriginValue;
  if (a < 1) a = 1;
  FDragFlag = false;
  if (FPtInAnyCtrlRect) {
    const int n = FCtrlList->Count();
    for (int i = 0; i < n && i < FCtrlList->Count(); ++i) {
      TkaBaseDragResize* e = FCtrlList->Items(i);
      if (e->Selected()) e->SetBounds(a * (e->Left() / a), a * (e->Top() / a), e->Width(), e->Height());
    }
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
    TShape* shape = FRubberShape;
    FRubberShape = nullptr;
    delete shape;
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
    if (FRubberShape) {
      TShape* shape = FRubberShape;
      FRubberShape = nullptr;
      delete shape;
    }
    // Whichever control confined the pointer or holds the capture lets go.
    EndPointerDrag();
    UserChanged({});
    return;
  }
  if (Key != VK_LEFT && Key != VK_UP && Key != VK_RIGHT && Key != VK_DOWN) return;
  int s = FZoomCurrensValue / 100;
  if (s < 1) s = 1;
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
  int s = FZoomCurrensValue / 100;
  if (s < 1) s = 1;
  const int m = 10 * s;
  const long long l = ALeft, t = ATop, w = AWidth, h = AHeight;
  const int n = FCtrlList->Count();
  for (int i = 0; i < n && i < FCtrlList->Count(); ++i) {
    TkaBaseDragResize* e = FCtrlList->Items(i);
    if (!e->Selected()) continue;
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
  }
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
  const int n = FCtrlList->Count();
  for (int i = 0; i < n && i < FCtrlList->Count(); ++i) {
    TkaBaseDragResize* e = FCtrlList->Items(i);
    if (!e->Selected() || !e->Visible()) continue;
    e->SetLeft(k * ADistance);
    e->SetTop(k * ADistance);
    ++k;
  }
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
  const int n = FCtrlList->Count();
  for (int i = 0; i < n && i < FCtrlList->Count(); ++i) {
    TkaBaseDragResize* e = FCtrlList->Items(i);
    // Lower entries first, so that higher ones are drawn over them.
    if (e->Visible() && (e->Selected() || e->DispOnly())) e->DrawRoutine(nullptr, &bmp, e->Left() - r.Left, e->Top() - r.Top);
  }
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
  const int n = FCtrlList->Count();
  for (int i = 0; i < n && i < FCtrlList->Count(); ++i) {
    TkaBaseDragResize* e = FCtrlList->Items(i);
    if (!e->Visible() || !(e->Selected() || e->DispOnly())) continue;
    const TRect b = UnzoomedBounds(e);
    e->DrawRoutineAtSize(bmp.get(), b.Left - r.Left, b.Top - r.Top, b.Width(), b.Height(), UnzoomedAntiAliasing(e));
  }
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
