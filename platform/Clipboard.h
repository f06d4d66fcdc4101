// The system clipboard, for pictures and files.
#pragma once

#include <memory>
#include <vector>

#include "platform/GdiPlus.h"
#include "platform/Types.h"

namespace ka {

class TClipboard {
 public:
  // Puts the picture on the clipboard with its alpha, both as an image and as PNG data.
  void SetPicture(TGPBitmap& ABitmap);
  // The clipboard's picture (PNG data first, then any image), as a new ARGB bitmap; nullptr
  // when the clipboard holds none.
  std::unique_ptr<TGPBitmap> Picture() const;
  // The local files the clipboard names (file URLs), in order.
  std::vector<String> Files() const;
};

TClipboard* Clipboard();

}  // namespace ka
