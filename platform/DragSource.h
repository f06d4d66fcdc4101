// A picture the user can drag out of the window into another program or a file manager.
// Implemented in DragSource.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Controls.h"

namespace ka {

// What a drag offers. Each piece is made when a program asks for it (at the drop, mostly), not
// when the drag starts, so that starting one costs nothing.
struct TDragData {
  struct TOffer {
    String MimeType;
    std::function<std::vector<uint8_t>()> Make;
  };
  std::vector<TOffer> Offers;                     // in the order offered, the favourite first
  std::function<std::vector<String>()> MakeFiles;  // offered as text/uri-list after the offers
};

// Shows its Picture (as TImage does) and, when pressed with the left button and moved a few
// pixels, starts a drag of what OnStartDrag gives; no drag when it gives false or is not set.
class TDragSource : public TImage {
 public:
  explicit TDragSource(TComponent* AOwner);
  std::function<bool(TDragData& AData)> OnStartDrag;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  bool FPressed = false;
  TPoint FPressAt;
};

}  // namespace ka
