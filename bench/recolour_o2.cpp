// ChangeColor's work, its loop compiled at -O2 (bench/CMakeLists.txt), where the compiler's own
// vectoriser leaves a loop of unknown length scalar: the loop must keep its speed there too.
#include "app/Bands.h"
#include "app/Recolour.h"

namespace ka::bench {

bool ReplaceColorAtO2(TGPBitmap* ABitmap, ARGB AOldColor, ARGB ANewColor) {
  const int w = static_cast<int>(ABitmap->GetWidth()), h = static_cast<int>(ABitmap->GetHeight());
  TBitmapData data;
  if (ABitmap->LockBits(TGPRect(0, 0, w, h), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, data) !=
      Ok)
    return false;
  ForBands(h, size_t(w) * size_t(h), [&](int Y0, int Y1) {
    for (int y = Y0; y < Y1; ++y) {
      auto* px = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride);
      recolour::ReplaceColor(px, px, size_t(w), AOldColor, ANewColor);
    }
  });
  ABitmap->UnlockBits(data);
  return true;
}

}  // namespace ka::bench
