// The main window as it starts: its components, the container built at creation, the
// swatch, the first dialog's folder, and how the layout follows a resize.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/app_test_util.h"

namespace ka {
namespace {

using apptest::AppFixture;
using apptest::TextureAt;

// Each test gets the window from the fixture and reads it through Form, Container and Dialogs. The
// layout is checked as bounds and parents first, then as rendered pixels, so a control that is
// placed properly but painted wrongly still fails. Tests that change something drive the form
// itself and read the state afterwards.
class WindowLayout : public AppFixture {};

TEST_F(WindowLayout, Components) {
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_EQ(Form->ClientWidth(), 654);
  EXPECT_EQ(Form->ClientHeight(), 425);
  EXPECT_EQ(Form->Color(), clBtnFace);
  EXPECT_TRUE(Form->DoubleBuffered());
  EXPECT_EQ(Form->Position(), poMainFormCenter);
  EXPECT_EQ(Form->Font().Name, "Tahoma");
  EXPECT_EQ(Form->Font().Size, 8);

  // Bounds are relative to Parent, not to the form. A null Caption means that the caption is not
  // compared, whereas "" demands an empty one.
  struct TExpect {
    TControl* Control;
    TWinControl* Parent;
    TRect Bounds;
    TAlign Align;
    const char* Caption;
  };
  // The heights have to add up: 34 for the top panel and 391 for the container make the client
  // height of 425. Image1 is 58 x 16 because Panel2's 66 x 24 loses 4 pixels on each side to
  // border and bevels; it starts at 2, 2 because its origin lies inside the border.
  const TExpect kLayout[] = {
      {Form->Panel1, Form, Bounds(0, 0, 654, 34), alTop, ""},  // caption cleared at creation
      {Form->Button1, Form->Panel1, Bounds(8, 5, 75, 25), alNone, "読み込み"},
      {Form->Button2, Form->Panel1, Bounds(87, 5, 75, 25), alNone, "色変更"},
      {Form->Panel2, Form->Panel1, Bounds(168, 6, 66, 24), alNone, "Panel2"},
      // Fills the panel inside its single border and its two bevels.
      {Form->Image1, Form->Panel2, Bounds(2, 2, 58, 16), alClient, nullptr},
      {Container, Form, Bounds(0, 34, 654, 391), alClient, nullptr},
  };
  for (const TExpect& e : kLayout) {
    // Fatal, since the following lines dereference the control.
    ASSERT_NE(e.Control, nullptr);
    SCOPED_TRACE(e.Control->Name());
    EXPECT_EQ(e.Control->Parent(), e.Parent);
    EXPECT_EQ(e.Control->BoundsRect(), e.Bounds);
    EXPECT_EQ(e.Control->Align(), e.Align);
    EXPECT_EQ(e.Control->Owner(), Form);
    if (e.Caption) {
      EXPECT_EQ(e.Control->Caption(), e.Caption);
    }
  }
  // Tab order counts among siblings, so Panel1 on the form and Button1 on the panel are both 0.
  EXPECT_EQ(Form->Panel1->TabOrder(), 0);
  EXPECT_EQ(Form->Button1->TabOrder(), 0);
  EXPECT_EQ(Form->Button2->TabOrder(), 1);
  EXPECT_EQ(Form->Panel2->TabOrder(), 2);
  EXPECT_EQ(Form->Panel2->BevelOuter(), bvRaised);
  EXPECT_EQ(Form->Panel2->BevelInner(), bvRaised);
  EXPECT_EQ(Form->Panel2->BorderStyle(), bsSingle);
  EXPECT_EQ(Form->OpenPictureDialog1->Owner(), Form);
  EXPECT_EQ(Form->ColorDialog1->Owner(), Form);
  EXPECT_EQ(Form->ColorDialog1->Color(), clBlack);

  EXPECT_TRUE(Container->BackImage());
  EXPECT_EQ(Container->CtrlList()->Count(), 0);
  // Counted over everything the form owns, so a second container fails even if it is hidden behind
  // the first.
  int containers = 0;
  for (int i = 0; i < Form->ComponentCount(); ++i)
    if (dynamic_cast<TkaContainerPanel*>(Form->Components(i))) ++containers;
  EXPECT_EQ(containers, 1);
}

TEST_F(WindowLayout, SwatchIsAGreyAndWhiteCheckerboard) {
  TBitmap* swatch = Form->Image1->Picture();
  ASSERT_EQ(swatch->Width(), 70);
  ASSERT_EQ(swatch->Height(), 70);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 70; ++x) {
      const uint8_t* p = swatch->ScanLine(y) + 4 * x;
      // Cells are 7 pixels square and grey where column plus row is even: x = 7, y = 0 gives 1,
      // white; x = 7, y = 7 gives 2, grey.
      const uint8_t v = (x / 7 + y / 7) % 2 == 0 ? 215 : 255;
      ASSERT_TRUE(p[0] == v && p[1] == v && p[2] == v) << "at " << x << ", " << y;
    }

  // Shown unscaled from its top-left corner inside the panel.
  std::unique_ptr<TGPBitmap> shot = test::Render(Form->Panel2);
  // Points are in the panel's client area, 2 more than in the swatch: 59, 17 is swatch pixel 57,
  // 15, in cell 8, 2, hence grey. It is also the last pixel Image1 shows.
  const struct {
    int X, Y;
    ARGB Color;
  } kShown[] = {{2, 2, 0xFFD7D7D7}, {9, 2, 0xFFFFFFFF}, {2, 9, 0xFFFFFFFF}, {9, 9, 0xFFD7D7D7}, {59, 17, 0xFFD7D7D7}};
  for (const auto& s : kShown) EXPECT_EQ(test::PixelAt(*shot, s.X, s.Y), s.Color) << "at " << s.X << ", " << s.Y;
}

TEST_F(WindowLayout, FirstDialogStartsTwoLevelsUpInImages) {
  // The answer is set up before the click that asks for it; cancelling leaves the container empty.
  Dialogs->CancelOpen();
  test::Click(Form->Button1, 10, 10);
  ASSERT_EQ(Dialogs->OpenRequests.size(), 1u);
  EXPECT_EQ(Dialogs->OpenRequests[0].InitialDir, Dir.File("Images"));
  EXPECT_EQ(Dialogs->OpenRequests[0].Filter, "画像ファイル|*.bmp;*.png;*.jpg;*.gif");
  EXPECT_TRUE(Dialogs->OpenRequests[0].Preview);
  EXPECT_EQ(Container->CtrlList()->Count(), 0);
}

// The tool bar keeps its height across the top and the container fills the rest, with the
// texture tiled from the container's own top-left corner.
TEST_F(WindowLayout, ResizeKeepsToolBarAndContainerFillsTheRest) {
  // Grows, shrinks below the starting size, then returns to it, so anything left over from an
  // earlier size shows up.
  const struct {
    int W, H;
  } kSizes[] = {{654, 425}, {800, 500}, {300, 120}, {654, 425}};
  for (const auto& s : kSizes) {
    SCOPED_TRACE(std::to_string(s.W) + " x " + std::to_string(s.H));
    Form->SetClientWidth(s.W);
    Form->SetClientHeight(s.H);
    test::ProcessPending();
    ASSERT_EQ(Form->ClientWidth(), s.W);
    ASSERT_EQ(Form->ClientHeight(), s.H);
    EXPECT_EQ(Form->Panel1->BoundsRect(), Bounds(0, 0, s.W, 34));
    EXPECT_EQ(Container->BoundsRect(), Bounds(0, 34, s.W, s.H - 34));

    std::unique_ptr<TGPBitmap> shot = test::Render(Form);
    ASSERT_TRUE(shot);
    // A sample of every third column and seventh row. Adding 34 turns a container row into a form
    // row. At 654 x 425 the last samples are column 651 and row 385, short of the corner at 653,
    // 390, which is therefore checked separately.
    for (int y = 0; y < s.H - 34; y += 7)
      for (int x = 0; x < s.W; x += 3)
        ASSERT_EQ(test::PixelAt(*shot, x, 34 + y), TextureAt(x, y)) << "container pixel " << x << ", " << y;
    // The far corner too: the texture covers the container's bevel.
    EXPECT_EQ(test::PixelAt(*shot, s.W - 1, s.H - 1), TextureAt(s.W - 1, s.H - 35));
  }
}

}  // namespace
}  // namespace ka
