#include "app/Unit1.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace ka {

TForm1* Form1 = nullptr;

namespace {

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

}  // namespace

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

  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(TObject* /*Sender*/) {
  Panel1->SetCaption("");
  // Against the current directory, not the program's folder; it need not exist.
  FLoadInitDir = ExpandFileName("../../Images");
  FBackCtrl = new TkaContainerPanel(this);
  FBackCtrl->SetParent(this);
  FBackCtrl->SetAlign(alClient);
  FBackCtrl->SetBackImage(true);
}

void TForm1::Button1Click(TObject* /*Sender*/) {
  OpenPictureDialog1->SetFilter("画像ファイル|*.bmp;*.png;*.jpg;*.gif");
  OpenPictureDialog1->SetInitialDir(FLoadInitDir);
  if (!OpenPictureDialog1->Execute()) return;

  FImageFilePath = OpenPictureDialog1->FileName();
  FLoadInitDir = ExtractFileDir(FImageFilePath);

  // The old picture goes before the new file is read.
  FBackCtrl->DeleteAllCtrls();

  FResizeImage = new TkaGPResizeImage(this);
  // Registration with the container is posted: it happens after this command returns.
  FResizeImage->SetParent(FBackCtrl);
  FResizeImage->SetInverseDisp(true);
  // A file that cannot be read raises here; the application's error box reports it and the
  // empty element stays on the container.
  FResizeImage->LoadFromFile(FImageFilePath);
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
  const int w = element->Width();
  const int h = element->Height();
  if (w <= 0 || h <= 0) return;

  // Freed on every path, also when a later step raises; handed over to the element at the end.
  auto bitmap = std::make_unique<TGPBitmap>(w, h, PixelFormat32bppARGB);
  if (bitmap->GetLastStatus() != Ok || !bitmap->Native())
    throw EOutOfResources("Not enough memory to change the colour: the picture at its current size (" +
                          std::to_string(w) + " x " + std::to_string(h) + " pixels) does not fit in memory.");

  element->DrawRoutine(nullptr, bitmap.get(), 0, 0);
  ARGB oldColor = 0;
  bitmap->GetPixel(0, h - 1, oldColor);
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

}  // namespace ka
