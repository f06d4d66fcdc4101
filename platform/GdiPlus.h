// Imaging services: decoding, 32-bit ARGB bitmaps, pixel locks, scaled and mirrored drawing,
// encoders and BMP saving. Statuses are returned, nothing raises.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Files.h"
#include "platform/Graphics.h"
#include "platform/Types.h"

namespace ka {

enum TStatus {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  UnsupportedGdiplusVersion = 17,
};
using GpStatus = TStatus;

using ARGB = uint32_t;  // 0xAARRGGBB, not premultiplied
// The colour's red, green and blue, opaque. Its top byte plays no part: a system colour is not
// resolved here (ColorToRGB does that).
inline ARGB ColorToARGB(TColor AColor) {
  return 0xFF000000u | uint32_t(GetRValue(AColor)) << 16 | uint32_t(GetGValue(AColor)) << 8 |
         uint32_t(GetBValue(AColor));
}
using PixelFormat = int32_t;
constexpr PixelFormat PixelFormat32bppARGB = 0x26200A;

enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };
enum InterpolationMode {
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
};
enum PixelOffsetMode { PixelOffsetModeDefault = 0, PixelOffsetModeNone = 3, PixelOffsetModeHalf = 4 };
enum WrapMode { WrapModeTile = 0, WrapModeTileFlipX = 1, WrapModeTileFlipY = 2, WrapModeTileFlipXY = 3, WrapModeClamp = 4 };
enum GpUnit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  bool operator==(const TGUID&) const = default;
};
using CLSID = TGUID;

struct TGPRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  TGPRect() = default;
  TGPRect(int AX, int AY, int AWidth, int AHeight) : X(AX), Y(AY), Width(AWidth), Height(AHeight) {}
};

struct TBitmapData {
  uint32_t Width = 0;
  uint32_t Height = 0;
  int32_t Stride = 0;
  PixelFormat Format = 0;
  void* Scan0 = nullptr;
  uintptr_t Reserved = 0;
};

// Published encoder record: strings point into the same buffer as the records.
struct ImageCodecInfo {
  CLSID Clsid;
  TGUID FormatID;
  const char16_t* CodecName = nullptr;
  const char16_t* DllName = nullptr;
  const char16_t* FormatDescription = nullptr;
  const char16_t* FilenameExtension = nullptr;
  const char16_t* MimeType = nullptr;
  uint32_t Flags = 0;
  uint32_t Version = 0;
  uint32_t SigCount = 0;
  uint32_t SigSize = 0;
  const uint8_t* SigPattern = nullptr;
  const uint8_t* SigMask = nullptr;
};

// What the framework's BMP reader (TBitmap's) made of the bytes a bitmap is decoded from, told by
// the decode itself to a caller that asks for it: the same reader decodes BMP content, so a caller
// that needs a BMP file's depth or its reader's verdict need not read the file again.
struct TBmpReading {
  bool Read = false;               // the bytes began with "BM" and went through the reader
  uint64_t Offset = 0;             // where in the stream they began
  TPixelFormat Format = pfDevice;  // the file's depth, when the reader accepted it
  std::exception_ptr Error;        // what the reader raised, when it rejected the bytes
  uint64_t End = 0;                // bytes the reader consumed, when it accepted them
};

// Opaque library objects.
struct GpBitmap;
struct GpGraphics;
struct GpImageAttributes;
using GpImage = GpBitmap;

// Stream adapter over a byte stream; soReference does not own it.
enum TStreamOwnership { soReference, soOwned };
// Implemented in GdiPlus.cpp.
class TStreamAdapter {
 public:
  TStreamAdapter(TBytesStream* AStream, TStreamOwnership AOwnership);
  ~TStreamAdapter();
  TBytesStream* Stream() const { return FStream; }

 private:
  TBytesStream* FStream;
  TStreamOwnership FOwnership;
};

// ---- library start and end (nothing to do on this platform) ----
// Implemented in GdiPlus.cpp.
TStatus GdiplusStartup();
void GdiplusShutdown();

// ---- flat operations ----
// Decoding, implemented in GdiPlusDecode.cpp, with PngDecoder.cpp, JpegDecoder.cpp, BmpCodec.cpp and GifCodec.cpp:
// Decodes BMP, PNG, JPEG, GIF (first frame), WebP or TIFF recognised by content; anything else,
// or a picture above kMaxImageBytes (a lossless WebP above half of it: its decoder holds it
// twice), gives an empty 0 x 0 bitmap with status Ok. The EXIF
// orientation a format carries is applied, so the picture comes upright; no colour-profile
// conversion. BMP content goes through TBitmap's reader alone: what it rejects
// gives an empty bitmap. A BMP's pixels are its four bytes as TBitmap reads them: so a
// 32-bit file's fourth byte shows as the alpha, which nothing relies on. JPEG and PNG go through
// libjpeg-turbo and libspng first, with the toolkit's reader's pixels; the stream's bytes are
// read in place (a PNG's image data chunks joined for a moment) and are as before on return.
TStatus GdipCreateBitmapFromStream(TStreamAdapter* AStream, GpBitmap** ABitmap);
TStatus GdipCreateBitmapFromStreamICM(TStreamAdapter* AStream, GpBitmap** ABitmap);
// The same decode, which also tells what the BMP reader made of the bytes (nothing read when they
// are no BMP).
TStatus GdipCreateBitmapFromStream(TStreamAdapter* AStream, GpBitmap** ABitmap, TBmpReading* ABmpReading);
// Whether the bytes' header claims a picture larger than kMaxImageBytes (which the decoder
// refuses unread).
bool ClaimsTooLargeAPicture(const uint8_t* AData, size_t ASize);
// Whether the bytes begin as a picture the decoder above reads (by their signature alone).
bool IsPictureContent(const uint8_t* AData, size_t ASize);
// The same for the first bytes of a file; false when it cannot be read or is no regular file.
bool IsPictureFile(const String& AFileName);
// Bitmaps and their pixels, implemented in GdiPlus.cpp:
// Stride 0 and no buffer: a new bitmap, every pixel 0x00000000. OutOfMemory when too large.
TStatus GdipCreateBitmapFromScan0(int AWidth, int AHeight, int AStride, PixelFormat AFormat, uint8_t* AScan0,
                                  GpBitmap** ABitmap);
TStatus GdipDisposeImage(GpImage* AImage);
TStatus GdipGetImageWidth(GpImage* AImage, uint32_t* AWidth);
TStatus GdipGetImageHeight(GpImage* AImage, uint32_t* AHeight);
TStatus GdipGetImagePixelFormat(GpImage* AImage, PixelFormat* AFormat);
TStatus GdipCloneImage(GpImage* AImage, GpImage** AClone);
TStatus GdipBitmapLockBits(GpBitmap* ABitmap, const TGPRect* ARect, uint32_t AFlags, PixelFormat AFormat,
                           TBitmapData* AData);
TStatus GdipBitmapUnlockBits(GpBitmap* ABitmap, TBitmapData* AData);
TStatus GdipBitmapGetPixel(GpBitmap* ABitmap, int X, int Y, ARGB* AColor);
// Drawing, implemented in GdiPlusDraw.cpp:
// Whether every pixel has alpha 255 (false for a bitmap without pixels); found once per change of
// the pixels and kept for drawing too. WrongState while the bitmap is locked.
TStatus GdipBitmapIsOpaque(GpBitmap* ABitmap, bool* AOpaque);
TStatus GdipCreateFromHDC(HDC ADC, GpGraphics** AGraphics);
TStatus GdipGetImageGraphicsContext(GpImage* AImage, GpGraphics** AGraphics);
TStatus GdipDeleteGraphics(GpGraphics* AGraphics);
TStatus GdipSetInterpolationMode(GpGraphics* AGraphics, InterpolationMode AMode);
TStatus GdipSetPixelOffsetMode(GpGraphics* AGraphics, PixelOffsetMode AMode);
TStatus GdipCreateImageAttributes(GpImageAttributes** AAttributes);
TStatus GdipDisposeImageAttributes(GpImageAttributes* AAttributes);
TStatus GdipSetImageAttributesWrapMode(GpImageAttributes* AAttributes, WrapMode AWrap, ARGB AColor, bool AClamp);
// Draws the source rectangle of AImage into the destination; a negative destination width
// mirrors left to right, a negative height top to bottom. Drawing is clipped to the target.
TStatus GdipDrawImageRectRectI(GpGraphics* AGraphics, GpImage* AImage, int ADstX, int ADstY, int ADstWidth,
                               int ADstHeight, int ASrcX, int ASrcY, int ASrcWidth, int ASrcHeight, GpUnit ASrcUnit,
                               GpImageAttributes* AAttributes);
// Encoding, implemented in GdiPlusEncode.cpp, with PngEncoder.cpp:
TStatus GdipGetImageEncodersSize(uint32_t* ANumEncoders, uint32_t* ASize);
TStatus GdipGetImageEncoders(uint32_t ANumEncoders, uint32_t ASize, ImageCodecInfo* AEncoders);
TStatus GdipSaveImageToFile(GpImage* AImage, const String& AFileName, const CLSID* AEncoder, const void* AParams);
TStatus GdipSaveImageToStream(GpImage* AImage, TBytesStream* AStream, const CLSID* AEncoder, const void* AParams);
// Encodes piece by piece into the sink, never holding the whole encoded file; what the sink
// raises goes through. PNG is written at a fast deflate level with a row filter per row, RGB
// when every pixel is opaque; WebP is lossless, every pixel kept exactly, alpha included.
TStatus GdipSaveImageToSink(GpImage* AImage, TFileSink* ASink, const CLSID* AEncoder);

// ---- wrapper classes ----
// Implemented in GdiPlus.cpp.
class TGPImageAttributes {
 public:
  TGPImageAttributes();
  ~TGPImageAttributes();
  TStatus SetWrapMode(WrapMode AWrap, ARGB AColor = 0xFF000000, bool AClamp = false);
  GpImageAttributes* Native() const { return FNative; }
  TStatus GetLastStatus() const { return FLastStatus; }

 private:
  GpImageAttributes* FNative = nullptr;
  TStatus FLastStatus = Ok;
};

class TGPBitmap {
 public:
  TGPBitmap();  // holds no image: width and height read 0
  TGPBitmap(TStreamAdapter* AStream, bool AUseEmbeddedColorManagement = false);
  // Decodes, and tells what the BMP reader made of the bytes.
  TGPBitmap(TStreamAdapter* AStream, TBmpReading& ABmpReading);
  TGPBitmap(int AWidth, int AHeight, PixelFormat AFormat = PixelFormat32bppARGB);
  explicit TGPBitmap(GpBitmap* ANative);  // takes ownership
  ~TGPBitmap();
  TGPBitmap(const TGPBitmap&) = delete;
  TGPBitmap& operator=(const TGPBitmap&) = delete;

  uint32_t GetWidth();
  uint32_t GetHeight();
  std::unique_ptr<TGPBitmap> Clone();  // nil when the clone failed
  TStatus LockBits(const TGPRect& ARect, uint32_t AFlags, PixelFormat AFormat, TBitmapData& AData);
  TStatus UnlockBits(TBitmapData& AData);
  TStatus GetPixel(int X, int Y, ARGB& AColor);
  // GdipBitmapIsOpaque; false when it cannot tell.
  bool IsOpaque();
  TStatus Save(const String& AFileName, const CLSID& AClsidEncoder, const void* AParams = nullptr);
  TStatus Save(TBytesStream& AStream, const CLSID& AClsidEncoder, const void* AParams = nullptr);
  TStatus Save(TFileSink& ASink, const CLSID& AClsidEncoder);
  TStatus GetLastStatus();  // status of the previous call, then reset to Ok
  GpBitmap* Native() const { return FNative; }
  // The memory the bitmap holds: its pixels and any copy kept to draw it faster.
  uint64_t HeldBytes() const;

 private:
  TStatus SetStatus(TStatus AStatus);
  GpBitmap* FNative = nullptr;
  TStatus FLastStatus = Ok;
};
using TGPImage = TGPBitmap;

class TGPGraphics {
 public:
  explicit TGPGraphics(HDC ADC);
  explicit TGPGraphics(TGPBitmap* AImage);
  ~TGPGraphics();
  TGPGraphics(const TGPGraphics&) = delete;
  TGPGraphics& operator=(const TGPGraphics&) = delete;

  TStatus SetInterpolationMode(InterpolationMode AMode);
  TStatus SetPixelOffsetMode(PixelOffsetMode AMode);
  TStatus DrawImage(TGPBitmap* AImage, const TGPRect& ADestRect, int ASrcX, int ASrcY, int ASrcWidth,
                    int ASrcHeight, GpUnit ASrcUnit, TGPImageAttributes* AAttributes = nullptr);
  TStatus GetLastStatus() const { return FLastStatus; }
  GpGraphics* Native() const { return FNative; }

 private:
  GpGraphics* FNative = nullptr;
  TStatus FLastStatus = Ok;
};


}  // namespace ka
