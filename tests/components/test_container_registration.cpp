// Registration messages that name no live child, and ActiveContainerPanel across the life of
// containers. Meant to run under AddressSanitizer as well.
#include <gtest/gtest.h>

#include "tests/components/container_fixture.h"
#include "tests/support/names.h"

namespace ka::conttest {
namespace {

using support::PrintTo;

using ContainerRegistration = ContainerFixture;

WPARAM AsWParam(TkaBaseDragResize* AElement) { return reinterpret_cast<WPARAM>(AElement); }

TEST_F(ContainerRegistration, ElementFreedBeforeItsMessageIsNotRegistered) {
  Add(10, 10, 20, 20);
  auto* e = new TProbeElement(Form, 1, &Log, 0xFF00FF00);
  e->SetParent(Panel);
  ASSERT_EQ(test::PendingMessageCount(Panel), 1);
  delete e;

  test::ProcessPending();
  EXPECT_EQ(Ids(), (std::vector<int>{0}));
  EXPECT_EQ(SelectedIds(), (std::vector<int>{0}));
}

TEST_F(ContainerRegistration, MessageNamingAFreedElementIsIgnored) {
  Add(10, 10, 20, 20);
  auto* e = new TProbeElement(Form, 1, &Log, 0xFF00FF00);
  e->SetParent(Panel);
  test::ProcessPending();
  Panel->DeleteCtrl(1);
  ASSERT_EQ(List().Count(), 1);

  // Posted by hand after the free, so nothing withdraws it.
  PostMessage(Panel, WM_ADDRESIZECTRL, AsWParam(e), 0);
  test::ProcessPending();
  EXPECT_EQ(Ids(), (std::vector<int>{0}));
}

TEST_F(ContainerRegistration, MessageNamingAnotherParentsElementIsIgnored) {
  auto* other = new TPanel(Form);
  other->SetParent(Form);
  other->SetBounds(0, 0, 50, 50);
  auto* e = new TProbeElement(Form, 0, &Log, 0xFF00FF00);
  e->SetParent(other);
  test::ProcessPending();

  PostMessage(Panel, WM_ADDRESIZECTRL, AsWParam(e), 0);
  test::ProcessPending();
  EXPECT_EQ(List().Count(), 0);
  EXPECT_FALSE(e->Selected());
}

TEST_F(ContainerRegistration, ActiveContainerPanelIsTheLastCreatedAndClearedWithIt) {
  EXPECT_EQ(ActiveContainerPanel, Panel);
  Add(10, 10, 40, 40);
  Panel->SetZoomValue(150);

  auto* second = new TkaContainerPanel(Form);
  EXPECT_EQ(ActiveContainerPanel, second);
  delete second;
  EXPECT_EQ(ActiveContainerPanel, nullptr);

  // No designated container: clearing the list frees the entries and rescales nothing.
  Log.clear();
  Panel->DeleteAllCtrls();
  EXPECT_EQ(Log, (TEventLog{FreeEvent(0)}));
  EXPECT_EQ(Panel->ZoomCurrensValue(), 150);
}

TEST_F(ContainerRegistration, DestroyingAnOlderContainerLeavesTheNewerDesignated) {
  auto* second = new TkaContainerPanel(Form);
  delete Panel;
  Panel = nullptr;
  EXPECT_EQ(ActiveContainerPanel, second);
}

}  // namespace
}  // namespace ka::conttest
