// The clipboard on Qt's.
#include "platform/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QUrl>

#include "platform/src/QtBridge.h"

namespace ka {

namespace {

QClipboard* System() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

std::unique_ptr<TGPBitmap> FromImage(QImage AImage) {
  if (AImage.isNull()) return nullptr;
  auto b = std::make_unique<TGPBitmap>(AImage.width(), AImage.height(), PixelFormat32bppARGB);
  if (!b->Native()) return nullptr;
  b->Native()->Image = AImage.convertToFormat(QImage::Format_ARGB32);
  return b;
}

}  // namespace

void TClipboard::SetPicture(TGPBitmap& ABitmap) {
  QClipboard* cb = System();
  if (!cb || !ABitmap.Native()) return;
  const QImage& img = ABitmap.Native()->Image;
  auto* data = new QMimeData;
  data->setImageData(img);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  if (QImageWriter(&buf, "png").write(img)) data->setData(QStringLiteral("image/png"), png);
  cb->setMimeData(data);
}

std::unique_ptr<TGPBitmap> TClipboard::Picture() const {
  QClipboard* cb = System();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  if (!data) return nullptr;
  if (data->hasFormat(QStringLiteral("image/png"))) {
    // Through the imaging layer's own decoder, with its size limits.
    QByteArray png = data->data(QStringLiteral("image/png"));
    TBytesStream stream(std::vector<uint8_t>(png.begin(), png.end()));
    TStreamAdapter adapter(&stream, soReference);
    GpBitmap* native = nullptr;
    if (GdipCreateBitmapFromStream(&adapter, &native) == Ok && native) {
      auto b = std::make_unique<TGPBitmap>(native);
      if (b->GetWidth() > 0 && b->GetHeight() > 0) return b;
    }
  }
  if (data->hasImage()) return FromImage(qvariant_cast<QImage>(data->imageData()));
  return nullptr;
}

std::vector<String> TClipboard::Files() const {
  std::vector<String> out;
  QClipboard* cb = System();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  if (!data || !data->hasUrls()) return out;
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) out.push_back(StdStr(u.toLocalFile()));
  return out;
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}

}  // namespace ka
