// Picture files written by the tests themselves, decoded and drawn, and pixels read back from bitmaps.
// BMP in any layout (one writer, TBmpSpec), PNG with stored deflate blocks, GIF with a
// literal-only LZW stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/GdiPlus.h"
#include "platform/Graphics.h"

namespace ka::support {

using TBytes = std::vector<uint8_t>;

// Pixels top row first as 0xAARRGGBB.
struct TPicture {
  int W = 0;
  int H = 0;
  std::vector<uint32_t> Px;
  TPicture() = default;
  TPicture(int AW, int AH, uint32_t AFill = 0xFFFFFFFF) : W(AW), H(AH), Px(size_t(AW) * AH, AFill) {}
  uint32_t& At(int X, int Y) { return Px[size_t(Y) * W + X]; }
  uint32_t At(int X, int Y) const { return Px[size_t(Y) * W + X]; }
};

// The low ABytes bytes of AValue, least significant first.
void PutLE(TBytes& B, uint32_t AValue, int ABytes);
void PutBE(TBytes& B, uint32_t AValue);

uint32_t Crc32(const uint8_t* AData, size_t ALen, uint32_t ACrc = 0);

// ---- BMP ----

// A BMP file as a writer would lay it out: file header, info header, masks, palette, pixel data.
struct TBmpSpec {
  uint32_t HeaderSize = 40;
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t Planes = 1;
  uint16_t Bpp = 24;
  uint32_t Compression = 0;
  uint32_t ColorsUsed = 0;
  std::vector<uint32_t> Masks;    // inside a header of 52 bytes or more, else after it
  std::vector<uint32_t> Palette;  // 0x00RRGGBB
  TBytes Data;                    // pixel data as stored
  int64_t OffBits = -1;           // -1: where the data starts
};

TBytes MakeBmp(const TBmpSpec& S);

// Bottom-up BI_RGB BMP of the picture. At 32 bits the fourth byte of each pixel is the
// picture's alpha byte, stored as it is (the format calls it reserved).
TBytes MakeBmp(const TPicture& P, int ABits);

// A BMP header claiming the given size (a grey palette at up to 8 bits), followed by a few bytes
// of pixels.
TBytes BmpHeaderOnly(int32_t W, int32_t H, uint16_t ABpp);

// ---- PNG ----

// Appends a chunk with its length and checksum.
void PngChunk(TBytes& B, const char* AType, const TBytes& AData);

// An 8-bit PNG of the colour type (0 grey, 2 RGB, 6 RGBA) around ARaw, its rows as filtered
// (each with its filter byte first), in stored deflate blocks in one IDAT chunk.
TBytes StoredPng(uint32_t W, uint32_t H, uint8_t AColourType, const TBytes& ARaw);
// 8-bit RGBA PNG with the image data in stored (uncompressed) deflate blocks.
TBytes MakePng(const TPicture& P);
// The same as 8-bit grey, each pixel's value given by AGrey.
TBytes MakeGreyPng(int AW, int AH, const std::function<uint8_t(int X, int Y)>& AGrey);

// A PNG that is only a signature and a header chunk claiming the given size.
TBytes PngHeaderOnly(uint32_t W, uint32_t H);

// ---- GIF ----

// GIF with a 4-colour global palette; APixels holds palette indexes (0..3), top row first.
TBytes MakeGif(int AW, int AH, const uint32_t (&APalette)[4], const std::vector<uint8_t>& APixels);

// A GIF in any layout the GIF tests need, its image data compressed by a real LZW encoder.
struct TGifSpec {
  int Width = 0, Height = 0;          // logical screen
  int Left = 0, Top = 0;              // the first frame on the screen
  int FrameWidth = -1, FrameHeight = -1;  // -1: the screen's
  std::vector<uint32_t> Global;       // 0xRRGGBB; none when empty; padded to a power of two
  std::vector<uint32_t> Local;        // the same for the frame's own table
  int Background = 0;
  int Transparent = -1;               // a graphic control block with this index when >= 0
  bool Interlaced = false;
  int MinCodeSize = 0;                // 0: from the table size, at least 2
  std::vector<uint8_t> Pixels;        // the frame's indexes, top row first
  bool ClearEveryCode = false;        // a clear code before every pixel instead of compressing
  bool NoEndCode = false;
  size_t KeepBytes = size_t(-1);      // compressed bytes kept (a cut stream)
  std::vector<int> ExtraCodes;        // raw codes written before the end code
  bool SecondFrame = false;           // a second full frame of index 0 follows
};
TBytes MakeGif(const TGifSpec& S);

// ---- pixels ----

// All pixels of a bitmap, top row first, read through one lock.
TPicture Pixels(TGPBitmap& ABitmap);
// The four bytes of each framework bitmap pixel as a little-endian word: 0xAARRGGBB for B, G, R, A.
TPicture Pixels(const TBitmap& ABitmap);

// A new ARGB bitmap holding the picture.
std::unique_ptr<TGPBitmap> ToGPBitmap(const TPicture& P);

std::string Hex(uint32_t V);

// First differing pixel, or an empty string when both pictures are equal.
std::string FirstDifference(const TPicture& AActual, const TPicture& AExpected);

// ---- decoding and drawing ----

// Decodes file bytes through a stream, as a load does; expects the bitmap to report no error.
std::unique_ptr<TGPBitmap> Decode(const TBytes& AData);

// Draws the whole of ASource into ATarget at ADest (negative sizes mirror) as the image element
// does: a new surface and new attributes each time, tiled-flip edges when smoothed, else nearest
// neighbour. Returns the first status that is not Ok.
TStatus DrawAsElement(TGPBitmap& ATarget, TGPBitmap& ASource, const TGPRect& ADest, bool ASmooth);

}  // namespace ka::support
