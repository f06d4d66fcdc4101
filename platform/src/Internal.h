// Internal: the framework's state, the entry points its sources share (input routing, posted
// messages) and the one door to the classes' internals.
// Included only by platform sources; free of Qt.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"

namespace ka::internal {

// Runs a piece of our code called from the toolkit: an exception that leaves it goes to the
// application's default error handler, never into the toolkit's event loop.
template <typename F>
void SafeCall(F&& AFunc) {
  try {
    AFunc();
  } catch (const std::exception& e) {
    if (Application) Application->HandleException(e);
  } catch (...) {
    if (Application) Application->HandleException(Exception("Unknown error"));
  }
}

struct TPosted {
  HWND Target;
  TMessage Message;
};

class TTestHooks;
class TWaker;  // wakes the toolkit's loop for posted messages; defined with the native window

// What the framework keeps between calls. Owned by the application object: it is born and dies
// with the application. The control pointers are weak: ControlDestroyed clears them.
struct TFrameworkState {
  TFrameworkState();
  ~TFrameworkState();

  std::deque<TPosted> Posted;
  bool WakePending = false;
  std::unique_ptr<TWaker> Waker;  // made with the first posted message

  TControl* Capture = nullptr;
  TControl* Hover = nullptr;  // control under the pointer at the last move
  std::optional<TRect> Clip;  // pointer confinement (screen coordinates), none while free

  std::vector<TCustomForm*> Forms;  // every form that exists
  TScreen Screen;

  TDialogRunner* Runner = nullptr;               // replaces the toolkit's dialogs while set
  std::unique_ptr<TDialogRunner> NativeDialogs;  // the toolkit's dialogs, made when first needed

  TTestHooks* Hooks = nullptr;  // set only by the test driver
  // The X display the clipboard is read from, whatever the toolkit's platform; set only by the
  // test driver.
  String ClipboardDisplay;
  // Takes the data of a drag out (the toolkit's mime data, which it then owns) instead of the
  // toolkit's drag, which would wait for a drop; set only by the test driver.
  std::function<void(void* AMimeData)> CatchDrag;
};

// The running application's state; raises when there is no application.
TFrameworkState& State();

// Clears every weak reference to a control that is being freed.
void ControlDestroyed(TControl* AControl);

// Delivers pending posted messages in posting order (also those posted meanwhile).
void DeliverPostedMessages();
int PendingMessages(HWND AWnd);

// Input entry points used by the native window and the test driver. Positions are in the
// window's client coordinates.
enum class TMouseKind { Down, Move, Up, DoubleClick };
void RouteMouse(TWinControl* AWindow, TMouseKind AKind, TMouseButton AButton, TShiftState AShift, TPoint APos);
void RouteKey(TWinControl* AWindow, uint16_t AKey, TShiftState AShift);
void ApplyCursor(TWinControl* AWindow);
TCursor CursorShown(TWinControl* AWindow);

// Pointer confinement applied to a screen position.
TPoint ConfinePoint(TPoint AScreen);

// The framework's access to what the classes keep private.
struct TAccess {
  static void SetParentField(TControl& AControl, TWinControl* AParent) { AControl.SetParentField(AParent); }
  static void ShiftBy(TControl& AControl, int DeltaX, int DeltaY) { AControl.ShiftBy(DeltaX, DeltaY); }
  static void InsertControl(TWinControl& AParent, TControl* AControl) { AParent.InsertControl(AControl); }
  static void RemoveControl(TWinControl& AParent, TControl* AControl) { AParent.RemoveControl(AControl); }
  // A graphic child's bounds or visibility changed.
  static void ChildChanged(TWinControl& AParent, TControl* AControl) { AParent.GridFile(AControl); }
  static void MoveGraphicControl(TWinControl& AParent, TControl* AControl, bool AToFront) {
    AParent.MoveGraphicControl(AControl, AToFront);
  }
  static void PaintControls(TWinControl& AControl, TCanvas* ACanvas, const TRect& ADirty) {
    AControl.PaintControls(ACanvas, ADirty);
  }
  static int BorderWidth(const TWinControl& AControl) { return AControl.BorderWidthNonClient(); }
  static TWindowImpl* Impl(const TWinControl& AControl) { return AControl.FImpl.get(); }
  static TCanvasImpl* Impl(const TCanvas& ACanvas) { return ACanvas.Impl(); }
  static void ControlDestroying(TCustomForm& AForm, TControl* AControl) { AForm.ControlDestroying(AControl); }
  // The focus moved to AControl by the toolkit (Tab, a click on a button).
  static void FocusMoved(TCustomForm& AForm, TWinControl* AControl) { AForm.FActiveControl = AControl; }
  static TFrameworkState& State(TApplication& AApplication);
};

}  // namespace ka::internal
