/*
 * Times a project side against a reference side and keeps the result of every case in one
 * process-wide list. A case passes two closures to Compare, then hands the medians to Report, or a
 * reason to Fail. PrintSummary prints what the list holds so far, so it belongs after the
 * benchmarks have run. The rest gives the cases common ground: sizes from the environment, a
 * scratch directory, seeded pixels, and windows already shown with their pending events processed.
 */
#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "bench/bench.h"

namespace ka::bench {

namespace {

// Unset, empty, non-numeric, zero and negative values all give ADefault. Parsing stops at the
// first non-digit, so "12x" counts as 12.
int EnvInt(const char* AName, int ADefault) {
  const char* v = std::getenv(AName);
  if (!v || !*v) return ADefault;
  const int n = std::atoi(v);
  return n > 0 ? n : ADefault;
}

// One case's result. When Failed is set, Text holds the reason and the fields below it keep their
// defaults, which PrintSummary then does not read.
struct TLine {
  std::string Name;
  bool Failed = false;
  std::string Text;  // the figures, or why the case failed
  double Ratio = 0;
  double Target = 0;
  bool Ok = false;
  std::string Extra;
};
std::vector<TLine>& Lines() {
  static std::vector<TLine> lines;
  return lines;
}

std::string GSelf;

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> AValues) {
  if (AValues.empty()) return 0;
  std::sort(AValues.begin(), AValues.end());
  const size_t n = AValues.size();
  return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

std::mt19937& Random() {
  static std::mt19937 r(std::random_device{}());
  return r;
}

}  // namespace

int Rounds() { return EnvInt("KA_BENCH_ROUNDS", 11); }
int ManyElements() { return EnvInt("KA_BENCH_ELEMENTS", 10000); }
// The path is joined by literal concatenation, so KA_BENCH_STAGE_DIR has to be defined as a string
// literal.
std::string StageBinDir() { return KA_BENCH_STAGE_DIR "/Linux/Release"; }

// Created on the first call and removed at exit; the process id keeps simultaneous runs apart.
std::string WorkDir() {
  static std::string dir = [] {
    auto p = std::filesystem::temp_directory_path() / ("ka-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    // The exit handler cannot capture, and dir is destroyed before it runs. This copy is
    // constructed before the handler is registered, so it outlives it.
    static const std::string keep = p.string();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(keep, ec);
    });
    return p.string();
  }();
  return dir;
}

std::string SelfPath() { return GSelf; }
void SetSelfPath(const std::string& APath) { GSelf = APath; }

// Red rises across, green down and blue along the diagonal, each with noise drawn from ASeed, so
// two sides given the same seed work on the same picture.
std::vector<uint32_t> MakePixels(int W, int H, uint32_t ASeed) {
  std::vector<uint32_t> px(size_t(W) * H);
  uint32_t s = ASeed;
  auto noisy = [&s](int AValue) {
    s = s * 1103515245u + 12345u;
    // The noise spans -16 to 16; the clamp stops a channel spilling into its neighbour, as 250 +
    // 10 would.
    return uint32_t(std::clamp(AValue + int((s >> 16) % 33) - 16, 0, 255));
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The max avoids dividing by zero when the picture is one pixel wide or high.
      const int r = x * 255 / std::max(1, W - 1), g = y * 255 / std::max(1, H - 1);
      const int b = (x + y) * 255 / std::max(1, W + H - 2);
      px[size_t(y) * W + x] = 0xFF000000u | noisy(r) << 16 | noisy(g) << 8 | noisy(b);
    }
  return px;
}

std::unique_ptr<TGPBitmap> MakePicture(int W, int H, uint32_t ASeed) {
  auto bmp = std::make_unique<TGPBitmap>(W, H, PixelFormat32bppARGB);
  TBitmapData d;
  if (bmp->LockBits(TGPRect(0, 0, W, H), ImageLockModeWrite, PixelFormat32bppARGB, d) != Ok) return nullptr;
  const std::vector<uint32_t> px = MakePixels(W, H, ASeed);
  // Copied row by row, since Stride need not equal W * 4.
  for (int y = 0; y < H; ++y)
    std::copy_n(px.data() + size_t(y) * W, W,
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.Scan0) + std::ptrdiff_t(y) * d.Stride));
  bmp->UnlockBits(d);
  return bmp;
}

bool WritePicture(const std::string& APath, int W, int H, const char* AFormat, int AQuality) {
  QImage img(W, H, QImage::Format_ARGB32);
  const std::vector<uint32_t> px = MakePixels(W, H);
  // One copy is enough: 32-bit rows carry no padding in a QImage.
  std::memcpy(img.bits(), px.data(), px.size() * 4);
  return img.save(QString::fromStdString(APath), AFormat, AQuality);
}

// An empty result means either an empty bitmap or a failed lock.
std::vector<uint32_t> PixelsOf(TGPBitmap& ABitmap) {
  const int w = int(ABitmap.GetWidth()), h = int(ABitmap.GetHeight());
  TBitmapData d;
  if (w <= 0 || h <= 0 || ABitmap.LockBits(TGPRect(0, 0, w, h), ImageLockModeRead, PixelFormat32bppARGB, d) != Ok)
    return {};
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    std::copy_n(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(d.Scan0) + std::ptrdiff_t(y) * d.Stride),
                w, px.data() + size_t(y) * w);
  ABitmap.UnlockBits(d);
  return px;
}

TOutcome Compare(const TSide& AProject, const TSide& AReference, int ARounds) {
  // One operation each first: a warm-up that also sizes the rounds.
  auto opsFor = [](const TSide& ASide) {
    // Aims at about 20 ms per round: a 3 ms operation runs 7 times, a 50 ms one once. The floor
    // keeps a zero reading from dividing by zero.
    const double once = std::max(ASide(1), 1e-7);
    return std::clamp(int(std::ceil(0.02 / once)), 1, 100000);
  };
  const int projectOps = opsFor(AProject), referenceOps = opsFor(AReference);
  std::vector<double> project, reference;
  for (int r = 0; r < ARounds; ++r) {
    // A coin toss picks who goes first, so drift or warm caches do not favour one side throughout.
    if (Random()() & 1) {
      project.push_back(AProject(projectOps) / projectOps);
      reference.push_back(AReference(referenceOps) / referenceOps);
    } else {
      reference.push_back(AReference(referenceOps) / referenceOps);
      project.push_back(AProject(projectOps) / projectOps);
    }
  }
  return {Median(project), Median(reference)};
}

void Report(benchmark::State& AState, const std::string& AName, const TOutcome& AOutcome, double ATarget,
            const std::string& AUnit, const std::string& AExtra, bool AExtraOk, const std::string& ADetail) {
  // Times arrive in seconds and sizes in bytes; any other unit is printed unscaled.
  const double scale = AUnit == "ms" ? 1e3 : AUnit == "MB" ? 1.0 / (1 << 20) : 1.0;
  char text[160];
  std::snprintf(text, sizeof text, "project %.4g %s, reference %.4g %s", AOutcome.Project * scale, AUnit.c_str(),
                AOutcome.Reference * scale, AUnit.c_str());
  TLine line;
  line.Name = AName;
  line.Text = text;
  if (!ADetail.empty()) line.Text += "; " + ADetail;
  line.Ratio = AOutcome.Ratio();
  line.Target = ATarget;
  // Lower is better, and both conditions must hold: a ratio of 9 against a target of 10 still
  // prints SHORT if AExtraOk is false.
  line.Ok = line.Ratio <= ATarget && AExtraOk;
  line.Extra = AExtra;
  Lines().push_back(line);
  // Manual time is given in seconds, hence unscaled, and only a time outcome can supply it.
  if (AUnit == "ms") AState.SetIterationTime(AOutcome.Project);
  AState.counters["project_" + AUnit] = AOutcome.Project * scale;
  AState.counters["reference_" + AUnit] = AOutcome.Reference * scale;
  AState.counters["ratio"] = line.Ratio;
}

// SkipWithError does not leave the calling function, so callers return straight after this.
void Fail(benchmark::State& AState, const std::string& AName, const std::string& AWhy) {
  TLine line;
  line.Name = AName;
  line.Failed = true;
  line.Text = AWhy;
  Lines().push_back(line);
  AState.SkipWithError(AWhy.c_str());
}

// The return value counts failed cases only; a SHORT one is printed but not counted.
int PrintSummary() {
  int failures = 0;
  std::printf("\n");
  for (const TLine& l : Lines()) std::printf("  %-22s %s\n", l.Name.c_str(), l.Text.c_str());
  for (const TLine& l : Lines()) {
    if (l.Failed) {
      ++failures;
      std::printf("BENCH %s FAILED %s\n", l.Name.c_str(), l.Text.c_str());
      continue;
    }
    std::printf("BENCH %s ratio=%.3g target<=%g%s%s %s\n", l.Name.c_str(), l.Ratio, l.Target, l.Extra.empty() ? "" : " ",
                l.Extra.c_str(), l.Ok ? "ok" : "SHORT");
  }
  std::fflush(stdout);
  return failures;
}

// The caller deletes Form when done with the board.
TBoard MakeBoard() {
  TBoard b;
  b.Form = new TForm(nullptr);
  b.Form->SetClientWidth(TBoard::kWidth);
  b.Form->SetClientHeight(TBoard::kHeight);
  b.Panel = new TkaContainerPanel(b.Form);
  b.Panel->SetParent(b.Form);
  b.Panel->SetAlign(alClient);
  b.Panel->SetBackImage(true);
  b.Form->Show();
  test::ProcessPending();
  return b;
}

void PumpQt() {
  // Handling one event may post others, hence several passes; the fixed count keeps endless
  // reposting from hanging the run.
  for (int i = 0; i < 8; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

TLoadedWindow LoadInNewWindow(const std::string& AFile) {
  TLoadedWindow w;
  w.Dialogs = std::make_unique<test::TScriptedDialogs>();
  w.Form = new TForm1(nullptr);  // the default window, 654 x 425
  w.Form->DoCreate();
  w.Form->Show();
  test::ProcessPending();
  // The answer is scripted before the click, so that it is ready when the dialog asks.
  w.Dialogs->AnswerOpen(AFile);
  test::Click(w.Form->Button1, 10, 10);
  test::ProcessPending();
  w.Container = w.Form->BackCtrl();
  // Element is set only when exactly one control was loaded and it has the expected type, so
  // callers check it before use.
  if (w.Container && w.Container->CtrlList()->Count() == 1)
    w.Element = dynamic_cast<TkaGPResizeImage*>(w.Container->CtrlList()->Items(0));
  return w;
}

}  // namespace ka::bench
