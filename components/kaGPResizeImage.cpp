#include "components/kaGPResizeImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace ka {

uint64_t TkaGPPicture::Bytes() const {
  uint64_t n = Stream ? Stream->Bytes().capacity() : 0;
  if (Bitmap) n += Bitmap->HeldBytes();
  return n;
}

TkaGPResizeImage::TkaGPResizeImage(TComponent* AOwner)
    : TkaBaseDragResize(AOwner), FPicture(std::make_shared<TkaGPPicture>()) {
  FPicture->Bitmap = std::make_unique<TGPBitmap>();
}

TkaGPResizeImage::~TkaGPResizeImage() = default;

void TkaGPResizeImage::LoadFromFile(const String& AFilePath) {
  FImageFilePath = AFilePath;
  // A picture of its own: the one shown so far may be kept by others.
  FPicture = std::make_shared<TkaGPPicture>();
  PictureChanged();
  FPicture->Stream->LoadFromFile(FImageFilePath);  // EFOpenError leaves us without a bitmap

  TBmpReading reading;
  {
    TStreamAdapter adapter(FPicture->Stream.get(), soReference);
    FPicture->Bitmap = std::make_unique<TGPBitmap>(&adapter, reading);
  }
  RestoreBmpAlpha(reading);
  SetBounds(0, 0, static_cast<int>(Bitmap()->GetWidth()), static_cast<int>(Bitmap()->GetHeight()));
}

void TkaGPResizeImage::LoadFromBytes(std::vector<uint8_t> ABytes) {
  FImageFilePath.clear();
  FPicture = std::make_shared<TkaGPPicture>();
  PictureChanged();
  FPicture->Stream = std::make_unique<TBytesStream>(std::move(ABytes));
  TBmpReading reading;
  {
    TStreamAdapter adapter(FPicture->Stream.get(), soReference);
    FPicture->Bitmap = std::make_unique<TGPBitmap>(&adapter, reading);
  }
  RestoreBmpAlpha(reading);
  SetBounds(0, 0, static_cast<int>(Bitmap()->GetWidth()), static_cast<int>(Bitmap()->GetHeight()));
}

void TkaGPResizeImage::RestoreBmpAlpha(const TBmpReading& AReading) {
  // Decided by content, not by the file name: only a BMP can carry a fourth byte that the
  // decoder may have misread as alpha.
  TBytesStream& stream = *FPicture->Stream;
  const std::vector<uint8_t>& bytes = stream.Bytes();
  if (bytes.size() < 2 || bytes[0] != 0x42 || bytes[1] != 0x4D) return;

  stream.SetPosition(0);
  // The decode read these bytes with the framework's BMP reader and told its verdict, the depth
  // and the fourth bytes, so the file is not read a second time.
  if (AReading.Read && AReading.Offset == 0) {
    if (AReading.Error) std::rethrow_exception(AReading.Error);
    stream.SetPosition(static_cast<int64_t>(AReading.End));
    if (AReading.Format == pf32bit) CopyAlphaChannel(Bitmap(), PixelFormat32bppARGB, nullptr);
    return;
  }
  TBitmap bmp;  // freed on every path, also when the reader raises
  bmp.LoadFromStream(stream);
  if (bmp.PixelFormat() == pf32bit) CopyAlphaChannel(Bitmap(), PixelFormat32bppARGB, &bmp);
}

bool TkaGPResizeImage::CopyAlphaChannel(TGPBitmap* ADestBitmap, PixelFormat APixelFormat, TBitmap* ASrcBitmap) {
  if (!ADestBitmap) return false;
  const int w = static_cast<int>(ADestBitmap->GetWidth());
  const int h = static_cast<int>(ADestBitmap->GetHeight());
  TBitmapData data;
  if (ADestBitmap->LockBits(TGPRect(0, 0, w, h), ImageLockModeRead | ImageLockModeWrite, APixelFormat, data) != Ok)
    return false;

  // Should the two ever disagree on the size, stay inside both.
  const int rows = ASrcBitmap ? std::min(h, ASrcBitmap->Height()) : h;
  const int cols = ASrcBitmap ? std::min(w, ASrcBitmap->Width()) : w;
  uint8_t* destRow = static_cast<uint8_t*>(data.Scan0);
  for (int y = 0; y < rows; ++y, destRow += data.Stride) {
    const uint8_t* src = ASrcBitmap ? ASrcBitmap->ScanLine(y) : destRow;
    uint8_t* dest = destRow;
    for (int x = 0; x < cols; ++x, src += 4, dest += 4) {
      const uint8_t a = src[3];
      if (a != 0)
        dest[3] = a;
      else
        dest[3] = (src[0] | src[1] | src[2]) == 0 ? 0 : 255;
    }
  }
  ADestBitmap->UnlockBits(data);
  return true;
}

void TkaGPResizeImage::DrawRoutine(TCanvas* ACanvas, TGPBitmap* AGPBitmap, int AOffsetX, int AOffsetY) {
  TkaBaseDragResize::DrawRoutine(ACanvas, AGPBitmap, AOffsetX, AOffsetY);
  TGPBitmap* picture = ACanvas && FPreview ? FPreview.get() : Bitmap();
  if (!picture) return;

  std::unique_ptr<TGPGraphics> graphics;
  if (ACanvas)
    graphics = std::make_unique<TGPGraphics>(ACanvas->Handle());
  else if (AGPBitmap)
    graphics = std::make_unique<TGPGraphics>(AGPBitmap);
  else
    return;

  std::unique_ptr<TGPImageAttributes> attributes;
  if (AntiAliasing()) {
    // Edge samples mirror inwards, so a scaled picture gets no transparent fringe.
    attributes = std::make_unique<TGPImageAttributes>();
    attributes->SetWrapMode(WrapModeTileFlipXY, 0xFF000000, false);
  } else {
    graphics->SetInterpolationMode(InterpolationModeNearestNeighbor);
  }
  graphics->SetPixelOffsetMode(PixelOffsetModeHalf);
  graphics->DrawImage(picture, TGPRect(DrawLeft(), DrawTop(), DrawWidth(), DrawHeight()), 0, 0,
                      static_cast<int>(picture->GetWidth()), static_cast<int>(picture->GetHeight()), UnitPixel,
                      attributes.get());
}

bool TkaGPResizeImage::CoversOpaquely(const TRect& AArea) const {
  if (!Bitmap() || AArea.IsEmpty() || AArea.Left < 0 || AArea.Top < 0 || AArea.Right > Width() ||
      AArea.Bottom > Height() || FPreview)
    return false;
  return PictureOpaque();
}

bool TkaGPResizeImage::PictureOpaque() const {
  if (FOpacity != TOpacity::Unknown) return FOpacity == TOpacity::Opaque;
  // The imaging layer's own verdict, which its drawing keeps too: the pixels are read once.
  FOpacity = Bitmap()->IsOpaque() ? TOpacity::Opaque : TOpacity::Translucent;
  return FOpacity == TOpacity::Opaque;
}

std::unique_ptr<TGPBitmap> TkaGPResizeImage::GPBitmap() const {
  TGPBitmap* picture = Bitmap();
  if (!picture) return nullptr;
  std::unique_ptr<TGPBitmap> clone = picture->Clone();
  // An empty bitmap object has no image to clone; its copy is another empty one.
  if (!clone && picture->GetWidth() == 0 && picture->GetHeight() == 0) clone = std::make_unique<TGPBitmap>();
  return clone;
}

void TkaGPResizeImage::SetGPBitmap(TGPBitmap* Value) {
  if (!Value) return;
  // Cloned before the old bitmap goes, so a clone that fails leaves the element as it was.
  std::unique_ptr<TGPBitmap> clone = Value->Clone();
  if (!clone) return;
  ReplaceBitmap(std::move(clone));
}

void TkaGPResizeImage::TakeGPBitmap(std::unique_ptr<TGPBitmap> Value) {
  if (Value) ReplaceBitmap(std::move(Value));
}

void TkaGPResizeImage::ReplaceBitmap(std::unique_ptr<TGPBitmap> ABitmap) {
  TGPBitmap* old = Bitmap();
  const bool wasEmpty = !old || (old->GetWidth() == 0 && old->GetHeight() == 0);
  // The old picture (and the file bytes it read from) goes unless someone else keeps it.
  auto picture = std::make_shared<TkaGPPicture>();
  picture->Bitmap = std::move(ABitmap);
  FPicture = std::move(picture);
  PictureChanged();
  // The given bitmap already shows the picture the way round it is to appear.
  ResetInverseDisp();
  if (wasEmpty)
    SetBounds(Left(), Top(), static_cast<int>(Bitmap()->GetWidth()), static_cast<int>(Bitmap()->GetHeight()));
  else
    SetBounds(Left(), Top(), Width(), Height());
  Invalidate();
}

void TkaGPResizeImage::SetPreview(std::unique_ptr<TGPBitmap> APreview) {
  if (!APreview && !FPreview) return;
  FPreview = std::move(APreview);
  Invalidate();
}

void TkaGPResizeImage::SetSharedPicture(std::shared_ptr<TkaGPPicture> APicture) {
  if (APicture == FPicture) return;
  if (!APicture) APicture = std::make_shared<TkaGPPicture>();
  FPicture = std::move(APicture);
  PictureChanged();
  Invalidate();
}

}  // namespace ka
