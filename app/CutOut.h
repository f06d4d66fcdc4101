// Cut-out: the background of a picture made transparent (or replaced by a colour) with a
// tolerance, a region that grows from the picture's border, soft edges whose background tint is
// taken out, and trimming to what is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/GdiPlus.h"
#include "platform/Types.h"

namespace ka {

enum class TCutRegion { Touching, Everywhere };
enum class TCutEdges { Soft, Hard };
// How far a pixel's colour is from the background's: the largest channel difference, or the
// length of the difference (both with the alpha difference as a floor).
enum class TCutDistance { MaxChannel, Euclid };
// How alpha rises between the clearly-background and the clearly-foreground distance, where no
// foreground colour is found nearby to un-mix against.
enum class TCutRamp { Linear, Smooth };

struct TCutOutOptions {
  int Tolerance = 0;  // 0..100; 0 touches only pixels equal to the background in all 32 bits
  TCutRegion Region = TCutRegion::Touching;
  TCutEdges Edges = TCutEdges::Soft;
  TCutDistance Distance = TCutDistance::MaxChannel;
  TCutRamp Ramp = TCutRamp::Smooth;
};

// The distances, in 0..255, at or below which a pixel is background (Low) and from which it is
// foreground (High), for a tolerance; at 0 both are 0.
struct TCutThresholds {
  int Low = 0;
  int High = 0;
};
TCutThresholds CutThresholds(int ATolerance);

// Chosen by the quality measurements (README): cleans JPEG noise, scans and anti-aliased edges
// while keeping pale details.
constexpr int kDefaultCutTolerance = 16;

// Pixels as locked: rows of 0xAARRGGBB values, AStride bytes apart.
struct TPixelView {
  uint8_t* Scan0 = nullptr;
  int Width = 0;
  int Height = 0;
  ptrdiff_t Stride = 0;
  uint32_t* Row(int Y) const { return reinterpret_cast<uint32_t*>(Scan0 + Y * Stride); }
};

// In place. Background pixels become ANewColor when it is transparent (its exact value: at
// tolerance 0, hard edges, everywhere, this is the exact replacement), or the cut-out is laid
// over the opaque ANewColor, so that soft edges blend into it. Pixels the region does not reach
// stay as they are.
void CutOutPixels(const TPixelView& APixels, ARGB ABackground, const TCutOutOptions& AOptions,
                  ARGB ANewColor = 0x00000000);
// The same on a whole bitmap; false when it could not be locked (nothing changed).
bool CutOut(TGPBitmap& ABitmap, ARGB ABackground, const TCutOutOptions& AOptions, ARGB ANewColor = 0x00000000);
// The background the cut-out takes: the bottom-left pixel; 0 for an empty bitmap.
ARGB CutBackground(TGPBitmap& ABitmap);

// A copy mirrored left to right and/or top to bottom; nullptr when out of memory or unreadable.
std::unique_ptr<TGPBitmap> MirroredCopy(TGPBitmap& ABitmap, bool AHolz, bool AVert);
// A copy scaled down (box filter) so that it has at most AMaxPixels pixels, or a plain copy
// when it is that small already.
std::unique_ptr<TGPBitmap> ReducedCopy(TGPBitmap& ABitmap, int64_t AMaxPixels);

// The smallest rectangle holding every pixel with alpha above 0; empty when there is none.
TRect OpaqueBounds(TGPBitmap& ABitmap);
// The pixels of ARect (inside the bitmap) as a new bitmap.
std::unique_ptr<TGPBitmap> CroppedCopy(TGPBitmap& ABitmap, const TRect& ARect);

}  // namespace ka
