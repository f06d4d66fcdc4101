// The test driver as one real pointer: a press or release puts the pointer at its point first,
// moves put it where they say, and a confinement set by a handler acts on that position. Both the
// injected input and the toolkit's real event path.
#include <string>

#include "tests/components/element_fixture.h"

namespace ka::elemtest {
namespace {

using test::ProcessPending;

class PointerDriver : public ElementTest {
 protected:
  TPoint OnScreen(int X, int Y) const { return Host->ClientToScreen(TPoint(X, Y)); }
  // Puts the pointer at a client position without any input, as another program might.
  void WarpPointer(int X, int Y) {
    TPoint p = OnScreen(X, Y);
    TRect r(p.X, p.Y, p.X + 1, p.Y + 1);
    ClipCursor(&r);
    ClipCursor(nullptr);
    ProcessPending();
  }
};

// The pointer starts far from the element: the press confines it to the host, and nothing may
// move the element that no move asked for.
TEST_F(PointerDriver, PressConfinesWherePressedAndMovesNothing) {
  const TPoint kStarts[] = {{-500, -500}, {kHostW + 300, 10}, {5, 5}};
  for (const TDriver& d : kDrivers)
    for (TPoint start : kStarts) {
      SCOPED_TRACE(std::string(d.Name) + " from " + std::to_string(start.X) + ", " + std::to_string(start.Y));
      TTestElement* e = NewElement(0, 0, 50, 40);
      WarpPointer(start.X, start.Y);
      d.Down(Host, 20, 20, mbLeft, {});
      EXPECT_EQ(test::PointerPos(), OnScreen(20, 20));
      ProcessPending();
      EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, 50, 40));
      EXPECT_EQ(test::PointerPos(), OnScreen(20, 20));
      d.Up(Host, 20, 20, mbLeft, {});
      ProcessPending();
      EXPECT_EQ(e->BoundsRect(), Bounds(0, 0, 50, 40));
      delete e;
      ProcessPending();
    }
}

TEST_F(PointerDriver, MovesGoWhereTheySayAndStayInsideAConfinement) {
  for (const TDriver& d : kDrivers) {
    SCOPED_TRACE(d.Name);
    TTestElement* e = NewElement(100, 50, 50, 40);
    d.Move(Host, 30, 250, {});
    EXPECT_EQ(test::PointerPos(), OnScreen(30, 250));
    d.Move(Host, -40, 500, {});  // free: the pointer may leave the window
    EXPECT_EQ(test::PointerPos(), OnScreen(-40, 500));

    d.Down(Host, 120, 70, mbLeft, {});
    ProcessPending();
    ASSERT_TRUE(test::CursorClipped());
    // Past the host's far corner: held at its last pixel, and the element follows that far only.
    d.Move(Host, kHostW + 100, kHostH + 100, {});
    ProcessPending();
    const TRect moved = Bounds(100 + kHostW - 1 - 120, 50 + kHostH - 1 - 70, 50, 40);
    EXPECT_EQ(test::PointerPos(), OnScreen(kHostW - 1, kHostH - 1));
    EXPECT_EQ(e->BoundsRect(), moved);
    d.Up(Host, kHostW + 100, kHostH + 100, mbLeft, {});
    ProcessPending();
    EXPECT_FALSE(test::CursorClipped());
    EXPECT_EQ(e->BoundsRect(), moved);
    delete e;
    ProcessPending();
  }
}

}  // namespace
}  // namespace ka::elemtest
