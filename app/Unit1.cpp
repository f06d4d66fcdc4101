#include "app/Unit1.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Commands.h"
#include "app/PictureTransfer.h"
#include "app/Recolour.h"
#include "app/Steer.h"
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
// Posted by RequestStatus.
constexpr uint32_t WM_REFRESHSTATUS = WM_APP + 21;

// The status line's place in the tool bar, right of the swatch, at the design width.
constexpr int kStatusLeft = 480, kStatusTop = 2, kStatusWidth = 170, kStatusHeight = 30;

// Raised when AElement at its size at zoom 100 does not fit in memory; APurpose completes the
// message.
[[noreturn]] void NotEnoughMemory(TkaContainerPanel* AContainer, TkaBaseDragResize* AElement,
                                  const String& APurpose) {
  const TRect r = AContainer->UnzoomedBounds(AElement);
  throw EOutOfResources(Tr("Not enough memory %1: the picture at its current size (%2 x %3 pixels) does "
                           "not fit in memory.",
                           {APurpose, std::to_string(r.Width()), std::to_string(r.Height())}));
}

// The element as shown, at the size it has at zoom 100 (the zoom is a view), mirrored as it is,
// over transparent black; the caller has seen that size is not empty.
std::unique_ptr<TGPBitmap> RenderElement(TkaContainerPanel* AContainer, TkaBaseDragResize* AElement,
                                         const String& APurpose) {
  std::unique_ptr<TGPBitmap> bitmap = AContainer->GPBitmapUnzoomed(AElement);
  if (!bitmap) NotEnoughMemory(AContainer, AElement, APurpose);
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

  Button1->SetHint(Tr("Load a picture (Ctrl+O)"));
  Button2->SetHint(Tr("Replace the background colour by a colour you pick"));
  Image1->SetHint(Tr("Make the background transparent"));
  Image1->SetCursor(crHandPoint);
  CreateCutOutControls();

  StatusLine1 = new TStatusLine(this);
  StatusLine1->SetName("StatusLine1");
  StatusLine1->SetParent(Panel1);
  StatusLine1->SetBounds(kStatusLeft, kStatusTop, kStatusWidth, kStatusHeight);
  Panel1->OnResize = [this](TObject*) { LayOutStatusLine(); };

  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");

  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnShortCut = [this](TObject* Sender, uint16_t Key, TShiftState Shift, bool& Handled) {
    FormShortCut(Sender, Key, Shift, Handled);
  };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnMouseWheel = [this](TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled) {
    FormMouseWheel(Sender, Shift, WheelDelta, MousePos, Handled);
  };
  // Judged by content at the drop, whatever the names say; the drop opens the file its judgement
  // chose without reading the files again.
  DragAcceptFiles(
      this,
      [this](const std::vector<String>& AFiles) {
        FDropChoice = PictureFileToOpen(AFiles);
        return !FDropChoice.empty();
      },
      [this](const std::vector<String>& AFiles) {
        String f = std::exchange(FDropChoice, String());
        if (std::find(AFiles.begin(), AFiles.end(), f) == AFiles.end()) f = PictureFileToOpen(AFiles);
        if (!f.empty()) OpenFile(f);
      });
}

TForm1::~TForm1() {
  // The container outlives the window's own part: it must not call back into it.
  if (FBackCtrl) {
    FBackCtrl->OnCtrlBoundsChanged = nullptr;
    FBackCtrl->OnContextPopup = nullptr;
    FBackCtrl->OnChange = nullptr;
    FBackCtrl->CtrlList()->OnNotify = nullptr;
  }
  if (FDragOut && Application) Application->OnIdle = FPreviousIdle;
}

void TForm1::FormCreate(TObject* /*Sender*/) {
  Panel1->SetCaption("");
  FLoadInitDir = FirstPictureDir();
  FBackCtrl = new TkaContainerPanel(this);
  FBackCtrl->SetParent(this);
  FBackCtrl->SetAlign(alClient);
  FBackCtrl->SetBackImage(true);
  FHistory = std::make_unique<TUndoHistory>(FBackCtrl);

  FBackCtrl->SetMiddleButtonPans(true);
  // The history listens beside these: the status line follows every change.
  FBackCtrl->OnChange = [this](TObject*, const TkaUserChange&) { RequestStatus(); };
  FBackCtrl->CtrlList()->OnNotify = [this](TObject*, TkaBaseDragResize* const&, TCollectionNotification) {
    RequestStatus();
  };
  FBackCtrl->OnCtrlBoundsChanged = [this](TObject*, TkaBaseDragResize*) { RequestStatus(); };
  FBackCtrl->OnContextPopup = [this](TObject*, TPoint MousePos, bool& Handled) {
    Handled = true;
    ShowContextMenu(FBackCtrl->ClientToScreen(MousePos));
  };
  FDragOut = std::make_unique<TPictureDragOut>(
      this, Panel1, FBackCtrl, [this] { return ShownPicture(); }, [this] { return HasShownPicture(); },
      [this] { return FImageFilePath.empty() ? String() : ChangeFileExt(ExtractFileName(FImageFilePath), ".png"); });
  // The thumbnail follows every change, whatever made it, once the loop has nothing left to do.
  if (Application) {
    FPreviousIdle = Application->OnIdle;
    Application->OnIdle = [this](TObject* Sender) {
      if (FPreviousIdle) FPreviousIdle(Sender);
      FDragOut->Refresh();
    };
  }
  SetUpKeyboardAndNames();
  FKeyMap = WindowKeyMap(this);
  RefreshStatus();
}

void TForm1::SetUpKeyboardAndNames() {
  // Tab goes through the buttons, the swatch and the surface, in the order their windows were made.
  Panel2->SetTabStop(true);
  Panel2->OnAction = [this](TObject*) { Image1Click(Image1); };
  Panel2->SetAccessibleRole(arButton);
  Panel2->SetAccessibleName(Tr("Transparent background"));
  Panel2->SetAccessibleDescription(Image1->Hint());
  Button1->SetAccessibleDescription(Button1->Hint());
  Button2->SetAccessibleDescription(Button2->Hint());
  FBackCtrl->SetTabStop(true);
  FBackCtrl->SetAccessibleRole(arCanvas);
  FBackCtrl->SetAccessibleName(Tr("Picture surface"));
  FBackCtrl->SetAccessibleDescription(
      Tr("The picture: drag it to move it, drag its handles to resize it; the arrow keys move the selection, with "
         "Shift they resize it; the menu key or a right-click lists every command"));
  SetAccessibleRole(arWindow);
}

void TForm1::LayOutStatusLine() {
  // A narrower window takes its room from the status line first.
  const int room = Panel1->ClientWidth() - kStatusLeft - 4;
  StatusLine1->SetBounds(kStatusLeft, kStatusTop, std::max(0, std::min(kStatusWidth, room)), kStatusHeight);
}

void TForm1::TuneElements() {
  for (TkaBaseDragResize* e : *FBackCtrl->CtrlList()) e->SetShiftKeepsAspect(true);
  if (FResizeImage) FResizeImage->SetShiftKeepsAspect(true);
}

void TForm1::NewPicture() {
  FBackCtrl->DeleteAllCtrls();
  FResizeImage = new TkaGPResizeImage(this);
  // Registration with the container is posted: it happens after the command returns.
  FResizeImage->SetParent(FBackCtrl);
  FResizeImage->SetInverseDisp(true);
  TuneElements();
  // The arrow keys go to the new picture, also when its file cannot be read.
  SetActiveControl(FBackCtrl);
}

void TForm1::NamePicture(TkaBaseDragResize* AElement, const String& AName) {
  FSourceName = AName;
  auto* image = dynamic_cast<TkaGPResizeImage*>(AElement);
  if (!image || !image->SharedPicture()) return;
  std::erase_if(FPictureNames, [](const TPictureSource& AEntry) { return AEntry.Picture.expired(); });
  FPictureNames.push_back({image->SharedPicture(), AName, FImageFilePath});
}

const TForm1::TPictureSource* TForm1::SourceOf(const std::vector<TkaBaseDragResize*>& AShown) const {
  // The picture shown first names them all.
  if (!AShown.empty())
    if (auto* image = dynamic_cast<TkaGPResizeImage*>(AShown.front()))
      for (const TPictureSource& s : FPictureNames)
        if (!s.Picture.expired() && s.Picture.lock() == image->SharedPicture()) return &s;
  return nullptr;
}

String TForm1::PictureName(const std::vector<TkaBaseDragResize*>& AShown) const {
  // One changed since (a recolour) keeps the last name.
  const TPictureSource* s = SourceOf(AShown);
  return s ? s->Name : FSourceName;
}

void TForm1::FollowShownPicture() {
  if (const TPictureSource* s = SourceOf(SelectedOrFirst(FBackCtrl))) {
    FImageFilePath = s->Path;
    FSourceName = s->Name;
  }
}

void TForm1::RequestStatus() {
  if (FStatusPending) return;
  FStatusPending = true;
  PostMessage(this, WM_REFRESHSTATUS, 0, 0);
}

void TForm1::RefreshStatus() {
  FStatusPending = false;
  if (!StatusLine1 || !FBackCtrl) return;
  TStatusInfo info;
  info.Modified = Modified();
  info.Zoom = FBackCtrl->ZoomCurrensValue();
  // The picture as saving takes it: the selection, or else the first element; an element that
  // holds no picture (a file that could not be read) has no size to tell.
  std::vector<TkaBaseDragResize*> shown = SelectedOrFirst(FBackCtrl);
  shown.erase(std::remove_if(shown.begin(), shown.end(), [](TkaBaseDragResize* e) { return !HasPixels(e); }),
              shown.end());
  info.Name = PictureName(shown);
  if (!shown.empty()) {
    const TPoint size = SizeAt100(FBackCtrl, shown);
    info.HasSize = true;
    info.Width = size.X;
    info.Height = size.Y;
  }
  StatusLine1->Show(info);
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
  // Named once the picture has arrived; until then the old one is gone all the same.
  FSourceName.clear();
  RequestStatus();

  // The old picture goes before the new file is read.
  NewPicture();
  // A file that cannot be read raises here; the application's error box reports it and the
  // empty element stays on the container.
  FResizeImage->LoadFromFile(AFileName);
  // A file that was read but is no picture leaves an empty element, and says so.
  if (!FResizeImage->HasPicture())
    throw EInvalidGraphic(Tr("The file \"%1\" is not a picture this program can read.", {ExtractFileName(AFileName)}));
  // Only a picture that arrived is suggested for saving: a failed load must not offer to write
  // over the file it could not read, nor name the picture an undo brings back.
  FImageFilePath = AFileName;
  NamePicture(FResizeImage, ExtractFileName(AFileName));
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
  RequestStatus();
  // Freed on every path, also when a later step raises; handed over to the element at the end.
  ARGB oldColor = 0;
  std::unique_ptr<TGPBitmap> bitmap = RecolouredRender(FBackCtrl, element, newColor, oldColor);
  if (!bitmap) NotEnoughMemory(FBackCtrl, element, Tr("to change the colour"));
  const String name = PictureName({element});
  // The element would keep a clone and this one would be freed: handing it over shows the same
  // and spares a third copy of the picture.
  element->TakeGPBitmap(std::move(bitmap));
  // The recoloured picture is still the file's, for the status line.
  NamePicture(element, name);
}

void TForm1::Image1Click(TObject* /*Sender*/) { Button2Click(nullptr); }

bool TForm1::ChangeColor(TGPBitmap* TarGPBitmap, ARGB OldColor, ARGB NewColor) {
  return ReplaceColorInBitmap(TarGPBitmap, OldColor, NewColor);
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
  if (Message.Msg == WM_REFRESHSTATUS) {
    RefreshStatus();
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
  RequestStatus();
  SaveDialog1->SetFilter(SaveFilter());
  SaveDialog1->SetFilterIndex(1);
  SaveDialog1->SetInitialDir(FLoadInitDir);
  SaveDialog1->SetFileName(FImageFilePath.empty() ? String() : ChangeFileExt(ExtractFileName(FImageFilePath), ".png"));
  if (!SaveDialog1->Execute()) return false;

  // A typed .png, .bmp or .webp decides the format; any other name gets the chosen entry's extension.
  String path = SaveDialog1->FileName();
  const TSaveFormat format = SaveFormatFor(path, SaveDialog1->FilterIndex());

  // The window is painted again before the work starts: the closed dialog leaves no picture of
  // itself over it.
  Invalidate();
  Update();
  TBusyCursor busy;
  std::unique_ptr<TGPBitmap> picture = ShownPicture();
  if (!picture)
    throw EFCreateError(Tr("Cannot create file \"%1\". ", {path}) + Tr("There is no picture of that size to save"));
  WritePictureFile(*picture, path, format);
  if (FHistory) FHistory->MarkSaved();
  return true;
}

void TForm1::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
  CanClose = true;
  if (!Modified()) return;
  const String name = FImageFilePath.empty() ? String() : ExtractFileName(FImageFilePath);
  const String question = name.empty()
                              ? Tr("The picture has changes that are not saved. Save them before closing?")
                              : Tr("\"%1\" has changes that are not saved. Save them before closing?", {name});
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
  TBusyCursor busy;
  if (std::unique_ptr<TGPBitmap> picture = ShownPicture()) Clipboard()->SetPicture(*picture);
}

void TForm1::PasteCommand() {
  TClipboardRead got;
  {
    TBusyCursor busy;
    // Shown before the wait, which the loop does not run during.
    Update();
    got = Clipboard()->Read();
  }
  if (got.Result == TClipboardRead::FileNames) {
    const String f = PictureFileToOpen(got.Files);
    if (f.empty()) throw Exception(PasteFailure(got));
    OpenFile(f);
    return;
  }
  if (got.Result != TClipboardRead::Picture || (got.Bytes.empty() && !got.Bitmap)) {
    const String why = PasteFailure(got);
    if (!why.empty()) throw Exception(why);
    return;
  }
  // Decoded once, into the picture the element keeps; a refused picture leaves the current one.
  std::shared_ptr<TkaGPPicture> decoded;
  {
    TBusyCursor busy;
    TkaGPResizeImage probe(nullptr);
    if (got.Bitmap) {
      probe.TakeGPBitmap(std::move(got.Bitmap));
    } else {
      if (ClaimsTooLargeAPicture(got.Bytes.data(), got.Bytes.size())) {
        got.Result = TClipboardRead::TooLarge;
        throw Exception(PasteFailure(got));
      }
      try {
        probe.LoadFromBytes(std::move(got.Bytes));
      } catch (const Exception&) {
        throw Exception(PasteNotAPicture(got.Type));
      }
    }
    if (probe.Width() <= 0 || probe.Height() <= 0) throw Exception(PasteNotAPicture(got.Type));
    decoded = probe.SharedPicture();
  }
  // Nothing the user did is in the pasted picture yet.
  const TSavedOnceRecorded saved(FHistory.get());
  TUndoHistory::TChange change(FHistory.get(), true);
  // The picture comes from no file: nothing to suggest as a name when it is saved.
  FImageFilePath.clear();
  RequestStatus();
  NewPicture();
  FResizeImage->SetSharedPicture(decoded);
  FResizeImage->SetBounds(0, 0, int(decoded->Bitmap->GetWidth()), int(decoded->Bitmap->GetHeight()));
  NamePicture(FResizeImage, Tr("clipboard"));
}

void TForm1::ZoomStep(int ADirection) { ZoomStepAt(ADirection, ZoomCentre(FBackCtrl)); }

void TForm1::ZoomStepAt(int ADirection, TPoint APoint) {
  const int current = FBackCtrl->ZoomCurrensValue();
  const int next = NextZoomStep(current, ADirection);
  if (next == current) return;
  TUndoHistory::TChange change(FHistory.get(), false, true);
  ZoomKeeping(FBackCtrl, next, APoint, &FZoomAnchor);
  RequestStatus();
}

void TForm1::FitCommand() {
  TUndoHistory::TChange change(FHistory.get(), false, true);
  FitIntoView(FBackCtrl);
  RequestStatus();
}

void TForm1::FlipCommand(bool AHorz) {
  const std::vector<TkaBaseDragResize*> targets = SelectedOrFirst(FBackCtrl);
  if (targets.empty()) return;
  TUndoHistory::TChange change(FHistory.get());
  Flip(targets, AHorz);
  RequestStatus();
}

void TForm1::ExactSizeCommand() {
  const std::vector<TkaBaseDragResize*> targets = SelectedOrFirst(FBackCtrl);
  if (targets.empty()) return;
  const TPoint old = SizeAt100(FBackCtrl, targets.front());
  TSizeDialogParams params;
  params.Title = Tr("Exact size");
  params.Width = old.X;
  params.Height = old.Y;
  params.KeepAspect = true;
  if (!DialogRunner()->RunSizeDialog(params)) return;
  const TPoint size = RequestedSize(old, TPoint(params.Width, params.Height), params.KeepAspect);
  if (size == old) return;
  // The elements may have gone while the dialog was open.
  for (TkaBaseDragResize* e : targets)
    if (FBackCtrl->CtrlList()->IndexOf(e) < 0) return;
  TUndoHistory::TChange change(FHistory.get());
  ResizeTo(FBackCtrl, targets, old, size);
  RequestStatus();
}

void TForm1::DeleteCommand() {
  TUndoHistory::TChange change(FHistory.get());
  FBackCtrl->DeleteCtrl(-1);
  RequestStatus();
}

void TForm1::ShowContextMenu(TPoint AScreenPos) {
  FillMenu(PopupMenu1, WindowCommands(this));
  PopupMenu1->SetAutoPopup(false);
  PopupMenu1->Popup(AScreenPos.X, AScreenPos.Y);
  RequestStatus();
}

void TForm1::ShowContextMenuForKeyboard() {
  const TRect view = FBackCtrl->ClientRect();
  TPoint p(view.Left + 10, view.Top + 10);
  const std::vector<TkaBaseDragResize*> targets = SelectedOrFirst(FBackCtrl);
  TRect seen;
  if (!targets.empty() && IntersectRect(seen, EnclosingRect(targets), view))
    p = TPoint(seen.Left + seen.Width() / 2, seen.Top + seen.Height() / 2);
  ShowContextMenu(FBackCtrl->ClientToScreen(p));
}

void TForm1::UndoCommand() {
  if (FHistory && FHistory->Undo()) {
    FindResizeImage();
    FollowShownPicture();
  }
  RequestStatus();
}

void TForm1::RedoCommand() {
  if (FHistory && FHistory->Redo()) {
    FindResizeImage();
    FollowShownPicture();
  }
  RequestStatus();
}

void TForm1::FindResizeImage() {
  // The element it named may be gone, or made again.
  FResizeImage = nullptr;
  for (TkaBaseDragResize* e : *FBackCtrl->CtrlList())
    if ((FResizeImage = dynamic_cast<TkaGPResizeImage*>(e))) return;
}

void TForm1::FormShortCut(TObject* /*Sender*/, uint16_t Key, TShiftState Shift, bool& Handled) {
  const TKeyStroke stroke{Key, Shift};
  for (const TKeyBinding& b : FKeyMap)
    if (b.Stroke == stroke) {
      if (b.Run()) Handled = true;
      return;
    }
}

void TForm1::FormMouseWheel(TObject* /*Sender*/, TShiftState Shift, int WheelDelta, TPoint MousePos,
                            bool& Handled) {
  if (!Shift.Contains(ssCtrl)) return;
  Handled = true;
  // The point under the pointer stays where it is.
  const TPoint at = FBackCtrl->ScreenToClient(MousePos);
  // Fine-grained wheels report parts of a notch: a step for each whole notch.
  FWheelRest += WheelDelta;
  for (; FWheelRest >= 120; FWheelRest -= 120) ZoomStepAt(1, at);
  for (; FWheelRest <= -120; FWheelRest += 120) ZoomStepAt(-1, at);
}

}  // namespace ka
