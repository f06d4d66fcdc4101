// Test entry points for the common controls: the user's drag of a track bar's thumb, a pick
// from a drop-down list, and what a label shows. Each runs the loop afterwards.
#pragma once

#include "platform/ComCtrls.h"

namespace ka::test {

// Presses the thumb, moves it in ASteps moves to where APosition lies and releases it, as the
// mouse does; false when the bar has no window or the thumb cannot be found.
bool DragTrackBar(TTrackBar* ABar, int APosition, int ASteps = 4);
// The thumb put at APosition as a key press would (no drag).
void StepTrackBar(TTrackBar* ABar, int APosition);
// The list opened and entry AIndex picked.
void PickComboItem(TComboBox* ABox, int AIndex);
// The text the native control shows.
String ShownText(TWinControl* AControl);
// The control's native window's geometry in its parent's client coordinates (empty when none).
TRect NativeBounds(TWinControl* AControl);

}  // namespace ka::test
