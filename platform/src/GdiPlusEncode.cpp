// Encoding: the encoder table, our BMP writer, the PNG writer, lossless WebP through libwebp,
// and the other formats through QImageWriter; saving to a file, a sink or a stream.
#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include <webp/encode.h>

#include "platform/GdiPlus.h"
#include "platform/Files.h"
#include "platform/src/GdiPlusObjects.h"
#include "platform/src/PngEncoder.h"
#include "platform/src/QtBridge.h"

namespace ka {

namespace {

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

}  // namespace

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
}  // namespace ka
