// A PNG writer on zlib: strips of rows are filtered and deflated side by side, each strip its own
// deflate stream primed with the tail of the data before it and flushed to a byte boundary, so
// that the strips joined in order are one zlib stream; only a few strips are in memory at a time.
#include "platform/src/PngEncoder.h"

#include <QThreadPool>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <latch>
#include <new>
#include <vector>

namespace ka::internal {

namespace {

constexpr size_t kWindow = 32768;  // deflate's window: the dictionary a strip starts with

void Put32(uint8_t* P, uint32_t V) {
  P[0] = uint8_t(V >> 24);
  P[1] = uint8_t(V >> 16);
  P[2] = uint8_t(V >> 8);
  P[3] = uint8_t(V);
}

void WriteChunk(const TByteWriter& AWrite, const char* AType, const uint8_t* AData, size_t ASize) {
  uint8_t head[8];
  Put32(head, uint32_t(ASize));
  std::memcpy(head + 4, AType, 4);
  uint32_t crc = uint32_t(crc32(0, head + 4, 4));
  if (ASize) crc = uint32_t(crc32_z(crc, AData, ASize));
  uint8_t tail[4];
  Put32(tail, crc);
  AWrite(head, 8);
  if (ASize) AWrite(AData, ASize);
  AWrite(tail, 4);
}

bool AllOpaque(const QImage& AImage) {
  const int w = AImage.width();
  for (int y = 0; y < AImage.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(AImage.constScanLine(y));
    uint32_t all = 0xFF000000u;
    for (int x = 0; x < w; ++x) all &= row[x];
    if (all != 0xFF000000u) return false;
  }
  return true;
}

// The row's pixels in PNG order: R, G, B (and A).
void ToPngOrder(const QImage& AImage, int Y, int ABpp, uint8_t* AOut) {
  const auto* src = reinterpret_cast<const uint32_t*>(AImage.constScanLine(Y));
  const int w = AImage.width();
  if (ABpp == 4) {
    for (int x = 0; x < w; ++x, AOut += 4) {
      const uint32_t c = src[x];
      AOut[0] = uint8_t(c >> 16);
      AOut[1] = uint8_t(c >> 8);
      AOut[2] = uint8_t(c);
      AOut[3] = uint8_t(c >> 24);
    }
  } else {
    for (int x = 0; x < w; ++x, AOut += 3) {
      const uint32_t c = src[x];
      AOut[0] = uint8_t(c >> 16);
      AOut[1] = uint8_t(c >> 8);
      AOut[2] = uint8_t(c);
    }
  }
}

inline uint8_t Paeth(int A, int B, int C) {
  const int p = A + B - C;
  const int pa = std::abs(p - A), pb = std::abs(p - B), pc = std::abs(p - C);
  return uint8_t(pa <= pb && pa <= pc ? A : pb <= pc ? B : C);
}

// One filtered row (filter byte first) from the row and the one above it (null for the first):
// of Sub, Up and Paeth the one whose bytes, read as signed, sum smallest, as libpng chooses.
void FilterRow(const uint8_t* ARow, const uint8_t* AAbove, size_t ABytes, int ABpp, uint8_t* AOut,
               uint8_t* AScratch) {
  uint8_t* best = AOut + 1;
  auto cost = [ABytes](const uint8_t* F) {
    uint64_t s = 0;
    for (size_t i = 0; i < ABytes; ++i) s += uint64_t(F[i] < 128 ? F[i] : 256 - F[i]);
    return s;
  };
  // Sub
  for (int i = 0; i < ABpp; ++i) best[i] = ARow[i];
  for (size_t i = size_t(ABpp); i < ABytes; ++i) best[i] = uint8_t(ARow[i] - ARow[i - size_t(ABpp)]);
  AOut[0] = 1;
  if (!AAbove) return;
  uint64_t bestCost = cost(best);
  uint8_t* trial = AScratch;
  for (size_t i = 0; i < ABytes; ++i) trial[i] = uint8_t(ARow[i] - AAbove[i]);
  if (uint64_t c = cost(trial); c < bestCost) {
    bestCost = c;
    std::memcpy(best, trial, ABytes);
    AOut[0] = 2;
  }
  for (int i = 0; i < ABpp; ++i) trial[i] = uint8_t(ARow[i] - AAbove[i]);
  for (size_t i = size_t(ABpp); i < ABytes; ++i)
    trial[i] = uint8_t(ARow[i] - Paeth(ARow[i - size_t(ABpp)], AAbove[i], AAbove[i - size_t(ABpp)]));
  if (cost(trial) < bestCost) {
    std::memcpy(best, trial, ABytes);
    AOut[0] = 4;
  }
}

struct TStrip {
  int First = 0, Last = 0;  // rows [First, Last)
  std::vector<uint8_t> Out;  // raw deflate, ending on a byte boundary (the last strip: final)
  uLong Adler = 1;
  size_t Filtered = 0;
  bool Ok = false;
};

// Filters rows [AFrom, ATo) into AOut, a row of (1 + bytes) each.
void FilterRows(const QImage& AImage, int ABpp, int AFrom, int ATo, std::vector<uint8_t>& AOut) {
  const size_t bytes = size_t(AImage.width()) * size_t(ABpp);
  std::vector<uint8_t> above(bytes), row(bytes), scratch(bytes);
  if (AFrom > 0) ToPngOrder(AImage, AFrom - 1, ABpp, above.data());
  AOut.resize(size_t(ATo - AFrom) * (bytes + 1));
  for (int y = AFrom; y < ATo; ++y) {
    ToPngOrder(AImage, y, ABpp, row.data());
    FilterRow(row.data(), y > 0 ? above.data() : nullptr, bytes, ABpp, AOut.data() + size_t(y - AFrom) * (bytes + 1),
              scratch.data());
    row.swap(above);
  }
}

void DeflateStrip(const QImage& AImage, int ABpp, int ALevel, bool ALastStrip, TStrip& AStrip) {
  try {
    const size_t rowBytes = size_t(AImage.width()) * size_t(ABpp) + 1;
    std::vector<uint8_t> data;
    FilterRows(AImage, ABpp, AStrip.First, AStrip.Last, data);
    AStrip.Filtered = data.size();
    AStrip.Adler = adler32_z(1, data.data(), data.size());
    // The dictionary: the filtered rows just before, as the previous strip made them.
    std::vector<uint8_t> dict;
    if (AStrip.First > 0) {
      const int back = int(std::min<size_t>(size_t(AStrip.First), (kWindow + rowBytes - 1) / rowBytes));
      FilterRows(AImage, ABpp, AStrip.First - back, AStrip.First, dict);
    }
    z_stream z{};
    if (deflateInit2(&z, ALevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    if (!dict.empty()) {
      const size_t n = std::min(dict.size(), kWindow);
      deflateSetDictionary(&z, dict.data() + dict.size() - n, uInt(n));
    }
    AStrip.Out.resize(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = data.data();
    z.avail_in = uInt(data.size());
    z.next_out = AStrip.Out.data();
    z.avail_out = uInt(AStrip.Out.size());
    const int rc = deflate(&z, ALastStrip ? Z_FINISH : Z_SYNC_FLUSH);
    AStrip.Out.resize(AStrip.Out.size() - z.avail_out);
    deflateEnd(&z);
    AStrip.Ok = ALastStrip ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
  } catch (const std::bad_alloc&) {
    AStrip.Ok = false;
  }
}

}  // namespace

bool WritePng(const QImage& AImage, const TByteWriter& AWrite, int ALevel) {
  if (AImage.isNull() || AImage.format() != QImage::Format_ARGB32) return false;
  const int w = AImage.width(), h = AImage.height();
  const int bpp = AllOpaque(AImage) ? 3 : 4;

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  AWrite(kSignature, 8);
  uint8_t ihdr[13];
  Put32(ihdr, uint32_t(w));
  Put32(ihdr + 4, uint32_t(h));
  ihdr[8] = 8;
  ihdr[9] = bpp == 4 ? 6 : 2;
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  WriteChunk(AWrite, "IHDR", ihdr, sizeof ihdr);

  // Strips of about 1 MiB of pixels; as many in flight as there are workers, twice over.
  const size_t rowBytes = size_t(w) * size_t(bpp) + 1;
  const int rowsPerStrip = int(std::min<size_t>(std::max<size_t>((size_t(1) << 20) / rowBytes, 8), size_t(h)));
  QThreadPool* pool = QThreadPool::globalInstance();
  const int workers = std::clamp(pool->maxThreadCount(), 1, 8);
  const int batch = 2 * workers;
  const int strips = (h + rowsPerStrip - 1) / rowsPerStrip;

  // The zlib header: 32 KiB window, default level; its check bits make it divisible by 31.
  std::vector<uint8_t> idat = {0x78, 0x9C};
  uLong adler = 1;
  for (int s0 = 0; s0 < strips; s0 += batch) {
    const int n = std::min(batch, strips - s0);
    std::vector<TStrip> part(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      part[size_t(k)].First = (s0 + k) * rowsPerStrip;
      part[size_t(k)].Last = std::min(h, (s0 + k + 1) * rowsPerStrip);
    }
    std::latch done(n);
    for (int k = 0; k < n; ++k) {
      auto work = [&, k] {
        DeflateStrip(AImage, bpp, ALevel, s0 + k == strips - 1, part[size_t(k)]);
        done.count_down();
      };
      if (k + 1 == n || !pool->tryStart(work)) work();
    }
    done.wait();
    for (TStrip& s : part) {
      if (!s.Ok) return false;
      adler = adler32_combine(adler, s.Adler, z_off_t(s.Filtered));
      if (idat.empty()) {
        WriteChunk(AWrite, "IDAT", s.Out.data(), s.Out.size());
      } else {
        idat.insert(idat.end(), s.Out.begin(), s.Out.end());
        WriteChunk(AWrite, "IDAT", idat.data(), idat.size());
        idat.clear();
      }
      std::vector<uint8_t>().swap(s.Out);
    }
  }
  uint8_t check[4];
  Put32(check, uint32_t(adler));
  WriteChunk(AWrite, "IDAT", check, 4);
  WriteChunk(AWrite, "IEND", nullptr, 0);
  return true;
}

}  // namespace ka::internal
