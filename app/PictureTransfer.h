// Pictures in and out of the window: what a paste or a drop takes, what a save writes.
#pragma once

#include <vector>

#include "platform/Clipboard.h"
#include "platform/GdiPlus.h"
#include "platform/Types.h"

namespace ka {

// The application-wide busy cursor for as long as it lives.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  TCursor FPrevious;
};

// Of dropped or pasted files, the one to open: the first whose content is a picture the load
// reads, whatever its name; else the first named as a picture (opening it reports why it is
// none); else none (empty).
String PictureFileToOpen(const std::vector<String>& AFiles);

// Why a paste took nothing, for the user; empty when there is nothing to say (the clipboard holds
// no picture at all).
String PasteFailure(const TClipboardRead& ARead);
// The message for picture data of this type that is no picture the program reads.
String PasteNotAPicture(const String& AType);

enum class TSaveFormat { Png, Bmp, Webp };
// The save dialog's filter: PNG, 32-bit BMP and lossless WebP, counted from 1 in that order.
String SaveFilter();
// The format of a typed name's extension, else of the chosen filter entry; AFileName gets the
// format's extension when it has none of the three.
TSaveFormat SaveFormatFor(String& AFileName, int AFilterIndex);
// Encodes the picture straight into the file, piece by piece, through the safe write. Raises
// EFCreateError with the reason.
void WritePictureFile(TGPBitmap& APicture, const String& AFileName, TSaveFormat AFormat);

}  // namespace ka
