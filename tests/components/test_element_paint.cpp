// Element painting: normalisation of negative extents with the mirror flags and the grab
// index, the destination geometry of DrawRoutine, and what a selected element shows.
#include <memory>

#include "tests/components/element_fixture.h"

namespace ka::elemtest {
namespace {

using test::InvalidateCount;
using test::PixelAt;
using test::ProcessPending;
using test::Render;

class ElementPaint : public ElementTest {
 protected:
  // Starts a resize from handle AIndex as a press on that handle would.
  static void StartResize(TTestElement* AElement, int AIndex) {
    AElement->GrabHandle(AIndex)->MouseDown(mbLeft, {}, 1, 1);
    ASSERT_EQ(AElement->GrabIndex(), AIndex);
  }
  // Leaves the element where it is with the requested mirror flags, through the paint.
  static void Flip(TTestElement* AElement, bool AHolz, bool AVert) {
    const int l = AElement->Left(), t = AElement->Top(), w = AElement->Width(), h = AElement->Height();
    AElement->SetBounds(AHolz ? l + w : l, AVert ? t + h : t, AHolz ? -w : w, AVert ? -h : h);
    ProcessPending();
    ASSERT_EQ(AElement->BoundsRect(), Bounds(l, t, w, h));
  }
};

struct TNormaliseCase {
  const char* Name;
  TRect Start;        // Left, Top, Width, Height
  int Handle;         // resize started from this handle; -1: unselected, no drag
  TRect DragBounds;   // Left, Top, Width, Height as the drag leaves them
  TRect Painted;      // Left, Top, Width, Height after the paint
  bool Holz, Vert;    // flags after the paint
  int Index;          // grab index after the paint
};

TEST_F(ElementPaint, PaintNormalisesNegativeExtents) {
  const TNormaliseCase cases[] = {
      {"width, right-middle becomes left-middle", {100, 50, 50, 40}, 3, {100, 50, -30, 40}, {70, 50, 30, 40}, true,
       false, 7},
      {"both, bottom-right becomes top-left", {100, 100, 50, 40}, 4, {100, 100, -30, -20}, {70, 80, 30, 20}, true,
       true, 0},
      {"height, top-middle becomes bottom-middle", {100, 100, 50, 40}, 1, {100, 100, 30, -20}, {100, 80, 30, 20},
       false, true, 5},
      {"height, bottom-left becomes top-left", {100, 100, 50, 40}, 6, {100, 100, 30, -20}, {100, 80, 30, 20}, false,
       true, 0},
      {"width, top-left becomes top-right", {100, 100, 50, 40}, 0, {100, 100, -30, 40}, {70, 100, 30, 40}, true,
       false, 2},
      {"positive extents change nothing", {100, 50, 50, 40}, 3, {100, 50, 30, 40}, {100, 50, 30, 40}, false, false,
       3},
      {"zero width is not negative", {100, 50, 50, 40}, 3, {100, 50, 0, 40}, {100, 50, 0, 40}, false, false, 3},
      {"unselected: flag only", {100, 50, 50, 40}, -1, {100, 50, -30, 40}, {70, 50, 30, 40}, true, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestElement* e = NewElement(c.Start.Left, c.Start.Top, c.Start.Right, c.Start.Bottom, c.Handle >= 0);
    if (c.Handle >= 0) StartResize(e, c.Handle);
    e->SetBounds(c.DragBounds.Left, c.DragBounds.Top, c.DragBounds.Right, c.DragBounds.Bottom);
    ProcessPending();
    EXPECT_EQ(TRect(e->Left(), e->Top(), e->Width(), e->Height()), c.Painted);
    EXPECT_EQ(e->InverseHolz(), c.Holz);
    EXPECT_EQ(e->InverseVert(), c.Vert);
    EXPECT_EQ(e->GrabIndex(), c.Index);
    if (c.Handle >= 0) {
      EXPECT_EQ(e->RubberBand()->BoundsRect(), e->BoundsRect());
    }
    delete e;
  }
}

TEST_F(ElementPaint, PaintDrawsTheContentAtTheOrigin) {
  TTestElement* e = NewElement(30, 40, 25, 15);
  const int calls = e->DrawCalls;
  e->Invalidate();
  ProcessPending();
  EXPECT_EQ(e->DrawCalls, calls + 1);
  EXPECT_EQ(e->DrawRect(), TRect(0, 0, 25, 15));

  // Without a parent nothing is normalised or drawn.
  TTestElement loose(nullptr);
  loose.SetBounds(10, 10, -20, 30);
  loose.Paint();
  EXPECT_EQ(loose.Width(), -20);
  EXPECT_FALSE(loose.InverseHolz());
  EXPECT_EQ(loose.DrawCalls, 0);
}

struct TGeometryCase {
  bool InverseDisp, Holz, Vert;
  int W, H, OX, OY;
  bool ToBitmap;  // the bitmap target instead of the canvas
  int L, T, R, B, DW, DH;
};

TEST_F(ElementPaint, DrawRoutineGeometry) {
  const TGeometryCase cases[] = {
      {true, true, false, 40, 30, 5, 7, false, 45, 7, 5, 37, -40, 30},
      {false, true, true, 40, 30, 5, 7, false, 5, 7, 45, 37, 40, 30},
      {true, true, true, 40, 30, 5, 7, true, 45, 37, 5, 7, -40, -30},
      {true, false, true, 40, 30, 0, 0, true, 0, 30, 40, 0, 40, -30},
      {true, false, false, 40, 30, -3, 2, false, -3, 2, 37, 32, 40, 30},
      {false, false, false, 1, 1, 100, 200, true, 100, 200, 101, 201, 1, 1},
  };
  TGPBitmap target(4, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "inverse " << c.InverseDisp << " holz " << c.Holz << " vert " << c.Vert);
    TTestElement* e = NewElement(100, 100, c.W, c.H);
    Flip(e, c.Holz, c.Vert);
    e->SetInverseDisp(c.InverseDisp);
    if (c.ToBitmap)
      e->DrawRoutine(nullptr, &target, c.OX, c.OY);
    else
      e->DrawRoutine(e->Canvas(), nullptr, c.OX, c.OY);
    EXPECT_EQ(e->DrawLeft(), c.L);
    EXPECT_EQ(e->DrawTop(), c.T);
    EXPECT_EQ(e->DrawRight(), c.R);
    EXPECT_EQ(e->DrawBottom(), c.B);
    EXPECT_EQ(e->DrawWidth(), c.DW);
    EXPECT_EQ(e->DrawHeight(), c.DH);
    EXPECT_EQ(e->DrawRect(), TRect(c.L, c.T, c.R, c.B));
    // No target: the geometry stays.
    e->DrawRoutine(nullptr, nullptr, 999, 999);
    EXPECT_EQ(e->DrawRect(), TRect(c.L, c.T, c.R, c.B));
    delete e;
  }
}

TEST_F(ElementPaint, MirrorStateShowsOnlyAtTheNextPaint) {
  TTestElement* e = NewElement(100, 100, 40, 30);
  Flip(e, true, false);
  EXPECT_EQ(e->DrawRect(), TRect(0, 0, 40, 30));  // InverseDisp off: straight

  const int requests = InvalidateCount(e);
  e->SetInverseDisp(true);
  EXPECT_EQ(InvalidateCount(e), requests);
  ProcessPending();
  EXPECT_EQ(e->DrawRect(), TRect(0, 0, 40, 30));
  e->Invalidate();
  ProcessPending();
  EXPECT_EQ(e->DrawRect(), TRect(40, 0, 0, 30));

  // Reset: straight again from the next paint on, with no repaint of its own.
  e->ResetInverseDisp();
  EXPECT_FALSE(e->InverseHolz());
  EXPECT_FALSE(e->InverseVert());
  EXPECT_EQ(InvalidateCount(e), requests + 1);
  e->Invalidate();
  ProcessPending();
  EXPECT_EQ(e->DrawRect(), TRect(0, 0, 40, 30));
  // Two flips cancel.
  Flip(e, true, true);
  Flip(e, true, false);
  e->Invalidate();
  ProcessPending();
  EXPECT_EQ(e->DrawRect(), TRect(0, 30, 40, 0));
}

// ---- pixels ----

constexpr ARGB kSilver = 0xFFC0C0C0;
constexpr ARGB kBlack = 0xFF000000;
constexpr ARGB kWhite = 0xFFFFFFFF;

TEST_F(ElementPaint, SelectedElementShowsDottedOutlineAndEightHandles) {
  TTestElement* e = NewElement(100, 50, 120, 80, true);
  auto shot = Render(Host);

  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const TPoint p = e->GrabPoint(i);
    for (int dy = 0; dy < 8; ++dy)
      for (int dx = 0; dx < 8; ++dx) {
        const bool border = dx < 2 || dx > 5 || dy < 2 || dy > 5;
        ASSERT_EQ(PixelAt(*shot, p.X + dx, p.Y + dy), border ? kBlack : kWhite) << "at +" << dx << ",+" << dy;
      }
    // Nothing outside the 8 x 8 square.
    EXPECT_EQ(PixelAt(*shot, p.X - 1, p.Y + 2), kSilver);
    EXPECT_EQ(PixelAt(*shot, p.X + 8, p.Y + 2), kSilver);
  }

  // Dotted: on the element's edges between the handles some pixels are black, some show through.
  auto dots = [&](int x0, int y0, int dx, int dy, int n) {
    int black = 0, other = 0;
    for (int k = 0; k < n; ++k) {
      ARGB c = PixelAt(*shot, x0 + k * dx, y0 + k * dy);
      (c == kBlack ? black : other)++;
      EXPECT_TRUE(c == kBlack || c == kSilver);
    }
    EXPECT_GT(black, n / 4);
    EXPECT_GT(other, n / 4);
  };
  dots(106, 50, 1, 0, 48);   // top edge, between handles 0 and 1
  dots(100, 56, 0, 1, 28);   // left edge, between handles 0 and 7
  dots(166, 129, 1, 0, 48);  // bottom edge, on the element's last row
  dots(219, 56, 0, 1, 28);   // right edge, on its last column
  // The element itself draws nothing: its inside shows the host.
  EXPECT_EQ(PixelAt(*shot, 160, 90), kSilver);
  EXPECT_EQ(PixelAt(*shot, 105, 56), kSilver);
}

TEST_F(ElementPaint, ScreenShowsOnlyWhatTheStateAllows) {
  struct TCase {
    const char* Name;
    bool Selected, DispOnly;
    bool Outline;
  };
  const TCase cases[] = {
      {"unselected", false, false, false},
      {"selected", true, false, true},
      {"display-only, selected", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestElement* e = NewElement(100, 50, 120, 80);
    e->HasFill = true;
    e->Fill = clBlue;
    e->SetDispOnly(c.DispOnly);
    e->SetSelected(c.Selected);
    ProcessPending();
    auto shot = Render(Host);
    EXPECT_EQ(PixelAt(*shot, 160, 90), 0xFF0000FFu);      // the content
    EXPECT_EQ(PixelAt(*shot, 96, 46) == kBlack, c.Outline);  // handle 0's corner, outside the element
    EXPECT_EQ(PixelAt(*shot, 99, 49), c.Outline ? kWhite : kSilver);  // its inside
    delete e;
    ProcessPending();
  }
}

TEST_F(ElementPaint, NegativeWidthIsPaintedWhereItLies) {
  TTestElement* e = NewElement(100, 50, 50, 40);
  e->HasFill = true;
  e->Fill = clRed;
  e->SetBounds(100, 50, -30, 40);  // covers columns 70..99
  ProcessPending();
  auto shot = Render(Host);
  EXPECT_EQ(PixelAt(*shot, 70, 60), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(*shot, 99, 60), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(*shot, 100, 60), kSilver);
  EXPECT_EQ(PixelAt(*shot, 69, 60), kSilver);
}

}  // namespace
}  // namespace ka::elemtest
