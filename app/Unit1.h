// The main window: a tool bar with the load and recolour commands and the transparency
// swatch, and below it the element container.
#pragma once

#include "components/kaContainerPanel.h"
#include "components/kaGPResizeImage.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/GdiPlus.h"

namespace ka {

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* AOwner);
  ~TForm1() override;

  // Components of the window, owned by it.
  TPanel* Panel1 = nullptr;
  TButton* Button1 = nullptr;
  TOpenPictureDialog* OpenPictureDialog1 = nullptr;
  TButton* Button2 = nullptr;
  TColorDialog* ColorDialog1 = nullptr;
  TPanel* Panel2 = nullptr;
  TImage* Image1 = nullptr;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  // A nil Sender recolours to full transparency without asking.
  void Button2Click(TObject* Sender);
  void Image1Click(TObject* Sender);
  // Replaces every pixel equal to OldColor (all 32 bits) by NewColor; false when the
  // bitmap could not be locked.
  bool ChangeColor(TGPBitmap* TarGPBitmap, ARGB OldColor, ARGB NewColor);

 private:
  TkaContainerPanel* FBackCtrl = nullptr;
  TkaGPResizeImage* FResizeImage = nullptr;  // not owned: the container's list frees it
  String FLoadInitDir;
  String FImageFilePath;
};

extern TForm1* Form1;

}  // namespace ka
