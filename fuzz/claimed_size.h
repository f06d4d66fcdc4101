// The picture size a file's header claims, read without decoding. A few bytes can claim, and
// with RLE or zlib even describe, a picture of up to the program's size limit; such inputs only
// spend the search's time and memory on filling pixels, so the targets skip them. Claims beyond
// the limit stay in: they must be refused before anything is allocated.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/Graphics.h"

namespace ka::fuzz {

inline uint32_t Le16(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8; }
inline uint32_t Le32(const uint8_t* P) { return Le16(P) | Le16(P + 2) << 16; }
inline uint32_t Be16(const uint8_t* P) { return uint32_t(P[0]) << 8 | P[1]; }
inline uint32_t Be32(const uint8_t* P) { return Be16(P) << 16 | Be16(P + 2); }

// Sides beyond 2^31 make no difference to the verdict and would overflow the product.
inline int64_t Area(uint64_t AW, uint64_t AH) {
  constexpr uint64_t kCap = uint64_t(1) << 31;
  return int64_t(std::min(AW, kCap) * std::min(AH, kCap));
}

// Width x height from a TIFF's first directory; -1 when it has none.
inline int64_t TiffClaimedPixels(const uint8_t* D, size_t N) {
  const bool le = D[0] == 'I';
  auto u16 = [&](size_t At) { return le ? Le16(D + At) : Be16(D + At); };
  auto u32 = [&](size_t At) { return le ? Le32(D + At) : Be32(D + At); };
  const size_t ifd = u32(4);
  if (ifd + 2 > N || ifd < 8) return -1;
  uint64_t w = 0, h = 0;
  const size_t count = u16(ifd);
  for (size_t k = 0; k < count && ifd + 2 + 12 * (k + 1) <= N; ++k) {
    const size_t e = ifd + 2 + 12 * k;
    const uint32_t tag = u16(e), type = u16(e + 2);
    const uint64_t v = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 256) w = v;
    if (tag == 257) h = v;
  }
  return w && h ? Area(w, h) : -1;
}

// Width x height from a WebP's first chunk (lossy, lossless or extended); -1 when none is found.
inline int64_t WebpClaimedPixels(const uint8_t* D, size_t N) {
  if (N >= 30 && D[12] == 'V' && D[13] == 'P' && D[14] == '8' && D[15] == 'X')
    return Area((Le16(D + 24) | uint32_t(D[26]) << 16) + 1, (Le16(D + 27) | uint32_t(D[29]) << 16) + 1);
  if (N >= 25 && D[12] == 'V' && D[13] == 'P' && D[14] == '8' && D[15] == 'L') {
    const uint32_t v = Le32(D + 21);
    return Area((v & 0x3FFF) + 1, ((v >> 14) & 0x3FFF) + 1);
  }
  if (N >= 30 && D[12] == 'V' && D[13] == 'P' && D[14] == '8' && D[15] == ' ')
    return Area(Le16(D + 26) & 0x3FFF, Le16(D + 28) & 0x3FFF);
  return -1;
}

// Width x height from a BMP, PNG, GIF, JPEG, WebP or TIFF header; -1 when none is found.
inline int64_t ClaimedPixels(const uint8_t* D, size_t N) {
  if (N >= 16 && D[0] == 'R' && D[1] == 'I' && D[2] == 'F' && D[3] == 'F' && D[8] == 'W' && D[9] == 'E' &&
      D[10] == 'B' && D[11] == 'P')
    return WebpClaimedPixels(D, N);
  if (N >= 8 && ((D[0] == 'I' && D[1] == 'I' && D[2] == 42 && D[3] == 0) ||
                 (D[0] == 'M' && D[1] == 'M' && D[2] == 0 && D[3] == 42)))
    return TiffClaimedPixels(D, N);
  if (N >= 26 && D[0] == 'B' && D[1] == 'M') {
    if (Le32(D + 14) == 12) return Area(Le16(D + 18), Le16(D + 20));
    return Area(std::llabs(int32_t(Le32(D + 18))), std::llabs(int32_t(Le32(D + 22))));
  }
  if (N >= 24 && D[0] == 0x89 && D[1] == 'P' && D[2] == 'N' && D[3] == 'G') return Area(Be32(D + 16), Be32(D + 20));
  if (N >= 10 && D[0] == 'G' && D[1] == 'I' && D[2] == 'F') return Area(Le16(D + 6), Le16(D + 8));
  if (N >= 4 && D[0] == 0xFF && D[1] == 0xD8) {
    // Segments up to the first frame header (SOF0..SOF15 without DHT, JPG and DAC). Bytes
    // between segments are skipped up to the next marker, as the decoder skips them.
    size_t i = 2;
    while (i + 4 <= N) {
      if (D[i] != 0xFF) {
        ++i;
        continue;
      }
      const uint8_t m = D[i + 1];
      if (m == 0xFF) {
        ++i;
        continue;
      }
      if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
        i += 2;
        continue;
      }
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
        return i + 9 <= N ? Area(Be16(D + i + 5), Be16(D + i + 7)) : -1;
      i += 2 + Be16(D + i + 2);
    }
  }
  return -1;
}

// Inside the limit but too big to be worth decoding while fuzzing.
inline bool TooBigToFuzz(const uint8_t* D, size_t N) {
  const int64_t pixels = ClaimedPixels(D, N);
  return pixels > (int64_t(1) << 22) && pixels <= kMaxImageBytes / 4;
}

}  // namespace ka::fuzz
