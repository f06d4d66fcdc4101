/*
 * Builds BMP, PNG and GIF files byte by byte in memory, and moves pixels between TPicture and the
 * toolkit's bitmaps so that tests can compare them. A pixel is 0xAARRGGBB throughout, and each
 * encoder reorders its bytes as the format wants. The PNG makers prepare unfiltered rows, which
 * StoredPng wraps without compressing them. The spec-driven makers can also write headers and
 * streams that contradict the data, for feeding a decoder damaged files. Failures in the bitmap
 * helpers are recorded as test failures, and the helper still returns a picture.
 */
#include "tests/support/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace ka::support {

// Low byte first: PutLE(b, 0x1234, 2) appends 34 12. ABytes may be at most 4, since shifting a
// 32-bit value by 32 or more is undefined.
void PutLE(TBytes& B, uint32_t AValue, int ABytes) {
  for (int i = 0; i < ABytes; ++i) B.push_back(uint8_t(AValue >> (8 * i)));
}

void PutBE(TBytes& B, uint32_t AValue) {
  for (int i = 3; i >= 0; --i) B.push_back(uint8_t(AValue >> (8 * i)));
}

// Complementing on entry and on exit lets a result be passed back as ACrc to go on with the next
// piece of data; 0 starts afresh.
uint32_t Crc32(const uint8_t* AData, size_t ALen, uint32_t ACrc) {
  uint32_t c = ~ACrc;
  for (size_t i = 0; i < ALen; ++i) {
    c ^= AData[i];
    // The subtraction gives all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// ---- BMP ----

TBytes MakeBmp(const TBmpSpec& S) {
  // The 12-byte header has 16-bit sizes, no compression field and palette entries of 3 bytes
  // instead of 4.
  bool core = S.HeaderSize == 12;
  // Only a 40-byte header is followed by its masks; longer ones hold them inside. With three masks
  // and no palette the pixels start at 14 + 40 + 12 = 66.
  size_t masksAfter = S.HeaderSize == 40 ? S.Masks.size() * 4 : 0;
  size_t palBytes = S.Palette.size() * (core ? 3 : 4);
  uint32_t off = uint32_t(14 + S.HeaderSize + masksAfter + palBytes);
  TBytes b;
  b.push_back('B');
  b.push_back('M');
  PutLE(b, uint32_t(off + S.Data.size()), 4);
  PutLE(b, 0, 4);
  // A negative OffBits writes the computed offset. Any other value is written as given, while the
  // data stays where it is.
  PutLE(b, S.OffBits >= 0 ? uint32_t(S.OffBits) : off, 4);
  PutLE(b, S.HeaderSize, 4);
  if (core) {
    PutLE(b, uint32_t(S.Width), 2);
    PutLE(b, uint32_t(S.Height), 2);
    PutLE(b, S.Planes, 2);
    PutLE(b, S.Bpp, 2);
  } else {
    TBytes h;
    PutLE(h, uint32_t(S.Width), 4);
    PutLE(h, uint32_t(S.Height), 4);
    PutLE(h, S.Planes, 2);
    PutLE(h, S.Bpp, 2);
    PutLE(h, S.Compression, 4);
    PutLE(h, uint32_t(S.Data.size()), 4);
    PutLE(h, 2835, 4);
    PutLE(h, 2835, 4);
    PutLE(h, S.ColorsUsed, 4);
    PutLE(h, 0, 4);
    if (S.HeaderSize > 40)
      for (uint32_t m : S.Masks) PutLE(h, m, 4);
    // The size field is already in b, hence the 4 less. For a 124-byte header with four masks, h
    // grows from 36 + 16 = 52 to 120 bytes; whatever exceeds the declared size is cut off.
    h.resize(S.HeaderSize - 4, 0);
    b.insert(b.end(), h.begin(), h.end());
  }
  if (S.HeaderSize == 40)
    for (uint32_t m : S.Masks) PutLE(b, m, 4);
  for (uint32_t c : S.Palette) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
    b.push_back(uint8_t(c >> 16));
    if (!core) b.push_back(0);
  }
  b.insert(b.end(), S.Data.begin(), S.Data.end());
  return b;
}

TBytes MakeBmp(const TPicture& P, int ABits) {
  TBmpSpec s;
  s.Width = P.W;
  s.Height = P.H;
  s.Bpp = uint16_t(ABits);
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as 16.
  const size_t rowBytes = ABits == 32 ? size_t(P.W) * 4 : (size_t(P.W) * 3 + 3) / 4 * 4;
  // A positive height means that the bottom row comes first.
  for (int y = P.H - 1; y >= 0; --y) {
    size_t start = s.Data.size();
    for (int x = 0; x < P.W; ++x) {
      uint32_t c = P.At(x, y);
      s.Data.push_back(uint8_t(c));
      s.Data.push_back(uint8_t(c >> 8));
      s.Data.push_back(uint8_t(c >> 16));
      if (ABits == 32) s.Data.push_back(uint8_t(c >> 24));
    }
    s.Data.resize(start + rowBytes, 0);
  }
  return MakeBmp(s);
}

// Writes 64 data bytes whatever W and H say, so a huge picture can be declared without holding its
// pixels. Indexed depths get a full palette, 256 entries at 8 bits.
TBytes BmpHeaderOnly(int32_t W, int32_t H, uint16_t ABpp) {
  TBmpSpec s;
  s.Width = W;
  s.Height = H;
  s.Bpp = ABpp;
  if (ABpp <= 8) s.Palette.assign(size_t(1) << ABpp, 0x555555);
  s.Data.assign(64, 0x55);
  return MakeBmp(s);
}

// ---- PNG ----

namespace {

const TBytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// 8 bits a sample, no interlace. AColourType: 0 grey, 6 RGBA.
TBytes PngHeader(uint32_t W, uint32_t H, uint8_t AColourType = 6) {
  TBytes ihdr;
  PutBE(ihdr, W);
  PutBE(ihdr, H);
  // In order: bit depth, colour type, compression, filter and interlace method.
  ihdr.insert(ihdr.end(), {8, AColourType, 0, 0, 0});
  return ihdr;
}

}  // namespace

// The whole file around the filtered rows, stored in deflate blocks of at most 64 KiB.
TBytes StoredPng(uint32_t W, uint32_t H, uint8_t AColourType, const TBytes& ARaw) {
  // The zlib header; read as one big-endian number it must divide by 31, and 0x7801 = 31 * 991.
  TBytes z{0x78, 0x01};
  size_t pos = 0;
  // The body runs once even for empty input, because a deflate stream needs a final block.
  do {
    size_t n = std::min<size_t>(65535, ARaw.size() - pos);
    // Bit 0 marks the last block, and the zero type bits mean stored. 70000 bytes give a block of
    // 65535 with 0 here, then one of 4465 with 1.
    z.push_back(pos + n == ARaw.size() ? 1 : 0);
    PutLE(z, uint32_t(n), 2);
    // The length is repeated as its complement: 4465 is 0x1171, followed by 0xEE8E.
    PutLE(z, uint32_t(~n & 0xFFFF), 2);
    z.insert(z.end(), ARaw.begin() + std::ptrdiff_t(pos), ARaw.begin() + std::ptrdiff_t(pos + n));
    pos += n;
  } while (pos < ARaw.size());
  // Adler-32 of the uncompressed bytes. It is written high byte first, unlike the block lengths. A
  // single byte 1 gives a = 2 and s = 2, so 0x00020002.
  uint32_t a = 1, s = 0;
  for (uint8_t v : ARaw) {
    a = (a + v) % 65521;
    s = (s + a) % 65521;
  }
  PutBE(z, (s << 16) | a);

  TBytes b = kPngSignature;
  PngChunk(b, "IHDR", PngHeader(W, H, AColourType));
  PngChunk(b, "IDAT", z);
  PngChunk(b, "IEND", {});
  return b;
}

void PngChunk(TBytes& B, const char* AType, const TBytes& AData) {
  PutBE(B, uint32_t(AData.size()));
  // The checksum covers type and data but not the length, so the two are joined first. AType must
  // have at least four characters.
  TBytes typed(AType, AType + 4);
  typed.insert(typed.end(), AData.begin(), AData.end());
  B.insert(B.end(), typed.begin(), typed.end());
  PutBE(B, Crc32(typed.data(), typed.size()));
}

TBytes MakePng(const TPicture& P) {
  TBytes raw;
  for (int y = 0; y < P.H; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < P.W; ++x) {
      uint32_t c = P.At(x, y);
      raw.push_back(uint8_t(c >> 16));
      raw.push_back(uint8_t(c >> 8));
      raw.push_back(uint8_t(c));
      raw.push_back(uint8_t(c >> 24));
    }
  }
  return StoredPng(uint32_t(P.W), uint32_t(P.H), 6, raw);
}

TBytes MakeGreyPng(int AW, int AH, const std::function<uint8_t(int X, int Y)>& AGrey) {
  TBytes raw;
  for (int y = 0; y < AH; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < AW; ++x) raw.push_back(AGrey(x, y));
  }
  return StoredPng(uint32_t(AW), uint32_t(AH), 0, raw);
}

// Ends after IHDR, with neither pixel data nor an end chunk.
TBytes PngHeaderOnly(uint32_t W, uint32_t H) {
  TBytes b = kPngSignature;
  PngChunk(b, "IHDR", PngHeader(W, H));
  return b;
}

// ---- GIF ----

// Every code is a literal followed by a clear code, so the code width never grows.
TBytes MakeGif(int AW, int AH, const uint32_t (&APalette)[4], const std::vector<uint8_t>& APixels) {
  TBytes b{'G', 'I', 'F', '8', '9', 'a'};
  PutLE(b, uint32_t(AW), 2);
  PutLE(b, uint32_t(AH), 2);
  b.insert(b.end(), {0x81, 0, 0});  // global table of 4 entries
  for (uint32_t c : APalette) b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  b.push_back(',');
  PutLE(b, 0, 2);
  PutLE(b, 0, 2);
  PutLE(b, uint32_t(AW), 2);
  PutLE(b, uint32_t(AH), 2);
  b.push_back(0);
  b.push_back(2);  // LZW minimum code size; codes are 3 bits: clear 4, end 5
  TBytes codes;
  uint32_t acc = 0;
  int nbits = 0;
  // Packs codes from the low bit up. Clear 4, pixel 1, clear 4 make 4 + 8 + 256 = 0x10C in nine
  // bits: 0x0C goes out and one bit stays in acc.
  auto emit = [&](uint32_t code) {
    acc |= code << nbits;
    nbits += 3;
    while (nbits >= 8) {
      codes.push_back(uint8_t(acc));
      acc >>= 8;
      nbits -= 8;
    }
  };
  emit(4);
  // Each index must be 0 to 3; 4 and 5 would read as the clear and end codes.
  for (uint8_t p : APixels) {
    emit(p);
    emit(4);
  }
  emit(5);
  // Flushes the bits short of a whole byte, with zeros above them.
  if (nbits > 0) codes.push_back(uint8_t(acc));
  for (size_t i = 0; i < codes.size(); i += 255) {
    size_t n = std::min<size_t>(255, codes.size() - i);
    b.push_back(uint8_t(n));
    b.insert(b.end(), codes.begin() + i, codes.begin() + i + n);
  }
  b.push_back(0);
  b.push_back(';');
  return b;
}

namespace {

// The header can only declare a power of two, so missing entries are filled with black: three
// colours with ABits 1 give four entries.
void GifTable(TBytes& B, const std::vector<uint32_t>& ATable, int ABits) {
  for (int i = 0; i < (2 << ABits); ++i) {
    const uint32_t c = i < int(ATable.size()) ? ATable[size_t(i)] : 0;
    B.insert(B.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  }
}

// Finds the smallest size code whose table of 2 << bits entries holds ACount: 5 colours give 2, a
// table of 8. The header field has three bits, so ACount must not exceed 256.
int GifTableBits(size_t ACount) {
  int bits = 0;
  while ((size_t(2) << bits) < ACount) ++bits;
  return bits;
}

// LZW as GIF writes it: codes grow from MinCodeSize + 1 bits as the table fills, the table stays
// full at 4096 entries with no clear code.
TBytes GifLzw(const TGifSpec& S, int AMin, const std::vector<uint8_t>& AIndexes) {
  TBytes out;
  uint32_t acc = 0;
  int nbits = 0, width = AMin + 1;
  auto emit = [&](int ACode) {
    acc |= uint32_t(ACode) << nbits;
    nbits += width;
    while (nbits >= 8) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      nbits -= 8;
    }
  };
  const int clear = 1 << AMin, end = clear + 1;
  std::map<std::pair<int, int>, int> table;
  int next = clear + 2;
  emit(clear);
  // No table entry is ever made this way, so the width stays at AMin + 1.
  if (S.ClearEveryCode) {
    for (uint8_t p : AIndexes) {
      emit(p);
      emit(clear);
    }
  } else {
    // cur is the code of the longest run matched so far, -1 before the first pixel. With AMin 2,
    // pixels 0 0 0 emit clear 4, then 0 while entry 6 is made for the pair, then 6 for the rest,
    // then end 5.
    int cur = -1;
    for (uint8_t p : AIndexes) {
      if (cur < 0) {
        cur = p;
        continue;
      }
      auto it = table.find({cur, p});
      if (it != table.end()) {
        cur = it->second;
        continue;
      }
      emit(cur);
      // With AMin 2 the entries start at 6; storing entry 8, which needs four bits, widens the
      // codes from 3 to 4. Once 4096 is reached nothing is added and the width stays 12.
      if (next < 4096) {
        table[{cur, p}] = next++;
        // The decoder widens its codes one code later than the encoder adds the entry.
        if (next - 1 == (1 << width) && width < 12) ++width;
      }
      cur = p;
    }
    if (cur >= 0) {
      emit(cur);
      // The decoder adds an entry for this last code too, which may widen the end code.
      if (AIndexes.size() > 1 && next < 4096 && ++next - 1 == (1 << width) && width < 12) ++width;
    }
  }
  // These follow the pixels at the current width. emit does not mask them, so a code too wide
  // would run into the bits of the next one.
  for (int c : S.ExtraCodes) emit(c);
  if (!S.NoEndCode) emit(end);
  if (nbits > 0) out.push_back(uint8_t(acc));
  // Cutting happens before GifBlocks splits the stream, so the block lengths stay consistent with
  // the shortened data.
  if (out.size() > S.KeepBytes) out.resize(S.KeepBytes);
  return out;
}

// A length byte can count to 255 at most, and a zero length ends the list. Empty data gives just
// that end mark.
void GifBlocks(TBytes& B, const TBytes& AData) {
  for (size_t i = 0; i < AData.size(); i += 255) {
    const size_t n = std::min<size_t>(255, AData.size() - i);
    B.push_back(uint8_t(n));
    B.insert(B.end(), AData.begin() + long(i), AData.begin() + long(i + n));
  }
  B.push_back(0);
}

}  // namespace

TBytes MakeGif(const TGifSpec& S) {
  // A negative frame size takes the screen's. Pixels holds the frame's fw * fh indexes, not the
  // screen's.
  const int fw = S.FrameWidth < 0 ? S.Width : S.FrameWidth, fh = S.FrameHeight < 0 ? S.Height : S.FrameHeight;
  TBytes b{'G', 'I', 'F', '8', '9', 'a'};
  PutLE(b, uint32_t(S.Width), 2);
  PutLE(b, uint32_t(S.Height), 2);
  const int gbits = GifTableBits(S.Global.size()), lbits = GifTableBits(S.Local.size());
  // The top bit says that a table follows, the low three bits carry its size code.
  b.push_back(uint8_t(S.Global.empty() ? 0 : 0x80 | gbits));
  b.push_back(uint8_t(S.Background));
  b.push_back(0);
  if (!S.Global.empty()) GifTable(b, S.Global, gbits);
  if (S.Transparent >= 0) b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(S.Transparent), 0});
  b.push_back(',');
  PutLE(b, uint32_t(S.Left), 2);
  PutLE(b, uint32_t(S.Top), 2);
  PutLE(b, uint32_t(fw), 2);
  PutLE(b, uint32_t(fh), 2);
  b.push_back(uint8_t((S.Local.empty() ? 0 : 0x80 | lbits) | (S.Interlaced ? 0x40 : 0)));
  if (!S.Local.empty()) GifTable(b, S.Local, lbits);
  const int tableBits = (S.Local.empty() ? gbits : lbits) + 1;
  // GIF allows no code size below 2, so a two-colour table still uses 2, while 5 colours use 3. A
  // positive MinCodeSize overrides this.
  const int min = S.MinCodeSize > 0 ? S.MinCodeSize : std::max(2, tableBits);
  // The file holds interlaced rows in pass order.
  std::vector<uint8_t> indexes;
  // For 10 rows the order is 0 8, then 4, then 2 6, then 1 3 5 7 9. Pixels must hold every row,
  // since the slices are not checked.
  if (S.Interlaced) {
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < fh; y += step[pass])
        indexes.insert(indexes.end(), S.Pixels.begin() + long(y) * fw, S.Pixels.begin() + long(y + 1) * fw);
  } else {
    indexes = S.Pixels;
  }
  b.push_back(uint8_t(min));
  GifBlocks(b, GifLzw(S, min, indexes));
  if (S.SecondFrame) {
    b.push_back(',');
    // Four zero bytes cover both left and top.
    PutLE(b, 0, 4);
    PutLE(b, uint32_t(S.Width), 2);
    PutLE(b, uint32_t(S.Height), 2);
    b.push_back(0);
    b.push_back(uint8_t(min));
    // A spec of its own keeps the stream options in S to the first frame. This frame fills the
    // screen with index 0 and has no local table.
    TGifSpec second;
    GifBlocks(b, GifLzw(second, min, std::vector<uint8_t>(size_t(S.Width) * size_t(S.Height), 0)));
  }
  b.push_back(';');
  return b;
}

// ---- pixels ----

TPicture Pixels(TGPBitmap& ABitmap) {
  TPicture p(int(ABitmap.GetWidth()), int(ABitmap.GetHeight()), 0);
  // Leaves before the row copy below, which would take the address of an element in an empty
  // vector.
  if (p.W == 0 || p.H == 0) return p;
  TBitmapData d;
  if (ABitmap.LockBits(TGPRect(0, 0, p.W, p.H), ImageLockModeRead, PixelFormat32bppARGB, d) != Ok) {
    ADD_FAILURE() << "LockBits failed";
    return p;
  }
  // Rows are copied one by one because Stride may exceed the row's bytes or be negative; the
  // signed offset allows for both.
  for (int y = 0; y < p.H; ++y)
    std::memcpy(&p.Px[size_t(y) * p.W], static_cast<const uint8_t*>(d.Scan0) + std::ptrdiff_t(y) * d.Stride,
                size_t(p.W) * 4);
  ABitmap.UnlockBits(d);
  return p;
}

// Reads four bytes a pixel in the order blue, green, red, alpha, so ABitmap must hold 32-bit rows.
TPicture Pixels(const TBitmap& ABitmap) {
  TPicture p(ABitmap.Width(), ABitmap.Height(), 0);
  for (int y = 0; y < p.H; ++y) {
    const uint8_t* row = ABitmap.ScanLine(y);
    for (int x = 0; x < p.W; ++x)
      p.At(x, y) = uint32_t(row[4 * x]) | (uint32_t(row[4 * x + 1]) << 8) | (uint32_t(row[4 * x + 2]) << 16) |
                   (uint32_t(row[4 * x + 3]) << 24);
  }
  return p;
}

std::unique_ptr<TGPBitmap> ToGPBitmap(const TPicture& P) {
  auto bmp = std::make_unique<TGPBitmap>(P.W, P.H, PixelFormat32bppARGB);
  TBitmapData d;
  if (bmp->LockBits(TGPRect(0, 0, P.W, P.H), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, d) != Ok) {
    ADD_FAILURE() << "LockBits failed";
    return bmp;
  }
  for (int y = 0; y < P.H; ++y) {
    uint8_t* row = static_cast<uint8_t*>(d.Scan0) + std::ptrdiff_t(y) * d.Stride;
    std::memcpy(row, &P.Px[size_t(y) * P.W], size_t(P.W) * 4);
  }
  bmp->UnlockBits(d);
  return bmp;
}

std::string Hex(uint32_t V) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", V);
  return buf;
}

std::string FirstDifference(const TPicture& AActual, const TPicture& AExpected) {
  // Sizes are compared first, because the loop runs over AActual and would read outside a smaller
  // AExpected.
  if (AActual.W != AExpected.W || AActual.H != AExpected.H)
    return "size " + std::to_string(AActual.W) + "x" + std::to_string(AActual.H) + ", expected " +
           std::to_string(AExpected.W) + "x" + std::to_string(AExpected.H);
  for (int y = 0; y < AActual.H; ++y)
    for (int x = 0; x < AActual.W; ++x)
      if (AActual.At(x, y) != AExpected.At(x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Hex(AActual.At(x, y)) +
               ", expected " + Hex(AExpected.At(x, y));
  return "";
}

// ---- decoding and drawing ----

std::unique_ptr<TGPBitmap> Decode(const TBytes& AData) {
  TBytesStream s(AData);
  // soReference leaves the stream to this function; an owning adapter would delete an object on
  // the stack.
  TStreamAdapter a(&s, soReference);
  auto b = std::make_unique<TGPBitmap>(&a);
  // EXPECT records a failed decode but does not stop, so the caller gets the bitmap in either
  // case.
  EXPECT_EQ(b->GetLastStatus(), Ok);
  return b;
}

TStatus DrawAsElement(TGPBitmap& ATarget, TGPBitmap& ASource, const TGPRect& ADest, bool ASmooth) {
  TGPGraphics g(&ATarget);
  if (g.GetLastStatus() != Ok) return g.GetLastStatus();
  std::unique_ptr<TGPImageAttributes> attrs;
  if (ASmooth) {
    attrs = std::make_unique<TGPImageAttributes>();
    // Mirroring the picture at its edges keeps smoothing from blending in transparent pixels from
    // outside it.
    attrs->SetWrapMode(WrapModeTileFlipXY, 0xFF000000, false);
  } else {
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
  }
  // Pixels are then taken as covering whole squares. Otherwise an enlarged picture would be
  // shifted by half a source pixel.
  g.SetPixelOffsetMode(PixelOffsetModeHalf);
  return g.DrawImage(&ASource, ADest, 0, 0, int(ASource.GetWidth()), int(ASource.GetHeight()), UnitPixel,
                     attrs.get());
}

}  // namespace ka::support
