// Seeing and steering in the window: the status line, the flip keys, the exact-size dialog,
// fitting, zooming around the pointer and the selection, the middle-button pan and the context
// menu with every command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/Steer.h"
#include "tests/app/keep_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::PrintTo;

// Fixture for everything below. The using-declarations make the inherited members public because
// the case tables hold lambdas that take a Steer& from outside the class; with protected access
// those tables would not compile. Key with no modifier set means Ctrl is held, so Key('Z') is
// Ctrl+Z while Key('H', {}) is the bare letter.
class Steer : public apptest::KeepFixture {
 public:
  // For the tables' steps and checks.
  using KeepFixture::Key;
  using AppFixture::Load;
  using AppFixture::Container;
  using AppFixture::Dialogs;
  using AppFixture::Dir;
  using AppFixture::Element;
  using AppFixture::ElementPixels;
  using AppFixture::Form;

 protected:
  // A grey AW x AH picture through the load command, as p.bmp.
  void LoadPicture(int AW, int AH) {
    // The status line tests expect this file name back, so renaming it here breaks their expected
    // captions.
    Load(Dir.Write("Images/p.bmp", support::MakeBmp(support::TPicture(AW, AH, 0xFF808080), 24)));
  }
  // A plain element on the container, registered as the load's picture is.
  TkaBaseDragResize* AddPlain(int L, int T, int W, int H) {
    // The form is passed as the owner and no test deletes the element. Its bounds are set
    // directly, so it comes to stand at exactly these coordinates while the zoom is 100.
    auto* e = new TkaBaseDragResize(Form);
    e->SetParent(Container);
    e->SetBounds(L, T, W, H);
    test::ProcessPending();
    return e;
  }
  // Lets pending events run before reading, so the caption reflects the action just made. The text
  // is two lines: the picture's name, with " *" when there is something to save, then its size and
  // the zoom.
  String Status() {
    test::ProcessPending();
    return Form->StatusLine1->Caption();
  }
  // GrabPoint gives a handle's top-left corner; four pixels further in each direction is its
  // middle, where a press is sure to hit it.
  TPoint HandleCentre(TkaBaseDragResize* E, int AIndex) {
    return TPoint(E->GrabPoint(AIndex).X + 4, E->GrabPoint(AIndex).Y + 4);
  }
  // Presses and releases at one point in the container's client coordinates. The scripted dialogs
  // record the menu that opens, and they answer it if a choice was set beforehand.
  void RightClick(int X, int Y) {
    test::MouseDown(Container, X, Y, mbRight);
    test::MouseUp(Container, X, Y, mbRight);
    test::ProcessPending();
  }
};

// ---------------- status line ----------------

TEST_F(Steer, StatusLineSitsRightOfTheSwatch) {
  EXPECT_EQ(Form->StatusLine1->Parent(), Form->Panel1);
  // Bounds takes left, top, width and height, so the right edge is at 480 + 170 = 650.
  EXPECT_EQ(Form->StatusLine1->BoundsRect(), Bounds(480, 2, 170, 30));
  EXPECT_EQ(Status(), "no picture\n100 %");
  // A narrower window takes the room from the status line first.
  Form->SetClientWidth(600);
  test::ProcessPending();
  // With a client width of 600 the right edge is at 480 + 116 = 596, four pixels short of the
  // window's edge. The left edge and the swatch stay where they were; the status line alone gives
  // up the room.
  EXPECT_EQ(Form->StatusLine1->BoundsRect(), Bounds(480, 2, 116, 30));
  EXPECT_EQ(Form->Panel2->BoundsRect(), Bounds(168, 6, 66, 24));
}

// One action on a freshly loaded 40 x 30 picture and the complete caption it must leave, so an
// unwanted change in the name, the mark, the size or the zoom also fails the case.
struct TStatusCase {
  const char* Name;
  std::function<void(Steer&)> Act;
  const char* Expected;
};

class StatusAfter : public Steer, public ::testing::WithParamInterface<TStatusCase> {};

// The caption is checked before the action too, so that a difference afterwards comes from the
// action and not from the load.
TEST_P(StatusAfter, EachKindOfChange) {
  LoadPicture(40, 30);
  ASSERT_EQ(Status(), "p.bmp\n40 × 30 px  100 %");
  GetParam().Act(*this);
  EXPECT_EQ(Status(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusAfter,
    ::testing::Values(
        TStatusCase{"ArrowMove", [](Steer& T) { T.Key(VK_RIGHT, {}); }, "p.bmp *\n40 × 30 px  100 %"},
        TStatusCase{"ArrowResize", [](Steer& T) { T.Key(VK_RIGHT, {ssShift}); }, "p.bmp *\n41 × 30 px  100 %"},
        // The size at zoom 100, whatever the zoom; the zoom alone changes nothing to save.
        TStatusCase{"ZoomIn", [](Steer& T) { T.Key(VK_OEM_PLUS); }, "p.bmp\n40 × 30 px  150 %"},
        TStatusCase{"ZoomOutTwice", [](Steer& T) { T.Key(VK_OEM_MINUS), T.Key(VK_OEM_MINUS); },
                    "p.bmp\n40 × 30 px  50 %"},
        TStatusCase{"Flip", [](Steer& T) { T.Key('H', {}); }, "p.bmp *\n40 × 30 px  100 %"},
        TStatusCase{"FlipUndone", [](Steer& T) { T.Key('H', {}), T.Key('Z'); }, "p.bmp\n40 × 30 px  100 %"},
        TStatusCase{"Deleted", [](Steer& T) { T.Key(VK_DELETE, {}); }, "p.bmp *\n100 %"},
        TStatusCase{"Pasted",
                    [](Steer& T) {
                      // A pasted picture takes the name "clipboard" and starts without the mark,
                      // as a loaded one does.
                      std::unique_ptr<TGPBitmap> b = support::ToGPBitmap(support::TPicture(7, 5, 0xFF102030));
                      test::ClipboardSetImage(*b);
                      T.Key('V');
                    },
                    "clipboard\n7 × 5 px  100 %"},
        TStatusCase{"Saved",
                    [](Steer& T) {
                      // The move comes first so that there is a mark for the save to clear. The
                      // name stays p.bmp although the file written is out.png.
                      T.Key(VK_RIGHT, {});
                      T.Dialogs->AnswerSave(T.Dir.File("out.png"));
                      T.Key('S');
                    },
                    "p.bmp\n40 × 30 px  100 %"}),
    support::CaseName);

// The name follows the picture an undo or redo brings back, through a recolour too.
TEST_F(Steer, StatusLineNamesThePictureUndoBringsBack) {
  Load(Dir.Write("Images/first.bmp", support::MakeBmp(support::TPicture(4, 3, 0xFFFFFFFF), 24)));
  // The recolour is an undo step between the two loads. The first undo below therefore brings back
  // first.bmp recoloured, and the second one brings it back as it was loaded; the name must hold
  // for both.
  ClickSwatch();
  Load(Dir.Write("Images/second.bmp", support::MakeBmp(support::TPicture(6, 5, 0xFF808080), 24)));
  EXPECT_EQ(Status(), "second.bmp\n6 × 5 px  100 %");
  Key('Z');
  EXPECT_EQ(Status(), "first.bmp *\n4 × 3 px  100 %");
  // Unsaved all the same: the file last loaded is the second one.
  Key('Z');
  EXPECT_EQ(Status(), "first.bmp *\n4 × 3 px  100 %");
  Key('Y');
  Key('Y');
  EXPECT_EQ(Status(), "second.bmp\n6 × 5 px  100 %");
  std::unique_ptr<TGPBitmap> b = support::ToGPBitmap(support::TPicture(2, 2, 0xFF00FF00));
  test::ClipboardSetImage(*b);
  Key('V');
  EXPECT_EQ(Status(), "clipboard\n2 × 2 px  100 %");
  Key('Z');
  // The same picture had no mark before the paste. The paste became the state that counts as
  // unmodified, so stepping back behind it now shows the mark.
  EXPECT_EQ(Status(), "second.bmp *\n6 × 5 px  100 %");
}

TEST_F(Steer, StatusLineAfterAFileThatIsNoPicture) {
  LoadPicture(40, 30);
  // Four bytes of text under a .png name: the load command gets as far as decoding, fails there
  // and shows one error box.
  Load(Dir.Write("Images/noise.png", {'n', 'o', 'n', 'e'}));
  ASSERT_EQ(Dialogs->Errors.size(), 1u);
  // The old picture is gone, and the empty element left behind has no size to tell.
  EXPECT_EQ(Status(), "no picture\n100 %");
}

TEST_F(Steer, StatusLineIsLiveDuringAHandleDrag) {
  LoadPicture(40, 30);
  TkaGPResizeImage* e = Element();
  ASSERT_TRUE(e->Selected());
  // Handle 4 is the bottom-right one: dragging it changes width and height together and leaves the
  // top-left corner alone.
  const TPoint h = HandleCentre(e, 4);
  test::MouseDown(Container, h.X, h.Y);
  // The drag adds its offset to the starting size: 40 + 25 = 65 and 30 + 5 = 35. The caption
  // already shows that while the button is down, but without the mark, since the edit is not
  // finished.
  test::MouseMove(Container, h.X + 25, h.Y + 5, {ssLeft});
  EXPECT_EQ(Status(), "p.bmp\n65 × 35 px  100 %");
  // The offset counts from the press, not from the previous move: 40 + 5 = 45, where adding up the
  // moves would give another width.
  test::MouseMove(Container, h.X + 5, h.Y + 5, {ssLeft});
  EXPECT_EQ(Status(), "p.bmp\n45 × 35 px  100 %");
  test::MouseUp(Container, h.X + 5, h.Y + 5);
  // Releasing the button completes the edit, and only now does the mark appear.
  EXPECT_EQ(Status(), "p.bmp *\n45 × 35 px  100 %");
}

TEST_F(Steer, StatusLineElidesALongNameInTheMiddleAndKeepsTheMark) {
  const std::string name = "a_very_long_picture_name_that_does_not_fit_the_line_end.bmp";
  Load(Dir.Write("Images/" + name, support::MakeBmp(support::TPicture(4, 3, 0xFF808080), 24)));
  // The move sets the modified mark, so the shortened line has to find room for " *" as well.
  Key(VK_RIGHT, {});
  const String first = Status().substr(0, Status().find('\n'));
  EXPECT_LE(Form->StatusLine1->TextWidth(first), Form->StatusLine1->Width());
  EXPECT_EQ(first.substr(0, 3), "a_v");
  // The last six characters are the extension, a space and the mark. Shortening in the middle has
  // to keep them, as it keeps the start of the name.
  EXPECT_EQ(first.substr(first.size() - 6), ".bmp *");
  EXPECT_NE(first.find("…"), String::npos);
}

// ---------------- flips ----------------

struct TFlipCase {
  const char* Name;
  uint16_t Key;
  // True expects InverseHolz to change, false InverseVert; the test also checks that the other
  // flag stays as it was.
  bool Horz;
};

class Flips : public Steer, public ::testing::WithParamInterface<TFlipCase> {};

// Follows two elements through two flips and two undos. The first flip concerns one element, the
// second both, and each must add exactly one step to the history however many elements it touches.
TEST_P(Flips, OneAndTwoSelectedInPlaceOneUndoStepEach) {
  const TFlipCase& c = GetParam();
  LoadSubject();
  TkaGPResizeImage* one = Element();
  TkaBaseDragResize* two = AddPlain(100, 50, 30, 20);
  // One selected: only it flips, in its bounds, as a drag past an edge would leave it.
  Container->DeSelectAllCtrls();
  one->SetSelected(true);
  const TRect bounds = one->BoundsRect();
  // Taken after the load and the second element, so the counts below measure the flips alone.
  const int steps = Form->History()->UndoCount();
  Key(c.Key, {});
  EXPECT_EQ(one->BoundsRect(), bounds);
  EXPECT_EQ(one->InverseHolz(), c.Horz);
  EXPECT_EQ(one->InverseVert(), !c.Horz);
  EXPECT_FALSE(two->InverseHolz() || two->InverseVert());
  // The pixels are compared for the left-right case, for which there is a mirrored reference
  // picture; the top-bottom case relies on the flags.
  if (c.Horz) {
    EXPECT_EQ(support::FirstDifference(support::Pixels(*Form->ShownPicture()), apptest::FlippedHorz(apptest::Subject())),
              "");
  }
  EXPECT_EQ(Form->History()->UndoCount(), steps + 1);
  // Both selected: both flip, in one step; undone, both are back.
  Key('A');
  Key(c.Key, {});
  // A flip toggles each element by itself and does not bring the selection to a common state: the
  // first element, flipped before, is back to normal, while the second is now flipped for the
  // first time.
  EXPECT_EQ(one->InverseHolz() || one->InverseVert(), false);
  EXPECT_EQ(two->InverseHolz(), c.Horz);
  EXPECT_EQ(two->InverseVert(), !c.Horz);
  EXPECT_EQ(Form->History()->UndoCount(), steps + 2);
  // One undo takes back the flip of both elements, leaving the first as it was after its own flip.
  // The next undo removes that one too.
  Key('Z');
  EXPECT_EQ(one->InverseHolz(), c.Horz);
  EXPECT_EQ(one->InverseVert(), !c.Horz);
  EXPECT_FALSE(two->InverseHolz() || two->InverseVert());
  Key('Z');
  EXPECT_FALSE(one->InverseHolz() || one->InverseVert());
  EXPECT_EQ(one->BoundsRect(), bounds);
}

INSTANTIATE_TEST_SUITE_P(Keys, Flips, ::testing::Values(TFlipCase{"H", 'H', true}, TFlipCase{"V", 'V', false}),
                         support::CaseName);

TEST_F(Steer, FlipWithNothingSelectedFlipsThePictureAndWithNothingDoesNothing) {
  Key('H', {});
  // With no element on the container the key must not leave an empty step in the history.
  EXPECT_EQ(Form->History()->UndoCount(), 0);
  LoadPicture(40, 30);
  // With the selection cleared, the command falls back to the loaded picture.
  Container->DeSelectAllCtrls();
  Key('V', {});
  EXPECT_TRUE(Element()->InverseVert());
}

// ---------------- exact size ----------------

struct TSizeCase {
  const char* Name;
  // Must be a step that Ctrl++ reaches from 100, such as 150 or 200. The test zooms in until it is
  // reached; a value between two steps overshoots and fails the assertion, and one above the
  // largest step would keep the loop from ending.
  int Zoom;
  int W, H;
  bool Keep;
  TPoint Expected;  // at zoom 100
};

class ExactSize : public Steer, public ::testing::WithParamInterface<TSizeCase> {};

// Answers the dialog at the given zoom, then checks what the dialog was offered, the resulting
// size and that one undo restores the old bounds. The sizes in the dialog are those at zoom 100,
// while BoundsRect is in zoomed pixels, hence the two rectangles kept here.
TEST_P(ExactSize, DialogThroughTheRunnerOneUndoStep) {
  const TSizeCase& c = GetParam();
  LoadPicture(40, 30);
  while (Container->ZoomCurrensValue() < c.Zoom) Key(VK_OEM_PLUS);
  ASSERT_EQ(Container->ZoomCurrensValue(), c.Zoom);
  const TRect before = Element()->BoundsRect();
  const TRect shown = Container->UnzoomedBounds(Element());
  const int steps = Form->History()->UndoCount();
  Dialogs->AnswerSize(c.W, c.H, c.Keep);
  Key('R');
  ASSERT_EQ(Dialogs->SizeRequests.size(), 1u);
  // It opens with the picture's size at zoom 100, as saving would take it, and the box checked.
  EXPECT_EQ(Dialogs->SizeRequests[0].Width, shown.Width());
  EXPECT_EQ(Dialogs->SizeRequests[0].Height, shown.Height());
  EXPECT_TRUE(Dialogs->SizeRequests[0].KeepAspect);
  // Resizing keeps the top-left corner in place, at the current zoom.
  EXPECT_EQ(Element()->Left(), before.Left);
  EXPECT_EQ(Element()->Top(), before.Top);
  const TRect at100 = Container->UnzoomedBounds(Element());
  EXPECT_EQ(TPoint(at100.Width(), at100.Height()), c.Expected);
  EXPECT_EQ(Form->History()->UndoCount(), steps + 1);
  Key('Z');
  EXPECT_EQ(Element()->BoundsRect(), before);
}

// With the aspect kept, the side that changed more in proportion leads. 80 x 31 doubles the width
// but barely changes the height, giving 80 x 60; 41 x 15 halves the height, giving 20 x 15. At
// zoom 150 a width of 33 is 49.5 pixels on the surface, yet the size at zoom 100 must read back as
// exactly 33.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExactSize,
    ::testing::Values(TSizeCase{"Free", 100, 200, 100, false, {200, 100}},
                      // The width changed more: the height follows at 4:3.
                      TSizeCase{"KeepWidthWins", 100, 80, 31, true, {80, 60}},
                      TSizeCase{"KeepHeightWins", 100, 41, 15, true, {20, 15}},
                      TSizeCase{"AtZoom200", 200, 50, 40, false, {50, 40}},
                      TSizeCase{"AtZoom150", 150, 33, 17, false, {33, 17}}),
    support::CaseName);

TEST_F(Steer, ExactSizeCancelledOrUnchangedIsNoStep) {
  LoadPicture(40, 30);
  const int steps = Form->History()->UndoCount();
  Dialogs->CancelSize();
  Key('R');
  // Confirming the size the picture already has opens the dialog like any other request, but must
  // neither add a step nor set the modified state.
  Dialogs->AnswerSize(40, 30, true);
  Key('R');
  EXPECT_EQ(Dialogs->SizeRequests.size(), 2u);
  EXPECT_EQ(Element()->BoundsRect(), Bounds(0, 0, 40, 30));
  EXPECT_EQ(Form->History()->UndoCount(), steps);
  EXPECT_FALSE(Form->Modified());
}

// ---------------- fit ----------------

struct TFitCase {
  const char* Name;
  int ClientW, ClientH;            // the window's client area
  std::vector<TRect> Elements;     // at zoom 100
  std::vector<int> Selected;       // indexes; none: all are fitted
  int Zoom;                        // expected
  bool Fits;                       // else the top-left corner is brought into view
};

class Fit : public Steer, public ::testing::WithParamInterface<TFitCase> {};

// Builds the elements at zoom 100, scrolls them far out of view and presses F. The expected zoom
// is in the table; the checks after it confirm that the result lies inside the view and that the
// next larger step would not.
TEST_P(Fit, LargestStepThatFitsScrolledIntoView) {
  const TFitCase& c = GetParam();
  Form->SetClientWidth(c.ClientW);
  Form->SetClientHeight(c.ClientH);
  test::ProcessPending();
  std::vector<TkaBaseDragResize*> elements;
  for (const TRect& r : c.Elements) elements.push_back(AddPlain(r.Left, r.Top, r.Width(), r.Height()));
  Container->DeSelectAllCtrls();
  for (int i : c.Selected) elements[i]->SetSelected(true);
  // Wherever they were, also out of view after a pan.
  Container->ScrollBy(-5000, 3000);
  Key('F', {});
  EXPECT_EQ(Container->ZoomCurrensValue(), c.Zoom);
  std::vector<TkaBaseDragResize*> fitted;
  for (int i : c.Selected) fitted.push_back(elements[i]);
  // Same rule as the command's: an empty selection stands for all elements.
  if (fitted.empty()) fitted = elements;
  // Measured after the zoom, so this rectangle is in zoomed pixels and can be compared with the
  // view directly.
  const TRect r = EnclosingRect(fitted);
  const TRect view = Container->ClientRect();
  if (c.Fits) {
    // Every handle in view: the handles reach 4 pixels beyond the bounds.
    EXPECT_GE(r.Left - 4, 0);
    EXPECT_GE(r.Top - 4, 0);
    EXPECT_LE(r.Right + 4, view.Right);
    EXPECT_LE(r.Bottom + 4, view.Bottom);
    // And at the next step they would not fit.
    const int next = NextZoomStep(c.Zoom, 1);
    // Scales the rectangle from the current step to the next one and requires that it overflow the
    // view, less 12 pixels, in at least one direction. NextZoomStep returning the same value means
    // there is no larger step. The product is computed in 64 bits so that large bounds cannot
    // overflow it.
    EXPECT_TRUE(next == c.Zoom || int64_t(r.Width()) * next / c.Zoom > view.Width() - 12 ||
                int64_t(r.Height()) * next / c.Zoom > view.Height() - 12);
  } else {
    // Too large even at the expected step, so there is no way to show it whole; its top-left
    // corner goes to the view's margin instead.
    EXPECT_EQ(TPoint(r.Left, r.Top), TPoint(kViewMargin, kViewMargin));
  }
  // A view, not an edit.
  EXPECT_FALSE(Form->Modified());
}

// 2400 x 1500 becomes 600 x 375 at 25 and 1200 x 750 at 50. 4000 x 3000 is still 800 wide at 20,
// more than the 654 pixel window. In TwoSelected the selected pair spans 1200 x 700, shown as 600
// x 350 at 50; the unselected third element lies inside that rectangle.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fit,
    ::testing::Values(TFitCase{"PhotoAtQuarter", 654, 425, {Bounds(0, 0, 2400, 1500)}, {}, 25, true},
                      TFitCase{"TwelveMegapixelsNowhere", 654, 425, {Bounds(0, 0, 4000, 3000)}, {}, 20, false},
                      TFitCase{"SmallWindow", 400, 300, {Bounds(0, 0, 2400, 1500)}, {}, 20, false},
                      TFitCase{"LargeWindow", 1300, 800, {Bounds(0, 0, 2400, 1500)}, {}, 50, true},
                      TFitCase{"SmallPictureMagnified", 654, 425, {Bounds(30, 30, 40, 30)}, {}, 1000, true},
                      TFitCase{"OneOfTwoSelected", 654, 425, {Bounds(0, 0, 40, 30), Bounds(900, 500, 300, 200)}, {1},
                               150, true},
                      TFitCase{"TwoSelected", 654, 425,
                               {Bounds(0, 0, 40, 30), Bounds(900, 500, 300, 200), Bounds(50, 0, 10, 10)}, {0, 1}, 50,
                               true},
                      TFitCase{"NoneSelectedFitsAll", 654, 425, {Bounds(0, 0, 40, 30), Bounds(900, 500, 300, 200)}, {},
                               50, true}),
    support::CaseName);

TEST_F(Steer, FitWithNoElementDoesNothing) {
  Key('F', {});
  EXPECT_EQ(Container->ZoomCurrensValue(), 100);
  EXPECT_EQ(Form->History()->UndoCount(), 0);
}

// ---------------- zoom around a point ----------------

// Where the point that was at AAt on AElement (as a fraction of its size) is now.
struct TAnchor {
  // Fractions rather than pixels, so that they stay valid at any zoom. They may lie outside 0 to
  // 1: for a 400 x 300 picture at the origin, the pointer at 600,350 gives FX = 1.5.
  double FX, FY;
  static TAnchor At(const TkaBaseDragResize* E, TPoint P) {
    // The element must have a width and a height; both are divisors here.
    return {double(P.X - E->Left()) / E->Width(), double(P.Y - E->Top()) / E->Height()};
  }
  // Reverses At with the element's current bounds. With FX = 1.5 and a width of 600 after zooming,
  // the offset is 900, so the left edge has to be at -300 for the point to stay at 600.
  TPoint Now(const TkaBaseDragResize* E) const {
    return TPoint(int(std::lround(E->Left() + FX * E->Width())), int(std::lround(E->Top() + FY * E->Height())));
  }
};

struct TPointCase {
  const char* Name;
  TPoint Pointer;
};

class WheelKeeps : public Steer, public ::testing::WithParamInterface<TPointCase> {};

TEST_P(WheelKeeps, ThePointUnderThePointerAtEachStep) {
  LoadPicture(400, 300);
  TkaGPResizeImage* e = Element();
  const TPoint p = GetParam().Pointer;
  // Taken once, before the first zoom. Each later step is compared with this point and not with
  // the step before it, so small errors that add up are noticed.
  const TAnchor a = TAnchor::At(e, p);
  auto check = [&](int ADelta, int AEnd) {
    // At most 20 notches: if the zoom never arrives at AEnd, the loop ends and the check after it
    // fails instead of the test hanging.
    for (int guard = 0; guard < 20 && Container->ZoomCurrensValue() != AEnd; ++guard) {
      test::MouseWheel(Container, p.X, p.Y, ADelta, {ssCtrl});
      test::ProcessPending();
      const TPoint now = a.Now(e);
      SCOPED_TRACE("zoom " + std::to_string(Container->ZoomCurrensValue()));
      // One pixel of tolerance, because the element's bounds are whole pixels and cannot hit the
      // scaled position exactly.
      EXPECT_LE(std::abs(now.X - p.X), 1);
      EXPECT_LE(std::abs(now.Y - p.Y), 1);
    }
    EXPECT_EQ(Container->ZoomCurrensValue(), AEnd);
  };
  // Up from 100 to 1500, down to 20 and back to 100, so that the steps are crossed in both
  // directions and the drift after the whole round trip is checked as well.
  check(120, 1500);
  check(-120, 20);
  check(120, 100);
}

INSTANTIATE_TEST_SUITE_P(Cases, WheelKeeps,
                         ::testing::Values(TPointCase{"OnThePicture", {123, 77}}, TPointCase{"Corner", {1, 1}},
                                           TPointCase{"BesideThePicture", {600, 350}}),
                         support::CaseName);

TEST_F(Steer, ZoomKeysKeepTheSelectionsCentre) {
  LoadPicture(40, 30);
  TkaBaseDragResize* other = AddPlain(300, 200, 50, 40);
  Container->DeSelectAllCtrls();
  // The selected element is not the loaded picture, which shows that the keys zoom around the
  // selection and not around the picture.
  other->SetSelected(true);
  // The middle of the element at 300,200 with size 50 x 40: 300 + 25 and 200 + 20.
  const TPoint centre(325, 220);
  // Goes through 150, 200, 150, 100 and 67, and the last key returns to 100. The casts give the
  // list one type, which a braced list in a range-for needs; '0' is a char.
  for (uint16_t key : {uint16_t(VK_OEM_PLUS), uint16_t(VK_OEM_PLUS), uint16_t(VK_OEM_MINUS), uint16_t(VK_OEM_MINUS),
                       uint16_t(VK_OEM_MINUS), uint16_t('0')}) {
    Key(key);
    SCOPED_TRACE("zoom " + std::to_string(Container->ZoomCurrensValue()));
    EXPECT_LE(std::abs(other->Left() + other->Width() / 2 - centre.X), 1);
    EXPECT_LE(std::abs(other->Top() + other->Height() / 2 - centre.Y), 1);
  }
}

TEST_F(Steer, MiddleButtonPansTheSurfaceWithoutAnEdit) {
  LoadPicture(40, 30);
  test::MouseDown(Container, 300, 200, mbMiddle);
  test::MouseMove(Container, 250, 260, {ssMiddle});
  test::MouseUp(Container, 250, 260, mbMiddle);
  test::ProcessPending();
  // The picture moves by the pointer's path: 250 - 300 = -50 and 260 - 200 = 60, with its size
  // unchanged.
  EXPECT_EQ(Element()->BoundsRect(), Bounds(-50, 60, 40, 30));
  EXPECT_FALSE(Form->Modified());
  // F brings it back.
  Key('F', {});
  EXPECT_GE(Element()->Left(), 0);
  EXPECT_GE(Element()->Top(), 0);
}

// ---------------- context menu ----------------

const std::vector<std::pair<const char*, const char*>> kMenu = {
    {"Load…", "Ctrl+O"},
    {"Save…", "Ctrl+S"},
    {"Copy", "Ctrl+C"},
    {"Paste", "Ctrl+V"},
    {"-", ""},
    {"Undo", "Ctrl+Z"},
    {"Redo", "Ctrl+Shift+Z"},
    {"-", ""},
    {"Change colour…", ""},
    {"Transparent background", ""},
    {"Flip left-right", "H"},
    {"Flip top-bottom", "V"},
    {"Exact size…", "Ctrl+R"},
    {"Trim", "Ctrl+Shift+X"},
    {"-", ""},
    {"Fit", "F"},
    {"Zoom in", "Ctrl++"},
    {"Zoom out", "Ctrl+−"},
    {"100 %", "Ctrl+0"},
    {"-", ""},
    {"Select all", "Ctrl+A"},
    {"Delete", "Delete"},
};

TEST_F(Steer, ContextMenuListsEveryCommandWithItsKey) {
  LoadPicture(40, 30);
  // On empty space and on the picture alike.
  RightClick(300, 200);
  RightClick(10, 10);
  ASSERT_EQ(Dialogs->PopupItems.size(), 2u);
  for (const auto& items : Dialogs->PopupItems) {
    // Must hold before the loop, which uses the recorded menu's indexes on the expected list.
    ASSERT_EQ(items.size(), kMenu.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].Caption, kMenu[i].first);
      EXPECT_EQ(items[i].ShortCut, kMenu[i].second);
    }
  }
  EXPECT_EQ(Dialogs->PopupMenus[0], Form->PopupMenu1);
  // The menu's position is recorded in screen coordinates, so the click's point is converted
  // before comparing.
  const TPoint screen = Container->ClientToScreen(TPoint(300, 200));
  EXPECT_EQ(Dialogs->PopupPositions[0], screen);
}

TEST_F(Steer, ContextMenuDisablesWhatCannotRun) {
  // Nothing is loaded here, so the entries that need a picture, a selection or a history are
  // expected to be disabled, and so is "100 %", as the zoom is already there.
  RightClick(300, 200);
  ASSERT_EQ(Dialogs->PopupItems.size(), 1u);
  std::vector<std::string> enabled;
  for (const TMenuItem& item : Dialogs->PopupItems[0])
    if (item.Enabled && item.Caption != "-") enabled.push_back(item.Caption);
  EXPECT_EQ(enabled, (std::vector<std::string>{"Load…", "Paste", "Zoom in", "Zoom out"}));
}

// One menu entry, found by its caption. Before prepares the state the command needs and may be
// null; Ran looks for an effect that would not be there if the command had not run.
struct TMenuCase {
  const char* Caption;
  std::function<void(Steer&)> Before;
  std::function<bool(Steer&)> Ran;
};

class MenuEntry : public Steer, public ::testing::WithParamInterface<TMenuCase> {};

TEST_P(MenuEntry, RunsItsCommand) {
  LoadSubject();
  if (GetParam().Before) GetParam().Before(*this);
  // Has to be set before the click: the menu opens and is answered while RightClick is still
  // running.
  Dialogs->ChooseMenuItem(GetParam().Caption);
  RightClick(300, 200);
  ASSERT_EQ(Dialogs->PopupItems.size(), 1u);
  EXPECT_TRUE(GetParam().Ran(*this));
}

// The expected values allow for what LoadSubject has done. It already used the open dialog once,
// so Load makes the second request. Undo and Redo tell themselves apart by the left edge, 0 or 1,
// after a move of one pixel.
INSTANTIATE_TEST_SUITE_P(
    Entries, MenuEntry,
    ::testing::Values(
        TMenuCase{"Load…", nullptr, [](Steer& T) { return T.Dialogs->OpenRequests.size() == 2; }},
        TMenuCase{"Save…", nullptr, [](Steer& T) { return T.Dialogs->SaveRequests.size() == 1; }},
        TMenuCase{"Copy", [](Steer&) { test::ClipboardClear(); },
                  [](Steer&) { return test::ClipboardImage() != nullptr; }},
        TMenuCase{"Paste",
                  [](Steer&) {
                    // The 3 x 2 size differs from the subject's, so a width of 3 proves that the
                    // pasted picture replaced it.
                    std::unique_ptr<TGPBitmap> b = support::ToGPBitmap(support::TPicture(3, 2, 0xFF00FF00));
                    test::ClipboardSetImage(*b);
                  },
                  [](Steer& T) { return T.Element() && T.Element()->Width() == 3; }},
        TMenuCase{"Undo", [](Steer& T) { T.Key(VK_RIGHT, {}); }, [](Steer& T) { return T.Element()->Left() == 0; }},
        TMenuCase{"Redo", [](Steer& T) { T.Key(VK_RIGHT, {}), T.Key('Z'); },
                  [](Steer& T) { return T.Element()->Left() == 1; }},
        TMenuCase{"Change colour…", [](Steer& T) { T.Dialogs->AnswerColor(clRed); },
                  [](Steer& T) { return T.Dialogs->ColorRequests.size() == 1; }},
        TMenuCase{"Transparent background", nullptr,
                  [](Steer& T) { return T.ElementPixels().At(0, 4) == 0x00000000u; }},
        TMenuCase{"Flip left-right", nullptr, [](Steer& T) { return T.Element()->InverseHolz(); }},
        TMenuCase{"Flip top-bottom", nullptr, [](Steer& T) { return T.Element()->InverseVert(); }},
        TMenuCase{"Exact size…", [](Steer& T) { T.Dialogs->AnswerSize(14, 10, true); },
                  [](Steer& T) { return T.Element()->Width() == 14 && T.Element()->Height() == 10; }},
        // One opaque pixel on transparency: trimmed to it.
        TMenuCase{"Trim",
                  [](Steer& T) {
                    support::TPicture pic(6, 4, 0x00000000);
                    pic.At(2, 1) = 0xFF2040C0;
                    T.Load(T.Dir.Write("Images/dot.png", support::MakePng(pic)));
                  },
                  [](Steer& T) { return T.Element()->Width() == 1 && T.Element()->Height() == 1; }},
        TMenuCase{"Fit", nullptr, [](Steer& T) { return T.Container->ZoomCurrensValue() == 1500; }},
        TMenuCase{"Zoom in", nullptr, [](Steer& T) { return T.Container->ZoomCurrensValue() == 150; }},
        TMenuCase{"Zoom out", nullptr, [](Steer& T) { return T.Container->ZoomCurrensValue() == 67; }},
        TMenuCase{"100 %", [](Steer& T) { T.Key(VK_OEM_PLUS); },
                  [](Steer& T) { return T.Container->ZoomCurrensValue() == 100; }},
        TMenuCase{"Select all", [](Steer& T) { T.Container->DeSelectAllCtrls(); },
                  [](Steer& T) { return T.Element()->Selected(); }},
        TMenuCase{"Delete", nullptr, [](Steer& T) { return T.Container->CtrlList()->Count() == 0; }}),
    [](const auto& AInfo) {
      std::string n;
      // GoogleTest accepts letters, digits and underscores in such names, so the rest is dropped:
      // "Exact size…" becomes "Exactsize". The cast matters because the bytes of "…" can be
      // negative as char, which isalnum must not be given.
      for (char c : std::string(AInfo.param.Caption))
        if (std::isalnum(static_cast<unsigned char>(c))) n += c;
      return n.empty() ? std::string("Hundred") : n;
    });

TEST_F(Steer, ShiftF10AndTheMenuKeyOpenTheMenuOverThePicture) {
  LoadPicture(40, 30);
  Key(VK_F10, {ssShift});
  Key(VK_APPS, {});
  ASSERT_EQ(Dialogs->PopupPositions.size(), 2u);
  // The keys have no pointer position to go by, so the menu opens at the centre of the 40 x 30
  // picture.
  for (const TPoint& p : Dialogs->PopupPositions) EXPECT_EQ(p, Container->ClientToScreen(TPoint(20, 15)));
  // F10 alone and the menu key with a modifier are no menu keys.
  Key(VK_F10, {});
  Key(VK_APPS, {ssCtrl});
  EXPECT_EQ(Dialogs->PopupPositions.size(), 2u);
}

// ---------------- keyboard and assistive technology ----------------

TEST_F(Steer, TabReachesTheButtonsTheSwatchAndTheSurfaceInOrder) {
  LoadSubject();
  Form->SetActiveControl(Form->Button1);
  test::ProcessPending();
  ASSERT_EQ(test::FocusedControl(), Form->Button1);
  // The tool bar from left to right, the cut-out's controls after the swatch, then the surface.
  const std::vector<TWinControl*> order = {Form->Button2, Form->Panel2, Form->TrackBar1, Form->ComboBox1, Container,
                                           Form->Button1};
  std::vector<TWinControl*> forward;
  // As many Tabs as there are entries: the last one has to wrap round from the surface to the
  // first button, where the focus started.
  for (size_t i = 0; i < order.size(); ++i) {
    test::RealKeyDown(Form, VK_TAB);
    test::ProcessPending();
    forward.push_back(test::FocusedControl());
  }
  EXPECT_EQ(forward, order);
  std::vector<TWinControl*> back;
  for (size_t i = 0; i < order.size(); ++i) {
    test::RealKeyDown(Form, VK_TAB, {ssShift});
    test::ProcessPending();
    back.push_back(test::FocusedControl());
  }
  // Going back also starts at Button1, the last entry of the order, so that one is skipped at the
  // front and expected at the end, after the wrap.
  std::vector<TWinControl*> reversed(order.rbegin() + 1, order.rend());
  reversed.push_back(Form->Button1);
  EXPECT_EQ(back, reversed);
  // Keys sent to the focused control move the focus the same way, and the form follows it.
  for (TWinControl* next : {static_cast<TWinControl*>(Form->Button2), static_cast<TWinControl*>(Form->Panel2)}) {
    // The backward round ended on Button1, so the next two Tabs must reach Button2 and the swatch.
    // The form's ActiveControl is compared as well, since it has to agree with the real focus.
    test::KeyDown(Form, VK_TAB);
    test::ProcessPending();
    EXPECT_EQ(test::FocusedControl(), next);
    EXPECT_EQ(Form->ActiveControl(), next);
  }
}

struct TSwatchKey {
  const char* Name;
  uint16_t Key;
};

class SwatchKey : public Steer, public ::testing::WithParamInterface<TSwatchKey> {};

TEST_P(SwatchKey, MakesTheBackgroundTransparentAndEscapeGoesBackToTheSurface) {
  LoadSubject();
  Form->SetActiveControl(Form->Button1);
  // Two Tabs from the load button, past the recolour button, reach the swatch; the assertion makes
  // sure of it before the tested key is sent.
  test::RealKeyDown(Form, VK_TAB);
  test::RealKeyDown(Form, VK_TAB);
  test::ProcessPending();
  ASSERT_EQ(test::FocusedControl(), Form->Panel2);
  EXPECT_EQ(Form->ActiveControl(), Form->Panel2);
  test::RealKeyDown(Form, GetParam().Key);
  test::ProcessPending();
  // A pixel of the subject's background, fully transparent once the swatch's command has run.
  EXPECT_EQ(ElementPixels().At(0, 4), 0x00000000u);
  test::RealKeyDown(Form, VK_ESCAPE);
  test::ProcessPending();
  EXPECT_EQ(test::FocusedControl(), Container);
  // The arrow keys work on the picture again.
  ExpectArrowsMoveThePicture();
}

INSTANTIATE_TEST_SUITE_P(Keys, SwatchKey,
                         ::testing::Values(TSwatchKey{"Space", VK_SPACE}, TSwatchKey{"Enter", VK_RETURN}),
                         support::CaseName);

TEST_F(Steer, EscapeFromEachToolBarControlReturnsToTheSurface) {
  for (TWinControl* c : {static_cast<TWinControl*>(Form->Button1), static_cast<TWinControl*>(Form->Button2),
                         static_cast<TWinControl*>(Form->Panel2), static_cast<TWinControl*>(Form->TrackBar1),
                         static_cast<TWinControl*>(Form->ComboBox1)}) {
    Form->SetActiveControl(c);
    // The focus change has to take effect before Escape is sent, so that the key goes to the
    // control being tested.
    test::ProcessPending();
    test::RealKeyDown(Form, VK_ESCAPE);
    test::ProcessPending();
    EXPECT_EQ(test::FocusedControl(), Container);
  }
}

struct TAccessibleCase {
  const char* Name;
  // A function of the form rather than a pointer, because the table is built before any test has
  // created its window.
  std::function<TWinControl*(TForm1*)> Control;
  const char* Role;
  const char* AccessibleName;
  // True requires some description; false leaves the description unchecked. Press, in contrast, is
  // compared both ways, so a control that should not offer the action fails if it does.
  bool Described;
  bool Press;
};

class AccessibleTree : public Steer, public ::testing::WithParamInterface<TAccessibleCase> {};

TEST_P(AccessibleTree, RolesNamesDescriptionsAndActions) {
  const TAccessibleCase& c = GetParam();
  TWinControl* control = c.Control(Form);
  const test::TAccessibleInfo info = test::Accessible(control);
  ASSERT_TRUE(info.Exists);
  EXPECT_EQ(info.Role, c.Role);
  EXPECT_EQ(info.Name, c.AccessibleName);
  if (c.Described) {
    EXPECT_FALSE(info.Description.empty());
  }
  const bool press = std::find(info.Actions.begin(), info.Actions.end(), "Press") != info.Actions.end();
  EXPECT_EQ(press, c.Press);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, AccessibleTree,
    ::testing::Values(
        TAccessibleCase{"Window", [](TForm1* F) -> TWinControl* { return F; }, "Window", "Form1", false, false},
        TAccessibleCase{"LoadButton", [](TForm1* F) -> TWinControl* { return F->Button1; }, "Button", "読み込み", true,
                        true},
        TAccessibleCase{"RecolourButton", [](TForm1* F) -> TWinControl* { return F->Button2; }, "Button", "色変更",
                        true, true},
        TAccessibleCase{"Swatch", [](TForm1* F) -> TWinControl* { return F->Panel2; }, "Button",
                        "Transparent background", true, true},
        TAccessibleCase{"StatusLine", [](TForm1* F) -> TWinControl* { return F->StatusLine1; }, "StaticText", "Status",
                        true, false},
        TAccessibleCase{"Surface", [](TForm1* F) -> TWinControl* { return F->BackCtrl(); }, "Canvas",
                        "Picture surface", true, false}),
    support::CaseName);

TEST_F(Steer, SwatchPressActionMakesTheBackgroundTransparent) {
  LoadSubject();
  EXPECT_EQ(test::Accessible(Form->Panel2).Description, "Make the background transparent");
  // Runs the action through the accessibility interface, with no key or mouse event, and must have
  // the same effect as a click on the swatch.
  ASSERT_TRUE(test::AccessibleAction(Form->Panel2, "Press"));
  test::ProcessPending();
  EXPECT_EQ(ElementPixels().At(0, 4), 0x00000000u);
  // The window's children as a screen reader finds them: the tool bar and the surface.
  std::vector<std::string> roles;
  for (const test::TAccessibleInfo& i : test::AccessibleChildren(Form)) roles.push_back(i.Role);
  EXPECT_NE(std::find(roles.begin(), roles.end(), "Canvas"), roles.end());
}

}  // namespace
}  // namespace ka
