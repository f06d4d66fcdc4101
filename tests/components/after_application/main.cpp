// Elements freed after their application is gone: a host may keep one past the end of its
// application (a static, a late destructor). Their own process, as there is one application per
// process; the program only has to end normally.
#include <gtest/gtest.h>

#include <cstdlib>

#include "components/kaBaseDragResize.h"
#include "components/kaContainerPanel.h"
#include "platform/Forms.h"

namespace ka {
namespace {

// The windows kept to the end of the process, still reachable for a leak checker.
TForm* GKeptWindows = nullptr;

TEST(ElementAfterApplication, FreeingOneOnAnyParentEndsNormally) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "ka-after-application";
  static char* argv[] = {name, nullptr};
  auto* app = new TApplication(argc, argv);

  // Owned by no form, so that they outlive what the application frees.
  auto* form = new TForm(nullptr);
  auto* panel = new TkaContainerPanel(nullptr);
  panel->SetParent(form);
  auto* plain = new TPanel(nullptr);
  plain->SetParent(form);
  form->Show();
  auto make = [](TWinControl* AParent) {
    auto* e = new TkaBaseDragResize(nullptr);
    e->SetParent(AParent);
    return e;
  };
  TkaBaseDragResize* listed = make(panel);
  TkaBaseDragResize* grouped = make(panel);
  TkaBaseDragResize* leftInList = make(panel);
  // Its registration went to a parent that keeps no list, so the element still names the window.
  TkaBaseDragResize* onPlain = make(plain);
  app->ProcessMessages();
  ASSERT_EQ(panel->CtrlList()->Count(), 3);
  panel->SelectAllCtrls();
  ASSERT_TRUE(grouped->Selected() && grouped->Mousethrough());
  onPlain->SetSelected(true);
  // Registered when the application delivers what is pending at its end.
  TkaBaseDragResize* late = make(panel);

  delete app;
  ASSERT_EQ(Application, nullptr);

  delete listed;
  delete grouped;
  delete onPlain;
  delete late;
  // Each freed entry left the list.
  EXPECT_EQ(panel->CtrlList()->Count(), 1);
  EXPECT_EQ(panel->CtrlList()->Items(0), leftInList);
  // The late one took the selection with it.
  EXPECT_TRUE(panel->SelectedCtrls().empty());
  delete leftInList;
  EXPECT_EQ(panel->CtrlList()->Count(), 0);
  // The windows stay: a native window cannot go after the toolkit has.
  GKeptWindows = form;
}

}  // namespace
}  // namespace ka
