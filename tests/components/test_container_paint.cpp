// Background: the texture switch, colour changes, and the texture tiled from the top-left.
#include <gtest/gtest.h>

#include "tests/components/container_fixture.h"
#include "tests/support/files.h"
#include "tests/support/names.h"
#include "platform/Files.h"

namespace ka::conttest {
namespace {

using support::PrintTo;
using support::TTempDir;

using ContainerPaint = ContainerFixture;

TEST_F(ContainerPaint, ConstructionDefaults) {
  EXPECT_FALSE(Panel->BackImage());
  EXPECT_EQ(Panel->Color(), clWhite);
  EXPECT_EQ(Panel->BorderStyle(), bsNone);
  EXPECT_EQ(Panel->BevelOuter(), bvRaised);
  EXPECT_TRUE(Panel->DoubleBuffered());
  EXPECT_FALSE(Panel->ParentBackground());
  EXPECT_TRUE(Panel->ControlStyle().Contains(csOpaque));
  EXPECT_EQ(Panel->ZoomValue(), 100);
  EXPECT_FALSE(Panel->SelectMode());
  // The default is a bare file name resolved against the current directory, so the texture that is
  // found depends on where the program runs.
  EXPECT_EQ(Panel->BackImagePath(), ExpandFileName("backTexture_01.bmp"));
}

TEST_F(ContainerPaint, BackImageRepaintsOnlyOnChange) {
  // Lets the messages left from construction run first, so that they cannot raise the count while
  // it is being compared.
  test::ProcessPending();
  const int before = test::InvalidateCount(Panel);
  Panel->SetBackImage(false);
  EXPECT_EQ(test::InvalidateCount(Panel), before);
  Panel->SetBackImage(true);
  EXPECT_TRUE(Panel->BackImage());
  EXPECT_GT(test::InvalidateCount(Panel), before);
}

// A colour set while the panel has no parent leaves the texture on; once it has a parent, the same
// call switches it off. Code that wants both must therefore set the colour first and the texture
// after it.
TEST_F(ContainerPaint, ColourChangeSwitchesTheTextureOffOnlyWithAParent) {
  auto* loose = new TkaContainerPanel(Form);
  loose->SetBackImage(true);
  loose->SetColor(clRed);
  EXPECT_TRUE(loose->BackImage());

  Panel->SetBackImage(true);
  Panel->SetColor(clRed);
  EXPECT_FALSE(Panel->BackImage());
  EXPECT_EQ(Panel->Color(), clRed);
}

// Switching the texture on without a loaded bitmap is allowed: the flag is set and the panel falls
// back to its white colour.
TEST_F(ContainerPaint, WithoutATextureFileTheColourShows) {
  ASSERT_TRUE(Panel->BackBitmap()->Empty());
  Panel->SetBackImage(true);
  test::ProcessPending();
  auto img = test::Render(Panel);
  EXPECT_EQ(test::PixelAt(*img, 200, 150), 0xFFFFFFFFu);
  EXPECT_EQ(test::PixelAt(*img, 1, 1), 0xFFFFFFFFu);
}

// A 3 x 2 texture of six colours, written where the container looks for it.
class ContainerTexture : public ContainerFixture {
 protected:
  // Stored by rows, so it is indexed [Y][X]. All six colours differ, which makes a shift or a swap
  // of the axes show.
  static constexpr ARGB kTexture[2][3] = {{0xFF102030, 0xFF405060, 0xFF708090},
                                          {0xFFA0B0C0, 0xFFD0E0F0, 0xFF0A0B0C}};

  void SetUp() override {
    ContainerFixture::SetUp();
    RemakeWithTexture(Dir, 3, 2, [](int X, int Y) { return kTexture[Y][X]; });
    test::ProcessPending();
  }

  TTempDir Dir;
};

// The expected colour is the texel at the remainders of the position: (4, 3) gives column 4 % 3 =
// 1 and row 3 % 2 = 1, hence 0xFFD0E0F0. The points at the corners and along the top show that no
// bevel is drawn over the texture.
TEST_F(ContainerTexture, TextureRepeatsUnscaledFromTheTopLeftOverTheBevel) {
  EXPECT_EQ(Panel->BackImagePath(), Dir.File("backTexture_01.bmp"));
  // Asserted because without a loaded bitmap the panel would show its plain colour and every pixel
  // check would fail for the wrong reason.
  ASSERT_EQ(Panel->BackBitmap()->Width(), 3);
  Panel->SetBackImage(true);
  test::ProcessPending();
  auto img = test::Render(Panel);

  const TPoint points[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {4, 3}, {5, 2}, {200, 151}, {kWidth - 1, kHeight - 1}};
  for (TPoint p : points)
    EXPECT_EQ(test::PixelAt(*img, p.X, p.Y), kTexture[p.Y % 2][p.X % 3]) << p.X << "," << p.Y;
}

// A loaded texture alone changes nothing: the panel stays white until the switch is set. The later
// colour change turns the switch off again, so the render shows plain lime.
TEST_F(ContainerTexture, TextureIsOffUntilSwitchedOnAndAfterAColourChange) {
  test::ProcessPending();
  EXPECT_EQ(test::PixelAt(*test::Render(Panel), 200, 150), 0xFFFFFFFFu);

  Panel->SetBackImage(true);
  Panel->SetColor(clLime);
  test::ProcessPending();
  EXPECT_EQ(test::PixelAt(*test::Render(Panel), 200, 150), 0xFF00FF00u);
}

}  // namespace
}  // namespace ka::conttest
