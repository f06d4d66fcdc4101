// File drops on Qt's drag and drop: an event filter on the window's widget.
#include "platform/DropFiles.h"

#include "platform/Clipboard.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <chrono>

#include "platform/src/Internal.h"
#include "platform/src/QtWidget.h"
#include "platform/src/QtBridge.h"
#include "platform/src/X11Selection.h"

namespace ka {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// The one fetch of the drag's data: the source may take long or never answer. Another program's
// drag on X11 is read on a connection of our own under one deadline, as the clipboard is: the
// toolkit's own reading waits anew for every piece of a list sent in increments.
std::vector<String> LocalFiles(const QDropEvent* AEvent) {
  const QMimeData* data = AEvent->mimeData();
  if (!data || !data->hasFormat(kUriList)) return {};
  if (!AEvent->source() && QGuiApplication::platformName() == QLatin1String("xcb")) {
    const internal::TSelectionRead r = internal::ReadX11Selection(
        nullptr,
        [](const std::vector<std::string>& ATypes) {
          for (size_t i = 0; i < ATypes.size(); ++i)
            if (ATypes[i] == "text/uri-list") return int(i);
          return -1;
        },
        std::chrono::steady_clock::now() + std::chrono::milliseconds(TClipboard::kWaitMs), uint64_t(64) << 20,
        "XdndSelection");
    if (r.Status != internal::TSelectionStatus::NoServer) return LocalFilesOfUriList(r.Bytes);
  }
  const QByteArray list = data->data(kUriList);
  return LocalFilesOfUriList(std::vector<uint8_t>(list.begin(), list.end()));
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
        if (e->mimeData() && e->mimeData()->hasFormat(kUriList)) {
          e->setDropAction(Qt::CopyAction);
          e->accept();
        } else {
          e->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(AEvent);
        std::vector<String> files = LocalFiles(e);
        if (!Takes(files)) {
          e->ignore();
          return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // Handled after the drop returns: a load may show a modal error box, and the drag
        // source must not wait for that.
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
  bool Takes(const std::vector<String>& files) {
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
