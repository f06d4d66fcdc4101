// Test entry points on Qt: synthetic input through the native windows' event handlers, the real
// window-system path through QTest, rendering, scripted dialogs, and the counters the framework's
// test hooks feed.
#include "platform/testing/TestDriver.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QBackingStore>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "platform/src/Decoding.h"
#include "platform/src/GifCodec.h"
#include "platform/src/Internal.h"
#include "platform/src/QtBridge.h"
#include "platform/src/TestHooks.h"
#include "platform/src/QtWidget.h"

namespace ka::test {

using namespace ka::internal;

namespace {

// The buttons SendMouse holds down, kept between calls so that a move after a press reports a
// drag. It changes before the event is built: a press already includes its button, a release no
// longer does.
Qt::MouseButtons GButtons;

// Counts per control, and the imaging objects alive. Objects are held by address, so one the
// framework did not make through the imaging layer (a rendering, say) is neither counted nor
// miscounted when it is freed.
class TCounters : public TTestHooks {
 public:
  // Unregisters only when this object is still the registered one, so the framework keeps no
  // pointer to a dead object and a different registration is left alone.
  ~TCounters() override {
    if (TestHooks() == this) SetTestHooks(nullptr);
  }
  void OnPaint(const TControl* AControl) override { ++Paints[AControl]; }
  void OnInvalidate(const TControl* AControl) override { ++Invalidates[AControl]; }
  // The maps are keyed by address, and a later control may be given the same one; without the
  // erase it would start with the dead control's counts.
  void OnControlDestroyed(const TControl* AControl) override {
    Paints.erase(AControl);
    Invalidates.erase(AControl);
  }
  void OnImagingObjectCreated(const void* AObject) override { LiveImaging.insert(AObject); }
  void OnImagingObjectFreed(const void* AObject) override { LiveImaging.erase(AObject); }
  // Returns 0 for a path that is not the failing one. The test for an empty FailingPath keeps an
  // empty file name from matching when no failure is set.
  int OpenFileErrno(const String& AFileName) override {
    return !FailingPath.empty() && AFileName == FailingPath ? FailingErrno : 0;
  }
  void OnPixelsAllocated(uint64_t ABytes) override { PixelBytes += ABytes; }
  String ProgramDir() override { return FakeProgramDir; }

  // Looks up with find, so asking about a control that has no count does not add an entry for it.
  static int Count(const std::unordered_map<const TControl*, int>& AMap, const TControl* AControl) {
    auto it = AMap.find(AControl);
    return it == AMap.end() ? 0 : it->second;
  }

  std::unordered_map<const TControl*, int> Paints;
  std::unordered_map<const TControl*, int> Invalidates;
  std::unordered_set<const void*> LiveImaging;
  String FailingPath;  // opening it fails with FailingErrno
  int FailingErrno = 0;
  uint64_t PixelBytes = 0;
  String FakeProgramDir;
};

TCounters GCounters;

// Handle() is called for its effect, before the widget is looked up. Callers use the result
// without checking it for null.
QWidget* Native(TWinControl* AWindow) {
  AWindow->Handle();
  return WidgetOf(AWindow);
}

// Turns client coordinates into widget coordinates, which start outside the border: with a border
// of 2, (10, 5) becomes (12, 7).
QPoint Local(TWinControl* AWindow, int X, int Y) {
  int b = TAccess::BorderWidth(*AWindow);
  return QPoint(X + b, Y + b);
}

// The driver's input is one pointer: every event first puts the pointer at its point (held
// inside a confinement, as the window system holds a real one), so that a confinement a handler
// sets acts on where the input is. A platform that answers the warp with a move event of its own
// (offscreen does) would deliver that move late, after the event; such echoes are dropped.
std::deque<QPoint> GPlaced;
bool GSendingReal = false;  // the toolkit's own input is no echo

// Installed on the application, so it sees each event before its receiver does. It looks only at
// spontaneous moves sent to a window object, which is where the platform's answer to a warp
// arrives; moves sent to widgets by SendMouse pass through.
class TEchoFilter : public QObject {
 public:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    if (AEvent->type() != QEvent::MouseMove || !AObject->isWindowType() || !AEvent->spontaneous() || GPlaced.empty() ||
        GSendingReal)
      return false;
    auto* m = static_cast<QMouseEvent*>(AEvent);
    auto it = std::find(GPlaced.begin(), GPlaced.end(), m->globalPosition().toPoint());
    if (it == GPlaced.end()) return false;
    // Points placed before the matched one go too, since their echoes can no longer be expected:
    // with A, B, C waiting and B arriving, only C stays.
    GPlaced.erase(GPlaced.begin(), it + 1);
    return true;
  }
};

// Moves the real cursor to AGlobal, or to the point ConfinePoint gives for it, and notes that
// point for the echo filter.
void PlacePointer(QPoint AGlobal) {
  static TEchoFilter* filter = nullptr;
  if (!filter) {
    filter = new TEchoFilter;  // lives as long as the application
    qApp->installEventFilter(filter);
  }
  TPoint held = ConfinePoint(TPoint(AGlobal.x(), AGlobal.y()));
  QPoint to(held.X, held.Y);
  // No warp means no echo. A point noted here anyway would make the filter swallow a later genuine
  // move to the same place.
  if (QCursor::pos() == to) return;
  // Noted before the warp, because the platform may deliver the echo while setPos is still
  // running.
  GPlaced.push_back(to);
  QCursor::setPos(to);
}

// Common path of the synthetic mouse calls: find the widget, place the pointer, update GButtons,
// send. The event is delivered synchronously, so handlers have run on return, but what they posted
// waits for ProcessPending. The event carries the point asked for, even when a confinement held
// the pointer elsewhere.
void SendMouse(TWinControl* AWindow, QEvent::Type AType, int X, int Y, Qt::MouseButton AButton, TShiftState AShift) {
  QWidget* w = Native(AWindow);
  QPoint local = Local(AWindow, X, Y);
  QPoint global = w->mapToGlobal(local);
  PlacePointer(global);
  if (AType == QEvent::MouseButtonPress) GButtons |= AButton;
  if (AType == QEvent::MouseButtonRelease) GButtons &= ~AButton;
  QMouseEvent ev(AType, QPointF(local), QPointF(global), AButton, GButtons, QtMods(AShift));
  QApplication::sendEvent(w, &ev);
}

// Keys go to the form's active control if it has one, else to the widget holding the focus inside
// the form, else to the form's own widget.
QWidget* KeyTarget(TCustomForm* AForm) {
  if (AForm->ActiveControl()) return Native(AForm->ActiveControl());
  QWidget* w = Native(AForm);
  return w->focusWidget() ? w->focusWidget() : w;
}

}  // namespace

// Can be called repeatedly: the application is made once, while the hooks are registered on each
// call, which also turns counting back on after SetCounting(false).
void EnsureApplication() {
  if (!Application) {
    // Has to be set before the application is constructed, as Qt chooses its platform plugin then.
    // A value already in the environment is respected.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because Qt's application object keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "ka-tests";
    static char* argv[] = {name, nullptr};
    new TApplication(argc, argv);  // lives for the whole test process
  }
  SetTestHooks(&GCounters);
}

void MouseDown(TWinControl* AWindow, int X, int Y, TMouseButton AButton, TShiftState AShift) {
  SendMouse(AWindow, QEvent::MouseButtonPress, X, Y, QtButton(AButton), AShift);
}
void MouseMove(TWinControl* AWindow, int X, int Y, TShiftState AShift) {
  SendMouse(AWindow, QEvent::MouseMove, X, Y, Qt::NoButton, AShift);
}
// Like MouseMove, but the cursor stays where it was and no echo is expected. Buttons held in
// GButtons are still reported.
void MouseMoveUnplaced(TWinControl* AWindow, int X, int Y, TShiftState AShift) {
  QWidget* w = Native(AWindow);
  const QPoint local = Local(AWindow, X, Y);
  QMouseEvent ev(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::NoButton, GButtons, QtMods(AShift));
  QApplication::sendEvent(w, &ev);
}
void MouseUp(TWinControl* AWindow, int X, int Y, TMouseButton AButton, TShiftState AShift) {
  SendMouse(AWindow, QEvent::MouseButtonRelease, X, Y, QtButton(AButton), AShift);
}

// The queues are emptied between press and release, so whatever the press posted is handled while
// the button is still down.
void Click(TWinControl* AWindow, int X, int Y, TShiftState AShift) {
  MouseDown(AWindow, X, Y, mbLeft, AShift);
  ProcessPending();
  MouseUp(AWindow, X, Y, mbLeft, AShift);
  ProcessPending();
}

void Drag(TWinControl* AWindow, TPoint AFrom, TPoint ATo, int ASteps, TShiftState AShift) {
  if (ASteps < 1) ASteps = 1;
  MouseDown(AWindow, AFrom.X, AFrom.Y, mbLeft, AShift);
  ProcessPending();
  // Starts at 1 because the press already happened at AFrom. Going from 0 to 10 in 4 steps visits
  // 2, 5, 7 and 10, so the last move is at ATo, where the release follows.
  for (int i = 1; i <= ASteps; ++i) {
    int x = AFrom.X + (ATo.X - AFrom.X) * i / ASteps;
    int y = AFrom.Y + (ATo.Y - AFrom.Y) * i / ASteps;
    MouseMove(AWindow, x, y, AShift);
    ProcessPending();
  }
  MouseUp(AWindow, ATo.X, ATo.Y, mbLeft, AShift);
  ProcessPending();
}

void KeyDown(TCustomForm* AForm, uint16_t AKey, TShiftState AShift) {
  // Chosen once, so the release goes to the widget that got the press even if the press moved the
  // focus.
  QWidget* w = KeyTarget(AForm);
  QKeyEvent press(QEvent::KeyPress, QtKey(AKey), QtMods(AShift));
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, QtKey(AKey), QtMods(AShift));
  QApplication::sendEvent(w, &release);
}

namespace {
// Places the pointer first, then raises GSendingReal around ASend. QTest marks its events as
// spontaneous, so without the flag the filter could take the move for the echo of the placement
// just made and drop it.
template <typename F>
void SendReal(TWinControl* AWindow, int X, int Y, F&& ASend) {
  QWidget* w = Native(AWindow);
  QPoint local = Local(AWindow, X, Y);
  PlacePointer(w->mapToGlobal(local));
  GSendingReal = true;
  ASend(w, local);
  GSendingReal = false;
}
}  // namespace

void RealMouseDown(TWinControl* AWindow, int X, int Y, TMouseButton AButton, TShiftState AShift) {
  SendReal(AWindow, X, Y, [&](QWidget* w, QPoint p) { QTest::mousePress(w, QtButton(AButton), QtMods(AShift), p); });
}
// The shift state is ignored because QTest::mouseMove takes no modifiers.
void RealMouseMove(TWinControl* AWindow, int X, int Y, TShiftState) {
  SendReal(AWindow, X, Y, [&](QWidget* w, QPoint p) { QTest::mouseMove(w, p); });
}
void RealMouseUp(TWinControl* AWindow, int X, int Y, TMouseButton AButton, TShiftState AShift) {
  SendReal(AWindow, X, Y, [&](QWidget* w, QPoint p) { QTest::mouseRelease(w, QtButton(AButton), QtMods(AShift), p); });
}
void RealKeyDown(TCustomForm* AForm, uint16_t AKey, TShiftState AShift) {
  // Spontaneous key events to the widget that has the focus, as the window system delivers them.
  QTest::keyClick(KeyTarget(AForm), static_cast<Qt::Key>(QtKey(AKey)), QtMods(AShift));
}

void ProcessPending() {
  // Handling one queue can fill another: a delivered message may post a Qt event whose handler
  // posts a message again, which the next round picks up. The fixed number of rounds keeps a
  // handler that reposts itself from holding the loop forever.
  for (int i = 0; i < 8; ++i) {
    DeliverPostedMessages();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  // Delivers messages posted by the last processEvents, so that Idle runs after them.
  DeliverPostedMessages();
  // Everything pending is handled: the loop would wait now.
  if (Application) Application->Idle();
  // Echoes not seen by now went nowhere (the pointer was outside every window).
  GPlaced.clear();
}

int PendingMessageCount(HWND AWnd) { return PendingMessages(AWnd); }

// Has the widget draw itself into a new image, whatever the window currently shows, and keeps only
// the client area. With a border of 2, a widget 104 wide gives an image 100 wide at a pixel ratio
// of 1; one narrower than its borders counts as width 0.
std::unique_ptr<TGPBitmap> Render(TWinControl* AWindow) {
  QWidget* w = Native(AWindow);
  int b = TAccess::BorderWidth(*AWindow);
  QRect client(b, b, std::max(0, w->width() - 2 * b), std::max(0, w->height() - 2 * b));
  QImage img = w->grab(client).toImage().convertToFormat(QImage::Format_ARGB32);
  auto* native = new GpBitmap;
  native->Image = img;
  return std::make_unique<TGPBitmap>(native);
}

// repaint draws before returning, unlike an update, which would wait for the event loop. AArea is
// in client coordinates and is shifted by the border.
void PaintNow(TWinControl* AWindow, const TRect& AArea) {
  QWidget* w = Native(AWindow);
  const QPoint at = Local(AWindow, AArea.Left, AArea.Top);
  w->repaint(QRect(at.x(), at.y(), AArea.Width(), AArea.Height()));
}

// Unlike Render, this paints nothing: it copies what earlier paints left in the window's backing
// store, so an area that was never repainted shows its old pixels. Gives null when there is no
// store or its paint device is not a QImage.
std::unique_ptr<TGPBitmap> Shown(TWinControl* AWindow) {
  QWidget* w = Native(AWindow);
  QBackingStore* store = w->window()->backingStore();
  auto* screen = store ? dynamic_cast<QImage*>(store->paintDevice()) : nullptr;
  if (!screen) return nullptr;
  int b = TAccess::BorderWidth(*AWindow);
  const QPoint at = w->mapTo(w->window(), QPoint(b, b));
  const qreal dpr = screen->devicePixelRatio();
  // The store is measured in device pixels, the widget in logical ones. At a ratio of 2, a client
  // area of 100 by 50 at (10, 20) is copied from (20, 40) as 200 by 100.
  QImage client = screen->copy(QRectF(QPointF(at) * dpr, QSizeF(w->width() - 2 * b, w->height() - 2 * b) * dpr).toRect());
  auto* native = new GpBitmap;
  native->Image = client.convertToFormat(QImage::Format_ARGB32);
  return std::make_unique<TGPBitmap>(native);
}

ARGB PixelAt(TGPBitmap& ABitmap, int X, int Y) {
  // Starts at 0, so a GetPixel that stores nothing yields 0 instead of an indeterminate value.
  ARGB c = 0;
  ABitmap.GetPixel(X, Y, c);
  return c;
}

// Counts run on until the control is destroyed and are not reset in between, so the effect of one
// step is the difference between two readings.
int PaintCount(TControl* AControl) { return TCounters::Count(GCounters.Paints, AControl); }
int InvalidateCount(TControl* AControl) { return TCounters::Count(GCounters.Invalidates, AControl); }
int LiveImagingObjects() { return int(GCounters.LiveImaging.size()); }
uint64_t PixelBytesAllocated() { return GCounters.PixelBytes; }
// While counting is off, creations and frees of imaging objects both go unseen. An object counted
// earlier and freed during that time stays in the live set.
void SetCounting(bool AOn) { SetTestHooks(AOn ? &GCounters : nullptr); }

TControl* CaptureControl() { return GetCaptureControl(); }

// Uses WidgetOf and not Native, so asking does not call Handle() on the form.
bool OnScreen(TCustomForm* AForm) {
  QWidget* w = WidgetOf(AForm);
  return w && w->isVisible();
}

TPoint ScreenSize() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? TPoint(s->geometry().width(), s->geometry().height()) : TPoint();
}

TCursor ShownCursor(TWinControl* AWindow) { return CursorShown(AWindow); }

// GButtons is left as it is: a button pressed through MouseDown stays held until its MouseUp.
void ResetInputState() {
  ReleaseCapture();
  ClipCursor(nullptr);
  Screen->SetCursor(crDefault);
}

TPoint PointerPos() {
  const QPoint p = QCursor::pos();
  return TPoint(p.x(), p.y());
}

// ARect is written only when a confinement is in force; otherwise the caller's rectangle keeps its
// value. It may be null.
bool CursorClipped(TRect* ARect) {
  TRect r;
  bool on = GetClipCursor(r);
  if (on && ARect) *ARect = r;
  return on;
}

// There is one failing path at a time. A second object replaces the first one's path, and the end
// of either clears it, so these do not nest.
TOpenFailure::TOpenFailure(const String& APath, int AErrno) {
  GCounters.FailingPath = APath;
  GCounters.FailingErrno = AErrno;
}
TOpenFailure::~TOpenFailure() {
  GCounters.FailingPath.clear();
  GCounters.FailingErrno = 0;
}

// Keeps the directory that was set before and puts it back at the end, so these may nest as long
// as they end in reverse order.
TProgramDir::TProgramDir(const String& APath) : FPrevious(GCounters.FakeProgramDir) {
  GCounters.FakeProgramDir = APath;
}
TProgramDir::~TProgramDir() { GCounters.FakeProgramDir = FPrevious; }

namespace {

// The next scripted answer: false (and AValue untouched) when none is left or it cancels.
template <typename T>
bool TakeAnswer(std::deque<std::pair<bool, T>>& AAnswers, T& AValue) {
  if (AAnswers.empty()) return false;
  // A copy, since pop_front destroys the front element. A cancelling answer is used up as well.
  auto a = AAnswers.front();
  AAnswers.pop_front();
  if (a.first) AValue = a.second;
  return a.first;
}

}  // namespace

// Takes over as dialog runner for its lifetime and gives the previous runner back at the end, so
// nested objects must end in reverse order. Each call records its request before looking for an
// answer, so requests that were cancelled or had no script are listed too.
TScriptedDialogs::TScriptedDialogs() : FPrevious(SetDialogRunner(this)) {}
TScriptedDialogs::~TScriptedDialogs() { SetDialogRunner(FPrevious); }

bool TScriptedDialogs::RunOpenDialog(const TOpenDialogParams& AParams, String& AFileName) {
  OpenRequests.push_back(AParams);
  return TakeAnswer(FOpenAnswers, AFileName);
}

bool TScriptedDialogs::RunColorDialog(TColor& AColor) {
  ColorRequests.push_back(AColor);
  return TakeAnswer(FColorAnswers, AColor);
}

void TScriptedDialogs::ShowError(const String& AMessage) { Errors.push_back(AMessage); }

void TScriptedDialogs::RunPopupMenu(TPopupMenu* AMenu, TPoint AScreenPos) {
  PopupMenus.push_back(AMenu);
  PopupPositions.push_back(AScreenPos);
  // Recorded before any handler runs, so the list shows the menu as it was when it popped up.
  PopupItems.push_back(AMenu->Items());
  if (FMenuAnswers.empty()) return;
  // The answer is a caption. It is used up even when no item bears it, in which case nothing is
  // clicked.
  const String wanted = FMenuAnswers.front();
  FMenuAnswers.pop_front();
  for (const TMenuItem& item : AMenu->Items())
    if (item.Caption == wanted) {
      // The first item with the caption settles the matter: if it is disabled or has no handler,
      // later items of the same caption are not tried.
      if (!item.Enabled || !item.OnClick) return;
      // The handler is copied first because it may rebuild the menu, which would destroy the item
      // and the function being run. Returning right after the call also keeps the loop off a
      // changed list.
      const TNotifyEvent click = item.OnClick;
      click(AMenu);
      return;
    }
}

// The request is stored with the values the dialog was opened with. AParams changes only on an
// accepting answer.
bool TScriptedDialogs::RunSizeDialog(TSizeDialogParams& AParams) {
  SizeRequests.push_back(AParams);
  if (FSizeAnswers.empty()) return false;
  const TSizeAnswer a = FSizeAnswers.front();
  FSizeAnswers.pop_front();
  if (!a.Ok) return false;
  AParams.Width = a.Width;
  AParams.Height = a.Height;
  AParams.KeepAspect = a.KeepAspect;
  return true;
}

namespace {

// A missing or invalid interface gives a record with Exists and the rest left at their defaults,
// so callers may pass null.
TAccessibleInfo InfoOf(QAccessibleInterface* AIface) {
  TAccessibleInfo info;
  if (!AIface || !AIface->isValid()) return info;
  info.Exists = true;
  const char* role = QMetaEnum::fromType<QAccessible::Role>().valueToKey(AIface->role());
  // valueToKey gives null for a role without a name in the enumeration; the number then stands in
  // for it.
  info.Role = role ? role : std::to_string(int(AIface->role()));
  info.Name = StdStr(AIface->text(QAccessible::Name));
  info.Description = StdStr(AIface->text(QAccessible::Description));
  info.Focusable = AIface->state().focusable;
  if (QAccessibleActionInterface* a = AIface->actionInterface())
    for (const QString& n : a->actionNames()) info.Actions.push_back(StdStr(n));
  return info;
}

}  // namespace

TAccessibleInfo Accessible(TWinControl* AControl) {
  return InfoOf(QAccessible::queryAccessibleInterface(Native(AControl)));
}

std::vector<TAccessibleInfo> AccessibleChildren(TWinControl* AControl) {
  std::vector<TAccessibleInfo> out;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(Native(AControl));
  if (!iface) return out;
  // A child that is null or invalid still gets an entry, so positions in the result match the
  // child indices.
  for (int i = 0; i < iface->childCount(); ++i) out.push_back(InfoOf(iface->child(i)));
  return out;
}

// doAction reports nothing back, so the name is first looked up among the offered actions. True
// means the action was asked for, not that it had an effect.
bool AccessibleAction(TWinControl* AControl, const String& AAction) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(Native(AControl));
  QAccessibleActionInterface* a = iface ? iface->actionInterface() : nullptr;
  if (!a || !a->actionNames().contains(QStr(AAction))) return false;
  a->doAction(QStr(AAction));
  return true;
}

TWinControl* FocusedControl() { return ControlOfWidget(QApplication::focusWidget()); }

bool TScriptedDialogs::RunSaveDialog(const TSaveDialogParams& AParams, String& AFileName, int& AFilterIndex) {
  SaveRequests.push_back(AParams);
  if (FSaveAnswers.empty()) return false;
  TSaveAnswer a = FSaveAnswers.front();
  FSaveAnswers.pop_front();
  if (!a.Ok) return false;
  AFileName = a.Path;
  // An answer without a positive filter index keeps the one the dialog was opened with: 0 against
  // a request of 2 gives 2, while 3 gives 3.
  AFilterIndex = a.FilterIndex > 0 ? a.FilterIndex : AParams.FilterIndex;
  return true;
}

TSaveChangesAnswer TScriptedDialogs::AskSaveChanges(const String& AText) {
  SaveChangesQuestions.push_back(AText);
  // Without a scripted answer the question counts as cancelled.
  if (FSaveChangesAnswers.empty()) return saCancel;
  const TSaveChangesAnswer a = FSaveChangesAnswers.front();
  FSaveChangesAnswers.pop_front();
  return a;
}

// Decodes the same bytes with DecodeGif and then with Qt's reader, for comparison. When DecodeGif
// does not decode them, Qt is not tried and the toolkit fields keep their defaults.
TGifDecodes DecodeGifBothWays(const std::vector<uint8_t>& ABytes) {
  TGifDecodes d;
  // The decoder calls back with the size and writes into the buffer it is given. That buffer is
  // d's own vector, so the pixels need no further copy.
  const TGifRead got = DecodeGif(ABytes.data(), ABytes.size(), [&](int AWidth, int AHeight) -> uint8_t* {
    d.OwnWidth = AWidth;
    d.OwnHeight = AHeight;
    d.OwnPixels.assign(size_t(AWidth) * size_t(AHeight), 0);
    return reinterpret_cast<uint8_t*>(d.OwnPixels.data());
  });
  d.Own = got == TGifRead::Decoded;
  if (!d.Own) return d;
  // Wraps the bytes without copying them, so ABytes must stay alive while the reader works, which
  // it does for the whole call.
  QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(ABytes.data()), qsizetype(ABytes.size()));
  QBuffer buf(&raw);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf);
  // Qt takes the limit in megabytes, hence the shift by 20: 268435456 bytes becomes 256.
  reader.setAllocationLimit(int(kMaxImageBytes >> 20));
  QImage img = reader.read();
  if (!img.isNull()) {
    // As the load path takes it: RGB32 relabelled, its fourth byte kept.
    if (!(img.format() == QImage::Format_RGB32 && img.reinterpretAsFormat(QImage::Format_ARGB32)))
      img = img.convertToFormat(QImage::Format_ARGB32);
    d.ToolkitWidth = img.width();
    d.ToolkitHeight = img.height();
    d.ToolkitPixels.resize(size_t(img.width()) * size_t(img.height()));
    // Copied row by row, as a QImage row may start at its own stride. The result is packed: at
    // width 10, pixel (3, 2) is element 23.
    for (int y = 0; y < img.height(); ++y)
      std::memcpy(d.ToolkitPixels.data() + size_t(y) * size_t(img.width()), img.constScanLine(y), size_t(img.width()) * 4);
  }
  return d;
}

TBothDecodes DecodeJpegPngBothWays(const std::vector<uint8_t>& ABytes) {
  TBothDecodes d;
  // Runs one decode over a fresh stream, so the second starts at the first byte again. The result
  // is the flag DecodeBitmap stores in fast, not mere success: a decode that succeeds with the
  // flag clear fills the outputs and still returns false.
  auto decode = [&](bool AFast, int& AWidth, int& AHeight, std::vector<uint32_t>& APixels) {
    TBytesStream stream(ABytes);
    TStreamAdapter adapter(&stream, soReference);
    GpBitmap* bitmap = nullptr;
    TBmpReading reading;
    bool fast = false;
    if (internal::DecodeBitmap(&adapter, &bitmap, &reading, AFast, &fast) != Ok || !bitmap) return false;
    const QImage& img = bitmap->Image;
    AWidth = img.width();
    AHeight = img.height();
    APixels.resize(size_t(img.width()) * size_t(img.height()));
    for (int y = 0; y < img.height(); ++y)
      std::memcpy(APixels.data() + size_t(y) * size_t(img.width()), img.constScanLine(y), size_t(img.width()) * 4);
    // img refers into the bitmap, so it may go only after the pixels are copied out.
    GdipDisposeImage(bitmap);
    return fast;
  };
  d.Own = decode(true, d.OwnWidth, d.OwnHeight, d.OwnPixels);
  decode(false, d.ToolkitWidth, d.ToolkitHeight, d.ToolkitPixels);
  return d;
}

// APixels must hold at least AWidth * AHeight packed ARGB values. AKind selects the pixel format
// handed to the writer; a kind not listed keeps ARGB32. A failed write gives an empty vector.
std::vector<uint8_t> WriteWithToolkit(const std::vector<uint32_t>& APixels, int AWidth, int AHeight,
                                      const char* AFileFormat, const char* AKind, int AQuality, bool AProgressive) {
  QImage img(AWidth, AHeight, QImage::Format_ARGB32);
  for (int y = 0; y < AHeight; ++y)
    std::memcpy(img.scanLine(y), APixels.data() + size_t(y) * size_t(AWidth), size_t(AWidth) * 4);
  const QByteArray kind(AKind);
  if (kind == "rgb") img = img.convertToFormat(QImage::Format_RGB32);
  if (kind == "grey") img = img.convertToFormat(QImage::Format_Grayscale8);
  // Dithering is avoided so that flat areas stay flat when colours are reduced to the palette.
  if (kind == "palette") img = img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
  if (kind == "mono") img = img.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
  if (kind == "rgba64") img = img.convertToFormat(QImage::Format_RGBA64);
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  QImageWriter writer(&buf, AFileFormat);
  writer.setQuality(AQuality);
  writer.setProgressiveScanWrite(AProgressive);
  if (!writer.write(img)) return {};
  return std::vector<uint8_t>(data.begin(), data.end());
}

// Qt returns the source text itself when no installed translation has it.
String ToolkitText(const char* AContext, const char* ASource) {
  return QCoreApplication::translate(AContext, ASource).toStdString();
}

}  // namespace ka::test
