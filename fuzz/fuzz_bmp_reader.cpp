// The framework bitmap's BMP reader on arbitrary bytes. Whatever it accepts must also survive a
// write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/claimed_size.h"
#include "platform/Graphics.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ka::fuzz::TooBigToFuzz(AData, ASize)) return 0;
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
