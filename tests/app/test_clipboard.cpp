// Ctrl+C puts the picture as shown on the clipboard, as an image and as PNG data; Ctrl+V takes
// image data, PNG data or a picture file from it and shows it as the load command would.
#include <gtest/gtest.h>

#include "tests/app/keep_test_util.h"

namespace ka {
namespace {

using apptest::PrintTo;
using apptest::DecodeBytes;
using apptest::FlippedHorz;
using apptest::Subject;
using support::FirstDifference;
using support::TPicture;

class Clipboard : public apptest::KeepFixture {
 protected:
  void SetUp() override {
    apptest::KeepFixture::SetUp();
    test::ClipboardClear();
  }
  // A picture other than the subject, loaded first, so that a paste shows it replaced.
  void LoadOther() {
    Load(Dir.Write("Images/other.bmp", support::MakeBmp(TPicture(3, 2, 0xFF336699), 24)));
    ASSERT_EQ(Element()->Width(), 3);
  }
  void ExpectShowsOnly(const TPicture& AExpected) {
    ASSERT_EQ(Container->CtrlList()->Count(), 1);
    TkaGPResizeImage* e = Element();
    EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, AExpected.W, AExpected.H));
    EXPECT_TRUE(e->Selected());
    EXPECT_TRUE(e->InverseDisp());
    EXPECT_EQ(e->Owner(), Form);
    EXPECT_EQ(FirstDifference(ElementPixels(), AExpected), "");
    ExpectArrowsMoveThePicture();
  }
};

TEST_F(Clipboard, CopyThenPasteRoundTripsThePixels) {
  LoadSubject();
  MirrorHorz();
  const TPicture shown = FlippedHorz(Subject());
  Key('C');

  const std::vector<String> formats = test::ClipboardFormats();
  EXPECT_NE(std::find(formats.begin(), formats.end(), "image/png"), formats.end());
  EXPECT_EQ(FirstDifference(DecodeBytes(test::ClipboardData("image/png")), shown), "");
  std::unique_ptr<TGPBitmap> image = test::ClipboardImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(FirstDifference(support::Pixels(*image), shown), "");

  LoadOther();
  Container->SetZoomValue(200);
  Key('V');
  ExpectShowsOnly(shown);
  EXPECT_EQ(Container->ZoomCurrensValue(), 100);
  EXPECT_TRUE(Dialogs->Errors.empty());
}

TEST_F(Clipboard, CopyWithNothingLoadedLeavesTheClipboard) {
  test::ClipboardSetText("kept");
  Key('C');
  EXPECT_EQ(test::ClipboardFormats(), (std::vector<String>{"text/plain"}));
}

struct TPasteCase {
  const char* Name;
  std::function<void(apptest::KeepFixture*, const support::TTempDir&)> Put;
  bool Shows;  // the subject replaces the other picture
  const char* Message = "";  // in the error box that says why nothing was pasted; "" for no box
};

class PasteKind : public Clipboard, public ::testing::WithParamInterface<TPasteCase> {};

TEST_P(PasteKind, ShowsThePictureOrChangesNothing) {
  LoadOther();
  GetParam().Put(this, Dir);
  Key('V');
  if (*GetParam().Message) {
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    EXPECT_NE(Dialogs->Errors[0].find(GetParam().Message), String::npos) << Dialogs->Errors[0];
  } else {
    EXPECT_TRUE(Dialogs->Errors.empty());
  }
  if (GetParam().Shows) {
    ExpectShowsOnly(Subject());
  } else {
    ASSERT_EQ(Container->CtrlList()->Count(), 1);
    EXPECT_EQ(Element()->Width(), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteKind,
    ::testing::Values(
        TPasteCase{"ImageData",
                   [](apptest::KeepFixture*, const support::TTempDir&) {
                     test::ClipboardSetImage(*support::ToGPBitmap(Subject()));
                   },
                   true},
        TPasteCase{"PngData",
                   [](apptest::KeepFixture*, const support::TTempDir&) {
                     test::ClipboardSetData("image/png", support::MakePng(Subject()));
                   },
                   true},
        TPasteCase{"FileUrl",
                   [](apptest::KeepFixture*, const support::TTempDir& ADir) {
                     test::ClipboardSetFiles({ADir.Write("notes.txt", {'x'}), ADir.Write("s.png", support::MakePng(Subject()))});
                   },
                   true},
        TPasteCase{"PngDataThatIsNoPicture",
                   [](apptest::KeepFixture*, const support::TTempDir&) {
                     test::ClipboardSetData("image/png", {'n', 'o', 'p', 'e'});
                   },
                   false, "not a picture this program reads (image/png)"},
        TPasteCase{"Text", [](apptest::KeepFixture*, const support::TTempDir&) { test::ClipboardSetText("a picture"); },
                   false},
        TPasteCase{"FileThatIsNoPicture",
                   [](apptest::KeepFixture*, const support::TTempDir& ADir) {
                     test::ClipboardSetFiles({ADir.Write("notes.txt", {'x'})});
                   },
                   false, "notes.txt"},
        TPasteCase{"Empty", [](apptest::KeepFixture*, const support::TTempDir&) { test::ClipboardClear(); }, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(Clipboard, PastedFileIsRememberedAsALoadedOne) {
  const std::string path = Dir.Write("elsewhere/s.png", support::MakePng(Subject()));
  test::ClipboardSetFiles({path});
  Key('V');
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  Dialogs->CancelOpen();
  Key('O');
  ASSERT_EQ(Dialogs->OpenRequests.size(), 1u);
  EXPECT_EQ(Dialogs->OpenRequests[0].InitialDir, Dir.File("elsewhere"));
  Dialogs->CancelSave();
  Key('S');
  ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
  EXPECT_EQ(Dialogs->SaveRequests[0].FileName, "s.png");
}

TEST_F(Clipboard, PastedImageDataHasNoNameToSuggest) {
  LoadSubject();
  test::ClipboardSetImage(*support::ToGPBitmap(Subject()));
  Key('V');
  Dialogs->CancelSave();
  Key('S');
  ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
  EXPECT_EQ(Dialogs->SaveRequests[0].FileName, "");
  EXPECT_EQ(Dialogs->SaveRequests[0].InitialDir, Dir.File("Images"));
}

}  // namespace
}  // namespace ka
