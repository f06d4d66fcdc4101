// The colour replacement over a large bitmap: one lock, one pass by row pointer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/Unit1.h"
#include "bench/bench_main.h"
#include "platform/Forms.h"
#include "platform/GdiPlus.h"

namespace {

ka::TForm1* GForm = nullptr;

// A 4000 x 3000 picture, white but for a diagonal band, so about half the pixels match.
std::unique_ptr<ka::TGPBitmap> MakePicture(int W, int H) {
  auto bmp = std::make_unique<ka::TGPBitmap>(W, H, ka::PixelFormat32bppARGB);
  ka::TBitmapData d;
  if (bmp->LockBits(ka::TGPRect(0, 0, W, H), ka::ImageLockModeRead | ka::ImageLockModeWrite,
                    ka::PixelFormat32bppARGB, d) != ka::Ok)
    return nullptr;
  for (int y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.Scan0) + std::ptrdiff_t(y) * d.Stride);
    for (int x = 0; x < W; ++x) row[x] = ((x + y) / 64) % 2 ? 0xFF3366CCu : 0xFFFFFFFFu;
  }
  bmp->UnlockBits(d);
  return bmp;
}

void BM_ChangeColor(benchmark::State& AState) {
  const int w = static_cast<int>(AState.range(0)), h = static_cast<int>(AState.range(1));
  std::unique_ptr<ka::TGPBitmap> bmp = MakePicture(w, h);
  if (!bmp) {
    AState.SkipWithError("no bitmap");
    return;
  }
  // Alternating the direction keeps the same number of matches on every pass.
  bool forth = true;
  for (auto _ : AState) {
    bool ok = forth ? GForm->ChangeColor(bmp.get(), 0xFFFFFFFF, 0xFFFF0000)
                    : GForm->ChangeColor(bmp.get(), 0xFFFF0000, 0xFFFFFFFF);
    benchmark::DoNotOptimize(ok);
    forth = !forth;
  }
  AState.SetItemsProcessed(AState.iterations() * int64_t(w) * h);
  AState.SetBytesProcessed(AState.iterations() * int64_t(w) * h * 4);
}
BENCHMARK(BM_ChangeColor)->Args({4000, 3000})->Args({640, 480})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return ka::bench::RunAll(
      argc, argv, [] { GForm = new ka::TForm1(nullptr); }, [] { delete GForm; });
}
