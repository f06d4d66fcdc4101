// Internal: the native primitives, the only way the control classes reach the toolkit. Positions
// and rectangles are in the control's client coordinates unless said otherwise; a control whose
// window does not exist (or is gone) is left alone. Implemented in QtWidget.cpp. Included only by
// platform sources; free of Qt.
#pragma once

#include "platform/Controls.h"

namespace ka::internal::native {

// ---- windows ----
TWindowImplPtr NewWindow(TWinControl* AControl);  // a plain window that paints and routes input
TWindowImplPtr NewButton(TButton* AControl);      // a push button whose click clicks AControl
bool HasWindow(const TWinControl* AControl);
// The window no longer reports to its control (the control is being freed).
void DetachWindow(TWinControl* AControl);
// Into AParent's window; nil makes it a window of its own.
void SetParent(TWinControl* AControl, TWinControl* AParent);
void SetVisible(TWinControl* AControl, bool AVisible);
bool IsTopLevel(const TWinControl* AControl);
// The window's geometry from the control's bounds (inside the parent's non-client border).
void SyncGeometry(TWinControl* AControl);
void Raise(TWinControl* AControl);
void Lower(TWinControl* AControl);
bool HasFocus(const TWinControl* AControl);
void SetFocus(TWinControl* AControl);
void SetText(TWinControl* AControl, const String& AText);  // a button's or a static text's label
TWindowImplPtr NewStaticText(TStaticText* AControl);     // a text label, lines split at '\n'
int TextWidth(const TWinControl* AControl, const String& AText);
String ElideMiddle(const TWinControl* AControl, const String& AText, int AWidth);
// Whether Tab reaches the window, from the control's TabStop.
void ApplyTabStop(TWinControl* AControl);
// The control's accessible name and description, for the toolkit's own kinds of window.
void ApplyAccessibleTexts(TWinControl* AControl);
// Screen rectangle of the whole window, border included.
bool WindowRect(const TWinControl* AControl, TRect& ARect);
TPoint MapToScreen(const TWinControl* AControl, TPoint AClient);
TPoint MapFromScreen(const TWinControl* AControl, TPoint AScreen);

// ---- painting ----
void UpdateWindow(TWinControl* AControl);                    // schedules a repaint of it all
void UpdateRect(TWinControl* AControl, const TRect& ARect);  // of the part inside the window
void RepaintNow(TWinControl* AControl);                      // what is pending, at once
// ACanvas draws through ASource's painter while it paints; nil unbinds it.
void BindCanvas(TCanvas& ACanvas, const TCanvas* ASource);
void SaveCanvas(TCanvas& ACanvas);
void RestoreCanvas(TCanvas& ACanvas);
// Clips drawing to ARect and moves the origin to its top-left corner.
void EnterRect(TCanvas& ACanvas, const TRect& ARect);
// Around the paint of a window's children: BeginChildren saves the state, EnterChild sets the
// clip to ARect and the origin to its top-left corner for one child (replacing the last child's),
// EndChildren restores what BeginChildren saved.
void BeginChildren(TCanvas& ACanvas);
void EnterChild(TCanvas& ACanvas, const TRect& ARect, bool AClip = true);
void EndChildren(TCanvas& ACanvas);

// ---- pointer ----
void SetWindowCursor(TWinControl* AControl, TCursor ACursor);
TPoint CursorPos();  // screen coordinates
void SetCursorPos(TPoint AScreen);

// ---- loop ----
// Asks the loop to deliver the posted messages; false when there is no loop to ask.
bool WakeLoop();

}  // namespace ka::internal::native
