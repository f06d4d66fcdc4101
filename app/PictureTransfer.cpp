/*
 * Decides which dropped or pasted file to open, words the reasons a paste took nothing, and turns
 * a file name and filter entry into a format and a written picture. The order of entries in
 * SaveFilter() and the indexes tested in SaveFormatFor() must stay in step. A failed encoding
 * raises EFCreateError, while a paste's failure is only returned as text.
 */
#include "app/PictureTransfer.h"

#include "components/kaBaseDragResize.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Translate.h"

namespace ka {

namespace {

bool NamedAsPicture(const String& AFileName) {
  const String ext = LowerCase(ExtractFileExt(AFileName));
  for (const char* e : {".bmp", ".dib", ".png", ".jpg", ".jpeg", ".jpe", ".jfif", ".gif", ".webp", ".tif", ".tiff"})
    if (ext == e) return true;
  return false;
}

String Quoted(const String& AText) { return "\"" + AText + "\""; }

}  // namespace

TBusyCursor::TBusyCursor() : FPrevious(Screen ? Screen->Cursor() : crDefault) {
  if (Screen) Screen->SetCursor(crHourGlass);
}

// Puts back the cursor found at construction, so nested objects unwind in order: the inner one
// restores the hourglass, the outer one the original.
TBusyCursor::~TBusyCursor() {
  if (Screen) Screen->SetCursor(FPrevious);
}

// Content wins over order: a damaged a.png followed by a real picture named b.dat gives b.dat.
String PictureFileToOpen(const std::vector<String>& AFiles) {
  for (const String& f : AFiles)
    if (IsPictureFile(f)) return f;
  for (const String& f : AFiles)
    if (NamedAsPicture(f)) return f;
  return String();
}

String PasteNotAPicture(const String& AType) {
  return Tr("Nothing was pasted: the clipboard's data is not a picture this program reads") + " (" + AType + ")";
}

String PasteFailure(const TClipboardRead& ARead) {
  switch (ARead.Result) {
    case TClipboardRead::NoAnswer:
      return Tr("Nothing was pasted: the program that holds the clipboard did not answer in time");
    case TClipboardRead::Refused:
      return Tr("Nothing was pasted: the program that holds the clipboard would not give its data") +
             (ARead.Type.empty() ? String() : " (" + ARead.Type + ")");
    case TClipboardRead::TooLarge:
      return Tr("Nothing was pasted: the clipboard's picture is larger than this program takes (1 GiB of pixels)");
    case TClipboardRead::FileNames:
      // front() needs at least one name, so a FileNames result must carry its files.
      return Tr("Nothing was pasted: none of the copied files is a picture this program reads") + ": " +
             Quoted(ARead.Files.front());
    case TClipboardRead::Picture:
      return PasteNotAPicture(ARead.Type);
    case TClipboardRead::Nothing: break;
  }
  return String();
}

String SaveFilter() {
  return Tr("PNG image") + "|*.png|" + Tr("BMP image (32-bit)") + "|*.bmp|" + Tr("WebP image (lossless)") + "|*.webp";
}

// A known extension beats the filter: scan.WEBP with entry 1 keeps its name and is WebP. Otherwise
// the extension is added, not swapped: photo.jpg with entry 2 becomes photo.jpg.bmp. An index
// other than 2 or 3 means PNG.
TSaveFormat SaveFormatFor(String& AFileName, int AFilterIndex) {
  const String ext = LowerCase(ExtractFileExt(AFileName));
  if (ext == ".png") return TSaveFormat::Png;
  if (ext == ".bmp") return TSaveFormat::Bmp;
  if (ext == ".webp") return TSaveFormat::Webp;
  const TSaveFormat f = AFilterIndex == 2 ? TSaveFormat::Bmp : AFilterIndex == 3 ? TSaveFormat::Webp : TSaveFormat::Png;
  AFileName += f == TSaveFormat::Bmp ? ".bmp" : f == TSaveFormat::Webp ? ".webp" : ".png";
  return f;
}

void WritePictureFile(TGPBitmap& APicture, const String& AFileName, TSaveFormat AFormat) {
  const String error = Tr("Cannot create file \"%1\". ", {AFileName});
  const char* mime = AFormat == TSaveFormat::Bmp ? "image/bmp" : AFormat == TSaveFormat::Webp ? "image/webp" : "image/png";
  CLSID clsid;
  // Looked up before the file is touched, so a missing encoder leaves an existing file as it was.
  if (GetEncoderClsid(mime, clsid) < 0) throw EFCreateError(error + Tr("No encoder"));
  WriteFileSafely(AFileName, [&](TFileSink& ASink) {
    // Nothing half-written replaces the file.
    if (APicture.Save(ASink, clsid) != Ok) throw EFCreateError(error + Tr("The picture could not be encoded"));
  });
}

}  // namespace ka
