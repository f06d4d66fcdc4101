// Shared pieces of the benchmark program: pictures, the side-by-side runner and the summary.
//
// Every case runs its project side and its reference in the same process, round after round in
// a random order, and reports the ratio of their medians. A case first checks that both sides did
// the same work and records a failure instead of a time when they did not.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "components/kaContainerPanel.h"
#include "platform/Forms.h"
#include "platform/GdiPlus.h"
// The one place the benchmarks name the test driver.
#include "platform/testing/TestDriver.h"

namespace ka::bench {

using Clock = std::chrono::steady_clock;
inline double SecondsSince(Clock::time_point AStart) {
  return std::chrono::duration<double>(Clock::now() - AStart).count();
}

// ---- configuration (environment) ----
// KA_BENCH_ROUNDS: rounds of each side per case (default 11).
int Rounds();
// KA_BENCH_ELEMENTS: the element count of the large cases (default 10000).
int ManyElements();
// The folder the build stages the program in (Linux/Release, holding the texture).
std::string StageBinDir();
// A folder for the files the benchmarks write, removed at exit.
std::string WorkDir();
// The benchmark program itself, for the cases that start child processes.
std::string SelfPath();
void SetSelfPath(const std::string& APath);

// ---- pictures ----
// W x H opaque pixels 0xAARRGGBB: gradients with noise, so no coder or filter finds a shortcut.
std::vector<uint32_t> MakePixels(int W, int H, uint32_t ASeed = 12345);
std::unique_ptr<TGPBitmap> MakePicture(int W, int H, uint32_t ASeed = 12345);
// A file of MakePixels(W, H) written by the toolkit's writer for AFormat ("png", "jpeg", ...) at
// AQuality (-1: the writer's own default); false when it could not be written.
bool WritePicture(const std::string& APath, int W, int H, const char* AFormat, int AQuality = -1);
// The pixels of a bitmap, row by row (empty when it cannot be locked).
std::vector<uint32_t> PixelsOf(TGPBitmap& ABitmap);

// ---- results ----
// A side's work for AOps operations; returns the seconds the timed part took.
using TSide = std::function<double(int AOps)>;

struct TOutcome {
  double Project = 0;    // median seconds per operation
  double Reference = 0;  // median seconds per operation
  double Ratio() const { return Reference > 0 ? Project / Reference : 0; }
};

// Runs ARounds rounds; in each, both sides once in a random order. Each side's operation count
// is fixed once, so that one round of it takes about 20 ms.
TOutcome Compare(const TSide& AProject, const TSide& AReference, int ARounds = Rounds());

// Records the figure of a target and reports it to the benchmark framework. AExtra is printed
// before the verdict, e.g. a second figure the same target holds, which must also be AExtraOk;
// ADetail goes with the figures.
void Report(benchmark::State& AState, const std::string& AName, const TOutcome& AOutcome, double ATarget,
            const std::string& AUnit = "ms", const std::string& AExtra = "", bool AExtraOk = true,
            const std::string& ADetail = "");
// Records a target as failed (its sides did not do the same work) and skips the benchmark.
void Fail(benchmark::State& AState, const std::string& AName, const std::string& AWhy);
// Prints one line per recorded target; returns the number of failures.
int PrintSummary();

// A shown window whose client area is one 1920 x 1080 container with its texture on.
struct TBoard {
  static constexpr int kWidth = 1920, kHeight = 1080;
  TForm* Form = nullptr;
  TkaContainerPanel* Panel = nullptr;
};
TBoard MakeBoard();

// The toolkit's loop until nothing is pending, as the test driver runs it for the project side.
void PumpQt();

// A default main window that loaded AFile through its load button, as a user loads it, and its
// only element; the element is nil when the file did not load as one picture. The caller deletes
// the window; the scripted dialogs answer (and keep the toolkit's away) while this lives.
struct TLoadedWindow {
  std::unique_ptr<test::TScriptedDialogs> Dialogs;
  TForm1* Form = nullptr;
  TkaContainerPanel* Container = nullptr;
  TkaGPResizeImage* Element = nullptr;
};
TLoadedWindow LoadInNewWindow(const std::string& AFile);

}  // namespace ka::bench
