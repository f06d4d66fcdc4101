// A readable file that is no picture: every way of opening it says so in the error box, the
// container keeps the empty element it has always kept, an undo brings the previous picture
// back, and nothing offers to save over the file that could not be read.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/app/keep_test_util.h"

namespace ka {
namespace {

using apptest::FileBytes;
using apptest::Subject;
using support::FirstDifference;
using support::TBytes;

struct TWayCase {
  const char* Name;
  std::function<void(apptest::KeepFixture*, test::TScriptedDialogs*, TForm1*, const std::string&)> Open;
};

struct TContentCase {
  const char* Name;
  const char* File;
  TBytes Bytes;
};

const TWayCase kWays[] = {
    {"Dialog",
     [](apptest::KeepFixture*, test::TScriptedDialogs* D, TForm1* F, const std::string& P) {
       D->AnswerOpen(P);
       test::KeyDown(F, 'O', {ssCtrl});
     }},
    {"Drop",
     [](apptest::KeepFixture*, test::TScriptedDialogs*, TForm1* F, const std::string& P) {
       test::DropFiles(F, {P}, 100, 100);
     }},
    {"PastedFile",
     [](apptest::KeepFixture*, test::TScriptedDialogs*, TForm1* F, const std::string& P) {
       test::ClipboardSetFiles({P});
       test::KeyDown(F, 'V', {ssCtrl});
     }},
    {"CommandLine",
     [](apptest::KeepFixture*, test::TScriptedDialogs*, TForm1* F, const std::string& P) { F->OpenWhenShown(P); }},
};

const TContentCase kContents[] = {
    {"TextNamedPng", "holiday.png", {'h', 'e', 'l', 'l', 'o', '\n'}},
    {"DamagedPng", "damaged.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'}},
    {"GarbageNamedJpg", "noise.jpg", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 1, 2, 3}},
};

struct TFailedCase {
  TWayCase Way;
  TContentCase Content;
};
void PrintTo(const TFailedCase& ACase, std::ostream* AOut) { *AOut << ACase.Way.Name << "_" << ACase.Content.Name; }

class FailedLoad : public apptest::KeepFixture, public ::testing::WithParamInterface<TFailedCase> {};

TEST_P(FailedLoad, SaysSoAndUndoBringsThePreviousPictureBack) {
  const TFailedCase& c = GetParam();
  LoadSubject();
  const std::string bad = Dir.Write(std::string("Images/") + c.Content.File, c.Content.Bytes);

  c.Way.Open(this, Dialogs.get(), Form, bad);
  test::ProcessPending();
  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  EXPECT_NE(Dialogs->Errors[0].find(c.Content.File), std::string::npos) << Dialogs->Errors[0];
  // What the container holds is as before: one empty element in place of the picture.
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  EXPECT_FALSE(Element()->HasPicture());
  EXPECT_TRUE(test::OnScreen(Form));

  // Nothing to save or copy: no dialog, no file, the clipboard as it was.
  test::ClipboardSetText("kept");
  Key('S');
  Key('C');
  EXPECT_TRUE(Dialogs->SaveRequests.empty());
  EXPECT_EQ(test::ClipboardFormats(), (std::vector<String>{"text/plain"}));
  EXPECT_EQ(FileBytes(bad), c.Content.Bytes);

  Key('Z');
  EXPECT_EQ(FirstDifference(ElementPixels(), Subject()), "");
  // The picture that came back is offered under its own name, not the unreadable file's.
  Dialogs->CancelSave();
  Key('S');
  ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
  EXPECT_EQ(Dialogs->SaveRequests[0].FileName, "subject.png");
}

std::vector<TFailedCase> AllCases() {
  std::vector<TFailedCase> out;
  for (const TWayCase& w : kWays)
    for (const TContentCase& c : kContents) out.push_back({w, c});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedLoad, ::testing::ValuesIn(AllCases()), [](const auto& AInfo) {
  return std::string(AInfo.param.Way.Name) + "_" + AInfo.param.Content.Name;
});

}  // namespace
}  // namespace ka
