#include "app/Recolour.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "app/Bands.h"

namespace ka {

namespace {

// A locked pixel is the bytes B, G, R, A: on a little-endian machine one 32-bit load gives
// 0xAARRGGBB directly.
static_assert(std::endian::native == std::endian::little);

// The picture put 1:1 into ATarget (as created: transparent black), mirrored as asked, recoloured
// on the way: what the drawing puts there followed by the replacement, in one pass. False, with
// ATarget transparent black again, when the picture has a partly transparent pixel (the drawing
// blends those) or a bitmap cannot be locked.
bool RecolourOnto(TGPBitmap& APicture, TGPBitmap& ATarget, bool AFlipX, bool AFlipY, ARGB ANewColor,
                  ARGB& AOldColor) {
  const int w = static_cast<int>(ATarget.GetWidth()), h = static_cast<int>(ATarget.GetHeight());
  TBitmapData in, out;
  if (APicture.LockBits(TGPRect(0, 0, w, h), ImageLockModeRead, PixelFormat32bppARGB, in) != Ok) return false;
  if (ATarget.LockBits(TGPRect(0, 0, w, h), ImageLockModeWrite, PixelFormat32bppARGB, out) != Ok) {
    APicture.UnlockBits(in);
    return false;
  }
  auto sourceRow = [&](int AY) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(in.Scan0) +
                                             std::ptrdiff_t(AFlipY ? h - 1 - AY : AY) * in.Stride);
  };
  auto targetRow = [&](int AY) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out.Scan0) + std::ptrdiff_t(AY) * out.Stride);
  };
  // The shown bottom-left pixel, as the drawing puts it.
  const uint32_t corner = sourceRow(h - 1)[AFlipX ? w - 1 : 0];
  AOldColor = corner >> 24 ? corner : 0u;
  const ARGB oldColor = AOldColor;
  // Bands side by side: a fresh bitmap's pages are cleared by the system as they are first
  // written, which costs about as much as the pass itself.
  std::atomic<bool> blended{false};
  ForBands(h, size_t(w) * size_t(h), [&](int Y0, int Y1) {
    for (int y = Y0; y < Y1 && !blended.load(std::memory_order_relaxed); ++y) {
      uint32_t* row = targetRow(y);
      if (recolour::PutOverClearReplacing(sourceRow(y), row, size_t(w), oldColor, ANewColor))
        blended.store(true, std::memory_order_relaxed);
      else if (AFlipX)
        std::reverse(row, row + w);
    }
  });
  const bool done = !blended.load();
  if (!done)
    for (int y = 0; y < h; ++y) std::fill_n(targetRow(y), w, 0u);
  ATarget.UnlockBits(out);
  APicture.UnlockBits(in);
  return done;
}

}  // namespace

bool ReplaceColorInBitmap(TGPBitmap* ABitmap, ARGB AOldColor, ARGB ANewColor) {
  return recolour::ReplaceInBitmap(ABitmap, AOldColor, ANewColor);
}

std::unique_ptr<TGPBitmap> RecolouredRender(TkaContainerPanel* AContainer, TkaGPResizeImage* AElement,
                                            ARGB ANewColor, ARGB& AOldColor) {
  const TRect r = AContainer->UnzoomedBounds(AElement);
  const int w = r.Width(), h = r.Height();
  if (w <= 0 || h <= 0) return nullptr;
  // Shared, so that it stays while it is read.
  const std::shared_ptr<TkaGPPicture> picture = AElement->SharedPicture();
  TGPBitmap* source = picture->Bitmap.get();
  const bool ownSize =
      AElement->HasPicture() && int(source->GetWidth()) == w && int(source->GetHeight()) == h;
  std::unique_ptr<TGPBitmap> bitmap;
  if (ownSize) {
    bitmap = std::make_unique<TGPBitmap>(w, h, PixelFormat32bppARGB);
    if (bitmap->GetLastStatus() != Ok || !bitmap->Native()) return nullptr;
    // Mirrored as the element draws itself.
    const bool flipX = AElement->InverseDisp() && AElement->InverseHolz();
    const bool flipY = AElement->InverseDisp() && AElement->InverseVert();
    if (RecolourOnto(*source, *bitmap, flipX, flipY, ANewColor, AOldColor)) return bitmap;
    // The drawing's own blend, into the same bitmap.
    AElement->DrawRoutineAtSize(bitmap.get(), 0, 0, w, h, AContainer->UnzoomedAntiAliasing(AElement));
  } else {
    bitmap = AContainer->GPBitmapUnzoomed(AElement);
    if (!bitmap) return nullptr;
  }
  AOldColor = 0;
  bitmap->GetPixel(0, h - 1, AOldColor);
  ReplaceColorInBitmap(bitmap.get(), AOldColor, ANewColor);
  return bitmap;
}

}  // namespace ka
