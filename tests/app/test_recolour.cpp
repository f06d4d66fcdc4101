// The recolour command and the swatch: what is sampled, what is replaced, and what the
// element holds afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "tests/app/app_test_util.h"

namespace ka {
namespace {

using apptest::AppFixture;
using apptest::Replaced;
using apptest::TextureAt;
using support::FirstDifference;
using support::Hex;
using support::MakeBmp;
using support::MakePng;
using support::Pixels;
using support::ToGPBitmap;
using support::TPicture;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kRed = 0xFFFF0000;

// White background with a blue square, near-white edge pixels that must survive, and green
// in the top-left corner (the bottom-left once mirrored top to bottom).
TPicture Subject() {
  TPicture p(12, 8, kWhite);
  for (int y = 2; y < 6; ++y)
    for (int x = 4; x < 8; ++x) p.At(x, y) = kBlue;
  p.At(0, 0) = kGreen;
  p.At(11, 0) = kGreen;
  p.At(3, 2) = 0xFFFEFFFF;
  p.At(8, 5) = 0xFFFFFFFE;
  p.At(9, 6) = 0xFEFFFFFF;
  return p;
}

TPicture FlippedVert(const TPicture& P) {
  TPicture f(P.W, P.H);
  for (int y = 0; y < P.H; ++y)
    for (int x = 0; x < P.W; ++x) f.At(x, y) = P.At(x, P.H - 1 - y);
  return f;
}

class Recolour : public AppFixture {
 protected:
  void LoadSubject() {
    // A PNG keeps the one pixel with partial alpha exactly as made.
    Load(Dir.Write("Images/subject.png", MakePng(Subject())));
    ASSERT_NE(Element(), nullptr);
    ASSERT_EQ(FirstDifference(ElementPixels(), Subject()), "");
  }
};

TEST_F(Recolour, WhiteToPickedColourExactly) {
  LoadSubject();
  Dialogs->AnswerColor(clRed);
  ClickRecolour();
  ASSERT_EQ(Dialogs->ColorRequests.size(), 1u);
  EXPECT_EQ(Dialogs->ColorRequests[0], clBlack);  // before the first pick
  EXPECT_EQ(FirstDifference(ElementPixels(), Replaced(Subject(), kWhite, kRed)), "");
  EXPECT_EQ(Element()->BoundsRect(), Bounds(0, 0, 12, 8));
  EXPECT_TRUE(Dialogs->Errors.empty());

  // The dialog opens with the last colour; the bottom-left is red now, so red is replaced.
  Dialogs->AnswerColor(clLime);
  ClickRecolour();
  ASSERT_EQ(Dialogs->ColorRequests.size(), 2u);
  EXPECT_EQ(Dialogs->ColorRequests[1], clRed);
  EXPECT_EQ(FirstDifference(ElementPixels(), Replaced(Subject(), kWhite, kGreen)), "");
}

TEST_F(Recolour, DialogColourBecomesOpaqueArgb) {
  const struct {
    TColor Picked;
    ARGB Expected;
  } kCases[] = {
      {clRed, 0xFFFF0000},
      {RGB(0x12, 0x34, 0x56), 0xFF123456},
      {clBlack, 0xFF000000},
      // The framework colour's top byte plays no part.
      {static_cast<TColor>(0x7F563412), 0xFF123456},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Hex(uint32_t(c.Picked)));
    LoadSubject();
    Dialogs->AnswerColor(c.Picked);
    ClickRecolour();
    EXPECT_EQ(ElementPixels().At(0, 7), c.Expected);
  }
}

TEST_F(Recolour, CancelChangesNothing) {
  LoadSubject();
  Dialogs->CancelColor();
  ClickRecolour();
  EXPECT_EQ(Dialogs->ColorRequests.size(), 1u);
  EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");
  // A later dialog still opens with black: nothing was picked.
  Dialogs->CancelColor();
  ClickRecolour();
  ASSERT_EQ(Dialogs->ColorRequests.size(), 2u);
  EXPECT_EQ(Dialogs->ColorRequests[1], clBlack);
}

TEST_F(Recolour, SwatchMakesTheBackgroundTransparent) {
  LoadSubject();
  ClickSwatch();
  EXPECT_TRUE(Dialogs->ColorRequests.empty());
  const TPicture expected = Replaced(Subject(), kWhite, 0x00000000);
  EXPECT_EQ(FirstDifference(ElementPixels(), expected), "");

  // The container's texture shows through the cleared pixels, the rest is the picture.
  std::unique_ptr<TGPBitmap> shot = RenderUnselected();
  const TPicture subject = Subject();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      if (subject.At(x, y) == kWhite) {
        EXPECT_EQ(test::PixelAt(*shot, x, y), TextureAt(x, y)) << "at " << x << ", " << y;
      } else if (subject.At(x, y) >> 24 == 0xFF) {
        EXPECT_EQ(test::PixelAt(*shot, x, y), subject.At(x, y)) << "at " << x << ", " << y;
      }
    }

  // A second click finds transparent black bottom-left and rewrites only those pixels.
  ClickSwatch();
  EXPECT_EQ(FirstDifference(ElementPixels(), expected), "");
}

TEST_F(Recolour, MirroredElementIsSampledAsShown) {
  LoadSubject();
  TkaGPResizeImage* e = Element();
  // Flipped top to bottom as a drag leaves it; the paint commits the mirror state.
  e->SetBounds(0, 8, 12, -8);
  test::Render(Container);
  ASSERT_TRUE(e->InverseVert());
  ASSERT_EQ(e->BoundsRect(), Bounds(0, 0, 12, 8));

  Dialogs->AnswerColor(clRed);
  ClickRecolour();
  const TPicture expected = Replaced(FlippedVert(Subject()), kGreen, kRed);
  EXPECT_EQ(FirstDifference(ElementPixels(), expected), "");
  EXPECT_FALSE(e->InverseVert());
  EXPECT_FALSE(e->InverseHolz());

  // Unmirrored now, yet it looks the same as before, recoloured.
  std::unique_ptr<TGPBitmap> shot = RenderUnselected();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x)
      if (expected.At(x, y) >> 24 == 0xFF) {
        EXPECT_EQ(test::PixelAt(*shot, x, y), expected.At(x, y)) << "at " << x << ", " << y;
      }
}

TEST_F(Recolour, BitmapTakesTheElementsSize) {
  TPicture small(100, 50, kWhite);
  small.At(50, 25) = kBlue;
  Load(Dir.Write("Images/small.bmp", MakeBmp(small, 24)));
  Element()->SetBounds(0, 0, 300, 200);
  ClickSwatch();
  EXPECT_EQ(Element()->BoundsRect(), Bounds(0, 0, 300, 200));
  TPicture got = ElementPixels();
  ASSERT_EQ(got.W, 300);
  ASSERT_EQ(got.H, 200);
  EXPECT_EQ(got.At(0, 199), 0x00000000u);
  EXPECT_EQ(got.At(299, 0), 0x00000000u);
}

TEST_F(Recolour, LowestOfTwoElementsIsRecoloured) {
  LoadSubject();
  // A second element, outside what the window's own commands can make.
  auto* upper = new TkaGPResizeImage(Form);
  upper->SetParent(Container);
  upper->LoadFromFile(Dir.Write("Images/upper.bmp", MakeBmp(TPicture(6, 6, kWhite), 24)));
  test::ProcessPending();
  ASSERT_EQ(Container->CtrlList()->Count(), 2);
  ASSERT_EQ(Element(1), upper);

  ClickSwatch();
  EXPECT_EQ(FirstDifference(ElementPixels(0), Replaced(Subject(), kWhite, 0)), "");
  EXPECT_EQ(FirstDifference(ElementPixels(1), TPicture(6, 6, kWhite)), "");
}

TEST_F(Recolour, NothingBeforeTheFirstLoad) {
  Dialogs->AnswerColor(clRed);
  ClickRecolour();
  ClickSwatch();
  EXPECT_TRUE(Dialogs->ColorRequests.empty());
  EXPECT_TRUE(Dialogs->Errors.empty());
  EXPECT_EQ(Container->CtrlList()->Count(), 0);
}

TEST_F(Recolour, ElementWithoutPictureIsFilled) {
  Load(Dir.File("Images/missing.bmp"));
  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  ASSERT_NE(Element(), nullptr);
  ClickSwatch();
  EXPECT_EQ(FirstDifference(ElementPixels(), TPicture(100, 100, 0x00000000)), "");
  Dialogs->AnswerColor(clRed);
  ClickRecolour();
  EXPECT_EQ(FirstDifference(ElementPixels(), TPicture(100, 100, kRed)), "");
  EXPECT_EQ(Element()->BoundsRect(), Bounds(0, 0, 100, 100));
}

// A zoomed-in element too large to render into memory: the error box says so and nothing
// changes; afterwards the command works again.
TEST_F(Recolour, TooLargeToRenderReportsAndChangesNothing) {
  LoadSubject();
  TkaGPResizeImage* e = Element();
  e->SetBounds(0, 0, 60000, 45000);
  Dialogs->AnswerColor(clRed);
  ClickRecolour();
  ClickSwatch();
  ASSERT_EQ(Dialogs->Errors.size(), 2u);
  EXPECT_NE(Dialogs->Errors[0].find("memory"), std::string::npos) << Dialogs->Errors[0];
  EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, 60000, 45000));
  EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");

  e->SetBounds(0, 0, 12, 8);
  Dialogs->AnswerColor(clRed);
  ClickRecolour();
  EXPECT_EQ(FirstDifference(ElementPixels(), Replaced(Subject(), kWhite, kRed)), "");
  EXPECT_EQ(Dialogs->Errors.size(), 2u);
}

// The pixel work alone: exact matches in all 32 bits, nothing else.
TEST_F(Recolour, ChangeColorReplacesExactMatchesOnly) {
  const struct {
    const char* Name;
    std::vector<uint32_t> Pixels;
    ARGB Old, New;
    std::vector<uint32_t> Expected;
  } kCases[] = {
      {"OpaqueWhite", {kWhite, 0xFFFEFFFF, 0x00FFFFFF, kWhite}, kWhite, kRed, {kRed, 0xFFFEFFFF, 0x00FFFFFF, kRed}},
      {"TransparentBlackOnly", {0x00FF0000, 0x00000000, 0x01000000}, 0x00000000, 0x12345678,
       {0x00FF0000, 0x12345678, 0x01000000}},
      {"NoMatch", {kBlue, kGreen}, kRed, kWhite, {kBlue, kGreen}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    TPicture p(int(c.Pixels.size()), 1);
    p.Px = c.Pixels;
    std::unique_ptr<TGPBitmap> bmp = ToGPBitmap(p);
    EXPECT_TRUE(Form->ChangeColor(bmp.get(), c.Old, c.New));
    TPicture expected(int(c.Expected.size()), 1);
    expected.Px = c.Expected;
    EXPECT_EQ(FirstDifference(Pixels(*bmp), expected), "");
  }
  TGPBitmap nothing;
  EXPECT_FALSE(Form->ChangeColor(&nothing, 0, 0));
  EXPECT_FALSE(Form->ChangeColor(nullptr, 0, 0));
}

}  // namespace
}  // namespace ka
