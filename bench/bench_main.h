// The common entry of the benchmark programs: an offscreen application around the run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

#include "platform/Forms.h"
#include "platform/GdiPlus.h"

namespace ka::bench {

// ASetUp and ATearDown run inside the application's lifetime, around the benchmarks.
inline int RunAll(int argc, char** argv, const std::function<void()>& ASetUp = {},
                  const std::function<void()>& ATearDown = {}) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GdiplusStartup();
  {
    TApplication app(argc, argv);
    if (ASetUp) ASetUp();
    benchmark::RunSpecifiedBenchmarks();
    if (ATearDown) ATearDown();
  }
  benchmark::Shutdown();
  GdiplusShutdown();
  return 0;
}

}  // namespace ka::bench
