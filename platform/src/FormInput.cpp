// Form-wide input on Qt: key presses offered to the form as shortcuts before its focused
// control, wheel turns over the form, and the controls' hints as tooltips. One application
// event filter sees every event of every widget, spontaneous or sent.
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>

#include "platform/src/Internal.h"
#include "platform/src/QtBridge.h"
#include "platform/src/QtWidget.h"

namespace ka::internal {

namespace {

TWinControl* FindIn(TWinControl* AControl, QWidget* AWidget) {
  if (WidgetOf(AControl) == AWidget) return AControl;
  for (TWinControl* c : AControl->WinControls())
    if (TWinControl* f = FindIn(c, AWidget)) return f;
  return nullptr;
}

TCustomForm* FormOfWidget(QWidget* AWidget) {
  QWidget* top = AWidget->window();
  for (TCustomForm* f : State().Forms)
    if (WidgetOf(f) == top) return f;
  return nullptr;
}

// The keypad's + and - are keys of their own; every other key maps as in the controls.
uint16_t ShortCutKey(const QKeyEvent* e) {
  if (e->modifiers() & Qt::KeypadModifier) {
    if (e->key() == Qt::Key_Plus) return VK_ADD;
    if (e->key() == Qt::Key_Minus) return VK_SUBTRACT;
  }
  return VirtualKey(e->key());
}

TShiftState Shift(Qt::KeyboardModifiers AMods) { return ShiftFromQt(AMods, Qt::NoButton); }

class TFormInput : public QObject {
 protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    if (!AObject->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(AObject);
    switch (AEvent->type()) {
      case QEvent::KeyPress: return Key(w, static_cast<QKeyEvent*>(AEvent));
      case QEvent::Wheel: return Wheel(w, static_cast<QWheelEvent*>(AEvent));
      case QEvent::ToolTip: return ToolTip(w, static_cast<QHelpEvent*>(AEvent));
      case QEvent::FocusIn: FocusIn(w); return false;
      default: return false;
    }
  }

 private:
  static bool Key(QWidget* w, QKeyEvent* e) {
    TCustomForm* form = FormOfWidget(w);
    if (!form || !form->OnShortCut) return false;
    const uint16_t key = ShortCutKey(e);
    if (key == 0) return false;
    bool handled = false, raised = true;
    SafeCall([&] {
      form->OnShortCut(form, key, Shift(e->modifiers()), handled);
      raised = false;
    });
    // A shortcut whose command failed was the shortcut's all the same: once its error box is
    // closed the key must not go on to the focused control and run the command a second time.
    if (raised) handled = true;
    DeliverPostedMessages();
    if (handled) e->accept();
    return handled;
  }

  // The form's active control follows the focus wherever the toolkit moves it.
  static void FocusIn(QWidget* w) {
    TCustomForm* form = FormOfWidget(w);
    TWinControl* c = ControlOfWidget(w);
    if (form && c && c != form) TAccess::FocusMoved(*form, c);
  }

  static bool Wheel(QWidget* w, QWheelEvent* e) {
    TCustomForm* form = FormOfWidget(w);
    if (!form || !form->OnMouseWheel) return false;
    const QPoint angle = e->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0) return false;
    const QPoint g = e->globalPosition().toPoint();
    bool handled = false, raised = true;
    SafeCall([&] {
      form->OnMouseWheel(form, Shift(e->modifiers()), delta, TPoint(g.x(), g.y()), handled);
      raised = false;
    });
    if (raised) handled = true;
    DeliverPostedMessages();
    if (handled) e->accept();
    return handled;
  }

  // The hint of the control under the pointer: a graphic child of the window, or the window.
  static bool ToolTip(QWidget* w, QHelpEvent* e) {
    TWinControl* win = ControlOfWidget(w);
    if (!win) return false;
    const int b = TAccess::BorderWidth(*win);
    const TPoint p(e->pos().x() - b, e->pos().y() - b);
    TControl* c = win->ControlAtPos(p);
    if (!c || c->Hint().empty()) c = win;
    if (c->Hint().empty()) {
      QToolTip::hideText();
      e->ignore();
      return true;
    }
    TRect r = c == win ? win->ClientRect() : c->BoundsRect().Normalized();
    QToolTip::showText(e->globalPos(), QStr(c->Hint()), w, QRct(r).translated(b, b));
    return true;
  }
};

}  // namespace

TWinControl* ControlOfWidget(QWidget* AWidget) {
  if (!AWidget) return nullptr;
  for (TCustomForm* f : State().Forms)
    if (TWinControl* c = FindIn(f, AWidget)) return c;
  return nullptr;
}

void InstallFormInput() {
  static QPointer<TFormInput> filter;
  if (filter || !QCoreApplication::instance()) return;
  filter = new TFormInput;
  filter->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace ka::internal
