// The cut-out in the window: the tool bar's tolerance slider, value and region list, the live
// preview, the swatch and 色変更 above tolerance 0, trimming, and their undo.
#include <gtest/gtest.h>

#include <cmath>

#include "app/Unit1.h"
#include "platform/testing/ComCtrlsDriver.h"
#include "tests/app/app_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::AppFixture;
using support::TPicture;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// A black disc on white, its rim anti-aliased, with a white hole enclosed by it.
TPicture Ring(int W = 60, int H = 40) {
  TPicture p(W, H, kWhite);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double cover = 0;
      for (int s = 0; s < 16; ++s) {
        const double px = x + (s % 4 + 0.5) / 4, py = y + (s / 4 + 0.5) / 4;
        const double r = std::hypot(px - W / 2.0, py - H / 2.0);
        cover += (r < 15 && r > 6) ? 1.0 / 16 : 0;
      }
      const uint32_t v = uint32_t(std::lround(255 * (1 - cover)));
      p.At(x, y) = 0xFF000000u | v << 16 | v << 8 | v;
    }
  return p;
}

uint32_t Alpha(uint32_t C) { return C >> 24; }
int Chan(uint32_t C, int AShift) { return int((C >> AShift) & 0xFF); }

class CutOutWindow : public AppFixture {
 protected:
  void LoadPicture(const TPicture& P, const char* AName = "ring.png") {
    Dir.Write(std::string("Images/") + AName, support::MakePng(P));
    Load(Dir.File(std::string("Images/") + AName));
    ASSERT_NE(Element(), nullptr);
  }
  void SetTolerance(int T) { test::StepTrackBar(Form->TrackBar1, T); }
};

TEST_F(CutOutWindow, ControlsSitBesideTheSwatchAtTolerance0) {
  struct TCase {
    TWinControl* Control;
    TRect Bounds;
  };
  for (const TCase& c : {TCase{Form->TrackBar1, Bounds(274, 7, 96, 20)}, TCase{Form->Label1, Bounds(372, 9, 26, 16)},
                         TCase{Form->ComboBox1, Bounds(402, 6, 72, 22)}}) {
    ASSERT_NE(c.Control, nullptr);
    EXPECT_EQ(c.Control->Parent(), Form->Panel1);
    EXPECT_EQ(c.Control->BoundsRect(), c.Bounds) << c.Control->Name();
    EXPECT_FALSE(c.Control->Hint().empty()) << c.Control->Name();
  }
  EXPECT_EQ(Form->TrackBar1->Min(), 0);
  EXPECT_EQ(Form->TrackBar1->Max(), 100);
  EXPECT_EQ(Form->TrackBar1->Position(), 0);
  EXPECT_EQ(test::ShownText(Form->Label1), "0");
  EXPECT_EQ(Form->ComboBox1->Items().size(), 2u);
  EXPECT_EQ(Form->ComboBox1->ItemIndex(), 0);
  EXPECT_EQ(test::ToolTipAt(Form->TrackBar1, 10, 10), Form->TrackBar1->Hint());
  // The tool bar's own controls keep their places.
  EXPECT_EQ(Form->Button1->BoundsRect(), Bounds(8, 5, 75, 25));
  EXPECT_EQ(Form->Button2->BoundsRect(), Bounds(87, 5, 75, 25));
  EXPECT_EQ(Form->Panel2->BoundsRect(), Bounds(168, 6, 66, 24));
}

TEST_F(CutOutWindow, DraggingTheSliderPreviewsOverTheTextureWithoutChangingThePicture) {
  const TPicture ring = Ring();
  LoadPicture(ring);
  ASSERT_TRUE(test::DragTrackBar(Form->TrackBar1, 30));
  const int t = Form->TrackBar1->Position();
  EXPECT_NEAR(t, 30, 3);
  EXPECT_EQ(test::ShownText(Form->Label1), std::to_string(t));
  ASSERT_NE(Element()->Preview(), nullptr);
  // The picture itself is as loaded: nothing to undo yet.
  EXPECT_EQ(support::FirstDifference(ElementPixels(), ring), "");

  std::unique_ptr<TGPBitmap> shot = RenderUnselected();
  // The background corner shows the texture; the enclosed white stays white.
  EXPECT_EQ(test::PixelAt(*shot, 2, 2), apptest::TextureAt(2, 2));
  EXPECT_EQ(test::PixelAt(*shot, 30, 20), kWhite);
  EXPECT_EQ(test::PixelAt(*shot, 30, 9), kBlack);

  // The other region clears the enclosed white as well.
  test::PickComboItem(Form->ComboBox1, 1);
  shot = RenderUnselected();
  EXPECT_EQ(test::PixelAt(*shot, 30, 20), apptest::TextureAt(30, 20));

  SetTolerance(0);
  EXPECT_EQ(Element()->Preview(), nullptr);
  shot = RenderUnselected();
  EXPECT_EQ(test::PixelAt(*shot, 2, 2), kWhite);
}

TEST_F(CutOutWindow, SwatchCommitsTheCutOutAtThePicturesResolutionAsOneStep) {
  const TPicture ring = Ring();
  LoadPicture(ring);
  // Shown at twice its size: the cut-out still works on the picture's own pixels.
  Element()->SetBounds(10, 5, 120, 80);
  test::ProcessPending();
  SetTolerance(30);
  ClickSwatch();

  TkaGPResizeImage* e = Element();
  EXPECT_EQ(e->BoundsRect(), Bounds(10, 5, 120, 80));
  EXPECT_EQ(e->Preview(), nullptr);
  const TPicture out = ElementPixels();
  ASSERT_EQ(out.W, ring.W);
  ASSERT_EQ(out.H, ring.H);
  EXPECT_EQ(out.At(0, 0), 0x00000000u);
  EXPECT_EQ(out.At(30, 20), kWhite);  // enclosed: stays
  EXPECT_EQ(out.At(30, 9), kBlack);
  // No light fringe: every pixel left partly or wholly opaque outside the hole is dark.
  int partial = 0;
  for (int y = 0; y < out.H; ++y)
    for (int x = 0; x < out.W; ++x) {
      const double r = std::hypot(x + 0.5 - 30, y + 0.5 - 20);
      const uint32_t c = out.At(x, y);
      if (r < 7 || Alpha(c) == 0) continue;
      partial += Alpha(c) < 255;
      EXPECT_LE(Chan(c, 16), 40) << x << "," << y << " " << support::Hex(c);
    }
  EXPECT_GT(partial, 0);

  Form->UndoCommand();
  EXPECT_EQ(support::FirstDifference(ElementPixels(), ring), "");
  EXPECT_EQ(Element()->BoundsRect(), Bounds(10, 5, 120, 80));
  Form->RedoCommand();
  EXPECT_EQ(support::FirstDifference(ElementPixels(), out), "");
}

TEST_F(CutOutWindow, PickedColourReplacesTheBackgroundAndBlendsTheEdges) {
  LoadPicture(Ring());
  SetTolerance(30);
  ClickRecolourWith(RGB(255, 0, 0));
  const TPicture out = ElementPixels();
  EXPECT_EQ(out.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(out.At(30, 20), kWhite);
  for (int y = 0; y < out.H; ++y)
    for (int x = 0; x < out.W; ++x) {
      const uint32_t c = out.At(x, y);
      ASSERT_EQ(Alpha(c), 255u) << support::Hex(c);
      // The outer rim lies between black and red: never a light pink, which is white left in it.
      if (std::hypot(x + 0.5 - 30, y + 0.5 - 20) > 10) {
        EXPECT_LE(Chan(c, 8), 40) << x << "," << y << " " << support::Hex(c);
      }
    }
}

TEST_F(CutOutWindow, Tolerance0KeepsTheExactReplacement) {
  const TPicture ring = Ring();
  LoadPicture(ring);
  ClickSwatch();
  EXPECT_EQ(support::FirstDifference(ElementPixels(), apptest::Replaced(ring, kWhite, 0)), "");
}

TEST_F(CutOutWindow, MirroredPictureIsCutOutAsShown) {
  // The background is the bottom-left pixel as shown: top-left of the picture as loaded.
  TPicture p(20, 10, 0xFF0000FFu);
  for (int x = 0; x < 20; ++x) p.At(x, 0) = 0xFF00FF00u;
  p.At(10, 5) = kBlack;
  LoadPicture(p);
  Element()->SetBounds(0, 10, 20, -10);  // dragged past its top: mirrored top to bottom
  test::ProcessPending();
  SetTolerance(20);
  Form->Image1Click(nullptr);
  test::ProcessPending();
  const TPicture out = ElementPixels();
  ASSERT_EQ(out.H, 10);
  EXPECT_EQ(Alpha(out.At(0, 9)), 0u);   // the green row, now at the bottom
  EXPECT_EQ(out.At(0, 0), 0xFF0000FFu);  // blue stays
  EXPECT_EQ(out.At(10, 4), kBlack);
}

struct TTrimCase {
  const char* Name;
  std::function<TPicture()> Make;
  bool Crops;
  TRect Kept;  // in the picture
};

class Trim : public CutOutWindow, public ::testing::WithParamInterface<TTrimCase> {};

TEST_P(Trim, CropsToWhatIsNotTransparent) {
  const TTrimCase& c = GetParam();
  const TPicture p = c.Make();
  LoadPicture(p, "trim.png");
  // Shown at 3 x 2 times the picture's size, away from the corner.
  Element()->SetBounds(7, 4, p.W * 3, p.H * 2);
  test::ProcessPending();
  const bool modifiedBefore = Form->Modified();
  test::KeyDown(Form, 'X', TShiftState{ssCtrl, ssShift});
  test::ProcessPending();
  const TPicture out = ElementPixels();
  if (!c.Crops) {
    EXPECT_EQ(support::FirstDifference(out, p), "");
    EXPECT_EQ(Element()->BoundsRect(), Bounds(7, 4, p.W * 3, p.H * 2));
    EXPECT_EQ(Form->Modified(), modifiedBefore);
    return;
  }
  ASSERT_EQ(out.W, c.Kept.Width());
  ASSERT_EQ(out.H, c.Kept.Height());
  for (int y = 0; y < out.H; ++y)
    for (int x = 0; x < out.W; ++x) ASSERT_EQ(out.At(x, y), p.At(c.Kept.Left + x, c.Kept.Top + y)) << x << "," << y;
  EXPECT_EQ(Element()->BoundsRect(), Bounds(7, 4, c.Kept.Width() * 3, c.Kept.Height() * 2));
  Form->UndoCommand();
  EXPECT_EQ(support::FirstDifference(ElementPixels(), p), "");
  EXPECT_EQ(Element()->BoundsRect(), Bounds(7, 4, p.W * 3, p.H * 2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Trim,
    ::testing::Values(
        TTrimCase{"NothingToTrim", [] { return TPicture(8, 6, kBlack); }, false, {}},
        TTrimCase{"FullyTransparent", [] { return TPicture(8, 6, 0x00000000); }, false, {}},
        TTrimCase{"OnePixel",
                  [] {
                    TPicture p(8, 6, 0x00FFFFFF);
                    p.At(5, 2) = 0x80FF0000;
                    return p;
                  },
                  true, Rect(5, 2, 6, 3)},
        TTrimCase{"Block",
                  [] {
                    TPicture p(10, 8, 0x00000000);
                    for (int y = 1; y < 7; ++y)
                      for (int x = 3; x < 6; ++x) p.At(x, y) = 0xFF00FF00u + uint32_t(x + y);
                    p.At(9, 3) = 0x01000000;
                    return p;
                  },
                  true, Rect(3, 1, 10, 7)}),
    support::CaseName);

TEST_F(CutOutWindow, TrimOfAMirroredPictureCropsWhatIsShown) {
  // Opaque only in the picture's top-left 3 x 2 corner; shown mirrored left to right, that corner
  // is at the right.
  TPicture p(10, 6, 0x00000000);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) p.At(x, y) = 0xFF000000u | uint32_t(10 * y + x);
  LoadPicture(p, "corner.png");
  Element()->SetBounds(20, 0, -20, 12);  // dragged past its left edge, twice the size
  test::ProcessPending();
  ASSERT_EQ(Element()->BoundsRect(), Bounds(0, 0, 20, 12));
  Form->TrimCommand();
  const TPicture out = ElementPixels();
  ASSERT_EQ(out.W, 3);
  ASSERT_EQ(out.H, 2);
  EXPECT_EQ(out.At(0, 0), p.At(2, 0));  // as shown: mirrored
  EXPECT_EQ(out.At(2, 1), p.At(0, 1));
  EXPECT_EQ(Element()->BoundsRect(), Bounds(0, 0, 6, 4));
}

TEST_F(CutOutWindow, CutOutThenTrimUndoStepByStep) {
  const TPicture ring = Ring();
  LoadPicture(ring);
  SetTolerance(30);
  ClickSwatch();
  const TPicture cut = ElementPixels();
  test::KeyDown(Form, 'X', TShiftState{ssCtrl, ssShift});
  test::ProcessPending();
  const TPicture trimmed = ElementPixels();
  EXPECT_LT(trimmed.W, ring.W);
  EXPECT_LT(trimmed.H, ring.H);
  Form->UndoCommand();
  EXPECT_EQ(support::FirstDifference(ElementPixels(), cut), "");
  Form->UndoCommand();
  EXPECT_EQ(support::FirstDifference(ElementPixels(), ring), "");
}

}  // namespace
}  // namespace ka
