// ChangeColor's work (recolour::ReplaceInBitmap) compiled at -O2 (bench/CMakeLists.txt), where the
// compiler's own vectoriser leaves a loop of unknown length scalar: it must keep its speed there
// too.
#include "app/Recolour.h"

namespace ka::bench {

bool ReplaceColorAtO2(TGPBitmap* ABitmap, ARGB AOldColor, ARGB ANewColor) {
  return recolour::ReplaceInBitmap(ABitmap, AOldColor, ANewColor);
}

}  // namespace ka::bench
