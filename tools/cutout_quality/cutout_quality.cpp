// Scores the cut-out against pictures whose foreground and alpha are known: each scene is drawn
// (four by four samples a pixel) as a foreground colour and coverage, laid over its background,
// sometimes through JPEG or with paper noise, cut out, and compared with the truth: the alpha
// error and the error of the result laid over black and over a bright colour, where fringes and
// specks show.
//
//   cutout_quality            the table for the default setting and for tolerance 0
//   cutout_quality --sweep    every tolerance, distance and ramp, averaged over the scenes
//   cutout_quality --check    exits 1 when the default setting scores worse than its bounds
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/CutOut.h"
#include "components/kaBaseDragResize.h"

namespace {

using namespace ka;

constexpr int kW = 160, kH = 120, kSub = 4;

struct TRgb {
  double R = 0, G = 0, B = 0;
};

// A pixel of the truth: the foreground colour and how much of the pixel it covers.
struct TTruth {
  TRgb F;
  double A = 0;
};

struct TScene {
  std::string Name;
  TRgb Background;
  // The foreground at a point: colour and opacity (0 where there is none).
  std::function<TTruth(double, double)> At;
  bool Jpeg = false;
  double Noise = 0;      // the background's grain, in levels
  double Shading = 0;    // a slow brightness drift over the background, in levels
};

double Clamp255(double V) { return std::clamp(V, 0.0, 255.0); }

TTruth Solid(TRgb C, bool AIn) { return AIn ? TTruth{C, 1} : TTruth{}; }

double Dist(double X1, double Y1, double X2, double Y2) { return std::hypot(X1 - X2, Y1 - Y2); }

// Distance from a point to a segment.
double SegDist(double X, double Y, double AX, double AY, double BX, double BY) {
  const double vx = BX - AX, vy = BY - AY;
  const double t = std::clamp(((X - AX) * vx + (Y - AY) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  return Dist(X, Y, AX + t * vx, AY + t * vy);
}

// Shapes and strokes in the manner of a logo with lettering.
TTruth Logo(double X, double Y) {
  if (Dist(X, Y, 40, 50) < 24) return Solid({220, 30, 40}, true);
  if (X > 75 && X < 110 && Y > 28 && Y < 70) return Solid({20, 60, 200}, true);
  // A ring open at the bottom: its inside is background that touches the border.
  const double ring = Dist(X, Y, 132, 48);
  if (ring > 12 && ring < 18 && !(Y > 52 && std::abs(X - 132) < 6)) return Solid({250, 170, 20}, true);
  // Letters "K A" drawn as strokes 2.5 pixels wide.
  const double s[][4] = {{20, 85, 20, 110}, {20, 98, 36, 85}, {20, 98, 36, 110}, {50, 110, 60, 85},
                         {60, 85, 70, 110}, {54, 100, 66, 100}, {84, 85, 84, 110}, {84, 110, 100, 110}};
  for (auto& l : s)
    if (SegDist(X, Y, l[0], l[1], l[2], l[3]) < 1.25) return Solid({15, 15, 15}, true);
  return {};
}

TTruth Eyes(double X, double Y) {
  const double r = Dist(X, Y, 80, 60);
  if (r < 40 && r > 34) return Solid({10, 10, 10}, true);
  if (r <= 34) {
    if (Dist(X, Y, 66, 52) < 6 || Dist(X, Y, 94, 52) < 6) return Solid({10, 10, 10}, true);
    return Solid({255, 255, 255}, true);  // white inside the drawing: foreground
  }
  return {};
}

TTruth ThinLines(double X, double Y) {
  const TRgb colours[] = {{0, 0, 0}, {200, 0, 0}, {0, 120, 0}, {40, 40, 220}, {120, 120, 120}};
  for (int i = 0; i < 5; ++i) {
    const double y0 = 15 + 20 * i;
    if (SegDist(X, Y, 10, y0, 150, y0 + 12) < 0.5) return Solid(colours[i], true);
  }
  return {};
}

TTruth Glass(double X, double Y) {
  // A shadow under a glass disc, then the disc, then an opaque stem.
  if (X > 70 && X < 90 && Y > 80 && Y < 110) return Solid({90, 60, 30}, true);
  if (Dist(X, Y, 80, 50) < 35) return TTruth{{40, 110, 220}, 0.3};
  const double sh = Dist(X * 0.6, Y, 80 * 0.6, 112);
  if (sh < 20) return TTruth{{0, 0, 0}, 0.35 * (1 - sh / 20)};
  return {};
}

TTruth PixelArt(double X, double Y) {
  // An 8 x 8 sprite scaled by 10, nearest neighbour: no edge is mixed.
  static const char* sprite[] = {"..####..", ".#oooo#.", "#o#oo#o#", "#oooooo#",
                                 "#o#ww#o#", "#oo##oo#", ".#oooo#.", "..####.."};
  const int cx = int(std::floor((X - 40) / 10)), cy = int(std::floor((Y - 20) / 10));
  if (cx < 0 || cy < 0 || cx >= 8 || cy >= 8) return {};
  const char c = sprite[cy][cx];
  if (c == '#') return Solid({30, 20, 60}, true);
  if (c == 'o') return Solid({250, 200, 40}, true);
  if (c == 'w') return Solid({255, 255, 255}, true);
  return {};
}

TTruth Photo(double X, double Y) {
  // A shaded ball and a pale box with soft (out of focus) rims.
  const double r = Dist(X, Y, 55, 60);
  if (r < 33) {
    const double lit = std::clamp(1 - Dist(X, Y, 45, 48) / 45, 0.0, 1.0);
    const double edge = std::clamp(33 - r, 0.0, 1.5) / 1.5;
    return TTruth{{60 + 150 * lit, 90 + 120 * lit, 40 + 60 * lit}, edge};
  }
  if (X > 100 && X < 145 && Y > 35 && Y < 95) {
    const double edge = std::min({X - 100, 145 - X, Y - 35, 95 - Y}) / 1.5;
    return TTruth{{205, 185, 160}, std::clamp(edge, 0.0, 1.0)};
  }
  return {};
}

std::vector<TScene> Scenes() {
  return {
      {"logo on white", {255, 255, 255}, Logo},
      {"logo on colour", {70, 160, 110}, Logo},
      {"logo on white, JPEG", {255, 255, 255}, Logo, true},
      {"logo on colour, JPEG", {70, 160, 110}, Logo, true},
      {"scanned paper", {236, 232, 220}, Logo, true, 6, 10},
      {"white inside a drawing", {255, 255, 255}, Eyes},
      {"thin lines", {255, 255, 255}, ThinLines},
      {"semi-transparent", {255, 255, 255}, Glass},
      {"pixel art", {255, 0, 255}, PixelArt},
      {"object photo, JPEG", {250, 250, 250}, Photo, true, 2},
  };
}

struct TImageTruth {
  std::vector<TTruth> Px;
  std::vector<uint32_t> Observed;
};

TImageTruth Make(const TScene& AScene) {
  TImageTruth r;
  r.Px.resize(size_t(kW) * kH);
  r.Observed.resize(size_t(kW) * kH);
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 1);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Coverage-weighted colour of the samples inside the pixel.
      double a = 0, fr = 0, fg = 0, fb = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          const TTruth t = AScene.At(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub);
          a += t.A;
          fr += t.F.R * t.A;
          fg += t.F.G * t.A;
          fb += t.F.B * t.A;
        }
      a /= kSub * kSub;
      TTruth t;
      t.A = a;
      if (a > 0) t.F = {fr / (a * kSub * kSub), fg / (a * kSub * kSub), fb / (a * kSub * kSub)};
      r.Px[size_t(y) * kW + x] = t;
      const double drift = AScene.Shading * std::sin(x * 0.05 + y * 0.03);
      const double grain = AScene.Noise * noise(rng);
      auto ch = [&](double F, double B) { return uint32_t(std::lround(Clamp255(a * F + (1 - a) * Clamp255(B + drift + grain)))); };
      r.Observed[size_t(y) * kW + x] = 0xFF000000u | ch(t.F.R, AScene.Background.R) << 16 |
                                       ch(t.F.G, AScene.Background.G) << 8 | ch(t.F.B, AScene.Background.B);
    }
  if (AScene.Jpeg) {
    TGPBitmap bmp(kW, kH, PixelFormat32bppARGB);
    TBitmapData d;
    bmp.LockBits(TGPRect(0, 0, kW, kH), ImageLockModeWrite, PixelFormat32bppARGB, d);
    for (int y = 0; y < kH; ++y) std::memcpy(static_cast<uint8_t*>(d.Scan0) + y * d.Stride, &r.Observed[size_t(y) * kW], kW * 4);
    bmp.UnlockBits(d);
    CLSID jpeg;
    TBytesStream stream;
    if (GetEncoderClsid("image/jpeg", jpeg) < 0 || bmp.Save(stream, jpeg) != Ok) {
      std::fprintf(stderr, "cutout_quality: no JPEG encoder\n");
      std::exit(2);
    }
    stream.SetPosition(0);
    TStreamAdapter adapter(&stream, soReference);
    TGPBitmap back(&adapter);
    TBitmapData b;
    if (back.GetWidth() != kW || back.LockBits(TGPRect(0, 0, kW, kH), ImageLockModeRead, PixelFormat32bppARGB, b) != Ok) {
      std::fprintf(stderr, "cutout_quality: the JPEG does not decode\n");
      std::exit(2);
    }
    for (int y = 0; y < kH; ++y) std::memcpy(&r.Observed[size_t(y) * kW], static_cast<uint8_t*>(b.Scan0) + y * b.Stride, kW * 4);
    back.UnlockBits(b);
  }
  return r;
}

struct TScore {
  double Alpha = 0;   // mean absolute alpha error, levels
  double Black = 0;   // mean absolute error over black, levels a channel
  double Bright = 0;  // over the bright colour
  double Bad = 0;     // share of pixels off by more than 32 levels over either, percent
};

TScore Score(const TImageTruth& ATruth, const std::vector<uint32_t>& AResult) {
  const TRgb bright{255, 220, 0};
  TScore s;
  const size_t n = AResult.size();
  for (size_t i = 0; i < n; ++i) {
    const TTruth& t = ATruth.Px[i];
    const uint32_t c = AResult[i];
    const double a = (c >> 24) / 255.0;
    const double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    s.Alpha += std::abs(a - t.A) * 255;
    double worst = 0;
    for (const TRgb& under : {TRgb{0, 0, 0}, bright}) {
      const double er = std::abs(a * r + (1 - a) * under.R - (t.A * t.F.R + (1 - t.A) * under.R));
      const double eg = std::abs(a * g + (1 - a) * under.G - (t.A * t.F.G + (1 - t.A) * under.G));
      const double eb = std::abs(a * b + (1 - a) * under.B - (t.A * t.F.B + (1 - t.A) * under.B));
      (under.R == 0 ? s.Black : s.Bright) += (er + eg + eb) / 3;
      worst = std::max({worst, er, eg, eb});
    }
    if (worst > 32) s.Bad += 1;
  }
  s.Alpha /= n;
  s.Black /= n;
  s.Bright /= n;
  s.Bad = 100 * s.Bad / n;
  return s;
}

std::vector<uint32_t> Run(const TImageTruth& ATruth, const TCutOutOptions& AOptions) {
  std::vector<uint32_t> px = ATruth.Observed;
  const TPixelView v{reinterpret_cast<uint8_t*>(px.data()), kW, kH, ptrdiff_t(kW) * 4};
  CutOutPixels(v, px[size_t(kH - 1) * kW], AOptions);
  return px;
}

TCutOutOptions Exact() {
  TCutOutOptions o;
  o.Tolerance = 0;
  o.Edges = TCutEdges::Hard;
  o.Region = TCutRegion::Everywhere;
  return o;
}

TCutOutOptions gDefault = [] {
  TCutOutOptions o;
  o.Tolerance = kDefaultCutTolerance;
  return o;
}();
TCutOutOptions Default() { return gDefault; }

void Table(const std::vector<TScene>& AScenes, const std::vector<TImageTruth>& ATruths) {
  std::printf("%-24s | T %-3d soft touching %-11s | %-31s\n", "", gDefault.Tolerance,
              gDefault.Distance == TCutDistance::Euclid ? "euclid" : "maxchan", "T 0, hard, everywhere");
  std::printf("%-24s | %6s %6s %6s %8s | %6s %6s %6s %8s\n", "scene", "alpha", "black", "bright", "bad %", "alpha",
              "black", "bright", "bad %");
  TScore sumD, sumE;
  for (size_t i = 0; i < AScenes.size(); ++i) {
    const TScore d = Score(ATruths[i], Run(ATruths[i], Default()));
    const TScore e = Score(ATruths[i], Run(ATruths[i], Exact()));
    std::printf("%-24s | %6.2f %6.2f %6.2f %8.2f | %6.2f %6.2f %6.2f %8.2f\n", AScenes[i].Name.c_str(), d.Alpha,
                d.Black, d.Bright, d.Bad, e.Alpha, e.Black, e.Bright, e.Bad);
    for (auto [sum, s] : {std::pair{&sumD, d}, std::pair{&sumE, e}}) {
      sum->Alpha += s.Alpha / AScenes.size();
      sum->Black += s.Black / AScenes.size();
      sum->Bright += s.Bright / AScenes.size();
      sum->Bad += s.Bad / AScenes.size();
    }
  }
  std::printf("%-24s | %6.2f %6.2f %6.2f %8.2f | %6.2f %6.2f %6.2f %8.2f\n", "mean", sumD.Alpha, sumD.Black,
              sumD.Bright, sumD.Bad, sumE.Alpha, sumE.Black, sumE.Bright, sumE.Bad);
}

void Sweep(const std::vector<TScene>& AScenes, const std::vector<TImageTruth>& ATruths) {
  std::printf("%-10s %-6s %-6s | %6s %6s %6s %8s %8s\n", "distance", "ramp", "T", "alpha", "black", "bright", "bad %",
              "worst %");
  for (TCutDistance dist : {TCutDistance::MaxChannel, TCutDistance::Euclid})
    for (TCutRamp ramp : {TCutRamp::Linear, TCutRamp::Smooth})
      for (int t : {4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 64}) {
        TCutOutOptions o;
        o.Tolerance = t;
        o.Distance = dist;
        o.Ramp = ramp;
        TScore sum;
        double worst = 0;
        for (size_t i = 0; i < AScenes.size(); ++i) {
          const TScore s = Score(ATruths[i], Run(ATruths[i], o));
          sum.Alpha += s.Alpha / AScenes.size();
          sum.Black += s.Black / AScenes.size();
          sum.Bright += s.Bright / AScenes.size();
          sum.Bad += s.Bad / AScenes.size();
          worst = std::max(worst, s.Bad);
        }
        std::printf("%-10s %-6s %-6d | %6.2f %6.2f %6.2f %8.2f %8.2f\n",
                    dist == TCutDistance::Euclid ? "euclid" : "maxchan", ramp == TCutRamp::Linear ? "linear" : "smooth",
                    t, sum.Alpha, sum.Black, sum.Bright, sum.Bad, worst);
      }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // --table T [maxchan|euclid]: the table for another setting than the default.
  if (mode == "--table" && argc > 2) gDefault.Tolerance = std::atoi(argv[2]);
  if (mode == "--table" && argc > 3) gDefault.Distance = std::string(argv[3]) == "euclid" ? TCutDistance::Euclid : TCutDistance::MaxChannel;
  GdiplusStartup();
  const std::vector<TScene> scenes = Scenes();
  std::vector<TImageTruth> truths;
  for (const TScene& s : scenes) truths.push_back(Make(s));
  if (mode == "--debug") {
    const size_t i = std::stoul(argv[2]);
    auto res = Run(truths[i], Default());
    int shown = 0;
    for (size_t k = 0; k < res.size() && shown < 40; ++k) {
      const TTruth& t = truths[i].Px[k];
      const double a = (res[k] >> 24) / 255.0;
      if (std::abs(a - t.A) > 0.2) {
        std::printf("%zu,%zu truth a=%.2f F=(%.0f,%.0f,%.0f) obs=%08x res=%08x\n", k % kW, k / kW, t.A, t.F.R, t.F.G, t.F.B,
                    truths[i].Observed[k], res[k]);
        ++shown;
      }
    }
    return 0;
  }
  if (mode == "--sweep") {
    Sweep(scenes, truths);
  } else if (mode == "--check") {
    // The default must beat the exact rule on every scene but pixel art, where it must stay
    // near perfect, and leave no more than a few pixels visibly wrong anywhere.
    int failures = 0;
    for (size_t i = 0; i < scenes.size(); ++i) {
      const TScore d = Score(truths[i], Run(truths[i], Default()));
      const TScore e = Score(truths[i], Run(truths[i], Exact()));
      const bool flat = scenes[i].Name == "pixel art";
      const bool ok = flat ? d.Bad <= 0.05 : d.Bad < e.Bad && d.Bad <= 8.0;
      if (!ok) {
        std::printf("%s: %.2f %% bad pixels (tolerance 0: %.2f %%)\n", scenes[i].Name.c_str(), d.Bad, e.Bad);
        ++failures;
      }
    }
    if (failures) return 1;
    std::printf("every scene within its bounds\n");
  } else {
    Table(scenes, truths);
  }
  GdiplusShutdown();
  return 0;
}
