// PNG through libspng, straight into the picture's buffer.
#include <spng.h>

#include <cstring>
#include <limits>
#include <memory>

#include "platform/src/FastDecoders.h"

namespace ka::internal {

namespace {

// Whether a chunk of the type comes before the file's chunk list ends or breaks off.
bool HasChunk(const uint8_t* AData, size_t ASize, const char* AType) {
  size_t at = 8;
  while (ASize - at >= 8) {
    const uint8_t* c = AData + at;
    const size_t length = size_t(c[0]) << 24 | size_t(c[1]) << 16 | size_t(c[2]) << 8 | c[3];
    if (std::memcmp(c + 4, AType, 4) == 0) return true;
    if (length > ASize - at - 8 || ASize - at - 8 - length < 4) return false;
    at += length + 12;
  }
  return false;
}

// R, G, B, A bytes to B, G, R, A, in place.
void SwapRedAndBlue(uint8_t* ARow, size_t APixels) {
  auto* p = reinterpret_cast<uint32_t*>(ARow);
  for (size_t i = 0; i < APixels; ++i) {
    const uint32_t c = p[i];
    p[i] = (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
  }
}

}  // namespace

TFastRead DecodePng(const uint8_t* AData, size_t ASize, const TPixelSink& ASink) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (ASize < 8 || std::memcmp(AData, kSignature, 8) != 0) return TFastRead::NotOurs;
  // The toolkit's reader turns a picture by the orientation an eXIf chunk names.
  if (HasChunk(AData, ASize, "eXIf")) return TFastRead::Fallback;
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
  uint8_t* out = ASink(int(width), int(height));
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
      if (error == 0 || error == SPNG_EOI) SwapRedAndBlue(at, width);
    } while (error == 0);
    if (error != SPNG_EOI) return TFastRead::Fallback;
  } else {
    if (spng_decode_image(ctx.get(), out, rowBytes * height, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
      return TFastRead::Fallback;
    for (size_t y = 0; y < height; ++y) SwapRedAndBlue(out + y * rowBytes, width);
  }
  // The rest of the file, up to its end chunk, read as the toolkit's reader reads it.
  if (spng_decode_chunks(ctx.get()) != 0) return TFastRead::Fallback;
  return TFastRead::Decoded;
}

}  // namespace ka::internal
