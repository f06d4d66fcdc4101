// The tool bar's thumbnail: the picture as it would be saved, over a checkerboard where it is
// transparent, following every change; dragged out, it offers the picture as PNG data and as a
// PNG file in a temporary folder that goes with the window.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Clipboard.h"
#include "tests/app/keep_test_util.h"

namespace ka {
namespace {

using apptest::DecodeBytes;
using apptest::FileBytes;
using apptest::FlippedHorz;
using support::FirstDifference;
using support::TPicture;

constexpr uint32_t kRed = 0xFFFF0000u;

// 56 x 28: the left half opaque red, the right half transparent.
TPicture HalfRed() {
  TPicture p(56, 28, 0x00000000u);
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 28; ++x) p.At(x, y) = kRed;
  return p;
}

class DragOut : public apptest::KeepFixture {
 protected:
  uint32_t Thumb(int X, int Y) {
    TBitmap* b = Form->DragOut()->Control()->Picture();
    return reinterpret_cast<const uint32_t*>(b->ScanLine(Y))[X] | 0xFF000000u;
  }
  bool Checkered(uint32_t C) { return C == 0xFFD7D7D7u || C == 0xFFFFFFFFu; }
  test::TDraggedOut DragFromThumb() { return test::DragOut(Form->Panel1, {250, 12}, {262, 24}); }
};

TEST_F(DragOut, ThumbnailSitsBesideTheToolBarsControls) {
  TDragSource* c = Form->DragOut()->Control();
  EXPECT_EQ(c->Parent(), Form->Panel1);
  EXPECT_EQ(c->BoundsRect(), Bounds(240, 3, 28, 28));
  // The three controls stay where they were.
  EXPECT_EQ(Form->Button1->BoundsRect(), Bounds(8, 5, 75, 25));
  EXPECT_EQ(Form->Button2->BoundsRect(), Bounds(87, 5, 75, 25));
  EXPECT_EQ(Form->Panel2->BoundsRect(), Bounds(168, 6, 66, 24));
}

TEST_F(DragOut, ThumbnailShowsThePictureOverACheckerboardAndFollowsChanges) {
  Load(Dir.Write("Images/half.png", support::MakePng(HalfRed())));
  test::ProcessPending();
  // Fitted: 28 x 14 in the middle of the box, rows 7 to 20.
  EXPECT_EQ(Thumb(3, 14), kRed);
  EXPECT_TRUE(Checkered(Thumb(24, 14))) << std::hex << Thumb(24, 14);
  EXPECT_FALSE(Checkered(Thumb(14, 2)));  // above the picture: the tool bar's face
  EXPECT_NE(Thumb(14, 2), kRed);

  // Recoloured: the bottom-left pixel is red, so red becomes transparent.
  ClickSwatch();
  test::ProcessPending();
  EXPECT_TRUE(Checkered(Thumb(3, 14)));
  // Undone: red again.
  Key('Z');
  test::ProcessPending();
  EXPECT_EQ(Thumb(3, 14), kRed);
  // Mirrored by a drag: the red half goes right.
  MirrorHorz();
  test::ProcessPending();
  EXPECT_EQ(Thumb(24, 14), kRed);
  EXPECT_TRUE(Checkered(Thumb(3, 14)));
}

TEST_F(DragOut, OffersPngDataAndAPngFileOfThePictureAsShown) {
  Load(Dir.Write("Images/half.png", support::MakePng(HalfRed())));
  MirrorHorz();
  Container->DeSelectAllCtrls();
  const TPicture shown = FlippedHorz(HalfRed());
  const test::TDraggedOut d = DragFromThumb();
  ASSERT_TRUE(d.Started);
  ASSERT_EQ(d.Types.size(), 2u);
  EXPECT_EQ(d.Types[0].first, "image/png");
  EXPECT_EQ(FirstDifference(DecodeBytes(d.Types[0].second), shown), "");
  EXPECT_EQ(d.Types[1].first, "text/uri-list");
  const std::vector<String> files = LocalFilesOfUriList(d.Types[1].second);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::path(files[0]).filename(), "half.png");
  EXPECT_EQ(std::filesystem::path(files[0]).parent_path(), Form->DragOut()->TempDir());
  EXPECT_EQ(FirstDifference(DecodeBytes(FileBytes(files[0])), shown), "");
  // The press started no move of anything else.
  EXPECT_EQ(Element()->Left(), 0);

  // The folder goes with the window.
  const String dir = Form->DragOut()->TempDir();
  ASSERT_TRUE(std::filesystem::exists(dir));
  delete Form;
  Form = nullptr;
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(DragOut, NothingToDragWithoutAPicture) {
  EXPECT_FALSE(DragFromThumb().Started);
  // A file that is no picture leaves an element without pixels.
  Load(Dir.Write("Images/notes.png", {'n', 'o'}));
  Dialogs->Errors.clear();
  EXPECT_FALSE(DragFromThumb().Started);
  EXPECT_TRUE(Form->DragOut()->TempDir().empty());
}

TEST_F(DragOut, APastedPictureIsDraggedOutAsPicturePng) {
  test::ClipboardSetData("image/png", support::MakePng(HalfRed()));
  Key('V');
  const test::TDraggedOut d = DragFromThumb();
  ASSERT_EQ(d.Types.size(), 2u);
  const std::vector<String> files = LocalFilesOfUriList(d.Types[1].second);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::path(files[0]).filename(), "picture.png");
}

}  // namespace
}  // namespace ka
