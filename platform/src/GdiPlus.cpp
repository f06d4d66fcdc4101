// Imaging services on Qt: decoding through QImageReader, 32-bit ARGB bitmaps held as QImage
// (Format_ARGB32, bytes B, G, R, A), scaled and mirrored drawing through QPainter, encoders.
#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QThreadPool>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <latch>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "platform/GdiPlus.h"
#include "platform/src/BmpCodec.h"
#include "platform/src/GifCodec.h"
#include "platform/src/HugePages.h"
#include "platform/src/PngEncoder.h"
#include "platform/Files.h"
#include "platform/src/QtBridge.h"
#include "platform/src/TestHooks.h"
#include "platform/Translate.h"

namespace ka {

namespace {

template <typename T, typename... A>
T* NewObject(A&&... AArgs) {
  T* o = new (std::nothrow) T{std::forward<A>(AArgs)...};
  if (internal::TTestHooks* h = internal::TestHooks(); h && o) h->OnImagingObjectCreated(o);
  return o;
}

template <typename T>
void DeleteObject(T* AObject) {
  if (internal::TTestHooks* h = internal::TestHooks()) h->OnImagingObjectFreed(AObject);
  delete AObject;
}

GpBitmap* NewBitmap(QImage AImage) {
  GpBitmap* b = NewObject<GpBitmap>();
  if (b) b->Image = std::move(AImage);
  return b;
}

void FreePixels(void* AData) { std::free(AData); }

}  // namespace

QImage NewPixelImage(int AWidth, int AHeight, bool AZeroed) {
  if (AWidth <= 0 || AHeight <= 0 || !ImageSizeAllowed(AWidth, AHeight)) return QImage();
  const size_t bytes = size_t(AWidth) * size_t(AHeight) * 4;
  void* data = AZeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
  if (!data) return QImage();
  // A large picture is fresh memory from the kernel, not touched yet (calloc need not clear it).
  internal::AdviseHugePages(data, bytes);
  if (internal::TTestHooks* h = internal::TestHooks()) h->OnPixelsAllocated(bytes);
  QImage img(static_cast<uchar*>(data), AWidth, AHeight, qsizetype(AWidth) * 4, QImage::Format_ARGB32, FreePixels,
             data);
  if (img.isNull()) std::free(data);
  return img;
}

namespace {

// ---- encoders ----

constexpr TGUID EncoderClsid(uint32_t AFirst) { return TGUID{AFirst, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}}; }
constexpr TGUID FormatGuid(uint32_t AFirst) { return TGUID{AFirst, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}}; }

struct TEncoderDef {
  TGUID Clsid;
  TGUID FormatID;
  const char16_t* CodecName;
  const char16_t* Description;
  const char16_t* Extensions;
  const char16_t* MimeType;
  const char* QtFormat;  // nullptr: our own writer
  uint32_t SigCount;
  uint32_t SigSize;
  const uint8_t* Signatures;  // SigCount patterns of SigSize bytes
};

constexpr uint8_t kSigBmp[] = {'B', 'M'};
constexpr uint8_t kSigJpeg[] = {0xFF, 0xD8};
constexpr uint8_t kSigGif[] = {'G', 'I', 'F', '8', '9', 'a', 'G', 'I', 'F', '8', '7', 'a'};
constexpr uint8_t kSigTiff[] = {'I', 'I', 0x2A, 0x00, 'M', 'M', 0x00, 0x2A};
constexpr uint8_t kSigPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kSigWebp[] = {'R', 'I', 'F', 'F'};

const TEncoderDef kEncoders[] = {
    {EncoderClsid(0x557CF400), FormatGuid(0xB96B3CAB), u"Built-in BMP Codec", u"BMP", u"*.BMP;*.DIB;*.RLE",
     u"image/bmp", nullptr, 1, 2, kSigBmp},
    {EncoderClsid(0x557CF401), FormatGuid(0xB96B3CAE), u"Built-in JPEG Codec", u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF",
     u"image/jpeg", "jpeg", 1, 2, kSigJpeg},
    {EncoderClsid(0x557CF402), FormatGuid(0xB96B3CB0), u"Built-in GIF Codec", u"GIF", u"*.GIF", u"image/gif", "gif",
     2, 6, kSigGif},
    {EncoderClsid(0x557CF405), FormatGuid(0xB96B3CB1), u"Built-in TIFF Codec", u"TIFF", u"*.TIF;*.TIFF",
     u"image/tiff", "tiff", 2, 4, kSigTiff},
    {EncoderClsid(0x557CF406), FormatGuid(0xB96B3CAF), u"Built-in PNG Codec", u"PNG", u"*.PNG", u"image/png", "png",
     1, 8, kSigPng},
    // Lossless, with alpha.
    {EncoderClsid(0x557CF4A0), FormatGuid(0xB96B3CC0), u"WebP Codec", u"WebP", u"*.WEBP", u"image/webp", "webp", 1,
     4, kSigWebp},
};
constexpr uint32_t kEncoderCount = sizeof(kEncoders) / sizeof(kEncoders[0]);
constexpr uint32_t kCodecFlags = 0x1 | 0x2 | 0x4 | 0x10000;  // encoder, decoder, bitmap, built in

size_t StrBytes(const char16_t* S) { return (std::char_traits<char16_t>::length(S) + 1) * sizeof(char16_t); }

size_t EncodersBytes() {
  size_t n = kEncoderCount * sizeof(ImageCodecInfo);
  for (const TEncoderDef& e : kEncoders)
    n += StrBytes(e.CodecName) + StrBytes(e.Description) + StrBytes(e.Extensions) + StrBytes(e.MimeType) +
         2 * size_t(e.SigCount) * e.SigSize;
  return n;
}

const TEncoderDef* FindEncoder(const CLSID* AClsid) {
  for (const TEncoderDef& e : kEncoders)
    if (e.Clsid == *AClsid) return &e;
  return nullptr;
}

// Our BMP: 32 bits per pixel, BI_RGB, 40-byte header, bottom-up rows, the B, G, R, A bytes as
// held; written a row at a time.
TStatus EncodeBmp(const QImage& AImage, const internal::TByteWriter& AWrite) {
  const uint64_t w = uint64_t(AImage.width()), h = uint64_t(AImage.height());
  const uint64_t pixels = w * h * 4;
  if (pixels + 54 > 0xFFFFFFFFu) return ValueOverflow;
  uint8_t head[54] = {'B', 'M'};
  auto put = [&](int AAt, uint32_t V) {
    for (int i = 0; i < 4; ++i) head[AAt + i] = uint8_t(V >> (8 * i));
  };
  put(2, uint32_t(pixels + 54));
  put(10, 54);
  put(14, 40);
  put(18, uint32_t(w));
  put(22, uint32_t(h));
  head[26] = 1;
  head[28] = 32;
  put(34, uint32_t(pixels));
  AWrite(head, sizeof head);
  for (int y = AImage.height() - 1; y >= 0; --y) AWrite(AImage.constScanLine(y), size_t(w) * 4);
  return Ok;
}

// Lossless WebP through libwebp, the colour under full transparency kept as it is (the toolkit's
// writer lets the encoder change it), handed to AWrite as the encoder makes it. What AWrite
// raises is kept until the encoder has returned, then raised again.
TStatus EncodeWebp(const QImage& AImage, const internal::TByteWriter& AWrite) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return GenericError;
  config.lossless = 1;
  config.exact = 1;
  config.quality = 50;  // with lossless: effort, the encoder's default
  config.method = 2;    // a fast method: a large picture is saved in seconds, not minutes
  WebPPicture pic;
  if (!WebPPictureInit(&pic)) return GenericError;
  pic.use_argb = 1;
  pic.width = AImage.width();
  pic.height = AImage.height();
  // The picture's own rows, read in place: ARGB32 already is the encoder's 0xAARRGGBB.
  pic.argb = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(AImage.constBits()));
  pic.argb_stride = int(AImage.bytesPerLine() / 4);
  struct TOut {
    const internal::TByteWriter* Write;
    std::exception_ptr Error;
  } out{&AWrite, nullptr};
  pic.custom_ptr = &out;
  pic.writer = [](const uint8_t* AData, size_t ASize, const WebPPicture* APicture) -> int {
    auto* o = static_cast<TOut*>(APicture->custom_ptr);
    if (o->Error) return 0;
    try {
      (*o->Write)(AData, ASize);
    } catch (...) {
      o->Error = std::current_exception();
      return 0;
    }
    return 1;
  };
  const int ok = WebPEncode(&config, &pic);
  const WebPEncodingError error = pic.error_code;
  pic.argb = nullptr;  // not the encoder's to free
  WebPPictureFree(&pic);
  if (out.Error) std::rethrow_exception(out.Error);
  if (!ok) return error == VP8_ENC_ERROR_OUT_OF_MEMORY ? OutOfMemory : GenericError;
  return Ok;
}

// Encodes piece by piece into AWrite; what AWrite raises goes through.
TStatus Encode(GpImage* AImage, const CLSID* AEncoder, const internal::TByteWriter& AWrite) {
  if (!AImage || !AEncoder) return InvalidParameter;
  if (AImage->Locked) return WrongState;
  if (AImage->Image.isNull()) return InvalidParameter;
  const TEncoderDef* e = FindEncoder(AEncoder);
  if (!e) return UnknownImageFormat;
  if (!e->QtFormat) return EncodeBmp(AImage->Image, AWrite);
  if (std::strcmp(e->QtFormat, "png") == 0) return internal::WritePng(AImage->Image, AWrite) ? Ok : OutOfMemory;
  if (std::strcmp(e->QtFormat, "webp") == 0) return EncodeWebp(AImage->Image, AWrite);
  if (!QImageWriter::supportedImageFormats().contains(e->QtFormat)) return NotImplemented;
  QByteArray data;
  {
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, e->QtFormat);
    if (!writer.write(AImage->Image)) return GenericError;
  }
  AWrite(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
  return Ok;
}

TStatus Encode(GpImage* AImage, const CLSID* AEncoder, std::vector<uint8_t>& AOut) {
  std::vector<uint8_t> out;
  TStatus st = Ok;
  try {
    st = Encode(AImage, AEncoder, [&](const uint8_t* AData, size_t ASize) { out.insert(out.end(), AData, AData + ASize); });
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
  if (st == Ok) AOut.swap(out);
  return st;
}

// ---- drawing ----

// The part of the painter's surface that can change, in its logical coordinates.
bool VisibleArea(QPainter& P, QRectF& AArea) {
  // In logical coordinates: the painter's window is the device's area as the painter counts it
  // (a widget's in logical pixels, whatever the screen's scale factor), and only the world
  // transform lies between it and the drawing's coordinates. The combined and device transforms
  // also hold the scale factor and, on a window, where the widget lies in the window's buffer.
  bool invertible = false;
  QTransform toLogical = P.worldTransform().inverted(&invertible);
  if (!invertible) return false;
  AArea = toLogical.mapRect(QRectF(P.window()));
  if (P.hasClipping()) AArea &= P.clipBoundingRect();
  return !AArea.isEmpty();
}

}  // namespace

// ---- stream adapter ----

TStreamAdapter::TStreamAdapter(TBytesStream* AStream, TStreamOwnership AOwnership)
    : FStream(AStream), FOwnership(AOwnership) {}

TStreamAdapter::~TStreamAdapter() {
  if (FOwnership == soOwned) delete FStream;
}

// ---- start and end ----

TStatus GdiplusStartup() { return Ok; }
void GdiplusShutdown() {}

// ---- bitmaps ----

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

// GIF content goes through our own reader first: the toolkit's writes pixel by pixel and takes
// seconds on a large flat picture. Null when the content is no GIF or the reader leaves it to
// the toolkit's (it then gives the same pixels the toolkit's would).
QImage DecodeGifImage(const uint8_t* AData, size_t ASize) {
  QImage img;
  const internal::TGifRead got = internal::DecodeGif(AData, ASize, [&](int AWidth, int AHeight) -> uint8_t* {
    img = NewPixelImage(AWidth, AHeight, false);
    return img.isNull() ? nullptr : img.bits();
  });
  return got == internal::TGifRead::Decoded ? img : QImage();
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

// Whether every pixel of the rectangle is opaque or fully transparent: such a pixel lands on
// transparent black as itself, or as transparent black, in every path the raster engine takes.
// A partly transparent one is rounded in ways that differ between the engine's paths.
// Kept out of line and marked hot: inlined, the compiler took the loop for cold code and left it
// unvectorised.
[[gnu::hot, gnu::noinline]] bool OpaqueOrClear(const QImage& AImage, int64_t ALeft, int64_t ATop, int64_t ARight, int64_t ABottom) {
  const int n = int(ARight - ALeft + 1);
  for (int64_t v = ATop; v <= ABottom; ++v) {
    const uint32_t* __restrict row = reinterpret_cast<const uint32_t*>(AImage.constScanLine(int(v))) + ALeft;
    uint32_t partial = 0;
    // Alpha 0 and 255 are the two values for which alpha + 1 has no bit in 0xFE.
    for (int u = 0; u < n; ++u) partial |= ((row[u] >> 24) + 1) & 0xFEu;
    if (partial) return false;
  }
  return true;
}

// Opaque pixels land as they are, fully transparent ones as transparent black. True when a partly
// transparent pixel was met (and written as if it were opaque).
[[gnu::hot, gnu::noinline]] bool PutOverClear(const uint32_t* __restrict ASrc, uint32_t* __restrict ADst, int ACount) {
  uint32_t partial = 0;
  for (int i = 0; i < ACount; ++i) {
    const uint32_t c = ASrc[i];
    partial |= ((c >> 24) + 1) & 0xFEu;
    ADst[i] = (c >> 24) ? c : 0u;
  }
  return partial != 0;
}

bool PowerOfTwo(int64_t N) { return N > 0 && (N & (N - 1)) == 0; }

// Drawing a picture without partly transparent pixels onto a bitmap that still is transparent
// black throughout, at a whole-pixel scale (1:1 with any filter, or a power-of-two magnification
// without smoothing), possibly mirrored, puts each source pixel into its destination pixels as
// the raster engine would, but directly: the engine takes its general path for a
// non-premultiplied target, which costs many times a copy. Gives false, with nothing drawn, when
// the draw is not of that kind.
bool DrawOntoClear(GpGraphics& AGraphics, const QImage& ASrc, int ADstX, int ADstY, int ADstWidth, int ADstHeight,
                   int ASrcX, int ASrcY, int ASrcWidth, int ASrcHeight) {
  GpBitmap* target = AGraphics.Target;
  if (!target || !target->KnownClear || target->Locked || !AGraphics.Painter) return false;
  QPainter& p = *AGraphics.Painter;
  QImage& dst = target->Image;
  if (p.device() != &dst || !p.combinedTransform().isIdentity() || p.hasClipping()) return false;
  if (dst.format() != QImage::Format_ARGB32 || ASrc.format() != QImage::Format_ARGB32) return false;
  const int64_t dw = std::abs(int64_t(ADstWidth)), dh = std::abs(int64_t(ADstHeight));
  if (dw % ASrcWidth != 0 || dh % ASrcHeight != 0) return false;
  const int64_t nx = dw / ASrcWidth, ny = dh / ASrcHeight;
  const bool smooth = AGraphics.Interpolation != InterpolationModeNearestNeighbor;
  if (smooth ? (nx != 1 || ny != 1) : (!PowerOfTwo(nx) || !PowerOfTwo(ny))) return false;

  const bool flipX = ADstWidth < 0, flipY = ADstHeight < 0;
  const int64_t left = flipX ? int64_t(ADstX) + ADstWidth : ADstX;
  const int64_t top = flipY ? int64_t(ADstY) + ADstHeight : ADstY;
  const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + dw, dst.width());
  const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + dh, dst.height());
  if (x0 >= x1 || y0 >= y1) return true;

  // The source pixels that reach the target.
  auto sourceOf = [](int64_t AOffset, int64_t AExtent, int64_t AScale, bool AFlip) {
    return (AFlip ? AExtent - 1 - AOffset : AOffset) / AScale;
  };
  const int64_t u0 = sourceOf(x0 - left, dw, nx, flipX), u1 = sourceOf(x1 - 1 - left, dw, nx, flipX);
  const int64_t v0 = sourceOf(y0 - top, dh, ny, flipY), v1 = sourceOf(y1 - 1 - top, dh, ny, flipY);
  // Rows copied straight across check their pixels as they go; the others are checked first.
  const bool rowCopies = nx == 1 && !flipX;
  if (!rowCopies && !OpaqueOrClear(ASrc, ASrcX + std::min(u0, u1), ASrcY + std::min(v0, v1),
                                   ASrcX + std::max(u0, u1), ASrcY + std::max(v0, v1)))
    return false;

  uchar* bits = dst.bits();
  if (!bits) return false;
  const qsizetype dstStride = dst.bytesPerLine();
  auto over = [](uint32_t APixel) { return APixel >> 24 ? APixel : 0u; };
  for (int64_t y = y0; y < y1; ++y) {
    const int64_t oy = y - top;
    const int64_t v = ASrcY + (flipY ? (dh - 1 - oy) : oy) / ny;
    const auto* src = reinterpret_cast<const uint32_t*>(ASrc.constScanLine(int(v))) + ASrcX;
    auto* out = reinterpret_cast<uint32_t*>(bits + qsizetype(y) * dstStride);
    if (rowCopies) {
      if (PutOverClear(src + (x0 - left), out + x0, int(x1 - x0))) {
        // Back to transparent black throughout, for the general path to start from.
        for (int64_t r = y0; r <= y; ++r) std::memset(bits + qsizetype(r) * dstStride + x0 * 4, 0, size_t(x1 - x0) * 4);
        return false;
      }
    } else {
      for (int64_t x = x0; x < x1; ++x) {
        const int64_t ox = x - left;
        out[x] = over(src[(flipX ? (dw - 1 - ox) : ox) / nx]);
      }
    }
  }
  return true;
}

}  // namespace

TStatus GdipCreateBitmapFromStream(TStreamAdapter* AStream, GpBitmap** ABitmap) {
  if (!ABitmap) return InvalidParameter;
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
  (*ABitmap)->BmpReading = std::move(reading);
  return Ok;
}

TStatus GdipCreateBitmapFromStreamICM(TStreamAdapter* AStream, GpBitmap** ABitmap) {
  return GdipCreateBitmapFromStream(AStream, ABitmap);
}

TStatus GdipCreateBitmapFromScan0(int AWidth, int AHeight, int AStride, PixelFormat AFormat, uint8_t* AScan0,
                                  GpBitmap** ABitmap) {
  if (!ABitmap) return InvalidParameter;
  *ABitmap = nullptr;
  if (AWidth <= 0 || AHeight <= 0 || AFormat != PixelFormat32bppARGB) return InvalidParameter;
  if (!ImageSizeAllowed(AWidth, AHeight)) return OutOfMemory;
  QImage img;
  if (AScan0) {
    // The caller's buffer is the bitmap's memory, as the library does it.
    if (AStride < int64_t(AWidth) * 4 || AStride % 4 != 0) return InvalidParameter;
    img = QImage(AScan0, AWidth, AHeight, AStride, QImage::Format_ARGB32);
  } else {
    if (AStride != 0) return InvalidParameter;
    // Zeroed by the system as pages are first touched, not by a pass over the whole bitmap.
    img = NewPixelImage(AWidth, AHeight, true);
    if (img.isNull()) return OutOfMemory;
  }
  *ABitmap = NewBitmap(std::move(img));
  if (!*ABitmap) return OutOfMemory;
  (*ABitmap)->KnownClear = !AScan0;
  return Ok;
}

TStatus GdipDisposeImage(GpImage* AImage) {
  if (!AImage) return InvalidParameter;
  DeleteObject(AImage);
  return Ok;
}

TStatus GdipGetImageWidth(GpImage* AImage, uint32_t* AWidth) {
  if (!AImage || !AWidth) return InvalidParameter;
  *AWidth = uint32_t(AImage->Image.width());
  return Ok;
}

TStatus GdipGetImageHeight(GpImage* AImage, uint32_t* AHeight) {
  if (!AImage || !AHeight) return InvalidParameter;
  *AHeight = uint32_t(AImage->Image.height());
  return Ok;
}

TStatus GdipGetImagePixelFormat(GpImage* AImage, PixelFormat* AFormat) {
  if (!AImage || !AFormat) return InvalidParameter;
  *AFormat = PixelFormat32bppARGB;
  return Ok;
}

TStatus GdipCloneImage(GpImage* AImage, GpImage** AClone) {
  if (!AClone) return InvalidParameter;
  *AClone = nullptr;
  if (!AImage) return InvalidParameter;
  if (AImage->Locked) return WrongState;
  // Deep: the clone shares no pixels.
  const QImage& src = AImage->Image;
  QImage copy;
  if (!src.isNull()) {
    copy = NewPixelImage(src.width(), src.height(), false);
    if (copy.isNull()) return OutOfMemory;
    const size_t rowBytes = size_t(src.width()) * 4;
    for (int y = 0; y < src.height(); ++y) std::memcpy(copy.bits() + size_t(y) * rowBytes, src.constScanLine(y), rowBytes);
  }
  *AClone = NewBitmap(std::move(copy));
  if (!*AClone) return OutOfMemory;
  (*AClone)->KnownClear = AImage->KnownClear;
  return Ok;
}

TStatus GdipBitmapLockBits(GpBitmap* ABitmap, const TGPRect* ARect, uint32_t AFlags, PixelFormat AFormat,
                           TBitmapData* AData) {
  if (!ABitmap || !AData) return InvalidParameter;
  if (ABitmap->Locked) return WrongState;
  QImage& img = ABitmap->Image;
  if (img.isNull() || AFormat != PixelFormat32bppARGB) return InvalidParameter;
  if ((AFlags & (ImageLockModeRead | ImageLockModeWrite)) == 0 || (AFlags & ~7u)) return InvalidParameter;
  if (AFlags & ImageLockModeUserInputBuf) return NotImplemented;
  TGPRect r = ARect ? *ARect : TGPRect(0, 0, img.width(), img.height());
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || int64_t(r.X) + r.Width > img.width() ||
      int64_t(r.Y) + r.Height > img.height())
    return InvalidParameter;
  // In place: the held format already is the locked one.
  uchar* bits = img.bits();
  if (!bits) return OutOfMemory;
  AData->Width = uint32_t(r.Width);
  AData->Height = uint32_t(r.Height);
  AData->Stride = int32_t(img.bytesPerLine());
  AData->Format = AFormat;
  AData->Scan0 = bits + qsizetype(r.Y) * img.bytesPerLine() + qsizetype(r.X) * 4;
  AData->Reserved = 0;
  ABitmap->Locked = true;
  ABitmap->KnownClear = false;
  ABitmap->LockData = *AData;
  return Ok;
}

TStatus GdipBitmapUnlockBits(GpBitmap* ABitmap, TBitmapData* AData) {
  if (!ABitmap || !AData) return InvalidParameter;
  if (!ABitmap->Locked) return WrongState;
  if (AData->Scan0 != ABitmap->LockData.Scan0) return InvalidParameter;
  ABitmap->Locked = false;
  ABitmap->LockData = TBitmapData();
  return Ok;
}

TStatus GdipBitmapGetPixel(GpBitmap* ABitmap, int X, int Y, ARGB* AColor) {
  if (!ABitmap || !AColor) return InvalidParameter;
  if (ABitmap->Locked) return WrongState;
  const QImage& img = ABitmap->Image;
  if (X < 0 || Y < 0 || X >= img.width() || Y >= img.height()) return InvalidParameter;
  *AColor = reinterpret_cast<const uint32_t*>(img.constScanLine(Y))[X];
  return Ok;
}

// ---- surfaces ----

TStatus GdipCreateFromHDC(HDC ADC, GpGraphics** AGraphics) {
  if (!AGraphics) return InvalidParameter;
  *AGraphics = nullptr;
  if (!ADC || !ADC->Painter || !ADC->Painter->isActive()) return InvalidParameter;
  GpGraphics* g = NewObject<GpGraphics>();
  if (!g) return OutOfMemory;
  g->Painter = ADC->Painter;
  *AGraphics = g;
  return Ok;
}

TStatus GdipGetImageGraphicsContext(GpImage* AImage, GpGraphics** AGraphics) {
  if (!AGraphics) return InvalidParameter;
  *AGraphics = nullptr;
  if (!AImage || AImage->Image.isNull()) return InvalidParameter;
  if (AImage->Locked) return WrongState;
  GpGraphics* g = NewObject<GpGraphics>();
  if (!g) return OutOfMemory;
  g->OwnedPainter = std::make_unique<QPainter>();
  if (!g->OwnedPainter->begin(&AImage->Image)) {
    DeleteObject(g);
    return GenericError;
  }
  g->Painter = g->OwnedPainter.get();
  g->Target = AImage;
  *AGraphics = g;
  return Ok;
}

TStatus GdipDeleteGraphics(GpGraphics* AGraphics) {
  if (!AGraphics) return InvalidParameter;
  if (AGraphics->OwnedPainter) AGraphics->OwnedPainter->end();
  DeleteObject(AGraphics);
  return Ok;
}

TStatus GdipSetInterpolationMode(GpGraphics* AGraphics, InterpolationMode AMode) {
  if (!AGraphics || AMode < InterpolationModeDefault || AMode > InterpolationModeNearestNeighbor)
    return InvalidParameter;
  AGraphics->Interpolation = AMode;
  return Ok;
}

// Accepted and not kept: drawing maps pixel centres to pixel centres in every mode (see below).
TStatus GdipSetPixelOffsetMode(GpGraphics* AGraphics, PixelOffsetMode /*AMode*/) {
  if (!AGraphics) return InvalidParameter;
  return Ok;
}

TStatus GdipCreateImageAttributes(GpImageAttributes** AAttributes) {
  if (!AAttributes) return InvalidParameter;
  *AAttributes = NewObject<GpImageAttributes>();
  return *AAttributes ? Ok : OutOfMemory;
}

TStatus GdipDisposeImageAttributes(GpImageAttributes* AAttributes) {
  if (!AAttributes) return InvalidParameter;
  DeleteObject(AAttributes);
  return Ok;
}

// Checked and not kept: drawing needs no wrap handling of its own (see below).
TStatus GdipSetImageAttributesWrapMode(GpImageAttributes* AAttributes, WrapMode AWrap, ARGB /*AColor*/,
                                       bool /*AClamp*/) {
  if (!AAttributes || AWrap < WrapModeTile || AWrap > WrapModeClamp) return InvalidParameter;
  return Ok;
}

// Source (u, v) lands on the destination at X = ADstX + (u - ASrcX) * ADstWidth / ASrcWidth, and
// likewise for Y, so a negative extent mirrors that axis. Pixel centres map to pixel centres
// whatever the pixel offset mode, so integer nearest-neighbour upscales give exact blocks.
// Smoothing samples bilinearly and clamps at the source's edge, which is what a flipped tile
// gives at the first sample outside, so the wrap mode needs no handling of its own and an opaque
// picture keeps an opaque border. Only the source
// pixels that reach the visible part of the surface are drawn, so a huge, mostly hidden
// destination costs what its visible pixels cost.
TStatus GdipDrawImageRectRectI(GpGraphics* AGraphics, GpImage* AImage, int ADstX, int ADstY, int ADstWidth,
                               int ADstHeight, int ASrcX, int ASrcY, int ASrcWidth, int ASrcHeight, GpUnit ASrcUnit,
                               GpImageAttributes* /*AAttributes*/) {
  if (!AGraphics || !AGraphics->Painter || !AImage) return InvalidParameter;
  if (ASrcUnit != UnitPixel) return NotImplemented;
  if (AImage->Locked) return WrongState;
  const QImage& img = AImage->Image;
  if (img.isNull()) return Ok;  // an empty picture draws nothing
  if (ASrcX < 0 || ASrcY < 0 || ASrcWidth <= 0 || ASrcHeight <= 0 || int64_t(ASrcX) + ASrcWidth > img.width() ||
      int64_t(ASrcY) + ASrcHeight > img.height())
    return InvalidParameter;
  if (ADstWidth == 0 || ADstHeight == 0) return Ok;
  QPainter& p = *AGraphics->Painter;
  if (!p.isActive()) return InvalidParameter;

  const double kx = double(ADstWidth) / ASrcWidth, ky = double(ADstHeight) / ASrcHeight;
  const QTransform map(kx, 0, 0, ky, ADstX - ASrcX * kx, ADstY - ASrcY * ky);
  const double x0 = ADstX, x1 = double(ADstX) + ADstWidth, y0 = ADstY, y1 = double(ADstY) + ADstHeight;
  QRectF dest(QPointF(std::min(x0, x1), std::min(y0, y1)), QPointF(std::max(x0, x1), std::max(y0, y1)));
  QRectF visible;
  if (!VisibleArea(p, visible)) return Ok;
  visible &= dest;
  if (visible.isEmpty()) return Ok;

  // Source rows and columns behind the visible part, with a margin for the filter that is at least
  // two destination pixels wide, so the cut edges stay outside what is seen.
  QRectF need = map.inverted().mapRect(visible);
  const double mx = 2 + 2.0 / std::abs(kx), my = 2 + 2.0 / std::abs(ky);
  const int sl = int(std::max<double>(ASrcX, std::floor(need.left() - mx)));
  const int st = int(std::max<double>(ASrcY, std::floor(need.top() - my)));
  const int sr = int(std::min<double>(double(ASrcX) + ASrcWidth, std::ceil(need.right() + mx)));
  const int sb = int(std::min<double>(double(ASrcY) + ASrcHeight, std::ceil(need.bottom() + my)));
  if (sl >= sr || st >= sb) return Ok;

  if (DrawOntoClear(*AGraphics, img, ADstX, ADstY, ADstWidth, ADstHeight, ASrcX, ASrcY, ASrcWidth, ASrcHeight)) {
    AGraphics->Target->KnownClear = false;
    return Ok;
  }
  if (AGraphics->Target) AGraphics->Target->KnownClear = false;

  const bool smooth = AGraphics->Interpolation != InterpolationModeNearestNeighbor;
  p.save();
  p.setTransform(map, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setOpacity(1.0);
  const QRectF part(sl, st, sr - sl, sb - st);
  // On a window, a small picture is drawn from a premultiplied copy, which the painter blends
  // without converting every pixel; a large one is not copied, so that it costs no memory. Into a
  // bitmap it is drawn as it is.
  constexpr qsizetype kCopyBytes = qsizetype(1) << 20;
  const QImage* source = &img;
  if (!AGraphics->OwnedPainter && img.format() == QImage::Format_ARGB32 && img.sizeInBytes() <= kCopyBytes &&
      !img.paintingActive()) {
    if (AImage->DrawCopy.isNull() || AImage->DrawCopyKey != img.cacheKey()) {
      AImage->DrawCopy = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      AImage->DrawCopyKey = img.cacheKey();
    }
    source = &AImage->DrawCopy;
  }
  p.drawImage(part, *source, part);
  p.restore();
  return Ok;
}

// ---- encoders and saving ----

TStatus GdipGetImageEncodersSize(uint32_t* ANumEncoders, uint32_t* ASize) {
  if (!ANumEncoders || !ASize) return InvalidParameter;
  *ANumEncoders = kEncoderCount;
  *ASize = uint32_t(EncodersBytes());
  return Ok;
}

TStatus GdipGetImageEncoders(uint32_t ANumEncoders, uint32_t ASize, ImageCodecInfo* AEncoders) {
  if (!AEncoders) return InvalidParameter;
  if (ANumEncoders < kEncoderCount || ASize < EncodersBytes()) return InsufficientBuffer;
  // Records first, then their strings and signatures in the same buffer.
  uint8_t* tail = reinterpret_cast<uint8_t*>(AEncoders + kEncoderCount);
  auto putStr = [&](const char16_t* S) {
    size_t n = StrBytes(S);
    std::memcpy(tail, S, n);
    auto* r = reinterpret_cast<const char16_t*>(tail);
    tail += n;
    return r;
  };
  for (uint32_t i = 0; i < kEncoderCount; ++i) {
    const TEncoderDef& e = kEncoders[i];
    ImageCodecInfo& c = AEncoders[i];
    c = ImageCodecInfo();
    c.Clsid = e.Clsid;
    c.FormatID = e.FormatID;
    c.CodecName = putStr(e.CodecName);
    c.FormatDescription = putStr(e.Description);
    c.FilenameExtension = putStr(e.Extensions);
    c.MimeType = putStr(e.MimeType);
    c.Flags = kCodecFlags;
    c.Version = 1;
  }
  // Signatures after every string, where byte alignment no longer matters.
  for (uint32_t i = 0; i < kEncoderCount; ++i) {
    const TEncoderDef& e = kEncoders[i];
    ImageCodecInfo& c = AEncoders[i];
    size_t n = size_t(e.SigCount) * e.SigSize;
    c.SigCount = e.SigCount;
    c.SigSize = e.SigSize;
    std::memcpy(tail, e.Signatures, n);
    c.SigPattern = tail;
    tail += n;
    std::memset(tail, 0xFF, n);
    c.SigMask = tail;
    tail += n;
  }
  return Ok;
}

TStatus GdipSaveImageToFile(GpImage* AImage, const String& AFileName, const CLSID* AEncoder, const void* /*AParams*/) {
  if (!AImage || !AEncoder) return InvalidParameter;
  TStatus st = Ok;
  try {
    WriteFileSafely(AFileName, [&](TFileSink& ASink) {
      st = GdipSaveImageToSink(AImage, &ASink, AEncoder);
      // An encoding that failed, before or after writing part of the file, replaces nothing.
      if (st != Ok) throw EFCreateError(String());
    });
  } catch (const EFCreateError&) {
    return st != Ok ? st : Win32Error;
  }
  return st;
}

TStatus GdipSaveImageToSink(GpImage* AImage, TFileSink* ASink, const CLSID* AEncoder) {
  if (!ASink) return InvalidParameter;
  try {
    return Encode(AImage, AEncoder, [&](const uint8_t* AData, size_t ASize) { ASink->Write(AData, ASize); });
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
}

TStatus GdipSaveImageToStream(GpImage* AImage, TBytesStream* AStream, const CLSID* AEncoder, const void* /*AParams*/) {
  if (!AStream) return InvalidParameter;
  std::vector<uint8_t> bytes;
  TStatus st = Encode(AImage, AEncoder, bytes);
  if (st != Ok) return st;
  int64_t pos = std::max<int64_t>(AStream->Position(), 0);
  int64_t end = pos + int64_t(bytes.size());
  if (AStream->Size() < end) AStream->SetSize(end);
  std::memcpy(AStream->Bytes().data() + pos, bytes.data(), bytes.size());
  AStream->SetPosition(end);
  return Ok;
}

// ---- wrapper classes ----

TGPImageAttributes::TGPImageAttributes() { FLastStatus = GdipCreateImageAttributes(&FNative); }
TGPImageAttributes::~TGPImageAttributes() {
  if (FNative) GdipDisposeImageAttributes(FNative);
}
TStatus TGPImageAttributes::SetWrapMode(WrapMode AWrap, ARGB AColor, bool AClamp) {
  return FLastStatus = GdipSetImageAttributesWrapMode(FNative, AWrap, AColor, AClamp);
}

TGPBitmap::TGPBitmap() = default;
TGPBitmap::TGPBitmap(TStreamAdapter* AStream, bool AUseEmbeddedColorManagement) {
  SetStatus(AUseEmbeddedColorManagement ? GdipCreateBitmapFromStreamICM(AStream, &FNative)
                                        : GdipCreateBitmapFromStream(AStream, &FNative));
}
TGPBitmap::TGPBitmap(int AWidth, int AHeight, PixelFormat AFormat) {
  SetStatus(GdipCreateBitmapFromScan0(AWidth, AHeight, 0, AFormat, nullptr, &FNative));
}
TGPBitmap::TGPBitmap(GpBitmap* ANative) : FNative(ANative) {}
TGPBitmap::~TGPBitmap() {
  if (FNative) GdipDisposeImage(FNative);
}

TStatus TGPBitmap::SetStatus(TStatus AStatus) {
  if (AStatus != Ok) FLastStatus = AStatus;
  return AStatus;
}

uint32_t TGPBitmap::GetWidth() {
  uint32_t w = 0;
  if (FNative) SetStatus(GdipGetImageWidth(FNative, &w));
  return w;
}

uint32_t TGPBitmap::GetHeight() {
  uint32_t h = 0;
  if (FNative) SetStatus(GdipGetImageHeight(FNative, &h));
  return h;
}

std::unique_ptr<TGPBitmap> TGPBitmap::Clone() {
  // An object that holds no image clones to another such object.
  if (!FNative) return std::make_unique<TGPBitmap>();
  GpImage* clone = nullptr;
  if (SetStatus(GdipCloneImage(FNative, &clone)) != Ok) return nullptr;
  return std::make_unique<TGPBitmap>(clone);
}

TStatus TGPBitmap::LockBits(const TGPRect& ARect, uint32_t AFlags, PixelFormat AFormat, TBitmapData& AData) {
  return SetStatus(GdipBitmapLockBits(FNative, &ARect, AFlags, AFormat, &AData));
}

TStatus TGPBitmap::UnlockBits(TBitmapData& AData) { return SetStatus(GdipBitmapUnlockBits(FNative, &AData)); }

TStatus TGPBitmap::GetPixel(int X, int Y, ARGB& AColor) { return SetStatus(GdipBitmapGetPixel(FNative, X, Y, &AColor)); }

TStatus TGPBitmap::Save(const String& AFileName, const CLSID& AClsidEncoder, const void* AParams) {
  return SetStatus(GdipSaveImageToFile(FNative, AFileName, &AClsidEncoder, AParams));
}

TStatus TGPBitmap::Save(TFileSink& ASink, const CLSID& AClsidEncoder) {
  return SetStatus(GdipSaveImageToSink(FNative, &ASink, &AClsidEncoder));
}

TStatus TGPBitmap::Save(TBytesStream& AStream, const CLSID& AClsidEncoder, const void* AParams) {
  return SetStatus(GdipSaveImageToStream(FNative, &AStream, &AClsidEncoder, AParams));
}

uint64_t TGPBitmap::HeldBytes() const {
  if (!FNative) return 0;
  return uint64_t(FNative->Image.sizeInBytes()) + uint64_t(FNative->DrawCopy.sizeInBytes());
}

const TBmpReading& TGPBitmap::BmpReading() const {
  static const TBmpReading kNone;
  return FNative ? FNative->BmpReading : kNone;
}

TStatus TGPBitmap::GetLastStatus() {
  TStatus s = FLastStatus;
  FLastStatus = Ok;
  return s;
}

TGPGraphics::TGPGraphics(HDC ADC) { FLastStatus = GdipCreateFromHDC(ADC, &FNative); }
TGPGraphics::TGPGraphics(TGPBitmap* AImage) {
  FLastStatus = GdipGetImageGraphicsContext(AImage ? AImage->Native() : nullptr, &FNative);
}
TGPGraphics::~TGPGraphics() {
  if (FNative) GdipDeleteGraphics(FNative);
}

TStatus TGPGraphics::SetInterpolationMode(InterpolationMode AMode) {
  return FLastStatus = GdipSetInterpolationMode(FNative, AMode);
}

TStatus TGPGraphics::SetPixelOffsetMode(PixelOffsetMode AMode) {
  return FLastStatus = GdipSetPixelOffsetMode(FNative, AMode);
}

TStatus TGPGraphics::DrawImage(TGPBitmap* AImage, const TGPRect& ADestRect, int ASrcX, int ASrcY, int ASrcWidth,
                               int ASrcHeight, GpUnit ASrcUnit, TGPImageAttributes* AAttributes) {
  return FLastStatus = GdipDrawImageRectRectI(FNative, AImage ? AImage->Native() : nullptr, ADestRect.X, ADestRect.Y,
                                              ADestRect.Width, ADestRect.Height, ASrcX, ASrcY, ASrcWidth, ASrcHeight,
                                              ASrcUnit, AAttributes ? AAttributes->Native() : nullptr);
}

}  // namespace ka

namespace ka {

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
