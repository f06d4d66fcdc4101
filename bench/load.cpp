// Loading a 4000 x 3000 picture file into an image element, against QImageReader::read of the
// same file.
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstring>
#include <fstream>

#include "bench/bench.h"
#include "components/kaGPResizeImage.h"

namespace ka::bench {
namespace {

constexpr int kW = 4000, kH = 3000;

void Put16(std::string& AOut, uint32_t V) { AOut.append({char(V & 0xFF), char((V >> 8) & 0xFF)}); }
void Put32(std::string& AOut, uint32_t V) {
  Put16(AOut, V & 0xFFFF);
  Put16(AOut, V >> 16);
}

// An uncompressed bottom-up BMP of 24 or 32 bits a pixel (the fourth byte 255).
bool WriteBmp(const std::string& APath, int ABits) {
  const std::vector<uint32_t> px = MakePixels(kW, kH);
  const uint32_t stride = (uint32_t(kW) * ABits / 8 + 3) & ~3u;
  std::string out;
  out += "BM";
  Put32(out, 54 + stride * kH);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, kW);
  Put32(out, kH);
  Put16(out, 1);
  Put16(out, uint32_t(ABits));
  Put32(out, 0);  // BI_RGB
  Put32(out, stride * kH);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  std::string row(stride, '\0');
  for (int y = kH - 1; y >= 0; --y) {
    for (int x = 0; x < kW; ++x) {
      const uint32_t c = px[size_t(y) * kW + x];
      char* p = row.data() + x * (ABits / 8);
      p[0] = char(c & 0xFF);
      p[1] = char((c >> 8) & 0xFF);
      p[2] = char((c >> 16) & 0xFF);
      if (ABits == 32) p[3] = char(0xFF);
    }
    out += row;
  }
  std::ofstream f(APath, std::ios::binary);
  f.write(out.data(), std::streamsize(out.size()));
  return bool(f);
}

bool WriteFile(const std::string& APath, const char* AFormat) {
  if (std::strcmp(AFormat, "bmp24") == 0) return WriteBmp(APath, 24);
  if (std::strcmp(AFormat, "bmp32") == 0) return WriteBmp(APath, 32);
  // A PNG as a user's would be, at Qt's default compression: a quality of 90 would make Qt write
  // it almost uncompressed (48 MB), a file no one keeps, whose reading would outweigh its decoding.
  return WritePicture(APath, kW, kH, AFormat, std::strcmp(AFormat, "png") == 0 ? -1 : 90);
}

void Load(benchmark::State& AState, const char* AFormat, double ATarget) {
  const std::string name = std::string("load_") + AFormat;
  const std::string file = WorkDir() + "/load." + AFormat;
  if (!WriteFile(file, AFormat)) return Fail(AState, name, "cannot write the picture");
  const QString qfile = QString::fromStdString(file);
  TkaGPResizeImage element(nullptr);
  bool decoded = true;

  TSide project = [&](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) element.LoadFromFile(file);
    const double t = SecondsSince(t0);
    if (element.Width() != kW || element.Height() != kH) decoded = false;
    return t;
  };
  TSide reference = [&](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) {
      QImageReader reader(qfile);
      const QImage img = reader.read();
      if (img.width() != kW || img.height() != kH) decoded = false;
    }
    return SecondsSince(t0);
  };
  for (auto _ : AState) {
    const TOutcome o = Compare(project, reference);
    if (!decoded) return Fail(AState, name, "the picture did not decode at 4000 x 3000");
    Report(AState, name, o, ATarget);
  }
}

BENCHMARK_CAPTURE(Load, load_png, "png", 0.8)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Load, load_jpeg, "jpeg", 0.6)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Load, load_bmp24, "bmp24", 0.5)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Load, load_bmp32, "bmp32", 0.6)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace ka::bench
