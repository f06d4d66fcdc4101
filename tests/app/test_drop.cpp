// Files dropped on the window from a file manager: the first picture file is loaded as the load
// command would; anything else is refused.
#include <gtest/gtest.h>

#include "app/keep_test_util.h"

namespace ka {
namespace {

using apptest::PrintTo;
using apptest::Subject;
using testimg::FirstDifference;
using testimg::TPicture;

struct TDropCase {
  const char* Name;
  std::vector<std::string> Files;  // names under the test folder; "picture.png" holds the subject
  bool Accepted;
  const char* Loaded;  // the file shown afterwards, "" for no change
  bool Error;
};

class Drop : public apptest::KeepFixture, public ::testing::WithParamInterface<TDropCase> {};

TEST_P(Drop, LoadsTheFirstPictureFileOrRefuses) {
  const TDropCase& c = GetParam();
  Load(FDir.Write("Images/other.bmp", testimg::MakeBmp(TPicture(3, 2, 0xFF336699), 24)));
  FDir.Write("drop/picture.png", testimg::MakePng(Subject()));
  FDir.Write("drop/second.bmp", testimg::MakeBmp(TPicture(2, 2, 0xFF00FF00), 24));
  FDir.Write("drop/notes.txt", {'x'});
  std::vector<String> paths;
  for (const std::string& f : c.Files) paths.push_back(FDir.File("drop/" + f));

  // Dropped on the container, where the picture is.
  EXPECT_EQ(test::DropFiles(FContainer, paths, 50, 50), c.Accepted);
  EXPECT_EQ(FDialogs->Errors.size(), c.Error ? 1u : 0u);
  ASSERT_EQ(FContainer->CtrlList()->Count(), 1);
  TkaGPResizeImage* e = Element();
  if (std::string(c.Loaded).empty()) {
    EXPECT_EQ(e->Width(), 3);
    return;
  }
  EXPECT_TRUE(e->Selected());
  if (c.Error) {
    EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, 100, 100));
  } else {
    EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");
  }
  ExpectArrowsMoveThePicture();
  // Remembered as a loaded file: the next dialog starts in its folder.
  FDialogs->CancelOpen();
  Key('O');
  EXPECT_EQ(FDialogs->OpenRequests.back().InitialDir, FDir.File("drop"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Drop,
    ::testing::Values(TDropCase{"OnePicture", {"picture.png"}, true, "picture.png", false},
                      TDropCase{"SeveralTakesTheFirstPicture", {"notes.txt", "picture.png", "second.bmp"}, true,
                                "picture.png", false},
                      TDropCase{"MissingFileGivesTheErrorBox", {"gone.png"}, true, "gone.png", true},
                      TDropCase{"NoPictureFile", {"notes.txt"}, false, "", false},
                      TDropCase{"Nothing", {}, false, "", false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(Drop, TextIsRefusedEverywhere) {
  LoadSubject();
  EXPECT_FALSE(test::DropText(FContainer, "file:///not/a/drop.png", 20, 20));
  EXPECT_FALSE(test::DropText(FForm->Panel1, "picture", 5, 5));
  EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");
}

TEST_F(Drop, ToolBarTakesFilesToo) {
  EXPECT_TRUE(test::DropFiles(FForm->Panel1, {FDir.Write("p.png", testimg::MakePng(Subject()))}, 300, 10));
  ASSERT_EQ(FContainer->CtrlList()->Count(), 1);
  EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");
}

}  // namespace
}  // namespace ka
