// Drawing: the surfaces, scaled and mirrored drawing through QPainter, and the direct path for a
// picture drawn onto a bitmap that still is clear.
#include <QPaintEngine>
#include <QRegion>
#include <QThreadPool>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <latch>
#include <memory>
#include <vector>

#include "platform/GdiPlus.h"
#include "platform/src/GdiPlusObjects.h"
#include "platform/src/QtBridge.h"

namespace ka {

namespace {

// The part of the painter's surface that can change, in its logical coordinates: inside its clip
// and the area the window's paint redraws.
bool VisibleArea(const GpGraphics& AGraphics, QRectF& AArea) {
  QPainter& P = *AGraphics.Painter;
  // In logical coordinates: the painter's window is the device's area as the painter counts it
  // (a widget's in logical pixels, whatever the screen's scale factor), and only the world
  // transform lies between it and the drawing's coordinates. The combined and device transforms
  // also hold the scale factor and, on a window, where the widget lies in the window's buffer.
  bool invertible = false;
  QTransform toLogical = P.worldTransform().inverted(&invertible);
  if (!invertible) return false;
  QRectF window(P.window());
  if (!AGraphics.Dirty.isEmpty()) window &= QRectF(AGraphics.Dirty);
  AArea = toLogical.mapRect(window);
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

// Whether every pixel has alpha 255; scanned once per change of the picture's pixels (a write
// lock or a draw onto it gives the picture a new cache key). From the bottom row up: a recoloured
// background starts at the bottom-left corner, so a picture that is not opaque usually says so in
// its first rows.
[[gnu::hot, gnu::noinline]] bool KnownOpaque(GpBitmap& ABitmap) {
  const QImage& img = ABitmap.Image;
  if (img.isNull() || img.format() != QImage::Format_ARGB32) return false;
  if (ABitmap.OpaqueKey == img.cacheKey()) return ABitmap.Opaque;
  bool opaque = true;
  const int w = img.width();
  for (int y = img.height() - 1; y >= 0 && opaque; --y) {
    const uint32_t* __restrict row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    uint32_t all = 0xFFFFFFFFu;
    for (int x = 0; x < w; ++x) all &= row[x];
    opaque = (all >> 24) == 0xFFu;
  }
  ABitmap.Opaque = opaque;
  ABitmap.OpaqueKey = img.cacheKey();
  return opaque;
}

// The scale up to which a window's draw of a picture is made once into a reduced level and then
// copied: zoom 33 and below, where the level costs at most a ninth of the picture's memory.
constexpr double kLevelScale = 0.34;

// A window's draw of ASrc of the picture (ASource: its pixels as drawn) through AMap at a scale of
// kLevelScale or less, from the picture's reduced level: the level is that very draw, with the
// same smoothing, onto a surface of its own, made once (at the second draw of that kind), so that
// each paint copies the part it shows. False, with nothing drawn, when the draw is not of that kind (rotated, larger, off the
// device's pixel grid) or the level cannot be made.
bool DrawFromLevel(QPainter& P, GpBitmap& ABitmap, const QImage& ASource, bool AOpaque, bool ASmooth,
                   const QTransform& AMap, const QRect& ASrc) {
  bool invertible = false;
  // What lies between the drawing's coordinates and the device's pixels after the world transform.
  const QTransform toDevice = P.worldTransform().inverted(&invertible) * P.combinedTransform();
  if (!invertible) return false;
  const QTransform t = AMap * P.combinedTransform();
  if (t.type() > QTransform::TxScale) return false;
  if (std::abs(t.m11()) > kLevelScale || std::abs(t.m22()) > kLevelScale) return false;
  const QRectF d = t.mapRect(QRectF(ASrc));
  const QRect at(int(std::lround(d.left())), int(std::lround(d.top())), int(std::lround(d.width())),
                 int(std::lround(d.height())));
  constexpr double kGrid = 1e-6;
  if (at.isEmpty() || std::abs(d.left() - at.left()) > kGrid || std::abs(d.top() - at.top()) > kGrid ||
      std::abs(d.width() - at.width()) > kGrid || std::abs(d.height() - at.height()) > kGrid)
    return false;
  // The same sampling as the draw itself: a whole-pixel shift moves no sample.
  const QTransform placed = t * QTransform::fromTranslate(-at.left(), -at.top());
  QImage& level = ABitmap.Level;
  const bool same = ABitmap.LevelKey == ABitmap.Image.cacheKey() && ABitmap.LevelSource == ASrc &&
                    ABitmap.LevelTransform == placed && ABitmap.LevelSmooth == ASmooth;
  if (!same) {
    // Made only when a second draw asks for the same: a resize drag asks for another scale at every
    // step, and each level would cost a draw of the whole picture.
    level = QImage();
    ABitmap.LevelKey = ABitmap.Image.cacheKey();
    ABitmap.LevelSource = ASrc;
    ABitmap.LevelTransform = placed;
    ABitmap.LevelSmooth = ASmooth;
    return false;
  }
  if (level.isNull()) {
    QImage made(at.size(), AOpaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (made.isNull()) return false;
    if (!AOpaque) made.fill(Qt::transparent);
    QPainter lp(&made);
    lp.setRenderHint(QPainter::SmoothPixmapTransform, ASmooth);
    lp.setTransform(placed);
    lp.drawImage(QRectF(ASrc), ASource, QRectF(ASrc));
    lp.end();
    level = std::move(made);
  }
  P.save();
  P.setWorldTransform(toDevice.inverted());
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
  P.setOpacity(1.0);
  P.drawImage(at.topLeft(), level);
  P.restore();
  return true;
}

// A window's nearest-neighbour draw of an opaque picture at a whole-number magnification of 2 or
// more, not mirrored: each source row that reaches the visible part is widened once, into a strip
// of rows that stays in the cache, and each strip is copied onto the surface in one piece, where
// the painter's own scaling finds every pixel's source anew. Each device pixel (x, y) shows source
// pixel ((x - dx) div kx, (y - dy) div ky), as the painter maps pixel centres. False, with nothing
// drawn, when the draw is not of that kind.
bool DrawMagnified(QPainter& P, const QImage& AOpaque, const QTransform& AMap, const QRect& ASrc,
                   const QRectF& AVisible) {
  bool invertible = false;
  const QTransform toDevice = P.worldTransform().inverted(&invertible) * P.combinedTransform();
  if (!invertible) return false;
  const QTransform t = AMap * P.combinedTransform();
  if (t.type() > QTransform::TxScale) return false;
  auto whole = [](double AValue, int64_t& AOut) {
    AOut = std::llround(AValue);
    return std::abs(AValue - double(AOut)) < 1e-9;
  };
  int64_t kx = 0, ky = 0, dx = 0, dy = 0;
  if (!whole(t.m11(), kx) || !whole(t.m22(), ky) || !whole(t.dx(), dx) || !whole(t.dy(), dy)) return false;
  if (kx < 2 || ky < 2) return false;
  // The visible device pixels inside the picture's.
  const QRectF shownF = (P.combinedTransform().mapRect(AVisible)) & t.mapRect(QRectF(ASrc));
  const int64_t x0 = int64_t(std::floor(shownF.left())), x1 = int64_t(std::ceil(shownF.right()));
  const int64_t y0 = int64_t(std::floor(shownF.top())), y1 = int64_t(std::ceil(shownF.bottom()));
  if (x0 >= x1 || y0 >= y1) return true;
  auto sourceOf = [](int64_t APos, int64_t AOffset, int64_t AScale) {
    const int64_t d = APos - AOffset;
    return d >= 0 ? d / AScale : -((-d + AScale - 1) / AScale);
  };
  const int64_t u0 = sourceOf(x0, dx, kx), u1 = sourceOf(x1 - 1, dx, kx);
  if (u0 < ASrc.left() || u1 > ASrc.right() || sourceOf(y0, dy, ky) < ASrc.top() ||
      sourceOf(y1 - 1, dy, ky) > ASrc.bottom())
    return false;

  // Rows of the strip: enough that a few dozen copies fill the surface, few enough to stay cached.
  constexpr int kStripBytes = 512 << 10;
  const int width = int(x1 - x0);
  const int rows = int(std::clamp<int64_t>(kStripBytes / (int64_t(width) * 4), 1, y1 - y0));
  static QImage strip;
  if (strip.width() < width || strip.height() < rows) strip = QImage(width, rows, QImage::Format_RGB32);
  if (strip.isNull()) return false;
  P.save();
  P.setWorldTransform(toDevice.inverted());
  P.setRenderHint(QPainter::SmoothPixmapTransform, false);
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
  P.setOpacity(1.0);
  int64_t widened = -1;  // the source row strip row 0.. was last widened from
  for (int64_t top = y0; top < y1; top += rows) {
    const int n = int(std::min<int64_t>(rows, y1 - top));
    for (int r = 0; r < n; ++r) {
      auto* out = reinterpret_cast<uint32_t*>(strip.scanLine(r));
      const int64_t v = sourceOf(top + r, dy, ky);
      if (v == widened && r > 0) {
        std::memcpy(out, strip.constScanLine(r - 1), size_t(width) * 4);
        continue;
      }
      const auto* src = reinterpret_cast<const uint32_t*>(AOpaque.constScanLine(int(v)));
      // The first and last source pixels may show only in part.
      int64_t x = x0;
      for (int64_t u = u0; u <= u1; ++u) {
        const int64_t end = std::min<int64_t>(x1, dx + (u + 1) * kx);
        std::fill_n(out + (x - x0), size_t(end - x), src[u]);
        x = end;
      }
      widened = v;
    }
    // Row 0 of the next strip is widened anew: the strip's rows are written over.
    widened = -1;
    P.drawImage(QPoint(int(x0), int(top)), strip, QRect(0, 0, width, n));
  }
  P.restore();
  return true;
}

// A window's 1:1 draw of an opaque picture, not mirrored, on whole device pixels: its rows are
// copied straight into the window's buffer, a large area in bands on a few threads, where the
// painter copies them on one. The same bytes as the painter's copy of RGB32 onto RGB32 or
// premultiplied ARGB32 (the pixels' alpha is 255). False, with nothing drawn, when the draw is not
// of that kind or the surface is not a buffer of one of those formats.
bool DrawStraight(QPainter& P, const QImage& AOpaque, const QTransform& AMap, const QRect& APart) {
  QPaintEngine* engine = P.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || P.compositionMode() != QPainter::CompositionMode_SourceOver ||
      P.opacity() != 1.0)
    return false;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  QImage& target = *static_cast<QImage*>(device);
  if (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32_Premultiplied) return false;
  // The device transform holds where the widget lies in the window's buffer.
  const QTransform t = AMap * P.deviceTransform();
  if (t.type() > QTransform::TxTranslate) return false;
  const int64_t dx = std::llround(t.dx()), dy = std::llround(t.dy());
  if (std::abs(t.dx() - double(dx)) > 1e-9 || std::abs(t.dy() - double(dy)) > 1e-9) return false;
  if (std::abs(dx) > (int64_t(1) << 30) || std::abs(dy) > (int64_t(1) << 30)) return false;
  // What the painter would touch: the part's device pixels inside the buffer, the system clip and
  // the painter's own clip.
  QRegion area(APart.translated(int(dx), int(dy)) & target.rect());
  const QRegion system = engine->systemClip();
  if (!system.isEmpty()) area &= system;
  if (P.hasClipping()) {
    const QTransform c = P.deviceTransform();
    if (c.type() > QTransform::TxTranslate || c.dx() != std::round(c.dx()) || c.dy() != std::round(c.dy()))
      return false;
    area &= P.clipRegion().translated(int(c.dx()), int(c.dy()));
  }
  if (area.isEmpty()) return true;
  const std::vector<QRect> rects(area.begin(), area.end());
  // The memory the painter draws into: bits() could detach the buffer from the painter.
  uchar* bits = const_cast<uchar*>(target.constBits());
  const qsizetype stride = target.bytesPerLine();
  auto copy = [&](int Y0, int Y1) {
    for (const QRect& r : rects) {
      const int top = std::max(Y0, r.top()), bottom = std::min(Y1, r.bottom() + 1);
      for (int y = top; y < bottom; ++y)
        std::memcpy(bits + qsizetype(y) * stride + qsizetype(r.left()) * 4,
                    AOpaque.constScanLine(int(y - dy)) + (int64_t(r.left()) - dx) * 4, size_t(r.width()) * 4);
    }
  };
  const QRect bounds = area.boundingRect();
  // Below about a million pixels a thread's start costs more than it saves.
  const int64_t pixels = int64_t(bounds.width()) * bounds.height();
  const int bands = pixels < (int64_t(1) << 20) ? 1 : 4;
  const int y0 = bounds.top(), h = bounds.height();
  // On the toolkit's pool, whose threads are already running: a fresh thread costs about as
  // much as its band.
  QThreadPool* pool = QThreadPool::globalInstance();
  std::latch done(bands - 1);
  for (int b = 1; b < bands; ++b) {
    const int from = y0 + h * b / bands, to = y0 + h * (b + 1) / bands;
    // A band the pool has no thread for at once is copied here.
    if (!pool->tryStart([&copy, &done, from, to] {
          copy(from, to);
          done.count_down();
        })) {
      copy(from, to);
      done.count_down();
    }
  }
  copy(y0, y0 + h / bands);
  done.wait();
  return true;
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

TStatus GdipBitmapIsOpaque(GpBitmap* ABitmap, bool* AOpaque) {
  if (!ABitmap || !AOpaque) return InvalidParameter;
  if (ABitmap->Locked) return WrongState;
  *AOpaque = KnownOpaque(*ABitmap);
  return Ok;
}

// ---- surfaces ----

TStatus GdipCreateFromHDC(HDC ADC, GpGraphics** AGraphics) {
  if (!AGraphics) return InvalidParameter;
  *AGraphics = nullptr;
  if (!ADC || !ADC->Painter || !ADC->Painter->isActive()) return InvalidParameter;
  GpGraphics* g = NewObject<GpGraphics>();
  if (!g) return OutOfMemory;
  g->Painter = ADC->Painter;
  g->Dirty = ADC->Dirty;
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
  if (!VisibleArea(*AGraphics, visible)) return Ok;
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
  // On a window, an opaque picture is drawn as RGB32 from its own bytes, which the painter copies
  // or samples smoothly with no per-pixel conversion (its nearest-neighbour scaling of RGB32 is
  // slower than of ARGB32, so that keeps the picture as it is); at a third of its size or less it
  // is copied from its reduced level. Into a bitmap it is drawn as it is.
  const bool onWindow = !AGraphics->OwnedPainter && img.format() == QImage::Format_ARGB32 && !img.paintingActive();
  const bool opaque = onWindow && KnownOpaque(*AImage);
  const bool asRgb = opaque && (smooth || (std::abs(kx) == 1 && std::abs(ky) == 1));
  if (asRgb && AImage->RgbViewKey != img.cacheKey()) {
    AImage->RgbView = QImage(img.constBits(), img.width(), img.height(), img.bytesPerLine(), QImage::Format_RGB32);
    AImage->RgbViewKey = img.cacheKey();
  }
  const QImage& rgb = AImage->RgbView;
  // A small translucent picture is drawn from a premultiplied copy, which the painter blends
  // without converting every pixel; a large one is not copied, so that it costs no memory.
  constexpr qsizetype kCopyBytes = qsizetype(1) << 20;
  const QImage* source = &img;
  if (asRgb) {
    source = &rgb;
  } else if (onWindow && !opaque && img.sizeInBytes() <= kCopyBytes) {
    if (AImage->DrawCopy.isNull() || AImage->DrawCopyKey != img.cacheKey()) {
      AImage->DrawCopy = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      AImage->DrawCopyKey = img.cacheKey();
    }
    source = &AImage->DrawCopy;
  }
  const QRect src(ASrcX, ASrcY, ASrcWidth, ASrcHeight);
  if (onWindow && DrawFromLevel(p, *AImage, *source, opaque, smooth, map, src)) return Ok;
  if (opaque && !smooth && DrawMagnified(p, img, map, src, visible)) return Ok;
  const QRect part(sl, st, sr - sl, sb - st);
  if (asRgb && kx == 1 && ky == 1 && DrawStraight(p, img, map, part)) return Ok;

  // Only what the draw sets is put back: a save and restore of the painter's whole state costs
  // more than a small repaint's pixels.
  const QTransform world = p.worldTransform();
  const QPainter::RenderHints hints = p.renderHints();
  const QPainter::CompositionMode mode = p.compositionMode();
  const qreal opacity = p.opacity();
  p.setTransform(map, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (mode != QPainter::CompositionMode_SourceOver) p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (opacity != 1.0) p.setOpacity(1.0);
  p.drawImage(QRectF(part), *source, QRectF(part));
  p.setWorldTransform(world);
  p.setRenderHint(QPainter::SmoothPixmapTransform, hints.testFlag(QPainter::SmoothPixmapTransform));
  p.setRenderHint(QPainter::Antialiasing, hints.testFlag(QPainter::Antialiasing));
  if (mode != QPainter::CompositionMode_SourceOver) p.setCompositionMode(mode);
  if (opacity != 1.0) p.setOpacity(opacity);
  return Ok;
}

}  // namespace ka
