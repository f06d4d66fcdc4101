// The container's middle-button pan, an option off by default: a middle drag on the surface or
// on an element scrolls the content with the pointer, and nothing else; and the bounds event
// that tells a host of every element's bounds change.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/components/container_fixture.h"
#include "tests/support/names.h"

namespace ka::conttest {
namespace {

class ContainerPan : public ContainerFixture {};

struct TPanCase {
  const char* Name;
  TPoint Press;  // on empty space or on the element at (50, 40)
};
using support::PrintTo;

class PanFrom : public ContainerFixture, public ::testing::WithParamInterface<TPanCase> {};

TEST_P(PanFrom, MiddleDragScrollsTheContent) {
  auto* a = Add(50, 40, 60, 30);
  auto* b = Add(200, 150, 20, 20);
  Panel->DeSelectAllCtrls();
  a->SetSelected(true);
  Panel->SetMiddleButtonPans(true);
  const TPoint p = GetParam().Press;
  test::MouseDown(Panel, p.X, p.Y, mbMiddle);
  EXPECT_TRUE(Panel->Panning());
  test::MouseMove(Panel, p.X + 30, p.Y - 10, {ssMiddle});
  test::MouseMove(Panel, p.X + 45, p.Y + 5, {ssMiddle});
  // Past the surface's edge the pan goes on: the container holds the pointer.
  test::MouseMove(Panel, p.X - 100, p.Y + 5, {ssMiddle});
  test::MouseUp(Panel, p.X - 100, p.Y + 5, mbMiddle);
  test::ProcessPending();
  EXPECT_FALSE(Panel->Panning());
  EXPECT_EQ(a->BoundsRect(), Bounds(-50, 45, 60, 30));
  EXPECT_EQ(b->BoundsRect(), Bounds(100, 155, 20, 20));
  // A pan is no selection and no drag: the selection stays, the handles follow.
  EXPECT_TRUE(a->Selected());
  EXPECT_FALSE(b->Selected());
  EXPECT_EQ(a->GrabPoint(0), TPoint(-54, 41));
  EXPECT_EQ(test::CaptureControl(), nullptr);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

INSTANTIATE_TEST_SUITE_P(Cases, PanFrom,
                         ::testing::Values(TPanCase{"EmptySpace", {300, 100}}, TPanCase{"Element", {70, 50}}),
                         support::CaseName);

TEST_F(ContainerPan, OffByDefaultTheMiddleButtonChangesNothing) {
  auto* a = Add(50, 40, 60, 30);
  a->SetSelected(true);
  for (TPoint p : {TPoint(300, 100), TPoint(70, 50)}) {
    test::MouseDown(Panel, p.X, p.Y, mbMiddle);
    test::MouseMove(Panel, p.X + 30, p.Y + 20, {ssMiddle});
    test::MouseUp(Panel, p.X + 30, p.Y + 20, mbMiddle);
    test::ProcessPending();
  }
  EXPECT_EQ(a->BoundsRect(), Bounds(50, 40, 60, 30));
  EXPECT_TRUE(a->Selected());
  EXPECT_FALSE(Panel->Panning());
}

// A middle press during an element's own left drag does not take the drag's pointer away.
TEST_F(ContainerPan, MiddlePressDuringALeftDragLeavesTheDrag) {
  auto* a = Add(50, 40, 60, 30);
  Panel->SetMiddleButtonPans(true);
  test::MouseDown(Panel, 70, 50);
  test::MouseMove(Panel, 80, 50, {ssLeft});
  test::MouseDown(Panel, 80, 50, mbMiddle, {ssLeft});
  EXPECT_FALSE(Panel->Panning());
  test::MouseMove(Panel, 90, 50, {ssLeft, ssMiddle});
  test::MouseUp(Panel, 90, 50, mbLeft);
  test::ProcessPending();
  EXPECT_EQ(a->BoundsRect(), Bounds(70, 40, 60, 30));
  EXPECT_FALSE(test::CursorClipped());
}

// A left press ends a pan in progress and goes on as the container's own press.
TEST_F(ContainerPan, LeftPressEndsThePan) {
  auto* a = Add(50, 40, 60, 30);
  a->SetSelected(true);
  Panel->SetMiddleButtonPans(true);
  test::MouseDown(Panel, 300, 100, mbMiddle);
  test::MouseMove(Panel, 310, 100, {ssMiddle});
  test::MouseDown(Panel, 310, 100, mbLeft, {ssMiddle});
  EXPECT_FALSE(Panel->Panning());
  test::MouseUp(Panel, 310, 100, mbLeft);
  test::MouseUp(Panel, 310, 100, mbMiddle);
  test::ProcessPending();
  // The plain press on empty space deselected, as the container's press does.
  EXPECT_FALSE(a->Selected());
  EXPECT_EQ(a->Left(), 60);
  EXPECT_EQ(test::CaptureControl(), nullptr);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(ContainerPan, BoundsEventForEveryBoundsChangeButAScroll) {
  auto* a = Add(50, 40, 60, 30);
  std::vector<TkaBaseDragResize*> seen;
  Panel->OnCtrlBoundsChanged = [&](TObject* Sender, TkaBaseDragResize* ACtrl) {
    EXPECT_EQ(Sender, Panel);
    seen.push_back(ACtrl);
  };
  a->SetBounds(51, 40, 60, 30);
  EXPECT_EQ(seen.size(), 1u);
  Panel->SetZoomValue(200);
  EXPECT_GE(seen.size(), 2u);
  const size_t before = seen.size();
  Panel->ScrollBy(5, 5);
  EXPECT_EQ(seen.size(), before);
  for (TkaBaseDragResize* e : seen) EXPECT_EQ(e, a);
  Panel->OnCtrlBoundsChanged = nullptr;
}

}  // namespace
}  // namespace ka::conttest
