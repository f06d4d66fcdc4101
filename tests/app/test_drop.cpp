// Files dropped on the window from a file manager: the first picture file, judged by its content,
// is loaded as the load command would; anything else is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/keep_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::PrintTo;
using apptest::Subject;
using support::FirstDifference;
using support::TPicture;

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
  Load(Dir.Write("Images/other.bmp", support::MakeBmp(TPicture(3, 2, 0xFF336699), 24)));
  Dir.Write("drop/picture.png", support::MakePng(Subject()));
  Dir.Write("drop/second.bmp", support::MakeBmp(TPicture(2, 2, 0xFF00FF00), 24));
  Dir.Write("drop/notes.txt", {'x'});
  // Judged by content, whatever the name says.
  for (const char* name : {"photo.jpeg", "PHOTO.JPG", "photo.jpe", "picture"})
    Dir.Write(std::string("drop/") + name, support::MakePng(Subject()));
  Dir.Write("drop/fake.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
  std::vector<String> paths;
  for (const std::string& f : c.Files) paths.push_back(Dir.File("drop/" + f));

  // Dropped on the container, where the picture is.
  EXPECT_EQ(test::DropFiles(Container, paths, 50, 50), c.Accepted);
  EXPECT_EQ(Dialogs->Errors.size(), c.Error ? 1u : 0u);
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  TkaGPResizeImage* e = Element();
  if (std::string(c.Loaded).empty()) {
    EXPECT_EQ(e->Width(), 3);
    return;
  }
  EXPECT_TRUE(e->Selected());
  if (c.Error) {
    EXPECT_FALSE(e->HasPicture());
    // A file that cannot be read leaves the element at its default size; one that is no picture,
    // at the empty picture's.
    if (!std::filesystem::exists(Dir.File(std::string("drop/") + c.Loaded))) {
      EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, 100, 100));
    }
  } else {
    EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");
  }
  ExpectArrowsMoveThePicture();
  // Remembered as a loaded file: the next dialog starts in its folder.
  Dialogs->CancelOpen();
  Key('O');
  EXPECT_EQ(Dialogs->OpenRequests.back().InitialDir, Dir.File("drop"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Drop,
    ::testing::Values(TDropCase{"OnePicture", {"picture.png"}, true, "picture.png", false},
                      TDropCase{"SeveralTakesTheFirstPicture", {"notes.txt", "picture.png", "second.bmp"}, true,
                                "picture.png", false},
                      TDropCase{"MissingFileGivesTheErrorBox", {"gone.png"}, true, "gone.png", true},
                      TDropCase{"NoPictureFile", {"notes.txt"}, false, "", false},
                      TDropCase{"Jpeg", {"photo.jpeg"}, true, "photo.jpeg", false},
                      TDropCase{"UpperCaseJpg", {"PHOTO.JPG"}, true, "PHOTO.JPG", false},
                      TDropCase{"Jpe", {"photo.jpe"}, true, "photo.jpe", false},
                      TDropCase{"NoExtension", {"picture"}, true, "picture", false},
                      TDropCase{"NoPictureNamedPngGivesTheErrorBox", {"fake.png"}, true, "fake.png", true},
                      TDropCase{"NoPictureNamedPngThenAPicture", {"fake.png", "picture"}, true, "picture", false},
                      TDropCase{"Nothing", {}, false, "", false}),
    support::CaseName);

TEST_F(Drop, TextIsRefusedEverywhere) {
  LoadSubject();
  EXPECT_FALSE(test::DropText(Container, "file:///not/a/drop.png", 20, 20));
  EXPECT_FALSE(test::DropText(Form->Panel1, "picture", 5, 5));
  EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");
}

// The source is asked for its files once, at the drop: a source that is slow to answer, or never
// does, costs nothing while the drag passes over the window.
TEST_F(Drop, FilesAreFetchedOnceAtTheDrop) {
  for (const char* name : {"p.png", "notes.txt"}) {
    SCOPED_TRACE(name);
    int onTheWay = -1, atTheDrop = -1;
    test::DropFilesCounted(Container, {Dir.Write(name, support::MakePng(Subject()))}, onTheWay, atTheDrop, 50, 50);
    EXPECT_EQ(onTheWay, 0);
    EXPECT_EQ(atTheDrop, 1);
  }
}

TEST_F(Drop, ToolBarTakesFilesToo) {
  EXPECT_TRUE(test::DropFiles(Form->Panel1, {Dir.Write("p.png", support::MakePng(Subject()))}, 300, 10));
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");
}

}  // namespace
}  // namespace ka
