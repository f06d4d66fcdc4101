// The command line: a file to open once the window is shown, help, version, usage errors.
#include <gtest/gtest.h>

#include <sstream>

#include "app/CommandLine.h"
#include "tests/app/keep_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::PrintTo;
using apptest::Subject;
using support::FirstDifference;

// Tests the command line in two halves. The parser runs without a window, on an argument list and
// two string streams, and its exit code, file name and output are compared with a table. The
// opening half hands a path to a real form, which takes it up only when pending messages are
// processed, so each test must pump them before looking at the result.
struct TArgsCase {
  const char* Name;
  std::vector<const char*> Args;  // after the program name
  int ExitCode;
  const char* FileName;
  const char* OutHas;  // "" for nothing written there
  const char* ErrHas;
};

class CommandLineArgs : public ::testing::TestWithParam<TArgsCase> {};

TEST_P(CommandLineArgs, ParsesAsTheUsageSays) {
  const TArgsCase& c = GetParam();
  // The parser expects the program name in front, as main receives it, so the cases leave it out.
  std::vector<const char*> argv{"kaResize"};
  argv.insert(argv.end(), c.Args.begin(), c.Args.end());
  std::ostringstream out, err;
  const TCommandLine r = ParseCommandLine(int(argv.size()), argv.data(), out, err);
  EXPECT_EQ(r.ExitCode, c.ExitCode);
  EXPECT_EQ(r.FileName, c.FileName);
  // An empty expectation is strict: the stream must have stayed empty, so an error text on the
  // wrong stream fails too.
  for (auto [text, has] : {std::pair{out.str(), c.OutHas}, std::pair{err.str(), c.ErrHas}}) {
    if (std::string(has).empty())
      EXPECT_EQ(text, "");
    else
      EXPECT_NE(text.find(has), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineArgs,
    ::testing::Values(TArgsCase{"NoArgument", {}, -1, "", "", ""},
                      TArgsCase{"File", {"a picture.png"}, -1, "a picture.png", "", ""},
                      TArgsCase{"Help", {"--help"}, 0, "", "Usage: kaResize [FILE]", ""},
                      TArgsCase{"HelpWinsOverAFile", {"x.png", "-h"}, 0, "x.png", "Usage:", ""},
                      TArgsCase{"Version", {"--version"}, 0, "", "kaResize 1.", ""},
                      TArgsCase{"UnknownOption", {"--zoom=2"}, 2, "", "", "unknown option '--zoom=2'\nUsage:"},
                      TArgsCase{"TwoFiles", {"a.png", "b.png"}, 2, "a.png", "", "Usage:"},
                      TArgsCase{"DashDashEndsOptions", {"--", "-odd.png"}, -1, "-odd.png", "", ""},
                      TArgsCase{"LoneDashIsAFile", {"-"}, -1, "-", "", ""}),
    support::CaseName);

class CommandLineOpen : public apptest::KeepFixture {};

TEST_F(CommandLineOpen, PictureOpensOnceTheLoopRuns) {
  const std::string path = Dir.Write("elsewhere/s.png", support::MakePng(Subject()));
  Form->OpenWhenShown(path);
  EXPECT_EQ(Container->CtrlList()->Count(), 0);  // not from inside the call
  test::ProcessPending();
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  EXPECT_TRUE(Element()->Selected());
  EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");
  EXPECT_TRUE(Dialogs->Errors.empty());
  // A picture opened this way must take the keyboard like one from the dialog, with no click
  // needed.
  ExpectArrowsMoveThePicture();
  Dialogs->CancelOpen();
  Key('O');
  // The folder of the file counts as the last one used, so the next open starts there.
  EXPECT_EQ(Dialogs->OpenRequests.back().InitialDir, Dir.File("elsewhere"));
}

TEST_F(CommandLineOpen, MissingFileGivesTheErrorBoxAndTheProgramGoesOn) {
  Form->OpenWhenShown(Dir.File("gone.png"));
  test::ProcessPending();
  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  EXPECT_NE(Dialogs->Errors[0].find("gone.png"), std::string::npos);
  EXPECT_TRUE(test::OnScreen(Form));
  // A load after the failure shows that the error left the form in working order.
  Load(Dir.Write("Images/s.png", support::MakePng(Subject())));
  EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");
}

}  // namespace
}  // namespace ka
