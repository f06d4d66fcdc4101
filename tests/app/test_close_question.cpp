// Closing with unsaved changes asks Save, Discard or Cancel; nothing is asked when nothing would
// be lost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "tests/app/keep_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::DecodeBytes;
using apptest::FileBytes;
using apptest::PrintTo;
using apptest::Subject;
using support::FirstDifference;

// Brings the form into a changed or unchanged state, closes it by key, by a direct call or through
// the session query, and looks at the questions recorded and at whether the window is still on
// screen. The Dialogs object plays the user, so an answer has to be set before the close that
// needs it. Its lists of questions, requests and errors grow through a test, which is why later
// counts include earlier steps. A parameterised suite covers the histories after which no question
// may come.
class CloseQuestion : public apptest::KeepFixture {
 protected:
  void MoveRight() { Key(VK_RIGHT, {}); }
  void CloseByKey() { Key('Q'); }
};

// The function takes the base fixture because the derived one is declared only below. The cases
// cast it down, which holds because the one test that calls them is a NothingLost.
struct TNothingLost {
  const char* Name;
  std::function<void(CloseQuestion*)> Do;
};

// Public wrappers round the fixture's protected helpers: the cases are lambdas outside the class
// and could not call those directly.
class NothingLost : public CloseQuestion, public ::testing::WithParamInterface<TNothingLost> {
 public:
  void Move() { MoveRight(); }
  void Press(uint16_t AKey, TShiftState AShift = TShiftState{ssCtrl}) { Key(AKey, AShift); }
  void SaveTo(const std::string& AName) { Save(Dir.File(AName)); }
  void LoadIt() { LoadSubject(); }
};

TEST_P(NothingLost, ClosesWithoutAsking) {
  LoadSubject();
  // Acts on a freshly loaded picture, so any unsaved change at the close comes from the case
  // alone.
  GetParam().Do(this);
  CloseByKey();
  EXPECT_TRUE(Dialogs->SaveChangesQuestions.empty());
  EXPECT_FALSE(test::OnScreen(Form));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NothingLost,
    ::testing::Values(
        TNothingLost{"JustLoaded", [](CloseQuestion*) {}},
        TNothingLost{"MovedThenSaved",
                     [](CloseQuestion* F) {
                       auto* f = static_cast<NothingLost*>(F);
                       f->Move();
                       f->SaveTo("moved.png");
                     }},
        TNothingLost{"MovedThenUndone",
                     [](CloseQuestion* F) {
                       auto* f = static_cast<NothingLost*>(F);
                       f->Move();
                       // Undoing the only change leads back to the loaded state, so the question
                       // depends on where the history stands and not on whether anything was ever
                       // done.
                       f->Press('Z');
                     }},
        TNothingLost{"OnlyZoomed", [](CloseQuestion* F) { static_cast<NothingLost*>(F)->Press(VK_OEM_MINUS); }},
        TNothingLost{"MovedThenLoadedAgain",
                     [](CloseQuestion* F) {
                       auto* f = static_cast<NothingLost*>(F);
                       f->Move();
                       // The move belonged to the picture that was replaced. The one now shown
                       // equals its file.
                       f->LoadIt();
                     }}),
    support::CaseName);

TEST_F(CloseQuestion, NothingLoadedClosesWithoutAsking) {
  CloseByKey();
  EXPECT_TRUE(Dialogs->SaveChangesQuestions.empty());
  EXPECT_FALSE(test::OnScreen(Form));
}

TEST_F(CloseQuestion, CancelKeepsTheWindowAsItWasAndDiscardCloses) {
  LoadSubject();
  MoveRight();
  const TRect bounds = Element()->BoundsRect();
  Dialogs->AnswerSaveChanges(saCancel);
  CloseByKey();
  ASSERT_EQ(Dialogs->SaveChangesQuestions.size(), 1u);
  EXPECT_NE(Dialogs->SaveChangesQuestions[0].find("subject.png"), std::string::npos);
  EXPECT_TRUE(test::OnScreen(Form));
  // After Cancel neither the position nor the history may have changed. The two undo steps are the
  // load and the move.
  EXPECT_EQ(Element()->BoundsRect(), bounds);
  EXPECT_EQ(Form->History()->UndoCount(), 2);
  EXPECT_TRUE(Dialogs->SaveRequests.empty());

  Dialogs->AnswerSaveChanges(saDiscard);
  // Closes without the key, to show that the question belongs to closing itself and not to the
  // shortcut.
  Form->Close();
  EXPECT_EQ(Dialogs->SaveChangesQuestions.size(), 2u);
  EXPECT_FALSE(test::OnScreen(Form));
  EXPECT_TRUE(Dialogs->SaveRequests.empty());
}

TEST_F(CloseQuestion, SaveClosesOnlyOnceTheFileIsWritten) {
  LoadSubject();
  // Makes the unsaved change that all three attempts below share. A failed or cancelled attempt
  // must leave it unsaved, or the next close would not ask.
  ClickSwatch();
  // The save dialog cancelled: nothing written, the window stays.
  Dialogs->AnswerSaveChanges(saSave);
  Dialogs->CancelSave();
  CloseByKey();
  EXPECT_TRUE(test::OnScreen(Form));
  // A save that fails (a write-protected file): its error box, and the window stays.
  const std::string locked = Dir.Write("locked.png", {'o', 'l', 'd'});
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  Dialogs->AnswerSaveChanges(saSave);
  Dialogs->AnswerSave(locked);
  CloseByKey();
  EXPECT_TRUE(test::OnScreen(Form));
  // Exactly one error in all: the cancelled dialog before it must not have raised a box.
  EXPECT_EQ(Dialogs->Errors.size(), 1u);
  EXPECT_EQ(FileBytes(locked), (support::TBytes{'o', 'l', 'd'}));
  // Written: the window closes and the file holds the picture as it was.
  Dialogs->AnswerSaveChanges(saSave);
  Dialogs->AnswerSave(Dir.File("kept.png"));
  CloseByKey();
  EXPECT_FALSE(test::OnScreen(Form));
  // The expected picture has its white replaced by 0, which is the swatch click's change, so the
  // edited picture was written and not the loaded one.
  EXPECT_EQ(FirstDifference(DecodeBytes(FileBytes(Dir.File("kept.png"))), apptest::Replaced(Subject(), apptest::kWhite, 0)),
            "");
}

TEST_F(CloseQuestion, TheDesktopsLogOutAsksToo) {
  LoadSubject();
  MoveRight();
  Dialogs->AnswerSaveChanges(saCancel);
  // False holds the session's end back, and true lets it go on. The query alone brings up the
  // question, with no call to close the form.
  EXPECT_FALSE(Application->QueryEndSession(Form));
  EXPECT_TRUE(test::OnScreen(Form));
  Dialogs->AnswerSaveChanges(saDiscard);
  EXPECT_TRUE(Application->QueryEndSession(Form));
  EXPECT_EQ(Dialogs->SaveChangesQuestions.size(), 2u);
}

// An undo that brings back an earlier picture brings back its name too: a save suggests it and
// the question names it, so nothing offers to write one picture over another's file.
TEST_F(CloseQuestion, UndoAndRedoBringTheirPicturesNamesBack) {
  LoadSubject();
  Load(Dir.Write("Images/second.png", support::MakePng(apptest::FlippedHorz(Subject()))));
  // Asks for a save and cancels it, so reading the suggested name writes nothing and leaves the
  // history alone for the next step.
  auto suggested = [&] {
    Dialogs->CancelSave();
    Key('S');
    return Dialogs->SaveRequests.back().FileName;
  };
  EXPECT_EQ(suggested(), "second.png");
  Key('Z');
  EXPECT_EQ(suggested(), "subject.png");
  Key('Z', TShiftState{ssCtrl, ssShift});
  EXPECT_EQ(suggested(), "second.png");
  Key('Z');
  // A change after the undo is needed for the question to come. It must then name the picture that
  // was brought back, not the one loaded last.
  MoveRight();
  Dialogs->AnswerSaveChanges(saCancel);
  CloseByKey();
  ASSERT_EQ(Dialogs->SaveChangesQuestions.size(), 1u);
  EXPECT_NE(Dialogs->SaveChangesQuestions[0].find("subject.png"), std::string::npos);
  EXPECT_EQ(suggested(), "subject.png");
}

}  // namespace
}  // namespace ka
