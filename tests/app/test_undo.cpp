// Undo and redo: every kind of change a user makes is one step that Ctrl+Z takes back exactly,
// down to the pixels on the screen, and Ctrl+Shift+Z or Ctrl+Y brings back; arrow presses in a
// row join, a new change drops what was undone, a drag in progress is left alone, and pictures
// kept only for undoing stay inside a budget.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/keep_test_util.h"
#include "tests/support/names.h"

namespace ka {
namespace {

using apptest::PrintTo;
using support::FirstDifference;
using support::TPicture;

// 40 x 30, every pixel different but the white bottom row, so a recolour, a mirror and a
// resize all show.
TPicture Photo(uint32_t ATint = 0) {
  TPicture p(40, 30);
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 40; ++x) p.At(x, y) = 0xFF000000u | uint32_t(6 * x) << 16 | uint32_t(8 * y) << 8 | (ATint & 0xFF);
  return p;
}

// What a user can see of the state, and what the history must give back.
struct TElementView {
  TRect Bounds;
  bool InverseHolz = false, InverseVert = false, Selected = false;
  int Stack = 0;  // place among the container's children
  TPicture Pixels;
  bool operator==(const TElementView& B) const {
    return Bounds == B.Bounds && InverseHolz == B.InverseHolz && InverseVert == B.InverseVert &&
           Selected == B.Selected && Stack == B.Stack && FirstDifference(Pixels, B.Pixels).empty();
  }
};
struct TView {
  std::vector<TElementView> Elements;  // in list order
  int Zoom = 100;
  TPicture Screen;
};

// The first difference between two views, empty when there is none.
std::string Difference(const TView& A, const TView& B) {
  std::ostringstream out;
  if (A.Zoom != B.Zoom) out << "zoom " << A.Zoom << " vs " << B.Zoom;
  if (A.Elements.size() != B.Elements.size()) out << " elements " << A.Elements.size() << " vs " << B.Elements.size();
  for (size_t i = 0; i < A.Elements.size() && i < B.Elements.size(); ++i) {
    const TElementView& a = A.Elements[i];
    const TElementView& b = B.Elements[i];
    if (a == b) continue;
    out << " element " << i << ": bounds " << a.Bounds.Left << "," << a.Bounds.Top << " " << a.Bounds.Width() << "x"
        << a.Bounds.Height() << " vs " << b.Bounds.Left << "," << b.Bounds.Top << " " << b.Bounds.Width() << "x"
        << b.Bounds.Height() << ", mirror " << a.InverseHolz << a.InverseVert << " vs " << b.InverseHolz
        << b.InverseVert << ", selected " << a.Selected << " vs " << b.Selected << ", stack " << a.Stack << " vs "
        << b.Stack << ", pixels " << FirstDifference(a.Pixels, b.Pixels);
    break;
  }
  if (out.str().empty()) {
    const std::string screen = FirstDifference(A.Screen, B.Screen);
    if (!screen.empty()) out << "screen: " << screen;
  }
  return out.str();
}

// The steps below are tables of functions on the fixture, so its helpers are public.
class Undo : public apptest::KeepFixture {
 public:
  using KeepFixture::Container;
  using KeepFixture::Dialogs;
  using KeepFixture::Dir;
  using KeepFixture::Form;
  using KeepFixture::Key;

 protected:
  void SetUp() override {
    KeepFixture::SetUp();
    History = Form->History();
    ASSERT_NE(History, nullptr);
  }

  TView Take() {
    test::ProcessPending();
    TView v;
    v.Zoom = Container->ZoomCurrensValue();
    TkaCtrlList* list = Container->CtrlList();
    for (int i = 0; i < list->Count(); ++i) {
      TkaBaseDragResize* e = list->Items(i);
      v.Elements.push_back({e->BoundsRect(), e->InverseHolz(), e->InverseVert(), e->Selected(),
                            Container->IndexOfControl(e), ElementPixels(i)});
    }
    // As the screen shows it after the repaints asked for, so that a missing repaint shows too.
    std::unique_ptr<TGPBitmap> shown = test::Shown(Container);
    v.Screen = shown ? support::Pixels(*shown) : support::Pixels(*test::Render(Container));
    return v;
  }

 public:
  std::string LoadPhoto(const char* AName = "photo.png", uint32_t ATint = 0) {
    const std::string path = Dir.Write(std::string("Images/") + AName, support::MakePng(Photo(ATint)));
    Load(path);
    return path;
  }
  // A second picture element beside the first, as a host program could add one.
  TkaGPResizeImage* AddSecond(int ALeft = 60) {
    auto* e = new TkaGPResizeImage(Form);
    e->SetParent(Container);
    e->SetInverseDisp(true);
    e->LoadFromFile(Dir.Write("second.png", support::MakePng(Photo(0x80))));
    e->SetBounds(ALeft, 10, 40, 30);
    test::ProcessPending();
    return e;
  }
  void UndoKey() { Key('Z'); }
  void RedoKey() { Key('Z', TShiftState{ssCtrl, ssShift}); }

  TUndoHistory* History = nullptr;
};

// ---- every kind of step ----

struct TStepCase {
  const char* Name;
  // Makes the start state (the photo is loaded and selected), then the step.
  std::function<void(Undo&)> Prepare;
  std::function<void(Undo&)> Step;
};

class UndoStep : public Undo, public ::testing::WithParamInterface<TStepCase> {};

TEST_P(UndoStep, UndoGivesBackTheStateBeforeAndRedoTheStateAfter) {
  LoadPhoto();
  if (GetParam().Prepare) GetParam().Prepare(*this);
  const TView before = Take();
  const int steps = History->UndoCount();
  GetParam().Step(*this);
  const TView after = Take();
  ASSERT_NE(Difference(after, before), "") << "the step changed nothing";
  ASSERT_EQ(History->UndoCount(), steps + 1);

  UndoKey();
  EXPECT_EQ(Difference(Take(), before), "");
  EXPECT_EQ(History->RedoCount(), 1);
  RedoKey();
  EXPECT_EQ(Difference(Take(), after), "");
  // Once more both ways, with Ctrl+Y for the redo.
  UndoKey();
  EXPECT_EQ(Difference(Take(), before), "");
  Key('Y');
  EXPECT_EQ(Difference(Take(), after), "");
  EXPECT_EQ(History->RedoCount(), 0);
}

void DragFrom(Undo& U, TPoint AFrom, TPoint ATo, TShiftState AShift = {}) {
  test::Drag(U.Container, AFrom, ATo, 4, AShift);
}

const TStepCase kStepCases[] = {
    {"MoveByDrag", nullptr, [](Undo& U) { DragFrom(U, {20, 15}, {63, 41}); }},
    {"ResizeByCornerHandle", nullptr, [](Undo& U) { DragFrom(U, {40, 30}, {71, 52}); }},
    // The left handle past the right edge: the picture sits at the container's left side.
    {"MirrorByDraggingAnEdgePastTheOther", nullptr, [](Undo& U) { DragFrom(U, {1, 15}, {60, 15}); }},
    {"MirrorBothWays", nullptr, [](Undo& U) { DragFrom(U, {1, 1}, {60, 50}); }},
    {"ZoomedMoveSnaps",
     [](Undo& U) {
       U.Key(VK_OEM_PLUS);
       U.Key(VK_OEM_PLUS);
     },
     [](Undo& U) { DragFrom(U, {30, 20}, {75, 47}); }},
    {"GroupDrag",
     [](Undo& U) {
       U.AddSecond();
       // A Ctrl rectangle over both makes a group.
       DragFrom(U, {150, 60}, {2, 2}, {ssCtrl});
       ASSERT_EQ(U.Container->CtrlList()->SelCount(), 2);
     },
     [](Undo& U) { DragFrom(U, {70, 20}, {90, 50}); }},
    {"Arrow", nullptr, [](Undo& U) { U.Key(VK_RIGHT, {}); }},
    {"ShiftArrow", nullptr, [](Undo& U) { U.Key(VK_DOWN, {ssShift}); }},
    {"RecolourByTheDialog", nullptr,
     [](Undo& U) {
       U.Dialogs->AnswerColor(clRed);
       test::Click(U.Form->Button2, 10, 10);
     }},
    {"SwatchAfterAMirror", [](Undo& U) { DragFrom(U, {1, 15}, {60, 15}); },
     [](Undo& U) { test::Click(U.Form->Panel2, 10, 8); }},
    {"LoadOverTwoPictures",
     [](Undo& U) {
       U.AddSecond();
       U.Container->CtrlList()->Items(0)->SetSelected(true);
     },
     [](Undo& U) { U.LoadPhoto("other.png", 0x40); }},
    {"PasteAnImage", nullptr,
     [](Undo& U) {
       test::ClipboardSetImage(*support::ToGPBitmap(Photo(0x20)));
       U.Key('V');
     }},
    {"Drop", nullptr,
     [](Undo& U) { test::DropFiles(U.Container, {U.Dir.Write("dropped.png", support::MakePng(Photo(0x30)))}, 50, 50); }},
    {"OpenFromTheCommandLine", nullptr,
     [](Undo& U) { U.Form->OpenWhenShown(U.Dir.Write("named.png", support::MakePng(Photo(0x50)))); }},
    {"LoadOfAFileThatCannotBeRead", nullptr, [](Undo& U) {
       U.Dialogs->AnswerOpen(U.Dir.File("Images/missing.png"));
       test::Click(U.Form->Button1, 10, 10);
       test::ProcessPending();
       ASSERT_EQ(U.Dialogs->Errors.size(), 1u);
       U.Dialogs->Errors.clear();
     }},
    {"DeleteTheSelection", [](Undo& U) { U.AddSecond(); }, [](Undo& U) { U.Key(VK_DELETE, {}); }},
    {"ZoomInByKey", nullptr, [](Undo& U) { U.Key(VK_OEM_PLUS); }},
    {"ZoomOutByWheel", nullptr, [](Undo& U) { test::MouseWheel(U.Container, 30, 30, -120, {ssCtrl}); }},
    {"BackToOneToOne", [](Undo& U) { U.Key(VK_OEM_PLUS); }, [](Undo& U) { U.Key('0'); }},
    {"EscapeEndsADragWhereItIs", nullptr,
     [](Undo& U) {
       test::MouseDown(U.Container, 20, 15);
       test::MouseMove(U.Container, 33, 27);
       U.Key(VK_ESCAPE, {});
       test::MouseUp(U.Container, 33, 27);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, UndoStep, ::testing::ValuesIn(kStepCases),
                         support::CaseName);

// ---- what makes no step, and the order of steps ----

TEST_F(Undo, ClicksAndSelectionChangesAreNoSteps) {
  LoadPhoto();
  const int steps = History->UndoCount();
  test::Click(Container, 20, 15);   // on the picture
  test::Click(Container, 200, 150);  // on bare space: deselects
  Key('A');                          // selects all
  test::Drag(Container, {200, 150}, {2, 2}, 3, {ssCtrl});  // a rectangle
  EXPECT_EQ(History->UndoCount(), steps);
}

TEST_F(Undo, EmptyHistoryChangesNothing) {
  const TView empty = Take();
  UndoKey();
  RedoKey();
  Key('Y');
  EXPECT_EQ(Difference(Take(), empty), "");
  LoadPhoto();
  const TView loaded = Take();
  RedoKey();
  EXPECT_EQ(Difference(Take(), loaded), "");
  // Back to the empty surface, and no further.
  UndoKey();
  EXPECT_EQ(Difference(Take(), empty), "");
  UndoKey();
  EXPECT_EQ(Difference(Take(), empty), "");
}

TEST_F(Undo, UndoRightAfterALoadTakesThePictureOnItsWay) {
  // Ctrl+Z before the loop has run: the new picture's registration is still posted.
  Form->OpenFile(Dir.Write("Images/p.png", support::MakePng(Photo())));
  ASSERT_EQ(Container->CtrlList()->Count(), 0);
  test::KeyDown(Form, 'Z', {ssCtrl});
  test::ProcessPending();
  EXPECT_EQ(Container->CtrlList()->Count(), 0);
  int elements = 0;
  for (TGraphicControl* c : Container->GraphicControls()) elements += dynamic_cast<TkaBaseDragResize*>(c) != nullptr;
  EXPECT_EQ(elements, 0);
  RedoKey();
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  EXPECT_TRUE(Container->CtrlList()->Items(0)->Selected());
  EXPECT_EQ(FirstDifference(ElementPixels(), Photo()), "");
}

TEST_F(Undo, StepsComeBackInOrderAndANewChangeDropsTheRedo) {
  LoadPhoto();
  const TView loaded = Take();
  test::Drag(Container, {20, 15}, {50, 35}, 3);
  const TView moved = Take();
  Key(VK_OEM_PLUS);
  const TView zoomed = Take();
  UndoKey();
  EXPECT_EQ(Difference(Take(), moved), "");
  UndoKey();
  EXPECT_EQ(Difference(Take(), loaded), "");
  RedoKey();
  EXPECT_EQ(Difference(Take(), moved), "");
  // A new change: the zoom step cannot come back any more.
  Key(VK_LEFT, {});
  EXPECT_EQ(History->RedoCount(), 0);
  const TView nudged = Take();
  RedoKey();
  EXPECT_EQ(Difference(Take(), nudged), "");
  UndoKey();
  EXPECT_EQ(Difference(Take(), moved), "");
  EXPECT_NE(Difference(moved, zoomed), "");
}

TEST_F(Undo, MoveUndoneKeepsTheElementItself) {
  LoadPhoto();
  TkaBaseDragResize* element = Container->CtrlList()->Items(0);
  test::Drag(Container, {20, 15}, {50, 35}, 3);
  UndoKey();
  // A move undone keeps the element the caller holds.
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  EXPECT_EQ(Container->CtrlList()->Items(0), element);
  EXPECT_EQ(element->Left(), 0);
}

TEST_F(Undo, StackingAndListOrderComeBackAfterADeletion) {
  LoadPhoto();
  AddSecond(20);  // overlaps the first
  Container->SendToBackCtrl(1);  // the second goes under the first, first in the list
  Key('A');
  const TView before = Take();
  ASSERT_LT(before.Elements[0].Stack, before.Elements[1].Stack);
  Key(VK_DELETE, {});
  ASSERT_EQ(Container->CtrlList()->Count(), 0);
  UndoKey();
  EXPECT_EQ(Difference(Take(), before), "");
  // Made again, they are a group as before: a press on one drags both.
  test::Drag(Container, {30, 20}, {40, 30}, 2);
  EXPECT_EQ(Container->CtrlList()->Items(0)->Left(), 30);
  EXPECT_EQ(Container->CtrlList()->Items(1)->Left(), 10);
}

TEST_F(Undo, DeletionUndoneGivesBackTheElementsThemselves) {
  LoadPhoto();
  TkaBaseDragResize* first = Container->CtrlList()->Items(0);
  TkaGPResizeImage* second = AddSecond();
  Key('A');
  Key(VK_DELETE, {});
  UndoKey();
  ASSERT_EQ(Container->CtrlList()->Count(), 2);
  EXPECT_EQ(Container->CtrlList()->Items(0), first);
  EXPECT_EQ(Container->CtrlList()->Items(1), second);
}

TEST_F(Undo, ElementMadeAgainGoesBackUnderTheOneAboveIt) {
  LoadPhoto();
  AddSecond(20);  // above the first, overlapping it
  test::Click(Container, 5, 5);  // the first alone
  const TView before = Take();
  Key(VK_DELETE, {});
  ASSERT_EQ(Container->CtrlList()->Count(), 1);
  UndoKey();
  EXPECT_EQ(Difference(Take(), before), "");
}

// ---- arrows in a row ----

class UndoNudges : public Undo {
 public:
  void SetUp() override {
    Undo::SetUp();
    History->SetClock([this] { return Now; });
    LoadPhoto();
    Start = Take();
    Steps = History->UndoCount();
  }
  void Press(uint16_t AKey, TShiftState AShift = {}, int64_t AAfterMs = 100) {
    Now += AAfterMs;
    Key(AKey, AShift);
  }
  int64_t Now = 5000;
  TView Start;
  int Steps = 0;
};

TEST_F(UndoNudges, PressesOfOneKeyInARowAreOneStep) {
  for (int i = 0; i < 5; ++i) Press(VK_RIGHT, {}, 900);
  EXPECT_EQ(Container->CtrlList()->Items(0)->Left(), 5);
  EXPECT_EQ(History->UndoCount(), Steps + 1);
  UndoKey();
  EXPECT_EQ(Difference(Take(), Start), "");
  RedoKey();
  EXPECT_EQ(Container->CtrlList()->Items(0)->Left(), 5);
}

struct TBreakCase {
  const char* Name;
  std::function<void(UndoNudges&)> Between;
  int Steps;  // after Right, the break, Right
};

class NudgeBreak : public UndoNudges, public ::testing::WithParamInterface<TBreakCase> {};

TEST_P(NudgeBreak, StartsANewStep) {
  Press(VK_RIGHT);
  GetParam().Between(*this);
  Press(VK_RIGHT);
  EXPECT_EQ(History->UndoCount() - Steps, GetParam().Steps);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NudgeBreak,
    ::testing::Values(TBreakCase{"MoreThanASecond", [](UndoNudges& U) { U.Now += 1001; }, 2},
                      TBreakCase{"JustASecond", [](UndoNudges& U) { U.Now += 900; }, 1},
                      TBreakCase{"AnotherKey", [](UndoNudges& U) { U.Press(VK_DOWN); }, 3},
                      TBreakCase{"ShiftOfTheSameKey", [](UndoNudges& U) { U.Press(VK_RIGHT, {ssShift}); }, 3},
                      TBreakCase{"AClick", [](UndoNudges& U) { test::Click(U.Container, 20, 15); }, 2},
                      TBreakCase{"AnUndoAndRedo",
                                 [](UndoNudges& U) {
                                   U.Key('Z');
                                   U.Key('Y');
                                 },
                                 2}),
    support::CaseName);

// ---- a drag in progress ----

TEST_F(Undo, UndoAndRedoDuringADragDoNothing) {
  LoadPhoto();
  Key(VK_RIGHT, {});
  UndoKey();
  ASSERT_EQ(History->RedoCount(), 1);
  test::MouseDown(Container, 20, 15);
  test::MouseMove(Container, 40, 25);
  test::ProcessPending();
  TkaBaseDragResize* e = Container->CtrlList()->Items(0);
  const TRect dragged = e->BoundsRect();
  UndoKey();
  RedoKey();
  Key('Y');
  EXPECT_EQ(e->BoundsRect(), dragged);
  EXPECT_EQ(History->RedoCount(), 1);
  test::MouseMove(Container, 45, 30);
  test::MouseUp(Container, 45, 30);
  test::ProcessPending();
  // The drag was a change: the redo is gone, and the drag is the step undone.
  EXPECT_EQ(History->RedoCount(), 0);
  UndoKey();
  EXPECT_EQ(e->BoundsRect(), TRect(0, 0, 40, 30));
}

TEST_F(Undo, RubberBandInProgressIsADragToo) {
  LoadPhoto();
  Key(VK_RIGHT, {});
  test::MouseDown(Container, 200, 150, mbLeft, {ssCtrl});
  test::MouseMove(Container, 150, 100, {ssCtrl});
  UndoKey();
  EXPECT_EQ(Container->CtrlList()->Items(0)->Left(), 1);
  test::MouseUp(Container, 150, 100, mbLeft, {ssCtrl});
  UndoKey();
  EXPECT_EQ(Container->CtrlList()->Items(0)->Left(), 0);
}

// ---- recolour ----

TEST_F(Undo, RecolourUndoneThenAnotherRecolourByTheDialog) {
  LoadPhoto();
  const TPicture original = ElementPixels();
  ClickRecolourWith(clRed);
  EXPECT_EQ(FirstDifference(ElementPixels(), apptest::Replaced(original, 0xFFFFFFFF, 0xFFFF0000)), "");
  UndoKey();
  EXPECT_EQ(FirstDifference(ElementPixels(), original), "");
  ClickRecolourWith(clBlue);
  EXPECT_EQ(FirstDifference(ElementPixels(), apptest::Replaced(original, 0xFFFFFFFF, 0xFF0000FF)), "");
  EXPECT_EQ(History->RedoCount(), 0);
  UndoKey();
  EXPECT_EQ(FirstDifference(ElementPixels(), original), "");
}

TEST_F(Undo, CancelledColourDialogIsNoStep) {
  LoadPhoto();
  const int steps = History->UndoCount();
  Dialogs->CancelColor();
  ClickRecolour();
  EXPECT_EQ(History->UndoCount(), steps);
}

TEST_F(Undo, PicturesAreSharedNotCopied) {
  LoadPhoto();
  const uint64_t allocated = test::PixelBytesAllocated();
  Key(VK_RIGHT, {});
  test::Drag(Container, {20, 15}, {50, 35}, 3);
  UndoKey();
  UndoKey();
  RedoKey();
  EXPECT_EQ(test::PixelBytesAllocated(), allocated);
  EXPECT_EQ(History->KeptPictures(), 0);
}

// ---- the budget ----

TEST_F(Undo, OldestStepsGoWhenTheBudgetIsPassed) {
  LoadPhoto("a.png", 1);
  // Pixels and file bytes, the same for every photo: room for two kept, not three.
  const uint64_t photo = Element()->SharedPicture()->Bytes();
  ASSERT_GT(photo, 40u * 30u * 4u);
  History->SetBudget(photo * 5 / 2);
  LoadPhoto("b.png", 2);
  LoadPhoto("c.png", 3);
  ASSERT_EQ(History->KeptPictures(), 2);
  LoadPhoto("d.png", 4);
  EXPECT_EQ(History->KeptPictures(), 2);
  EXPECT_EQ(History->KeptBytes(), 2 * photo);
  // c and b come back; a and the empty surface before it are gone.
  UndoKey();
  UndoKey();
  EXPECT_EQ(FirstDifference(ElementPixels(), Photo(2)), "");
  UndoKey();
  EXPECT_EQ(FirstDifference(ElementPixels(), Photo(2)), "");
}

TEST_F(Undo, StepOverTheBudgetClearsTheHistory) {
  LoadPhoto("a.png", 1);
  Key(VK_RIGHT, {});
  History->SetBudget(1000);  // less than one photo
  LoadPhoto("b.png", 2);
  EXPECT_EQ(History->UndoCount(), 0);
  EXPECT_EQ(History->KeptPictures(), 0);
  // The load itself went through, and what comes next is undone as usual.
  EXPECT_EQ(FirstDifference(ElementPixels(), Photo(2)), "");
  Key(VK_RIGHT, {});
  UndoKey();
  EXPECT_EQ(Container->CtrlList()->Items(0)->Left(), 0);
}

// A small picture drawn on the window gets a premultiplied copy; the budget counts it too.
TEST_F(Undo, BudgetCountsTheCopyADrawingKeeps) {
  LoadPhoto("a.png", 1);
  test::Render(Container);
  const uint64_t pixels = 40u * 30u * 4u;
  const uint64_t held = Element()->SharedPicture()->Bytes();
  EXPECT_GE(held, 2 * pixels);
  LoadPhoto("b.png", 2);
  EXPECT_EQ(History->KeptBytes(), held);
}

TEST_F(UndoNudges, AtMostAThousandStepsTheOldestGoingFirst) {
  const int total = TUndoHistory::kMaxSteps + 5;
  // Far enough apart that every press is a step of its own.
  for (int i = 0; i < total; ++i) Press(i < 5 ? VK_RIGHT : (i % 2 ? VK_DOWN : VK_UP), {}, 2000);
  EXPECT_EQ(History->UndoCount(), TUndoHistory::kMaxSteps);
  while (History->UndoCount() > 0) UndoKey();
  // The five oldest presses, to the right, can no longer be undone.
  EXPECT_EQ(Container->CtrlList()->Items(0)->Left(), 5);
  EXPECT_EQ(Container->CtrlList()->Items(0)->Top(), 0);
}

}  // namespace
}  // namespace ka
