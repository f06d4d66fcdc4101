// The framework bitmap: 32-bit rows in memory, read and written as BMP by the codec
// (BmpCodec.cpp), and its bridging to the toolkit's images for drawing.
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Graphics.h"
#include "platform/src/BmpCodec.h"
#include "platform/src/QtBridge.h"
#include "platform/Translate.h"

namespace ka {

bool ImageSizeAllowed(int64_t AWidth, int64_t AHeight) {
  if (AWidth < 0 || AHeight < 0) return false;
  if (AWidth == 0 || AHeight == 0) return true;
  // Dividing the limit, instead of multiplying the sides, cannot overflow for huge claimed sizes.
  // 2^30 / 4 / 16384 is 16384, so 16384 x 16384 passes and 16385 x 16384 fails. The zero test
  // above also keeps AHeight from being a zero divisor.
  return AWidth <= kMaxImageBytes / 4 / AHeight;
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

// The new buffer is filled before any member changes, so a failed allocation leaves the bitmap
// intact. A real size change replaces the buffer, so earlier ScanLine pointers and BitmapView
// images become invalid.
void TBitmap::SetSize(int AWidth, int AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == FWidth && AHeight == FHeight) return;
  std::vector<uint8_t> pixels = internal::AllocatePixels(AWidth, AHeight);
  int keepW = std::min(AWidth, FWidth), keepH = std::min(AHeight, FHeight);
  // Rows are copied one at a time because their offsets depend on the width: going from 3 to 5
  // pixels wide, row 1 moves from byte 12 to byte 20.
  for (int y = 0; y < keepH; ++y)
    std::memcpy(pixels.data() + size_t(y) * AWidth * 4, FPixels.data() + size_t(y) * FWidth * 4, size_t(keepW) * 4);
  FPixels.swap(pixels);
  FWidth = AWidth;
  FHeight = AHeight;
}

uint8_t* TBitmap::ScanLine(int ARow) {
  // The width is tested too, since a bitmap may have a height but no width, and then no pixels.
  if (ARow < 0 || ARow >= FHeight || FWidth <= 0) throw EInvalidGraphic("Scan line index out of range");
  return FPixels.data() + size_t(ARow) * FWidth * 4;
}

const uint8_t* TBitmap::ScanLine(int ARow) const { return const_cast<TBitmap*>(this)->ScanLine(ARow); }

void TBitmap::LoadFromStream(TBytesStream& AStream) {
  int64_t pos = AStream.Position();
  if (pos < 0 || pos > AStream.Size()) throw EInvalidGraphic(Tr("Bitmap image is not valid"));
  const size_t size = static_cast<size_t>(AStream.Size() - pos);
  if (size == 0) {
    // Nothing to read: an empty bitmap, as the framework gives for an empty stream.
    FPixels.clear();
    FWidth = FHeight = 0;
    return;
  }
  // Decoding goes into a separate result, so an exception here leaves both the bitmap and the
  // stream position untouched.
  internal::TBmpPixels d = internal::DecodeBmpPixels(AStream.Memory() + pos, size);
  FPixels.swap(d.Pixels);
  FWidth = d.Width;
  FHeight = d.Height;
  FPixelFormat = d.Format;
  // End counts from pos, so data following the BMP can be read next.
  AStream.SetPosition(pos + static_cast<int64_t>(d.End));
}

void TBitmap::LoadFromFile(const String& AFileName) {
  TBytesStream stream;
  stream.LoadFromFile(AFileName);
  LoadFromStream(stream);
}

void TBitmap::SaveToStream(TBytesStream& AStream) const {
  // SaveToFile then creates a zero-length file, which LoadFromStream reads back as an empty
  // bitmap.
  if (Empty()) return;
  const bool all32 = FPixelFormat == pf32bit;
  const uint64_t total = internal::BmpFileSize(FWidth, FHeight, all32);
  int64_t pos = std::max<int64_t>(AStream.Position(), 0);
  // The stream only grows; bytes beyond the written BMP stay.
  if (AStream.Size() < pos + int64_t(total)) AStream.SetSize(pos + int64_t(total));
  internal::EncodeBmp(FPixels.data(), FWidth, FHeight, all32, AStream.Bytes().data() + pos);
  AStream.SetPosition(pos + int64_t(total));
}

void TBitmap::SaveToFile(const String& AFileName) const {
  TBytesStream stream;
  SaveToStream(stream);
  std::FILE* f = std::fopen(AFileName.c_str(), "wb");
  if (!f) throw EFOpenError(Tr("Cannot create file \"%1\". ", {AFileName}) + std::strerror(errno));
  size_t written = stream.Bytes().empty() ? 0 : std::fwrite(stream.Memory(), 1, stream.Bytes().size(), f);
  bool ok = written == stream.Bytes().size();
  // Closing flushes buffered data, so a write error may first show here.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) throw EFOpenError(Tr("Cannot create file \"%1\". ", {AFileName}) + std::strerror(errno));
}

// The image shares the bitmap's memory, so the bitmap must outlive it and keep its size meanwhile.
QImage BitmapView(TBitmap& ABitmap) {
  if (ABitmap.Empty()) return QImage();
  return QImage(ABitmap.ScanLine(0), ABitmap.Width(), ABitmap.Height(), ABitmap.Stride(), QImage::Format_RGB32);
}

QImage OpaqueCopy(const TBitmap& ABitmap) {
  if (ABitmap.Empty()) return QImage();
  QImage img(ABitmap.Width(), ABitmap.Height(), QImage::Format_RGB32);
  if (img.isNull()) return img;
  for (int y = 0; y < ABitmap.Height(); ++y) {
    const uint8_t* src = ABitmap.ScanLine(y);
    auto* dst = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 0; x < ABitmap.Width(); ++x) {
      uint32_t v;
      std::memcpy(&v, src + 4 * x, 4);
      // The fourth byte may hold anything in a 32-bit file, so it is forced to 0xFF: 0x00112233
      // becomes 0xFF112233.
      dst[x] = v | 0xFF000000u;
    }
  }
  return img;
}

}  // namespace ka
