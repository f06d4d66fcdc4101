/*
 * Draws the elements from SelectedOrFirst() as a small thumbnail and offers them for dragging as
 * PNG data or a file. Signature() turns what is shown into numbers; Refresh() redraws when they
 * differ from the last drawing's, and File() uses them to decide whether its last file still fits.
 * Starting a drag only hands over callbacks, so the full picture is rendered when Png() or File()
 * runs. The temporary folder is made by File() when first needed and removed by the destructor.
 */
#include "app/DragOut.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/PictureTransfer.h"
#include "app/Steer.h"
#include "components/kaGPResizeImage.h"
#include "platform/Files.h"
#include "platform/Translate.h"

namespace ka {

namespace {

constexpr uint32_t kLight = 0xFFD7D7D7u, kDark = 0xFFFFFFFFu;  // as the swatch's squares
constexpr int kSquare = 4;

}  // namespace

// Draw() comes last because it copies rows into the control's picture, which must already be
// 32-bit and kSize square. The drag callback keeps this pointer, so the object must outlive any
// drag the control starts.
TPictureDragOut::TPictureDragOut(TComponent* AOwner, TWinControl* AParent, TkaContainerPanel* AContainer,
                                 TShown AShown, THasShown AHasShown, TName AName)
    : FControl(new TDragSource(AOwner)), FThumb(size_t(kSize) * kSize), FContainer(AContainer), FShown(std::move(AShown)),
      FHasShown(std::move(AHasShown)),
      FName(std::move(AName)) {
  FControl->SetName("DragOut1");
  FControl->SetParent(AParent);
  FControl->SetBounds(kLeft, kTop, kSize, kSize);
  FControl->SetHint(Tr("Drag the picture into another program or a folder"));
  FControl->SetCursor(crHandPoint);
  FControl->OnStartDrag = [this](TDragData& AData) { return StartDrag(AData); };
  FControl->Picture()->SetPixelFormat(pf32bit);
  FControl->Picture()->SetSize(kSize, kSize);
  Draw();
}

TPictureDragOut::~TPictureDragOut() {
  if (FTempDir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(FTempDir, ec);
}

// Seven numbers per element: its address, its picture's address, position, size and mirroring. No
// pixels are read, so a huge picture costs no more to compare. The mirroring packs three flags:
// InverseDisp with InverseVert gives 4 + 0 + 1 = 5.
std::vector<uintptr_t> TPictureDragOut::Signature() const {
  std::vector<uintptr_t> s;
  for (TkaBaseDragResize* e : SelectedOrFirst(FContainer)) {
    auto* image = dynamic_cast<TkaGPResizeImage*>(e);
    s.insert(s.end(), {reinterpret_cast<uintptr_t>(e), reinterpret_cast<uintptr_t>(image ? image->SharedPicture().get() : nullptr),
                       uintptr_t(e->Left()), uintptr_t(e->Top()), uintptr_t(e->Width()), uintptr_t(e->Height()),
                       uintptr_t(e->InverseDisp() * 4 + e->InverseHolz() * 2 + e->InverseVert())});
  }
  return s;
}

void TPictureDragOut::Refresh() {
  if (Signature() != FDrawn) Draw();
}

void TPictureDragOut::Draw() {
  FDrawn = Signature();
  const std::vector<TkaBaseDragResize*> shown = SelectedOrFirst(FContainer);
  // The tool bar's face around the picture.
  const uint32_t face = ColorToARGB(ColorToRGB(FControl->Parent() ? FControl->Parent()->Color() : clBtnFace));
  // The shown elements' union, fitted into the box, centred.
  TRect all;
  // The first element with a size replaces the initial rectangle instead of joining it, which
  // could stretch the union.
  bool any = false;
  for (TkaBaseDragResize* e : shown)
    if (e->Width() > 0 && e->Height() > 0) {
      const TRect r = e->BoundsRect();
      all = any ? TRect(std::min(all.Left, r.Left), std::min(all.Top, r.Top), std::max(all.Right, r.Right),
                        std::max(all.Bottom, r.Bottom))
                : r;
      any = true;
    }
  const double w = any ? all.Right - all.Left : 1, h = any ? all.Bottom - all.Top : 1;
  // The smaller ratio keeps the proportions: a 200 x 100 union gives 0.14, so 28 x 14 pixels at
  // (0, 7). A very thin union still gets one pixel; with nothing to show, the whole box takes the
  // face colour.
  const double scale = std::min(kSize / w, kSize / h);
  const int pw = any ? std::max(1, int(w * scale + 0.5)) : 0, ph = any ? std::max(1, int(h * scale + 0.5)) : 0;
  const int px = (kSize - pw) / 2, py = (kSize - ph) / 2;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool inside = x >= px && x < px + pw && y >= py && y < py + ph;
      FThumb[size_t(y) * kSize + x] = !inside ? face : (((x - px) / kSquare + (y - py) / kSquare) % 2 == 0 ? kLight : kDark);
    }
  // Each thumbnail pixel averages a grid of samples of the pictures under it, blended over what is
  // there: a few thousand reads, however large the picture (a scaled drawing of a huge picture
  // would first convert all of it).
  constexpr int kSamples = 4;
  for (TkaBaseDragResize* e : shown) {
    auto* image = dynamic_cast<TkaGPResizeImage*>(e);
    if (!any || !image || e->Width() <= 0 || e->Height() <= 0) continue;
    TGPBitmap* bitmap = image->SharedPicture()->Bitmap.get();
    if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0) continue;
    const int bw = int(bitmap->GetWidth()), bh = int(bitmap->GetHeight());
    TBitmapData d;
    if (bitmap->LockBits(TGPRect(0, 0, bw, bh), ImageLockModeRead, PixelFormat32bppARGB, d) != Ok) continue;
    const bool holz = e->InverseDisp() && e->InverseHolz(), vert = e->InverseDisp() && e->InverseVert();
    // The element's place in the thumbnail, in thumbnail pixels (not rounded).
    const double l = px + (e->Left() - all.Left) * scale, t = py + (e->Top() - all.Top) * scale;
    const double ew = e->Width() * scale, eh = e->Height() * scale;
    for (int y = std::max(0, int(t)); y < std::min(kSize, int(std::ceil(t + eh))); ++y)
      for (int x = std::max(0, int(l)); x < std::min(kSize, int(std::ceil(l + ew))); ++x) {
        uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
        for (int j = 0; j < kSamples; ++j)
          for (int i = 0; i < kSamples; ++i) {
            const double u = (x + (i + 0.5) / kSamples - l) / ew, v = (y + (j + 0.5) / kSamples - t) / eh;
            if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
            // Mirroring turns u = 0 into 1, which times a width of 100 is 100; the limit brings it
            // back to the last column, 99.
            const int sx = std::min(bw - 1, int((holz ? 1 - u : u) * bw)), sy = std::min(bh - 1, int((vert ? 1 - v : v) * bh));
            const uint32_t c = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(d.Scan0) + sy * d.Stride)[sx];
            const uint32_t a = c >> 24;
            // Colours weighted by their alpha, so that transparent pixels lend no colour.
            sum[0] += ((c >> 16) & 0xFF) * a;
            sum[1] += ((c >> 8) & 0xFF) * a;
            sum[2] += (c & 0xFF) * a;
            sum[3] += a;
            ++n;
          }
        // Without samples, or with only transparent ones, the pixel keeps what is there; this also
        // rules out a division by zero below.
        if (n == 0 || sum[3] == 0) continue;
        uint32_t& out = FThumb[size_t(y) * kSize + x];
        // n counts only samples inside the element, so a pixel on its edge is not faded. With 8
        // opaque and 8 transparent samples, (2040 + 8) / 16 gives 128.
        const uint32_t alpha = (sum[3] + n / 2) / n;  // the samples' mean alpha
        auto mix = [&](int AShift, uint32_t ASum) {
          // Dividing by the alpha sum undoes the weighting: 8 opaque samples of red 255 among 8
          // transparent ones give 255 again, which at alpha 128 over 215 becomes 235.
          const uint32_t over = (ASum + sum[3] / 2) / sum[3], under = (out >> AShift) & 0xFF;
          return ((over * alpha + under * (255 - alpha) + 127) / 255) << AShift;
        };
        out = 0xFF000000u | mix(16, sum[0]) | mix(8, sum[1]) | mix(0, sum[2]);
      }
    bitmap->UnlockBits(d);
  }
  // Into the control's picture, which shows it opaque.
  TBitmap* out = FControl->Picture();
  for (int y = 0; y < kSize; ++y) std::memcpy(out->ScanLine(y), FThumb.data() + size_t(y) * kSize, kSize * 4);
  FControl->Invalidate();
}

bool TPictureDragOut::StartDrag(TDragData& AData) {
  // Nothing to drag: no picture, or an element without pixels.
  if (FContainer->CtrlList()->Count() == 0 || (FHasShown && !FHasShown())) return false;
  AData.Offers.push_back({"image/png", [this] { return Png(); }});
  AData.MakeFiles = [this] { return File(); };
  return true;
}

std::vector<uint8_t> TPictureDragOut::Png() {
  std::unique_ptr<TGPBitmap> shown = FShown();
  CLSID png;
  TBytesStream s;
  if (!shown || GetEncoderClsid("image/png", png) < 0 || shown->Save(s, png) != Ok) return {};
  return std::move(s.Bytes());
}

std::vector<String> TPictureDragOut::File() {
  const std::vector<uintptr_t> shows = Signature();
  // Reused only while the signature matches and the file can still be read, as it may have been
  // removed from the temporary folder meanwhile.
  if (!FFile.empty() && shows == FFileShows && ::access(FFile.c_str(), R_OK) == 0) return {FFile};
  if (FTempDir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    String dir = String(tmp && *tmp ? tmp : "/tmp") + "/kaResize-XXXXXX";
    // mkdtemp writes the unique name over the six X's in dir. FTempDir is set only on success, so
    // after a failure the next call tries again.
    if (!::mkdtemp(dir.data())) return {};
    FTempDir = dir;
  }
  std::unique_ptr<TGPBitmap> shown = FShown();
  if (!shown) return {};
  String name = FName ? FName() : String();
  if (name.empty()) name = "picture.png";
  const String path = FTempDir + "/" + name;
  WritePictureFile(*shown, path, TSaveFormat::Png);
  // Remembered only after the write: WritePictureFile() raises on failure, and a file that was not
  // written must not be offered again.
  FFile = path;
  FFileShows = shows;
  return {path};
}

}  // namespace ka
