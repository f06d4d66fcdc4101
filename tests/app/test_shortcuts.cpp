// The common shortcuts, wherever the focus is; the tooltips and the swatch's cursor; and the
// window fitted into a screen smaller than itself.
#include <gtest/gtest.h>

#include <initializer_list>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "tests/app/keep_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::Subject;

class Shortcuts : public apptest::KeepFixture {
 protected:
  // Two elements: the loaded subject and one more beside it, as a host program could add.
  void TwoElements() {
    LoadSubject();
    auto* second = new TkaGPResizeImage(Form);
    second->SetParent(Container);
    second->LoadFromFile(Dir.Write("second.png", support::MakePng(Subject())));
    second->SetBounds(20, 0, 7, 5);
    test::ProcessPending();
    ASSERT_EQ(Container->CtrlList()->Count(), 2);
  }
  int SelectedCount() { return Container->CtrlList()->SelCount(); }
};

TEST_F(Shortcuts, CtrlOIsTheLoadCommand) {
  const std::string path = Dir.Write("Images/s.png", support::MakePng(Subject()));
  Dialogs->AnswerOpen(path);
  Key('O');
  ASSERT_EQ(Dialogs->OpenRequests.size(), 1u);
  EXPECT_EQ(Dialogs->OpenRequests[0].Filter, "画像ファイル|*.bmp;*.png;*.jpg;*.gif");
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  ExpectArrowsMoveThePicture();
}

TEST_F(Shortcuts, CtrlASelectsAllAndDeleteRemovesTheSelection) {
  TwoElements();
  ASSERT_EQ(SelectedCount(), 1);
  Key('A');
  EXPECT_EQ(SelectedCount(), 2);
  Key(VK_DELETE, {});
  EXPECT_EQ(Container->CtrlList()->Count(), 0);
}

TEST_F(Shortcuts, DeleteKeepsWhatIsNotSelected) {
  TwoElements();
  TkaBaseDragResize* second = Container->CtrlList()->Items(1);
  ASSERT_TRUE(second->Selected());
  Key(VK_DELETE, {ssCtrl});  // not the Delete shortcut
  EXPECT_EQ(Container->CtrlList()->Count(), 2);
  Key(VK_DELETE, {});
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  EXPECT_NE(Container->CtrlList()->Items(0), second);
  // The container selects the remaining one; with it deselected, Delete removes nothing.
  Container->DeSelectAllCtrls();
  Key(VK_DELETE, {});
  EXPECT_EQ(Container->CtrlList()->Count(), 1);
}

struct TCloseCase {
  const char* Name;
  uint16_t Key;
};

class CloseKeys : public Shortcuts, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(CloseKeys, CloseTheWindow) {
  LoadSubject();
  Key(GetParam().Key);
  EXPECT_FALSE(test::OnScreen(Form));
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseKeys, ::testing::Values(TCloseCase{"CtrlQ", 'Q'}, TCloseCase{"CtrlW", 'W'}),
                         support::CaseName);

TEST_F(Shortcuts, WorkWithTheFocusOnAToolBarButtonAndThroughTheRealKeyPath) {
  LoadSubject();
  Form->Button2->SetFocus();
  Form->SetActiveControl(Form->Button2);
  test::ProcessPending();
  test::RealKeyDown(Form, 'A', {ssCtrl});
  test::RealKeyDown(Form, VK_OEM_PLUS, {ssCtrl});
  test::ProcessPending();
  EXPECT_EQ(Container->ZoomCurrensValue(), 150);
  Dialogs->CancelSave();
  test::RealKeyDown(Form, 'S', {ssCtrl});
  test::ProcessPending();
  EXPECT_EQ(Dialogs->SaveRequests.size(), 1u);
  // Plain letters and Ctrl+Shift letters are no shortcuts.
  test::RealKeyDown(Form, 'S', {});
  test::RealKeyDown(Form, 'S', {ssCtrl, ssShift});
  test::ProcessPending();
  EXPECT_EQ(Dialogs->SaveRequests.size(), 1u);
}

// The rule for modifiers is the map's rows: a stroke matches its modifiers exactly, Alt is in none,
// and X and Z are the only Ctrl+Shift letters. Whatever is not in the map is left to the focused
// control and runs nothing.
TEST_F(Shortcuts, StrokesOutsideTheMapAreNoShortcuts) {
  LoadSubject();
  std::vector<TKeyStroke> strokes;
  for (uint16_t k = 'A'; k <= 'Z'; ++k) {
    if (k != 'X' && k != 'Z') strokes.push_back({k, {ssCtrl, ssShift}});
    strokes.push_back({k, {ssCtrl, ssAlt}});
  }
  strokes.insert(strokes.end(), {{'X', {ssCtrl}},
                                 {'H', {ssShift}},
                                 {'H', {ssAlt}},
                                 {'F', {ssCtrl}},
                                 {'0', {}},
                                 {VK_OEM_PLUS, {}},
                                 {VK_OEM_PLUS, {ssCtrl, ssAlt}},
                                 {VK_DELETE, {ssShift}},
                                 {VK_F10, {}},
                                 {VK_F10, {ssCtrl, ssShift}},
                                 {VK_APPS, {ssShift}},
                                 {VK_ESCAPE, {ssCtrl}}});
  const int undoable = Form->History()->UndoCount();
  const size_t opens = Dialogs->OpenRequests.size();
  for (const TKeyStroke& s : strokes) {
    bool handled = false;
    Form->FormShortCut(Form, s.Key, s.Shift, handled);
    test::ProcessPending();
    EXPECT_FALSE(handled) << KeyText(s) << (s.Shift.Contains(ssAlt) ? " with Alt" : "");
  }
  EXPECT_EQ(Dialogs->OpenRequests.size(), opens);
  EXPECT_TRUE(Dialogs->SaveRequests.empty());
  EXPECT_TRUE(Dialogs->SizeRequests.empty());
  EXPECT_TRUE(Dialogs->PopupMenus.empty());
  EXPECT_EQ(Form->History()->UndoCount(), undoable);
  EXPECT_EQ(Container->ZoomCurrensValue(), 100);
  EXPECT_EQ(Container->CtrlList()->Count(), 1);
  EXPECT_TRUE(test::OnScreen(Form));
}

// One stroke, one command: a row repeated further down would never run.
TEST_F(Shortcuts, NoStrokeIsInTheMapTwice) {
  const std::vector<TKeyBinding> map = WindowKeyMap(Form);
  for (size_t i = 0; i < map.size(); ++i)
    for (size_t j = i + 1; j < map.size(); ++j) EXPECT_FALSE(map[i].Stroke == map[j].Stroke) << KeyText(map[i].Stroke);
}

// A command that fails shows its error box once; closing the box runs nothing else, whichever
// control has the focus.
TEST_F(Shortcuts, FailedCommandRunsOnceThroughTheRealKeyPath) {
  for (TWinControl* focus : std::initializer_list<TWinControl*>{Form->Button1, Container}) {
    Form->SetActiveControl(focus);
    focus->SetFocus();
    test::ProcessPending();
    const size_t opens = Dialogs->OpenRequests.size(), errors = Dialogs->Errors.size();
    Dialogs->AnswerOpen(Dir.File("Images/not-there.png"));
    test::RealKeyDown(Form, 'O', {ssCtrl});
    test::ProcessPending();
    EXPECT_EQ(Dialogs->OpenRequests.size(), opens + 1);
    EXPECT_EQ(Dialogs->Errors.size(), errors + 1);
  }
}

TEST_F(Shortcuts, TooltipsAndTheSwatchCursor) {
  // The suite runs in the C locale: the texts' English sources.
  EXPECT_EQ(test::ToolTipAt(Form->Button1, 10, 10), "Load a picture (Ctrl+O)");
  EXPECT_EQ(test::ToolTipAt(Form->Button2, 10, 10), "Replace the background colour by a colour you pick");
  EXPECT_EQ(test::ToolTipAt(Form->Panel2, 10, 8), "Make the background transparent");
  EXPECT_EQ(test::ToolTipAt(Form->Panel1, 400, 10), "");
  EXPECT_EQ(test::ToolTipAt(Container, 100, 100), "");

  test::MouseMove(Form->Panel2, 10, 8);
  test::ProcessPending();
  EXPECT_EQ(test::ShownCursor(Form->Panel2), crHandPoint);
  test::MouseMove(Form->Panel1, 400, 10);
  test::ProcessPending();
  EXPECT_EQ(test::ShownCursor(Form->Panel1), crDefault);
  // The tool bar's two buttons and the swatch are as they were; additions come after them.
  ASSERT_GE(Form->Panel1->WinControls().size(), 3u);
  EXPECT_EQ(Form->Panel1->WinControls()[0], Form->Button1);
  EXPECT_EQ(Form->Panel1->WinControls()[1], Form->Button2);
  EXPECT_EQ(Form->Panel1->WinControls()[2], Form->Panel2);
  EXPECT_EQ(Form->Caption(), "Form1");
}

// The window is placed on a 600 x 400 screen: a run of this test binary of its own, since the
// toolkit reads the screen's size once per process.
TEST(SmallScreen, WindowFitsTheScreensFreeArea) {
  if (std::getenv("KA_SMALL_SCREEN_RUN")) {
    support::TTempDir dir;
    std::filesystem::create_directories(dir.File("work/bin"));
    support::TCurrentDir cwd(dir.File("work/bin"));
    test::TScriptedDialogs dialogs;
    auto* form = new TForm1(nullptr);
    form->DoCreate();
    form->Show();
    // The frame is known once the window is mapped, and the placement runs again then.
    for (int i = 0; i < 30; ++i) {
      test::ProcessPending();
      ::usleep(10000);
    }
    ASSERT_EQ(test::ScreenSize(), TPoint(600, 400));
    EXPECT_LE(form->Width(), 600);
    EXPECT_LE(form->Height(), 400);
    EXPECT_LT(form->Width(), 654);  // it was made smaller than it is designed
    TRect r;
    ASSERT_TRUE(GetWindowRect(form, r));
    EXPECT_GE(r.Left, 0);
    EXPECT_GE(r.Top, 0);
    EXPECT_LE(r.Right, 600);
    EXPECT_LE(r.Bottom, 400);
    EXPECT_EQ(form->Panel1->Height(), 34);
    delete form;
    test::ProcessPending();
    return;
  }
  support::TTempDir dir;
  const std::string config = dir.File("screen.json");
  std::ofstream(config) << R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 600, "height": 400,
                                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  const std::string cmd = "KA_SMALL_SCREEN_RUN=1 QT_QPA_PLATFORM='offscreen:configfile=" + config +
                          "' /proc/" + std::to_string(::getpid()) +
                          "/exe --gtest_filter=SmallScreen.WindowFitsTheScreensFreeArea > " + dir.File("log") +
                          " 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream log(dir.File("log"));
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rc, 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

}  // namespace
}  // namespace ka
