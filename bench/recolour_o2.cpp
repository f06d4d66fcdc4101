// The colour replacement's loop compiled at -O2 (bench/CMakeLists.txt), where the compiler's own
// vectoriser leaves a loop of unknown length scalar: the loop must keep its speed there too.
#include "app/Recolour.h"

namespace ka::bench {

bool ReplaceColorAtO2(TGPBitmap* ABitmap, ARGB AOldColor, ARGB ANewColor) {
  const int w = static_cast<int>(ABitmap->GetWidth()), h = static_cast<int>(ABitmap->GetHeight());
  TBitmapData data;
  if (ABitmap->LockBits(TGPRect(0, 0, w, h), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, data) !=
      Ok)
    return false;
  auto* row = static_cast<uint8_t*>(data.Scan0);
  for (int y = 0; y < h; ++y, row += data.Stride) {
    auto* px = reinterpret_cast<uint32_t*>(row);
    recolour::ReplaceColor(px, px, size_t(w), AOldColor, ANewColor);
  }
  ABitmap->UnlockBits(data);
  return true;
}

}  // namespace ka::bench
