// The colour replacement: its pixel loops, and the recolour's render of a picture shown at its own
// size, which reads the picture once and writes the result once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/Bands.h"
#include "components/kaContainerPanel.h"
#include "components/kaGPResizeImage.h"
#include "platform/GdiPlus.h"

namespace ka {

namespace recolour {

// Four pixels in one vector register: SSE2, which every x86-64 has, or the compiler's generic
// vectors elsewhere. Written out rather than left to the compiler's vectoriser, which at -O2
// leaves a loop of unknown length scalar.
typedef uint32_t TPixels4 __attribute__((vector_size(16)));

// The loops have internal linkage: the benchmarks compile them a second time at -O2.
[[gnu::always_inline]] static inline TPixels4 Load4(const uint32_t* APixels) {
  TPixels4 v;
  std::memcpy(&v, APixels, sizeof v);
  return v;
}

[[gnu::always_inline]] static inline void Store4(uint32_t* APixels, TPixels4 AValue) {
  std::memcpy(APixels, &AValue, sizeof AValue);
}

// Every pixel equal to AOld in all 32 bits becomes ANew; ASrc may be ADst.
static inline void ReplaceColor(const uint32_t* ASrc, uint32_t* ADst, size_t ACount, uint32_t AOld, uint32_t ANew) {
  const TPixels4 oldColor = TPixels4{} + AOld, newColor = TPixels4{} + ANew;
  size_t i = 0;
  for (; i + 4 <= ACount; i += 4) {
    const TPixels4 c = Load4(ASrc + i);
    const TPixels4 hit = (TPixels4)(c == oldColor);
    Store4(ADst + i, (c & ~hit) | (newColor & hit));
  }
  for (; i < ACount; ++i) ADst[i] = ASrc[i] == AOld ? ANew : ASrc[i];
}

// A row of a picture put onto transparent black as the drawing does it (an opaque pixel as it is,
// a fully transparent one as transparent black) with AOld replaced by ANew on the way. True when a
// partly transparent pixel was met: the drawing blends those, so the row is not what it shows.
static inline bool PutOverClearReplacing(const uint32_t* ASrc, uint32_t* ADst, size_t ACount, uint32_t AOld,
                                         uint32_t ANew) {
  const TPixels4 oldColor = TPixels4{} + AOld, newColor = TPixels4{} + ANew;
  const TPixels4 zero = {};
  TPixels4 partial = {};
  size_t i = 0;
  for (; i + 4 <= ACount; i += 4) {
    const TPixels4 c = Load4(ASrc + i);
    const TPixels4 alpha = c >> 24;
    // Alpha 0 and 255 are the two values for which alpha + 1 has no bit in 0xFE.
    partial |= (alpha + 1) & 0xFEu;
    const TPixels4 shown = c & (TPixels4)(alpha != zero);
    const TPixels4 hit = (TPixels4)(shown == oldColor);
    Store4(ADst + i, (shown & ~hit) | (newColor & hit));
  }
  uint32_t rest = partial[0] | partial[1] | partial[2] | partial[3];
  for (; i < ACount; ++i) {
    const uint32_t c = ASrc[i], alpha = c >> 24;
    rest |= (alpha + 1) & 0xFEu;
    const uint32_t shown = alpha ? c : 0u;
    ADst[i] = shown == AOld ? ANew : shown;
  }
  return rest != 0;
}

// ReplaceColor over the whole bitmap, on bands of rows side by side; false when the bitmap cannot
// be locked.
static inline bool ReplaceInBitmap(TGPBitmap* ABitmap, uint32_t AOld, uint32_t ANew) {
  if (!ABitmap) return false;
  const int w = static_cast<int>(ABitmap->GetWidth());
  const int h = static_cast<int>(ABitmap->GetHeight());
  TBitmapData data;
  if (ABitmap->LockBits(TGPRect(0, 0, w, h), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, data) !=
      Ok)
    return false;
  ForBands(h, size_t(w) * size_t(h), [&](int Y0, int Y1) {
    for (int y = Y0; y < Y1; ++y) {
      auto* px = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride);
      ReplaceColor(px, px, size_t(w), AOld, ANew);
    }
  });
  ABitmap->UnlockBits(data);
  return true;
}

}  // namespace recolour

// Every pixel of the bitmap equal to AOldColor (all 32 bits) becomes ANewColor, in one pass
// (recolour::ReplaceInBitmap); false when the bitmap cannot be locked.
bool ReplaceColorInBitmap(TGPBitmap* ABitmap, ARGB AOldColor, ARGB ANewColor);

// AElement's picture as the recolour renders it, at its size at zoom 100, mirrored as shown, over
// transparent black, with the colour of its bottom-left pixel replaced by ANewColor; AOldColor
// gets that colour. Done in one pass from the picture when the element shows it at its own size;
// otherwise the element is rendered and then recoloured. Nullptr when the render does not fit in
// memory (or the size is empty).
std::unique_ptr<TGPBitmap> RecolouredRender(TkaContainerPanel* AContainer, TkaGPResizeImage* AElement,
                                            ARGB ANewColor, ARGB& AOldColor);

}  // namespace ka
