// Repaints of a 1920 x 1080 container showing a 4000 x 3000 picture, against QPainter drawing
// the same ARGB32 picture with the same transform and smoothing onto a surface of that size.
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "bench/bench.h"
#include "components/kaGPResizeImage.h"

namespace ka::bench {
namespace {

constexpr int kPicW = 4000, kPicH = 3000;

struct TPaintScene {
  TBoard Board;
  TkaGPResizeImage* Element = nullptr;
  QImage Picture;  // the same pixels, for the floor
  QImage Surface{TBoard::kWidth, TBoard::kHeight, QImage::Format_RGB32};
};

TPaintScene& Scene() {
  static TPaintScene* s = [] {
    auto* s = new TPaintScene;
    s->Board = MakeBoard();
    std::unique_ptr<TGPBitmap> pic = MakePicture(kPicW, kPicH);
    s->Element = new TkaGPResizeImage(s->Board.Form);
    s->Element->SetParent(s->Board.Panel);
    s->Element->SetGPBitmap(pic.get());
    test::ProcessPending();
    // No outline or handles over the picture.
    s->Board.Panel->DeSelectAllCtrls();
    s->Picture = QImage(kPicW, kPicH, QImage::Format_ARGB32);
    const std::vector<uint32_t> px = MakePixels(kPicW, kPicH);
    for (int y = 0; y < kPicH; ++y)
      std::copy_n(px.data() + size_t(y) * kPicW, kPicW, reinterpret_cast<uint32_t*>(s->Picture.scanLine(y)));
    return s;
  }();
  return *s;
}

// The floor: the part of the picture behind ADirty, with a margin for the filter, drawn at AZoom
// with the element's smoothing.
void FloorDraw(TPaintScene& S, int AZoom, const QRect& ADirty) {
  const double k = AZoom / 100.0;
  QPainter p(&S.Surface);
  p.setClipRect(ADirty);
  // Smoothing as the element has it at this zoom.
  p.setRenderHint(QPainter::SmoothPixmapTransform, S.Element->AntiAliasing());
  p.setTransform(QTransform::fromScale(k, k));
  const double m = 2 + 2 / k;
  const QRectF part = QRectF(ADirty.x() / k - m, ADirty.y() / k - m, ADirty.width() / k + 2 * m,
                             ADirty.height() / k + 2 * m)
                          .toAlignedRect()
                          .intersected(S.Picture.rect());
  p.drawImage(part, S.Picture, part);
}

// Pixels of the container as shown against the floor's, inside ARect; empty when they agree.
std::string Mismatch(TPaintScene& S, const QRect& ARect) {
  std::unique_ptr<TGPBitmap> shown = test::Render(S.Board.Panel);
  if (!shown || int(shown->GetWidth()) != TBoard::kWidth || int(shown->GetHeight()) != TBoard::kHeight)
    return "the container did not render at 1920 x 1080";
  const std::vector<uint32_t> px = PixelsOf(*shown);
  int bad = 0, worst = 0;
  for (int y = ARect.top(); y <= ARect.bottom(); ++y) {
    const auto* floor = reinterpret_cast<const uint32_t*>(S.Surface.constScanLine(y));
    for (int x = ARect.left(); x <= ARect.right(); ++x) {
      const uint32_t a = px[size_t(y) * TBoard::kWidth + x], b = floor[x] | 0xFF000000u;
      int d = 0;
      for (int c = 0; c < 32; c += 8) d = std::max(d, std::abs(int((a >> c) & 0xFF) - int((b >> c) & 0xFF)));
      worst = std::max(worst, d);
      if (d > 0) ++bad;
    }
  }
  if (bad == 0) return "";
  return std::to_string(bad) + " pixels differ from the floor's (by up to " + std::to_string(worst) + ")";
}

// How the project side is timed: a repaint request and the loop's rounds that paint it, or the
// paint alone.
enum class TTimed { WithLoop, PaintAlone };

// ASelected: the picture shows its outline and handles (outside ADirty, which they must not cost).
void Paint(benchmark::State& AState, const std::string& AName, int AZoom, const QRect& ADirty, double ATarget,
           TTimed ATimed = TTimed::WithLoop, bool ASelected = false) {
  TPaintScene& s = Scene();
  TkaContainerPanel* panel = s.Board.Panel;
  s.Element->SetSelected(ASelected);
  panel->SetZoomValue(100);
  if (AZoom != 100) panel->SetZoomValue(AZoom);
  test::ProcessPending();
  if (s.Element->Width() != kPicW * AZoom / 100 || s.Element->Height() != kPicH * AZoom / 100)
    return Fail(AState, AName, "the picture is not shown at " + std::to_string(AZoom) + " %");
  const bool whole = ADirty == QRect(0, 0, TBoard::kWidth, TBoard::kHeight);
  const TRect dirty = Bounds(ADirty.x(), ADirty.y(), ADirty.width(), ADirty.height());

  bool missed = false;
  TSide project = [&](int AOps) {
    const int before = test::PaintCount(s.Element);
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) {
      if (ATimed == TTimed::PaintAlone)
        test::PaintNow(panel, dirty);
      else if (whole)
        panel->Invalidate();
      else
        panel->InvalidateRect(dirty);
      if (ATimed == TTimed::WithLoop) test::ProcessPending();
    }
    const double t = SecondsSince(t0);
    // Each repaint must have reached the picture.
    if (test::PaintCount(s.Element) - before < AOps) missed = true;
    return t;
  };
  TSide floor = [&](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) FloorDraw(s, AZoom, ADirty);
    return SecondsSince(t0);
  };

  for (auto _ : AState) {
    s.Surface.fill(Qt::black);
    FloorDraw(s, AZoom, ADirty);
    // Where the picture is shown; the texture around a smaller one is no part of the floor.
    const QRect shown = ADirty & QRect(0, 0, kPicW * AZoom / 100, kPicH * AZoom / 100);
    if (std::string why = Mismatch(s, shown); !why.empty()) return Fail(AState, AName, why);
    TOutcome o = Compare(project, floor);
    if (missed) return Fail(AState, AName, "a repaint did not paint the picture");
    Report(AState, AName, o, ATarget);
  }
  s.Element->SetSelected(false);
  test::ProcessPending();
}

const QRect kWhole(0, 0, TBoard::kWidth, TBoard::kHeight);
const QRect kDirty64(928, 508, 64, 64);

BENCHMARK_CAPTURE(Paint, paint_z100, "paint_z100", 100, kWhole, 0.5)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Paint, paint_z150, "paint_z150", 150, kWhole, 0.75)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Paint, paint_z1500, "paint_z1500", 1500, kWhole, 1.0)->Iterations(1)->UseManualTime();
// The whole picture on screen at a quarter of its size each way: a repaint of the picture's area
// (the texture beside it is no part of the floor's work).
const QRect kPicture25(0, 0, kPicW / 4, kPicH / 4);
BENCHMARK_CAPTURE(Paint, paint_z25, "paint_z25", 25, kPicture25, 0.25)->Iterations(1)->UseManualTime();
// A small repaint inside the selected picture: the paint alone, and with the loop's rounds.
BENCHMARK_CAPTURE(Paint, paint_dirty64, "paint_dirty64", 100, kDirty64, 1.5, TTimed::PaintAlone, true)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK_CAPTURE(Paint, paint_dirty64_with_loop, "paint_dirty64_with_loop", 100, kDirty64, 5.0)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
}  // namespace ka::bench
