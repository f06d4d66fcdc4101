// The clipboard on Qt's, except that on X11 it is read on a connection of our own with one
// deadline (see X11Selection.cpp); Qt's own reading there waits seconds per request.
#include "platform/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <array>
#include <chrono>

#include "platform/src/Internal.h"
#include "platform/src/PngEncoder.h"
#include "platform/src/QtBridge.h"
#include "platform/src/X11Selection.h"

namespace ka {

namespace {

QClipboard* System() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

const char* const kQtImage = "application/x-qt-image";

// The picture as PNG data first (programs that take the first type get its alpha), then as an
// image for the toolkit to offer in other types. The PNG is made when a program asks for it,
// so a copy costs no encoding and holds no second copy of the picture.
class TPictureMime : public QMimeData {
 public:
  explicit TPictureMime(QImage AImage) : FImage(std::move(AImage)) {}
  QStringList formats() const override { return {QStringLiteral("image/png"), QLatin1String(kQtImage)}; }
  bool hasFormat(const QString& AType) const override { return formats().contains(AType); }

 protected:
  QVariant retrieveData(const QString& AType, QMetaType AAs) const override {
    if (AType == QLatin1String(kQtImage)) return FImage;
    if (AType != QLatin1String("image/png")) return QMimeData::retrieveData(AType, AAs);
    QByteArray png;
    internal::WritePng(FImage, [&](const uint8_t* AData, size_t ASize) {
      png.append(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    });
    return png;
  }

 private:
  QImage FImage;
};

// The types a picture is taken in, best first: PNG keeps alpha exactly; then the other formats
// the load reads. File URLs come after picture data.
constexpr std::array kPictureTypes = {
    "image/png", "image/webp", "image/bmp", "image/x-bmp", "image/x-ms-bmp", "image/x-win-bitmap",
    "image/tiff", "image/x-tiff", "image/jpeg", "image/jpg", "image/pjpeg", "image/gif",
};
constexpr std::array kFileTypes = {"text/uri-list", "x-special/gnome-copied-files"};

bool IsFileType(const std::string& AType) {
  for (const char* t : kFileTypes)
    if (AType == t) return true;
  return false;
}

int Choose(const std::vector<std::string>& ATypes, bool AQtImage) {
  auto find = [&](const char* AType) {
    for (size_t i = 0; i < ATypes.size(); ++i)
      if (QString::fromStdString(ATypes[i]).compare(QLatin1String(AType), Qt::CaseInsensitive) == 0) return int(i);
    return -1;
  };
  // This program's own picture, with no encoding on either side.
  if (AQtImage)
    if (int i = find(kQtImage); i >= 0) return i;
  for (const char* t : kPictureTypes)
    if (int i = find(t); i >= 0) return i;
  for (const char* t : kFileTypes)
    if (int i = find(t); i >= 0) return i;
  return -1;
}

// Largest data taken: the largest file the load reads.
constexpr uint64_t kMaxBytes = uint64_t(kMaxImageBytes) + (uint64_t(64) << 20);

void Finish(TClipboardRead& ARead, const std::string& AType, std::vector<uint8_t> ABytes) {
  ARead.Type = AType;
  if (IsFileType(AType)) {
    ARead.Files = LocalFilesOfUriList(ABytes);
    ARead.Result = ARead.Files.empty() ? TClipboardRead::Nothing : TClipboardRead::FileNames;
    return;
  }
  ARead.Result = TClipboardRead::Picture;
  ARead.Bytes = std::move(ABytes);
}

// The X display to read the clipboard from, or nullptr when the toolkit's clipboard serves.
const char* X11Display() {
  if (const String& forced = internal::State().ClipboardDisplay; !forced.empty()) return forced.c_str();
  if (QGuiApplication::platformName() == QLatin1String("xcb")) return "";
  return nullptr;
}

}  // namespace

void TClipboard::SetPicture(TGPBitmap& ABitmap) {
  QClipboard* cb = System();
  if (!cb || !ABitmap.Native() || ABitmap.Native()->Image.isNull()) return;
  cb->setMimeData(new TPictureMime(ABitmap.Native()->Image));
}

TClipboardRead TClipboard::Read(int AWaitMs) const {
  TClipboardRead out;
  QClipboard* cb = System();
  if (!cb) return out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AWaitMs);
  const char* display = X11Display();
  // Our own clipboard is answered by this very loop, which is busy here: it is read in process.
  if (display && !cb->ownsClipboard()) {
    internal::TSelectionRead r = internal::ReadX11Selection(
        *display ? display : nullptr, [](const std::vector<std::string>& T) { return Choose(T, false); }, deadline,
        kMaxBytes);
    using S = internal::TSelectionStatus;
    switch (r.Status) {
      case S::Ok: Finish(out, r.Type, std::move(r.Bytes)); break;
      case S::NoAnswer: out.Result = TClipboardRead::NoAnswer; out.Type = r.Type; break;
      case S::Refused: out.Result = TClipboardRead::Refused; out.Type = r.Type; break;
      case S::TooLarge: out.Result = TClipboardRead::TooLarge; out.Type = r.Type; break;
      case S::NoOwner:
      case S::NoType:
      case S::NoServer: break;
    }
    return out;
  }
  const QMimeData* data = cb->mimeData();
  if (!data) return out;
  std::vector<std::string> types;
  for (const QString& f : data->formats()) types.push_back(f.toStdString());
  const int chosen = Choose(types, true);
  if (chosen < 0) return out;
  const std::string& type = types[size_t(chosen)];
  if (type == kQtImage) {
    const QImage img = qvariant_cast<QImage>(data->imageData());
    out.Type = type;
    out.Result = TClipboardRead::Picture;
    if (img.isNull()) return out;
    if (!ImageSizeAllowed(img.width(), img.height())) {
      out.Result = TClipboardRead::TooLarge;
      return out;
    }
    auto* native = new GpBitmap;
    native->Image = img.convertToFormat(QImage::Format_ARGB32);
    out.Bitmap = std::make_unique<TGPBitmap>(native);
    return out;
  }
  const QByteArray bytes = data->data(QString::fromStdString(type));
  if (uint64_t(bytes.size()) > kMaxBytes) {
    out.Type = type;
    out.Result = TClipboardRead::TooLarge;
    return out;
  }
  Finish(out, type, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return out;
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}

std::vector<String> LocalFilesOfUriList(const std::vector<uint8_t>& AList) {
  std::vector<String> out;
  auto hex = [](uint8_t C) {
    return C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'f' ? C - 'a' + 10 : C >= 'A' && C <= 'F' ? C - 'A' + 10 : -1;
  };
  size_t at = 0;
  while (at < AList.size()) {
    size_t end = at;
    while (end < AList.size() && AList[end] != '\n' && AList[end] != '\r') ++end;
    const std::string line(AList.begin() + long(at), AList.begin() + long(end));
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::string rest;
    if (line.compare(0, 7, "file://") == 0) {
      rest = line.substr(7);
      // An authority: empty or this machine.
      const size_t slash = rest.find('/');
      if (slash == std::string::npos) continue;
      const std::string host = rest.substr(0, slash);
      if (!host.empty() && host != "localhost") continue;
      rest = rest.substr(slash);
    } else if (line.compare(0, 6, "file:/") == 0) {
      rest = line.substr(5);
    } else {
      continue;  // "copy" / "cut" of a file manager's list, other schemes
    }
    String path;
    for (size_t i = 0; i < rest.size(); ++i) {
      const uint8_t c = uint8_t(rest[i]);
      if (c == '%' && i + 2 < rest.size() + 0 && hex(uint8_t(rest[i + 1])) >= 0 && hex(uint8_t(rest[i + 2])) >= 0) {
        path += char(hex(uint8_t(rest[i + 1])) * 16 + hex(uint8_t(rest[i + 2])));
        i += 2;
      } else if (c == '?' || c == '#') {
        break;
      } else {
        path += char(c);
      }
    }
    if (!path.empty()) out.push_back(path);
  }
  return out;
}

}  // namespace ka
