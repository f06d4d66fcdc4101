// The window's cut-out: the tolerance and region controls of the tool bar, the live preview,
// the cut-out through the swatch and 色変更, and trimming.
#include <cstdlib>
#include <string>

#include "app/Unit1.h"
#include "platform/Translate.h"

namespace ka {

namespace {

// The preview is computed on the picture reduced to about a screen's pixels, so that it keeps
// up with the slider whatever the picture's size.
constexpr int64_t kPreviewPixels = int64_t(1) << 20;

// Which way the element shows its own picture: mirrored left-right, top-bottom.
struct TShownMirror {
  bool Horz, Vert;
};
TShownMirror ShownMirror(const TkaGPResizeImage& AElement) {
  return {AElement.InverseDisp() && AElement.InverseHolz(), AElement.InverseDisp() && AElement.InverseVert()};
}

}  // namespace

void TForm1::CreateCutOutControls() {
  // Beside the swatch, in the tool bar's free area.
  TrackBar1 = new TTrackBar(this);
  TrackBar1->SetName("TrackBar1");
  TrackBar1->SetParent(Panel1);
  TrackBar1->SetBounds(274, 7, 96, 20);
  TrackBar1->SetRange(0, 100);
  TrackBar1->SetPageSize(10);
  TrackBar1->SetPosition(0);
  TrackBar1->SetTabOrder(3);
  TrackBar1->SetHint(Tr("Tolerance: how far a colour may be from the background's and still be taken away "
                        "(0: exactly that colour)"));
  TrackBar1->OnChange = [this](TObject*) {
    Label1->SetCaption(std::to_string(TrackBar1->Position()));
    UpdateCutPreview();
  };

  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(Panel1);
  Label1->SetBounds(372, 9, 26, 16);
  Label1->SetAlignment(taRightJustify);
  Label1->SetCaption("0");
  Label1->SetHint(TrackBar1->Hint());

  ComboBox1 = new TComboBox(this);
  ComboBox1->SetName("ComboBox1");
  ComboBox1->SetParent(Panel1);
  ComboBox1->SetBounds(402, 6, 72, 22);
  ComboBox1->SetItems({Tr("Border"), Tr("All")});
  ComboBox1->SetItemIndex(0);
  ComboBox1->SetTabOrder(4);
  ComboBox1->SetHint(Tr("Which background goes: the part touching the picture's border, or all of it"));
  ComboBox1->OnChange = [this](TObject*) { UpdateCutPreview(); };
}

TCutOutOptions TForm1::CutOutOptions() const {
  TCutOutOptions o;
  o.Tolerance = TrackBar1 ? TrackBar1->Position() : 0;
  o.Region = ComboBox1 && ComboBox1->ItemIndex() == 1 ? TCutRegion::Everywhere : TCutRegion::Touching;
  o.Edges = TCutEdges::Soft;
  return o;
}

TkaGPResizeImage* TForm1::FirstImage() const {
  if (!FBackCtrl) return nullptr;
  TkaCtrlList* list = FBackCtrl->CtrlList();
  return list->Count() > 0 ? dynamic_cast<TkaGPResizeImage*>(list->Items(0)) : nullptr;
}

bool TForm1::CutOutCommand(TkaGPResizeImage* AElement, ARGB ANewColor) {
  const TCutOutOptions options = CutOutOptions();
  if (!AElement || options.Tolerance <= 0 || !AElement->HasPicture()) return false;
  const std::shared_ptr<TkaGPPicture> picture = AElement->SharedPicture();

  TUndoHistory::TChange change(FHistory.get());
  // The picture's own pixels the way round they are shown; the element keeps its bounds.
  const TShownMirror mirror = ShownMirror(*AElement);
  std::unique_ptr<TGPBitmap> result = MirroredCopy(*picture->Bitmap, mirror.Horz, mirror.Vert);
  if (!result)
    throw EOutOfResources(Tr("Not enough memory to cut out the background: the picture (%1 x %2 pixels) does not "
                             "fit in memory twice.",
                             {std::to_string(picture->Bitmap->GetWidth()), std::to_string(picture->Bitmap->GetHeight())}));
  CutOut(*result, CutBackground(*result), options, ANewColor);
  AElement->TakeGPBitmap(std::move(result));
  return true;
}

void TForm1::TrimCommand() {
  TkaGPResizeImage* element = FirstImage();
  if (!element || !element->HasPicture()) return;
  const std::shared_ptr<TkaGPPicture> picture = element->SharedPicture();
  TGPBitmap& bitmap = *picture->Bitmap;
  const int w = int(bitmap.GetWidth()), h = int(bitmap.GetHeight());
  const TRect kept = OpaqueBounds(bitmap);
  if (kept.IsEmpty() || kept == TRect(0, 0, w, h)) return;

  const auto [holz, vert] = ShownMirror(*element);
  // Cropped as shown: the mirrored picture's rectangle is the mirror of the kept one.
  const TRect shown(holz ? w - kept.Right : kept.Left, vert ? h - kept.Bottom : kept.Top,
                    holz ? w - kept.Left : kept.Right, vert ? h - kept.Top : kept.Bottom);
  std::unique_ptr<TGPBitmap> mirrored = MirroredCopy(bitmap, holz, vert);
  std::unique_ptr<TGPBitmap> cropped = mirrored ? CroppedCopy(*mirrored, shown) : nullptr;
  if (!cropped) throw EOutOfResources(Tr("Not enough memory to trim the picture."));
  mirrored.reset();

  // The same scale: the element shrinks by the share of the picture that went.
  const int ew = std::abs(element->Width()), eh = std::abs(element->Height());
  const int nw = std::max(1, int((int64_t(ew) * shown.Width() + w / 2) / w));
  const int nh = std::max(1, int((int64_t(eh) * shown.Height() + h / 2) / h));
  TUndoHistory::TChange change(FHistory.get());
  const int left = element->Left(), top = element->Top();
  element->TakeGPBitmap(std::move(cropped));
  element->SetBounds(left, top, nw, nh);
}

void TForm1::UpdateCutPreview() {
  TkaGPResizeImage* element = FirstImage();
  if (!element) return;
  const TCutOutOptions options = CutOutOptions();
  const std::shared_ptr<TkaGPPicture> picture = element->SharedPicture();
  if (options.Tolerance <= 0 || !element->HasPicture()) {
    element->SetPreview(nullptr);
    return;
  }
  if (FPreviewOf.lock() != picture || !FPreviewSource) {
    FPreviewSource = ReducedCopy(*picture->Bitmap, kPreviewPixels);
    FPreviewOf = picture;
    if (!FPreviewSource) return;
  }
  // Unmirrored, as the element draws its own picture: the background is sampled where the
  // bottom-left pixel is shown, from the picture itself as the command will.
  TGPBitmap& own = *picture->Bitmap;
  const auto [holz, vert] = ShownMirror(*element);
  ARGB background = 0;
  own.GetPixel(holz ? int(own.GetWidth()) - 1 : 0, vert ? 0 : int(own.GetHeight()) - 1, background);
  std::unique_ptr<TGPBitmap> preview = FPreviewSource->Clone();
  if (!preview) return;
  CutOut(*preview, background, options);
  element->SetPreview(std::move(preview));
}

}  // namespace ka
