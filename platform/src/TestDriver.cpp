// Test entry points on Qt: synthetic input through the native windows' event handlers, the real
// window-system path through QTest, rendering, and scripted dialogs.
#include "platform/TestDriver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <cstdlib>

#include "platform/src/Internal.h"
#include "platform/src/QtBridge.h"

namespace ka::test {

using namespace ka::internal;

namespace {

// Buttons held by synthetic input, shared by every SendMouse call whatever the window. A MouseDown
// without its MouseUp leaves the bit set, so later moves still look like a drag. The RealMouse
// functions do not touch it.
Qt::MouseButtons GButtons;

Qt::MouseButton QtButton(TMouseButton B) {
  switch (B) {
    case mbRight: return Qt::RightButton;
    case mbMiddle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
  }
}

Qt::KeyboardModifiers QtMods(TShiftState S) {
  Qt::KeyboardModifiers m;
  if (S.Contains(ssShift)) m |= Qt::ShiftModifier;
  if (S.Contains(ssCtrl)) m |= Qt::ControlModifier;
  if (S.Contains(ssAlt)) m |= Qt::AltModifier;
  return m;
}

// Letters and digits go by offset, so 'C' becomes Qt::Key_A + 2; letters must be given in upper
// case. VK_OEM_PLUS is the unshifted key and so maps to Key_Equal, while VK_OEM_MINUS and
// VK_SUBTRACT both arrive as Key_Minus.
int QtKey(uint16_t AKey) {
  if (AKey >= 'A' && AKey <= 'Z') return Qt::Key_A + (AKey - 'A');
  if (AKey >= '0' && AKey <= '9') return Qt::Key_0 + (AKey - '0');
  switch (AKey) {
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_RETURN: return Qt::Key_Return;
    case VK_TAB: return Qt::Key_Tab;
    case VK_SPACE: return Qt::Key_Space;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_OEM_PLUS: return Qt::Key_Equal;
    case VK_OEM_MINUS: return Qt::Key_Minus;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    default: return Qt::Key_unknown;
  }
}

QWidget* Native(TWinControl* AWindow) {
  // Creates the native window if there is none yet, so a control can be driven before anything
  // else has asked for its handle.
  AWindow->Handle();
  return WidgetOf(AWindow);
}

// Callers give client coordinates, but the widget also includes the border: with a border of 2,
// client (0, 0) is widget (2, 2).
QPoint Local(TWinControl* AWindow, int X, int Y) {
  int b = AWindow->BorderWidthNonClient();
  return QPoint(X + b, Y + b);
}

void SendMouse(TWinControl* AWindow, QEvent::Type AType, int X, int Y, Qt::MouseButton AButton, TShiftState AShift) {
  QWidget* w = Native(AWindow);
  QPoint local = Local(AWindow, X, Y);
  QPoint global = w->mapToGlobal(local);
  // Updated before the event is built, to match Qt's convention: a press lists its own button
  // among those held, a release no longer does.
  if (AType == QEvent::MouseButtonPress) GButtons |= AButton;
  if (AType == QEvent::MouseButtonRelease) GButtons &= ~AButton;
  QMouseEvent ev(AType, QPointF(local), QPointF(global), AButton, GButtons, QtMods(AShift));
  // sendEvent runs the handlers before it returns, so the event can live on the stack.
  QApplication::sendEvent(w, &ev);
}

// The form's own ActiveControl wins, then the widget Qt has as focus within the form, then the
// form itself, so a key always has a receiver.
QWidget* KeyTarget(TCustomForm* AForm) {
  if (AForm->ActiveControl()) return Native(AForm->ActiveControl());
  QWidget* w = Native(AForm);
  return w->focusWidget() ? w->focusWidget() : w;
}

}  // namespace

void EnsureApplication() {
  if (Application) return;
  // Has to precede the application object, because Qt picks its platform plugin while that is
  // constructed. A platform already set in the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Static because Qt needs argc and argv to stay valid as long as its application object.
  static int argc = 1;
  static char name[] = "ka-tests";
  static char* argv[] = {name, nullptr};
  new TApplication(argc, argv);  // lives for the whole test process
}

void MouseDown(TWinControl* AWindow, int X, int Y, TMouseButton AButton, TShiftState AShift) {
  SendMouse(AWindow, QEvent::MouseButtonPress, X, Y, QtButton(AButton), AShift);
}
void MouseMove(TWinControl* AWindow, int X, int Y, TShiftState AShift) {
  // No button causes a move; the ones held are added from GButtons, which is what turns a move
  // after MouseDown into a drag.
  SendMouse(AWindow, QEvent::MouseMove, X, Y, Qt::NoButton, AShift);
}
void MouseUp(TWinControl* AWindow, int X, int Y, TMouseButton AButton, TShiftState AShift) {
  SendMouse(AWindow, QEvent::MouseButtonRelease, X, Y, QtButton(AButton), AShift);
}

void Click(TWinControl* AWindow, int X, int Y, TShiftState AShift) {
  MouseDown(AWindow, X, Y, mbLeft, AShift);
  // Lets work posted by the press finish before the release arrives, as it would between two real
  // events.
  ProcessPending();
  MouseUp(AWindow, X, Y, mbLeft, AShift);
  ProcessPending();
}

void Drag(TWinControl* AWindow, TPoint AFrom, TPoint ATo, int ASteps, TShiftState AShift) {
  // Keeps the division below from dividing by zero and guarantees at least one move.
  if (ASteps < 1) ASteps = 1;
  MouseDown(AWindow, AFrom.X, AFrom.Y, mbLeft, AShift);
  ProcessPending();
  for (int i = 1; i <= ASteps; ++i) {
    // Multiplying before dividing keeps rounding errors from adding up, and the last step lands
    // exactly on ATo: 0 to 10 in 3 steps gives 3, 6, 10.
    int x = AFrom.X + (ATo.X - AFrom.X) * i / ASteps;
    int y = AFrom.Y + (ATo.Y - AFrom.Y) * i / ASteps;
    MouseMove(AWindow, x, y, AShift);
    ProcessPending();
  }
  MouseUp(AWindow, ATo.X, ATo.Y, mbLeft, AShift);
  ProcessPending();
}

void KeyDown(TCustomForm* AForm, uint16_t AKey, TShiftState AShift) {
  // Chosen once, so the release goes to the same widget even if the press moves the focus. Nothing
  // is drained here; callers needing posted work done call ProcessPending.
  QWidget* w = KeyTarget(AForm);
  QKeyEvent press(QEvent::KeyPress, QtKey(AKey), QtMods(AShift));
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, QtKey(AKey), QtMods(AShift));
  QApplication::sendEvent(w, &release);
}

void RealMouseDown(TWinControl* AWindow, int X, int Y, TMouseButton AButton, TShiftState AShift) {
  QTest::mousePress(Native(AWindow), QtButton(AButton), QtMods(AShift), Local(AWindow, X, Y));
}
// The shift state is ignored, as QTest::mouseMove takes no modifiers.
void RealMouseMove(TWinControl* AWindow, int X, int Y, TShiftState) {
  QTest::mouseMove(Native(AWindow), Local(AWindow, X, Y));
}
void RealMouseUp(TWinControl* AWindow, int X, int Y, TMouseButton AButton, TShiftState AShift) {
  QTest::mouseRelease(Native(AWindow), QtButton(AButton), QtMods(AShift), Local(AWindow, X, Y));
}
void RealKeyDown(TCustomForm* AForm, uint16_t AKey, TShiftState AShift) {
  // Spontaneous key events to the widget that has the focus, as the window system delivers them.
  QTest::keyClick(KeyTarget(AForm), static_cast<Qt::Key>(QtKey(AKey)), QtMods(AShift));
}

void ProcessPending() {
  // Handling one message may post another, so a single pass is not enough. The fixed number of
  // rounds keeps a handler that reposts itself from hanging the test.
  for (int i = 0; i < 8; ++i) {
    DeliverPostedMessages();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  // Picks up messages posted by the Qt events of the last round.
  DeliverPostedMessages();
}

int PendingMessageCount(HWND AWnd) { return PendingMessages(AWnd); }

std::unique_ptr<TGPBitmap> Render(TWinControl* AWindow) {
  QWidget* w = Native(AWindow);
  int b = AWindow->BorderWidthNonClient();
  // Leaves the border out on both sides: a widget 100 wide with a border of 2 gives 96 pixels from
  // x = 2. A window smaller than its borders gives an empty size, not a negative one.
  QRect client(b, b, std::max(0, w->width() - 2 * b), std::max(0, w->height() - 2 * b));
  QImage img = w->grab(client).toImage().convertToFormat(QImage::Format_ARGB32);
  auto* native = new GpBitmap;
  native->Image = img;
  return std::make_unique<TGPBitmap>(native);
}

ARGB PixelAt(TGPBitmap& ABitmap, int X, int Y) {
  ARGB c = 0;
  ABitmap.GetPixel(X, Y, c);
  return c;
}

int PaintCount(TControl* AControl) {
  // Looked up with find, so asking about a control that was never painted gives 0 without adding
  // an entry.
  auto it = PaintCounts.find(AControl);
  return it == PaintCounts.end() ? 0 : it->second;
}

int InvalidateCount(TControl* AControl) {
  auto it = InvalidateCounts.find(AControl);
  return it == InvalidateCounts.end() ? 0 : it->second;
}

TControl* CaptureControl() { return GetCaptureControl(); }

TCursor ShownCursor(TWinControl* AWindow) { return CursorShown(AWindow); }

bool CursorClipped(TRect* ARect) {
  TRect r;
  bool on = GetClipCursor(r);
  // ARect is optional and is written only while clipping is on; otherwise the caller's rectangle
  // keeps its value.
  if (on && ARect) *ARect = r;
  return on;
}

// Installs itself as the runner and keeps the previous one for the destructor to put back, so
// nested instances must be destroyed in reverse order.
TScriptedDialogs::TScriptedDialogs() : FPrevious(SetDialogRunner(this)) {}
TScriptedDialogs::~TScriptedDialogs() { SetDialogRunner(FPrevious); }

bool TScriptedDialogs::RunOpenDialog(const TOpenDialogParams& AParams, String& AFileName) {
  // Recorded before an answer is sought, so unscripted requests are seen too. With no answer left
  // the dialog counts as cancelled; a scripted cancel uses up its answer and leaves AFileName
  // alone.
  OpenRequests.push_back(AParams);
  if (FOpenAnswers.empty()) return false;
  auto a = FOpenAnswers.front();
  FOpenAnswers.pop_front();
  if (a.first) AFileName = a.second;
  return a.first;
}

bool TScriptedDialogs::RunColorDialog(TColor& AColor) {
  // Holds the colour the dialog was opened with, since AColor may be overwritten below.
  ColorRequests.push_back(AColor);
  if (FColorAnswers.empty()) return false;
  auto a = FColorAnswers.front();
  FColorAnswers.pop_front();
  if (a.first) AColor = a.second;
  return a.first;
}

void TScriptedDialogs::ShowError(const String& AMessage) { Errors.push_back(AMessage); }

void TScriptedDialogs::RunPopupMenu(TPopupMenu* AMenu, TPoint AScreenPos) {
  // Nothing is shown or chosen; only the pointer is kept, so a test must use it while the menu
  // still exists.
  PopupMenus.push_back(AMenu);
  PopupPositions.push_back(AScreenPos);
}

bool TScriptedDialogs::RunSaveDialog(const TSaveDialogParams& AParams, String& AFileName, int& AFilterIndex) {
  SaveRequests.push_back(AParams);
  if (FSaveAnswers.empty()) return false;
  TSaveAnswer a = FSaveAnswers.front();
  FSaveAnswers.pop_front();
  if (!a.Ok) return false;
  AFileName = a.Path;
  // An index of 0 or less keeps the requested filter: request 2 with answer 0 gives 2, with answer
  // 3 gives 3.
  AFilterIndex = a.FilterIndex > 0 ? a.FilterIndex : AParams.FilterIndex;
  return true;
}

}  // namespace ka::test
