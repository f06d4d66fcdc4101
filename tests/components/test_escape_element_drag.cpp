// Escape during an element's own drag ends that drag: the element stays where Escape found it,
// shows its outline and handles, and later moves without a button leave it alone.
#include <gtest/gtest.h>

#include "tests/components/container_fixture.h"
#include "tests/support/names.h"

namespace ka::conttest {
namespace {

using support::PrintTo;

struct TEscapeCase {
  const char* Name;
  TPoint Press;  // on the element at (50, 50) sized 40 x 40
  TShiftState Shift;
  TPoint Move;    // the step before Escape
  TRect AtEscape;  // bounds the drag has reached
};

class EscapeElementDrag : public ContainerFixture, public ::testing::WithParamInterface<TEscapeCase> {};

TEST_P(EscapeElementDrag, EndsTheDragWhereItIs) {
  const TEscapeCase& c = GetParam();
  TProbeElement* e = Add(50, 50, 40, 40);
  test::MouseDown(Panel, c.Press.X, c.Press.Y, mbLeft, c.Shift);
  test::ProcessPending();
  test::MouseMove(Panel, c.Move.X, c.Move.Y, c.Shift);
  test::ProcessPending();
  ASSERT_EQ(e->BoundsRect(), c.AtEscape);

  test::KeyDown(Form, VK_ESCAPE);
  test::ProcessPending();
  EXPECT_EQ(test::CaptureControl(), nullptr);
  EXPECT_FALSE(test::CursorClipped());
  EXPECT_EQ(e->GrabIndex(), -1);
  EXPECT_FALSE(e->IsInSelfRect());
  EXPECT_EQ(e->BoundsRect(), c.AtEscape);
  EXPECT_TRUE(e->Selected());
  EXPECT_TRUE(e->RubberBand()->Visible());
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(e->GrabHandle(i)->Visible()) << "handle " << i;

  // The button comes up away from the element; then the pointer passes over it, no button held.
  test::MouseUp(Panel, 300, 200, mbLeft);
  test::ProcessPending();
  for (TPoint p : {TPoint(70, 70), TPoint(78, 75), TPoint(60, 66)}) {
    test::MouseMove(Panel, p.X, p.Y);
    test::ProcessPending();
  }
  EXPECT_EQ(e->BoundsRect(), c.AtEscape);
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeElementDrag,
                         ::testing::Values(TEscapeCase{"Move", {70, 70}, {}, {77, 73}, Bounds(57, 53, 40, 40)},
                                           // The user's case: a Ctrl press shows no handles until
                                           // its release, which Escape now stands in for.
                                           TEscapeCase{"CtrlMove", {70, 70}, {ssCtrl}, {64, 75}, Bounds(44, 55, 40, 40)},
                                           TEscapeCase{"ResizeBottomRight", {91, 91}, {}, {101, 96},
                                                       Bounds(50, 50, 50, 45)}),
                         support::CaseName);

}  // namespace
}  // namespace ka::conttest
