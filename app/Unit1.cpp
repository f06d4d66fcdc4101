#include "app/Unit1.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/DropFiles.h"
#include "platform/Files.h"
#include "platform/Translate.h"

namespace ka {

TForm1* Form1 = nullptr;

namespace {

// Against the current directory first, not the program's folder; then an installed program's
// sample pictures, then the user's own. The last resort need not exist.
String FirstPictureDir() {
  const String beside = ExpandFileName("../../Images");
  if (DirectoryExists(beside)) return beside;
  const String data = InstalledDataDir();
  if (!data.empty() && DirectoryExists(data + "/Images")) return data + "/Images";
  const String pictures = UserPicturesDir();
  return pictures.empty() ? beside : pictures;
}

// The swatch: a 70 x 70 checkerboard of 7-pixel squares, light grey at the top left.
void DrawSwatch(TBitmap* ABitmap) {
  constexpr int kSize = 70;
  constexpr int kSquare = 7;
  ABitmap->SetPixelFormat(pf8bit);
  ABitmap->SetSize(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    uint8_t* row = ABitmap->ScanLine(y);
    for (int x = 0; x < kSize; ++x) {
      const uint8_t v = ((x / kSquare + y / kSquare) % 2 == 0) ? 215 : 255;
      row[4 * x + 0] = v;
      row[4 * x + 1] = v;
      row[4 * x + 2] = v;
      row[4 * x + 3] = 0xFF;
    }
  }
}

// Posted to the window by OpenWhenShown.
constexpr uint32_t WM_OPENWHENSHOWN = WM_APP + 20;

// The zoom ladder of the zoom keys and the wheel, in percent.
constexpr int kZoomSteps[] = {20, 25, 33, 50, 67, 100, 150, 200, 300, 400, 600, 800, 1000, 1500};

// The element as shown, at the size it has at zoom 100 (the zoom is a view), mirrored as it is,
// over transparent black. APurpose completes the message when it does not fit in memory.
std::unique_ptr<TGPBitmap> RenderElement(TkaContainerPanel* AContainer, TkaBaseDragResize* AElement,
                                         const String& APurpose) {
  const TRect r = AContainer->UnzoomedBounds(AElement);
  const int w = r.Width();
  const int h = r.Height();
  auto bitmap = std::make_unique<TGPBitmap>(w, h, PixelFormat32bppARGB);
  if (bitmap->GetLastStatus() != Ok || !bitmap->Native())
    throw EOutOfResources("Not enough memory " + APurpose + ": the picture at its current size (" +
                          std::to_string(w) + " x " + std::to_string(h) + " pixels) does not fit in memory.");
  AElement->DrawRoutineAtSize(bitmap.get(), 0, 0, w, h, AContainer->UnzoomedAntiAliasing(AElement));
  return bitmap;
}

// Whether AElement has pixels to show: a picture element without a bitmap has none.
bool HasPixels(TkaBaseDragResize* AElement) {
  auto* image = dynamic_cast<TkaGPResizeImage*>(AElement);
  return !image || image->HasPicture();
}

// Declared before a change, so that it runs once the change's step is recorded: the picture a
// load or paste brings is as the user has it elsewhere, and an undo back to it asks nothing at
// closing.
class TSavedOnceRecorded {
 public:
  explicit TSavedOnceRecorded(TUndoHistory* AHistory) : FHistory(AHistory) {}
  ~TSavedOnceRecorded() {
    if (FHistory) FHistory->MarkSaved();
  }
  TSavedOnceRecorded(const TSavedOnceRecorded&) = delete;
  TSavedOnceRecorded& operator=(const TSavedOnceRecorded&) = delete;

 private:
  TUndoHistory* FHistory;
};

String LowerCase(String S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return S;
}

}  // namespace

bool IsPictureFileName(const String& AFileName) {
  const String ext = LowerCase(ExtractFileExt(AFileName));
  return ext == ".bmp" || ext == ".png" || ext == ".jpg" || ext == ".gif";
}

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Form1");
  SetClientWidth(654);
  SetClientHeight(425);
  SetColor(clBtnFace);
  SetDoubleBuffered(true);
  Font().Name = "Tahoma";
  Font().Size = 8;
  SetPosition(poMainFormCenter);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetBounds(0, 0, 654, 34);
  Panel1->SetAlign(alTop);
  Panel1->SetCaption("Panel1");
  Panel1->SetTabOrder(0);

  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(Panel1);
  Button1->SetBounds(8, 5, 75, 25);
  Button1->SetCaption("読み込み");
  Button1->SetTabOrder(0);
  Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };

  Button2 = new TButton(this);
  Button2->SetName("Button2");
  Button2->SetParent(Panel1);
  Button2->SetBounds(87, 5, 75, 25);
  Button2->SetCaption("色変更");
  Button2->SetTabOrder(1);
  Button2->OnClick = [this](TObject* Sender) { Button2Click(Sender); };

  Panel2 = new TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetParent(Panel1);
  Panel2->SetBounds(168, 6, 66, 24);
  Panel2->SetBevelInner(bvRaised);
  Panel2->SetBorderStyle(bsSingle);
  Panel2->SetCaption("Panel2");
  Panel2->SetTabOrder(2);

  Image1 = new TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(Panel2);
  Image1->SetBounds(2, 2, 58, 16);
  Image1->SetAlign(alClient);
  DrawSwatch(Image1->Picture());
  Image1->OnClick = [this](TObject* Sender) { Image1Click(Sender); };

  OpenPictureDialog1 = new TOpenPictureDialog(this);
  OpenPictureDialog1->SetName("OpenPictureDialog1");
  ColorDialog1 = new TColorDialog(this);
  ColorDialog1->SetName("ColorDialog1");
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->SetName("SaveDialog1");

  Button1->SetHint("画像を読み込む (Ctrl+O)");
  Button2->SetHint("背景色を選んだ色に置き換える");
  Image1->SetHint("背景を透明にする");
  Image1->SetCursor(crHandPoint);
  CreateCutOutControls();

  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnShortCut = [this](TObject* Sender, uint16_t Key, TShiftState Shift, bool& Handled) {
    FormShortCut(Sender, Key, Shift, Handled);
  };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnMouseWheel = [this](TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled) {
    FormMouseWheel(Sender, Shift, WheelDelta, MousePos, Handled);
  };
  DragAcceptFiles(
      this,
      [](const std::vector<String>& AFiles) {
        for (const String& f : AFiles)
          if (IsPictureFileName(f)) return true;
        return false;
      },
      [this](const std::vector<String>& AFiles) {
        for (const String& f : AFiles)
          if (IsPictureFileName(f)) {
            OpenFile(f);
            return;
          }
      });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(TObject* /*Sender*/) {
  Panel1->SetCaption("");
  FLoadInitDir = FirstPictureDir();
  FBackCtrl = new TkaContainerPanel(this);
  FBackCtrl->SetParent(this);
  FBackCtrl->SetAlign(alClient);
  FBackCtrl->SetBackImage(true);
  FHistory = std::make_unique<TUndoHistory>(FBackCtrl, this);
}

void TForm1::Button1Click(TObject* /*Sender*/) {
  OpenPictureDialog1->SetFilter("画像ファイル|*.bmp;*.png;*.jpg;*.gif");
  OpenPictureDialog1->SetInitialDir(FLoadInitDir);
  if (!OpenPictureDialog1->Execute()) return;

  OpenFile(OpenPictureDialog1->FileName());
}

void TForm1::OpenFile(const String& AFileName) {
  const TSavedOnceRecorded saved(FHistory.get());
  // A step also when the file cannot be read: the old picture is gone all the same.
  TUndoHistory::TChange change(FHistory.get(), true);
  FLoadInitDir = ExtractFileDir(AFileName);

  // The old picture goes before the new file is read.
  FBackCtrl->DeleteAllCtrls();

  FResizeImage = new TkaGPResizeImage(this);
  // Registration with the container is posted: it happens after this command returns.
  FResizeImage->SetParent(FBackCtrl);
  FResizeImage->SetInverseDisp(true);
  // The arrow keys go to the new picture, also when the file cannot be read.
  SetActiveControl(FBackCtrl);
  // A file that cannot be read raises here; the application's error box reports it and the
  // empty element stays on the container.
  FResizeImage->LoadFromFile(AFileName);
  // A file that was read but is no picture leaves an empty element, and says so.
  if (!FResizeImage->HasPicture())
    throw EInvalidGraphic(Tr("The file \"%1\" is not a picture this program can read.", ExtractFileName(AFileName)));
  // Only a picture that arrived is suggested for saving: a failed load must not offer to write
  // over the file it could not read, nor name the picture an undo brings back.
  FImageFilePath = AFileName;
}

void TForm1::Button2Click(TObject* Sender) {
  TkaCtrlList* list = FBackCtrl->CtrlList();
  if (list->Count() == 0) return;

  ARGB newColor = 0x00000000;
  if (Sender) {
    if (!ColorDialog1->Execute()) return;
    newColor = ColorToARGB(ColorDialog1->Color());
  }

  auto* element = dynamic_cast<TkaGPResizeImage*>(list->Items(0));
  if (!element) return;
  if (element->Width() <= 0 || element->Height() <= 0) return;
  if (CutOutCommand(element, newColor)) return;
  // At a zoom other than 100 the work is done at the picture's own size, not at the shown one.
  const TRect unzoomed = FBackCtrl->UnzoomedBounds(element);
  if (unzoomed.Width() <= 0 || unzoomed.Height() <= 0) return;

  TUndoHistory::TChange change(FHistory.get());
  // Freed on every path, also when a later step raises; handed over to the element at the end.
  std::unique_ptr<TGPBitmap> bitmap = RenderElement(FBackCtrl, element, Tr("to change the colour"));
  ARGB oldColor = 0;
  bitmap->GetPixel(0, unzoomed.Height() - 1, oldColor);
  ChangeColor(bitmap.get(), oldColor, newColor);
  // The element would keep a clone and this one would be freed: handing it over shows the same
  // and spares a third copy of the picture.
  element->TakeGPBitmap(std::move(bitmap));
}

void TForm1::Image1Click(TObject* /*Sender*/) { Button2Click(nullptr); }

bool TForm1::ChangeColor(TGPBitmap* TarGPBitmap, ARGB OldColor, ARGB NewColor) {
  if (!TarGPBitmap) return false;
  const int w = static_cast<int>(TarGPBitmap->GetWidth());
  const int h = static_cast<int>(TarGPBitmap->GetHeight());
  TBitmapData data;
  if (TarGPBitmap->LockBits(TGPRect(0, 0, w, h), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB,
                            data) != Ok)
    return false;

  // A locked pixel is the bytes B, G, R, A: on a little-endian machine one 32-bit load gives
  // 0xAARRGGBB directly.
  static_assert(std::endian::native == std::endian::little);
  // Every pixel is written back, changed or not, so that the loop has no branch and vectorises.
  uint8_t* row = static_cast<uint8_t*>(data.Scan0);
  for (int y = 0; y < h; ++y, row += data.Stride) {
    uint8_t* p = row;
    for (int x = 0; x < w; ++x, p += 4) {
      uint32_t c;
      std::memcpy(&c, p, 4);
      c = c == OldColor ? NewColor : c;
      std::memcpy(p, &c, 4);
    }
  }
  TarGPBitmap->UnlockBits(data);
  return true;
}

void TForm1::OpenWhenShown(const String& AFileName) {
  FOpenWhenShown = AFileName;
  PostMessage(this, WM_OPENWHENSHOWN, 0, 0);
}

void TForm1::WndProc(TMessage& Message) {
  if (Message.Msg == WM_OPENWHENSHOWN) {
    OpenFile(FOpenWhenShown);
    return;
  }
  TForm::WndProc(Message);
}

bool TForm1::HasShownPicture() const {
  TkaCtrlList* list = FBackCtrl->CtrlList();
  if (list->Count() == 0) return false;
  if (list->SelCount() == 0) {
    TkaBaseDragResize* element = list->Items(0);
    const TRect r = FBackCtrl->UnzoomedBounds(element);
    return HasPixels(element) && r.Width() > 0 && r.Height() > 0;
  }
  for (TkaBaseDragResize* e : *list)
    if (e->Selected() && HasPixels(e)) return true;
  return false;
}

std::unique_ptr<TGPBitmap> TForm1::ShownPicture() {
  if (!HasShownPicture()) return nullptr;
  TkaCtrlList* list = FBackCtrl->CtrlList();
  if (list->SelCount() > 0) return FBackCtrl->GPBitmapFromSelectedCtrlsUnzoomed();
  return RenderElement(FBackCtrl, list->Items(0), Tr("to take the picture"));
}

void TForm1::SaveCommand() { SavePicture(); }

bool TForm1::SavePicture() {
  // Nothing to save: no dialog, no file.
  if (!HasShownPicture()) return false;
  SaveDialog1->SetFilter("PNG 画像|*.png|BMP 画像 (32 ビット)|*.bmp");
  SaveDialog1->SetFilterIndex(1);
  SaveDialog1->SetInitialDir(FLoadInitDir);
  SaveDialog1->SetFileName(FImageFilePath.empty() ? String() : ChangeFileExt(ExtractFileName(FImageFilePath), ".png"));
  if (!SaveDialog1->Execute()) return false;

  // A typed .png or .bmp decides the format; any other name gets the chosen entry's extension.
  String path = SaveDialog1->FileName();
  const String ext = LowerCase(ExtractFileExt(path));
  bool bmp = SaveDialog1->FilterIndex() == 2;
  if (ext == ".bmp")
    bmp = true;
  else if (ext == ".png")
    bmp = false;
  else
    path += bmp ? ".bmp" : ".png";

  const String error = "Cannot create file \"" + path + "\". ";
  std::unique_ptr<TGPBitmap> picture = ShownPicture();
  if (!picture) throw EFCreateError(error + "There is no picture of that size to save");
  CLSID clsid;
  if (GetEncoderClsid(bmp ? "image/bmp" : "image/png", clsid) < 0) throw EFCreateError(error + "No encoder");
  TBytesStream stream;
  if (picture->Save(stream, clsid) != Ok) throw EFCreateError(error + "The picture could not be encoded");
  WriteFileSafely(path, stream.Bytes());
  if (FHistory) FHistory->MarkSaved();
  return true;
}

void TForm1::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
  CanClose = true;
  if (!Modified()) return;
  const String name = FImageFilePath.empty() ? String() : ExtractFileName(FImageFilePath);
  const String question = name.empty()
                              ? Tr("The picture has changes that are not saved. Save them before closing?")
                              : Tr("\"%1\" has changes that are not saved. Save them before closing?", name);
  switch (DialogRunner()->AskSaveChanges(question)) {
    case saDiscard: return;
    case saCancel: CanClose = false; return;
    case saSave: break;
  }
  // Closes only once the file is written; a failed save shows its error box and keeps the window.
  try {
    CanClose = SavePicture();
  } catch (const std::exception& E) {
    CanClose = false;
    Application->HandleException(E);
  }
}

void TForm1::CopyCommand() {
  if (std::unique_ptr<TGPBitmap> picture = ShownPicture()) Clipboard()->SetPicture(*picture);
}

void TForm1::PasteCommand() {
  for (const String& f : Clipboard()->Files())
    if (IsPictureFileName(f)) {
      OpenFile(f);
      return;
    }
  std::unique_ptr<TGPBitmap> picture = Clipboard()->Picture();
  if (!picture) return;
  // Nothing the user did is in the pasted picture yet.
  const TSavedOnceRecorded saved(FHistory.get());
  TUndoHistory::TChange change(FHistory.get(), true);
  // The picture comes from no file: nothing to suggest as a name when it is saved.
  FImageFilePath.clear();
  FBackCtrl->DeleteAllCtrls();
  FResizeImage = new TkaGPResizeImage(this);
  FResizeImage->SetParent(FBackCtrl);
  FResizeImage->SetInverseDisp(true);
  // An empty element takes the picture's size, at (0, 0).
  FResizeImage->SetGPBitmap(picture.get());
  SetActiveControl(FBackCtrl);
}

void TForm1::ZoomStep(int ADirection) {
  const int current = FBackCtrl->ZoomCurrensValue();
  int next = 100;
  if (ADirection > 0) {
    next = current;
    for (int z : kZoomSteps)
      if (z > current) {
        next = z;
        break;
      }
  } else if (ADirection < 0) {
    next = current;
    for (int z : kZoomSteps)
      if (z < current) next = z;
  }
  if (next == current) return;
  TUndoHistory::TChange change(FHistory.get());
  FBackCtrl->SetZoomValue(next);
}

void TForm1::UndoCommand() {
  if (FHistory && FHistory->Undo()) FindResizeImage();
}

void TForm1::RedoCommand() {
  if (FHistory && FHistory->Redo()) FindResizeImage();
}

void TForm1::FindResizeImage() {
  // The element it named may be gone, or made again.
  FResizeImage = nullptr;
  for (TkaBaseDragResize* e : *FBackCtrl->CtrlList())
    if ((FResizeImage = dynamic_cast<TkaGPResizeImage*>(e))) return;
}

void TForm1::FormShortCut(TObject* /*Sender*/, uint16_t Key, TShiftState Shift, bool& Handled) {
  const bool ctrl = Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
  if (!ctrl) {
    if (Key == VK_DELETE && Shift.Empty()) {
      TUndoHistory::TChange change(FHistory.get());
      FBackCtrl->DeleteCtrl(-1);
      Handled = true;
    }
    return;
  }
  // Ctrl++ is Ctrl+Shift+= on most keyboards, so Shift does not matter to the zoom keys.
  switch (Key) {
    case VK_OEM_PLUS:
    case VK_ADD: ZoomStep(1); break;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: ZoomStep(-1); break;
    case '0': ZoomStep(0); break;
    case 'X':
      if (!Shift.Contains(ssShift)) return;
      TrimCommand();
      break;
    case 'Z':
      if (Shift.Contains(ssShift))
        RedoCommand();
      else
        UndoCommand();
      break;
    default:
      if (Shift.Contains(ssShift)) return;
      switch (Key) {
        case 'O': Button1Click(Button1); break;
        case 'S': SaveCommand(); break;
        case 'C': CopyCommand(); break;
        case 'V': PasteCommand(); break;
        case 'Y': RedoCommand(); break;
        case 'A': FBackCtrl->SelectAllCtrls(); break;
        case 'Q':
        case 'W': Close(); break;
        default: return;
      }
  }
  Handled = true;
}

void TForm1::FormMouseWheel(TObject* /*Sender*/, TShiftState Shift, int WheelDelta, TPoint /*MousePos*/,
                            bool& Handled) {
  if (!Shift.Contains(ssCtrl)) return;
  Handled = true;
  // Fine-grained wheels report parts of a notch: a step for each whole notch.
  FWheelRest += WheelDelta;
  for (; FWheelRest >= 120; FWheelRest -= 120) ZoomStep(1);
  for (; FWheelRest <= -120; FWheelRest += 120) ZoomStep(-1);
}

}  // namespace ka
