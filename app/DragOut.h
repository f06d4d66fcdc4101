// The tool bar's thumbnail of the picture as it would be saved, which the user drags out of the
// window: as PNG data and as a PNG file written to a temporary folder of the window's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "components/kaContainerPanel.h"
#include "platform/DragSource.h"
#include "platform/GdiPlus.h"

namespace ka {

class TPictureDragOut {
 public:
  static constexpr int kLeft = 240, kTop = 3, kSize = 28;
  using TShown = std::function<std::unique_ptr<TGPBitmap>()>;
  using TName = std::function<String()>;
  using THasShown = std::function<bool()>;
  // The thumbnail goes on AParent (the tool bar) and follows AContainer; AShown gives the picture
  // as it would be saved, AHasShown whether there is one (cheaply), AName the name a saved file
  // would get (without folder).
  TPictureDragOut(TComponent* AOwner, TWinControl* AParent, TkaContainerPanel* AContainer, TShown AShown,
                  THasShown AHasShown, TName AName);
  // Removes the temporary folder with the files dragged out.
  ~TPictureDragOut();
  TPictureDragOut(const TPictureDragOut&) = delete;
  TPictureDragOut& operator=(const TPictureDragOut&) = delete;

  TDragSource* Control() const { return FControl; }
  // Draws the thumbnail again when what it shows changed since; cheap when nothing did.
  void Refresh();
  // The folder the dragged-out files go to; empty until the first one is written.
  const String& TempDir() const { return FTempDir; }

 private:
  std::vector<uintptr_t> Signature() const;
  void Draw();
  bool StartDrag(TDragData& AData);
  std::vector<uint8_t> Png();
  std::vector<String> File();

  TDragSource* FControl;  // owned by the owner given
  // The thumbnail's pixels, drawn again at every change.
  std::vector<uint32_t> FThumb;
  TkaContainerPanel* FContainer;
  TShown FShown;
  THasShown FHasShown;
  TName FName;
  std::vector<uintptr_t> FDrawn;
  String FTempDir;
  // The file last written and what it showed, so that one drag asking twice writes once.
  String FFile;
  std::vector<uintptr_t> FFileShows;
};

}  // namespace ka
