// Internal: the JPEG (libjpeg-turbo's turbojpeg) and PNG (libspng) readers behind picture loading,
// on bytes alone, ahead of the toolkit's. Each reads only what it gives exactly as the toolkit's
// reader would and leaves the rest to it. Included only by platform sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/src/BmpCodec.h"

namespace ka::internal {

enum class TFastRead {
  Decoded,   // the sink's buffer holds the picture
  NotOurs,   // not this reader's format; the sink was not called
  Fallback,  // left to the toolkit's reader; whatever the sink gave holds nothing
};

// Reads the JPEG at AData into ASink's buffer, bytes B, G, R, 0xFF (the toolkit's default DCT and
// upsampling), and gives the EXIF orientation (1 to 8) its first APP1 segment names, 1 without
// one. CMYK and YCCK files, an EXIF block that is not plainly readable, and anything the library
// warns about or refuses give Fallback.
TFastRead DecodeJpeg(const uint8_t* AData, size_t ASize, const TPixelSink& ASink, int& AOrientation);

// Gives the buffer a reader decodes into, as TPixelSink does, with ASlack bytes more after the
// picture's that the reader may use while it decodes.
using TRoomySink = std::function<uint8_t*(int AWidth, int AHeight, size_t ASlack)>;

// Reads the PNG at AData into ASink's buffer, bytes B, G, R, A, not premultiplied, its
// transparency chunk applied and its gamma, colour profile and significant bits not (as the
// toolkit's reader gives it). Depths of 16 bits, grey with a transparent shade, a file with an
// eXIf chunk, a chunk type that is not four letters, and anything the library finds damaged, to
// the end of the file, give Fallback.
// 8-bit grey, palette, RGB and RGBA files are inflated in one go by libdeflate: their image
// data's chunks are joined in place for that, in AData's bytes, and put back before it returns.
TFastRead DecodePng(uint8_t* AData, size_t ASize, const TRoomySink& ASink);

}  // namespace ka::internal
