// JPEG through libjpeg-turbo's turbojpeg API, straight into the picture's buffer.
#include <turbojpeg.h>

#include <cstring>
#include <memory>

#include "platform/src/FastDecoders.h"

namespace ka::internal {

namespace {

// The orientation tag of an EXIF block (a TIFF header and its first directory): 1 to 8, 1 when
// the tag is absent, 0 when the block or the tag is not plainly readable.
int ExifOrientation(const uint8_t* ATiff, size_t ASize) {
  if (ASize < 8) return 0;
  const bool little = ATiff[0] == 'I' && ATiff[1] == 'I';
  if (!little && !(ATiff[0] == 'M' && ATiff[1] == 'M')) return 0;
  auto u16 = [&](size_t AAt) {
    return little ? uint32_t(ATiff[AAt]) | uint32_t(ATiff[AAt + 1]) << 8 : uint32_t(ATiff[AAt]) << 8 | ATiff[AAt + 1];
  };
  auto u32 = [&](size_t AAt) {
    return little ? u16(AAt) | u16(AAt + 2) << 16 : u16(AAt) << 16 | u16(AAt + 2);
  };
  if (u16(2) != 42) return 0;
  const size_t dir = u32(4);
  if (dir < 8 || dir > ASize - 2) return 0;
  const size_t entries = u16(dir);
  if (entries * 12 > ASize - dir - 2) return 0;
  for (size_t i = 0; i < entries; ++i) {
    const size_t e = dir + 2 + 12 * i;
    if (u16(e) != 0x0112) continue;
    if (u16(e + 2) != 3 || u32(e + 4) != 1) return 0;  // one SHORT
    const uint32_t v = u16(e + 8);
    return v >= 1 && v <= 8 ? int(v) : 0;
  }
  return 1;
}

// The orientation of the file's EXIF block among the markers before the first scan: 1 without
// one, 0 for two blocks, a damaged marker sequence or an unreadable block.
int JpegOrientation(const uint8_t* AData, size_t ASize) {
  int orientation = 1;
  bool seen = false;
  size_t at = 2;
  while (at + 4 <= ASize) {
    if (AData[at] != 0xFF) return 0;
    const uint8_t marker = AData[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the scan, or the end
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const size_t length = size_t(AData[at + 2]) << 8 | AData[at + 3];
    if (length < 2 || length > ASize - at - 2) return 0;
    if (marker == 0xE1 && length >= 8 && std::memcmp(AData + at + 4, "Exif\0\0", 6) == 0) {
      if (seen) return 0;
      seen = true;
      orientation = ExifOrientation(AData + at + 10, length - 8);
      if (orientation == 0) return 0;
    }
    at += 2 + length;
  }
  return orientation;
}

}  // namespace

TFastRead DecodeJpeg(const uint8_t* AData, size_t ASize, const TPixelSink& ASink, int& AOrientation) {
  if (ASize < 3 || AData[0] != 0xFF || AData[1] != 0xD8 || AData[2] != 0xFF) return TFastRead::NotOurs;
  const int orientation = JpegOrientation(AData, ASize);
  if (orientation == 0) return TFastRead::Fallback;
  std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
  if (!handle) return TFastRead::Fallback;
  int width = 0, height = 0, subsampling = 0, colourSpace = 0;
  if (tjDecompressHeader3(handle.get(), AData, static_cast<unsigned long>(ASize), &width, &height, &subsampling,
                          &colourSpace) != 0)
    return TFastRead::Fallback;
  // The toolkit converts CMYK itself, in its own way.
  if (colourSpace != TJCS_YCbCr && colourSpace != TJCS_RGB && colourSpace != TJCS_GRAY) return TFastRead::Fallback;
  if (width <= 0 || height <= 0) return TFastRead::Fallback;
  uint8_t* out = ASink(width, height);
  if (!out) return TFastRead::Fallback;
  // No flags: the library's default DCT and fancy upsampling, as the toolkit's reader asks for.
  // A warning (damaged data the library patches over) is left to the toolkit's reader too.
  if (tjDecompress2(handle.get(), AData, static_cast<unsigned long>(ASize), out, width, width * 4, height, TJPF_BGRX,
                    0) != 0)
    return TFastRead::Fallback;
  AOrientation = orientation;
  return TFastRead::Decoded;
}

}  // namespace ka::internal
