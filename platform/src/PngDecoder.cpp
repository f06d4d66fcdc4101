// PNG through libspng, straight into the picture's buffer; the common 8-bit RGB and RGBA files
// inflated by libdeflate in one go.
#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/src/FastDecoders.h"

namespace ka::internal {

namespace {

uint32_t Be32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

// Whether the chunks, up to the end chunk or where the list breaks off, are all as the toolkit's reader
// takes them and libspng reads them the same: types of four letters, no chunk but image data
// past that reader's limit for a chunk, and no eXIf chunk (whose orientation it applies).
bool PlainChunks(const uint8_t* AData, size_t ASize) {
  constexpr size_t kChunkLimit = 8000000;
  auto letter = [](uint8_t C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
  size_t at = 8;
  while (ASize - at >= 8) {
    const uint8_t* c = AData + at;
    const size_t length = Be32(c);
    if (!letter(c[4]) || !letter(c[5]) || !letter(c[6]) || !letter(c[7])) return false;
    if (std::memcmp(c + 4, "eXIf", 4) == 0) return false;
    if (std::memcmp(c + 4, "IEND", 4) == 0) return true;  // what follows is not read
    if (length > kChunkLimit && std::memcmp(c + 4, "IDAT", 4) != 0) return false;
    if (length > ASize - at - 8 || ASize - at - 8 - length < 4) return true;
    at += length + 12;
  }
  return true;
}

// R, G, B, A bytes to B, G, R, A.
void SwapRedAndBlue(const uint8_t* ASrc, uint8_t* ADst, size_t APixels) {
  for (size_t i = 0; i < APixels; ++i) {
    uint32_t c;
    std::memcpy(&c, ASrc + 4 * i, 4);
    c = (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
    std::memcpy(ADst + 4 * i, &c, 4);
  }
}

// R, G, B bytes to B, G, R, 0xFF.
void WidenRgb(const uint8_t* ASrc, uint8_t* ADst, size_t APixels) {
  for (size_t i = 0; i < APixels; ++i) {
    const uint32_t c = 0xFF000000u | uint32_t(ASrc[3 * i]) << 16 | uint32_t(ASrc[3 * i + 1]) << 8 | ASrc[3 * i + 2];
    std::memcpy(ADst + 4 * i, &c, 4);
  }
}

// One row's filter undone in place, against the row above (zeros for the first).
bool Unfilter(uint8_t AFilter, uint8_t* __restrict ARow, const uint8_t* __restrict AAbove, size_t ABytes, size_t ABpp) {
  switch (AFilter) {
    case 0:
      return true;
    case 1:
      for (size_t i = ABpp; i < ABytes; ++i) ARow[i] = uint8_t(ARow[i] + ARow[i - ABpp]);
      return true;
    case 2:
      for (size_t i = 0; i < ABytes; ++i) ARow[i] = uint8_t(ARow[i] + AAbove[i]);
      return true;
    case 3:
      for (size_t i = 0; i < ABpp; ++i) ARow[i] = uint8_t(ARow[i] + (AAbove[i] >> 1));
      for (size_t i = ABpp; i < ABytes; ++i) ARow[i] = uint8_t(ARow[i] + ((ARow[i - ABpp] + AAbove[i]) >> 1));
      return true;
    case 4:
      for (size_t i = 0; i < ABpp; ++i) ARow[i] = uint8_t(ARow[i] + AAbove[i]);
      for (size_t i = ABpp; i < ABytes; ++i) {
        const int a = ARow[i - ABpp], b = AAbove[i], c = AAbove[i - ABpp];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        ARow[i] = uint8_t(ARow[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
      }
      return true;
    default:
      return false;
  }
}

struct TPiece {
  size_t At;      // where its data begins in the file
  size_t Length;
};

// The image data of a file that the one-go lane reads, in its chunks: consecutive IDAT chunks,
// then only ancillary chunks and an empty IEND, every CRC right, a zlib stream. AWindow: the
// window its header declares. False otherwise.
bool ImageData(const uint8_t* AData, size_t ASize, std::vector<TPiece>& APieces, size_t& AWindow) {
  size_t at = 8;
  bool ended = false;
  while (ASize - at >= 12) {
    const uint8_t* c = AData + at;
    const size_t length = Be32(c);
    if (length > 0x7FFFFFFFu || length > ASize - at - 12) return false;
    const bool idat = std::memcmp(c + 4, "IDAT", 4) == 0, iend = std::memcmp(c + 4, "IEND", 4) == 0;
    const bool checked = idat || !APieces.empty();
    if (checked && libdeflate_crc32(0, c + 4, length + 4) != Be32(c + 8 + length)) return false;
    if (idat) {
      if (ended) return false;
      APieces.push_back({at + 8, length});
    } else if (!APieces.empty()) {
      ended = true;
      if (iend) {
        if (length != 0) return false;
        // The first two bytes of the stream, wherever its chunks split them.
        uint8_t head[2];
        size_t got = 0;
        for (const TPiece& p : APieces)
          for (size_t i = 0; i < p.Length && got < 2; ++i) head[got++] = AData[p.At + i];
        AWindow = size_t(1) << ((head[0] >> 4) + 8);
        return got == 2 && (head[0] & 0x0F) == 8 && (head[0] >> 4) <= 7;
      }
      if (!(c[4] & 0x20)) return false;  // a critical chunk after the image data
    }
    at += length + 12;
  }
  return false;
}

// Grey bytes to B, G, R, 0xFF, or palette indexes through the table; false for an index past it.
bool WidenNarrow(const uint8_t* ASrc, uint8_t* ADst, size_t APixels, const uint32_t* ATable, size_t AColours) {
  uint8_t highest = 0;
  for (size_t i = 0; i < APixels; ++i) {
    const uint8_t v = ASrc[i];
    highest = std::max(highest, v);
    const uint32_t c = ATable ? ATable[v] : 0xFF000000u | uint32_t(v) * 0x010101u;
    std::memcpy(ADst + 4 * i, &c, 4);
  }
  return !ATable || highest < AColours;
}

// An 8-bit grey, palette, RGB or RGBA picture, not interlaced, read in one go:
// libdeflate inflates the image data into the tail of the picture's buffer, then each row is
// unfiltered and widened into place, front to back (a wide row never reaches a filtered row not
// yet read). The image data's chunks are joined in place for the inflate, in the caller's bytes,
// and put back as they were.
// ATable: the palette's colours (AColours of them), for a palette picture.
TFastRead DecodeInOneGo(uint8_t* AData, const std::vector<TPiece>& APieces, size_t AWindow, size_t AWidth,
                        size_t AHeight, size_t AChannels, const uint32_t* ATable, size_t AColours,
                        const TRoomySink& ASink) {
  // Nothing, not even a row, is allocated for a picture past the size limit.
  if (!ImageSizeAllowed(int64_t(AWidth), int64_t(AHeight))) return TFastRead::Fallback;
  size_t total = 0;
  for (const TPiece& p : APieces) total += p.Length;
  // Pieces of a few bytes each would cost more to keep apart than they save.
  if (12 * (APieces.size() - 1) > total / 16) return TFastRead::Fallback;
  const size_t slack = AChannels == 4 ? AHeight : 0;  // an RGBA row filtered is one byte longer
  const size_t rowIn = 1 + AChannels * AWidth, rowOut = 4 * AWidth;
  // The toolkit's inflate refuses a reference past the window the stream declares; libdeflate
  // knows no window. So a smaller window is taken only where no reference can reach past it.
  if (AWindow < 32768 && AWindow < rowIn * AHeight) return TFastRead::Fallback;
  std::vector<uint8_t> gaps, row(rowIn), above(rowIn);
  gaps.reserve(12 * (APieces.size() - 1));
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) return TFastRead::Fallback;
  uint8_t* out = ASink(int(AWidth), int(AHeight), slack);
  if (!out) return TFastRead::Fallback;
  const size_t filteredBytes = rowIn * AHeight;
  uint8_t* filtered = out + rowOut * AHeight + slack - filteredBytes;

  // Joined in place: nothing below allocates, so the bytes are always put back.
  for (size_t k = 1; k < APieces.size(); ++k) gaps.insert(gaps.end(), AData + APieces[k].At - 12, AData + APieces[k].At);
  uint8_t* stream = AData + APieces[0].At;
  size_t joined = APieces[0].Length;
  for (size_t k = 1; k < APieces.size(); ++k) {
    std::memmove(stream + joined, AData + APieces[k].At, APieces[k].Length);
    joined += APieces[k].Length;
  }
  size_t used = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(inflater.get(), stream, total, filtered, filteredBytes, &used, nullptr);
  for (size_t k = APieces.size() - 1; k >= 1; --k) {
    joined -= APieces[k].Length;
    std::memmove(AData + APieces[k].At, stream + joined, APieces[k].Length);
    std::memcpy(AData + APieces[k].At - 12, gaps.data() + 12 * (k - 1), 12);
  }
  // Data past the stream's end is left to the toolkit's reader, which warns about it.
  if (result != LIBDEFLATE_SUCCESS || used != total) return TFastRead::Fallback;

  std::fill(above.begin(), above.end(), uint8_t(0));
  for (size_t y = 0; y < AHeight; ++y) {
    std::memcpy(row.data(), filtered + y * rowIn, rowIn);
    if (!Unfilter(row[0], row.data() + 1, above.data() + 1, rowIn - 1, AChannels)) return TFastRead::Fallback;
    if (AChannels == 4)
      SwapRedAndBlue(row.data() + 1, out + y * rowOut, AWidth);
    else if (AChannels == 3)
      WidenRgb(row.data() + 1, out + y * rowOut, AWidth);
    else if (!WidenNarrow(row.data() + 1, out + y * rowOut, AWidth, ATable, AColours))
      return TFastRead::Fallback;
    row.swap(above);
  }
  return TFastRead::Decoded;
}

}  // namespace

TFastRead DecodePng(uint8_t* AData, size_t ASize, const TRoomySink& ASink) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (ASize < 8 || std::memcmp(AData, kSignature, 8) != 0) return TFastRead::NotOurs;
  if (!PlainChunks(AData, ASize)) return TFastRead::Fallback;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx || spng_set_png_buffer(ctx.get(), AData, ASize) != 0) return TFastRead::Fallback;
  // No chunk can hold more than the file: a chunk that claims more is not allocated for.
  spng_set_chunk_limits(ctx.get(), ASize, ASize);
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return TFastRead::Fallback;
  const bool eightBits = ihdr.bit_depth == 8;
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      if (!eightBits) return TFastRead::Fallback;
      break;
    case SPNG_COLOR_TYPE_INDEXED:
    case SPNG_COLOR_TYPE_GRAYSCALE:
      if (ihdr.bit_depth > 8) return TFastRead::Fallback;
      break;
    default:
      return TFastRead::Fallback;
  }
  // The toolkit's reader makes grey's transparent shade transparent black, not transparent grey.
  spng_trns trns{};
  if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && spng_get_trns(ctx.get(), &trns) == 0) return TFastRead::Fallback;
  if (ihdr.width == 0 || ihdr.height == 0 || ihdr.width > uint32_t(std::numeric_limits<int>::max()) ||
      ihdr.height > uint32_t(std::numeric_limits<int>::max()))
    return TFastRead::Fallback;
  const size_t width = ihdr.width, height = ihdr.height, rowBytes = width * 4;
  std::vector<TPiece> pieces;
  size_t window = 0;
  if (eightBits && ihdr.interlace_method == SPNG_INTERLACE_NONE && ihdr.color_type != SPNG_COLOR_TYPE_GRAYSCALE_ALPHA &&
      ImageData(AData, ASize, pieces, window)) {
    const int hasTrns = spng_get_trns(ctx.get(), &trns);
    uint32_t table[256] = {};
    spng_plte plte{};
    size_t colours = 0, channels = 1;
    bool lane = hasTrns == SPNG_ECHUNKAVAIL;
    if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR) channels = 3;
    if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) channels = 4;
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
      lane = (hasTrns == 0 || hasTrns == SPNG_ECHUNKAVAIL) && spng_get_plte(ctx.get(), &plte) == 0;
      colours = lane ? plte.n_entries : 0;
      for (size_t i = 0; i < colours; ++i) {
        const uint32_t alpha = hasTrns == 0 && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255u;
        table[i] = alpha << 24 | uint32_t(plte.entries[i].red) << 16 | uint32_t(plte.entries[i].green) << 8 |
                   plte.entries[i].blue;
      }
    }
    if (lane) {
      const TFastRead got = DecodeInOneGo(AData, pieces, window, width, height, channels,
                                          ihdr.color_type == SPNG_COLOR_TYPE_INDEXED ? table : nullptr, colours,
                                          ASink);
      if (got == TFastRead::Decoded) return got;
    }
  }
  uint8_t* out = ASink(int(width), int(height), 0);
  if (!out) return TFastRead::Fallback;
  if (ihdr.interlace_method == SPNG_INTERLACE_NONE) {
    // A row at a time, each turned into the kept byte order while it is in the cache.
    if (spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0)
      return TFastRead::Fallback;
    int error = 0;
    do {
      spng_row_info row{};
      if (spng_get_row_info(ctx.get(), &row) != 0 || row.row_num >= height) return TFastRead::Fallback;
      uint8_t* at = out + size_t(row.row_num) * rowBytes;
      error = spng_decode_row(ctx.get(), at, rowBytes);
      if (error == 0 || error == SPNG_EOI) SwapRedAndBlue(at, at, width);
    } while (error == 0);
    if (error != SPNG_EOI) return TFastRead::Fallback;
  } else {
    if (spng_decode_image(ctx.get(), out, rowBytes * height, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
      return TFastRead::Fallback;
    for (size_t y = 0; y < height; ++y) SwapRedAndBlue(out + y * rowBytes, out + y * rowBytes, width);
  }
  // The rest of the file, up to its end chunk, read as the toolkit's reader reads it.
  if (spng_decode_chunks(ctx.get()) != 0) return TFastRead::Fallback;
  return TFastRead::Decoded;
}

}  // namespace ka::internal
