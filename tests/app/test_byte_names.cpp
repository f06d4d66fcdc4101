// A file whose name is not valid UTF-8 is opened under its exact bytes by every way of opening,
// suggested for saving under them and saved under them. Beside it lies the file its name would
// turn into if the bytes were decoded and encoded again, holding another picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/keep_test_util.h"

namespace ka {
namespace {

using apptest::Subject;
using support::FirstDifference;
using support::TPicture;

const std::string kName = "\xFF\xFE.png";
const std::string kMangled = "\xEF\xBF\xBD\xEF\xBF\xBD.png";  // two replacement characters

enum class TWay { Dialog, Drop, PastedUrl, CommandLine };

class ByteNames : public apptest::KeepFixture, public ::testing::WithParamInterface<TWay> {
 protected:
  void Open() {
    switch (GetParam()) {
      case TWay::Dialog:
        Dialogs->AnswerOpen(Path);
        Key('O');
        break;
      case TWay::Drop: test::DropFiles(Container, {Path}); break;
      case TWay::PastedUrl:
        test::ClipboardSetFiles({Path});
        Key('V');
        break;
      case TWay::CommandLine: Form->OpenWhenShown(Path); break;
    }
    test::ProcessPending();
  }

 protected:
  void SetUp() override {
    apptest::KeepFixture::SetUp();
    Path = Dir.Write("Images/" + kName, support::MakePng(Subject()));
    Dir.Write("Images/" + kMangled, support::MakePng(TPicture(2, 2, 0xFF00FF00)));
  }
  String Path;
};

TEST_P(ByteNames, OpensSuggestsAndSavesTheExactBytes) {
  Open();
  ASSERT_TRUE(Dialogs->Errors.empty()) << Dialogs->Errors[0];
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");

  // Suggested under its own bytes, and saved under another name of bytes that are no UTF-8.
  Dialogs->CancelSave();
  Key('S');
  ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
  EXPECT_EQ(Dialogs->SaveRequests[0].FileName, kName);
  EXPECT_EQ(Dialogs->SaveRequests[0].InitialDir, Dir.File("Images"));
  const String copy = Dir.File("Images/\xFE\xFF copy.png");
  Save(copy);
  ASSERT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(FirstDifference(apptest::DecodeBytes(apptest::FileBytes(copy)), Subject()), "");
  // Nothing else appeared and the neighbour is untouched.
  EXPECT_EQ(apptest::FileBytes(Dir.File("Images/" + kMangled)), support::MakePng(TPicture(2, 2, 0xFF00FF00)));
}

std::string WayName(const ::testing::TestParamInfo<TWay>& AInfo) {
  switch (AInfo.param) {
    case TWay::Dialog: return "Dialog";
    case TWay::Drop: return "Drop";
    case TWay::PastedUrl: return "PastedUrl";
    case TWay::CommandLine: return "CommandLine";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Ways, ByteNames,
                         ::testing::Values(TWay::Dialog, TWay::Drop, TWay::PastedUrl, TWay::CommandLine), WayName);

}  // namespace
}  // namespace ka
