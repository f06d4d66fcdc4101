// Controls on Qt: every windowed control has a QWidget; graphic controls are painted and hit-tested
// by their parent's widget.
#include "platform/Controls.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <deque>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/src/Internal.h"
#include "platform/src/QtBridge.h"

namespace ka {

// Connects the framework's controls to Qt widgets. A windowed control makes its widget on demand,
// and the widget sends paint, mouse and key events back to the control, or on to the graphic
// controls that are drawn inside it. RouteMouse and RouteKey call the handlers, then refresh the
// cursor and deliver posted messages, so those come before later input. Capture, hover, pointer
// clipping and the message queue are shared globals holding plain pointers, which ControlDestroyed
// clears as a control dies. Control geometry is the master for child widgets, while a top-level
// window may also be resized from outside and report back.
TWindowImpl::~TWindowImpl() {
  if (Owned && Widget) delete Widget.data();
}

namespace internal {

// Keyed by address. ControlDestroyed erases the entries, so a new control at a reused address
// starts from zero.
std::unordered_map<const TControl*, int> PaintCounts;
std::unordered_map<const TControl*, int> InvalidateCounts;

namespace {

struct TPosted {
  HWND Target;
  TMessage Message;
};
// Messages wait here in posting order. The targets are not owned; ControlDestroyed removes the
// messages of a dying window.
std::deque<TPosted> GPosted;
// True while a wake event is on its way, so a burst of posts queues one Qt event and not one per
// message.
bool GWakePending = false;

// While set, this control gets the mouse input of whichever window receives it. It is not owned.
TControl* GCapture = nullptr;
bool GClipped = false;
// In screen coordinates, with right and bottom outside the area; it counts only while GClipped is
// set.
TRect GClipRect;

// Wakes the loop for posted messages.
class TWaker : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      // Cleared before delivery, so a handler that posts and then runs a nested event loop gets a
      // fresh wake event.
      GWakePending = false;
      DeliverPostedMessages();
      return true;
    }
    return QObject::event(e);
  }
};
TWaker* Waker() {
  // Made at the first post and never deleted, so no static destructor runs on it after the
  // application object is gone.
  static TWaker* w = new TWaker;
  return w;
}

// The buttons are those held after the event, so on a release the released button is no longer in
// the set.
TShiftState ShiftFromQt(Qt::KeyboardModifiers AMods, Qt::MouseButtons AButtons) {
  TShiftState s;
  if (AMods & Qt::ShiftModifier) s.Include(ssShift);
  if (AMods & Qt::ControlModifier) s.Include(ssCtrl);
  if (AMods & Qt::AltModifier) s.Include(ssAlt);
  if (AButtons & Qt::LeftButton) s.Include(ssLeft);
  if (AButtons & Qt::RightButton) s.Include(ssRight);
  if (AButtons & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

// Returns false and leaves AOut unchanged for buttons the framework has no value for; Mouse then
// drops the event.
bool ButtonFromQt(Qt::MouseButton AButton, TMouseButton& AOut) {
  switch (AButton) {
    case Qt::LeftButton: AOut = mbLeft; return true;
    case Qt::RightButton: AOut = mbRight; return true;
    case Qt::MiddleButton: AOut = mbMiddle; return true;
    default: return false;
  }
}

uint16_t VirtualKey(int AQtKey) {
  if (AQtKey >= Qt::Key_A && AQtKey <= Qt::Key_Z) return static_cast<uint16_t>('A' + (AQtKey - Qt::Key_A));
  if (AQtKey >= Qt::Key_0 && AQtKey <= Qt::Key_9) return static_cast<uint16_t>('0' + (AQtKey - Qt::Key_0));
  // Function keys are consecutive in both numberings: F5 is 0x70 + 4 = 0x74.
  if (AQtKey >= Qt::Key_F1 && AQtKey <= Qt::Key_F24) return static_cast<uint16_t>(0x70 + (AQtKey - Qt::Key_F1));
  switch (AQtKey) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_End: return 0x23;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    // Zero means no mapping, and keyPressEvent then hands the key to Qt.
    default: return 0;
  }
}

TControl* GHover = nullptr;  // control under the pointer at the last move

// The native window of a windowed control.
class TKaWidget : public QWidget {
 public:
  explicit TKaWidget(TWinControl* AControl) : FControl(AControl) {
    // Without tracking Qt reports moves only while a button is down, and hover and the cursor
    // depend on the others.
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so PaintWindow has to cover the whole
    // client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
  }
  TWinControl* Control() const { return FControl; }
  // Called by the control's destructor. The event handlers check FControl, so a widget that lives
  // on for a while does not reach a freed control.
  void Detach() { FControl = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (!FControl) return;
    QPainter p(this);
    int b = FControl->BorderWidthNonClient();
    if (b > 0) {
      // A sunken single-line border in the non-client area.
      QRect r = rect();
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
      // From here on 0,0 is the client origin. The clip keeps the control and its children off the
      // border: a width of 100 with a border of 2 leaves 96.
      p.translate(b, b);
      p.setClipRect(QRect(0, 0, width() - 2 * b, height() - 2 * b));
    }
    // Children's bounds are in client coordinates, so the dirty area is shifted to match before
    // they are compared.
    QRect dirty = e->rect().translated(-b, -b);
    PaintControl(p, dirty);
  }

  void PaintControl(QPainter& p, const QRect& ADirty) {
    TWinControl* c = FControl;
    // The control's own canvas is bound to this painter while it paints.
    TCanvas canvas;
    canvas.Impl()->Painter = &p;
    // Saved and restored so that pen, clip or transform changes made in PaintWindow do not carry
    // over to the children.
    p.save();
    SafeCall([&] { c->PaintWindow(&canvas); });
    p.restore();
    // A copy, because a child's paint may change the real list. It is walked from back to front,
    // so later children cover earlier ones.
    std::vector<TControl*> children = c->GraphicControls();
    // A child's paint may free siblings; the list is searched only when it has changed.
    auto stillChild = [c](TControl* AChild, size_t AIndex) {
      const auto& now = c->GraphicControls();
      if (AIndex < now.size() && now[AIndex] == AChild) return true;
      return std::find(now.begin(), now.end(), AChild) != now.end();
    };
    for (size_t i = 0; i < children.size(); ++i) {
      TControl* child = children[i];
      if (!stillChild(child, i)) continue;
      if (!child->Visible()) continue;
      TRect r = child->BoundsRect().Normalized();
      QRect qr = QRct(r);
      if (!qr.intersects(ADirty)) continue;
      auto* g = static_cast<TGraphicControl*>(child);
      p.save();
      // The clip is set before the translation because qr is in the parent's client coordinates.
      // Intersecting keeps the border clip in force.
      p.setClipRect(qr, Qt::IntersectClip);
      p.translate(r.Left, r.Top);
      g->Canvas()->Impl()->Painter = &p;
      ++PaintCounts[child];
      SafeCall([&] { g->Paint(); });
      // The child may have been freed by its own paint only in pathological code; check again.
      if (stillChild(child, i)) g->Canvas()->Impl()->Painter = nullptr;
      p.restore();
    }
  }

  TPoint ClientPos(const QPointF& APos) const {
    int b = FControl ? FControl->BorderWidthNonClient() : 0;
    // Floor, not a cast, so that -0.5 becomes -1 and stays outside instead of turning into 0. A
    // position of 10.7 with a border of 2 gives 8.
    return TPoint(static_cast<int>(std::floor(APos.x())) - b, static_cast<int>(std::floor(APos.y())) - b);
  }

  void mousePressEvent(QMouseEvent* e) override { Mouse(e, TMouseKind::Down); }
  void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, TMouseKind::Up); }
  void mouseMoveEvent(QMouseEvent* e) override { Mouse(e, TMouseKind::Move); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e, TMouseKind::DoubleClick); }

  void Mouse(QMouseEvent* e, TMouseKind AKind) {
    if (!FControl) return;
    // An unaccepted mouse event would be offered by Qt to the parent widget as well, and its
    // control would handle the same click again.
    e->accept();
    TMouseButton btn = mbLeft;
    // Moves carry no button, so they keep the placeholder mbLeft, which RouteMouse does not read
    // for them.
    if (AKind != TMouseKind::Move && !ButtonFromQt(e->button(), btn)) return;
    TShiftState shift = ShiftFromQt(e->modifiers(), e->buttons());
    // Qt sends a double click in place of the second press, so RouteMouse treats it as a press
    // with this extra flag.
    if (AKind == TMouseKind::DoubleClick) shift.Include(ssDouble);
    QPoint global = e->globalPosition().toPoint();
    TPoint pos = ClientPos(e->position());
    if (GClipped) {
      TPoint confined = ConfinePoint(TPoint(global.x(), global.y()));
      if (confined.X != global.x() || confined.Y != global.y()) {
        // Hold the real pointer inside as well, and deliver the confined position.
        QCursor::setPos(confined.X, confined.Y);
        // The event still carries the position outside the clip area, so the client position is
        // worked out again from the confined point.
        QPoint local = mapFromGlobal(QPoint(confined.X, confined.Y));
        pos = ClientPos(QPointF(local));
      }
    }
    QPointer<TKaWidget> self(this);
    RouteMouse(FControl, AKind, btn, shift, pos);
    (void)self;
  }

  void keyPressEvent(QKeyEvent* e) override {
    if (!FControl) return;
    uint16_t key = VirtualKey(e->key());
    if (key == 0) {
      // The base class ignores keys it has no use for, which lets Qt offer them to the parent
      // widget.
      QWidget::keyPressEvent(e);
      return;
    }
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
      // Arrows belong to the control only when it asks for them; otherwise they move the focus.
      LRESULT code = 0;
      SafeCall([&] { code = FControl->Perform(WM_GETDLGCODE, 0, 0); });
      if ((code & DLGC_WANTARROWS) == 0) {
        focusNextPrevChild(key == VK_RIGHT || key == VK_DOWN);
        return;
      }
    }
    e->accept();
    RouteKey(FControl, key, ShiftFromQt(e->modifiers(), Qt::NoButton));
  }

  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // Child widgets get their size from their controls, so only a top-level window reports a size
    // back.
    if (!FControl || !isWindow()) return;
    // A top-level window resized by the window manager: its client size is the control's size.
    TWinControl* c = FControl;
    SafeCall([&] {
      // The comparison ends the circle in which SetBounds resizes the widget and the resize
      // arrives here again.
      if (c->Width() != width() || c->Height() != height()) c->SetBounds(c->Left(), c->Top(), width(), height());
    });
  }

  void moveEvent(QMoveEvent* e) override {
    QWidget::moveEvent(e);
  }

  void closeEvent(QCloseEvent* e) override {
    QWidget::closeEvent(e);
    // Only the main form's window ends the application here; closing another one just closes it.
    if (FControl && Application && Application->MainForm() == FControl) Application->Terminate();
  }

  void leaveEvent(QEvent* e) override {
    QWidget::leaveEvent(e);
    // The hovered control may be a graphic child drawn in this widget, so both cases are cleared.
    // Hover that has already moved to another window stays.
    if (GHover && FControl && (GHover == FControl || GHover->Parent() == FControl)) GHover = nullptr;
  }

 private:
  TWinControl* FControl;
};

// Widget coordinates include the parent's border while control bounds do not, so the border is
// added: Left 10 in a parent with a border of 2 is placed at 12. Negative sizes become 0, as a
// widget cannot have them.
QRect WidgetGeometry(TWinControl* AControl) {
  int pb = AControl->Parent() ? AControl->Parent()->BorderWidthNonClient() : 0;
  TRect r = AControl->BoundsRect();
  return QRect(r.Left + pb, r.Top + pb, std::max(0, r.Width()), std::max(0, r.Height()));
}

void SyncGeometry(TWinControl* AControl) {
  QWidget* w = WidgetOf(AControl);
  if (!w) return;
  // For a top-level window only the size is passed on; its position on screen is not touched here.
  if (w->isWindow()) {
    if (w->width() != AControl->Width() || w->height() != AControl->Height())
      w->resize(std::max(0, AControl->Width()), std::max(0, AControl->Height()));
    return;
  }
  QRect g = WidgetGeometry(AControl);
  if (w->geometry() != g) w->setGeometry(g);
}

}  // namespace

QWidget* WidgetOf(TWinControl* AControl) {
  if (!AControl || !AControl->Impl()) return nullptr;
  return AControl->Impl()->Widget.data();
}

Qt::CursorShape CursorShape(TCursor ACursor) {
  switch (ACursor) {
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

void DeliverPostedMessages() {
  while (!GPosted.empty()) {
    // Copied and removed before the call, because the handler may post, remove or deliver messages
    // itself. Whatever it posts is delivered in this same loop.
    TPosted m = GPosted.front();
    GPosted.pop_front();
    SafeCall([&] { m.Target->Perform(m.Message.Msg, m.Message.WParam, m.Message.LParam); });
  }
}

int PendingMessages(HWND AWnd) {
  // A null window counts the messages of all windows.
  if (!AWnd) return static_cast<int>(GPosted.size());
  return static_cast<int>(std::count_if(GPosted.begin(), GPosted.end(), [&](const TPosted& m) { return m.Target == AWnd; }));
}

TPoint ConfinePoint(TPoint AScreen) {
  // An empty rectangle would give std::clamp a lower bound above the upper one, so it confines
  // nothing. Otherwise the last allowed pixel is Right - 1: with 0 to 100, an X of 150 becomes 99.
  if (!GClipped || GClipRect.IsEmpty()) return AScreen;
  return TPoint(std::clamp(AScreen.X, GClipRect.Left, GClipRect.Right - 1),
                std::clamp(AScreen.Y, GClipRect.Top, GClipRect.Bottom - 1));
}

namespace {

TPoint WindowOrigin(TControl* AControl) {
  // Offset from the control's own coordinates to its window's client coordinates.
  return AControl->IsWindowed() ? TPoint(0, 0) : TPoint(AControl->Left(), AControl->Top());
}

TWinControl* WindowOf(TControl* AControl) {
  return AControl->IsWindowed() ? static_cast<TWinControl*>(AControl) : AControl->Parent();
}

// Converts a client position of AWindow into AControl's coordinates.
TPoint ToControl(TWinControl* AWindow, TControl* AControl, TPoint APos) {
  TWinControl* w = WindowOf(AControl);
  TPoint p = APos;
  // The target lies in another window when it holds the capture, and the two share only screen
  // coordinates. In the same window the offset is enough: position 50 in a graphic control at Left
  // 30 is 20.
  if (w && w != AWindow) p = w->ScreenToClient(AWindow->ClientToScreen(APos));
  TPoint o = WindowOrigin(AControl);
  return TPoint(p.X - o.X, p.Y - o.Y);
}

// Offers the click first to the graphic control under the pointer, then to the window and on
// through its parents. The walk stops when a handler sets the flag or an automatic popup menu is
// shown.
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
    // Converted while w is still the inner window, so the next offer gets the point in the
    // parent's own coordinates.
    if (w->Parent()) p = w->ClientToParent(p);
    w = w->Parent();
  }
}

}  // namespace

void RouteMouse(TWinControl* AWindow, TMouseKind AKind, TMouseButton AButton, TShiftState AShift, TPoint APos) {
  SafeCall([&] {
    // The capture holder comes before the hit test, so a drag keeps its control when the pointer
    // leaves it. With neither, the window itself is the target.
    TControl* target = GCapture;
    if (!target) {
      target = AWindow->ControlAtPos(APos);
      if (!target) target = AWindow;
    }
    TPoint p = ToControl(AWindow, target, APos);
    switch (AKind) {
      case TMouseKind::Down:
      case TMouseKind::DoubleClick:
        // Capture is taken before MouseDown, so the handler already sees it and can release it. An
        // existing capture is not replaced by a second press.
        if (AButton == mbLeft && !GCapture && target->ControlStyle().Contains(csCaptureMouse)) GCapture = target;
        target->MouseDown(AButton, AShift, p.X, p.Y);
        if (AKind == TMouseKind::DoubleClick && target->OnDblClick) target->OnDblClick(target);
        break;
      case TMouseKind::Move:
        GHover = target;
        target->MouseMove(AShift, p.X, p.Y);
        break;
      case TMouseKind::Up: {
        // Decided before MouseUp, whose handler may move the control or release the capture. A
        // click needs a press that gave this control the capture and a release inside it; dragging
        // out and letting go is no click.
        bool clicked = AButton == mbLeft && GCapture == target &&
                       target->ControlStyle().Contains(csClickEvents) && target->ClientRect().Normalized().Contains(p);
        target->MouseUp(AButton, AShift, p.X, p.Y);
        // Given up before Click, so a handler that opens a window does not start with the mouse
        // still held. Checked again because MouseUp may have passed the capture on.
        if (AButton == mbLeft && GCapture == target) GCapture = nullptr;
        if (clicked) target->Click();
        // Menus open on release of the right button and are searched from the window, whatever
        // control had the capture.
        if (AButton == mbRight) ContextMenu(AWindow, APos);
        break;
      }
    }
  });
  // A handler may have changed a cursor, the capture or the screen cursor, so the shape is chosen
  // again after it.
  ApplyCursor(AWindow);
  // Messages posted by the handler go before any later input.
  DeliverPostedMessages();
}

void RouteKey(TWinControl* AWindow, uint16_t AKey, TShiftState AShift) {
  SafeCall([&] {
    // KeyDown takes the key by reference; a change the handler makes to it stays in this copy.
    uint16_t key = AKey;
    AWindow->KeyDown(key, AShift);
  });
  ApplyCursor(AWindow);
  DeliverPostedMessages();
}

// The screen cursor wins, then the captured or else the hovered control if it belongs to this
// window, then the window's own. A control left at crDefault falls through to the window.
TCursor CursorShown(TWinControl* AWindow) {
  if (Screen && Screen->Cursor() != crDefault) return Screen->Cursor();
  TControl* c = GCapture ? GCapture : GHover;
  if (c && WindowOf(c) == AWindow && c->Cursor() != crDefault) return c->Cursor();
  return AWindow ? AWindow->Cursor() : crDefault;
}

void ApplyCursor(TWinControl* AWindow) {
  QWidget* w = WidgetOf(AWindow);
  if (!w) return;
  Qt::CursorShape shape = CursorShape(CursorShown(AWindow));
  if (w->cursor().shape() != shape) w->setCursor(shape);
}

// For a windowed control this runs twice, from the TWinControl destructor and again from
// TControl's, so every step has to be harmless when repeated.
void ControlDestroyed(TControl* AControl) {
  for (TCustomForm* f : AllForms()) f->ControlDestroying(AControl);
  if (GCapture == AControl) GCapture = nullptr;
  if (GHover == AControl) GHover = nullptr;
  PaintCounts.erase(AControl);
  InvalidateCounts.erase(AControl);
  // Posted messages are addressed to windows only, so graphic controls have none to remove.
  if (AControl->IsWindowed()) {
    auto* w = static_cast<TWinControl*>(AControl);
    GPosted.erase(std::remove_if(GPosted.begin(), GPosted.end(), [&](const TPosted& m) { return m.Target == w; }),
                  GPosted.end());
  }
}

}  // namespace internal

using namespace internal;

// ---------------- TControl ----------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
  // Leaving the parent comes first, since RemoveControl still reads this control's bounds and
  // alignment; the shared pointers are cleared after that.
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
  ControlDestroyed(this);
}

void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

void TControl::StoreBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Marks the old area while the bounds still describe it; the second call below marks the new
  // one.
  if (!IsWindowed()) Invalidate();
  StoreBounds(ALeft, ATop, AWidth, AHeight);
  if (!IsWindowed()) Invalidate();
  BoundsChanged();
  if (FAlign != alNone && FParent) FParent->Realign();
}

void TControl::ChangeScale(int M, int D) {
  // The width is the distance between the two scaled edges, so neighbours that touched still
  // touch. Left 3 and Width 4 doubled give 14 - 6 = 8.
  int w = MulDiv(FLeft + FWidth, M, D) - MulDiv(FLeft, M, D);
  int h = MulDiv(FTop + FHeight, M, D) - MulDiv(FTop, M, D);
  SetBounds(FLeft, FTop, w, h);
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  VisibleChanged();
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0, 0);
  if (FAlign != alNone && FParent) FParent->Realign();
}

void TControl::VisibleChanged() {}

void TControl::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  if (TWinControl* w = IsWindowed() ? static_cast<TWinControl*>(this) : FParent) ApplyCursor(w);
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  FAlign = Value;
  if (FParent) FParent->Realign();
}

void TControl::SetColor(TColor Value) {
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
  if (FParent) FParent->MoveGraphicControl(this, true);
}

void TControl::SendToBack() {
  if (FParent) FParent->MoveGraphicControl(this, false);
}

TPoint TControl::ClientToScreen(TPoint APoint) const {
  if (IsWindowed()) {
    auto* self = const_cast<TWinControl*>(static_cast<const TWinControl*>(this));
    if (QWidget* w = WidgetOf(self)) {
      int b = self->BorderWidthNonClient();
      // The control's 0,0 is inside the border, while Qt counts from the widget's corner, so the
      // border is added here and taken off again in ScreenToClient.
      QPoint g = w->mapToGlobal(QPoint(APoint.X + b, APoint.Y + b));
      return TPoint(g.x(), g.y());
    }
    return APoint;
  }
  if (!FParent) return APoint;
  return FParent->ClientToScreen(ClientToParent(APoint));
}

TPoint TControl::ScreenToClient(TPoint APoint) const {
  if (IsWindowed()) {
    auto* self = const_cast<TWinControl*>(static_cast<const TWinControl*>(this));
    if (QWidget* w = WidgetOf(self)) {
      int b = self->BorderWidthNonClient();
      QPoint l = w->mapFromGlobal(QPoint(APoint.X, APoint.Y));
      return TPoint(l.x() - b, l.y() - b);
    }
    return APoint;
  }
  if (!FParent) return APoint;
  TPoint p = FParent->ScreenToClient(APoint);
  return TPoint(p.X - FLeft, p.Y - FTop);
}

void TControl::Invalidate() {
  if (!FVisible || !FParent) return;
  ++InvalidateCounts[this];
  FParent->InvalidateRect(BoundsRect().Normalized());
}

void TControl::Update() {
  TWinControl* w = IsWindowed() ? static_cast<TWinControl*>(this) : FParent;
  if (QWidget* qw = WidgetOf(w)) qw->repaint();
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
        // Invalidate would return at once for a control just hidden, so the parent is told
        // directly.
        ++InvalidateCounts[this];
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

bool TControl::MouseCapture() const { return GCapture == this; }

void TControl::SetMouseCapture(bool Value) {
  if (Value)
    GCapture = this;
  else if (GCapture == this)
    GCapture = nullptr;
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

// ---------------- TGraphicControl ----------------

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}
TGraphicControl::~TGraphicControl() = default;

// ---------------- TWinControl ----------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Child controls go with their parent, whoever owns them; each leaves our lists as it is freed.
  // A child owned by a sibling is left to that sibling, which frees it with itself.
  auto isChild = [this](TComponent* AComp) {
    return std::find(FGraphicControls.begin(), FGraphicControls.end(), AComp) != FGraphicControls.end() ||
           std::find(FWinControls.begin(), FWinControls.end(), AComp) != FWinControls.end();
  };
  while (!FGraphicControls.empty() || !FWinControls.empty()) {
    TControl* c = nullptr;
    for (auto it = FWinControls.rbegin(); !c && it != FWinControls.rend(); ++it)
      if (!isChild((*it)->Owner())) c = *it;
    for (auto it = FGraphicControls.rbegin(); !c && it != FGraphicControls.rend(); ++it)
      if (!isChild((*it)->Owner())) c = *it;
    // When every child is owned by another child, the last one is taken anyway, so the loop always
    // moves on.
    if (!c) c = !FWinControls.empty() ? static_cast<TControl*>(FWinControls.back()) : FGraphicControls.back();
    delete c;
    auto& g = FGraphicControls;
    auto& w = FWinControls;
    // The child's destructor normally removes it from both lists; erasing again makes sure the
    // loop cannot meet a freed pointer.
    g.erase(std::remove(g.begin(), g.end(), c), g.end());
    // c is freed: compare addresses only.
    w.erase(std::remove_if(w.begin(), w.end(), [c](TWinControl* x) { return static_cast<TControl*>(x) == c; }),
            w.end());
  }
  ControlDestroyed(this);
  if (FImpl && FImpl->Widget) {
    // Cuts the link before the window is dropped, so events raised while the widget goes away find
    // no control.
    if (auto* kw = dynamic_cast<TKaWidget*>(FImpl->Widget.data())) kw->Detach();
  }
  FImpl.reset();
}

void TWinControl::CreateWnd() {
  auto impl = std::make_unique<TWindowImpl>();
  impl->Widget = new TKaWidget(this);
  SetImpl(std::move(impl));
}

void TWinControl::SetImpl(std::unique_ptr<TWindowImpl> AImpl) {
  FImpl = std::move(AImpl);
  QWidget* w = FImpl->Widget.data();
  if (Parent()) {
    // The parent comes first: QWidget::setParent hides the widget and moves it to 0,0, so geometry
    // and visibility have to follow it.
    if (QWidget* pw = WidgetOf(Parent())) w->setParent(pw);
  }
  SyncGeometry(this);
  if (Parent() && Visible()) w->show();
}

HWND TWinControl::Handle() {
  // The widget is made at the first request. The handle is the control itself, which is why a
  // posted message can call its target directly.
  if (!FImpl) CreateWnd();
  return this;
}

TControl* TWinControl::Controls(int AIndex) const {
  int g = static_cast<int>(FGraphicControls.size());
  if (AIndex < 0 || AIndex >= ControlCount()) throw EArgumentOutOfRangeException("Control index out of bounds");
  // Graphic controls are numbered first: with three of them, index 3 is the first windowed child.
  if (AIndex < g) return FGraphicControls[AIndex];
  return FWinControls[AIndex - g];
}

TControl* TWinControl::ControlAtPos(TPoint P) const {
  // Searched from the end, as the last child is painted on top.
  for (auto it = FGraphicControls.rbegin(); it != FGraphicControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible()) continue;
    if (!c->BoundsRect().Normalized().Contains(P)) continue;
    // The point is passed in the child's own coordinates. A child that answers 0 lets the search
    // go on to the one below it.
    if (c->Perform(CM_HITTEST, static_cast<WPARAM>(static_cast<intptr_t>(P.X - c->Left())), P.Y - c->Top()) != 0)
      return c;
  }
  return nullptr;
}

void TWinControl::SetParent(TWinControl* AParent) {
  if (Parent() == AParent) return;
  // The lists and the parent field change first; the widget then follows to the new parent.
  TControl::SetParent(AParent);
  if (!FImpl) CreateWnd();
  QWidget* w = WidgetOf(this);
  if (AParent) {
    QWidget* pw = WidgetOf(AParent);
    if (!pw) {
      AParent->Handle();
      pw = WidgetOf(AParent);
    }
    w->setParent(pw);
    SyncGeometry(this);
    // Needed even for a control that was visible before, because the change of parent hid its
    // widget.
    w->setVisible(Visible());
  } else {
    // Without a parent the widget would be a window of its own, so it is kept hidden.
    w->hide();
    w->setParent(nullptr);
  }
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Compared before the base call overwrites the old size. A pure move neither aligns the children
  // nor calls Resize.
  bool resized = AWidth != Width() || AHeight != Height();
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (resized) {
    AlignChildren();
    Resize();
  }
}

void TWinControl::BoundsChanged() { SyncGeometry(this); }

TRect TWinControl::ClientRect() const {
  int b = BorderWidthNonClient();
  return TRect(0, 0, std::max(0, Width() - 2 * b), std::max(0, Height() - 2 * b));
}

void TWinControl::Resize() {
  if (OnResize) OnResize(this);
}

void TWinControl::VisibleChanged() {
  QWidget* w = WidgetOf(this);
  if (!w) return;
  if (Parent() || w->isWindow()) {
    // A window without a parent is only hidden here; setting Visible does not show it.
    if (!Parent() && !Visible()) w->hide();
    if (Parent()) w->setVisible(Visible());
  }
}

void TWinControl::ColorChanged() {
  for (TControl* c : FGraphicControls)
    if (c->ParentColor()) {
      // SetParentColor returns early on an equal value, so it is switched off and on to copy the
      // new colour.
      c->SetParentColor(false);
      c->SetParentColor(true);
    }
  for (TWinControl* c : FWinControls)
    if (c->ParentColor()) {
      c->SetParentColor(false);
      c->SetParentColor(true);
    }
}

void TWinControl::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case CM_VISIBLECHANGED:
      // VisibleChanged has already shown or hidden the widget, and Qt repaints what it uncovers.
      break;
    case CM_COLORCHANGED:
      ColorChanged();
      Invalidate();
      break;
    default:
      TControl::DefaultHandler(Message);
  }
}

bool TWinControl::Focused() const {
  QWidget* w = WidgetOf(const_cast<TWinControl*>(this));
  return w && w->hasFocus();
}

bool TWinControl::CanFocus() const { return Visible() && Enabled(); }

void TWinControl::SetFocus() {
  Handle();
  if (QWidget* w = WidgetOf(this)) w->setFocus(Qt::OtherFocusReason);
}

void TWinControl::ScrollBy(int DeltaX, int DeltaY) {
  if (DeltaX == 0 && DeltaY == 0) return;
  // Shifted in place: no bounds notification.
  for (TControl* c : FGraphicControls) c->ShiftBy(DeltaX, DeltaY);
  for (TWinControl* c : FWinControls) {
    c->ShiftBy(DeltaX, DeltaY);
    // ShiftBy changes only the stored position, so each child widget is moved here; graphic
    // children are covered by the full repaint below.
    SyncGeometry(c);
  }
  if (QWidget* w = WidgetOf(this)) w->update();
}

void TWinControl::Invalidate() {
  ++InvalidateCounts[this];
  if (QWidget* w = WidgetOf(this)) w->update();
}

void TWinControl::InvalidateRect(const TRect& ARect) {
  QWidget* w = WidgetOf(this);
  if (!w) return;
  int b = BorderWidthNonClient();
  // Moved from client to widget coordinates and cut to the widget, so an area wholly outside
  // causes no repaint.
  QRect r = QRct(ARect).translated(b, b) & w->rect();
  if (!r.isEmpty()) w->update(r);
}

void TWinControl::Realign() { AlignChildren(); }

void TWinControl::AlignChildren() {
  // Each SetBounds on an aligned child asks its parent to realign; without this flag that would
  // start the layout again inside itself.
  if (FAligning) return;
  FAligning = true;
  TRect r = AlignRect();
  std::vector<TControl*> all;
  for (TControl* c : FGraphicControls) all.push_back(c);
  for (TWinControl* c : FWinControls) all.push_back(c);
  auto place = [&](TAlign a) {
    std::vector<TControl*> list;
    for (TControl* c : all)
      if (c->Align() == a && c->Visible()) list.push_back(c);
    // Children nearest the edge are placed first, so they keep their visual order. On equal
    // positions the sort keeps list order, with graphic controls before windowed ones.
    std::stable_sort(list.begin(), list.end(), [&](TControl* x, TControl* y) {
      switch (a) {
        case alTop: return x->Top() < y->Top();
        case alBottom: return x->Top() + x->Height() > y->Top() + y->Height();
        case alLeft: return x->Left() < y->Left();
        case alRight: return x->Left() + x->Width() > y->Left() + y->Width();
        default: return false;
      }
    });
    for (TControl* c : list) {
      switch (a) {
        case alTop:
          c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
          r.Top += c->Height();
          break;
        case alBottom:
          c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
          r.Bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(r.Left, r.Top, c->Width(), r.Height());
          r.Left += c->Width();
          break;
        case alRight:
          c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height());
          r.Right -= c->Width();
          break;
        case alClient:
          // The rectangle is not reduced here, so several alClient children lie over each other in
          // the same area.
          c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
          break;
        default:
          break;
      }
    }
  };
  // The order decides who gets the corners. In 200 by 100, a top child of height 20 gets 200 by
  // 20, a left child of width 50 gets 50 by 80, and alClient gets the remaining 150 by 80.
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) place(a);
  FAligning = false;
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::InsertControl(TControl* AControl) {
  // Set before the rest, because copying the colour, repainting and realigning all go through the
  // parent field.
  AControl->SetParentField(this);
  if (AControl->IsWindowed())
    FWinControls.push_back(static_cast<TWinControl*>(AControl));
  else
    FGraphicControls.push_back(AControl);
  if (AControl->ParentColor()) {
    AControl->SetParentColor(false);
    AControl->SetParentColor(true);
  }
  if (!AControl->IsWindowed()) AControl->Invalidate();
  if (AControl->Align() != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* AControl) {
  // Done while the parent field is still set; afterwards the control could no longer say which
  // area to repaint.
  if (!AControl->IsWindowed()) AControl->Invalidate();
  auto& g = FGraphicControls;
  g.erase(std::remove(g.begin(), g.end(), AControl), g.end());
  auto& w = FWinControls;
  w.erase(std::remove(w.begin(), w.end(), AControl), w.end());
  AControl->SetParentField(nullptr);
  // Runs after the control has left the lists, so the others share out the room it took.
  if (AControl->Align() != alNone) Realign();
}

void TWinControl::MoveGraphicControl(TControl* AControl, bool AToFront) {
  if (AControl->IsWindowed()) {
    // Qt keeps the stacking of widgets, while graphic controls are stacked by list order, with the
    // end in front. A graphic control therefore never rises above a child widget.
    if (QWidget* w = WidgetOf(static_cast<TWinControl*>(AControl))) AToFront ? w->raise() : w->lower();
    return;
  }
  auto& g = FGraphicControls;
  auto it = std::find(g.begin(), g.end(), AControl);
  if (it == g.end()) return;
  // Already in place, so neither the list nor the screen is touched.
  if (AToFront ? (it + 1 == g.end()) : (it == g.begin())) return;
  g.erase(it);
  if (AToFront)
    g.push_back(AControl);
  else
    g.insert(g.begin(), AControl);
  AControl->Invalidate();
}

void TWinControl::PaintWindow(TCanvas* ACanvas) {
  ACanvas->Brush().SetColor(Color());
  ACanvas->Brush().SetStyle(bsSolid);
  ACanvas->FillRect(ClientRect());
}

void TWinControl::UpdateCursor() { ApplyCursor(this); }

// ---------------- TCustomControl ----------------

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}
TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(TCanvas* ACanvas) {
  // The control's canvas borrows the painter for the length of Paint and has none outside a paint
  // event.
  FCanvas->Impl()->Painter = ACanvas->Impl()->Painter;
  Paint();
  FCanvas->Impl()->Painter = nullptr;
}

// ---------------- TCustomPanel ----------------

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  // A panel starts with its own colour and does not follow its parent's.
  SetParentColor(false);
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csOpaque});
}

void TCustomPanel::SetBevelOuter(TBevelCut Value) {
  if (FBevelOuter == Value) return;
  FBevelOuter = Value;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelInner(TBevelCut Value) {
  if (FBevelInner == Value) return;
  FBevelInner = Value;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  if (HandleAllocated()) {
    // The client area changes with the border.
    SyncGeometry(this);
    // Child widgets are placed relative to the border, so they shift although their own bounds are
    // unchanged.
    for (TWinControl* c : WinControls()) SyncGeometry(c);
  }
  Realign();
  Invalidate();
}

void TCustomPanel::SetCaption(const String& Value) {
  if (Caption() == Value) return;
  TControl::SetCaption(Value);
  Invalidate();
}


TRect TCustomPanel::AlignRect() const {
  TRect r = ClientRect();
  // Each bevel in use takes FBevelWidth from every side: two bevels of width 2 move aligned
  // children in by 4.
  int inset = (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
  return TRect(r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset);
}

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  auto bevel = [&](TBevelCut ACut) {
    if (ACut == bvNone) return;
    TColor tl = ACut == bvRaised ? clBtnHighlight : clBtnShadow;
    TColor br = ACut == bvRaised ? clBtnShadow : clBtnHighlight;
    // Each round draws a one-pixel frame and shrinks r, so the inner bevel starts where the outer
    // one ends and the final fill takes what is left. The bottom and right lines come last and own
    // the corners they share.
    for (int i = 0; i < FBevelWidth; ++i) {
      c->Brush().SetColor(tl);
      c->FillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1));
      c->FillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom));
      c->Brush().SetColor(br);
      c->FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
      c->FillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom));
      r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
  };
  bevel(FBevelOuter);
  bevel(FBevelInner);
  c->Brush().SetColor(Color());
  c->FillRect(r);
  if (!Caption().empty()) c->TextRectCentered(r, Caption());
}

// ---------------- TShape ----------------

TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 65);
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
}

void TShape::SetPenColor(TColor Value) {
  if (FPen.Color() == Value) return;
  FPen.SetColor(Value);
  Invalidate();
}
void TShape::SetPenWidth(int Value) {
  if (FPen.Width() == Value) return;
  FPen.SetWidth(Value);
  Invalidate();
}
void TShape::SetPenStyle(TPenStyle Value) {
  if (FPen.Style() == Value) return;
  FPen.SetStyle(Value);
  Invalidate();
}
void TShape::SetBrushColor(TColor Value) {
  if (FBrush.Color() == Value && FBrush.Style() == bsSolid) return;
  FBrush.SetColor(Value);
  Invalidate();
}
void TShape::SetBrushStyle(TBrushStyle Value) {
  if (FBrush.Style() == Value) return;
  FBrush.SetStyle(Value);
  Invalidate();
}

void TShape::Paint() {
  TCanvas* c = Canvas();
  c->Pen() = FPen;
  c->Brush() = FBrush;
  // A negative size is drawn at its absolute value; PaintControl has already moved the origin to
  // the top left of the normalized bounds.
  int w = Width() < 0 ? -Width() : Width();
  int h = Height() < 0 ? -Height() : Height();
  // Moves the outline in by half the pen so that a thick line stays inside the bounds: width 65
  // and pen 3 give x 1 and cw 63, a rectangle from 1 to 64.
  int x = FPen.Width() / 2;
  int cw = w - FPen.Width() + 1, ch = h - FPen.Width() + 1;
  // A pen of width 0 would give a size one too large, 66 for a width of 65, so it is taken back to
  // 65.
  if (FPen.Width() == 0) {
    --cw;
    --ch;
  }
  c->Rectangle(x, x, x + cw, x + ch);
}

// ---------------- TImage ----------------

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TBitmap>()) {
  SetBounds(0, 0, 105, 105);
}
TImage::~TImage() = default;

void TImage::Paint() {
  if (!FPicture->Empty()) Canvas()->Draw(0, 0, FPicture.get());
}

// ---------------- TButton ----------------

namespace {
class TKaButton : public QPushButton {
 public:
  explicit TKaButton(TButton* AControl) : FControl(AControl) {
    // Clicks by mouse and by keyboard both arrive through this signal and not through RouteMouse,
    // so posted messages have to be delivered here as well.
    QObject::connect(this, &QPushButton::clicked, [this] {
      if (!FControl) return;
      TButton* c = FControl;
      SafeCall([&] { c->Click(); });
      DeliverPostedMessages();
    });
  }
  TButton* FControl;
};
}  // namespace

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::CreateWnd() {
  auto impl = std::make_unique<TWindowImpl>();
  auto* b = new TKaButton(this);
  b->setText(QStr(Caption()));
  impl->Widget = b;
  SetImpl(std::move(impl));
}

void TButton::SetCaption(const String& Value) {
  TControl::SetCaption(Value);
  if (auto* b = qobject_cast<QPushButton*>(WidgetOf(this))) b->setText(QStr(Value));
}

bool TButton::CanFocus() const { return TWinControl::CanFocus(); }

// ---------------- popup menu ----------------

void TPopupMenu::Popup(int X, int Y) { DialogRunner()->RunPopupMenu(this, TPoint(X, Y)); }

// ---------------- Win32-style services ----------------

bool PostMessage(HWND AWnd, uint32_t AMsg, WPARAM AWParam, LPARAM ALParam) {
  if (!AWnd) return false;
  // Makes sure the target has its window before a message waits for it.
  AWnd->Handle();
  TMessage m;
  m.Msg = AMsg;
  m.WParam = AWParam;
  m.LParam = ALParam;
  GPosted.push_back({AWnd, m});
  // Without an application object the message just stays queued until something calls
  // DeliverPostedMessages.
  if (!GWakePending && QCoreApplication::instance()) {
    GWakePending = true;
    QCoreApplication::postEvent(Waker(), new QEvent(QEvent::User));
  }
  return true;
}

void RemovePostedMessages(HWND AWnd, uint32_t AMsg, WPARAM AWParam) {
  GPosted.erase(std::remove_if(GPosted.begin(), GPosted.end(),
                               [&](const TPosted& m) {
                                 // Target, message and WParam must all match; LParam is not
                                 // compared, so messages that differ only there all go.
                                 return m.Target == AWnd && m.Message.Msg == AMsg && m.Message.WParam == AWParam;
                               }),
                GPosted.end());
}

bool ClipCursor(const TRect* ARect) {
  if (ARect) {
    GClipped = true;
    GClipRect = ARect->Normalized();
    QPoint pos = QCursor::pos();
    TPoint c = ConfinePoint(TPoint(pos.x(), pos.y()));
    // The pointer is brought inside at once; later moves are confined as the widgets receive them.
    if (c.X != pos.x() || c.Y != pos.y()) QCursor::setPos(c.X, c.Y);
  } else {
    GClipped = false;
    GClipRect = TRect();
  }
  return true;
}

bool GetClipCursor(TRect& ARect) {
  if (!GClipped) return false;
  ARect = GClipRect;
  return true;
}

bool GetWindowRect(HWND AWnd, TRect& ARect) {
  QWidget* w = WidgetOf(AWnd);
  if (!w) return false;
  QPoint tl = w->mapToGlobal(QPoint(0, 0));
  // The whole widget with its border, in screen coordinates, right and bottom being one past the
  // last pixel.
  ARect = TRect(tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height());
  return true;
}

bool ReleaseCapture() {
  // Drops the capture whoever holds it, unlike SetMouseCapture(false), which gives up only the
  // control's own.
  GCapture = nullptr;
  return true;
}

TControl* GetCaptureControl() { return GCapture; }

TPoint GetCursorPos() {
  QPoint p = QCursor::pos();
  return TPoint(p.x(), p.y());
}

TCustomForm* GetParentForm(TControl* AControl) {
  TControl* c = AControl;
  while (c && c->Parent()) c = c->Parent();
  return dynamic_cast<TCustomForm*>(c);
}

}  // namespace ka
