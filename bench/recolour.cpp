// The colour replacement on a 4000 x 3000 picture, alone and as the window's whole command,
// against a memcpy of the picture's bytes.
#include <cstring>
#include <functional>
#include <filesystem>

#include "app/Unit1.h"
#include "bench/bench.h"

namespace ka::bench {

// bench/recolour_o2.cpp: the same loop as ChangeColor's, compiled at -O2.
bool ReplaceColorAtO2(TGPBitmap* ABitmap, ARGB AOldColor, ARGB ANewColor);

namespace {

constexpr int kW = 4000, kH = 3000;

// A memcpy of a picture's bytes between two buffers that stay mapped.
TSide Memcpy() {
  auto src = std::make_shared<std::vector<uint32_t>>(MakePixels(kW, kH));
  auto dst = std::make_shared<std::vector<uint32_t>>(size_t(kW) * kH, 1u);
  return [src, dst](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) {
      std::memcpy(dst->data(), src->data(), src->size() * 4);
      benchmark::ClobberMemory();
    }
    return SecondsSince(t0);
  };
}

size_t CountOf(TGPBitmap& ABitmap, ARGB AColor) {
  const std::vector<uint32_t> px = PixelsOf(ABitmap);
  return size_t(std::count(px.begin(), px.end(), AColor));
}

using TReplace = std::function<bool(TGPBitmap*, ARGB, ARGB)>;

void ChangeColorBy(benchmark::State& AState, const std::string& AName, const TReplace& AReplace) {
  std::unique_ptr<TGPBitmap> bmp = MakePicture(kW, kH);
  ARGB from = 0;
  bmp->GetPixel(0, kH - 1, from);
  const ARGB to = 0xFFFF00FFu;
  // The same pixels must change, and only they.
  const size_t matching = CountOf(*bmp, from);
  if (matching == 0 || CountOf(*bmp, to) != 0) return Fail(AState, AName, "the picture has no pixel to change");
  if (!AReplace(bmp.get(), from, to) || CountOf(*bmp, to) != matching || CountOf(*bmp, from) != 0)
    return Fail(AState, AName, "ChangeColor did not replace exactly the matching pixels");
  AReplace(bmp.get(), to, from);

  // Back and forth, so that every pass changes the same pixels.
  TSide project = [&](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) AReplace(bmp.get(), i % 2 ? to : from, i % 2 ? from : to);
    const double t = SecondsSince(t0);
    if (AOps % 2) AReplace(bmp.get(), to, from);
    return t;
  };
  for (auto _ : AState) Report(AState, AName, Compare(project, Memcpy()), 1.0);
}

void ChangeColor(benchmark::State& AState) {
  TForm1 form(nullptr);
  ChangeColorBy(AState, "recolour_changecolor",
                [&](TGPBitmap* ABitmap, ARGB AOld, ARGB ANew) { return form.ChangeColor(ABitmap, AOld, ANew); });
}

void ChangeColorO2(benchmark::State& AState) { ChangeColorBy(AState, "recolour_changecolor_O2", ReplaceColorAtO2); }

// The command as the swatch starts it: the shown picture recoloured to transparent.
void Whole(benchmark::State& AState) {
  const std::string name = "recolour_whole";
  const std::string file = WorkDir() + "/recolour.png";
  if (!WritePicture(file, kW, kH, "png")) return Fail(AState, name, "cannot write the picture");
  const TLoadedWindow loaded = LoadInNewWindow(file);  // its dialogs answer while it lives
  TForm1* form = loaded.Form;
  TkaGPResizeImage* element = loaded.Element;
  if (!element || element->Width() != kW || element->Height() != kH) {
    delete form;
    return Fail(AState, name, "the picture did not load");
  }

  auto command = [&] {
    test::Click(form->Panel2, 10, 8);
    test::ProcessPending();
  };
  // Once to check: the bottom-left colour is gone, the size kept.
  command();
  {
    std::unique_ptr<TGPBitmap> shown = element->GPBitmap();
    ARGB c = 1;
    if (!shown || shown->GetWidth() != kW || shown->GetHeight() != kH || shown->GetPixel(0, kH - 1, c) != Ok ||
        c != 0) {
      delete form;
      return Fail(AState, name, "the command did not recolour the picture");
    }
  }
  TSide project = [&](int AOps) {
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) command();
    return SecondsSince(t0);
  };
  for (auto _ : AState) Report(AState, name, Compare(project, Memcpy()), 2.5);
  delete form;
  test::ProcessPending();
  std::filesystem::remove(file);
}

BENCHMARK(ChangeColor)->Name("recolour_changecolor")->Iterations(1)->UseManualTime();
BENCHMARK(ChangeColorO2)->Name("recolour_changecolor_O2")->Iterations(1)->UseManualTime();
BENCHMARK(Whole)->Name("recolour_whole")->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace ka::bench
