// The cut-out of a 4000 x 3000 picture: committed at full resolution against a memcpy of the
// picture, and previewed in the default window while the tolerance moves against the toolkit
// alone keying out the same reduced picture and drawing it into a window-sized surface.
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/CutOut.h"
#include "app/Unit1.h"
#include "bench/bench.h"
#include "platform/Files.h"
#include "platform/testing/ComCtrlsDriver.h"

namespace ka::bench {
namespace {

constexpr int kW = 4000, kH = 3000;

// Shapes with anti-aliased rims on a near-white background with a little grain: what the
// cut-out is for, with its flood running over most of the picture.
std::vector<uint32_t> Scene() {
  std::vector<uint32_t> px(size_t(kW) * kH);
  uint32_t seed = 99;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 29) - 4;  // -4..3
      int r = 250 + grain, g = 250 + grain, b = 248 + grain;
      const int cx = (x / 500) * 500 + 250, cy = (y / 500) * 500 + 250;
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      const double cover = std::clamp(160.5 - d, 0.0, 1.0);
      if (cover > 0) {
        const int fr = 30 + (x / 500) * 25, fg = 90, fb = 200 - (y / 500) * 25;
        r = int(cover * fr + (1 - cover) * r);
        g = int(cover * fg + (1 - cover) * g);
        b = int(cover * fb + (1 - cover) * b);
      }
      px[size_t(y) * kW + x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
  return px;
}

const std::vector<uint32_t>& ScenePixels() {
  static const std::vector<uint32_t> px = Scene();
  return px;
}

void Full(benchmark::State& AState) {
  const std::string name = "cutout_full";
  auto src = std::make_shared<std::vector<uint32_t>>(ScenePixels());
  auto dst = std::make_shared<std::vector<uint32_t>>(src->size(), 1u);
  auto ref = std::make_shared<std::vector<uint32_t>>(src->size(), 1u);
  TCutOutOptions options;
  options.Tolerance = kDefaultCutTolerance;
  const ARGB background = (*src)[size_t(kH - 1) * kW];
  const TPixelView view{reinterpret_cast<uint8_t*>(dst->data()), kW, kH, ptrdiff_t(kW) * 4};

  // As the command does: a copy of the picture, cut out.
  TSide project = [&](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) {
      std::memcpy(dst->data(), src->data(), src->size() * 4);
      CutOutPixels(view, background, options);
      benchmark::ClobberMemory();
    }
    return SecondsSince(t0);
  };
  TSide reference = [&](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) {
      std::memcpy(ref->data(), src->data(), src->size() * 4);
      benchmark::ClobberMemory();
    }
    return SecondsSince(t0);
  };
  // Both wrote the whole picture; the cut-out cleared the background and kept the shapes.
  project(1);
  reference(1);
  const size_t corner = size_t(kH - 1) * kW, centre = size_t(250) * kW + 250;
  if ((*dst)[corner] != 0 || (*dst)[0] != 0 || (*dst)[centre] != (*src)[centre] || (*ref)[corner] != (*src)[corner])
    return Fail(AState, name, "the cut-out did not clear the background and keep the shapes");
  for (auto _ : AState) Report(AState, name, Compare(project, reference), 10.0);
}

void Preview(benchmark::State& AState) {
  const std::string name = "cutout_preview";
  const std::string file = WorkDir() + "/cutout.png";
  {
    // Written as a picture file through the imaging layer, then loaded as a user loads it.
    TGPBitmap bmp(kW, kH, PixelFormat32bppARGB);
    TBitmapData d;
    if (bmp.LockBits(TGPRect(0, 0, kW, kH), ImageLockModeWrite, PixelFormat32bppARGB, d) != Ok)
      return Fail(AState, name, "cannot make the picture");
    for (int y = 0; y < kH; ++y)
      std::memcpy(static_cast<uint8_t*>(d.Scan0) + y * d.Stride, ScenePixels().data() + size_t(y) * kW, kW * 4);
    bmp.UnlockBits(d);
    CLSID bmpCodec;
    TBytesStream stream;
    if (GetEncoderClsid("image/bmp", bmpCodec) < 0 || bmp.Save(stream, bmpCodec) != Ok)
      return Fail(AState, name, "cannot write the picture");
    WriteFileSafely(file, stream.Bytes());
  }
  const TLoadedWindow loaded = LoadInNewWindow(file);  // its dialogs answer while it lives
  TForm1* form = loaded.Form;
  TkaGPResizeImage* element = loaded.Element;
  TkaContainerPanel* panel = loaded.Container;
  if (!element || element->Width() != kW) {
    delete form;
    return Fail(AState, name, "the picture did not load");
  }
  // The slider moving back and forth: every update computes and paints a new preview.
  int step = 0;
  auto update = [&] {
    test::StepTrackBar(form->TrackBar1, 10 + (step++ % 20));
    test::ProcessPending();
  };
  update();
  {
    TGPBitmap* p = element->Preview();
    ARGB c = 1;
    if (!p || p->GetPixel(0, int(p->GetHeight()) - 1, c) != Ok || c != 0) {
      delete form;
      return Fail(AState, name, "the slider did not show a preview with the background taken away");
    }
  }
  TSide project = [&](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) update();
    return SecondsSince(t0);
  };

  // The toolkit alone: the picture reduced as the preview is, keyed out by an exact threshold
  // on the same distance, and drawn scaled into a surface of the container's size.
  const QSize reduced(element->Preview()->GetWidth(), element->Preview()->GetHeight());
  QImage full(reinterpret_cast<const uchar*>(ScenePixels().data()), kW, kH, kW * 4, QImage::Format_ARGB32);
  const QImage small = full.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage surface(panel->Width(), panel->Height(), QImage::Format_RGB32);
  const uint32_t key = small.pixel(0, small.height() - 1);
  int threshold = 10;
  TSide reference = [&](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) {
      QImage keyed = small.copy();
      const int t = threshold + i % 20;
      for (int y = 0; y < keyed.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
          const uint32_t c = row[x];
          int d = 0;
          for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int((c >> s) & 0xFF) - int((key >> s) & 0xFF)));
          if (d <= t) row[x] = 0;
        }
      }
      QPainter p(&surface);
      p.fillRect(surface.rect(), Qt::gray);
      p.drawImage(QRect(0, 0, kW, kH), keyed);
    }
    return SecondsSince(t0);
  };
  for (auto _ : AState) {
    const TOutcome o = Compare(project, reference);
    const double rate = o.Project > 0 ? 1 / o.Project : 0;
    char extra[64];
    std::snprintf(extra, sizeof extra, "updates_per_s=%.0f target>=30", rate);
    Report(AState, name, o, 10.0, "ms", extra, rate >= 30);
  }
  delete form;
  test::ProcessPending();
  std::filesystem::remove(file);
}

BENCHMARK(Full)->Name("cutout_full")->Iterations(1)->UseManualTime();
BENCHMARK(Preview)->Name("cutout_preview")->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace ka::bench
