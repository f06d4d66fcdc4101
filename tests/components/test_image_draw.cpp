// Drawing the image element's picture: scaling, mirroring, smoothing, offsets and the choice
// of target.
#include <gtest/gtest.h>

#include <memory>

#include "components/kaGPResizeImage.h"
#include "platform/Controls.h"
#include "platform/testing/TestDriver.h"
#include "tests/support/names.h"
#include "tests/support/pictures.h"

namespace ka {
namespace {

using support::FirstDifference;
using support::Hex;
using support::Pixels;
using support::PrintTo;
using support::ToGPBitmap;
using support::TPicture;

// Every pixel distinct, so any misplaced column or row shows.
TPicture Pattern(int W, int H) {
  // Red counts columns in steps of 2 and green counts rows in steps of 5. Both must fit in 8 bits:
  // the largest picture used, 100 by 50, reaches 198 and 245. Beyond 128 columns or 52 rows the
  // values would spill into the neighbouring channel.
  TPicture p(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p.At(x, y) = 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 5) << 8 | 0x80;
  return p;
}

// A parent to paint on: painting is where a negative extent turns into the mirror state.
class ImageDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    Panel = std::make_unique<TPanel>(nullptr);
    Panel->SetBounds(0, 0, 300, 200);
  }
  void TearDown() override {
    // The element is destroyed before the panel that is its parent.
    Image.reset();
    Panel.reset();
  }
  // The fixture owns the element and the returned pointer is borrowed; another call destroys the
  // element made before.
  TkaGPResizeImage* Make(const TPicture& APicture, int AWidth, int AHeight) {
    Image = std::make_unique<TkaGPResizeImage>(nullptr);
    Image->SetParent(Panel.get());
    Image->SetGPBitmap(ToGPBitmap(APicture).get());
    Image->SetBounds(0, 0, AWidth, AHeight);
    test::ProcessPending();
    return Image.get();
  }
  // Flips the element as a drag past the opposite edge does, then lets a paint commit it.
  void Flip(bool AHorz, bool AVert) {
    if (!AHorz && !AVert) return;
    int l = Image->Left(), t = Image->Top(), w = Image->Width(), h = Image->Height();
    // A horizontal flip of an 8 by 6 element at (0, 0) sets Left 8 and width -8. The paint then
    // restores the old bounds and leaves only the mirror state changed.
    Image->SetBounds(AHorz ? l + w : l, AVert ? t + h : t, AHorz ? -w : w, AVert ? -h : h);
    test::Render(Panel.get());
    // A failed ASSERT leaves only this helper, so the calling test still runs on to its own
    // checks.
    ASSERT_EQ(Image->BoundsRect(), Bounds(l, t, w, h)) << "the paint did not normalise the flip";
  }
  std::unique_ptr<TPanel> Panel;
  std::unique_ptr<TkaGPResizeImage> Image;
};

struct TDrawCase {
  const char* Name;
  int PicW, PicH;      // the picture
  int ElemW, ElemH;    // the element, a whole multiple of the picture
  bool Smooth;         // AntiAliasing
  bool InverseDisp;
  bool Horz, Vert;     // flips committed before drawing
  int OffX, OffY;
  int TargetW, TargetH;
};

// The picture as it must appear: each picture pixel a block, mirrored only when InverseDisp
// lets the mirror state show, and nothing outside the element's rectangle.
TPicture Expected(const TDrawCase& C, const TPicture& APicture) {
  TPicture e(C.TargetW, C.TargetH, 0);
  // Whole-number division, which is exact only because the element is a multiple of the picture in
  // both directions.
  const int kx = C.ElemW / C.PicW, ky = C.ElemH / C.PicH;
  for (int y = 0; y < C.ElemH; ++y)
    for (int x = 0; x < C.ElemW; ++x) {
      int sx = x / kx, sy = y / ky;
      // With a picture 4 wide, the block for column 0 takes column 3, and the block for column 3
      // takes column 0.
      if (C.InverseDisp && C.Horz) sx = C.PicW - 1 - sx;
      if (C.InverseDisp && C.Vert) sy = C.PicH - 1 - sy;
      int tx = x + C.OffX, ty = y + C.OffY;
      // With offset (-3, -2) an 8 by 6 element keeps 5 columns and 4 rows. Target pixel (0, 0) is
      // then element pixel (3, 2), which at double size shows picture pixel (1, 1).
      if (tx >= 0 && ty >= 0 && tx < C.TargetW && ty < C.TargetH) e.At(tx, ty) = APicture.At(sx, sy);
    }
  return e;
}

// Smoothing is on only at one to one, where it must change nothing. The enlarged cases need it
// off, because blended pixels would not match the solid blocks of the expected picture.
const TDrawCase kDrawCases[] = {
    {"OneToOne", 9, 7, 9, 7, false, true, false, false, 0, 0, 9, 7},
    {"OneToOneSmoothed", 9, 7, 9, 7, true, true, false, false, 0, 0, 9, 7},
    {"DoubledPixelExact", 100, 50, 200, 100, false, true, false, false, 0, 0, 200, 100},
    {"TripledAcrossOnly", 4, 3, 12, 3, false, true, false, false, 0, 0, 12, 3},
    {"MirrorHorz", 4, 3, 8, 6, false, true, true, false, 0, 0, 8, 6},
    {"MirrorVert", 4, 3, 8, 6, false, true, false, true, 0, 0, 8, 6},
    {"MirrorBoth", 4, 3, 8, 6, false, true, true, true, 0, 0, 8, 6},
    {"MirrorStateHiddenWithoutInverseDisp", 4, 3, 8, 6, false, false, true, true, 0, 0, 8, 6},
    {"Offsets", 4, 3, 8, 6, false, true, false, false, 10, 20, 30, 30},
    {"OffsetsMirrored", 4, 3, 8, 6, false, true, true, true, 10, 20, 30, 30},
    {"ClippedAtTheTargetEdge", 4, 3, 8, 6, false, true, false, false, -3, -2, 10, 10},
};

class ImageDrawExact : public ImageDraw, public ::testing::WithParamInterface<TDrawCase> {};

TEST_P(ImageDrawExact, IntoBitmap) {
  const TDrawCase& c = GetParam();
  TPicture picture = Pattern(c.PicW, c.PicH);
  TkaGPResizeImage* image = Make(picture, c.ElemW, c.ElemH);
  image->SetInverseDisp(c.InverseDisp);
  Flip(c.Horz, c.Vert);
  image->SetAntiAliasing(c.Smooth);

  TGPBitmap target(c.TargetW, c.TargetH);
  // With a null canvas the bitmap is the target, so the result is read back without a window or a
  // paint.
  image->DrawRoutine(nullptr, &target, c.OffX, c.OffY);
  EXPECT_EQ(FirstDifference(Pixels(target), Expected(c, picture)), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageDrawExact, ::testing::ValuesIn(kDrawCases),
                         support::CaseName);

// Two solid pixels, red and blue, are stretched to 20 by 10. Any other colour must come from
// blending, so the count has to be zero with smoothing off and above zero with it on. The outer
// corners keep their pure colours either way.
TEST_F(ImageDraw, SmoothingBlendsInsideButLeavesNoFringe) {
  TPicture picture(2, 1);
  picture.At(0, 0) = 0xFFFF0000;
  picture.At(1, 0) = 0xFF0000FF;
  TkaGPResizeImage* image = Make(picture, 20, 10);

  for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smoothed" : "pixel-exact");
    image->SetAntiAliasing(smooth);
    TGPBitmap target(20, 10);
    image->DrawRoutine(nullptr, &target, 0, 0);
    TPicture got = Pixels(target);
    int blended = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        uint32_t v = got.At(x, y);
        // Edge samples mirror inwards: even the outermost pixels are fully opaque.
        ASSERT_EQ(v >> 24, 0xFFu) << "at " << x << ", " << y << ": " << Hex(v);
        if (v != 0xFFFF0000 && v != 0xFF0000FF) ++blended;
      }
    EXPECT_EQ(got.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(got.At(19, 9), 0xFF0000FFu);
    if (smooth) {
      EXPECT_GT(blended, 0);
    } else {
      EXPECT_EQ(blended, 0);
    }
  }
}

// Paints with a bitmap target passed beside its canvas.
class TBothTargetsImage : public TkaGPResizeImage {
 public:
  using TkaGPResizeImage::TkaGPResizeImage;
  // Borrowed; while it is null, Paint has only the canvas to draw on.
  TGPBitmap* Extra = nullptr;
  void Paint() override { DrawRoutine(Canvas(), Extra, 0, 0); }
};

TEST_F(ImageDraw, CanvasWinsWhenBothTargetsAreGiven) {
  TBothTargetsImage image(nullptr);
  image.SetParent(Panel.get());
  image.SetGPBitmap(ToGPBitmap(TPicture(1, 1, 0xFFFF0000)).get());
  image.SetBounds(3, 3, 4, 4);
  TGPBitmap extra(10, 10);
  image.Extra = &extra;
  std::unique_ptr<TGPBitmap> shot = test::Render(Panel.get());
  ASSERT_TRUE(shot);
  // The 4 by 4 element at (3, 3) ends at (6, 6), so these are its first and last pixels. The extra
  // bitmap must stay fully transparent, which shows that the picture was not drawn to both
  // targets.
  EXPECT_EQ(test::PixelAt(*shot, 3, 3), 0xFFFF0000u);
  EXPECT_EQ(test::PixelAt(*shot, 6, 6), 0xFFFF0000u);
  EXPECT_EQ(FirstDifference(Pixels(extra), TPicture(10, 10, 0)), "");
}

TEST_F(ImageDraw, PaintShowsThePictureOnTheParent) {
  TPicture picture = Pattern(4, 3);
  TkaGPResizeImage* image = Make(picture, 8, 6);
  image->SetAntiAliasing(false);
  // Moves the element off the origin, so a paint that ignored its position would put the pixels in
  // the wrong place. Each picture pixel covers a 2 by 2 block, hence the halved indexes below.
  image->SetBounds(5, 7, 8, 6);
  test::ProcessPending();
  std::unique_ptr<TGPBitmap> shot = test::Render(Panel.get());
  ASSERT_TRUE(shot);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(test::PixelAt(*shot, 5 + x, 7 + y), picture.At(x / 2, y / 2)) << "at " << x << ", " << y;
}

}  // namespace
}  // namespace ka
