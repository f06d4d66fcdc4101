// The container's change events: OnChanging before a press or an arrow key can change anything,
// OnChange once the change is final (snapped), whoever took the pointer: the container, an
// element or a grab handle.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/components/container_fixture.h"
#include "tests/support/names.h"

namespace ka::conttest {
namespace {

using support::PrintTo;

// Events are compared as text: "changing" or "changed", then "drag" or "nudge" with the key code,
// "shift" if held, and the left edge.
struct TEventCase {
  const char* Name;
  std::function<void(TkaContainerPanel*)> Act;
  std::vector<std::string> Events;  // each with the element's left edge at that moment
};

class ChangeEvents : public ContainerFixture {
 protected:
  // The handlers are attached last, so that nothing done during set-up is recorded. The bounds and
  // the selection are asserted because the coordinates and arrow keys of the cases depend on them.
  void SetUp() override {
    ContainerFixture::SetUp();
    Element = Add(10, 10, 50, 40);
    // At 200 % positions snap to even numbers, so a release that snaps shows.
    Panel->SetZoomValue(200);
    ASSERT_EQ(Element->BoundsRect(), TRect(20, 20, 120, 100));
    ASSERT_TRUE(Element->Selected());
    auto record = [this](const char* AWhat) {
      return [this, AWhat](TObject* Sender, const TkaUserChange& C) {
        // The sender must be the panel even when an element or a handle took the pointer.
        ASSERT_EQ(Sender, Panel);
        std::string e = std::string(AWhat) + (C.Nudge ? " nudge " + std::to_string(C.Key) : " drag");
        if (C.Shift.Contains(ssShift)) e += " shift";
        // Left is read inside the callback, which tells a snapped position from one still to be
        // snapped.
        Events.push_back(e + " at " + std::to_string(Element->Left()));
      };
    };
    Panel->OnChanging = record("changing");
    Panel->OnChange = record("changed");
  }
  TProbeElement* Element = nullptr;
  std::vector<std::string> Events;
};

class ChangeEventCases : public ChangeEvents, public ::testing::WithParamInterface<TEventCase> {};

// The whole sequence is compared, so an extra event, say one for each mouse move, fails the case.
TEST_P(ChangeEventCases, ComeBeforeAndAfterTheChange) {
  GetParam().Act(Panel);
  test::ProcessPending();
  EXPECT_EQ(Events, GetParam().Events);
}

void Press(TkaContainerPanel* P, int X, int Y, TMouseButton B = mbLeft, TShiftState S = {}) {
  test::MouseDown(P, X, Y, B, S);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeEventCases,
    ::testing::Values(
        TEventCase{"BodyDragSnapsBeforeTheEvent",
                   [](TkaContainerPanel* P) {
                     // Moves by 13, from 20 to 33, which the release snaps to 32 before OnChange.
                     Press(P, 40, 40);
                     test::MouseMove(P, 53, 47);
                     test::MouseUp(P, 53, 47);
                   },
                   {"changing drag at 20", "changed drag at 32"}},
        TEventCase{"HandleDrag",
                   [](TkaContainerPanel* P) {
                     // The left-middle handle, centred on the left edge.
                     Press(P, 20, 60);
                     // Moves the left edge by 7 to 13, snapped to 12.
                     test::MouseMove(P, 13, 60);
                     test::MouseUp(P, 13, 60);
                   },
                   {"changing drag at 20", "changed drag at 12"}},
        TEventCase{"RightButtonHasNoChangingButItsReleaseEnds",
                   [](TkaContainerPanel* P) {
                     Press(P, 40, 40, mbRight);
                     test::MouseUp(P, 40, 40, mbRight);
                   },
                   {"changed drag at 20"}},
        TEventCase{"BareSpaceClick",
                   [](TkaContainerPanel* P) {
                     // Outside the element, which ends at (120, 100); both events come although
                     // nothing moves.
                     Press(P, 300, 200);
                     test::MouseUp(P, 300, 200);
                   },
                   {"changing drag at 20", "changed drag at 20"}},
        TEventCase{"SelectionRectangle",
                   [](TkaContainerPanel* P) {
                     // The rectangle is drawn across the element, which stays where it is.
                     Press(P, 300, 200, mbLeft, {ssCtrl});
                     test::MouseMove(P, 5, 5, {ssCtrl});
                     test::MouseUp(P, 5, 5, mbLeft, {ssCtrl});
                   },
                   {"changing drag at 20", "changed drag at 20"}},
        TEventCase{"Arrow",
                   [](TkaContainerPanel* P) {
                     // One key press gives both events, with no release needed. The step is 2
                     // pixels at 200 %, and 39 is VK_RIGHT.
                     uint16_t key = VK_RIGHT;
                     P->KeyDown(key, {});
                   },
                   {"changing nudge 39 at 20", "changed nudge 39 at 22"}},
        TEventCase{"EscapeEndsTheDragWhereItIs",
                   [](TkaContainerPanel* P) {
                     // No release follows: Escape alone ends the drag, and the element stays at
                     // the unsnapped 33, where the release in the first case gave 32.
                     Press(P, 40, 40);
                     test::MouseMove(P, 53, 47);
                     uint16_t key = VK_ESCAPE;
                     P->KeyDown(key, {});
                   },
                   {"changing drag at 20", "changed drag at 33"}}),
    support::CaseName);

TEST_F(ChangeEvents, ShiftArrowCarriesItsShift) {
  uint16_t key = VK_DOWN;
  Panel->KeyDown(key, {ssShift});
  // Read without pumping, so both events come from within KeyDown. With Shift the arrow resizes:
  // Left stays 20 while the height grows from 80 to 82.
  EXPECT_EQ(Events, (std::vector<std::string>{"changing nudge 40 shift at 20", "changed nudge 40 shift at 20"}));
  EXPECT_EQ(Element->Height(), 82);
}

}  // namespace
}  // namespace ka::conttest
