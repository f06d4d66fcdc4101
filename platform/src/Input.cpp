// Input routing: pointer events to the capturing control or the one under the pointer, clicks and
// context requests, keys to the focused window, the cursor shown, and the pointer's confinement.
#include <algorithm>

#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/src/Internal.h"
#include "platform/src/Native.h"

namespace ka {

namespace internal {

namespace {

TPoint WindowOrigin(TControl* AControl) {
  // Offset from the control's own coordinates to its window's client coordinates.
  return AControl->IsWindowed() ? TPoint(0, 0) : TPoint(AControl->Left(), AControl->Top());
}

// A control without its own window lives in its parent's; the result is null when such a control
// has no parent.
TWinControl* WindowOf(TControl* AControl) {
  return AControl->IsWindowed() ? static_cast<TWinControl*>(AControl) : AControl->Parent();
}

// Converts a client position of AWindow into AControl's coordinates.
TPoint ToControl(TWinControl* AWindow, TControl* AControl, TPoint APos) {
  TWinControl* w = WindowOf(AControl);
  TPoint p = APos;
  // The target can sit in another window than the one that got the event, as when it holds the
  // capture; screen coordinates are the common ground between the two.
  if (w && w != AWindow) p = w->ScreenToClient(AWindow->ClientToScreen(APos));
  TPoint o = WindowOrigin(AControl);
  // For a windowless control at (40, 10), the window position (45, 12) becomes (5, 2).
  return TPoint(p.X - o.X, p.Y - o.Y);
}

// Offers the request to the child at the position first, then to the window and up through its
// parents, until a handler claims it or a popup menu is shown.
void ContextMenu(TWinControl* AWindow, TPoint APos) {
  bool handled = false;
  auto offer = [&](TControl* c, TPoint p) {
    c->DoContextPopup(p, handled);
    if (!handled && c->PopupMenu() && c->PopupMenu()->AutoPopup()) {
      TPoint s = c->ClientToScreen(p);
      c->PopupMenu()->Popup(s.X, s.Y);
      handled = true;
    }
  };
  if (TControl* c = AWindow->ControlAtPos(APos)) offer(c, TPoint(APos.X - c->Left(), APos.Y - c->Top()));
  TWinControl* w = AWindow;
  TPoint p = APos;
  while (!handled && w) {
    offer(w, p);
    // Must run before w moves up, since the position is still relative to w here.
    if (w->Parent()) p = w->ClientToParent(p);
    w = w->Parent();
  }
}

}  // namespace

// Right and bottom edges are exclusive: with Left 100 and Right 200, an X of 250 becomes 199. An
// empty rectangle confines nothing, as std::clamp needs a low bound no greater than the high one.
TPoint ConfinePoint(TPoint AScreen) {
  const std::optional<TRect>& clip = State().Clip;
  if (!clip || clip->IsEmpty()) return AScreen;
  return TPoint(std::clamp(AScreen.X, clip->Left, clip->Right - 1), std::clamp(AScreen.Y, clip->Top, clip->Bottom - 1));
}

void RouteMouse(TWinControl* AWindow, TMouseKind AKind, TMouseButton AButton, TShiftState AShift, TPoint APos) {
  SafeCall([&] {
    // A reference, so the checks after a handler see a capture that the handler released or
    // changed.
    TControl*& capture = State().Capture;
    TControl* target = capture;
    if (!target) {
      target = AWindow->ControlAtPos(APos);
      if (!target) target = AWindow;
    }
    TPoint p = ToControl(AWindow, target, APos);
    switch (AKind) {
      case TMouseKind::Down:
      case TMouseKind::DoubleClick:
        // Taken before MouseDown, so the handler can already release it.
        if (AButton == mbLeft && !capture && target->ControlStyle().Contains(csCaptureMouse)) capture = target;
        target->MouseDown(AButton, AShift, p.X, p.Y);
        if (AKind == TMouseKind::DoubleClick && target->OnDblClick) target->OnDblClick(target);
        break;
      case TMouseKind::Move:
        State().Hover = target;
        target->MouseMove(AShift, p.X, p.Y);
        break;
      case TMouseKind::Up: {
        // Settled before MouseUp, whose handler may change the capture or the control's size. A
        // press released outside the control is no click.
        bool clicked = AButton == mbLeft && capture == target && target->ControlStyle().Contains(csClickEvents) &&
                       target->ClientRect().Normalized().Contains(p);
        target->MouseUp(AButton, AShift, p.X, p.Y);
        // Dropped before Click, so whatever the click handler opens starts without a capture.
        if (AButton == mbLeft && capture == target) capture = nullptr;
        if (clicked) target->Click();
        if (AButton == mbRight) ContextMenu(AWindow, APos);
        break;
      }
    }
  });
  // Outside SafeCall, so it also runs after a handler has thrown.
  ApplyCursor(AWindow);
  // Messages posted by the handler go before any later input.
  DeliverPostedMessages();
}

void RouteKey(TWinControl* AWindow, uint16_t AKey, TShiftState AShift) {
  SafeCall([&] {
    uint16_t key = AKey;
    AWindow->KeyDown(key, AShift);
  });
  ApplyCursor(AWindow);
  DeliverPostedMessages();
}

// The screen-wide cursor wins, then that of the capturing or else the hovered control if it
// belongs to this window, then the window's own; crDefault passes the choice on.
TCursor CursorShown(TWinControl* AWindow) {
  if (Screen && Screen->Cursor() != crDefault) return Screen->Cursor();
  const TFrameworkState& s = State();
  TControl* c = s.Capture ? s.Capture : s.Hover;
  if (c && WindowOf(c) == AWindow && c->Cursor() != crDefault) return c->Cursor();
  return AWindow ? AWindow->Cursor() : crDefault;
}

void ApplyCursor(TWinControl* AWindow) { native::SetWindowCursor(AWindow, CursorShown(AWindow)); }

}  // namespace internal

using namespace internal;

bool ClipCursor(const TRect* ARect) {
  TFrameworkState& s = State();
  if (ARect) {
    // Stored normalized, which ConfinePoint relies on for its bounds.
    s.Clip = ARect->Normalized();
    TPoint pos = native::CursorPos();
    TPoint c = ConfinePoint(pos);
    // Brings a pointer that is already outside into the rectangle at once.
    if (c != pos) native::SetCursorPos(c);
  } else {
    s.Clip.reset();
  }
  return true;
}

bool GetClipCursor(TRect& ARect) {
  const std::optional<TRect>& clip = State().Clip;
  if (!clip) return false;
  ARect = *clip;
  return true;
}

bool GetWindowRect(HWND AWnd, TRect& ARect) { return native::WindowRect(AWnd, ARect); }

// A button release that follows makes no click, because RouteMouse requires the target to still
// hold the capture.
bool ReleaseCapture() {
  State().Capture = nullptr;
  return true;
}

TControl* GetCaptureControl() { return State().Capture; }

}  // namespace ka
