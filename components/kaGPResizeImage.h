// The element that shows a picture: a file copy in memory, the decoded ARGB bitmap, and
// scaled, mirrored drawing onto a canvas or into another bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/kaBaseDragResize.h"
#include "platform/Classes.h"
#include "platform/GdiPlus.h"
#include "platform/Graphics.h"

namespace ka {

// A decoded picture with the file bytes its bitmap may read from. The element and whoever keeps
// it to show it again later (an undo history) share it; once shown it is never changed in place.
struct TkaGPPicture {
  // Declared first, freed last: the bitmap may read from these bytes for its whole life.
  std::unique_ptr<TBytesStream> Stream = std::make_unique<TBytesStream>();
  std::unique_ptr<TGPBitmap> Bitmap;
  // Memory held: the decoded pixels, any copy kept to draw them, and the file bytes.
  uint64_t Bytes() const;
};

class TkaGPResizeImage : public TkaBaseDragResize {
 public:
  explicit TkaGPResizeImage(TComponent* AOwner);
  ~TkaGPResizeImage() override;

  // Reads the whole file, decodes it and takes the picture's size at (0, 0). A file that
  // cannot be opened raises EFOpenError and leaves the element without a bitmap.
  void LoadFromFile(const String& AFilePath);
  // The same with the bytes of a picture held in memory (pasted data): decoded as a file's,
  // the alpha rule for 32-bit BMPs included, and kept as a file's are. The file path is cleared.
  // A BMP that the framework's reader rejects raises its error, as LoadFromFile does.
  void LoadFromBytes(std::vector<uint8_t> ABytes);

  void DrawRoutine(TCanvas* ACanvas, TGPBitmap* AGPBitmap, int AOffsetX, int AOffsetY) override;
  // The picture is stretched over the whole element: an opaque one covers all of it.
  bool CoversOpaquely(const TRect& AArea) const override;
  // The picture lands on the element's own area and nowhere else.
  bool PaintsInside() const override { return true; }

  // Whether the element has pixels to show: none before a load, after one that failed, or when
  // the file was no picture it could decode.
  bool HasPicture() const { return Bitmap() && Bitmap()->GetWidth() > 0 && Bitmap()->GetHeight() > 0; }
  // A clone owned by the caller; nullptr when the element has no bitmap.
  std::unique_ptr<TGPBitmap> GPBitmap() const;
  // Takes a clone of Value (the caller keeps its own); nullptr is ignored.
  void SetGPBitmap(TGPBitmap* Value);
  // As SetGPBitmap, but takes Value itself (unlocked) instead of a clone of it: for a caller that
  // has no further use for its bitmap, which saves a copy of the whole picture.
  void TakeGPBitmap(std::unique_ptr<TGPBitmap> Value);
  // The picture itself, not a clone, for a caller that keeps it to show it again; never null.
  std::shared_ptr<TkaGPPicture> SharedPicture() const { return FPicture; }
  // Shows APicture (shared, not cloned) with the bounds and mirroring left as they are; nullptr
  // leaves the element without a bitmap.
  void SetSharedPicture(std::shared_ptr<TkaGPPicture> APicture);

  // A picture painted on screen in place of the element's own, stretched over the element with
  // its mirroring, until the element's picture changes or nullptr takes it away. Renders into a
  // bitmap (saving, copying, recolouring) still draw the element's own picture. None by default.
  void SetPreview(std::unique_ptr<TGPBitmap> APreview);
  TGPBitmap* Preview() const { return FPreview.get(); }

 private:
  void RestoreBmpAlpha(const TBmpReading& AReading);
  // ASrcBitmap null: the fourth bytes are those the decode left in ADestBitmap's alpha bytes.
  bool CopyAlphaChannel(TGPBitmap* ADestBitmap, PixelFormat APixelFormat, TBitmap* ASrcBitmap);
  void ReplaceBitmap(std::unique_ptr<TGPBitmap> ABitmap);

  // Whether every pixel of the bitmap has alpha 255; found at the first question after a change.
  bool PictureOpaque() const;
  void PictureChanged() {
    FOpacity = TOpacity::Unknown;
    FPreview.reset();
  }
  enum class TOpacity { Unknown, Opaque, Translucent };
  mutable TOpacity FOpacity = TOpacity::Unknown;

  TGPBitmap* Bitmap() const { return FPicture->Bitmap.get(); }

  String FImageFilePath;
  // Replaced, never changed, when the element shows another picture: others may share it.
  std::shared_ptr<TkaGPPicture> FPicture;
  std::unique_ptr<TGPBitmap> FPreview;
};

}  // namespace ka
