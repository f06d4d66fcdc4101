// What the framework gives keyboard users and assistive technology: tab stops in the order their
// windows were made, a control's action on Space and Enter, the focus the form follows, the roles,
// names, descriptions and press actions of its windows, and the static text control.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/testing/TestDriver.h"

using namespace ka;

namespace {

class KeyboardAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    Form = new TForm(nullptr);
    Form->SetCaption("Probe window");
    Form->SetClientWidth(300);
    Form->SetClientHeight(200);
    for (int i = 0; i < 3; ++i) {
      auto* p = new TPanel(Form);
      p->SetParent(Form);
      p->SetBounds(10 + 90 * i, 10, 80, 40);
      Panels.push_back(p);
    }
    Form->Show();
    test::ProcessPending();
  }
  void TearDown() override {
    delete Form;
    test::ProcessPending();
  }
  TForm* Form = nullptr;
  std::vector<TPanel*> Panels;
};

TEST_F(KeyboardAccess, TabVisitsTheTabStopsInOrderAndTheFormFollows) {
  Panels[0]->SetTabStop(true);
  Panels[2]->SetTabStop(true);  // the middle one is not a tab stop
  Form->SetActiveControl(Panels[0]);
  test::ProcessPending();
  std::vector<TWinControl*> seen;
  for (int i = 0; i < 3; ++i) {
    test::RealKeyDown(Form, VK_TAB);
    test::ProcessPending();
    seen.push_back(test::FocusedControl());
    EXPECT_EQ(Form->ActiveControl(), seen.back());
  }
  EXPECT_EQ(seen, (std::vector<TWinControl*>{Panels[2], Panels[0], Panels[2]}));
  // No longer a tab stop: Tab passes it by.
  Panels[2]->SetTabStop(false);
  test::RealKeyDown(Form, VK_TAB);
  test::ProcessPending();
  EXPECT_EQ(test::FocusedControl(), Panels[0]);
}

TEST_F(KeyboardAccess, SpaceAndEnterRunTheActionOfAFocusedTabStop) {
  int runs = 0;
  std::vector<uint16_t> keys;
  for (TPanel* p : Panels) {
    p->OnAction = [&](TObject*) { ++runs; };
    p->OnKeyDown = [&](TObject*, uint16_t& AKey, TShiftState) {
      if (AKey != VK_CONTROL && AKey != VK_SHIFT) keys.push_back(AKey);
    };
  }
  Panels[0]->SetTabStop(true);
  Form->SetActiveControl(Panels[0]);
  test::ProcessPending();
  test::RealKeyDown(Form, VK_SPACE);
  test::RealKeyDown(Form, VK_RETURN);
  EXPECT_EQ(runs, 2);
  // With a modifier, or another key, it is an ordinary key press.
  test::RealKeyDown(Form, VK_SPACE, {ssCtrl});
  test::RealKeyDown(Form, 'A');
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(keys, (std::vector<uint16_t>{VK_SPACE, 'A'}));
  // A control that is no tab stop keeps Space as a key of its own.
  Form->SetActiveControl(Panels[1]);
  test::ProcessPending();
  test::RealKeyDown(Form, VK_SPACE);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(keys.back(), VK_SPACE);
}

TEST_F(KeyboardAccess, AFocusedTabStopWithAnActionShowsADottedFrame) {
  Panels[0]->SetColor(clWhite);
  Panels[0]->SetBevelOuter(bvNone);
  Panels[0]->SetTabStop(true);
  Panels[0]->OnAction = [](TObject*) {};
  auto frame = [&] {
    std::unique_ptr<TGPBitmap> shot = test::Render(Panels[0]);
    int dark = 0;
    for (int x = 0; x < 80; ++x)
      if ((test::PixelAt(*shot, x, 0) & 0xFFFFFF) != 0xFFFFFF) ++dark;
    return dark;
  };
  EXPECT_EQ(frame(), 0);
  Form->SetActiveControl(Panels[0]);
  test::ProcessPending();
  // A dotted line along the top row: some of its pixels, not all.
  EXPECT_GE(frame(), 20);
  EXPECT_LE(frame(), 50);
}

TEST_F(KeyboardAccess, RolesNamesDescriptionsAndThePressAction) {
  const test::TAccessibleInfo form = test::Accessible(Form);
  EXPECT_EQ(form.Role, "Window");
  EXPECT_EQ(form.Name, "Probe window");

  TPanel* p = Panels[0];
  EXPECT_EQ(test::Accessible(p).Role, "Client");
  p->SetAccessibleRole(arButton);
  p->SetAccessibleName("Swatch");
  p->SetHint("Makes it transparent");
  test::TAccessibleInfo info = test::Accessible(p);
  EXPECT_EQ(info.Role, "Button");
  EXPECT_EQ(info.Name, "Swatch");
  // The hint stands for a description not given; a given one wins.
  EXPECT_EQ(info.Description, "Makes it transparent");
  p->SetAccessibleDescription("Clears the background");
  EXPECT_EQ(test::Accessible(p).Description, "Clears the background");
  EXPECT_FALSE(test::AccessibleAction(p, "Press"));
  int runs = 0;
  p->OnAction = [&](TObject*) { ++runs; };
  info = test::Accessible(p);
  EXPECT_NE(std::find(info.Actions.begin(), info.Actions.end(), "Press"), info.Actions.end());
  EXPECT_TRUE(test::AccessibleAction(p, "Press"));
  EXPECT_EQ(runs, 1);

  Panels[1]->SetAccessibleRole(arCanvas);
  EXPECT_EQ(test::Accessible(Panels[1]).Role, "Canvas");
  // The form's children are found as a screen reader walks them.
  std::vector<std::string> names;
  for (const test::TAccessibleInfo& c : test::AccessibleChildren(Form)) names.push_back(c.Name);
  EXPECT_NE(std::find(names.begin(), names.end(), "Swatch"), names.end());
}

TEST_F(KeyboardAccess, StaticTextShowsItsLinesAndElidesInTheMiddle) {
  auto* t = new TStaticText(Form);
  t->SetParent(Form);
  t->SetBounds(10, 60, 120, 30);
  t->SetCaption("first line\nsecond");
  t->SetAccessibleName("Status");
  test::ProcessPending();
  const test::TAccessibleInfo info = test::Accessible(t);
  EXPECT_EQ(info.Role, "StaticText");
  EXPECT_EQ(info.Name, "Status");
  EXPECT_FALSE(info.Focusable);
  EXPECT_GT(t->TextWidth("abcdef"), t->TextWidth("abc"));
  const String text = "the_beginning_of_a_long_name_and_its_end.png";
  ASSERT_GT(t->TextWidth(text), 120);
  const String elided = t->ElideMiddle(text, 120);
  EXPECT_LE(t->TextWidth(elided), 120);
  EXPECT_EQ(elided.substr(0, 3), "the");
  EXPECT_EQ(elided.substr(elided.size() - 4), ".png");
  EXPECT_NE(elided.find("…"), String::npos);
  EXPECT_EQ(t->ElideMiddle("short", 120), "short");
  // Its text is painted.
  std::unique_ptr<TGPBitmap> shot = test::Render(t);
  int dark = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x)
      if ((test::PixelAt(*shot, x, y) & 0xFF) < 0x80) ++dark;
  EXPECT_GT(dark, 20);
}

}  // namespace
