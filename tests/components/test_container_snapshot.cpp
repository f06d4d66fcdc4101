// Snapshot of the selection: size and placement from the selection rectangle, drawing order,
// which elements take part, and the framework bitmap made from it without any file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "components/kaGPResizeImage.h"
#include "tests/components/container_fixture.h"
#include "tests/support/files.h"
#include "tests/support/names.h"
#include "tests/support/pictures.h"

namespace ka::conttest {
namespace {

using support::PrintTo;
using support::TTempDir;

// The top byte of each colour is its alpha. kClear, with alpha 0, is what a snapshot pixel must
// hold where no element was drawn.
constexpr ARGB kRed = 0xFFFF0000;
constexpr ARGB kBlue = 0xFF0000FF;
constexpr ARGB kGreen = 0xFF00FF00;
constexpr ARGB kClear = 0x00000000;

// One element of a case. The defaults let a row stop after Selected unless it is about a hidden or
// display-only element.
struct TSnapElement {
  TRect Bounds;  // Bounds(L, T, W, H)
  ARGB Color;
  bool Selected;
  bool Visible = true;
  bool DispOnly = false;
};

// Width and Height are the expected bitmap size. Pixels are given in bitmap coordinates, so the
// origin is the top left corner of the selection rectangle, not of the container.
struct TSnapCase {
  const char* Name;
  std::vector<TSnapElement> Elements;
  int Width;
  int Height;
  std::vector<std::pair<TPoint, ARGB>> Pixels;
};

class ContainerSnapshot : public ContainerFixture, public ::testing::WithParamInterface<TSnapCase> {};

// The size must come from the selection rectangle alone, while the pixels show which elements were
// drawn, where and in what order.
TEST_P(ContainerSnapshot, ComposesTheSelectionIntoOneBitmap) {
  const TSnapCase& c = GetParam();
  for (const TSnapElement& s : c.Elements) Add(s.Bounds.Left, s.Bounds.Top, s.Bounds.Width(), s.Bounds.Height(), s.Color);
  // Add leaves the newest element selected, so the selection is emptied before the flags of the
  // row are applied.
  SelectOnly({});
  for (size_t i = 0; i < c.Elements.size(); ++i) {
    // The list keeps the order of adding, so index i names the same element in the case and in the
    // container.
    TkaBaseDragResize* e = List().Items(static_cast<int>(i));
    e->SetDispOnly(c.Elements[i].DispOnly);
    e->SetSelected(c.Elements[i].Selected);
    e->SetVisible(c.Elements[i].Visible);
  }

  std::unique_ptr<TGPBitmap> bmp = Panel->GPBitmapFromSelectedCtrls();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->GetWidth(), static_cast<uint32_t>(c.Width));
  EXPECT_EQ(bmp->GetHeight(), static_cast<uint32_t>(c.Height));
  for (const auto& [p, color] : c.Pixels)
    EXPECT_EQ(test::PixelAt(*bmp, p.X, p.Y), color) << p.X << "," << p.Y;
}

// In the first case the selection spans 10 to 70 across and 20 to 50 down, hence 60 x 30, and the
// blue element at (50, 40) lands at (40, 20). In the clipping case the green one starts at 25 - 10
// = 15 and is cut at 20, since an unselected element does not widen the bitmap. In the last case
// the right and bottom edges stay at 0, not at -10 and -5, which gives 20 x 10 with a clear
// margin.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerSnapshot,
    ::testing::Values(
        TSnapCase{"TwoElementsAtTheirOffsets",
                  {{Bounds(10, 20, 30, 30), kRed, true}, {Bounds(50, 40, 20, 10), kBlue, true}},
                  60,
                  30,
                  {{{0, 0}, kRed},
                   {{29, 29}, kRed},
                   {{30, 0}, kClear},
                   {{39, 20}, kClear},
                   {{40, 20}, kBlue},
                   {{59, 29}, kBlue},
                   {{45, 5}, kClear},
                   {{0, 29}, kRed}}},
        TSnapCase{"HigherEntryDrawnOnTop",
                  {{Bounds(10, 10, 20, 20), kRed, true}, {Bounds(20, 20, 20, 20), kBlue, true}},
                  30,
                  30,
                  {{{5, 5}, kRed}, {{15, 15}, kBlue}, {{25, 25}, kBlue}, {{25, 5}, kClear}}},
        TSnapCase{"InvisibleSelectedWidensButIsNotDrawn",
                  {{Bounds(10, 10, 10, 10), kRed, true}, {Bounds(30, 30, 10, 10), kBlue, true, false}},
                  30,
                  30,
                  {{{0, 0}, kRed}, {{25, 25}, kClear}, {{29, 29}, kClear}}},
        TSnapCase{"UnselectedDisplayOnlyIsClippedAtTheEdges",
                  {{Bounds(10, 10, 20, 20), kRed, true},
                   {Bounds(25, 25, 20, 20), kGreen, false, true, true},
                   {Bounds(0, 0, 5, 5), kBlue, false}},
                  20,
                  20,
                  {{{14, 14}, kRed}, {{15, 15}, kGreen}, {{19, 19}, kGreen}, {{0, 0}, kRed}}},
        TSnapCase{"InvisibleDisplayOnlyIsNotDrawn",
                  {{Bounds(10, 10, 20, 20), kRed, true}, {Bounds(15, 15, 5, 5), kGreen, false, false, true}},
                  20,
                  20,
                  {{{6, 6}, kRed}}},
        TSnapCase{"LeftOfTheOrigin",
                  {{Bounds(-20, -10, 10, 5), kRed, true}},
                  20,
                  10,
                  {{{0, 0}, kRed}, {{9, 4}, kRed}, {{10, 0}, kClear}, {{0, 5}, kClear}, {{19, 9}, kClear}}}),
    support::CaseName);

using ContainerSnapshotMisc = ContainerFixture;

// With an empty selection there is no rectangle to size a bitmap from: one call returns null, the
// other must return without touching its target.
TEST_F(ContainerSnapshotMisc, NothingSelectedGivesNoBitmapAndLeavesTheTargetAlone) {
  Add(10, 10, 20, 20);
  SelectOnly({});
  EXPECT_EQ(Panel->GPBitmapFromSelectedCtrls(), nullptr);

  // An odd size and one marked byte in the second row make a resize, a clear or a redraw of the
  // target show up.
  TBitmap target;
  target.SetSize(3, 2);
  target.ScanLine(1)[0] = 0x42;
  Panel->BitmapFromSelectedCtrls(&target);
  EXPECT_EQ(target.Width(), 3);
  EXPECT_EQ(target.Height(), 2);
  EXPECT_EQ(target.ScanLine(1)[0], 0x42);
}

// The three colours are opaque, half transparent and fully transparent, so a conversion that drops
// or blends the alpha gives a different pixel somewhere.
TEST_F(ContainerSnapshotMisc, FrameworkBitmapHasTheSnapshotsPixelsAndNoFileIsLeft) {
  Add(10, 20, 30, 30, kRed);
  Add(50, 40, 20, 10, 0x80123456);
  Add(60, 20, 5, 5, 0x00ABCDEF);
  Panel->SelectAllCtrls();

  // TEMP points at an empty directory of the test's own while the bitmaps are made, so a temporary
  // file left there would be found afterwards.
  TTempDir temp;
  const char* oldTemp = std::getenv("TEMP");
  // The text is copied because setenv may invalidate the pointer getenv returned. After that
  // oldTemp serves only to tell whether the variable was set.
  const std::string saved = oldTemp ? oldTemp : "";
  setenv("TEMP", temp.Path().c_str(), 1);

  std::unique_ptr<TGPBitmap> snap = Panel->GPBitmapFromSelectedCtrls();
  ASSERT_NE(snap, nullptr);
  TBitmap target;
  Panel->BitmapFromSelectedCtrls(&target);

  // A variable that did not exist before is removed again, not left behind as an empty one.
  if (oldTemp)
    setenv("TEMP", saved.c_str(), 1);
  else
    unsetenv("TEMP");

  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
  ASSERT_EQ(target.Width(), static_cast<int>(snap->GetWidth()));
  ASSERT_EQ(target.Height(), static_cast<int>(snap->GetHeight()));
  // The loop below reads four bytes for each pixel, which fits only this format.
  EXPECT_EQ(target.PixelFormat(), pf32bit);
  for (int y = 0; y < target.Height(); ++y) {
    const uint8_t* row = target.ScanLine(y);
    for (int x = 0; x < target.Width(); ++x) {
      const ARGB want = test::PixelAt(*snap, x, y);
      // The row holds blue, green, red, alpha in that order, so bytes 00 00 FF FF give 0xFFFF0000,
      // opaque red. Each byte is widened to ARGB first, which keeps the shift by 24 unsigned.
      const ARGB got = ARGB(row[4 * x]) | ARGB(row[4 * x + 1]) << 8 | ARGB(row[4 * x + 2]) << 16 |
                       ARGB(row[4 * x + 3]) << 24;
      ASSERT_EQ(got, want) << x << "," << y;
    }
  }
}

// The picture as the image element shows it: mirrored and at its zoomed size.
class ContainerSnapshotImage : public ContainerFixture {
 protected:
  // Four columns, red, green, blue, white; two rows.
  TkaGPResizeImage* LoadPicture() {
    support::TPicture pic(4, 2);
    // Every column has its own colour and both rows are alike, so a horizontal mirroring shows as
    // the reversed order of the columns.
    const uint32_t cols[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) pic.At(x, y) = cols[x];
    const std::string path = Dir.Write("cols.bmp", support::MakeBmp(pic, 24));

    auto* e = new TkaGPResizeImage(Form);
    // Setting the parent only posts the registration. The messages are run before returning so
    // that the container has taken the element in and selected it, as the snapshot needs.
    e->SetParent(Panel);
    e->SetInverseDisp(true);
    e->LoadFromFile(path);
    test::ProcessPending();
    return e;
  }
  // A member and not a local of LoadPicture, so the directory lives as long as the test.
  TTempDir Dir;
};

TEST_F(ContainerSnapshotImage, MirroredAndZoomedAsOnScreen) {
  TkaGPResizeImage* e = LoadPicture();
  ASSERT_EQ(BoundsOf(e), Bounds(0, 0, 4, 2));
  // Left 4 with width -4 puts the right edge at 0. After the drawing and the pending messages the
  // bounds are 0 to 4 again with a positive width, and the mirroring is held in InverseHolz.
  e->SetBounds(4, 0, -4, 2);  // the right edge dragged past the left one
  test::Render(Panel);
  test::ProcessPending();
  ASSERT_TRUE(e->InverseHolz());
  ASSERT_EQ(BoundsOf(e), Bounds(0, 0, 4, 2));

  Panel->SetZoomValue(200);
  ASSERT_EQ(BoundsOf(e), Bounds(0, 0, 8, 4));
  std::unique_ptr<TGPBitmap> bmp = Panel->GPBitmapFromSelectedCtrls();
  ASSERT_NE(bmp, nullptr);
  ASSERT_EQ(bmp->GetWidth(), 8u);
  ASSERT_EQ(bmp->GetHeight(), 4u);
  // Each source column covers two pixels at 200, so x / 2 picks the colour: x = 5 gives index 2,
  // green. The exact comparison also rules out blending between neighbouring columns.
  const ARGB expected[4] = {0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(test::PixelAt(*bmp, x, y), expected[x / 2]) << x << "," << y;
}

}  // namespace
}  // namespace ka::conttest
