// Pixel work on bands of rows, side by side on a few threads for a large picture.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace ka {

// AWork(Y0, Y1) on bands of rows, side by side on a few threads for a large picture; every band
// is done when it returns.
template <typename F>
void ForBands(int H, size_t APixels, F AWork) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const int bands = APixels < (size_t(1) << 20) ? 1 : int(std::min(4u, cores));
  if (bands == 1) return AWork(0, H);
  std::vector<std::thread> threads;
  for (int b = 1; b < bands; ++b) threads.emplace_back(AWork, H * b / bands, H * (b + 1) / bands);
  AWork(0, H / bands);
  for (std::thread& t : threads) t.join();
}

}  // namespace ka
