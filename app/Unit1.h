// The main window: a tool bar with the load and recolour commands and the transparency
// swatch, and below it the element container.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/Commands.h"
#include "app/CutOut.h"
#include "app/DragOut.h"
#include "app/StatusLine.h"
#include "app/Steer.h"
#include "app/UndoHistory.h"
#include "components/kaContainerPanel.h"
#include "components/kaGPResizeImage.h"
#include "platform/ComCtrls.h"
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
  TSaveDialog* SaveDialog1 = nullptr;
  // The thumbnail to drag the picture out by (the tool bar's DragOut1); made with the container.
  TPictureDragOut* DragOut() const { return FDragOut.get(); }
  // The cut-out's tolerance (0..100), its value, and the region it clears (touching the border,
  // or everywhere).
  TTrackBar* TrackBar1 = nullptr;
  TLabel* Label1 = nullptr;
  TComboBox* ComboBox1 = nullptr;
  TStatusLine* StatusLine1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;  // the context menu of the surface and its pictures

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  // A nil Sender recolours to full transparency without asking.
  void Button2Click(TObject* Sender);
  void Image1Click(TObject* Sender);
  // Replaces every pixel equal to OldColor (all 32 bits) by NewColor; false when the
  // bitmap could not be locked.
  bool ChangeColor(TGPBitmap* TarGPBitmap, ARGB OldColor, ARGB NewColor);

  // What the load command does once a file is chosen.
  void OpenFile(const String& AFileName);
  // Opens the file as the load command would, once the window is shown and the loop runs.
  void OpenWhenShown(const String& AFileName);
  // The picture as shown: the selected elements, or else the first element, rendered at their
  // size at zoom 100 (the zoom is only a view) with their mirroring over transparency; nullptr
  // when there is nothing to show (no element, or none with pixels).
  std::unique_ptr<TGPBitmap> ShownPicture();
  bool HasShownPicture() const;
  void SaveCommand();   // Ctrl+S
  // The save dialog and the file; true when the file was written.
  bool SavePicture();
  // Asks about unsaved changes before the window closes: Save, Discard or Cancel.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void CopyCommand();   // Ctrl+C
  void PasteCommand();  // Ctrl+V
  // One step of the zoom ladder up (ADirection > 0) or down; 0 goes back to 100. The selection's
  // centre stays in place.
  void ZoomStep(int ADirection);
  // The cut-out as the tool bar sets it: tolerance, region, soft edges.
  TCutOutOptions CutOutOptions() const;
  // With a tolerance above 0: the background of AElement's picture at its own resolution,
  // mirrored as shown, cut out and made transparent (ANewColor 0) or laid over ANewColor; one
  // undo step. False when the tolerance is 0 or the element has no pixels: nothing was done.
  bool CutOutCommand(TkaGPResizeImage* AElement, ARGB ANewColor);
  // Crops the picture to its pixels with alpha above 0, keeping the element's top-left corner
  // and scale; one undo step, none when nothing would be cropped. Ctrl+Shift+X.
  void TrimCommand();
  // The picture shows the cut-out at the current tolerance, or itself again at 0.
  void UpdateCutPreview();
  // The same around APoint (container coordinates), which stays in place.
  void ZoomStepAt(int ADirection, TPoint APoint);
  void FlipCommand(bool AHorz);  // H, V
  void ExactSizeCommand();       // Ctrl+R
  void FitCommand();             // F
  void DeleteCommand();          // Delete
  // The context menu at a screen position; the keyboard's (Shift+F10, the menu key) opens over
  // the selection, or the picture, where it is in view.
  void ShowContextMenu(TPoint AScreenPos);
  void ShowContextMenuForKeyboard();
  // The status line shows the state now; RequestStatus asks for that once the loop is free.
  void RefreshStatus();
  void RequestStatus();
  TkaContainerPanel* BackCtrl() const { return FBackCtrl; }
  void UndoCommand();  // Ctrl+Z
  void RedoCommand();  // Ctrl+Shift+Z, Ctrl+Y
  // Made with the container; nullptr before.
  TUndoHistory* History() const { return FHistory.get(); }
  // The picture has changes that are not in the file it was last loaded from or saved to.
  bool Modified() const { return FHistory && FHistory->Modified(); }
  void FormShortCut(TObject* Sender, uint16_t Key, TShiftState Shift, bool& Handled);
  void FormMouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
  void WndProc(TMessage& Message) override;

 private:
  void FindResizeImage();
  void CreateCutOutControls();
  TkaGPResizeImage* FirstImage() const;
  // Options of the window's own on the container and its elements.
  void TuneElements();
  // An empty picture element, FResizeImage, in place of everything the container held, with the
  // keyboard on the container: what a load and a paste put their picture into.
  void NewPicture();
  void SetUpKeyboardAndNames();
  void LayOutStatusLine();

  TkaContainerPanel* FBackCtrl = nullptr;
  TkaGPResizeImage* FResizeImage = nullptr;  // not owned: the container's list frees it
  String FLoadInitDir;
  String FImageFilePath;
  String FOpenWhenShown;
  String FDropChoice;  // the file a drop's judgement chose, for the drop that follows
  int FWheelRest = 0;  // wheel turn below one notch, kept for the next event
  // The picture the preview is made from, reduced to the preview's size once per picture.
  std::weak_ptr<TkaGPPicture> FPreviewOf;
  std::unique_ptr<TGPBitmap> FPreviewSource;
  TZoomAnchor FZoomAnchor;  // of the last zoom step, for the next one at the same place
  String FSourceName;  // the status line's name of the picture: its file's, or "clipboard"
  // Where each picture loaded or pasted so far came from, for the status line, the name a save
  // suggests and the close question after an undo or redo brings one back.
  struct TPictureSource {
    std::weak_ptr<TkaGPPicture> Picture;
    String Name;  // the status line's: the file's name, or "clipboard"
    String Path;  // the file's; empty for a pasted picture
  };
  std::vector<TPictureSource> FPictureNames;
  void NamePicture(TkaBaseDragResize* AElement, const String& AName);
  const TPictureSource* SourceOf(const std::vector<TkaBaseDragResize*>& AShown) const;
  String PictureName(const std::vector<TkaBaseDragResize*>& AShown) const;
  // After an undo or redo: the file the picture shown now came from is the one a save suggests.
  void FollowShownPicture();
  bool FStatusPending = false;
  std::vector<TKeyBinding> FKeyMap;  // made with the container, whose commands it runs
  // Goes before the components it refers to.
  std::unique_ptr<TUndoHistory> FHistory;
  std::unique_ptr<TPictureDragOut> FDragOut;
  TNotifyEvent FPreviousIdle;  // the application's idle handler before ours, put back at the end
};

// Whether the name has one of the load dialog's extensions (drops and pastes go by content).
bool IsPictureFileName(const String& AFileName);

extern TForm1* Form1;

}  // namespace ka
