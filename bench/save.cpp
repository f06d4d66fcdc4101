// Saving a 4000 x 3000 photo-like picture as PNG, as the save command writes it, against
// QImageWriter at its default settings writing the same pixels to a file: the time and the size.
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <cstring>
#include <filesystem>

#include "bench/bench.h"
#include "components/kaBaseDragResize.h"

namespace ka::bench {
namespace {

// Encodes the same generated pixels through TGPBitmap::Save and through Qt, timing whole batches,
// then reads both files back before reporting a result. Each side overwrites its own file in the
// work directory, so the pixel check and the size ratio see its last save.
constexpr int kW = 4000, kH = 3000;

void SavePng(benchmark::State& AState) {
  const std::string name = "save_png";
  std::unique_ptr<TGPBitmap> picture = MakePicture(kW, kH);
  if (!picture) return Fail(AState, name, "cannot make the picture");
  QImage image(kW, kH, QImage::Format_ARGB32);
  const std::vector<uint32_t> px = MakePixels(kW, kH);
  // One copy is enough: a row is 4000 * 4 = 16000 bytes, a multiple of the 4 bytes QImage aligns
  // rows to, so there is no padding.
  std::memcpy(image.bits(), px.data(), px.size() * 4);
  CLSID png;
  if (GetEncoderClsid("image/png", png) < 0) return Fail(AState, name, "no PNG encoder");
  const std::string ours = WorkDir() + "/save_ours.png", qt = WorkDir() + "/save_qt.png";
  // Shared by both sides and only ever cleared. After one failure the && skips further saves, so
  // the times mean nothing unless this is still true.
  bool written = true;

  TSide project = [&](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) written = written && picture->Save(ours, png) == Ok;
    return SecondsSince(t0);
  };
  TSide reference = [&](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) {
      QImageWriter writer(QString::fromStdString(qt), "png");
      written = written && writer.write(image);
    }
    return SecondsSince(t0);
  };
  for (auto _ : AState) {
    const TOutcome o = Compare(project, reference);
    if (!written) return Fail(AState, name, "a file could not be written");
    // Both files hold exactly the picture.
    for (const std::string& f : {ours, qt}) {
      // The reader picks the format from the file, hence the conversion before comparing bytes. An
      // unreadable file gives a null image, which the size test rejects before memcmp.
      QImage back = QImageReader(QString::fromStdString(f)).read().convertToFormat(QImage::Format_ARGB32);
      if (back.size() != image.size() || std::memcmp(back.constBits(), image.constBits(), size_t(image.sizeInBytes())) != 0)
        return Fail(AState, name, "the file " + f + " does not hold the picture's pixels");
    }
    // Judged apart from the time: 12 MB against 10 MB gives 1.2, which misses 1.1 however fast the
    // save was.
    const double sizeRatio = double(std::filesystem::file_size(ours)) / double(std::filesystem::file_size(qt));
    char size[96];
    std::snprintf(size, sizeof size, "size=%.3g target<=1.1 (%.1f MB / %.1f MB)", sizeRatio,
                  std::filesystem::file_size(ours) / 1e6, std::filesystem::file_size(qt) / 1e6);
    Report(AState, name, o, 0.5, "ms", size, sizeRatio <= 1.1);
  }
}

BENCHMARK(SavePng)->Name("save_png")->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace ka::bench
