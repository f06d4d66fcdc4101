// A Ctrl press that moves the keyboard focus to the container: the element it adds to the
// selection shows its outline and handles only from the release, as when the focus was there.
#include <gtest/gtest.h>

#include "tests/components/container_fixture.h"

namespace ka::conttest {
namespace {

class FocusPress : public ContainerFixture {
 protected:
  bool CompanionsShown(TkaBaseDragResize* E) {
    bool any = E->RubberBand()->Visible();
    for (int i = 0; i < 8; ++i) any = any || E->GrabHandle(i)->Visible();
    return any;
  }
};

TEST_F(FocusPress, CtrlPressShowsTheCompanionsOnlyFromTheRelease) {
  for (bool focusElsewhere : {true, false}) {
    SCOPED_TRACE(focusElsewhere ? "focus on a button" : "focus on the container");
    auto* button = new TButton(Form);
    button->SetParent(Form);
    button->SetBounds(kWidth - 60, kHeight - 30, 50, 20);
    Add(10, 10, 40, 40);
    TProbeElement* added = Add(100, 100, 40, 40);
    SelectOnly({0});
    if (focusElsewhere)
      Form->SetActiveControl(button);
    else
      FocusPanel();
    test::ProcessPending();
    ASSERT_EQ(button->Focused(), focusElsewhere);
    ASSERT_FALSE(CompanionsShown(added));

    test::MouseDown(Panel, 120, 120, mbLeft, {ssCtrl});
    test::ProcessPending();
    EXPECT_TRUE(Panel->Focused());
    EXPECT_TRUE(added->Selected());
    EXPECT_FALSE(CompanionsShown(added));

    test::MouseUp(Panel, 120, 120, mbLeft, {ssCtrl});
    test::ProcessPending();
    EXPECT_TRUE(added->RubberBand()->Visible());
    EXPECT_TRUE(added->GrabHandle(4)->Visible());

    Panel->DeleteAllCtrls();
    delete button;
    test::ProcessPending();
    test::ResetInputState();
  }
}

}  // namespace
}  // namespace ka::conttest
