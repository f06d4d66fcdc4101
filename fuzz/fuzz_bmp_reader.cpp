// The framework bitmap's BMP reader on arbitrary bytes. Whatever it accepts must also survive a
// write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Graphics.h"

namespace {

uint32_t U32(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

// RLE data of a few bytes may describe a picture of up to the size limit; such inputs only spend
// the search's time on filling memory, so they are left out.
bool HugeRle(const uint8_t* AData, size_t ASize) {
  if (ASize < 34 || U32(AData + 14) < 40) return false;
  uint32_t compression = U32(AData + 30);
  if (compression != 1 && compression != 2 && compression != 4) return false;
  int64_t w = int32_t(U32(AData + 18)), h = int32_t(U32(AData + 22));
  return std::abs(w * h) > (int64_t(1) << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (HugeRle(AData, ASize)) return 0;
  ka::TBytesStream s(std::vector<uint8_t>(AData, AData + ASize));
  ka::TBitmap b;
  try {
    b.LoadFromStream(s);
  } catch (const ka::EInvalidGraphic&) {
    return 0;
  } catch (const ka::EOutOfResources&) {
    return 0;
  }
  if (s.Position() < 0 || s.Position() > s.Size()) std::abort();
  // Huge pictures that a few RLE bytes can describe are legitimate; writing them back only slows
  // the search down.
  if (b.Empty() || int64_t(b.Width()) * b.Height() > (int64_t(1) << 22)) return 0;

  ka::TBytesStream out;
  b.SaveToStream(out);
  out.SetPosition(0);
  ka::TBitmap again;
  again.LoadFromStream(out);  // our own file: must not raise
  if (again.Width() != b.Width() || again.Height() != b.Height()) std::abort();
  bool keepsFourth = b.PixelFormat() == ka::pf32bit;
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* p = b.ScanLine(y);
    const uint8_t* q = again.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      if (std::memcmp(p + 4 * x, q + 4 * x, 3) != 0) std::abort();
      if (keepsFourth ? p[4 * x + 3] != q[4 * x + 3] : q[4 * x + 3] != 0xFF) std::abort();
    }
  }
  return 0;
}
