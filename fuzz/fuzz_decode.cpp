// Decoding arbitrary bytes through the imaging services, then locking, sampling and drawing
// whatever was decoded, and writing it as PNG and reading it back. Our own GIF, JPEG and PNG
// readers are compared with the toolkit's reader on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
  // So must a JPEG or PNG that libjpeg-turbo or libspng takes, after every later step of the load.
  if (ASize >= 2 && ((AData[0] == 0xFF && AData[1] == 0xD8) || AData[0] == 0x89)) {
    const ka::test::TBothDecodes both = ka::test::DecodeJpegPngBothWays(std::vector<uint8_t>(AData, AData + ASize));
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
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    std::memcpy(pixels.data() + size_t(y) * w, static_cast<const uint8_t*>(d.Scan0) + y * d.Stride, size_t(w) * 4);
  b.UnlockBits(d);

  // Whatever decodes goes through our PNG writer and comes back exactly, alpha and the colour
  // under full transparency included.
  const ka::CLSID png{0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  ka::TBytesStream encoded;
  if (b.Save(encoded, png) != ka::Ok) std::abort();
  encoded.SetPosition(0);
  ka::TStreamAdapter back(&encoded, ka::soReference);
  ka::TGPBitmap again(&back);
  if (int(again.GetWidth()) != w || int(again.GetHeight()) != h) std::abort();
  if (again.LockBits(ka::TGPRect(0, 0, w, h), ka::ImageLockModeRead, ka::PixelFormat32bppARGB, d) != ka::Ok)
    std::abort();
  for (int y = 0; y < h; ++y)
    if (std::memcmp(pixels.data() + size_t(y) * w, static_cast<const uint8_t*>(d.Scan0) + y * d.Stride,
                    size_t(w) * 4) != 0)
      std::abort();
  again.UnlockBits(d);

  ka::TGPBitmap target(16, 16);
  ka::TGPGraphics g(&target);
  g.SetPixelOffsetMode(ka::PixelOffsetModeHalf);
  g.DrawImage(&b, ka::TGPRect(15, 0, -13, 11), 0, 0, w, h, ka::UnitPixel);
  return 0;
}
