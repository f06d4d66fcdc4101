// The common controls: a track bar's position and its events from code, keys and a drag of the
// thumb; a drop-down list's pick; a label's text and alignment; all placed where they are told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ComCtrls.h"
#include "platform/Forms.h"
#include "platform/testing/ComCtrlsDriver.h"
#include "platform/testing/TestDriver.h"

using namespace ka;

namespace {

class CommonControls : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetClientWidth(300);
    Form->SetClientHeight(100);
    Bar = new TTrackBar(Form);
    Bar->SetParent(Form);
    Bar->SetBounds(10, 7, 96, 20);
    Bar->SetRange(0, 100);
    Bar->OnChange = [this](TObject*) { Changes.push_back(Bar->Position()); };
    Bar->OnRelease = [this](TObject*) { ++Releases; };
    Box = new TComboBox(Form);
    Box->SetParent(Form);
    Box->SetBounds(120, 6, 72, 22);
    Box->SetItems({"one", "two", "three"});
    Box->OnChange = [this](TObject*) { Picks.push_back(Box->ItemIndex()); };
    Label = new TLabel(Form);
    Label->SetParent(Form);
    Label->SetBounds(200, 9, 26, 16);
    Form->Show();
    test::ProcessPending();
  }
  void TearDown() override { delete Form; }
  TForm* Form = nullptr;
  TTrackBar* Bar = nullptr;
  TComboBox* Box = nullptr;
  TLabel* Label = nullptr;
  std::vector<int> Changes, Picks;
  int Releases = 0;
};

TEST_F(CommonControls, NativeWindowsSitAtTheirBounds) {
  for (TWinControl* c : std::vector<TWinControl*>{Bar, Box, Label}) EXPECT_EQ(test::NativeBounds(c), c->BoundsRect());
}

TEST_F(CommonControls, TrackBarPositionIsClampedAndReportsEachChangeOnce) {
  struct TCase {
    int Set, Expect;
    bool Reported;
  };
  for (const TCase& c : {TCase{30, 30, true}, TCase{30, 30, false}, TCase{150, 100, true}, TCase{-5, 0, true}}) {
    Changes.clear();
    Bar->SetPosition(c.Set);
    EXPECT_EQ(Bar->Position(), c.Expect);
    EXPECT_EQ(Changes, c.Reported ? std::vector<int>{c.Expect} : std::vector<int>{}) << c.Set;
  }
  // A narrower range pulls the position in.
  Bar->SetRange(0, 20);
  EXPECT_EQ(Bar->Position(), 0);
  Bar->SetPosition(40);
  EXPECT_EQ(Bar->Position(), 20);
}

TEST_F(CommonControls, DraggingTheThumbReportsAsItMovesAndOnceWhenReleased) {
  ASSERT_TRUE(test::DragTrackBar(Bar, 60, 5));
  EXPECT_NEAR(Bar->Position(), 60, 3);
  ASSERT_GE(Changes.size(), 3u);  // one a move, not only at the end
  EXPECT_TRUE(std::is_sorted(Changes.begin(), Changes.end()));
  EXPECT_EQ(Changes.back(), Bar->Position());
  EXPECT_EQ(Releases, 1);
  EXPECT_FALSE(Bar->Tracking());

  Changes.clear();
  test::StepTrackBar(Bar, 10);
  EXPECT_EQ(Changes, std::vector<int>{10});
  EXPECT_EQ(Releases, 1);
}

TEST_F(CommonControls, ComboBoxPickAndItemIndex) {
  EXPECT_EQ(Box->ItemIndex(), -1);
  test::PickComboItem(Box, 2);
  EXPECT_EQ(Box->ItemIndex(), 2);
  EXPECT_EQ(test::ShownText(Box), "three");
  Box->SetItemIndex(2);  // no change, no event
  Box->SetItemIndex(7);  // out of range: none picked
  EXPECT_EQ(Box->ItemIndex(), -1);
  EXPECT_EQ(Picks, (std::vector<int>{2, -1}));
  // New items keep the pick where it still exists.
  Box->SetItemIndex(1);
  Box->SetItems({"a", "b"});
  EXPECT_EQ(Box->ItemIndex(), 1);
  EXPECT_EQ(test::ShownText(Box), "b");
}

TEST_F(CommonControls, LabelShowsItsCaption) {
  Label->SetCaption("42");
  Label->SetAlignment(taRightJustify);
  EXPECT_EQ(test::ShownText(Label), "42");
  EXPECT_EQ(Label->Alignment(), taRightJustify);
  // Made before its window: the window shows the caption it was given.
  auto* late = new TLabel(Form);
  late->SetCaption("early");
  late->SetParent(Form);
  test::ProcessPending();
  EXPECT_EQ(test::ShownText(late), "early");
}

}  // namespace
