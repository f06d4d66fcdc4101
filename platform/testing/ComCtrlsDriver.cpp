/*
 * Works track bars and combo boxes through the Qt widgets behind them, and reads back text and
 * geometry from those widgets. Each function looks the widget up with WidgetOf, so a control
 * without a suitable widget receives no input and reads as an empty string or rectangle. Input
 * ends in ProcessPending, so handlers it set off have run before the call returns.
 */
#include "platform/testing/ComCtrlsDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include "platform/src/QtBridge.h"
#include "platform/src/QtWidget.h"
#include "platform/testing/TestDriver.h"

namespace ka::test {

using namespace ka::internal;

namespace {

// A move names no button of its own; the buttons held during it travel in AButtons. A release
// passes none there, as Qt reports the state after the change.
void SendTo(QWidget* AWidget, QEvent::Type AType, QPoint APos, Qt::MouseButtons AButtons) {
  const Qt::MouseButton button = AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(AType, QPointF(APos), QPointF(AWidget->mapToGlobal(APos)), button, AButtons, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &e);
  ProcessPending();
}

}  // namespace

bool DragTrackBar(TTrackBar* ABar, int APosition, int ASteps) {
  auto* s = qobject_cast<QSlider*>(WidgetOf(ABar));
  if (!s) return false;
  QStyleOptionSlider opt;
  opt.initFrom(s);
  opt.orientation = s->orientation();
  opt.minimum = s->minimum();
  opt.maximum = s->maximum();
  opt.sliderPosition = s->sliderPosition();
  opt.sliderValue = s->value();
  // The style places the thumb from opt alone, so range and position had to be copied into it
  // first.
  const QRect handle = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
  const QRect groove = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, s);
  if (handle.isEmpty()) return false;
  // Where the thumb's centre stands at APosition.
  const int span = groove.width() - handle.width();
  // With a groove at 0 of width 200, a thumb of 20 and a range of 0 to 100, position 50 gives 0 +
  // 10 + 90 = 100.
  const int target = groove.x() + handle.width() / 2 +
                     QStyle::sliderPositionFromValue(s->minimum(), s->maximum(), APosition, span);
  const QPoint from = handle.center();
  SendTo(s, QEvent::MouseButtonPress, from, Qt::LeftButton);
  const int steps = std::max(1, ASteps);
  // Multiplying before dividing makes the last move land exactly on target: from 10 to 100 in 4
  // steps gives 32, 55, 77, 100.
  for (int i = 1; i <= steps; ++i)
    SendTo(s, QEvent::MouseMove, QPoint(from.x() + (target - from.x()) * i / steps, from.y()), Qt::LeftButton);
  SendTo(s, QEvent::MouseButtonRelease, QPoint(target, from.y()), Qt::NoButton);
  return true;
}

void StepTrackBar(TTrackBar* ABar, int APosition) {
  if (auto* s = qobject_cast<QSlider*>(WidgetOf(ABar))) s->setValue(APosition);
  ProcessPending();
}

void PickComboItem(TComboBox* ABox, int AIndex) {
  if (auto* c = qobject_cast<QComboBox*>(WidgetOf(ABox))) c->setCurrentIndex(AIndex);
  ProcessPending();
}

String ShownText(TWinControl* AControl) {
  QWidget* w = WidgetOf(AControl);
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
  return "";
}

TRect NativeBounds(TWinControl* AControl) {
  QWidget* w = WidgetOf(AControl);
  if (!w) return TRect();
  const QRect g = w->geometry();
  return Bounds(g.x(), g.y(), g.width(), g.height());
}

}  // namespace ka::test
