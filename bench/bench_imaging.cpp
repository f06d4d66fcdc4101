// Imaging costs: decoding a large picture, scaled draws with and without smoothing, and a huge,
// mostly hidden destination on a small surface, which must cost what its visible pixels cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "platform/Forms.h"
#include "platform/GdiPlus.h"

namespace {

// A picture with detail everywhere, so that encoders and filters cannot take shortcuts.
std::unique_ptr<ka::TGPBitmap> MakePicture(int W, int H) {
  auto bmp = std::make_unique<ka::TGPBitmap>(W, H);
  ka::TBitmapData d;
  if (bmp->LockBits(ka::TGPRect(0, 0, W, H), ka::ImageLockModeWrite, ka::PixelFormat32bppARGB, d) != ka::Ok)
    return nullptr;
  uint32_t seed = 12345;
  for (int y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.Scan0) + std::ptrdiff_t(y) * d.Stride);
    for (int x = 0; x < W; ++x) {
      seed = seed * 1103515245u + 12345u;
      row[x] = 0xFF000000u | uint32_t((x * 255) / W) << 16 | uint32_t((y * 255) / H) << 8 | ((seed >> 16) & 0x3F);
    }
  }
  bmp->UnlockBits(d);
  return bmp;
}

ka::CLSID EncoderFor(const std::u16string& AMime) {
  uint32_t n = 0, size = 0;
  ka::GdipGetImageEncodersSize(&n, &size);
  std::vector<uint64_t> buf((size + 7) / 8);
  auto* codecs = reinterpret_cast<ka::ImageCodecInfo*>(buf.data());
  ka::GdipGetImageEncoders(n, size, codecs);
  for (uint32_t i = 0; i < n; ++i)
    if (codecs[i].MimeType == AMime) return codecs[i].Clsid;
  return ka::CLSID();
}

void BM_Decode(benchmark::State& AState, const char16_t* AMime) {
  auto pic = MakePicture(4000, 3000);
  ka::TBytesStream file;
  if (!pic || pic->Save(file, EncoderFor(AMime)) != ka::Ok) {
    AState.SkipWithError("no picture");
    return;
  }
  file.SetPosition(0);
  for (auto _ : AState) {
    ka::TStreamAdapter a(&file, ka::soReference);
    ka::TGPBitmap b(&a);
    if (b.GetWidth() != 4000) AState.SkipWithError("not decoded");
  }
  AState.SetItemsProcessed(AState.iterations() * 4000 * 3000);
  AState.counters["file_MB"] = double(file.Size()) / (1 << 20);
}
BENCHMARK_CAPTURE(BM_Decode, png_4000x3000, u"image/png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, jpeg_4000x3000, u"image/jpeg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, bmp_4000x3000, u"image/bmp")->Unit(benchmark::kMillisecond);

// Draws APicture into ATarget at the destination, as the image element paints: a new surface and
// attributes every time.
void DrawOnce(ka::TGPBitmap& ATarget, ka::TGPBitmap& APicture, const ka::TGPRect& ADest, bool ASmooth) {
  ka::TGPGraphics g(&ATarget);
  std::unique_ptr<ka::TGPImageAttributes> attrs;
  if (ASmooth) {
    attrs = std::make_unique<ka::TGPImageAttributes>();
    attrs->SetWrapMode(ka::WrapModeTileFlipXY, 0xFF000000, false);
  } else {
    g.SetInterpolationMode(ka::InterpolationModeNearestNeighbor);
  }
  g.SetPixelOffsetMode(ka::PixelOffsetModeHalf);
  g.DrawImage(&APicture, ADest, 0, 0, int(APicture.GetWidth()), int(APicture.GetHeight()), ka::UnitPixel,
              attrs.get());
}

// range(0): smoothing; range(1): picture width (height 3/4 of it); range(2): destination width;
// range(3): 1 to mirror left to right. The target is 1600 x 1200.
void BM_DrawScaled(benchmark::State& AState) {
  const bool smooth = AState.range(0) != 0;
  const int pw = int(AState.range(1)), ph = pw * 3 / 4;
  const int dw = int(AState.range(2)), dh = dw * 3 / 4;
  const bool mirror = AState.range(3) != 0;
  auto pic = MakePicture(pw, ph);
  ka::TGPBitmap target(1600, 1200);
  for (auto _ : AState) DrawOnce(target, *pic, ka::TGPRect(mirror ? dw : 0, 0, mirror ? -dw : dw, dh), smooth);
  AState.SetItemsProcessed(AState.iterations() * int64_t(dw) * dh);
}
BENCHMARK(BM_DrawScaled)
    ->ArgNames({"smooth", "picture", "dest", "mirror"})
    ->Args({0, 800, 1600, 0})
    ->Args({1, 800, 1600, 0})
    ->Args({1, 800, 1600, 1})
    ->Args({0, 4000, 1600, 0})
    ->Args({1, 4000, 1600, 0})
    ->UseRealTime()  // the raster engine spreads large fills over threads
    ->Unit(benchmark::kMillisecond);

// A 4000 x 3000 picture at 1500 % (60000 x 45000) on an 800 x 600 surface, scrolled to its middle,
// against the reference of a picture that is only as large as the visible part (54 x 40 at 1500 %).
void BM_DrawHugeOnSmallTarget(benchmark::State& AState) {
  const bool smooth = AState.range(0) != 0;
  const bool reference = AState.range(1) != 0;
  auto pic = reference ? MakePicture(54, 40) : MakePicture(4000, 3000);
  ka::TGPBitmap target(800, 600);
  const ka::TGPRect dest = reference ? ka::TGPRect(0, 0, 54 * 15, 40 * 15) : ka::TGPRect(-30000, -20000, 60000, 45000);
  for (auto _ : AState) DrawOnce(target, *pic, dest, smooth);
  AState.SetItemsProcessed(AState.iterations() * 800 * 600);
}
BENCHMARK(BM_DrawHugeOnSmallTarget)
    ->ArgNames({"smooth", "reference"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ka::bench::RunAll(argc, argv); }
