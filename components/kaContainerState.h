// An element's state as the user changes it, as an undo history takes it from the container and
// gives it back (the container's side is in kaContainerState.cpp).
#pragma once

#include <memory>

namespace ka {

struct TkaGPPicture;

struct TkaCtrlState {
  // Relative to the container's content: its ScrollOffset is taken off.
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool InverseHolz = false, InverseVert = false, InverseDisp = false;
  bool AntiAliasing = true;
  bool Selected = false, Mousethrough = false;
  std::shared_ptr<TkaGPPicture> Picture;  // an image element's, shared

  bool operator==(const TkaCtrlState& B) const = default;
  // Equal but for the selection, which mouse-through belongs to.
  bool SameContent(const TkaCtrlState& B) const;
};

}  // namespace ka
