// Partial repaints: what the screen shows after repainting a part of the container equals what a
// repaint of the whole gives, wherever the part lies against the texture's tiles, after the
// container is resized, and around pictures that cover what lies below them.
#include <gtest/gtest.h>

#include "components/kaGPResizeImage.h"
#include "tests/components/container_fixture.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace ka::conttest {
namespace {

using support::TPicture;
using support::TTempDir;

// A 5 x 3 texture of fifteen colours, so that a tile offset shows in every direction.
class PartialPaint : public ContainerFixture {
 protected:
  static constexpr int kTexW = 5, kTexH = 3;
  static ARGB TextureAt(int X, int Y) { return 0xFF000000u | uint32_t((X % kTexW) * 40 + 1) << 16 | uint32_t((Y % kTexH) * 70 + 3) << 8 | 0x55; }

  void SetUp() override {
    ContainerFixture::SetUp();
    RemakeWithTexture(Dir, kTexW, kTexH, TextureAt);
    Panel->SetBackImage(true);
    test::ProcessPending();
  }

  // The screen after the repaints so far, against a repaint of the whole container; empty when
  // they agree.
  std::string ShownDiffersFromWhole() {
    std::unique_ptr<TGPBitmap> shown = test::Shown(Panel);
    if (!shown) return "no screen buffer";
    std::unique_ptr<TGPBitmap> whole = test::Render(Panel);
    return support::FirstDifference(support::Pixels(*shown), support::Pixels(*whole));
  }

  // The first pixel inside ARect that is not the texture's, or an empty string.
  std::string NotTextureIn(const TRect& ARect) {
    std::unique_ptr<TGPBitmap> shown = test::Shown(Panel);
    if (!shown) return "no screen buffer";
    for (int y = ARect.Top; y < ARect.Bottom; ++y)
      for (int x = ARect.Left; x < ARect.Right; ++x)
        if (test::PixelAt(*shown, x, y) != TextureAt(x, y))
          return std::to_string(x) + "," + std::to_string(y) + ": " + support::Hex(test::PixelAt(*shown, x, y));
    return "";
  }

  TTempDir Dir;
};

TEST_F(PartialPaint, UncoveredAreaShowsTheTextureAtEveryTileOffset) {
  for (int dy = 0; dy < kTexH; ++dy)
    for (int dx = 0; dx < kTexW; ++dx) {
      SCOPED_TRACE(std::to_string(dx) + "," + std::to_string(dy));
      TProbeElement* e = Add(101 + dx, 52 + dy, 23, 17, 0xFFFF0000);
      test::ProcessPending();
      // Hiding it repaints only the area it and its companions took.
      e->Hide();
      test::ProcessPending();
      EXPECT_EQ(NotTextureIn(TRect(90, 40, 140, 85)), "");
      EXPECT_EQ(ShownDiffersFromWhole(), "");
      Panel->DeleteAllCtrls();
      test::ProcessPending();
    }
}

TEST_F(PartialPaint, AfterAResizeTheTextureStillStartsAtTheTopLeft) {
  const TPoint sizes[] = {{233, 171}, {457, 389}, {64, 64}, {kWidth, kHeight}};
  for (TPoint size : sizes) {
    SCOPED_TRACE(std::to_string(size.X) + " x " + std::to_string(size.Y));
    Form->SetClientWidth(std::max(size.X, kWidth));
    Form->SetClientHeight(std::max(size.Y, kHeight));
    Panel->SetBounds(0, 0, size.X, size.Y);
    test::ProcessPending();
    Panel->InvalidateRect(TRect(size.X / 2 - 7, size.Y / 2 - 6, size.X - 1, size.Y - 2));
    test::ProcessPending();
    EXPECT_EQ(NotTextureIn(TRect(0, 0, size.X, size.Y)), "");
    EXPECT_EQ(ShownDiffersFromWhole(), "");
  }
}

// A picture over the texture, repainted in part: an opaque one hides what is below it, a partly
// transparent one lets the texture through where it is transparent.
TEST_F(PartialPaint, PictureOverTheTextureRepaintedInPart) {
  struct TCase {
    const char* Name;
    ARGB Hole;  // the colour of the pixel at (3, 2) of an otherwise opaque picture
  } cases[] = {{"opaque", 0xFF00FF00}, {"one transparent pixel", 0x0000FF00}, {"one half-transparent pixel", 0x8000FF00}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPicture pic(8, 6, 0xFF2040F0);
    pic.At(3, 2) = c.Hole;
    auto* image = new TkaGPResizeImage(Form);
    image->SetParent(Panel);
    image->SetGPBitmap(support::ToGPBitmap(pic).get());
    image->SetBounds(40, 30, 80, 60);  // ten times the picture's size
    test::ProcessPending();
    Panel->DeSelectAllCtrls();
    test::ProcessPending();
    // Inside the picture only, around the enlarged pixel (3, 2): (70..80, 50..60).
    Panel->InvalidateRect(TRect(66, 47, 84, 63));
    test::ProcessPending();
    EXPECT_EQ(ShownDiffersFromWhole(), "");
    Panel->DeleteAllCtrls();
    test::ProcessPending();
  }
}

// Under an opaque picture an element shows nothing, but a repaint of its area still runs its
// paint: a mirroring drag left there is committed and its companions follow it.
TEST_F(PartialPaint, ElementUnderAnOpaquePictureStillPaints) {
  TProbeElement* below = Add(60, 50, 20, 16);
  auto* image = new TkaGPResizeImage(Form);
  image->SetParent(Panel);
  image->SetGPBitmap(support::ToGPBitmap(TPicture(8, 6, 0xFF2040F0)).get());
  image->SetBounds(20, 10, 160, 120);
  test::ProcessPending();
  Panel->DeSelectAllCtrls();
  below->SetSelected(true);
  test::ProcessPending();

  const int paints = test::PaintCount(below);
  below->SetBounds(90, 50, -20, 16);  // dragged past its left edge, still under the picture
  test::ProcessPending();
  EXPECT_GT(test::PaintCount(below), paints);
  EXPECT_EQ(below->BoundsRect(), Bounds(70, 50, 20, 16));
  EXPECT_TRUE(below->InverseHolz());
  EXPECT_EQ(below->RubberBand()->BoundsRect(), below->BoundsRect());

  const int before = test::PaintCount(below);
  below->SetBounds(74, 54, 20, 16);  // an arrow-key step, still under the picture
  test::ProcessPending();
  EXPECT_GT(test::PaintCount(below), before);
  EXPECT_EQ(below->RubberBand()->BoundsRect(), below->BoundsRect());
  EXPECT_EQ(ShownDiffersFromWhole(), "");
}

}  // namespace
}  // namespace ka::conttest
