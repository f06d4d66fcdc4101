// The framework bitmap's BMP reader and writer, on bytes alone (no toolkit).
//
// The reader trusts nothing in a header: every offset is checked against the bytes it was given
// before it is read, and no buffer is sized from a header field until the data is known to fill it
// (uncompressed rows) or the size is within the shared picture limit (RLE, whose output size does
// not follow from its input size).
#include "platform/src/BmpCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/src/TestHooks.h"
#include "platform/Translate.h"

namespace ka::internal {

namespace {

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic(Tr("Bitmap image is not valid")); }
[[noreturn]] void OutOfResources() { throw EOutOfResources(Tr("Out of system resources")); }

// Bounds-checked little-endian reads over the bytes handed to the reader.
class TBytes {
 public:
  TBytes(const uint8_t* AData, size_t ASize) : FData(AData), FSize(ASize) {}
  size_t Size() const { return FSize; }
  const uint8_t* At(uint64_t AOffset, uint64_t ACount) const {
    if (AOffset > FSize || ACount > FSize - AOffset) InvalidBitmap();
    return FData + AOffset;
  }
  uint8_t U8(uint64_t AOffset) const { return *At(AOffset, 1); }
  uint16_t U16(uint64_t AOffset) const {
    const uint8_t* p = At(AOffset, 2);
    return uint16_t(p[0] | (p[1] << 8));
  }
  uint32_t U32(uint64_t AOffset) const {
    const uint8_t* p = At(AOffset, 4);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
  int32_t I32(uint64_t AOffset) const { return static_cast<int32_t>(U32(AOffset)); }

 private:
  const uint8_t* FData;
  size_t FSize;
};

enum TCompression { cmRGB, cmRLE8, cmRLE4, cmRLE24, cmBitFields };

// One colour channel of a bit-field pixel, scaled to eight bits.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;

  static TChannel FromMask(uint32_t AMask) {
    TChannel c;
    c.Mask = AMask;
    if (AMask == 0) return c;
    while (((AMask >> c.Shift) & 1u) == 0) ++c.Shift;
    uint32_t run = AMask >> c.Shift;
    while (c.Bits < 32 && ((run >> c.Bits) & 1u)) ++c.Bits;
    // A mask with holes has no sensible value scale.
    if (c.Bits < 32 && (run >> c.Bits) != 0) InvalidBitmap();
    return c;
  }
  uint8_t Get(uint32_t APixel) const {
    if (Bits == 0) return 0;
    uint32_t v = (APixel & Mask) >> Shift;
    if (Bits >= 8) return uint8_t(v >> (Bits - 8));
    uint32_t max = (1u << Bits) - 1;
    return uint8_t((v * 255 + max / 2) / max);
  }
};

constexpr uint32_t kBiRGB = 0, kBiRLE8 = 1, kBiRLE4 = 2, kBiBitFields = 3, kBiAlphaBitFields = 6;
constexpr uint32_t kOs2Huffman = 3, kOs2RLE24 = 4;

void PutBGRA(uint8_t* P, uint8_t B, uint8_t G, uint8_t R, uint8_t A) {
  P[0] = B;
  P[1] = G;
  P[2] = R;
  P[3] = A;
}

// Walks RLE4/RLE8/RLE24 data. Runs past a row's end are cut at the edge; any pixel aimed below
// the last row, a palette index past the palette, or an escape cut off by the end of the data
// makes the file invalid. Data that ends without the end-of-bitmap escape keeps what was decoded.
// With AOut null nothing is written, and the walk costs what the data's size costs, not what the
// picture's does: so the data can be checked before the picture it claims is allocated. AOut
// (width x height x 4 bytes) is already opaque black.
void WalkRle(const TBytes& ABytes, uint64_t AStart, TCompression AKind, int64_t AWidth, int64_t AHeight,
             const uint32_t* APalette, uint32_t APaletteCount, uint8_t* AOut, uint64_t& AEnd) {
  uint64_t i = AStart;
  int64_t x = 0, y = 0;  // y counts rows from the bottom of the picture
  auto rowStart = [&]() -> uint8_t* {
    if (y >= AHeight) InvalidBitmap();
    return AOut ? AOut + static_cast<size_t>((AHeight - 1 - y) * AWidth * 4) : nullptr;
  };
  auto checkIndex = [&](uint32_t AIndex) {
    if (AIndex >= APaletteCount) InvalidBitmap();
  };
  while (i + 2 <= ABytes.Size()) {
    uint8_t count = ABytes.U8(i);
    uint8_t code = ABytes.U8(i + 1);
    if (count > 0) {
      uint8_t* row = rowStart();
      // Pixels that land inside the row; the rest of the run is cut off.
      const int64_t n = x < AWidth ? std::min<int64_t>(count, AWidth - x) : 0;
      if (AKind == cmRLE24) {
        const uint8_t* c = ABytes.At(i + 1, 3);
        i += 4;
        if (row) {
          uint8_t px[4] = {c[0], c[1], c[2], 0xFF};
          for (int64_t k = 0; k < n; ++k) std::memcpy(row + (x + k) * 4, px, 4);
        }
      } else {
        i += 2;
        const uint32_t first = AKind == cmRLE8 ? code : uint32_t(code >> 4);
        const uint32_t second = AKind == cmRLE8 ? code : uint32_t(code & 0x0F);
        if (n >= 1) checkIndex(first);
        if (n >= 2) checkIndex(second);
        if (row)
          for (int64_t k = 0; k < n; ++k) std::memcpy(row + (x + k) * 4, &APalette[(k & 1) ? second : first], 4);
      }
      x += n;
      continue;
    }
    i += 2;
    if (code == 0) {  // end of line
      x = 0;
      ++y;
      if (y > AHeight) InvalidBitmap();
    } else if (code == 1) {  // end of bitmap
      break;
    } else if (code == 2) {  // delta
      const uint8_t* d = ABytes.At(i, 2);
      i += 2;
      x += d[0];
      y += d[1];
      if (y > AHeight) InvalidBitmap();
    } else {  // absolute run of `code` pixels, padded to a 16-bit boundary
      uint64_t bytes = AKind == cmRLE8 ? code : AKind == cmRLE4 ? (code + 1u) / 2 : code * 3u;
      const uint8_t* p = ABytes.At(i, bytes);
      i += bytes + (bytes & 1);
      uint8_t* row = rowStart();
      const int64_t n = x < AWidth ? std::min<int64_t>(code, AWidth - x) : 0;
      for (int64_t k = 0; k < n; ++k, ++x) {
        if (AKind == cmRLE24) {
          if (row) PutBGRA(row + x * 4, p[3 * k], p[3 * k + 1], p[3 * k + 2], 0xFF);
          continue;
        }
        const uint32_t index = AKind == cmRLE8 ? p[k] : (k & 1) ? (p[k / 2] & 0x0F) : (p[k / 2] >> 4);
        checkIndex(index);
        if (row) std::memcpy(row + x * 4, &APalette[index], 4);
      }
    }
  }
  AEnd = std::min<uint64_t>(i, ABytes.Size());
}

TBmpInfo ReadBmp(const TBytes& ABytes, const TPixelSink& AAllocate) {
  if (ABytes.U8(0) != 'B' || ABytes.U8(1) != 'M') InvalidBitmap();
  uint32_t offBits = ABytes.U32(10);
  uint32_t headerSize = ABytes.U32(14);

  enum { hkCore, hkOs2, hkWindows } kind;
  if (headerSize == 12)
    kind = hkCore;
  else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124)
    kind = hkWindows;
  else if (headerSize >= 16 && headerSize <= 64)
    kind = hkOs2;  // OS/2 2.x: the fields of the Windows header, any number of them
  else
    InvalidBitmap();
  const uint64_t h = 14;
  ABytes.At(h, headerSize);  // the whole header is there

  int64_t width, height;
  uint32_t planes, bpp, compression = 0, colorsUsed = 0;
  if (kind == hkCore) {
    width = ABytes.U16(h + 4);
    height = ABytes.U16(h + 6);
    planes = ABytes.U16(h + 8);
    bpp = ABytes.U16(h + 10);
  } else {
    width = ABytes.I32(h + 4);
    height = ABytes.I32(h + 8);
    planes = ABytes.U16(h + 12);
    bpp = ABytes.U16(h + 14);
    if (headerSize >= 20) compression = ABytes.U32(h + 16);
    if (headerSize >= 36) colorsUsed = ABytes.U32(h + 32);
  }
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height == 0 || planes != 1) InvalidBitmap();
  if (!ImageSizeAllowed(width, height)) InvalidBitmap();

  TCompression comp;
  bool hasAlphaMask = false;
  if (compression == kBiRGB)
    comp = cmRGB;
  else if (compression == kBiRLE8)
    comp = cmRLE8;
  else if (compression == kBiRLE4)
    comp = cmRLE4;
  else if (kind == hkOs2 && compression == kOs2RLE24)
    comp = cmRLE24;
  else if (kind == hkOs2 && compression == kOs2Huffman)
    InvalidBitmap();
  else if (kind == hkWindows && (compression == kBiBitFields || compression == kBiAlphaBitFields))
    comp = cmBitFields;
  else
    InvalidBitmap();  // embedded JPEG or PNG, CMYK, unknown

  switch (comp) {
    case cmRGB:
      if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) InvalidBitmap();
      break;
    case cmRLE8: if (bpp != 8) InvalidBitmap(); break;
    case cmRLE4: if (bpp != 4) InvalidBitmap(); break;
    case cmRLE24: if (bpp != 24) InvalidBitmap(); break;
    case cmBitFields: if (bpp != 16 && bpp != 32) InvalidBitmap(); break;
  }
  // Bottom-up is the only order RLE data is defined for.
  if (topDown && comp != cmRGB && comp != cmBitFields) InvalidBitmap();

  uint64_t tableStart = h + headerSize;
  uint32_t masks[4] = {0, 0, 0, 0};
  if (comp == cmBitFields) {
    int count = compression == kBiAlphaBitFields ? 4 : 3;
    if (headerSize == 40) {
      // The masks follow the header, before any palette.
      for (int k = 0; k < count; ++k) masks[k] = ABytes.U32(tableStart + 4 * k);
      tableStart += 4 * count;
    } else {
      for (int k = 0; k < 3; ++k) masks[k] = ABytes.U32(h + 40 + 4 * k);
      if (headerSize >= 56)
        masks[3] = ABytes.U32(h + 52);
      else if (count == 4) {
        masks[3] = ABytes.U32(tableStart);
        tableStart += 4;
      }
    }
    hasAlphaMask = masks[3] != 0;
    uint32_t limit = bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (uint32_t m : masks)
      if (m & ~limit) InvalidBitmap();
  } else if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }

  // Palette: the declared number of entries, cut to what lies before the pixel data.
  uint32_t palette[256];
  uint32_t paletteCount = 0;
  uint64_t entrySize = kind == hkCore ? 3 : 4;
  if (offBits != 0 && offBits < tableStart) InvalidBitmap();
  if (bpp <= 8) {
    uint32_t maxCount = 1u << bpp;
    paletteCount = (colorsUsed == 0 || colorsUsed > maxCount) ? maxCount : colorsUsed;
    if (offBits != 0) paletteCount = uint32_t(std::min<uint64_t>(paletteCount, (offBits - tableStart) / entrySize));
    if (paletteCount == 0) InvalidBitmap();
    const uint8_t* p = ABytes.At(tableStart, paletteCount * entrySize);
    for (uint32_t k = 0; k < paletteCount; ++k) {
      const uint8_t* e = p + k * entrySize;
      uint8_t px[4] = {e[0], e[1], e[2], 0xFF};
      std::memcpy(&palette[k], px, 4);
    }
    if (offBits == 0) offBits = uint32_t(tableStart + paletteCount * entrySize);
  } else if (offBits == 0) {
    offBits = uint32_t(tableStart);
  }

  TBmpInfo out;
  out.Width = int(width);
  out.Height = int(height);
  switch (bpp) {
    case 1: out.Format = pf1bit; break;
    case 4: out.Format = pf4bit; break;
    case 8: out.Format = pf8bit; break;
    case 16:
      out.Format = (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) ? pf15bit : pf16bit;
      break;
    case 24: out.Format = pf24bit; break;
    case 32: out.Format = pf32bit; break;
    default: out.Format = pfCustom; break;  // 2 bits
  }

  if (comp == cmRLE8 || comp == cmRLE4 || comp == cmRLE24) {
    ABytes.At(offBits, 0);
    // The data is checked in full before the picture it claims is allocated: a few bytes can
    // claim a gigabyte.
    WalkRle(ABytes, offBits, comp, width, height, palette, paletteCount, nullptr, out.End);
    uint8_t* pixels = AAllocate(out.Width, out.Height);
    if (!pixels) OutOfResources();
    const uint32_t black = 0xFF000000u;  // B, G, R 0, fourth byte 0xFF on a little-endian machine
    for (size_t k = 0, n = size_t(width) * size_t(height); k < n; ++k) std::memcpy(pixels + 4 * k, &black, 4);
    WalkRle(ABytes, offBits, comp, width, height, palette, paletteCount, pixels, out.End);
    return out;
  }

  // Uncompressed rows: the data must hold every row before anything is allocated. The last row's
  // padding may be missing.
  uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  uint64_t rowBytes = (uint64_t(width) * bpp + 7) / 8;
  const uint8_t* data = ABytes.At(offBits, stride * uint64_t(height - 1) + rowBytes);
  out.End = std::min<uint64_t>(offBits + stride * uint64_t(height), ABytes.Size());
  uint8_t* pixels = AAllocate(out.Width, out.Height);  // every byte is written below
  if (!pixels) OutOfResources();

  // 32-bit files keep their four stored bytes when the layout is B, G, R, fourth byte; other
  // masks are decoded, and their fourth byte is the alpha mask's value, or 0 (unused, as in a
  // plain 32-bit file) when there is none.
  bool verbatim32 = bpp == 32 && (comp == cmRGB || (masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 &&
                                                   masks[2] == 0x000000FF && (masks[3] == 0 || masks[3] == 0xFF000000)));
  TChannel r = TChannel::FromMask(masks[0]), g = TChannel::FromMask(masks[1]), b = TChannel::FromMask(masks[2]);
  TChannel a = TChannel::FromMask(hasAlphaMask ? masks[3] : 0);

  for (int64_t fileRow = 0; fileRow < height; ++fileRow) {
    const uint8_t* src = data + fileRow * stride;
    uint8_t* dst = pixels + static_cast<size_t>((topDown ? fileRow : height - 1 - fileRow) * width * 4);
    switch (bpp) {
      case 1:
      case 2:
      case 4:
      case 8: {
        int perByte = 8 / bpp;
        uint32_t valueMask = (1u << bpp) - 1;
        for (int64_t x = 0; x < width; ++x) {
          int shift = 8 - bpp * int(x % perByte + 1);
          uint32_t index = (src[x / perByte] >> shift) & valueMask;
          if (index >= paletteCount) InvalidBitmap();
          std::memcpy(dst + x * 4, &palette[index], 4);
        }
        break;
      }
      case 16:
        for (int64_t x = 0; x < width; ++x) {
          uint32_t v = uint32_t(src[2 * x] | (src[2 * x + 1] << 8));
          PutBGRA(dst + x * 4, b.Get(v), g.Get(v), r.Get(v), 0xFF);
        }
        break;
      case 24:
        for (int64_t x = 0; x < width; ++x) PutBGRA(dst + x * 4, src[3 * x], src[3 * x + 1], src[3 * x + 2], 0xFF);
        break;
      case 32:
        if (verbatim32) {
          std::memcpy(dst, src, static_cast<size_t>(width * 4));
        } else {
          for (int64_t x = 0; x < width; ++x) {
            const uint8_t* s = src + 4 * x;
            uint32_t v = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16) | (uint32_t(s[3]) << 24);
            PutBGRA(dst + x * 4, b.Get(v), g.Get(v), r.Get(v), a.Get(v));
          }
        }
        break;
    }
  }
  return out;
}

void WriteU16(uint8_t* P, uint32_t V) {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
}
void WriteU32(uint8_t* P, uint32_t V) {
  for (int k = 0; k < 4; ++k) P[k] = uint8_t(V >> (8 * k));
}

uint64_t BmpStride(int AWidth, bool A32Bit) { return ((uint64_t(AWidth) * (A32Bit ? 32 : 24) + 31) / 32) * 4; }

}  // namespace

std::vector<uint8_t> AllocatePixels(int64_t AWidth, int64_t AHeight) {
  if (!ImageSizeAllowed(AWidth, AHeight)) OutOfResources();
  try {
    std::vector<uint8_t> v(static_cast<size_t>(AWidth * AHeight * 4));
    if (TTestHooks* h = TestHooks()) h->OnPixelsAllocated(v.size());
    // Opaque black: B, G, R 0, fourth byte 0xFF.
    for (size_t i = 3; i < v.size(); i += 4) v[i] = 0xFF;
    return v;
  } catch (const std::bad_alloc&) {
    OutOfResources();
  }
}

TBmpInfo DecodeBmp(const uint8_t* AData, size_t ASize, const TPixelSink& AAllocate) {
  return ReadBmp(TBytes(AData, ASize), AAllocate);
}

TBmpPixels DecodeBmpPixels(const uint8_t* AData, size_t ASize) {
  std::vector<uint8_t> pixels;
  TBmpInfo info = DecodeBmp(AData, ASize, [&](int AWidth, int AHeight) {
    pixels = AllocatePixels(AWidth, AHeight);
    return pixels.data();
  });
  TBmpPixels out;
  out.Width = info.Width;
  out.Height = info.Height;
  out.Format = info.Format;
  out.End = info.End;
  out.Pixels.swap(pixels);
  return out;
}

uint64_t BmpFileSize(int AWidth, int AHeight, bool A32Bit) {
  return 54 + BmpStride(AWidth, A32Bit) * uint64_t(AHeight);
}

void EncodeBmp(const uint8_t* APixels, int AWidth, int AHeight, bool A32Bit, uint8_t* ADest) {
  uint8_t* p = ADest;
  const uint32_t bpp = A32Bit ? 32 : 24;
  const uint64_t stride = BmpStride(AWidth, A32Bit);
  const uint64_t imageSize = stride * uint64_t(AHeight);
  const uint64_t total = 54 + imageSize;

  p[0] = 'B';
  p[1] = 'M';
  WriteU32(p + 2, uint32_t(total));
  WriteU32(p + 6, 0);
  WriteU32(p + 10, 54);
  WriteU32(p + 14, 40);
  WriteU32(p + 18, uint32_t(AWidth));
  WriteU32(p + 22, uint32_t(AHeight));  // positive: bottom-up rows
  WriteU16(p + 26, 1);
  WriteU16(p + 28, bpp);
  WriteU32(p + 30, 0);  // BI_RGB
  WriteU32(p + 34, uint32_t(imageSize));
  std::memset(p + 38, 0, 16);  // resolution and colour counts

  uint8_t* rows = p + 54;
  for (int y = 0; y < AHeight; ++y) {
    const uint8_t* src = APixels + size_t(AHeight - 1 - y) * AWidth * 4;
    uint8_t* dst = rows + y * stride;
    if (bpp == 32) {
      std::memcpy(dst, src, size_t(AWidth) * 4);
    } else {
      for (int x = 0; x < AWidth; ++x) {
        dst[3 * x] = src[4 * x];
        dst[3 * x + 1] = src[4 * x + 1];
        dst[3 * x + 2] = src[4 * x + 2];
      }
      std::memset(dst + 3 * size_t(AWidth), 0, stride - 3 * size_t(AWidth));
    }
  }
}

}  // namespace ka::internal
