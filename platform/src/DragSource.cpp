// Drags out on Qt's drag and drop: the data made on request by a QMimeData of our own.
#include "platform/DragSource.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdlib>

#include "platform/src/DragSource.h"
#include "platform/src/Internal.h"
#include "platform/src/QtBridge.h"
#include "platform/src/QtWidget.h"

namespace ka {

namespace internal {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// Holds the makers rather than their results, so whatever they capture must stay valid for as long
// as the toolkit keeps this object.
class TDragMime : public QMimeData {
 public:
  explicit TDragMime(TDragData AData) : FData(std::move(AData)) {}
  QStringList formats() const override {
    QStringList out;
    for (const TDragData::TOffer& o : FData.Offers) out << QStr(o.MimeType);
    // The file list comes last, after the offers in their given order.
    if (FData.MakeFiles) out << kUriList;
    return out;
  }
  bool hasFormat(const QString& AType) const override { return formats().contains(AType); }

 protected:
  // The first offer with this type and a maker wins, even over the file list. Each request runs
  // the maker again, as nothing is cached.
  QVariant retrieveData(const QString& AType, QMetaType /*AAs*/) const override {
    QByteArray out;
    // An exception must not pass into the toolkit that asked; a maker that throws leaves the
    // answer empty.
    SafeCall([&] {
      for (const TDragData::TOffer& o : FData.Offers)
        if (QStr(o.MimeType) == AType && o.Make) {
          const std::vector<uint8_t> bytes = o.Make();
          out = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
          return;
        }
      if (AType == kUriList && FData.MakeFiles) out = UriList(FData.MakeFiles());
    });
    return out;
  }

 private:
  TDragData FData;
};

}  // namespace

QByteArray UriList(const std::vector<String>& AFiles) {
  QByteArray out;
  for (const String& f : AFiles)
    out += "file://" + QByteArray(f.data(), qsizetype(f.size())).toPercentEncoding("/") + "\r\n";
  return out;
}

QMimeData* NewDragMime(TDragData AData) { return new TDragMime(std::move(AData)); }

}  // namespace internal

TDragSource::TDragSource(TComponent* AOwner) : TImage(AOwner) {}

void TDragSource::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TImage::MouseDown(Button, Shift, X, Y);
  FPressed = Button == mbLeft;
  FPressAt = TPoint(X, Y);
}

void TDragSource::MouseMove(TShiftState Shift, int X, int Y) {
  TImage::MouseMove(Shift, X, Y);
  if (!FPressed || !Shift.Contains(ssLeft)) return;
  // Both axes are summed: with a start distance of 10, moving by (4, 5) gives 9 and waits, (5, 5)
  // starts the drag.
  if (std::abs(X - FPressAt.X) + std::abs(Y - FPressAt.Y) < QApplication::startDragDistance()) return;
  // Cleared before the handler runs, so one press asks at most once, even if the handler declines.
  FPressed = false;
  TDragData data;
  if (!OnStartDrag || !OnStartDrag(data)) return;
  TWinControl* parent = Parent();
  QWidget* w = parent ? internal::WidgetOf(parent) : nullptr;
  if (!w) return;
  // The drag runs a loop of its own until the drop; the press it began with is over.
  ReleaseCapture();
  QMimeData* mime = internal::NewDragMime(std::move(data));
  if (internal::State().CatchDrag) {
    internal::State().CatchDrag(mime);
    return;
  }
  // The drag takes over the data in setMimeData, and Qt deletes the drag itself after exec.
  auto* drag = new QDrag(w);
  drag->setMimeData(mime);
  if (!Picture()->Empty()) drag->setPixmap(QPixmap::fromImage(OpaqueCopy(*Picture())));
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void TDragSource::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A release before the start distance is reached leaves a plain click.
  FPressed = false;
  TImage::MouseUp(Button, Shift, X, Y);
}

}  // namespace ka
