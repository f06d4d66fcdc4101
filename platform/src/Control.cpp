// TControl and TGraphicControl: bounds, visibility, colour, stacking, messages and mouse events,
// and what a freed control leaves behind.
#include <algorithm>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/src/Internal.h"
#include "platform/src/Native.h"
#include "platform/src/TestHooks.h"

namespace ka {

namespace internal {

// Holds the state of a control and turns each change of it into repainting, realigning or a
// message. Setters return early when the value is the same, store it, and then go to the parent,
// which does the repainting and alignment for graphic controls. Messages run from Perform through
// WndProc to DefaultHandler, where visibility and colour changes become repaints. Capture, hover
// and posted messages sit in the shared State() as plain pointers, so a control must be cleared
// from there while it is being destroyed.
void ControlDestroyed(TControl* AControl) {
  if (TTestHooks* h = TestHooks()) h->OnControlDestroyed(AControl);
  // A control that outlives the application has nothing else left to clear.
  if (!Application) return;
  TFrameworkState& s = State();
  for (TCustomForm* f : s.Forms) TAccess::ControlDestroying(*f, AControl);
  if (s.Capture == AControl) s.Capture = nullptr;
  if (s.Hover == AControl) s.Hover = nullptr;
  s.Posted.erase(std::remove_if(s.Posted.begin(), s.Posted.end(), [&](const TPosted& m) { return m.Target == AControl; }),
                 s.Posted.end());
}

}  // namespace internal

using namespace internal;

// ---------------- TControl ----------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
  if (FParent) TAccess::RemoveControl(*FParent, this);
  FParent = nullptr;
  ControlDestroyed(this);
}

void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (FParent) TAccess::RemoveControl(*FParent, this);
  if (AParent) TAccess::InsertControl(*AParent, this);
}

void TControl::StoreBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  if (FParent && !IsWindowed()) TAccess::ChildChanged(*FParent, this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  const bool graphic = !IsWindowed();
  // Taken before StoreBounds overwrites the fields. Normalized, since a width or height may be
  // negative.
  const TRect before = BoundsRect().Normalized();
  StoreBounds(ALeft, ATop, AWidth, AHeight);
  if (graphic) {
    // The area left and the area taken; a small move repaints them as one.
    const TRect after = BoundsRect().Normalized();
    TRect common;
    // With an overlap one rectangle covers both places: a move from 0..10 to 5..15 repaints 0..15
    // once. Without one the two areas are repainted separately, so the gap between them is left
    // alone.
    if (FVisible && FParent && IntersectRect(common, before, after)) {
      if (TTestHooks* h = TestHooks()) h->OnInvalidate(this);
      FParent->InvalidateRect(TRect(std::min(before.Left, after.Left), std::min(before.Top, after.Top),
                                    std::max(before.Right, after.Right), std::max(before.Bottom, after.Bottom)));
    } else {
      if (FVisible && FParent) {
        if (TTestHooks* h = TestHooks()) h->OnInvalidate(this);
        FParent->InvalidateRect(before);
      }
      Invalidate();
    }
  }
  BoundsChanged();
  // Realign may set the bounds of this control again; the comparison at the top ends that round
  // once they no longer change.
  if (FAlign != alNone && FParent) FParent->Realign();
}

void TControl::ChangeScale(int M, int D) {
  // Both edges are scaled and then subtracted, so edges that touch before scaling get the same
  // rounded number. Left 10, Width 10, M 3 and D 2 give 30 - 15 = 15; the position itself is kept.
  int w = MulDiv(FLeft + FWidth, M, D) - MulDiv(FLeft, M, D);
  int h = MulDiv(FTop + FHeight, M, D) - MulDiv(FTop, M, D);
  SetBounds(FLeft, FTop, w, h);
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (FParent && !IsWindowed()) TAccess::ChildChanged(*FParent, this);
  VisibleChanged();
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0, 0);
  if (FAlign != alNone && FParent) FParent->Realign();
}

void TControl::VisibleChanged() {}

void TControl::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  // A graphic control has no window of its own, so its cursor is applied to the parent's.
  if (TWinControl* w = IsWindowed() ? static_cast<TWinControl*>(this) : FParent) ApplyCursor(w);
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  FAlign = Value;
  if (FParent) FParent->Realign();
}

void TControl::SetColor(TColor Value) {
  // An equal colour still goes on while FParentColor is set, because choosing a colour must end
  // the following of the parent.
  if (FColor == Value && !FParentColor) return;
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  if (Value && FParent) {
    FColor = FParent->Color();
    Invalidate();
  }
}

void TControl::ColorChanged() {}

void TControl::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Invalidate();
}

void TControl::BringToFront() {
  if (FParent) TAccess::MoveGraphicControl(*FParent, this, true);
}

void TControl::SendToBack() {
  if (FParent) TAccess::MoveGraphicControl(*FParent, this, false);
}

TPoint TControl::ClientToScreen(TPoint APoint) const {
  if (IsWindowed()) return native::MapToScreen(static_cast<const TWinControl*>(this), APoint);
  if (!FParent) return APoint;
  return FParent->ClientToScreen(ClientToParent(APoint));
}

TPoint TControl::ScreenToClient(TPoint APoint) const {
  if (IsWindowed()) return native::MapFromScreen(static_cast<const TWinControl*>(this), APoint);
  if (!FParent) return APoint;
  TPoint p = FParent->ScreenToClient(APoint);
  return TPoint(p.X - FLeft, p.Y - FTop);
}

void TControl::Invalidate() {
  if (!FVisible || !FParent) return;
  if (TTestHooks* h = TestHooks()) h->OnInvalidate(this);
  FParent->InvalidateRect(BoundsRect().Normalized());
}

void TControl::Update() {
  TWinControl* w = IsWindowed() ? static_cast<TWinControl*>(this) : FParent;
  native::RepaintNow(w);
}

LRESULT TControl::Perform(uint32_t AMsg, WPARAM AWParam, LPARAM ALParam) {
  TMessage m;
  m.Msg = AMsg;
  m.WParam = AWParam;
  m.LParam = ALParam;
  WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) { DefaultHandler(Message); }

void TControl::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case CM_HITTEST:
      Message.Result = 1;
      break;
    case CM_VISIBLECHANGED:
      // Repaint the area the control takes or leaves.
      if (FParent && !IsWindowed()) {
        // Goes to the parent directly, since Invalidate returns for a control that has just been
        // hidden and its old area would stay on screen.
        if (TTestHooks* h = TestHooks()) h->OnInvalidate(this);
        FParent->InvalidateRect(BoundsRect().Normalized());
      }
      break;
    case CM_COLORCHANGED:
      ColorChanged();
      Invalidate();
      break;
    default:
      break;
  }
}

bool TControl::MouseCapture() const { return State().Capture == this; }

void TControl::SetMouseCapture(bool Value) {
  // A reference, so the assignments below change the shared state. Releasing clears it only when
  // this control holds the capture; another control's capture is left alone.
  TControl*& capture = State().Capture;
  if (Value)
    capture = this;
  else if (capture == this)
    capture = nullptr;
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
  if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

TCustomForm* GetParentForm(TControl* AControl) {
  TControl* c = AControl;
  while (c && c->Parent()) c = c->Parent();
  // Gives null for a null control and for a topmost parent that is not a form.
  return dynamic_cast<TCustomForm*>(c);
}

// ---------------- TGraphicControl ----------------

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}
TGraphicControl::~TGraphicControl() = default;

}  // namespace ka
