// Pens, brushes, canvases and the framework bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Classes.h"
#include "platform/Types.h"

namespace ka {

class TBitmap;
struct TCanvasImpl;  // defined by the implementation
namespace internal {
struct TAccess;  // the framework's door to the classes' internals
}

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TBrushStyle { bsSolid, bsClear };

class TPen {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  int Width() const { return FWidth; }
  void SetWidth(int Value) { FWidth = Value < 0 ? 0 : Value; }
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value) { FStyle = Value; }

 private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
};

class TBrush {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) {
    FColor = Value;
    if (FStyle == bsClear) FStyle = bsSolid;
  }
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value) { FStyle = Value; }
  // Pattern brush: the bitmap repeats from the canvas origin; not owned.
  TBitmap* Bitmap() const { return FBitmap; }
  void SetBitmap(TBitmap* Value) { FBitmap = Value; }

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  TBitmap* FBitmap = nullptr;
};

using HDC = TCanvasImpl*;

// A drawing surface: a control's area while it paints, or a bitmap.
// Implemented in Canvas.cpp.
class TCanvas : public TObject {
 public:
  TCanvas();
  ~TCanvas() override;

  TPen& Pen() { return FPen; }
  TBrush& Brush() { return FBrush; }

  // Fills ARect (Right and Bottom exclusive) with the brush.
  void FillRect(const TRect& ARect);
  // Outline with the pen on (X1, Y1)..(X2 - 1, Y2 - 1), inside filled with the brush.
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& ARect) { Rectangle(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom); }
  // Draws the bitmap unscaled with its top-left at (X, Y), opaque.
  void Draw(int X, int Y, TBitmap* AGraphic);
  // Draws AText centred in ARect.
  void TextRectCentered(const TRect& ARect, const String& AText);
  // The area that drawing can reach, in canvas coordinates.
  TRect ClipRect() const;
  // Device context for the imaging layer; nil when the canvas cannot draw now.
  HDC Handle() const;

 private:
  friend struct internal::TAccess;
  // Bound by the framework while a control paints or a bitmap is drawn on.
  TCanvasImpl* Impl() const { return FImpl.get(); }

  TPen FPen;
  TBrush FBrush;
  std::unique_ptr<TCanvasImpl> FImpl;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// The framework bitmap. Pixels are kept as 32-bit rows, top row first, four bytes a pixel
// (B, G, R, fourth byte). Files of 32 bits per pixel keep their four stored bytes; every
// other depth is expanded with a fourth byte of 0xFF.
// Implemented in Bitmap.cpp; its BMP reader and writer in BmpCodec.cpp, its canvas in Canvas.cpp.
class TBitmap : public TObject {
 public:
  TBitmap();
  ~TBitmap() override;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int Value) { SetSize(Value, FHeight); }
  void SetHeight(int Value) { SetSize(FWidth, Value); }
  // New pixels are opaque black (B, G, R 0, fourth byte 0xFF); existing ones are kept where they fit.
  // Raises EOutOfResources when the size cannot be allocated.
  void SetSize(int AWidth, int AHeight);
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value) { FPixelFormat = Value; }

  // Row y, 4 * Width bytes; raises EInvalidGraphic for a row outside the bitmap.
  uint8_t* ScanLine(int ARow);
  const uint8_t* ScanLine(int ARow) const;
  int Stride() const { return FWidth * 4; }

  // Our BMP reader: every common variant (core and info headers up to V5, 1/2/4/8 bits with
  // palette, RLE4/RLE8, 16/24/32 bits, bit-field masks, top-down rows). A malformed file raises
  // EInvalidGraphic and leaves the bitmap as it was.
  void LoadFromStream(TBytesStream& AStream);  // reads from AStream.Position()
  void LoadFromFile(const String& AFileName);  // EFOpenError when the file cannot be read
  // Writes a BMP: 32 bits per pixel (all four bytes) for pf32bit, else 24 bits.
  void SaveToStream(TBytesStream& AStream) const;
  void SaveToFile(const String& AFileName) const;

  TCanvas* Canvas();

 private:
  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  std::vector<uint8_t> FPixels;
  std::unique_ptr<TCanvas> FCanvas;
};

// Limit on decoded picture size, shared by every reader: a picture whose pixels would need more
// than this many bytes at four bytes a pixel is refused before anything is allocated.
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;  // 1 GiB: 16384 x 16384
// Implemented in Bitmap.cpp.
bool ImageSizeAllowed(int64_t AWidth, int64_t AHeight);

}  // namespace ka
