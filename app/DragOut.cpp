#include "app/DragOut.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/PictureTransfer.h"
#include "components/kaGPResizeImage.h"
#include "platform/Files.h"
#include "platform/Translate.h"

namespace ka {

namespace {

// The elements shown: the selected ones, or else the first, in list order.
std::vector<TkaBaseDragResize*> ShownElements(TkaContainerPanel* AContainer) {
  std::vector<TkaBaseDragResize*> out;
  TkaCtrlList* list = AContainer->CtrlList();
  for (TkaBaseDragResize* e : *list)
    if (list->SelCount() == 0 || e->Selected()) {
      out.push_back(e);
      if (list->SelCount() == 0) break;
    }
  return out;
}

constexpr uint32_t kLight = 0xFFD7D7D7u, kDark = 0xFFFFFFFFu;  // as the swatch's squares
constexpr int kSquare = 4;

}  // namespace

TPictureDragOut::TPictureDragOut(TComponent* AOwner, TWinControl* AParent, TkaContainerPanel* AContainer,
                                 TShown AShown, TName AName)
    : FControl(new TDragSource(AOwner)), FThumb(size_t(kSize) * kSize), FContainer(AContainer), FShown(std::move(AShown)), FName(std::move(AName)) {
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

std::vector<uintptr_t> TPictureDragOut::Signature() const {
  std::vector<uintptr_t> s;
  for (TkaBaseDragResize* e : ShownElements(FContainer)) {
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
  const std::vector<TkaBaseDragResize*> shown = ShownElements(FContainer);
  GpBitmap* native = nullptr;
  if (GdipCreateBitmapFromScan0(kSize, kSize, kSize * 4, PixelFormat32bppARGB,
                                reinterpret_cast<uint8_t*>(FThumb.data()), &native) != Ok)
    return;
  TGPBitmap thumb(native);
  TBitmapData d;
  if (thumb.LockBits(TGPRect(0, 0, kSize, kSize), ImageLockModeWrite, PixelFormat32bppARGB, d) != Ok) return;
  // The tool bar's face around the picture.
  const uint32_t face = ColorToARGB(ColorToRGB(FControl->Parent() ? FControl->Parent()->Color() : clBtnFace));
  // The shown elements' union, fitted into the box, centred.
  TRect all;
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
  const double scale = std::min(kSize / w, kSize / h);
  const int pw = any ? std::max(1, int(w * scale + 0.5)) : 0, ph = any ? std::max(1, int(h * scale + 0.5)) : 0;
  const int px = (kSize - pw) / 2, py = (kSize - ph) / 2;
  for (int y = 0; y < kSize; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.Scan0) + y * d.Stride);
    for (int x = 0; x < kSize; ++x) {
      const bool inside = x >= px && x < px + pw && y >= py && y < py + ph;
      row[x] = !inside ? face : (((x - px) / kSquare + (y - py) / kSquare) % 2 == 0 ? kLight : kDark);
    }
  }
  thumb.UnlockBits(d);
  if (any) {
    TGPGraphics g(&thumb);
    for (TkaBaseDragResize* e : shown) {
      auto* image = dynamic_cast<TkaGPResizeImage*>(e);
      if (!image || e->Width() <= 0 || e->Height() <= 0) continue;
      TGPBitmap* bitmap = image->SharedPicture()->Bitmap.get();
      if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0) continue;
      const bool holz = e->InverseDisp() && e->InverseHolz(), vert = e->InverseDisp() && e->InverseVert();
      const int l = px + int((e->Left() - all.Left) * scale + 0.5), t = py + int((e->Top() - all.Top) * scale + 0.5);
      const int r = px + int((e->Left() + e->Width() - all.Left) * scale + 0.5);
      const int b = py + int((e->Top() + e->Height() - all.Top) * scale + 0.5);
      const int dw = std::max(1, r - l), dh = std::max(1, b - t);
      g.DrawImage(bitmap, TGPRect(holz ? l + dw : l, vert ? t + dh : t, holz ? -dw : dw, vert ? -dh : dh), 0, 0,
                  int(bitmap->GetWidth()), int(bitmap->GetHeight()), UnitPixel);
    }
  }
  // Into the control's picture, which shows it opaque.
  TBitmap* out = FControl->Picture();
  if (thumb.LockBits(TGPRect(0, 0, kSize, kSize), ImageLockModeRead, PixelFormat32bppARGB, d) != Ok) return;
  for (int y = 0; y < kSize; ++y) std::memcpy(out->ScanLine(y), static_cast<uint8_t*>(d.Scan0) + y * d.Stride, kSize * 4);
  thumb.UnlockBits(d);
  FControl->Invalidate();
}

bool TPictureDragOut::StartDrag(TDragData& AData) {
  if (FContainer->CtrlList()->Count() == 0) return false;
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
  if (!FFile.empty() && shows == FFileShows && ::access(FFile.c_str(), R_OK) == 0) return {FFile};
  if (FTempDir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    String dir = String(tmp && *tmp ? tmp : "/tmp") + "/kaResize-XXXXXX";
    if (!::mkdtemp(dir.data())) return {};
    FTempDir = dir;
  }
  std::unique_ptr<TGPBitmap> shown = FShown();
  if (!shown) return {};
  String name = FName ? FName() : String();
  if (name.empty()) name = "picture.png";
  const String path = FTempDir + "/" + name;
  SavePicture(*shown, path, TSaveFormat::Png);
  FFile = path;
  FFileShows = shows;
  return {path};
}

}  // namespace ka
