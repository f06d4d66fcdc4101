// File drops on Qt's drag and drop: an event filter on the window's widget.
#include "platform/DropFiles.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "platform/src/Internal.h"
#include "platform/src/QtWidget.h"
#include "platform/src/QtBridge.h"

namespace ka {

namespace {

std::vector<String> LocalFiles(const QMimeData* AData) {
  std::vector<String> out;
  if (!AData || !AData->hasUrls()) return out;
  for (const QUrl& u : AData->urls())
    if (u.isLocalFile()) out.push_back(StdStr(u.toLocalFile()));
  return out;
}

class TDropFilter : public QObject {
 public:
  TDropFilter(QWidget* AWidget, TDropFilesAccept AAccept, TDropFilesEvent AOnDrop)
      : QObject(AWidget), FAccept(std::move(AAccept)), FOnDrop(std::move(AOnDrop)) {}

 protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    switch (AEvent->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(AEvent);
        if (Takes(e->mimeData())) {
          e->setDropAction(Qt::CopyAction);
          e->accept();
        } else {
          e->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(AEvent);
        if (!Takes(e->mimeData())) {
          e->ignore();
          return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // Handled after the drop returns: a load may show a modal error box, and the drag
        // source must not wait for that.
        std::vector<String> files = LocalFiles(e->mimeData());
        QPointer<TDropFilter> self(this);
        QTimer::singleShot(0, this, [self, files] {
          if (!self || !self->FOnDrop) return;
          internal::SafeCall([&] { self->FOnDrop(files); });
          internal::DeliverPostedMessages();
        });
        return true;
      }
      default:
        return QObject::eventFilter(AObject, AEvent);
    }
  }

 private:
  bool Takes(const QMimeData* AData) {
    std::vector<String> files = LocalFiles(AData);
    if (files.empty()) return false;
    bool ok = false;
    internal::SafeCall([&] { ok = !FAccept || FAccept(files); });
    return ok;
  }

  TDropFilesAccept FAccept;
  TDropFilesEvent FOnDrop;
};

}  // namespace

void DragAcceptFiles(TWinControl* AWindow, TDropFilesAccept AAccept, TDropFilesEvent AOnDrop) {
  if (!AWindow) return;
  AWindow->Handle();
  QWidget* w = internal::WidgetOf(AWindow);
  if (!w) return;
  // Found by name: the class has no meta-object of its own to be found by.
  const QString name = QStringLiteral("kaDropFilter");
  for (QObject* f : w->findChildren<QObject*>(name, Qt::FindDirectChildrenOnly)) {
    w->removeEventFilter(f);
    delete f;
  }
  const bool on = AAccept || AOnDrop;
  w->setAcceptDrops(on);
  if (!on) return;
  auto* filter = new TDropFilter(w, std::move(AAccept), std::move(AOnDrop));
  filter->setObjectName(name);
  w->installEventFilter(filter);
}

}  // namespace ka
