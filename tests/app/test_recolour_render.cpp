// The recolour's render into its new bitmap: the same pixels as the element's general drawing
// gives onto a transparent bitmap at zoom 100, for a mirrored, a zoomed (the zoom is only a view:
// the same pixels as at 100) and a partly transparent picture; and the command holds no more than
// its render beside the element's bitmap.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/app/app_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::AppFixture;
using apptest::Replaced;
using support::FirstDifference;
using support::MakePng;
using support::Pixels;
using support::ToGPBitmap;
using support::TPicture;

// Opaque colours everywhere but for a fully transparent hole, and, when APartly, a band of every
// alpha value; the bottom-left pixel is the background that the swatch clears.
TPicture Subject(bool APartly) {
  TPicture p(40, 30, 0xFFFFFFFF);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      if ((x + y) % 3) p.At(x, y) = 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | uint32_t(x ^ y);
  for (int y = 4; y < 8; ++y)
    for (int x = 10; x < 14; ++x) p.At(x, y) = 0x00123456;
  if (APartly)
    for (int x = 0; x < 40; ++x) p.At(x, 12) = uint32_t(x * 6 + 1) << 24 | 0x00806040;
  p.At(0, 29) = 0xFFFFFFFF;
  return p;
}

class RecolourRender : public AppFixture {
 protected:
  // What the element shows drawn onto a bitmap that was written to (so the general drawing path),
  // recoloured as the swatch does it.
  TPicture Expected() {
    TkaGPResizeImage* e = Element();
    const int w = e->Width(), h = e->Height();
    std::unique_ptr<TGPBitmap> target = ToGPBitmap(TPicture(w, h, 0x00000000));
    e->DrawRoutine(nullptr, target.get(), 0, 0);
    TPicture p = Pixels(*target);
    return Replaced(p, p.At(0, h - 1), 0x00000000);
  }
};

struct TRenderCase {
  const char* Name;
  bool Partly;
  int Zoom;
  bool MirrorX, MirrorY;
};

class RecolourRenderCase : public RecolourRender, public ::testing::WithParamInterface<TRenderCase> {};

TEST_P(RecolourRenderCase, SamePixelsAsTheGeneralDrawing) {
  const TRenderCase& c = GetParam();
  const std::string file = Dir.Write("Images/subject.png", MakePng(Subject(c.Partly)));
  auto prepare = [&](int AZoom) {
    Load(file);
    TkaGPResizeImage* e = Element();
    ASSERT_NE(e, nullptr);
    if (AZoom != 100) {
      Container->SetZoomValue(AZoom);
      ASSERT_EQ(e->Width(), 40 * AZoom / 100);
    }
    if (c.MirrorX || c.MirrorY) {
      // As a drag past the opposite edge leaves it; the paint commits the mirror state.
      const int w = e->Width(), h = e->Height();
      e->SetBounds(c.MirrorX ? w : 0, c.MirrorY ? h : 0, c.MirrorX ? -w : w, c.MirrorY ? -h : h);
      test::Render(Container);
      ASSERT_EQ(e->InverseHolz(), c.MirrorX);
      ASSERT_EQ(e->InverseVert(), c.MirrorY);
    }
  };
  prepare(100);
  const TPicture expected = Expected();
  if (c.Zoom != 100) prepare(c.Zoom);
  TkaGPResizeImage* e = Element();
  const int shownW = e->Width(), shownH = e->Height();
  // The work is done at the picture's size at zoom 100.
  const int w = expected.W, h = expected.H;
  const int objects = test::LiveImagingObjects();
  // The command alone, as the swatch runs it; the repaint it asks for comes after.
  const uint64_t before = test::PixelBytesAllocated();
  const int kept = Form->History()->KeptPictures();
  Form->Image1Click(Form->Image1);
  // The render is handed over: one new bitmap, and no copy of it.
  EXPECT_EQ(test::PixelBytesAllocated() - before, 4u * uint64_t(w) * uint64_t(h));
  // The picture replaced stays, for an undo.
  EXPECT_EQ(Form->History()->KeptPictures(), kept + 1);
  EXPECT_EQ(test::LiveImagingObjects(), objects + 1);
  test::ProcessPending();
  EXPECT_EQ(FirstDifference(ElementPixels(), expected), "");
  // On screen the element keeps its bounds and shows the new bitmap scaled by the zoom.
  EXPECT_EQ(e->Width(), shownW);
  EXPECT_EQ(e->Height(), shownH);
}

const TRenderCase kRenderCases[] = {
    {"as_loaded", false, 100, false, false},
    {"mirrored_left_right", false, 100, true, false},
    {"mirrored_both", false, 100, true, true},
    {"zoomed_200", false, 200, false, false},
    {"zoomed_400_mirrored", false, 400, true, false},
    {"zoomed_300", false, 300, false, false},
    {"partly_transparent", true, 100, false, false},
    {"partly_transparent_mirrored_zoomed", true, 200, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecolourRenderCase, ::testing::ValuesIn(kRenderCases),
                         support::CaseName);

}  // namespace
}  // namespace ka
