// The GIF reader: headers, then an LZW decoder that writes colours straight into the picture.
// A table entry is always an earlier string plus one byte, so in a frame written row after row
// with no gap every entry is a run of pixels already in the picture: a code is emitted by copying
// that run, never by walking its chain of prefixes.
#include "platform/src/GifCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/Graphics.h"

namespace ka::internal {

namespace {

constexpr int kMaxCodes = 4096;

struct TReader {
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
  bool Has(size_t N) const { return N <= Size - At; }
  uint8_t U8() { return Data[At++]; }
  int U16() {
    const int v = Data[At] | Data[At + 1] << 8;
    At += 2;
    return v;
  }
  // Skips data sub-blocks up to and including the empty one; false when the file ends first.
  bool SkipBlocks() {
    while (Has(1)) {
      const size_t n = U8();
      if (n == 0) return true;
      if (!Has(n)) return false;
      At += n;
    }
    return false;
  }
};

// The LSB-first code stream over the frame's sub-blocks, gathered into one run of bytes (no
// larger than the file).
struct TBits {
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
  uint32_t Acc = 0;
  int Count = 0;
  // -1 when the data ends.
  int Get(int ABits) {
    while (Count < ABits) {
      if (At >= Size) return -1;
      Acc |= uint32_t(Data[At++]) << Count;
      Count += 8;
    }
    const int v = int(Acc & ((1u << ABits) - 1));
    Acc >>= ABits;
    Count -= ABits;
    return v;
  }
};

// Where the pixels of an interlaced frame go: rows of pass 1 every 8 from 0, pass 2 every 8 from
// 4, pass 3 every 4 from 2, pass 4 every 2 from 1.
struct TRows {
  int Height;
  bool Interlaced;
  int Pass = 0;
  int Y = 0;
  // The next row, or -1 after the last.
  int Next() {
    if (!Interlaced) return ++Y < Height ? Y : -1;
    static const int kStep[4] = {8, 8, 4, 2};
    static const int kStart[4] = {0, 4, 2, 1};
    Y += kStep[Pass];
    while (Y >= Height) {
      if (++Pass == 4) return -1;
      Y = kStart[Pass];
    }
    return Y;
  }
};

struct TFrame {
  const uint8_t* Packed;
  size_t PackedSize;
  int Stride, Left, Top, Width, Height, MinBits, Colours;  // the frame in the picture
  bool Interlaced;
  const uint32_t* Palette;
};

// The frame's pixel AAt (counted row after row) in the picture.
uint32_t* Pixel(const TFrame& F, uint32_t* AOut, size_t AAt) {
  const size_t w = size_t(F.Width);
  return AOut + (size_t(F.Top) + AAt / w) * size_t(F.Stride) + size_t(F.Left) + AAt % w;
}

// Copies ACount pixels of the frame from AFrom to ATo (AFrom + ACount <= ATo).
void CopyRun(const TFrame& F, uint32_t* AOut, size_t AFrom, size_t ATo, size_t ACount) {
  const size_t w = size_t(F.Width);
  while (ACount > 0) {
    const size_t n = std::min({ACount, w - AFrom % w, w - ATo % w});
    std::memcpy(Pixel(F, AOut, ATo), Pixel(F, AOut, AFrom), n * 4);
    AFrom += n;
    ATo += n;
    ACount -= n;
  }
}

// Runs the frame's codes; with kWrite the pixels go to AOut (rows of Stride words).
// False when the data is short of pixels, holds more, or has a code the table does not have
// or a colour index past the table: all of that is left to the toolkit's reader.
template <bool kWrite>
bool RunLzw(const TFrame& F, uint32_t* AOut) {
  const int clear = 1 << F.MinBits, end = clear + 1;
  const size_t total = size_t(F.Width) * size_t(F.Height);
  // Per code: where its string last lies in the picture (frames written row after row), its
  // prefix and last byte (interlaced frames), its length and first byte.
  static thread_local uint32_t at[kMaxCodes];
  static thread_local uint16_t prefix[kMaxCodes], length[kMaxCodes];
  static thread_local uint8_t suffix[kMaxCodes], first[kMaxCodes];
  for (int c = 0; c < clear; ++c) {
    prefix[c] = 0;
    suffix[c] = first[c] = uint8_t(c);
    length[c] = 1;
  }
  TBits in{F.Packed, F.PackedSize};
  int bitsNow = F.MinBits + 1, next = clear + 2, prev = -1;
  size_t pos = 0;     // pixels done
  size_t prevAt = 0;  // where the previous code's string starts

  // Interlaced frames: a string goes through a small buffer, then row by row.
  TRows rows{F.Height, F.Interlaced};
  int x = 0, y = 0;
  uint8_t string[kMaxCodes];
  auto put = [&](const uint8_t* AIndexes, int ACount) {
    for (int i = 0; i < ACount; ++i) {
      AOut[size_t(F.Top + y) * size_t(F.Stride) + size_t(F.Left + x)] = F.Palette[AIndexes[i]];
      if (++x == F.Width) {
        x = 0;
        y = rows.Next();
        if (y < 0) return;
      }
    }
  };

  while (pos < total) {
    const int code = in.Get(bitsNow);
    if (code < 0 || code == end) return false;  // short of pixels
    if (code == clear) {
      bitsNow = F.MinBits + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code > next || (code == next && prev < 0)) return false;
    if (code < clear && code >= F.Colours) return false;
    const int len = code == next ? length[prev] + 1 : length[code];
    if (size_t(len) > total - pos) return false;  // more pixels than the frame
    const uint8_t firstByte = code == next ? first[prev] : first[code];
    if constexpr (kWrite) {
      if (!F.Interlaced && F.Width == F.Stride) {
        uint32_t* dst = AOut + size_t(F.Top) * size_t(F.Stride) + pos;
        if (code < clear) {
          *dst = F.Palette[code];
        } else if (code < next) {
          std::memcpy(dst, dst - (pos - at[code]), size_t(len) * 4);
        } else {
          // The previous string ends right here: copy it and repeat its first pixel.
          std::memcpy(dst, dst - (pos - prevAt), size_t(len - 1) * 4);
          dst[len - 1] = dst[-ptrdiff_t(pos - prevAt)];
        }
      } else if (!F.Interlaced) {
        // A frame narrower than the picture: the same runs, split where rows end.
        if (code < clear) {
          *Pixel(F, AOut, pos) = F.Palette[code];
        } else if (code < next) {
          CopyRun(F, AOut, at[code], pos, size_t(len));
        } else {
          CopyRun(F, AOut, prevAt, pos, size_t(len - 1));
          *Pixel(F, AOut, pos + size_t(len - 1)) = *Pixel(F, AOut, prevAt);
        }
      } else {
        int n = len;
        int c = code;
        if (code == next) string[--n] = first[prev], c = prev;
        while (n > 0) {
          string[--n] = suffix[c];
          c = prefix[c];
        }
        put(string, len);
      }
    }
    if (prev >= 0 && next < kMaxCodes) {
      prefix[next] = uint16_t(prev);
      suffix[next] = firstByte;
      first[next] = first[prev];
      length[next] = uint16_t(length[prev] + 1);
      at[next] = uint32_t(prevAt);
      ++next;
      if (next == (1 << bitsNow) && bitsNow < 12) ++bitsNow;
    }
    prev = code;
    prevAt = pos;
    pos += size_t(len);
  }
  // After the frame's last pixel only clear codes and an end code may follow. The toolkit's
  // reader goes on decoding what else there is: pixels after the last one land below a smaller
  // frame and somewhere in an interlaced one, and whether the picture survives other codes
  // depends on where its reads of the file end. Such data is left to it.
  int code = in.Get(bitsNow);
  while (code == clear) code = in.Get(F.MinBits + 1);
  if (code >= 0 && code != end) return false;
  return in.At >= in.Size;
}

}  // namespace

TGifRead DecodeGif(const uint8_t* AData, size_t ASize, const TPixelSink& ASink) {
  if (ASize < 6 || (std::memcmp(AData, "GIF87a", 6) != 0 && std::memcmp(AData, "GIF89a", 6) != 0))
    return TGifRead::NotGif;
  TReader r{AData, ASize, 6};
  if (!r.Has(7)) return TGifRead::Fallback;
  const int width = r.U16(), height = r.U16();
  const uint8_t screenFlags = r.U8();
  const int background = r.U8();
  r.At += 1;  // aspect
  if (width <= 0 || height <= 0) return TGifRead::Fallback;

  uint32_t global[256] = {};
  int globalCount = 0;
  auto readTable = [&](uint32_t* ATable, int ACount) {
    if (!r.Has(size_t(ACount) * 3)) return false;
    for (int i = 0; i < ACount; ++i) {
      const uint8_t* p = r.Data + r.At + i * 3;
      ATable[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    r.At += size_t(ACount) * 3;
    return true;
  };
  if (screenFlags & 0x80) {
    globalCount = 2 << (screenFlags & 7);
    if (!readTable(global, globalCount)) return TGifRead::Fallback;
  }

  // Extensions up to the first frame; the last graphic control block before it decides the
  // transparent index.
  int transparent = -1;
  for (;;) {
    if (!r.Has(1)) return TGifRead::Fallback;
    const uint8_t kind = r.U8();
    if (kind == ',') break;
    if (kind != '!' || !r.Has(1)) return TGifRead::Fallback;
    const uint8_t label = r.U8();
    if (label == 0xF9) {
      if (!r.Has(6) || r.Data[r.At] != 4 || r.Data[r.At + 5] != 0) return TGifRead::Fallback;
      transparent = (r.Data[r.At + 1] & 1) ? r.Data[r.At + 4] : -1;
      r.At += 6;
    } else if (!r.SkipBlocks()) {
      return TGifRead::Fallback;
    }
  }

  if (!r.Has(9)) return TGifRead::Fallback;
  const int left = r.U16(), top = r.U16(), frameW = r.U16(), frameH = r.U16();
  const uint8_t frameFlags = r.U8();
  // A frame within the screen; the toolkit's reader moves or cuts one that reaches past it.
  const bool full = left == 0 && top == 0 && frameW == width && frameH == height;
  if (frameW <= 0 || frameH <= 0 || left + frameW > width || top + frameH > height) return TGifRead::Fallback;
  uint32_t local[256] = {};
  const uint32_t* colours = global;
  int colourCount = globalCount;
  if (frameFlags & 0x80) {
    colourCount = 2 << (frameFlags & 7);
    if (!readTable(local, colourCount)) return TGifRead::Fallback;
    colours = local;
  }
  if (colourCount == 0) return TGifRead::Fallback;
  // Around a smaller frame the toolkit's reader puts the transparent colour, else the
  // background colour, from the global table; from a local table it reads entries before it
  // has filled them in, so such a frame is left to it.
  uint32_t fill = 0;
  if (!full) {
    const int index = transparent >= 0 ? transparent : background;
    if ((frameFlags & 0x80) || index >= globalCount) return TGifRead::Fallback;
    fill = transparent >= 0 ? global[index] & 0x00FFFFFFu : global[index];
  }
  uint32_t palette[256];
  std::memcpy(palette, colours, sizeof palette);
  // The transparent colour keeps its red, green and blue, as the toolkit's reader gives it.
  if (transparent >= 0) palette[transparent] &= 0x00FFFFFFu;

  if (!r.Has(1)) return TGifRead::Fallback;
  const int minBits = r.U8();
  if (minBits < 2 || minBits > 8) return TGifRead::Fallback;
  // The compressed data, checked whole before the pixels are allocated.
  std::vector<uint8_t> packed;
  {
    size_t total = 0;
    TReader scan = r;
    for (;;) {
      if (!scan.Has(1)) return TGifRead::Fallback;
      const size_t n = scan.U8();
      if (n == 0) break;
      if (!scan.Has(n)) return TGifRead::Fallback;
      scan.At += n;
      total += n;
    }
    packed.reserve(total);
    for (;;) {
      const size_t n = r.U8();
      if (n == 0) break;
      packed.insert(packed.end(), r.Data + r.At, r.Data + r.At + n);
      r.At += n;
    }
  }

  // The toolkit's reader puts the second pass of an interlaced frame of 3 or 4 rows below the
  // frame, so one row of the file is lost and one row of the picture never written.
  const bool interlaced = frameFlags & 0x40;
  if (interlaced && (frameH == 3 || frameH == 4)) return TGifRead::Fallback;
  if (!ImageSizeAllowed(width, height)) return TGifRead::Fallback;
  TFrame frame{packed.data(), packed.size(), width, left, top, frameW, frameH, minBits, colourCount, interlaced, palette};
  // The codes are checked in full before the pixels are allocated: a file the toolkit's reader
  // has to decide costs no picture here.
  if (!RunLzw<false>(frame, nullptr)) return TGifRead::Fallback;
  uint8_t* bits = ASink(width, height);
  if (!bits) return TGifRead::Fallback;
  if (!full) std::fill_n(reinterpret_cast<uint32_t*>(bits), size_t(width) * size_t(height), fill);
  RunLzw<true>(frame, reinterpret_cast<uint32_t*>(bits));
  return TGifRead::Decoded;
}

}  // namespace ka::internal
