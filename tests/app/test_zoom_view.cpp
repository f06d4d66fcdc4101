// The zoom is only a view: saving, copying and both recolours at any zoom give what the same
// action gives once the zoom is back at 100, at the picture's full size.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/keep_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::DecodeBytes;
using apptest::FileBytes;
using apptest::PrintTo;
using support::FirstDifference;
using support::MakePng;
using support::TPicture;

// A 1-pixel pattern, which any loss of resolution turns into blobs; white at the bottom left.
TPicture Pattern(int AW, int AH) {
  TPicture p(AW, AH, 0xFFFFFFFF);
  for (int y = 0; y < AH; ++y)
    for (int x = 0; x < AW; ++x)
      if ((x + y) % 2) p.At(x, y) = 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 7) << 8 | 0x30;
  p.At(0, AH - 1) = 0xFFFFFFFF;
  return p;
}

class ZoomView : public apptest::KeepFixture {
 protected:
  // Loads the pattern, zooms to AZoom, then, when ABack, goes back to 100 (the reference).
  void Prepare(int AZoom, bool ABack, bool AMirror, bool ASelected) {
    Load(Dir.Write("Images/pattern.png", MakePng(Pattern(kW, kH))));
    ASSERT_NE(Element(), nullptr);
    Container->SetZoomValue(AZoom);
    if (AMirror) MirrorHorz();
    if (ABack) Container->SetZoomValue(100);
    if (!ASelected) Container->DeSelectAllCtrls();
    test::ProcessPending();
  }
  static constexpr int kW = 40, kH = 30;
};

struct TZoomCase {
  const char* Name;
  int Zoom;
  bool Mirror;
  bool Selected;  // the selection is saved through the container's snapshot
  int Action;     // index into kActions
};

class ZoomViewCase : public ZoomView, public ::testing::WithParamInterface<TZoomCase> {
 public:
  std::string Write(const std::string& AName) { return Dir.File(AName); }
  test::TScriptedDialogs* Script() { return Dialogs.get(); }
  TPicture Pixels() { return ElementPixels(); }
  void Press(uint16_t AKey) { Key(AKey); }
  void Swatch() { ClickSwatch(); }
  void Recolour(TColor AColor) { ClickRecolourWith(AColor); }
};

TPicture SaveAs(ZoomViewCase* F, const std::string& AName) {
  F->Script()->AnswerSave(F->Write(AName), 1);
  F->Press('S');
  return DecodeBytes(FileBytes(F->Write(AName)));
}

TEST_P(ZoomViewCase, SameAsAtZoom100) {
  const TZoomCase& c = GetParam();
  auto act = [&](const char* ATag) -> TPicture {
    switch (c.Action) {
      case 0: return SaveAs(this, std::string("saved-") + ATag + ".png");
      case 1:
        test::ClipboardClear();
        Press('C');
        return DecodeBytes(test::ClipboardData("image/png"));
      case 2: Swatch(); return Pixels();
      default: Recolour(clRed); return Pixels();
    }
  };
  Prepare(c.Zoom, true, c.Mirror, c.Selected);
  const TPicture reference = act("reference");
  Prepare(c.Zoom, false, c.Mirror, c.Selected);
  const int shownW = Element()->Width();
  const TPicture zoomed = act("zoomed");
  ASSERT_TRUE(Script()->Errors.empty()) << Script()->Errors[0];
  // The whole picture, not the shown size.
  EXPECT_EQ(reference.W, kW);
  EXPECT_EQ(reference.H, kH);
  EXPECT_EQ(FirstDifference(zoomed, reference), "");
  // A recolour leaves the element where and as large as it was on screen.
  EXPECT_EQ(Element()->Width(), shownW);
}

const TZoomCase kZoomCases[] = {
    {"save_z20", 20, false, true, 0},       {"save_z50_mirrored", 50, true, true, 0},
    {"save_z150_unselected", 150, false, false, 0}, {"save_z400", 400, false, true, 0},
    {"copy_z20", 20, false, false, 1},      {"copy_z50", 50, false, true, 1},
    {"copy_z150_mirrored", 150, true, true, 1},     {"copy_z400", 400, false, false, 1},
    {"swatch_z20", 20, false, true, 2},     {"swatch_z50", 50, false, true, 2},
    {"swatch_z150", 150, false, true, 2},   {"swatch_z400_mirrored", 400, true, true, 2},
    {"recolour_z20_mirrored", 20, true, true, 3}, {"recolour_z50", 50, false, true, 3},
    {"recolour_z150", 150, false, true, 3}, {"recolour_z400", 400, false, true, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, ZoomViewCase, ::testing::ValuesIn(kZoomCases),
                         support::CaseName);

// A size the zoom cannot give back exactly: the work is done at what the container's rounding
// makes of it at 100, as going back to 100 first would.
TEST_F(ZoomView, UnevenSizeFollowsTheContainersRounding) {
  Load(Dir.Write("Images/odd.png", MakePng(Pattern(37, 23))));
  Container->SetZoomValue(20);
  const TRect back = Container->UnzoomedBounds(Element());
  Container->SetZoomValue(100);
  EXPECT_EQ(back, TRect(0, 0, Element()->Width(), Element()->Height()));
}

}  // namespace
}  // namespace ka
