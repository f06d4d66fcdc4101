// The framework's own windows to assistive technology: a form is a frame named by its caption,
// the other windows take the role, name and description their control was given (the hint when
// it has no description of its own), and a control with an action offers the press action.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "platform/Forms.h"
#include "platform/src/Internal.h"
#include "platform/src/QtBridge.h"
#include "platform/src/QtWidget.h"

namespace ka::internal {

namespace {

class TKaAccessible : public QAccessibleWidget {
 public:
  explicit TKaAccessible(QWidget* AWidget) : QAccessibleWidget(AWidget) {}

  QAccessible::Role role() const override {
    TWinControl* c = Control();
    if (!c) return QAccessibleWidget::role();
    switch (c->AccessibleRole()) {
      case arWindow: return QAccessible::Window;
      case arButton: return QAccessible::Button;
      case arStaticText: return QAccessible::StaticText;
      case arCanvas: return QAccessible::Canvas;
      case arDefault: break;
    }
    return widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
  }

  QString text(QAccessible::Text AText) const override {
    TWinControl* c = Control();
    if (!c) return QAccessibleWidget::text(AText);
    if (AText == QAccessible::Name) {
      if (!c->AccessibleName().empty()) return QStr(c->AccessibleName());
      if (dynamic_cast<TCustomForm*>(c)) return QStr(c->Caption());
    }
    if (AText == QAccessible::Description) {
      if (!c->AccessibleDescription().empty()) return QStr(c->AccessibleDescription());
      if (!c->Hint().empty()) return QStr(c->Hint());
    }
    return QAccessibleWidget::text(AText);
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    TWinControl* c = Control();
    if (c && c->OnAction) names << pressAction();
    return names;
  }

  void doAction(const QString& AName) override {
    TWinControl* c = Control();
    if (c && c->OnAction && AName == pressAction()) {
      SafeCall([&] { c->OnAction(c); });
      DeliverPostedMessages();
      return;
    }
    QAccessibleWidget::doAction(AName);
  }

 private:
  TWinControl* Control() const { return ControlOfWidget(widget()); }
};

// The framework's plain windows are bare QWidgets; buttons and labels keep the toolkit's own
// interfaces, which read the name and description set on the widget.
QAccessibleInterface* Factory(const QString& AKey, QObject* AObject) {
  if (AKey != QLatin1String("QWidget") || !AObject || !AObject->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(AObject);
  if (!ControlOfWidget(w)) return nullptr;
  return new TKaAccessible(w);
}

}  // namespace

void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Factory);
}

}  // namespace ka::internal
