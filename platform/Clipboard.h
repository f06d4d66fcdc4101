// The system clipboard, for pictures and files.
// Implemented in Clipboard.cpp; on X11 it is read through X11Selection.cpp.
#pragma once

#include <memory>
#include <vector>

#include "platform/GdiPlus.h"
#include "platform/Types.h"

namespace ka {

// What one read of the clipboard found.
struct TClipboardRead {
  enum TResult {
    Nothing,   // no picture and no file offered (empty, text, ...)
    Picture,   // picture data: Bytes hold it as fetched (Type says what it claims to be), or, from
               // this program's own clipboard, Bitmap holds the picture itself
    FileNames, // file URLs: Files names them, as their bytes
    NoAnswer,  // the owner did not answer in time
    Refused,   // the owner would not give the data it offered
    TooLarge,  // more data than any picture the program takes
  };
  TResult Result = Nothing;
  String Type;  // the MIME type fetched
  std::vector<uint8_t> Bytes;
  std::unique_ptr<TGPBitmap> Bitmap;
  std::vector<String> Files;
};

class TClipboard {
 public:
  // Puts the picture on the clipboard with its alpha, as PNG data first, then as an image.
  void SetPicture(TGPBitmap& ABitmap);
  // Asks for the clipboard's types once and fetches one of them (picture data before file URLs),
  // all within AWaitMs however the owner behaves. More data than the largest file the load reads
  // is refused as TooLarge.
  TClipboardRead Read(int AWaitMs = kWaitMs) const;
  static constexpr int kWaitMs = 4500;
};

TClipboard* Clipboard();

// The local files a text/uri-list names, in order, each as the bytes of its path (a name need not
// be UTF-8). Comment lines and other schemes are skipped.
std::vector<String> LocalFilesOfUriList(const std::vector<uint8_t>& AList);

}  // namespace ka
