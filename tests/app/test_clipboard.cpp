// Ctrl+C puts the picture as shown on the clipboard, as an image and as PNG data; Ctrl+V takes
// image data, PNG data or a picture file from it and shows it as the load command would.
#include <gtest/gtest.h>

#include "app/keep_test_util.h"

namespace ka {
namespace {

using apptest::PrintTo;
using apptest::DecodeBytes;
using apptest::FlippedHorz;
using apptest::Subject;
using testimg::FirstDifference;
using testimg::TPicture;

class Clipboard : public apptest::KeepFixture {
 protected:
  void SetUp() override {
    apptest::KeepFixture::SetUp();
    test::ClipboardClear();
  }
  // A picture other than the subject, loaded first, so that a paste shows it replaced.
  void LoadOther() {
    Load(FDir.Write("Images/other.bmp", testimg::MakeBmp(TPicture(3, 2, 0xFF336699), 24)));
    ASSERT_EQ(Element()->Width(), 3);
  }
  void ExpectShowsOnly(const TPicture& AExpected) {
    ASSERT_EQ(FContainer->CtrlList()->Count(), 1);
    TkaGPResizeImage* e = Element();
    EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, AExpected.W, AExpected.H));
    EXPECT_TRUE(e->Selected());
    EXPECT_TRUE(e->InverseDisp());
    EXPECT_EQ(e->Owner(), FForm);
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
  EXPECT_EQ(FirstDifference(testimg::Pixels(*image), shown), "");

  LoadOther();
  FContainer->SetZoomValue(200);
  Key('V');
  ExpectShowsOnly(shown);
  EXPECT_EQ(FContainer->ZoomCurrensValue(), 100);
  EXPECT_TRUE(FDialogs->Errors.empty());
}

TEST_F(Clipboard, CopyWithNothingLoadedLeavesTheClipboard) {
  test::ClipboardSetText("kept");
  Key('C');
  EXPECT_EQ(test::ClipboardFormats(), (std::vector<String>{"text/plain"}));
}

struct TPasteCase {
  const char* Name;
  std::function<void(apptest::KeepFixture*, const testimg::TTempDir&)> Put;
  bool Shows;  // the subject replaces the other picture
};

class PasteKind : public Clipboard, public ::testing::WithParamInterface<TPasteCase> {};

TEST_P(PasteKind, ShowsThePictureOrChangesNothing) {
  LoadOther();
  GetParam().Put(this, FDir);
  Key('V');
  EXPECT_TRUE(FDialogs->Errors.empty());
  if (GetParam().Shows) {
    ExpectShowsOnly(Subject());
  } else {
    ASSERT_EQ(FContainer->CtrlList()->Count(), 1);
    EXPECT_EQ(Element()->Width(), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteKind,
    ::testing::Values(
        TPasteCase{"ImageData",
                   [](apptest::KeepFixture*, const testimg::TTempDir&) {
                     test::ClipboardSetImage(*testimg::ToGPBitmap(Subject()));
                   },
                   true},
        TPasteCase{"PngData",
                   [](apptest::KeepFixture*, const testimg::TTempDir&) {
                     test::ClipboardSetData("image/png", testimg::MakePng(Subject()));
                   },
                   true},
        TPasteCase{"FileUrl",
                   [](apptest::KeepFixture*, const testimg::TTempDir& ADir) {
                     test::ClipboardSetFiles({ADir.Write("notes.txt", {'x'}), ADir.Write("s.png", testimg::MakePng(Subject()))});
                   },
                   true},
        TPasteCase{"PngDataThatIsNoPicture",
                   [](apptest::KeepFixture*, const testimg::TTempDir&) {
                     test::ClipboardSetData("image/png", {'n', 'o', 'p', 'e'});
                   },
                   false},
        TPasteCase{"Text", [](apptest::KeepFixture*, const testimg::TTempDir&) { test::ClipboardSetText("a picture"); },
                   false},
        TPasteCase{"FileThatIsNoPicture",
                   [](apptest::KeepFixture*, const testimg::TTempDir& ADir) {
                     test::ClipboardSetFiles({ADir.Write("notes.txt", {'x'})});
                   },
                   false},
        TPasteCase{"Empty", [](apptest::KeepFixture*, const testimg::TTempDir&) { test::ClipboardClear(); }, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(Clipboard, PastedFileIsRememberedAsALoadedOne) {
  const std::string path = FDir.Write("elsewhere/s.png", testimg::MakePng(Subject()));
  test::ClipboardSetFiles({path});
  Key('V');
  ASSERT_EQ(FContainer->CtrlList()->Count(), 1);
  FDialogs->CancelOpen();
  Key('O');
  ASSERT_EQ(FDialogs->OpenRequests.size(), 1u);
  EXPECT_EQ(FDialogs->OpenRequests[0].InitialDir, FDir.File("elsewhere"));
  FDialogs->CancelSave();
  Key('S');
  ASSERT_EQ(FDialogs->SaveRequests.size(), 1u);
  EXPECT_EQ(FDialogs->SaveRequests[0].FileName, "s.png");
}

TEST_F(Clipboard, PastedImageDataHasNoNameToSuggest) {
  LoadSubject();
  test::ClipboardSetImage(*testimg::ToGPBitmap(Subject()));
  Key('V');
  FDialogs->CancelSave();
  Key('S');
  ASSERT_EQ(FDialogs->SaveRequests.size(), 1u);
  EXPECT_EQ(FDialogs->SaveRequests[0].FileName, "");
  EXPECT_EQ(FDialogs->SaveRequests[0].InitialDir, FDir.File("Images"));
}

}  // namespace
}  // namespace ka
