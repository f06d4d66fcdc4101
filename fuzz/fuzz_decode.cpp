// Decoding arbitrary bytes through the imaging services, then locking, sampling and drawing
// whatever was decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/claimed_size.h"
#include "platform/GdiPlus.h"
#include "platform/testing/TestDriver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ka::test::EnsureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ka::fuzz::TooBigToFuzz(AData, ASize)) return 0;
  // A GIF our reader takes must give the toolkit's reader's picture exactly.
  if (ASize >= 3 && AData[0] == 'G' && AData[1] == 'I' && AData[2] == 'F') {
    const ka::test::TGifDecodes both = ka::test::DecodeGifBothWays(std::vector<uint8_t>(AData, AData + ASize));
    if (both.Own && (both.OwnWidth != both.ToolkitWidth || both.OwnHeight != both.ToolkitHeight ||
                     both.OwnPixels != both.ToolkitPixels))
      std::abort();
  }
  ka::TBytesStream s(std::vector<uint8_t>(AData, AData + ASize));
  ka::TStreamAdapter adapter(&s, ka::soReference);
  ka::TGPBitmap b(&adapter);
  if (b.GetLastStatus() != ka::Ok) std::abort();  // undecodable input gives an empty bitmap, Ok
  int w = int(b.GetWidth()), h = int(b.GetHeight());
  if (w == 0 || h == 0) return 0;
  if (!ka::ImageSizeAllowed(w, h)) std::abort();

  ka::TBitmapData d;
  if (b.LockBits(ka::TGPRect(0, 0, w, h), ka::ImageLockModeRead, ka::PixelFormat32bppARGB, d) != ka::Ok) std::abort();
  volatile uint8_t sink = static_cast<const uint8_t*>(d.Scan0)[(h - 1) * d.Stride + 4 * (w - 1) + 3];
  (void)sink;
  b.UnlockBits(d);

  ka::TGPBitmap target(16, 16);
  ka::TGPGraphics g(&target);
  g.SetPixelOffsetMode(ka::PixelOffsetModeHalf);
  g.DrawImage(&b, ka::TGPRect(15, 0, -13, 11), 0, 0, w, h, ka::UnitPixel);
  return 0;
}
