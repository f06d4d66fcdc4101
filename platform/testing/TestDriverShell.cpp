// Test entry points for the wheel, file drops, the clipboard and tooltips.
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHelpEvent>
#include <QMimeData>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

#include "platform/testing/TestDriver.h"
#include "platform/src/Internal.h"
#include "platform/src/QtBridge.h"
#include "platform/src/QtWidget.h"

namespace ka::test {

using namespace ka::internal;

namespace {

// Handle() is called for its effect alone, its result being dropped, before WidgetOf looks up the
// widget; keep the two in this order.
QWidget* Native(TWinControl* AWindow) {
  AWindow->Handle();
  return WidgetOf(AWindow);
}

// Client coordinates start inside the border, the widget's at its outer corner, so both axes shift
// by the border width: with a border of 2, client (10, 8) becomes (12, 10).
QPoint Local(TWinControl* AWindow, int X, int Y) {
  const int b = TAccess::BorderWidth(*AWindow);
  return QPoint(X + b, Y + b);
}

// The widget a drag at this point reaches: the deepest one there that takes drops, as the
// toolkit's own drag handling picks it.
QWidget* DropWidget(TWinControl* AWindow, QPoint ALocal) {
  QWidget* w = Native(AWindow);
  QWidget* top = w->window();
  QPoint p = w->mapTo(top, ALocal);
  // childAt gives null where no child lies at the point; the top window itself is then the
  // candidate.
  QWidget* target = top->childAt(p);
  if (!target) target = top;
  while (target && !target->isWindow() && !target->acceptDrops()) target = target->parentWidget();
  // The climb also ends at a window that takes no drops, so the flag is tested once more; null
  // means no widget can take the drag.
  return target && target->acceptDrops() ? target : nullptr;
}

// Takes ownership of AData and frees it on every return; the events only borrow it. Sends enter,
// move and drop in turn, each only if the one before was accepted, and returns whether the last
// one sent was.
bool Drop(TWinControl* AWindow, QMimeData* AData, int X, int Y) {
  std::unique_ptr<QMimeData> data(AData);
  QWidget* target = DropWidget(AWindow, Local(AWindow, X, Y));
  if (!target) return false;
  // The target may be a child or a parent of AWindow, so the point goes through screen coordinates
  // into the target's own.
  QPoint p = target->mapFromGlobal(Native(AWindow)->mapToGlobal(Local(AWindow, X, Y)));
  QDragEnterEvent enter(p, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  bool accepted = enter.isAccepted();
  if (accepted) {
    QDragMoveEvent move(p, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    accepted = move.isAccepted();
  }
  if (accepted) {
    QDropEvent drop(QPointF(p), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    accepted = drop.isAccepted();
  } else {
    // A target that refused the enter or the move gets a leave in place of the drop, so it can end
    // any drag feedback.
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
  }
  // Runs while the data is still alive, so work the handlers posted is done before it is freed.
  ProcessPending();
  return accepted;
}

// From the names' bytes, percent-encoded, as a file manager sends them: a name need not be UTF-8.
QList<QUrl> Urls(const std::vector<String>& AFiles) {
  QList<QUrl> urls;
  for (const String& f : AFiles)
    urls << QUrl::fromEncoded("file://" + QByteArray(f.data(), qsizetype(f.size())).toPercentEncoding("/"));
  return urls;
}

// The clipboard takes ownership of AData, so callers must not free it or use it afterwards.
void SetData(QMimeData* AData) { QGuiApplication::clipboard()->setMimeData(AData); }

}  // namespace

void MouseWheel(TWinControl* AWindow, int X, int Y, int ADelta, TShiftState AShift) {
  QWidget* w = Native(AWindow);
  QPoint local = Local(AWindow, X, Y);
  // The turn goes in as an angle delta on the vertical axis, with no pixel delta, and straight to
  // the window's own widget, whatever child lies under the point.
  QWheelEvent ev(QPointF(local), QPointF(w->mapToGlobal(local)), QPoint(), QPoint(0, ADelta), Qt::NoButton,
                 QtMods(AShift), Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &ev);
  ProcessPending();
}

bool DropFiles(TWinControl* AWindow, const std::vector<String>& AFiles, int X, int Y) {
  auto* data = new QMimeData;
  data->setUrls(Urls(AFiles));
  return Drop(AWindow, data, X, Y);
}

namespace {

// Counts each fetch of the file list, in the phase the drag is in.
class TCountingMime : public QMimeData {
 public:
  int* Counter = nullptr;

 protected:
  // QMimeData's getters fetch their content through this virtual, so urls() and data() are both
  // counted, while asking only which formats exist is not.
  QVariant retrieveData(const QString& AType, QMetaType AAs) const override {
    if (AType == QLatin1String("text/uri-list") && Counter) ++*Counter;
    return QMimeData::retrieveData(AType, AAs);
  }
};

}  // namespace

bool DropFilesCounted(TWinControl* AWindow, const std::vector<String>& AFiles, int& AOnTheWay, int& AAtTheDrop,
                      int X, int Y) {
  // Zeroed first, so a drag that finds no target reports 0 and 0.
  AOnTheWay = AAtTheDrop = 0;
  auto* data = new TCountingMime;
  data->setUrls(Urls(AFiles));
  data->Counter = &AOnTheWay;
  // The phase changes when the drop event is sent: the filter sees the drop after enter and move.
  struct TSwitch : QObject {
    TCountingMime* Data;
    int* Drop;
    bool eventFilter(QObject*, QEvent* E) override {
      // An application filter runs before the target gets the event, so even the handler's first
      // read counts as one at the drop.
      if (E->type() == QEvent::Drop) Data->Counter = Drop;
      return false;
    }
  } phase;
  phase.Data = data;
  phase.Drop = &AAtTheDrop;
  qApp->installEventFilter(&phase);
  // The data is freed when this returns; phase.Data must not be used after it.
  const bool taken = Drop(AWindow, data, X, Y);
  qApp->removeEventFilter(&phase);
  return taken;
}

bool DropText(TWinControl* AWindow, const String& AText, int X, int Y) {
  auto* data = new QMimeData;
  data->setText(QStr(AText));
  return Drop(AWindow, data, X, Y);
}

void ClipboardClear() { QGuiApplication::clipboard()->clear(); }

void ClipboardSetText(const String& AText) {
  auto* d = new QMimeData;
  d->setText(QStr(AText));
  SetData(d);
}

void ClipboardSetImage(TGPBitmap& ABitmap) {
  auto* d = new QMimeData;
  // A bitmap without a native image still replaces the clipboard's content, with data that offers
  // no format.
  if (ABitmap.Native()) d->setImageData(ABitmap.Native()->Image);
  SetData(d);
}

void ClipboardSetData(const String& AMimeType, const std::vector<uint8_t>& ABytes) {
  auto* d = new QMimeData;
  d->setData(QStr(AMimeType), QByteArray(reinterpret_cast<const char*>(ABytes.data()), qsizetype(ABytes.size())));
  SetData(d);
}

void ClipboardSetFiles(const std::vector<String>& AFiles) {
  auto* d = new QMimeData;
  d->setUrls(Urls(AFiles));
  SetData(d);
}

std::vector<String> ClipboardFormats() {
  std::vector<String> out;
  if (const QMimeData* d = QGuiApplication::clipboard()->mimeData())
    for (const QString& f : d->formats()) out.push_back(StdStr(f));
  return out;
}

std::vector<uint8_t> ClipboardData(const String& AMimeType) {
  const QMimeData* d = QGuiApplication::clipboard()->mimeData();
  if (!d) return {};
  // A type not on offer gives an empty array, so the caller can't tell it from a type with no
  // bytes.
  QByteArray b = d->data(QStr(AMimeType));
  return std::vector<uint8_t>(b.begin(), b.end());
}

std::unique_ptr<TGPBitmap> ClipboardImage() {
  const QMimeData* d = QGuiApplication::clipboard()->mimeData();
  if (!d || !d->hasImage()) return nullptr;
  QImage img = qvariant_cast<QImage>(d->imageData()).convertToFormat(QImage::Format_ARGB32);
  // Image data that doesn't convert to a QImage ends up as a null image and counts as none.
  if (img.isNull()) return nullptr;
  auto* native = new GpBitmap;
  native->Image = img;
  return std::make_unique<TGPBitmap>(native);
}

void ClipboardReadFromDisplay(const String& ADisplay) { State().ClipboardDisplay = ADisplay; }

String ChosenInToolkitDialog(const String& APath, const String& ASuggested) {
  return FileNameOf(QFile::decodeName(QByteArray(APath.data(), qsizetype(APath.size()))), ASuggested);
}

TDraggedOut DragOut(TWinControl* AWindow, TPoint AFrom, TPoint ATo) {
  TDraggedOut out;
  std::unique_ptr<QMimeData> caught;
  // The callback owns what it is handed; a second drag would replace and free the first. It refers
  // to a local, so it must be cleared before this function returns.
  State().CatchDrag = [&](void* AData) { caught.reset(static_cast<QMimeData*>(AData)); };
  MouseDown(AWindow, AFrom.X, AFrom.Y, mbLeft);
  ProcessPending();
  // The left button is passed as held, since a move without it would be a plain hover.
  MouseMove(AWindow, ATo.X, ATo.Y, {ssLeft});
  ProcessPending();
  MouseUp(AWindow, ATo.X, ATo.Y, mbLeft);
  ProcessPending();
  State().CatchDrag = nullptr;
  // No drag began between press and release: Started stays false and Types empty.
  if (!caught) return out;
  out.Started = true;
  for (const QString& f : caught->formats()) {
    const QByteArray b = caught->data(f);
    out.Types.push_back({StdStr(f), std::vector<uint8_t>(b.begin(), b.end())});
  }
  return out;
}

String ToolTipAt(TWinControl* AWindow, int X, int Y) {
  QWidget* w = Native(AWindow);
  QWidget* top = w->window();
  QPoint local = Local(AWindow, X, Y);
  QWidget* target = top->childAt(w->mapTo(top, local));
  if (!target) target = top;
  QPoint p = target->mapFromGlobal(w->mapToGlobal(local));
  // Hides a tooltip left from an earlier call, so that its text is not taken for this one's.
  QToolTip::hideText();
  QHelpEvent ev(QEvent::ToolTip, p, target->mapToGlobal(p));
  QApplication::sendEvent(target, &ev);
  // A point without a hint leaves the event ignored (the label may still be fading out).
  String text = ev.isAccepted() && QToolTip::isVisible() ? StdStr(QToolTip::text()) : String();
  QToolTip::hideText();
  return text;
}

}  // namespace ka::test
