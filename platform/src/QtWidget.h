// Internal: the native window on Qt and the maps between Qt's input values and the framework's,
// for the platform sources that talk to Qt themselves (forms, the test driver).
#pragma once

#include <QWidget>
#include <cstdint>

#include "platform/Controls.h"

namespace ka::internal {

QWidget* WidgetOf(const TWinControl* AControl);  // nil when the window does not exist
Qt::CursorShape CursorShape(TCursor ACursor);
// The windowed control whose native window is AWidget, nil when none.
TWinControl* ControlOfWidget(QWidget* AWidget);
// Shortcuts, wheel and tooltips of forms: one filter on the application's events.
void InstallFormInput();
// Roles, names and actions of the framework's windows for assistive technology.
void InstallAccessibility();

// Keys, modifiers and buttons in both directions, each from one table.
uint16_t VirtualKey(int AQtKey);  // 0: no virtual key
int QtKey(uint16_t AKey);         // Qt::Key_unknown: no Qt key
TShiftState ShiftFromQt(Qt::KeyboardModifiers AMods, Qt::MouseButtons AButtons);
Qt::KeyboardModifiers QtMods(TShiftState AShift);
bool ButtonFromQt(Qt::MouseButton AButton, TMouseButton& AOut);
Qt::MouseButton QtButton(TMouseButton AButton);

}  // namespace ka::internal
