// Canvas drawing on Qt: a painter bound by a control's paint, or a painter opened per call on a bitmap.
#include <QBrush>
#include <QPainter>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/Graphics.h"
#include "platform/src/Internal.h"
#include "platform/src/QtBridge.h"

namespace ka {

namespace {

// Runs AOp with a painter for the canvas: the bound one, else one opened on the bitmap.
template <typename F>
void WithPainter(TCanvasImpl* AImpl, F&& AOp) {
  if (AImpl->Painter) {
    AOp(*AImpl->Painter);
    return;
  }
  if (AImpl->Bitmap && !AImpl->Bitmap->Empty()) {
    QImage view = BitmapView(*AImpl->Bitmap);
    QPainter p(&view);
    AOp(p);
  }
}

// The area drawing can change, in the painter's logical coordinates: the device, inside the
// painter's clip and the area the window's paint redraws (ADirty, in the painter's window
// coordinates; empty when not known).
QRect ReachedArea(QPainter& P, const QRect& ADirty) {
  const QTransform toLogical = P.worldTransform().inverted();
  QRect area = toLogical.mapRect(QRect(0, 0, P.device()->width(), P.device()->height()));
  if (!ADirty.isEmpty()) area &= toLogical.mapRect(ADirty);
  if (P.hasClipping()) area &= P.clipBoundingRect().toAlignedRect();
  return area;
}

// The part of R worth filling: a small rectangle as it is (the painter clips it), a large one cut
// to what can be seen first.
QRect DrawnPart(QPainter& P, const QRect& ADirty, const QRect& R) {
  constexpr int kSmall = 2048;
  if (R.width() <= kSmall && R.height() <= kSmall) return R;
  return R & ReachedArea(P, ADirty);
}

// One band of a rectangle's outline, solid or dashed, as the rectangles to fill. Dashes are made
// only where they can be seen: each one is a rectangle of its own to clip and fill.
void AddBand(QPainter& P, const QRect& ADirty, const QRect& ABand, bool AHorizontal, int ADash,
             std::vector<QRect>& AOut) {
  QRect vis = ADash <= 0 ? DrawnPart(P, ADirty, ABand) : ABand & ReachedArea(P, ADirty);
  if (vis.isEmpty()) return;
  if (ADash <= 0) {
    AOut.push_back(vis);
    return;
  }
  // Dashes are measured from the band's start so the pattern does not depend on the clip.
  int start = AHorizontal ? ABand.left() : ABand.top();
  int from = AHorizontal ? vis.left() : vis.top();
  int to = AHorizontal ? vis.right() : vis.bottom();
  int period = 2 * ADash;
  int first = from - ((from - start) % period + period) % period;
  for (int pos = first; pos <= to; pos += period) {
    int a = std::max(pos, from), b = std::min(pos + ADash - 1, to);
    if (a > b) continue;
    if (AHorizontal)
      AOut.emplace_back(a, vis.top(), b - a + 1, vis.height());
    else
      AOut.emplace_back(vis.left(), a, vis.width(), b - a + 1);
  }
}

// Fills the rectangles in one colour, in one call to the painter.
void FillRects(QPainter& P, const std::vector<QRect>& ARects, const QColor& AColor) {
  if (ARects.empty()) return;
  const QPen pen = P.pen();
  const QBrush brush = P.brush();
  // Single pixels (the dots of a thin dotted line) go faster as points of a one-pixel pen.
  static std::vector<QPoint> dots;
  dots.clear();
  for (const QRect& r : ARects) {
    if (r.width() != 1 || r.height() != 1) break;
    dots.push_back(r.topLeft());
  }
  if (dots.size() == ARects.size()) {
    P.setPen(QPen(AColor, 0));
    P.drawPoints(dots.data(), static_cast<int>(dots.size()));
  } else {
    P.setPen(Qt::NoPen);
    P.setBrush(AColor);
    P.drawRects(ARects.data(), static_cast<int>(ARects.size()));
  }
  P.setPen(pen);
  P.setBrush(brush);
}

// One-pixel dotted bands, a dot on every other pixel from each band's start, laid with a
// checkerboard texture: the same pixels as the dots one by one, in at most two fills. A band's
// dots fall on the squares of its start's parity (counted from the first band's start).
void DotBands(QPainter& P, const QRect& ADirty, std::initializer_list<QRect> ABands, const QColor& AColor) {
  // Both phases of the checkerboard in the last colour asked for; the outlines share one colour.
  static QRgb cached = 0;
  static QBrush phases[2];
  const QRgb rgb = AColor.rgba();
  if (phases[0].style() == Qt::NoBrush || cached != rgb) {
    const QRgb on = qPremultiply(rgb);
    for (int ph = 0; ph < 2; ++ph) {
      QImage tile(2, 2, QImage::Format_ARGB32_Premultiplied);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) tile.setPixel(x, y, (x + y + ph) % 2 == 0 ? on : 0);
      phases[ph] = QBrush(tile);
    }
    cached = rgb;
  }
  const QRect reached = ReachedArea(P, ADirty);
  const QPoint base = ABands.begin()->topLeft();
  QRect parts[2][4];
  int counts[2] = {0, 0};
  for (const QRect& band : ABands) {
    const QRect vis = band & reached;
    if (vis.isEmpty()) continue;
    const int ph = (band.left() - base.x() + band.top() - base.y()) & 1;
    parts[ph][counts[ph]++] = vis;
  }
  if (counts[0] + counts[1] == 0) return;
  const QPen pen = P.pen();
  const QBrush brush = P.brush();
  const QPoint origin = P.brushOrigin();
  P.setPen(Qt::NoPen);
  P.setBrushOrigin(base);
  for (int ph = 0; ph < 2; ++ph) {
    if (counts[ph] == 0) continue;
    P.setBrush(phases[ph]);
    P.drawRects(parts[ph], counts[ph]);
  }
  P.setPen(pen);
  P.setBrush(brush);
  P.setBrushOrigin(origin);
}

void FillWithBrush(QPainter& P, const TBrush& ABrush, const QRect& R) {
  if (R.isEmpty()) return;
  if (TBitmap* pattern = ABrush.Bitmap(); pattern && !pattern->Empty()) {
    // Only a 32-bit bitmap can have a fourth byte other than 0xFF; the others are drawn in place.
    QBrush b(pattern->PixelFormat() == pf32bit ? OpaqueCopy(*pattern) : BitmapView(*pattern));
    P.save();
    P.setBrushOrigin(0, 0);
    P.fillRect(R, b);
    P.restore();
    return;
  }
  if (ABrush.Style() == bsClear) return;
  P.fillRect(R, QCol(ABrush.Color()));
}

}  // namespace

TCanvas::TCanvas() : FImpl(std::make_unique<TCanvasImpl>()) { FBrush.SetColor(clWhite); }
TCanvas::~TCanvas() = default;

void TCanvas::FillRect(const TRect& ARect) {
  WithPainter(FImpl.get(), [&](QPainter& p) { FillWithBrush(p, FBrush, QRct(ARect.Normalized())); });
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  WithPainter(FImpl.get(), [&](QPainter& p) {
    TRect r = TRect(X1, Y1, X2, Y2).Normalized();
    if (r.IsEmpty()) return;
    if (FPen.Style() == psClear || FPen.Width() <= 0) {
      FillWithBrush(p, FBrush, QRct(r));
      return;
    }
    // The outline runs along the first and last column and row, and a wide pen straddles it.
    int w = FPen.Width();
    int before = w / 2;
    int l = r.Left - before, t = r.Top - before;
    int rr = r.Right - 1 - before, bb = r.Bottom - 1 - before;
    int spanW = rr - l + w, spanH = bb - t + w;
    int dash = FPen.Style() == psSolid ? 0 : (FPen.Style() == psDot ? std::max(1, w) : 3 * std::max(1, w));
    QColor c = QCol(FPen.Color());
    const bool filled = (FBrush.Bitmap() && !FBrush.Bitmap()->Empty()) || FBrush.Style() != bsClear;
    const QRect& dirty = FImpl->Dirty;
    if (dash == 0 && filled) {
      // A solid outline around a filled inside: the outline's whole area in the pen, then the
      // inside that the four sides leave, in the brush.
      p.fillRect(DrawnPart(p, dirty, QRect(l, t, spanW, spanH)), c);
      if (spanW > 2 * w && spanH > 2 * w) FillWithBrush(p, FBrush, QRect(l + w, t + w, spanW - 2 * w, spanH - 2 * w) & QRct(r));
      return;
    }
    FillWithBrush(p, FBrush, QRct(r));
    if (dash == 1 && w == 1) {
      DotBands(p, dirty, {QRect(l, t, spanW, 1), QRect(l, bb, spanW, 1), QRect(l, t, 1, spanH), QRect(rr, t, 1, spanH)}, c);
      return;
    }
    static std::vector<QRect> outline;
    outline.clear();
    AddBand(p, dirty, QRect(l, t, spanW, w), true, dash, outline);
    AddBand(p, dirty, QRect(l, bb, spanW, w), true, dash, outline);
    AddBand(p, dirty, QRect(l, t, w, spanH), false, dash, outline);
    AddBand(p, dirty, QRect(rr, t, w, spanH), false, dash, outline);
    FillRects(p, outline, c);
  });
}

void TCanvas::Draw(int X, int Y, TBitmap* AGraphic) {
  if (!AGraphic || AGraphic->Empty()) return;
  WithPainter(FImpl.get(), [&](QPainter& p) {
    if (AGraphic->PixelFormat() == pf32bit) {
      p.drawImage(X, Y, OpaqueCopy(*AGraphic));
    } else {
      p.drawImage(X, Y, BitmapView(*AGraphic));
    }
  });
}

void TCanvas::TextRectCentered(const TRect& ARect, const String& AText) {
  WithPainter(FImpl.get(), [&](QPainter& p) {
    p.setPen(Qt::black);
    p.drawText(QRct(ARect), Qt::AlignCenter, QStr(AText));
  });
}

TRect TCanvas::ClipRect() const {
  if (FImpl->Painter) {
    const QRect r = ReachedArea(*FImpl->Painter, FImpl->Dirty);
    return TRect(r.left(), r.top(), r.left() + std::max(0, r.width()), r.top() + std::max(0, r.height()));
  }
  if (FImpl->Bitmap) return TRect(0, 0, FImpl->Bitmap->Width(), FImpl->Bitmap->Height());
  return TRect();
}

HDC TCanvas::Handle() const { return FImpl->Painter ? FImpl.get() : nullptr; }

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TCanvas>();
    internal::TAccess::Impl(*FCanvas)->Bitmap = this;
  }
  return FCanvas.get();
}

}  // namespace ka
