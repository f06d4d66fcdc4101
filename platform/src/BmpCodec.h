// Internal: the BMP reader and writer behind TBitmap, on bytes alone. Included only by platform
// sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Graphics.h"

namespace ka::internal {

// AWidth x AHeight pixels as TBitmap keeps them (four bytes, top row first), all opaque black.
// Raises EOutOfResources past the shared picture limit or when the memory is not there.
std::vector<uint8_t> AllocatePixels(int64_t AWidth, int64_t AHeight);

struct TBmpPixels {
  int Width = 0;
  int Height = 0;
  TPixelFormat Format = pfDevice;
  std::vector<uint8_t> Pixels;  // as AllocatePixels lays them out
  uint64_t End = 0;             // bytes consumed from the start of the file
};

struct TBmpInfo {
  int Width = 0;
  int Height = 0;
  TPixelFormat Format = pfDevice;
  uint64_t End = 0;  // bytes consumed from the start of the file
};

// Gives the buffer the reader decodes into: AWidth x AHeight x 4 bytes, rows top first with no
// gap. Called once, after the header and any compressed data were found valid; it raises (or
// gives null) when the memory is not there.
using TPixelSink = std::function<uint8_t*(int AWidth, int AHeight)>;

// Reads the BMP file that starts at AData into the buffer that ASink gives: each pixel's four
// bytes as TBitmap keeps them. Raises as DecodeBmpPixels does.
TBmpInfo DecodeBmp(const uint8_t* AData, size_t ASize, const TPixelSink& ASink);

// Reads the BMP file that starts at AData (width and height at least 1 on success). Raises
// EInvalidGraphic for anything that is no readable BMP, EOutOfResources when the pixels cannot
// be held.
TBmpPixels DecodeBmpPixels(const uint8_t* AData, size_t ASize);

// Writes AWidth x AHeight pixels (laid out as above) as a bottom-up BMP of 32 bits per pixel
// (all four bytes) or 24, into ADest, which holds BmpFileSize bytes.
uint64_t BmpFileSize(int AWidth, int AHeight, bool A32Bit);
void EncodeBmp(const uint8_t* APixels, int AWidth, int AHeight, bool A32Bit, uint8_t* ADest);

}  // namespace ka::internal
