// The native side of the controls on Qt: every windowed control has a QWidget that paints it and
// routes its input; graphic controls are painted and hit-tested by their parent's widget. The
// control classes reach Qt only through the primitives here.
#include "platform/src/QtWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "platform/src/Internal.h"
#include "platform/src/Native.h"
#include "platform/src/QtBridge.h"

namespace ka {

// Translates between Qt and the framework in both directions. Inward, a TKaWidget takes Qt's
// events for its control, converts keys, modifiers and buttons through the tables, and hands the
// result to PaintControls, RouteMouse or RouteKey. Outward, the functions in native find the
// widget through WidgetOf and do without it when there is none. The two directions share the
// pending repaint areas in TWindowImpl, which UpdateRect and UpdateWindow fill and paintEvent
// resets, and the painter that a canvas borrows during a paint. Client coordinates start inside
// the border, so positions are shifted by its width on each crossing.
TWindowImpl::~TWindowImpl() {
  if (Widget) delete Widget.data();
}

void TWindowImplDeleter::operator()(TWindowImpl* AImpl) const { delete AImpl; }

namespace internal {

// Wakes the loop for posted messages.
class TWaker : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      // Cleared before delivery, so the flag already stands at false for whatever the message
      // handlers do, including posting again.
      State().WakePending = false;
      DeliverPostedMessages();
      return true;
    }
    return QObject::event(e);
  }
};

// Here, where the waker is complete.
TFrameworkState::TFrameworkState() = default;
TFrameworkState::~TFrameworkState() = default;

// ---------------- input maps ----------------

namespace {

struct TKeyPair {
  int Qt;
  uint16_t Key;
};
// A virtual key's first pair gives its Qt key.
constexpr TKeyPair kKeys[] = {
    {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Left, VK_LEFT},   {Qt::Key_Up, VK_UP},          {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},     {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},   {Qt::Key_Space, VK_SPACE}, {Qt::Key_Shift, VK_SHIFT},    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, 0x12},         {Qt::Key_Backspace, 0x08}, {Qt::Key_Delete, 0x2E},       {Qt::Key_Insert, 0x2D},
    {Qt::Key_Home, 0x24},        {Qt::Key_End, 0x23},       {Qt::Key_PageUp, 0x21},       {Qt::Key_PageDown, 0x22},
    {Qt::Key_Equal, VK_OEM_PLUS}, {Qt::Key_Plus, VK_OEM_PLUS}, {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Plus, VK_ADD},       {Qt::Key_Minus, VK_SUBTRACT}, {Qt::Key_Menu, VK_APPS},
};

struct TKeyRange {
  int QtFirst, QtLast;
  uint16_t KeyFirst;
};
// In a range both sides count up together, so one offset converts either way: Qt::Key_C is Key_A +
// 2 and gives 'A' + 2 = 'C'; Key_F5 gives 0x70 + 4 = 0x74. Both ends are inclusive.
constexpr TKeyRange kKeyRanges[] = {
    {Qt::Key_A, Qt::Key_Z, 'A'},
    {Qt::Key_0, Qt::Key_9, '0'},
    {Qt::Key_F1, Qt::Key_F24, 0x70},
};

struct TModPair {
  Qt::KeyboardModifier Qt;
  TShiftStateItem Shift;
};
constexpr TModPair kMods[] = {{Qt::ShiftModifier, ssShift}, {Qt::ControlModifier, ssCtrl}, {Qt::AltModifier, ssAlt}};

struct TButtonPair {
  Qt::MouseButton Qt;
  TMouseButton Button;
  TShiftStateItem Shift;
};
constexpr TButtonPair kButtons[] = {
    {Qt::LeftButton, mbLeft, ssLeft}, {Qt::RightButton, mbRight, ssRight}, {Qt::MiddleButton, mbMiddle, ssMiddle}};

}  // namespace

// Ranges are tried first, then the pairs in table order. Key_Plus and Key_Minus stand in the table
// twice and the earlier pair wins, so they give VK_OEM_PLUS and VK_OEM_MINUS here; the later pairs
// serve QtKey.
uint16_t VirtualKey(int AQtKey) {
  for (const TKeyRange& r : kKeyRanges)
    if (AQtKey >= r.QtFirst && AQtKey <= r.QtLast) return static_cast<uint16_t>(r.KeyFirst + (AQtKey - r.QtFirst));
  for (const TKeyPair& k : kKeys)
    if (k.Qt == AQtKey) return k.Key;
  return 0;
}

// The reverse is not exact where several keys share a value: VK_RETURN gives Key_Return and not
// Key_Enter, and VK_ADD gives Key_Plus, which VirtualKey would turn into VK_OEM_PLUS. The order of
// the pairs therefore matters.
int QtKey(uint16_t AKey) {
  for (const TKeyRange& r : kKeyRanges)
    if (AKey >= r.KeyFirst && AKey <= r.KeyFirst + (r.QtLast - r.QtFirst)) return r.QtFirst + (AKey - r.KeyFirst);
  for (const TKeyPair& k : kKeys)
    if (k.Key == AKey) return k.Qt;
  return Qt::Key_unknown;
}

// Modifiers and buttons without a row in the tables, such as the keypad modifier or the extra
// mouse buttons, are dropped.
TShiftState ShiftFromQt(Qt::KeyboardModifiers AMods, Qt::MouseButtons AButtons) {
  TShiftState s;
  for (const TModPair& m : kMods)
    if (AMods & m.Qt) s.Include(m.Shift);
  for (const TButtonPair& b : kButtons)
    if (AButtons & b.Qt) s.Include(b.Shift);
  return s;
}

Qt::KeyboardModifiers QtMods(TShiftState AShift) {
  Qt::KeyboardModifiers m;
  for (const TModPair& p : kMods)
    if (AShift.Contains(p.Shift)) m |= p.Qt;
  return m;
}

// AOut is written only on a match; on false the caller's value stays as it was.
bool ButtonFromQt(Qt::MouseButton AButton, TMouseButton& AOut) {
  for (const TButtonPair& b : kButtons)
    if (b.Qt == AButton) {
      AOut = b.Button;
      return true;
    }
  return false;
}

Qt::MouseButton QtButton(TMouseButton AButton) {
  for (const TButtonPair& b : kButtons)
    if (b.Button == AButton) return b.Qt;
  // A button without a row falls back to the left one.
  return Qt::LeftButton;
}

Qt::CursorShape CursorShape(TCursor ACursor) {
  switch (ACursor) {
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crHourGlass: return Qt::WaitCursor;
    default: return Qt::ArrowCursor;
  }
}

// Null stands for three cases alike: no control, a control without a TWindowImpl, and a
// TWindowImpl without a widget. Callers need only the one test.
QWidget* WidgetOf(const TWinControl* AControl) {
  if (!AControl) return nullptr;
  TWindowImpl* impl = TAccess::Impl(*AControl);
  return impl ? impl->Widget.data() : nullptr;
}

// ---------------- the native windows ----------------

namespace {

// The native window of a windowed control.
class TKaWidget : public QWidget {
 public:
  explicit TKaWidget(TWinControl* AControl) : FControl(AControl) {
    // Without tracking, Qt reports moves only while a button is held down.
    setMouseTracking(true);
    // Qt then does not clear the background first, so the control's painting has to cover the
    // whole dirty area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
  }
  // From here on the widget can outlive its control; the handlers test FControl before they use
  // it.
  void Detach() { FControl = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (!FControl) return;
    // Reset before the painting and not after it, so that an UpdateRect made by a control while it
    // paints is counted towards the next paint and not wiped out.
    if (TWindowImpl* impl = TAccess::Impl(*FControl)) {
      impl->PendingAreas = 0;
      impl->WholePending = false;
      impl->PendingJoined = QRect();
    }
    QPainter p(this);
    int b = TAccess::BorderWidth(*FControl);
    if (b > 0) {
      // A sunken single-line border in the non-client area.
      QRect r = rect();
      // Two nested rings, each one pixel wide, make the border: the outer one here, the inner one
      // from the 105 grey on. The bottom and right lines come later and so take the corners they
      // share.
      p.setPen(QColor(160, 160, 160));
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(QColor(255, 255, 255));
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
      p.setPen(QColor(105, 105, 105));
      p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
      p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
      p.setPen(QColor(227, 227, 227));
      p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
      p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
      // From here (0, 0) is the corner of the client area, and the clip keeps the controls off the
      // border. A widget 100 wide with b = 2 leaves 96.
      p.translate(b, b);
      p.setClipRect(QRect(0, 0, width() - 2 * b, height() - 2 * b));
    }
    QRect dirty = e->rect().translated(-b, -b);
    // The control's own canvas is bound to this painter while it paints.
    TCanvas canvas;
    TAccess::Impl(canvas)->Painter = &p;
    // Dirty is kept in the painter's untransformed coordinates, so later translations for children
    // do not affect it. With b = 2, an event area at (10, 10) is (8, 8) for PaintControls and (10,
    // 10) again in Dirty.
    TAccess::Impl(canvas)->Dirty = p.worldTransform().mapRect(dirty);
    TAccess::PaintControls(*FControl, &canvas,
                           TRect(dirty.left(), dirty.top(), dirty.left() + dirty.width(), dirty.top() + dirty.height()));
    // Drawn after the controls, so that none of them covers it.
    if (ShowsFocus() && hasFocus()) {
      // Dotted, in the colours below it inverted, so it shows on any picture.
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.setPen(QPen(Qt::white, 1, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's size, hence
      // the - 1.
      p.drawRect(QRect(0, 0, width() - 2 * b - 1, height() - 2 * b - 1));
    }
  }

  // A tab stop with an action of its own shows where the focus is; other windows are not
  // repainted for the focus (see focusInEvent).
  bool ShowsFocus() const { return FControl && FControl->TabStop() && FControl->OnAction; }

  // Rounds down and not towards zero, so a position just outside the left or top edge stays
  // negative: -0.5 gives -1, where a plain cast would give 0 and count as inside.
  TPoint ClientPos(const QPointF& APos) const {
    int b = FControl ? TAccess::BorderWidth(*FControl) : 0;
    return TPoint(static_cast<int>(std::floor(APos.x())) - b, static_cast<int>(std::floor(APos.y())) - b);
  }

  void mousePressEvent(QMouseEvent* e) override { Mouse(e, TMouseKind::Down); }
  void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, TMouseKind::Up); }
  void mouseMoveEvent(QMouseEvent* e) override { Mouse(e, TMouseKind::Move); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e, TMouseKind::DoubleClick); }

  void Mouse(QMouseEvent* e, TMouseKind AKind) {
    if (!FControl) return;
    // Accepted before the button is looked at: an event left unaccepted would go on to the parent
    // widget, and the parent's control would receive it too.
    e->accept();
    TMouseButton btn = mbLeft;
    // A move has no button of its own and goes on with mbLeft; a press or release of a button that
    // is not in the table ends here.
    if (AKind != TMouseKind::Move && !ButtonFromQt(e->button(), btn)) return;
    TShiftState shift = ShiftFromQt(e->modifiers(), e->buttons());
    if (AKind == TMouseKind::DoubleClick) shift.Include(ssDouble);
    QPoint global = e->globalPosition().toPoint();
    TPoint pos = ClientPos(e->position());
    if (State().Clip) {
      TPoint confined = ConfinePoint(TPoint(global.x(), global.y()));
      // The pointer is moved only when confining changed the position, since setPos can itself
      // cause another move event.
      if (confined.X != global.x() || confined.Y != global.y()) {
        // Hold the real pointer inside as well, and deliver the confined position.
        QCursor::setPos(confined.X, confined.Y);
        QPoint local = mapFromGlobal(QPoint(confined.X, confined.Y));
        pos = ClientPos(QPointF(local));
      }
    }
    RouteMouse(FControl, AKind, btn, shift, pos);
  }

  void keyPressEvent(QKeyEvent* e) override {
    if (!FControl) return;
    uint16_t key = VirtualKey(e->key());
    if (key == 0) {
      // The base handler leaves the event unaccepted, so a key without a virtual key travels on to
      // the parent widget.
      QWidget::keyPressEvent(e);
      return;
    }
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
      // Arrows belong to the control only when it asks for them; otherwise they move the focus.
      LRESULT code = 0;
      SafeCall([&] { code = FControl->Perform(WM_GETDLGCODE, 0, 0); });
      if ((code & DLGC_WANTARROWS) == 0) {
        // True means the next widget, so Right and Down go forward and Left and Up go back.
        focusNextPrevChild(key == VK_RIGHT || key == VK_DOWN);
        return;
      }
    }
    e->accept();
    // Space and Enter act as a click here. The keypad modifier is masked out because the numeric
    // pad's Enter carries it; with Shift, Ctrl or Alt held the key goes to RouteKey instead.
    if ((key == VK_SPACE || key == VK_RETURN) && ShowsFocus() && (e->modifiers() & ~Qt::KeypadModifier) == 0) {
      TWinControl* c = FControl;
      SafeCall([&] { c->OnAction(c); });
      // Messages the action has posted are delivered now, without waiting for the loop to wake.
      DeliverPostedMessages();
      return;
    }
    RouteKey(FControl, key, ShiftFromQt(e->modifiers(), Qt::NoButton));
  }

  // Child widgets are left out, since their geometry follows from the control. For a top-level
  // window the comparison ends the exchange with SyncGeometry: once that has resized the widget to
  // the control's size, the two agree and SetBounds is not called again.
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (!FControl || !isWindow()) return;
    // A top-level window resized by the window manager: its client size is the control's size.
    TWinControl* c = FControl;
    SafeCall([&] {
      if (c->Width() != width() || c->Height() != height()) c->SetBounds(c->Left(), c->Top(), width(), height());
    });
  }

  void closeEvent(QCloseEvent* e) override {
    if (auto* form = dynamic_cast<TCustomForm*>(FControl)) {
      // Stays false unless CloseQuery returns an answer, so the window does not close without a
      // yes. A detached widget or a control that is not a form skips the question.
      bool can = false;
      SafeCall([&] { can = form->CloseQuery(); });
      if (!can) {
        e->ignore();
        return;
      }
    }
    QWidget::closeEvent(e);
    // Closing the main form ends the application; closing any other window does not.
    if (FControl && Application && Application->MainForm() == FControl) Application->Terminate();
  }

  // The toolkit repaints a widget whenever it gains or loses the focus; only a window that shows
  // the focus needs it, and for any other such a repaint would run the elements' paint (which
  // places their companions).
  void focusInEvent(QFocusEvent*) override {
    if (ShowsFocus()) update();
  }
  void focusOutEvent(QFocusEvent*) override {
    if (ShowsFocus()) update();
  }

  void leaveEvent(QEvent* e) override {
    QWidget::leaveEvent(e);
    if (!FControl) return;
    TControl*& hover = State().Hover;
    // Cleared only when it names this window's control or a direct child of it, so a hover that
    // already belongs to another window is kept.
    if (hover && (hover == FControl || hover->Parent() == FControl)) hover = nullptr;
  }

 private:
  TWinControl* FControl;
};

// Qt paints this button and follows the mouse and keys on its own; the control hears only of the
// finished click, which Qt also signals for the keyboard.
class TKaButton : public QPushButton {
 public:
  explicit TKaButton(TButton* AControl) : FControl(AControl) {
    QObject::connect(this, &QPushButton::clicked, [this] {
      if (!FControl) return;
      TButton* c = FControl;
      SafeCall([&] { c->Click(); });
      DeliverPostedMessages();
    });
  }
  TButton* FControl;
};

class TKaLabel : public QLabel {
 public:
  TKaLabel() {
    // A caption that looks like markup is shown as typed; by default QLabel would guess and might
    // render it as rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFocusPolicy(Qt::NoFocus);
  }
};

// A control's bounds count from the parent's client area, a child widget's geometry from the
// parent widget's corner, border included. Left = 10 in a parent with a border of 2 gives x = 12.
// Negative sizes become 0.
QRect WidgetGeometry(TWinControl* AControl) {
  int pb = AControl->Parent() ? TAccess::BorderWidth(*AControl->Parent()) : 0;
  TRect r = AControl->BoundsRect();
  return QRect(r.Left + pb, r.Top + pb, std::max(0, r.Width()), std::max(0, r.Height()));
}

// Null while the canvas is bound to no painter; the canvas functions that use this then do
// nothing.
QPainter* PainterOf(TCanvas& ACanvas) { return TAccess::Impl(ACanvas)->Painter; }

}  // namespace

// ---------------- the primitives ----------------

namespace native {

// The widget starts hidden and without a parent, which makes it a top-level window until SetParent
// places it in another.
TWindowImplPtr NewWindow(TWinControl* AControl) {
  TWindowImplPtr impl(new TWindowImpl);
  impl->Widget = new TKaWidget(AControl);
  return impl;
}

TWindowImplPtr NewButton(TButton* AControl) {
  TWindowImplPtr impl(new TWindowImpl);
  auto* b = new TKaButton(AControl);
  // SetText has no effect while there is no widget, so a caption set before this point is picked
  // up here.
  b->setText(QStr(AControl->Caption()));
  impl->Widget = b;
  return impl;
}

TWindowImplPtr NewStaticText(TStaticText* AControl) {
  TWindowImplPtr impl(new TWindowImpl);
  auto* l = new TKaLabel;
  l->setText(QStr(AControl->Caption()));
  impl->Widget = l;
  return impl;
}

namespace {
// Before the window exists, text is measured in the application's font, so widths can change if
// the widget later has another one.
QFont FontOf(const TWinControl* AControl) {
  QWidget* w = WidgetOf(AControl);
  return w ? w->font() : QApplication::font();
}
}  // namespace

int TextWidth(const TWinControl* AControl, const String& AText) {
  return QFontMetrics(FontOf(AControl)).horizontalAdvance(QStr(AText));
}

// Text that fits into AWidth comes back unchanged, and a negative width is taken as 0.
String ElideMiddle(const TWinControl* AControl, const String& AText, int AWidth) {
  return StdStr(QFontMetrics(FontOf(AControl)).elidedText(QStr(AText), Qt::ElideMiddle, std::max(0, AWidth)));
}

void ApplyTabStop(TWinControl* AControl) {
  QWidget* w = WidgetOf(AControl);
  // Buttons take the focus from Tab and clicks as the toolkit's own do; the rest from clicks.
  if (!w || qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w)) return;
  w->setFocusPolicy(AControl->TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
}

void ApplyAccessibleTexts(TWinControl* AControl) {
  QWidget* w = WidgetOf(AControl);
  if (!w) return;
  w->setAccessibleName(QStr(AControl->AccessibleName()));
  w->setAccessibleDescription(QStr(AControl->AccessibleDescription()));
}

bool HasWindow(const TWinControl* AControl) { return WidgetOf(AControl) != nullptr; }

// To be called while the control still exists, since events can reach the widget for as long as it
// lives.
void DetachWindow(TWinControl* AControl) {
  if (auto* w = dynamic_cast<TKaWidget*>(WidgetOf(AControl))) w->Detach();
}

// Qt hides a widget when its parent changes, so a visible one has to be shown again through
// SetVisible. A null AParent makes it a top-level window.
void SetParent(TWinControl* AControl, TWinControl* AParent) {
  if (QWidget* w = WidgetOf(AControl)) w->setParent(WidgetOf(AParent));
}

void SetVisible(TWinControl* AControl, bool AVisible) {
  if (QWidget* w = WidgetOf(AControl)) w->setVisible(AVisible);
}

bool IsTopLevel(const TWinControl* AControl) {
  QWidget* w = WidgetOf(AControl);
  return w && w->isWindow();
}

void SyncGeometry(TWinControl* AControl) {
  QWidget* w = WidgetOf(AControl);
  if (!w) return;
  // Only the size of a top-level window follows the control; its position on the screen is not
  // touched here.
  if (w->isWindow()) {
    if (w->width() != AControl->Width() || w->height() != AControl->Height())
      w->resize(std::max(0, AControl->Width()), std::max(0, AControl->Height()));
    return;
  }
  QRect g = WidgetGeometry(AControl);
  if (w->geometry() != g) w->setGeometry(g);
}

void Raise(TWinControl* AControl) {
  if (QWidget* w = WidgetOf(AControl)) w->raise();
}

void Lower(TWinControl* AControl) {
  if (QWidget* w = WidgetOf(AControl)) w->lower();
}

bool HasFocus(const TWinControl* AControl) {
  QWidget* w = WidgetOf(AControl);
  return w && w->hasFocus();
}

void SetFocus(TWinControl* AControl) {
  if (QWidget* w = WidgetOf(AControl)) w->setFocus(Qt::OtherFocusReason);
}

// qobject_cast gives null for a null pointer, so a missing widget needs no test of its own.
// Widgets other than buttons and labels are left alone.
void SetText(TWinControl* AControl, const String& AText) {
  QWidget* w = WidgetOf(AControl);
  if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(QStr(AText));
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(QStr(AText));
}

// The rectangle covers the whole widget with its border, unlike the client coordinates of
// MapToScreen. ARect is not touched when the result is false.
bool WindowRect(const TWinControl* AControl, TRect& ARect) {
  QWidget* w = WidgetOf(AControl);
  if (!w) return false;
  QPoint tl = w->mapToGlobal(QPoint(0, 0));
  ARect = TRect(tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height());
  return true;
}

// With a border of 2, client point (5, 5) is (7, 7) in the widget. Without a window the point
// comes back unchanged.
TPoint MapToScreen(const TWinControl* AControl, TPoint AClient) {
  QWidget* w = WidgetOf(AControl);
  if (!w) return AClient;
  int b = TAccess::BorderWidth(*AControl);
  QPoint g = w->mapToGlobal(QPoint(AClient.X + b, AClient.Y + b));
  return TPoint(g.x(), g.y());
}

TPoint MapFromScreen(const TWinControl* AControl, TPoint AScreen) {
  QWidget* w = WidgetOf(AControl);
  if (!w) return AScreen;
  int b = TAccess::BorderWidth(*AControl);
  QPoint l = w->mapFromGlobal(QPoint(AScreen.X, AScreen.Y));
  return TPoint(l.x() - b, l.y() - b);
}

void UpdateWindow(TWinControl* AControl) {
  QWidget* w = WidgetOf(AControl);
  if (!w) return;
  // Until paintEvent clears this, UpdateRect returns at once, since the whole window is painted
  // anyway.
  TAccess::Impl(*AControl)->WholePending = true;
  w->update();
}

// Keeps the number of areas handed to Qt small: one close to the latest area is joined with it,
// others are counted, and past a limit the whole window is repainted instead.
void UpdateRect(TWinControl* AControl, const TRect& ARect) {
  QWidget* w = WidgetOf(AControl);
  if (!w) return;
  TWindowImpl* impl = TAccess::Impl(*AControl);
  if (impl->WholePending) return;
  int b = TAccess::BorderWidth(*AControl);
  // Shifted from client to widget coordinates and cut to the widget; an area wholly outside costs
  // nothing.
  QRect r = QRct(ARect).translated(b, b) & w->rect();
  if (r.isEmpty()) return;
  constexpr int kNear = 16;
  QRect& joined = impl->PendingJoined;
  if (!joined.isNull() && joined.adjusted(-kNear, -kNear, kNear, kNear).intersects(r)) {
    // Two 10 x 10 areas side by side with a gap of 10 join to 30 x 10 = 300, within 2 * (100 +
    // 100) = 400. Placed diagonally with the same gaps they would need 30 x 30 = 900 and stay
    // apart.
    QRect both = joined | r;
    // Only while the join does not paint much more than the two would.
    if (int64_t(both.width()) * both.height() <= 2 * (int64_t(joined.width()) * joined.height() + int64_t(r.width()) * r.height())) {
      joined = both;
      w->update(joined);
      return;
    }
  }
  constexpr int kMaxAreas = 64;
  // Joined areas are not counted, so it is the 65th separate area since the last paint that
  // switches to the whole window.
  if (++impl->PendingAreas > kMaxAreas) {
    impl->WholePending = true;
    w->update();
    return;
  }
  // Only the latest area is a candidate for joining; the earlier ones stay pending in Qt.
  joined = r;
  w->update(r);
}

void RepaintNow(TWinControl* AControl) {
  // repaint() paints before it returns, whereas update() leaves it to the event loop.
  if (QWidget* w = WidgetOf(AControl)) w->repaint();
}

// The painter is borrowed and not owned, so the binding must not be used after the source's paint
// has ended; a null ASource releases it.
void BindCanvas(TCanvas& ACanvas, const TCanvas* ASource) {
  TAccess::Impl(ACanvas)->Painter = ASource ? TAccess::Impl(*ASource)->Painter : nullptr;
  TAccess::Impl(ACanvas)->Dirty = ASource ? TAccess::Impl(*ASource)->Dirty : QRect();
}

void SaveCanvas(TCanvas& ACanvas) {
  if (QPainter* p = PainterOf(ACanvas)) p->save();
}

void RestoreCanvas(TCanvas& ACanvas) {
  if (QPainter* p = PainterOf(ACanvas)) p->restore();
}

void EnterRect(TCanvas& ACanvas, const TRect& ARect) {
  QPainter* p = PainterOf(ACanvas);
  if (!p) return;
  // The clip comes before the translation because ARect is in the current coordinates; the other
  // way round its offset would count twice. Both last until the matching RestoreCanvas.
  p->setClipRect(QRct(ARect), Qt::IntersectClip);
  p->translate(ARect.Left, ARect.Top);
}

// Records the transform and clip from which each following EnterChild starts, so siblings need no
// save and restore of their own. The fields hold one level only, so EndChildren must come before
// the next BeginChildren on the same canvas.
void BeginChildren(TCanvas& ACanvas) {
  QPainter* p = PainterOf(ACanvas);
  if (!p) return;
  p->save();
  TCanvasImpl* impl = TAccess::Impl(ACanvas);
  impl->ChildBase = p->worldTransform();
  impl->ChildBaseClipped = p->hasClipping();
  impl->ChildBaseClip = impl->ChildBaseClipped ? p->clipBoundingRect().toAlignedRect() : QRect();
}

void EnterChild(TCanvas& ACanvas, const TRect& ARect, bool AClip) {
  QPainter* p = PainterOf(ACanvas);
  if (!p) return;
  TCanvasImpl* impl = TAccess::Impl(ACanvas);
  // Built from ChildBase and not from the current transform, so the offset of the previous child
  // does not add up with this one.
  p->setWorldTransform(QTransform::fromTranslate(ARect.Left, ARect.Top) * impl->ChildBase);
  // A child that paints only inside its area needs only the window's own clip.
  if (!AClip && !impl->ChildBaseClipped) {
    // Switches off the clip a previous child may have left.
    if (p->hasClipping()) p->setClipping(false);
    return;
  }
  // The window's own clip is a rectangle (its client area, when it has a border).
  QRect r = impl->ChildBaseClipped ? QRct(ARect) & impl->ChildBaseClip : QRct(ARect);
  // A child wholly outside the clip gets an area of zero size and paints nothing.
  if (r.isEmpty()) r = QRect(ARect.Left, ARect.Top, 0, 0);
  // The transform is already the child's, so the corner is taken off again: a child at (10, 20) of
  // size 30 x 40 is clipped to (0, 0, 30, 40). ReplaceClip drops the clip of the sibling before
  // it.
  p->setClipRect(r.translated(-ARect.Left, -ARect.Top), Qt::ReplaceClip);
}

void EndChildren(TCanvas& ACanvas) {
  if (QPainter* p = PainterOf(ACanvas)) p->restore();
}

void SetWindowCursor(TWinControl* AControl, TCursor ACursor) {
  QWidget* w = WidgetOf(AControl);
  if (!w) return;
  Qt::CursorShape shape = CursorShape(ACursor);
  if (w->cursor().shape() != shape) w->setCursor(shape);
}

TPoint CursorPos() {
  QPoint p = QCursor::pos();
  return TPoint(p.x(), p.y());
}

void SetCursorPos(TPoint AScreen) { QCursor::setPos(AScreen.X, AScreen.Y); }

// False means there is no application object to post to yet. Otherwise the waker is created on
// first use, and its event handler delivers the messages once the loop runs; Qt takes ownership of
// the event.
bool WakeLoop() {
  if (!QCoreApplication::instance()) return false;
  TFrameworkState& s = State();
  if (!s.Waker) s.Waker = std::make_unique<TWaker>();
  QCoreApplication::postEvent(s.Waker.get(), new QEvent(QEvent::User));
  return true;
}

}  // namespace native
}  // namespace internal
}  // namespace ka
