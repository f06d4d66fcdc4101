// Internal: shared state of the framework's implementation (input routing, posted messages,
// instrumentation for the test driver). Included only by platform sources.
#pragma once

#include <QPointer>
#include <QWidget>
#include <exception>
#include <unordered_map>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"

namespace ka {

struct TWindowImpl {
  QPointer<QWidget> Widget;
  bool Owned = true;  // deleted with the control
  ~TWindowImpl();
};

namespace internal {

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

// Delivers pending posted messages in posting order (also those posted meanwhile).
void DeliverPostedMessages();
int PendingMessages(HWND AWnd);

// Input entry points used by the native window and the test driver. Positions are in the
// window's client coordinates; AGlobal is the screen position.
enum class TMouseKind { Down, Move, Up, DoubleClick };
void RouteMouse(TWinControl* AWindow, TMouseKind AKind, TMouseButton AButton, TShiftState AShift, TPoint APos);
void RouteKey(TWinControl* AWindow, uint16_t AKey, TShiftState AShift);
void ControlDestroyed(TControl* AControl);
void ApplyCursor(TWinControl* AWindow);
TCursor CursorShown(TWinControl* AWindow);

// Pointer confinement applied to a screen position.
TPoint ConfinePoint(TPoint AScreen);

// Instrumentation.
// Opening this path for reading fails with OpenFailureErrno (set by the test driver).
extern String OpenFailurePath;
extern int OpenFailureErrno;
extern std::unordered_map<const TControl*, int> PaintCounts;
extern std::unordered_map<const TControl*, int> InvalidateCounts;

QWidget* WidgetOf(TWinControl* AControl);
// Every form that exists.
std::vector<TCustomForm*>& AllForms();
Qt::CursorShape CursorShape(TCursor ACursor);

}  // namespace internal
}  // namespace ka
