// What a user drives, on arbitrary bytes: the bytes are written to a file, the main window's load
// command reads it, the element is resized (and mirrored, by a negative extent) from the input's
// last bytes, the window painted, the picture recoloured with a picked colour and with the swatch,
// and the selection snapshotted.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/claimed_size.h"
#include "platform/GdiPlus.h"
#include "platform/testing/TestDriver.h"
#include "tools/corpus_runner/LoadSession.h"

namespace {

// Width and height, signed (negative mirrors), then the colour the dialog answers.
constexpr size_t kTail = 5;

std::string gFile;

void Check(bool AOk, const char* AWhat) {
  if (AOk) return;
  std::fprintf(stderr, "fuzz_load_path: %s\n", AWhat);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Not the current folder: libFuzzer resolves its folder arguments against it after this.
  char dir[] = "/tmp/fuzz_load_path.XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  gFile = std::string(dir) + "/picture";
  ka::GdiplusStartup();
  ka::loadsession::EnsureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const size_t n = ASize > kTail ? ASize - kTail : 0;
  uint8_t tail[kTail] = {};
  for (size_t i = n; i < ASize; ++i) tail[i - n] = AData[i];
  if (ka::fuzz::TooBigToFuzz(AData, n)) return 0;
  FILE* f = std::fopen(gFile.c_str(), "wb");
  Check(f, "cannot write the input file");
  if (n) std::fwrite(AData, 1, n, f);
  std::fclose(f);

  const int liveBefore = ka::test::LiveImagingObjects();
  {
    ka::loadsession::TSession session;
    session.Load(gFile);
    ka::TkaContainerPanel* container = session.Container();
    Check(container && container->CtrlList()->Count() == 1, "the load left other than one element");
    ka::TkaGPResizeImage* e = session.Element();
    Check(e, "the element is no image element");
    if (session.Errors().empty()) {
      std::unique_ptr<ka::TGPBitmap> b = e->GPBitmap();
      Check(b && e->BoundsRect() == ka::Bounds(0, 0, int(b->GetWidth()), int(b->GetHeight())),
            "the element does not take the picture's size");
    }
    if (int64_t(e->Width()) * e->Height() <= (int64_t(1) << 22)) {
      const int w = int8_t(tail[0]) * 3, h = int8_t(tail[1]) * 3;
      // A negative extent reaches back from the given corner; kept on screen, so that the paint
      // normalises it into the mirror state.
      e->SetBounds(std::max(0, -w), std::max(0, -h), w, h);
      session.Paint();
      if (w != 0 && h != 0)  // an empty element is not painted
        Check(e->Width() == std::abs(w) && e->Height() == std::abs(h), "the paint did not normalise the extent");

      session.RecolourWith(static_cast<ka::TColor>(tail[2] | tail[3] << 8 | tail[4] << 16));
      session.RecolourToTransparent();
      if (w != 0 && h != 0) {
        std::unique_ptr<ka::TGPBitmap> b = e->GPBitmap();
        Check(b && int(b->GetWidth()) == std::abs(w) && int(b->GetHeight()) == std::abs(h),
              "the recolour changed the picture's size");
      }
      // The cut-out at a tolerance and region from the input (previewed as the slider moves),
      // committed with the swatch, then trimmed: the element keeps its corner.
      session.Form()->TrackBar1->SetPosition(1 + tail[3] % 100);
      session.Form()->ComboBox1->SetItemIndex(tail[4] & 1);
      const ka::TPoint corner(e->Left(), e->Top());
      session.RecolourToTransparent();
      session.Form()->TrimCommand();
      Check(e->Left() == corner.X && e->Top() == corner.Y, "the cut-out or trim moved the element's corner");
      session.Paint();

      std::unique_ptr<ka::TGPBitmap> snap = session.Snapshot();
      const ka::TRect r = container->SelectedCtrlsRect();
      if (snap)
        Check(int(snap->GetWidth()) == r.Right - r.Left && int(snap->GetHeight()) == r.Bottom - r.Top,
              "the snapshot is not the selection's size");
    }
  }
  ka::loadsession::ProcessPending();
  Check(ka::test::LiveImagingObjects() == liveBefore, "imaging objects outlive the window");
  return 0;
}
