// Drawing: the surfaces, scaled and mirrored drawing through QPainter, and the direct path for a
// picture drawn onto a bitmap that still is clear.
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/GdiPlus.h"
#include "platform/src/GdiPlusObjects.h"
#include "platform/src/QtBridge.h"

namespace ka {

namespace {

// The part of the painter's surface that can change, in its logical coordinates.
bool VisibleArea(QPainter& P, QRectF& AArea) {
  // In logical coordinates: the painter's window is the device's area as the painter counts it
  // (a widget's in logical pixels, whatever the screen's scale factor), and only the world
  // transform lies between it and the drawing's coordinates. The combined and device transforms
  // also hold the scale factor and, on a window, where the widget lies in the window's buffer.
  bool invertible = false;
  QTransform toLogical = P.worldTransform().inverted(&invertible);
  if (!invertible) return false;
  AArea = toLogical.mapRect(QRectF(P.window()));
  if (P.hasClipping()) AArea &= P.clipBoundingRect();
  return !AArea.isEmpty();
}

// Whether every pixel of the rectangle is opaque or fully transparent: such a pixel lands on
// transparent black as itself, or as transparent black, in every path the raster engine takes.
// A partly transparent one is rounded in ways that differ between the engine's paths.
// Kept out of line and marked hot: inlined, the compiler took the loop for cold code and left it
// unvectorised.
[[gnu::hot, gnu::noinline]] bool OpaqueOrClear(const QImage& AImage, int64_t ALeft, int64_t ATop, int64_t ARight, int64_t ABottom) {
  const int n = int(ARight - ALeft + 1);
  for (int64_t v = ATop; v <= ABottom; ++v) {
    const uint32_t* __restrict row = reinterpret_cast<const uint32_t*>(AImage.constScanLine(int(v))) + ALeft;
    uint32_t partial = 0;
    // Alpha 0 and 255 are the two values for which alpha + 1 has no bit in 0xFE.
    for (int u = 0; u < n; ++u) partial |= ((row[u] >> 24) + 1) & 0xFEu;
    if (partial) return false;
  }
  return true;
}

// Opaque pixels land as they are, fully transparent ones as transparent black. True when a partly
// transparent pixel was met (and written as if it were opaque).
[[gnu::hot, gnu::noinline]] bool PutOverClear(const uint32_t* __restrict ASrc, uint32_t* __restrict ADst, int ACount) {
  uint32_t partial = 0;
  for (int i = 0; i < ACount; ++i) {
    const uint32_t c = ASrc[i];
    partial |= ((c >> 24) + 1) & 0xFEu;
    ADst[i] = (c >> 24) ? c : 0u;
  }
  return partial != 0;
}

bool PowerOfTwo(int64_t N) { return N > 0 && (N & (N - 1)) == 0; }

// Drawing a picture without partly transparent pixels onto a bitmap that still is transparent
// black throughout, at a whole-pixel scale (1:1 with any filter, or a power-of-two magnification
// without smoothing), possibly mirrored, puts each source pixel into its destination pixels as
// the raster engine would, but directly: the engine takes its general path for a
// non-premultiplied target, which costs many times a copy. Gives false, with nothing drawn, when
// the draw is not of that kind.
bool DrawOntoClear(GpGraphics& AGraphics, const QImage& ASrc, int ADstX, int ADstY, int ADstWidth, int ADstHeight,
                   int ASrcX, int ASrcY, int ASrcWidth, int ASrcHeight) {
  GpBitmap* target = AGraphics.Target;
  if (!target || !target->KnownClear || target->Locked || !AGraphics.Painter) return false;
  QPainter& p = *AGraphics.Painter;
  QImage& dst = target->Image;
  if (p.device() != &dst || !p.combinedTransform().isIdentity() || p.hasClipping()) return false;
  if (dst.format() != QImage::Format_ARGB32 || ASrc.format() != QImage::Format_ARGB32) return false;
  const int64_t dw = std::abs(int64_t(ADstWidth)), dh = std::abs(int64_t(ADstHeight));
  if (dw % ASrcWidth != 0 || dh % ASrcHeight != 0) return false;
  const int64_t nx = dw / ASrcWidth, ny = dh / ASrcHeight;
  const bool smooth = AGraphics.Interpolation != InterpolationModeNearestNeighbor;
  if (smooth ? (nx != 1 || ny != 1) : (!PowerOfTwo(nx) || !PowerOfTwo(ny))) return false;

  const bool flipX = ADstWidth < 0, flipY = ADstHeight < 0;
  const int64_t left = flipX ? int64_t(ADstX) + ADstWidth : ADstX;
  const int64_t top = flipY ? int64_t(ADstY) + ADstHeight : ADstY;
  const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + dw, dst.width());
  const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + dh, dst.height());
  if (x0 >= x1 || y0 >= y1) return true;

  // The source pixels that reach the target.
  auto sourceOf = [](int64_t AOffset, int64_t AExtent, int64_t AScale, bool AFlip) {
    return (AFlip ? AExtent - 1 - AOffset : AOffset) / AScale;
  };
  const int64_t u0 = sourceOf(x0 - left, dw, nx, flipX), u1 = sourceOf(x1 - 1 - left, dw, nx, flipX);
  const int64_t v0 = sourceOf(y0 - top, dh, ny, flipY), v1 = sourceOf(y1 - 1 - top, dh, ny, flipY);
  // Rows copied straight across check their pixels as they go; the others are checked first.
  const bool rowCopies = nx == 1 && !flipX;
  if (!rowCopies && !OpaqueOrClear(ASrc, ASrcX + std::min(u0, u1), ASrcY + std::min(v0, v1),
                                   ASrcX + std::max(u0, u1), ASrcY + std::max(v0, v1)))
    return false;

  uchar* bits = dst.bits();
  if (!bits) return false;
  const qsizetype dstStride = dst.bytesPerLine();
  auto over = [](uint32_t APixel) { return APixel >> 24 ? APixel : 0u; };
  for (int64_t y = y0; y < y1; ++y) {
    const int64_t oy = y - top;
    const int64_t v = ASrcY + (flipY ? (dh - 1 - oy) : oy) / ny;
    const auto* src = reinterpret_cast<const uint32_t*>(ASrc.constScanLine(int(v))) + ASrcX;
    auto* out = reinterpret_cast<uint32_t*>(bits + qsizetype(y) * dstStride);
    if (rowCopies) {
      if (PutOverClear(src + (x0 - left), out + x0, int(x1 - x0))) {
        // Back to transparent black throughout, for the general path to start from.
        for (int64_t r = y0; r <= y; ++r) std::memset(bits + qsizetype(r) * dstStride + x0 * 4, 0, size_t(x1 - x0) * 4);
        return false;
      }
    } else {
      for (int64_t x = x0; x < x1; ++x) {
        const int64_t ox = x - left;
        out[x] = over(src[(flipX ? (dw - 1 - ox) : ox) / nx]);
      }
    }
  }
  return true;
}

}  // namespace

// ---- surfaces ----

TStatus GdipCreateFromHDC(HDC ADC, GpGraphics** AGraphics) {
  if (!AGraphics) return InvalidParameter;
  *AGraphics = nullptr;
  if (!ADC || !ADC->Painter || !ADC->Painter->isActive()) return InvalidParameter;
  GpGraphics* g = NewObject<GpGraphics>();
  if (!g) return OutOfMemory;
  g->Painter = ADC->Painter;
  *AGraphics = g;
  return Ok;
}

TStatus GdipGetImageGraphicsContext(GpImage* AImage, GpGraphics** AGraphics) {
  if (!AGraphics) return InvalidParameter;
  *AGraphics = nullptr;
  if (!AImage || AImage->Image.isNull()) return InvalidParameter;
  if (AImage->Locked) return WrongState;
  GpGraphics* g = NewObject<GpGraphics>();
  if (!g) return OutOfMemory;
  g->OwnedPainter = std::make_unique<QPainter>();
  if (!g->OwnedPainter->begin(&AImage->Image)) {
    DeleteObject(g);
    return GenericError;
  }
  g->Painter = g->OwnedPainter.get();
  g->Target = AImage;
  *AGraphics = g;
  return Ok;
}

TStatus GdipDeleteGraphics(GpGraphics* AGraphics) {
  if (!AGraphics) return InvalidParameter;
  if (AGraphics->OwnedPainter) AGraphics->OwnedPainter->end();
  DeleteObject(AGraphics);
  return Ok;
}

TStatus GdipSetInterpolationMode(GpGraphics* AGraphics, InterpolationMode AMode) {
  if (!AGraphics || AMode < InterpolationModeDefault || AMode > InterpolationModeNearestNeighbor)
    return InvalidParameter;
  AGraphics->Interpolation = AMode;
  return Ok;
}

// Accepted and not kept: drawing maps pixel centres to pixel centres in every mode (see below).
TStatus GdipSetPixelOffsetMode(GpGraphics* AGraphics, PixelOffsetMode /*AMode*/) {
  if (!AGraphics) return InvalidParameter;
  return Ok;
}

TStatus GdipCreateImageAttributes(GpImageAttributes** AAttributes) {
  if (!AAttributes) return InvalidParameter;
  *AAttributes = NewObject<GpImageAttributes>();
  return *AAttributes ? Ok : OutOfMemory;
}

TStatus GdipDisposeImageAttributes(GpImageAttributes* AAttributes) {
  if (!AAttributes) return InvalidParameter;
  DeleteObject(AAttributes);
  return Ok;
}

// Checked and not kept: drawing needs no wrap handling of its own (see below).
TStatus GdipSetImageAttributesWrapMode(GpImageAttributes* AAttributes, WrapMode AWrap, ARGB /*AColor*/,
                                       bool /*AClamp*/) {
  if (!AAttributes || AWrap < WrapModeTile || AWrap > WrapModeClamp) return InvalidParameter;
  return Ok;
}

// Source (u, v) lands on the destination at X = ADstX + (u - ASrcX) * ADstWidth / ASrcWidth, and
// likewise for Y, so a negative extent mirrors that axis. Pixel centres map to pixel centres
// whatever the pixel offset mode, so integer nearest-neighbour upscales give exact blocks.
// Smoothing samples bilinearly and clamps at the source's edge, which is what a flipped tile
// gives at the first sample outside, so the wrap mode needs no handling of its own and an opaque
// picture keeps an opaque border. Only the source
// pixels that reach the visible part of the surface are drawn, so a huge, mostly hidden
// destination costs what its visible pixels cost.
TStatus GdipDrawImageRectRectI(GpGraphics* AGraphics, GpImage* AImage, int ADstX, int ADstY, int ADstWidth,
                               int ADstHeight, int ASrcX, int ASrcY, int ASrcWidth, int ASrcHeight, GpUnit ASrcUnit,
                               GpImageAttributes* /*AAttributes*/) {
  if (!AGraphics || !AGraphics->Painter || !AImage) return InvalidParameter;
  if (ASrcUnit != UnitPixel) return NotImplemented;
  if (AImage->Locked) return WrongState;
  const QImage& img = AImage->Image;
  if (img.isNull()) return Ok;  // an empty picture draws nothing
  if (ASrcX < 0 || ASrcY < 0 || ASrcWidth <= 0 || ASrcHeight <= 0 || int64_t(ASrcX) + ASrcWidth > img.width() ||
      int64_t(ASrcY) + ASrcHeight > img.height())
    return InvalidParameter;
  if (ADstWidth == 0 || ADstHeight == 0) return Ok;
  QPainter& p = *AGraphics->Painter;
  if (!p.isActive()) return InvalidParameter;

  const double kx = double(ADstWidth) / ASrcWidth, ky = double(ADstHeight) / ASrcHeight;
  const QTransform map(kx, 0, 0, ky, ADstX - ASrcX * kx, ADstY - ASrcY * ky);
  const double x0 = ADstX, x1 = double(ADstX) + ADstWidth, y0 = ADstY, y1 = double(ADstY) + ADstHeight;
  QRectF dest(QPointF(std::min(x0, x1), std::min(y0, y1)), QPointF(std::max(x0, x1), std::max(y0, y1)));
  QRectF visible;
  if (!VisibleArea(p, visible)) return Ok;
  visible &= dest;
  if (visible.isEmpty()) return Ok;

  // Source rows and columns behind the visible part, with a margin for the filter that is at least
  // two destination pixels wide, so the cut edges stay outside what is seen.
  QRectF need = map.inverted().mapRect(visible);
  const double mx = 2 + 2.0 / std::abs(kx), my = 2 + 2.0 / std::abs(ky);
  const int sl = int(std::max<double>(ASrcX, std::floor(need.left() - mx)));
  const int st = int(std::max<double>(ASrcY, std::floor(need.top() - my)));
  const int sr = int(std::min<double>(double(ASrcX) + ASrcWidth, std::ceil(need.right() + mx)));
  const int sb = int(std::min<double>(double(ASrcY) + ASrcHeight, std::ceil(need.bottom() + my)));
  if (sl >= sr || st >= sb) return Ok;

  if (DrawOntoClear(*AGraphics, img, ADstX, ADstY, ADstWidth, ADstHeight, ASrcX, ASrcY, ASrcWidth, ASrcHeight)) {
    AGraphics->Target->KnownClear = false;
    return Ok;
  }
  if (AGraphics->Target) AGraphics->Target->KnownClear = false;

  const bool smooth = AGraphics->Interpolation != InterpolationModeNearestNeighbor;
  p.save();
  p.setTransform(map, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setOpacity(1.0);
  const QRectF part(sl, st, sr - sl, sb - st);
  // On a window, a small picture is drawn from a premultiplied copy, which the painter blends
  // without converting every pixel; a large one is not copied, so that it costs no memory. Into a
  // bitmap it is drawn as it is.
  constexpr qsizetype kCopyBytes = qsizetype(1) << 20;
  const QImage* source = &img;
  if (!AGraphics->OwnedPainter && img.format() == QImage::Format_ARGB32 && img.sizeInBytes() <= kCopyBytes &&
      !img.paintingActive()) {
    if (AImage->DrawCopy.isNull() || AImage->DrawCopyKey != img.cacheKey()) {
      AImage->DrawCopy = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      AImage->DrawCopyKey = img.cacheKey();
    }
    source = &AImage->DrawCopy;
  }
  p.drawImage(part, *source, part);
  p.restore();
  return Ok;
}

}  // namespace ka
