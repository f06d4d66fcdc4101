// Decoding: the format dispatch (our BMP, GIF and WebP readers, else QImageReader), the PNG
// chunk guard, the widening of narrow rows in place, the EXIF orientation, and the content sniffing.
#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QThreadPool>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <latch>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>

#include "platform/GdiPlus.h"
#include "platform/src/BmpCodec.h"
#include "platform/src/Decoding.h"
#include "platform/src/FastDecoders.h"
#include "platform/src/GdiPlusObjects.h"
#include "platform/src/GifCodec.h"
#include "platform/src/HugePages.h"
#include "platform/src/QtBridge.h"
#include "platform/Translate.h"

namespace ka {

namespace {

// BMP content goes through our own reader first: it reads variants (2-bit palettes, OS/2 2.x
// headers, odd masks, RLE24) that the toolkit's decoder gives up on. It decodes straight into the
// picture's one buffer, four bytes a pixel as TBitmap keeps them (a 32-bit file's fourth byte
// included: the image element's alpha pass decides what it means), and what the reader made of
// the bytes is kept in AReading. Null when the content is no BMP or the reader rejects it.
QImage DecodeBmpImage(const uint8_t* AData, size_t ASize, TBmpReading& AReading) {
  if (ASize < 2 || AData[0] != 'B' || AData[1] != 'M') return QImage();
  AReading.Read = true;
  QImage img;
  try {
    internal::TBmpInfo info = internal::DecodeBmp(AData, ASize, [&](int AWidth, int AHeight) -> uint8_t* {
      img = NewPixelImage(AWidth, AHeight, false);
      if (img.isNull()) throw EOutOfResources(Tr("Out of system resources"));
      return img.bits();
    });
    AReading.Format = info.Format;
    AReading.End = info.End;
  } catch (const Exception&) {
    AReading.Error = std::current_exception();
    return QImage();  // the buffer goes at once
  }
  return img;
}

// A reader's sink that makes the picture's one buffer in AImage.
internal::TPixelSink SinkInto(QImage& AImage) {
  return [&AImage](int AWidth, int AHeight) -> uint8_t* {
    AImage = NewPixelImage(AWidth, AHeight, false);
    return AImage.isNull() ? nullptr : AImage.bits();
  };
}

// GIF content goes through our own reader first: the toolkit's writes pixel by pixel and takes
// seconds on a large flat picture. Null when the content is no GIF or the reader leaves it to
// the toolkit's (it then gives the same pixels the toolkit's would).
QImage DecodeGifImage(const uint8_t* AData, size_t ASize) {
  QImage img;
  const internal::TGifRead got = internal::DecodeGif(AData, ASize, SinkInto(img));
  return got == internal::TGifRead::Decoded ? img : QImage();
}

// The toolkit's reading of an EXIF orientation.
QImageIOHandler::Transformations FromExif(int AOrientation) {
  switch (AOrientation) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
  }
}

// JPEG and PNG content goes through libjpeg-turbo and libspng first, straight into the picture's
// one buffer: the toolkit's readers decode through more steps into an image of their own. Null
// when the content is neither or the reader leaves it to the toolkit's, which then decides.
// The PNG reader may join the image data's chunks in AData for a moment; it puts them back.
// A JPEG's pages are faulted in beside its decode when the file is large enough to fill them
// (a photograph's file is a tenth to a thirtieth of its pixels' bytes): a small file that claims
// a large picture may well stop early.
QImage DecodeJpegOrPngImage(uint8_t* AData, size_t ASize, QImageIOHandler::Transformations& AOrientation) {
  QImage img;
  std::optional<internal::TPrefault> prefault;  // gone before the buffer can go
  int exif = 1;
  internal::TFastRead got = internal::DecodeJpeg(
      AData, ASize,
      [&](int AWidth, int AHeight) -> uint8_t* {
        img = NewPixelImage(AWidth, AHeight, false);
        if (img.isNull()) return nullptr;
        if (size_t(img.sizeInBytes()) / 64 <= ASize) prefault.emplace(img.bits(), size_t(img.sizeInBytes()));
        return img.bits();
      },
      exif);
  if (got == internal::TFastRead::NotOurs)
    got = internal::DecodePng(AData, ASize, [&img](int AWidth, int AHeight, size_t ASlack) -> uint8_t* {
      img = NewPixelImage(AWidth, AHeight, false, ASlack);
      return img.isNull() ? nullptr : img.bits();
    });
  prefault.reset();
  if (got != internal::TFastRead::Decoded) return QImage();  // a buffer made for nothing goes at once
  AOrientation = FromExif(exif);
  return img;
}

// WebP content goes through libwebp straight into the picture's one buffer (bytes B, G, R, A, not
// premultiplied, as kept): the toolkit's reader decodes into a buffer of its own and copies it,
// which holds a large lossy picture twice. Null when the content is no still WebP (an animation is
// left to the toolkit's reader, which gives its first frame) or does not decode.
QImage DecodeWebpImage(const uint8_t* AData, size_t ASize, bool& AOurs) {
  AOurs = false;
  if (ASize < 12 || std::memcmp(AData, "RIFF", 4) != 0 || std::memcmp(AData + 8, "WEBP", 4) != 0) return QImage();
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(AData, ASize, &f) != VP8_STATUS_OK || f.has_animation) return QImage();
  AOurs = true;
  if (f.width <= 0 || f.height <= 0 || !ImageSizeAllowed(f.width, f.height)) return QImage();
  // libwebp decodes a lossless picture into a whole picture of its own first (its back
  // references reach anywhere above), so one costs twice its pixels: past half the size limit
  // that would pass what any other picture may cost, and it is refused.
  if (f.format == 2 && 2 * int64_t(f.width) * f.height * 4 > kMaxImageBytes) return QImage();
  QImage img = NewPixelImage(f.width, f.height, false);
  if (img.isNull()) return QImage();
  if (!WebPDecodeBGRAInto(AData, ASize, img.bits(), size_t(img.sizeInBytes()), int(img.bytesPerLine())))
    return QImage();
  return img;
}

// A PNG up to its first chunk, other than image data, that claims more data than the file has
// left: the toolkit's decoder allocates what such a chunk claims (a text chunk of a few bytes can
// claim gigabytes) before it finds the file short, and fails there either way. A CRC cut short
// allocates nothing, so a file that ends inside one is handed over whole.
int64_t PngTrustedSize(const uint8_t* AData, int64_t ASize) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (ASize < 8 || std::memcmp(AData, kSignature, 8) != 0) return ASize;
  int64_t at = 8;
  while (ASize - at >= 8) {
    const uint8_t* c = AData + at;
    const int64_t length = int64_t(c[0]) << 24 | int64_t(c[1]) << 16 | int64_t(c[2]) << 8 | c[3];
    if (length > ASize - at - 8) return std::memcmp(c + 4, "IDAT", 4) == 0 ? ASize : at;
    at += length + 12;
  }
  return ASize;
}

// The toolkit reads into an image it made; ARGB32 is wanted. RGB32 already is ARGB32 with alpha
// 255 (the toolkit keeps that byte 0xFF), so it is relabelled, not copied.
QImage ToArgb32(QImage AImage) {
  if (AImage.format() == QImage::Format_ARGB32) return AImage;
  if (AImage.format() == QImage::Format_RGB32 && AImage.reinterpretAsFormat(QImage::Format_ARGB32)) return AImage;
  // Not the in-place conversion: for some formats (16-bit channels with a transparent colour) it
  // gives other pixels than the copying one.
  return AImage.convertToFormat(QImage::Format_ARGB32);
}

// Reads a picture the toolkit decodes at fewer than four bytes a pixel (grey, palette) straight
// into the tail of the ARGB32 buffer it is kept in, then widens it in place, front to back: a row
// of the narrow form is copied aside before its wide row is written, and the wide rows never
// reach a narrow row not yet copied (a narrow row is at most as long as a wide one). So the
// narrow and the wide form of the picture are never both held. Other pictures are read as the
// toolkit gives them.
QImage ReadIntoPicture(QImageReader& AReader, QSize ASize) {
  const QImage::Format format = AReader.imageFormat();
  const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
  if (depth >= 32 || depth <= 0) return AReader.read();
  const int w = ASize.width(), h = ASize.height();
  const qsizetype narrowBpl = ((qsizetype(w) * depth + 31) / 32) * 4;
  const qsizetype wideBpl = qsizetype(w) * 4;
  QImage picture = NewPixelImage(w, h, false);
  if (picture.isNull()) return QImage();
  uchar* tail = picture.bits() + (wideBpl - narrowBpl) * h;
  QImage narrow(tail, w, h, narrowBpl, format);
  if (!AReader.read(&narrow)) return QImage();
  // The toolkit made an image of its own after all: take it as it is.
  if (narrow.constBits() != tail || narrow.format() != format || narrow.size() != ASize) return narrow;
  // Grey and palette rows widen by table, as the toolkit's own conversion does (a palette padded
  // with transparent black); other narrow forms go through that conversion a row at a time.
  QList<QRgb> colours = narrow.colorTable();
  if (format == QImage::Format_Grayscale8) {
    colours.resize(256);
    for (int g = 0; g < 256; ++g) colours[g] = 0xFF000000u | uint32_t(g) * 0x010101u;
  } else if (format == QImage::Format_Indexed8) {
    if (colours.isEmpty())
      for (int g = 0; g < 256; ++g) colours.append(0xFF000000u | uint32_t(g) * 0x010101u);
    colours.resize(256, 0);
  }
  const bool byTable = format == QImage::Format_Grayscale8 || format == QImage::Format_Indexed8;
  const QRgb* table = colours.constData();
  auto widen = [&](const uchar* __restrict ANarrow, uint32_t* __restrict AWide) {
    if (format == QImage::Format_Grayscale8)
      for (int x = 0; x < w; ++x) AWide[x] = 0xFF000000u | uint32_t(ANarrow[x]) * 0x010101u;
    else
      for (int x = 0; x < w; ++x) AWide[x] = table[ANarrow[x]];
  };
  // Row addresses from plain pointers: the images' accessors are not for several threads at once.
  uchar* const wideBits = picture.bits();
  const uchar* const narrowBits = narrow.constBits();
  auto wideRow = [&](int Y) { return reinterpret_cast<uint32_t*>(wideBits + wideBpl * Y); };
  auto narrowRow = [&](int Y) { return narrowBits + narrowBpl * Y; };
  int first = 0;
  if (byTable) {
    // The wide rows that end before the narrow data begins overwrite none of it: those are
    // widened side by side on the toolkit's thread pool, as its own conversion of a large image
    // would be (the first touch of a large buffer is what costs).
    const int apart = int(std::min<qsizetype>(h, (wideBpl - narrowBpl) * h / wideBpl));
    QThreadPool* pool = QThreadPool::globalInstance();
    const int parts = std::clamp(apart / 256, 1, std::max(1, pool->maxThreadCount()));
    std::latch done(parts);
    for (int k = 0; k < parts; ++k) {
      const int from = int(int64_t(apart) * k / parts), to = int(int64_t(apart) * (k + 1) / parts);
      auto work = [&, from, to] {
        for (int y = from; y < to; ++y) widen(narrowRow(y), wideRow(y));
        done.count_down();
      };
      if (k + 1 == parts || !pool->tryStart(work)) work();
    }
    done.wait();
    first = apart;
  }
  std::vector<uchar> row(static_cast<size_t>(narrowBpl));
  for (int y = first; y < h; ++y) {
    std::memcpy(row.data(), narrowRow(y), row.size());
    if (byTable) {
      widen(row.data(), wideRow(y));
      continue;
    }
    QImage in(row.data(), w, 1, narrowBpl, format);
    if (!colours.isEmpty()) in.setColorTable(colours);
    const QImage wide = in.convertToFormat(QImage::Format_ARGB32);
    if (wide.isNull()) return QImage();
    std::memcpy(wideRow(y), wide.constBits(), size_t(wideBpl));
  }
  return picture;
}

// The picture turned upright as its EXIF orientation says: mirrored left to right, then top to
// bottom, then turned a quarter clockwise, as the toolkit composes them. Mirroring is done in
// place; a quarter turn needs a second buffer for as long as it runs. Null when that buffer
// cannot be had: a picture shown sideways would be wrong, not merely slow.
QImage Oriented(QImage AImage, QImageIOHandler::Transformations AHow) {
  if (AHow == QImageIOHandler::TransformationNone || AImage.isNull()) return AImage;
  const int w = AImage.width(), h = AImage.height();
  uchar* bits = AImage.bits();
  if (!bits) return QImage();
  const qsizetype bpl = AImage.bytesPerLine();
  auto row = [&](int Y) { return reinterpret_cast<uint32_t*>(bits + bpl * Y); };
  if (AHow & QImageIOHandler::TransformationMirror)
    for (int y = 0; y < h; ++y) std::reverse(row(y), row(y) + w);
  if (AHow & QImageIOHandler::TransformationFlip)
    for (int y = 0; y < h / 2; ++y) std::swap_ranges(row(y), row(y) + w, row(h - 1 - y));
  if (!(AHow & QImageIOHandler::TransformationRotate90)) return AImage;
  QImage turned = NewPixelImage(h, w, false);
  if (turned.isNull()) return QImage();
  uchar* out = turned.bits();
  const qsizetype outBpl = turned.bytesPerLine();
  // In tiles, so that both pictures are walked in cache-sized pieces.
  constexpr int kTile = 64;
  for (int y0 = 0; y0 < h; y0 += kTile)
    for (int x0 = 0; x0 < w; x0 += kTile)
      for (int y = y0; y < std::min(h, y0 + kTile); ++y) {
        const uint32_t* src = row(y);
        for (int x = x0; x < std::min(w, x0 + kTile); ++x)
          reinterpret_cast<uint32_t*>(out + outBpl * x)[h - 1 - y] = src[x];
      }
  return turned;
}

}  // namespace

TStatus GdipCreateBitmapFromStream(TStreamAdapter* AStream, GpBitmap** ABitmap) {
  TBmpReading unused;
  return GdipCreateBitmapFromStream(AStream, ABitmap, &unused);
}

TStatus GdipCreateBitmapFromStream(TStreamAdapter* AStream, GpBitmap** ABitmap, TBmpReading* ABmpReading) {
  return internal::DecodeBitmap(AStream, ABitmap, ABmpReading, true);
}

TStatus internal::DecodeBitmap(TStreamAdapter* AStream, GpBitmap** ABitmap, TBmpReading* ABmpReading,
                               bool AFastReaders, bool* ATakenFast) {
  if (ATakenFast) *ATakenFast = false;
  if (!ABitmap || !ABmpReading) return InvalidParameter;
  *ABitmap = nullptr;
  if (!AStream || !AStream->Stream()) return InvalidParameter;
  const TBytesStream& s = *AStream->Stream();
  int64_t pos = std::clamp<int64_t>(s.Position(), 0, s.Size());
  QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(s.Memory()) + pos,
                                           qsizetype(PngTrustedSize(s.Memory() + pos, s.Size() - pos)));
  TBmpReading reading;
  reading.Offset = uint64_t(pos);
  QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone;
  QImage img = DecodeBmpImage(s.Memory() + pos, size_t(s.Size() - pos), reading);
  // BMP content that our reader rejects is no picture here: the toolkit's reader would only spend
  // memory on what the image element then refuses.
  if (img.isNull() && !reading.Read) img = DecodeGifImage(s.Memory() + pos, size_t(s.Size() - pos));
  // A WebP libwebp reads, or refuses, is not read again by the toolkit.
  bool webp = false;
  if (img.isNull() && !reading.Read) img = DecodeWebpImage(s.Memory() + pos, size_t(s.Size() - pos), webp);
  if (img.isNull() && !reading.Read && !webp && AFastReaders) {
    img = DecodeJpegOrPngImage(AStream->Stream()->Bytes().data() + pos, size_t(s.Size() - pos), orientation);
    if (ATakenFast) *ATakenFast = !img.isNull();
  }
  if (img.isNull() && !reading.Read && !webp) {
    QBuffer buf(&raw);
    // Unbuffered: the bytes already are in memory, so a second buffer would only copy them again.
    buf.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // No format and no file name: the content alone decides.
    QImageReader reader(&buf);
    reader.setAutoTransform(false);
    // Qt's own default limit refuses pictures well below ours; its check counts the decoder's
    // pixel format, ours the four bytes a pixel we keep, so both apply.
    reader.setAllocationLimit(int(kMaxImageBytes >> 20));
    QByteArray format = reader.format();
    if (format == "bmp" || format == "png" || format == "jpeg" || format == "jpg" || format == "gif" ||
        format == "webp" || format == "tiff") {
      QSize size = reader.size();  // from the header, before any pixel is allocated
      int64_t w = size.width(), h = std::abs(int64_t(size.height()));
      if (w > 0 && h > 0 && ImageSizeAllowed(w, h))
        img = ReadIntoPicture(reader, size);
      else if (w <= 0 || h <= 0)
        img = reader.read();
      // Read after the pixels: a TIFF's orientation is known only then.
      orientation = reader.transformation();
    }
  }
  if (!img.isNull() && !ImageSizeAllowed(img.width(), img.height())) img = QImage();
  if (!img.isNull()) {
    img = ToArgb32(std::move(img));     // null when it cannot be allocated
    if (img.colorSpace().isValid()) img.setColorSpace(QColorSpace());  // pixels as stored, never converted
    img = Oriented(std::move(img), orientation);
  }
  *ABitmap = NewBitmap(std::move(img));
  if (!*ABitmap) return OutOfMemory;
  *ABmpReading = std::move(reading);
  return Ok;
}

TStatus GdipCreateBitmapFromStreamICM(TStreamAdapter* AStream, GpBitmap** ABitmap) {
  return GdipCreateBitmapFromStream(AStream, ABitmap);
}

bool ClaimsTooLargeAPicture(const uint8_t* AData, size_t ASize) {
  QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(AData), qsizetype(ASize));
  QBuffer buf(&raw);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf);
  const QSize size = reader.size();
  return size.width() > 0 && size.height() != 0 && !ImageSizeAllowed(size.width(), std::abs(int64_t(size.height())));
}

bool IsPictureContent(const uint8_t* AData, size_t ASize) {
  auto starts = [&](const char* ASig, size_t ALen, size_t AAt = 0) {
    return ASize >= AAt + ALen && std::memcmp(AData + AAt, ASig, ALen) == 0;
  };
  return starts("BM", 2) || starts("\x89PNG\r\n\x1a\n", 8) || starts("\xFF\xD8\xFF", 3) || starts("GIF87a", 6) ||
         starts("GIF89a", 6) || (starts("RIFF", 4) && starts("WEBP", 4, 8)) || starts("II*\0", 4) ||
         starts("MM\0*", 4);
}

bool IsPictureFile(const String& AFileName) {
  // Non-blocking: a FIFO without a writer must not hold the caller.
  const int fd = ::open(AFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  uint8_t head[16];
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n > 0 && IsPictureContent(head, size_t(n));
}

}  // namespace ka
