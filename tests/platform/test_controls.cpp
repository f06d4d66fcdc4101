// The framework mechanisms the components rely on: ownership, stacking, hit-test order, capture,
// posted-message order, paint order and clipping, no-op changes, alignment, focus and keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/testing/TestDriver.h"

using namespace ka;

namespace {

// Points at the log of the running test and is null in between, so that controls can record
// without knowing the test. Whoever sets it must reset it before the vector goes away.
std::vector<std::string>* GLog = nullptr;

void Record(const std::string& s) {
  if (GLog) GLog->push_back(s);
}

// A graphic control that logs what reaches it and fills its area with a colour.
class TProbe : public TGraphicControl {
 public:
  TProbe(TComponent* AOwner, std::string AName, TColor AColor = clRed)
      : TGraphicControl(AOwner), FName(std::move(AName)), FColor(AColor) {}
  ~TProbe() override { Record("free " + FName); }
  bool Refuse = false;
  // A refusing probe answers the hit test with 0 and skips the inherited handling, so the search
  // goes on to the control below it.
  void WndProc(TMessage& Message) override {
    if (Message.Msg == CM_HITTEST && Refuse) {
      Message.Result = 0;
      return;
    }
    TGraphicControl::WndProc(Message);
  }
  // The inherited method comes first and runs the OnMouseDown handler, so what a handler records
  // stands before this entry. If the handler throws, the entry is not written at all. Both facts
  // are used by tests below.
  void MouseDown(TMouseButton B, TShiftState S, int X, int Y) override {
    TGraphicControl::MouseDown(B, S, X, Y);
    Record(FName + " down " + std::to_string(X) + "," + std::to_string(Y));
  }
  void MouseMove(TShiftState S, int X, int Y) override {
    TGraphicControl::MouseMove(S, X, Y);
    Record(FName + " move " + std::to_string(X) + "," + std::to_string(Y));
  }
  void MouseUp(TMouseButton B, TShiftState S, int X, int Y) override {
    TGraphicControl::MouseUp(B, S, X, Y);
    Record(FName + " up " + std::to_string(X) + "," + std::to_string(Y));
  }
  void Paint() override {
    Record("paint " + FName);
    // Kept in the control's own coordinates, so an unobstructed 40 x 40 probe sees 0,0,40,40
    // wherever it stands in the host.
    TRect clip = Canvas()->ClipRect();
    LastClip = clip;
    Canvas()->Brush().SetColor(FColor);
    // Deliberately larger than the control: the clip must hold it in.
    Canvas()->FillRect(TRect(-50, -50, 500, 500));
  }
  TRect LastClip;

 private:
  std::string FName;
  TColor FColor;
};

// A windowed host that logs its own input and the messages it is sent.
class THost : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Counted from WM_APP, the start of the range left to applications, so it does not collide with
  // system messages.
  static constexpr uint32_t WM_TEST = WM_APP + 77;
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_TEST) {
      // Logged before the callback runs, so messages delivered by a pump inside the callback
      // appear after this one.
      Record("msg " + std::to_string(Message.WParam));
      if (OnTestMessage) OnTestMessage(Message.WParam);
      return;
    }
    TCustomControl::WndProc(Message);
  }
  void MouseDown(TMouseButton B, TShiftState S, int X, int Y) override {
    TCustomControl::MouseDown(B, S, X, Y);
    Record("host down " + std::to_string(X) + "," + std::to_string(Y));
  }
  void MouseMove(TShiftState S, int X, int Y) override {
    TCustomControl::MouseMove(S, X, Y);
    Record("host move " + std::to_string(X) + "," + std::to_string(Y));
  }
  void MouseUp(TMouseButton B, TShiftState S, int X, int Y) override {
    TCustomControl::MouseUp(B, S, X, Y);
    Record("host up " + std::to_string(X) + "," + std::to_string(Y));
  }
  // Paints white and records nothing, so the paint entries in a log come from probes alone and
  // uncovered pixels are known to be white.
  void Paint() override {
    Canvas()->Brush().SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
  }
  std::function<void(WPARAM)> OnTestMessage;
};

// Gives each test a shown form of 300 x 200 with one host that covers its client area, so host and
// form client coordinates are the same. The form owns the host and, in most tests, the probes too.
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GLog = &Log;
    Form = new TForm(nullptr);
    Form->SetClientWidth(300);
    Form->SetClientHeight(200);
    Host = new THost(Form);
    Host->SetParent(Form);
    Host->SetBounds(0, 0, 300, 200);
    Form->Show();
    // Showing the form queues paints and other messages. They are delivered here and the log is
    // cleared, so a test starts with an empty one.
    test::ProcessPending();
    Log.clear();
  }
  void TearDown() override {
    // Freed while GLog still points at the log, because probes record their own destruction.
    delete Form;
    GLog = nullptr;
  }
  std::vector<std::string> Log;
  TForm* Form = nullptr;
  THost* Host = nullptr;
};

TEST(Components, OwnerFreesOwnedAndFreedComponentLeavesItsOwner) {
  std::vector<std::string> log;
  GLog = &log;
  auto* owner = new TComponent(nullptr);
  auto* a = new TProbe(owner, "a");
  auto* b = new TProbe(owner, "b");
  EXPECT_EQ(owner->ComponentCount(), 2);
  delete a;  // leaves the owner's list, so the owner does not free it again
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), b);
  delete owner;
  // One entry for each probe: a from the explicit delete, b from the owner. A second "free a"
  // would mean that the owner still held it.
  EXPECT_EQ(log, (std::vector<std::string>{"free a", "free b"}));
  GLog = nullptr;
}

TEST_F(FrameworkTest, FreedChildLeavesParentAndParentFreesRemainingChildren) {
  // Without an owner, the parent is the one left to free these probes.
  auto* a = new TProbe(nullptr, "a");
  auto* b = new TProbe(nullptr, "b");
  a->SetParent(Host);
  b->SetParent(Host);
  ASSERT_EQ(Host->ControlCount(), 2);
  delete a;
  ASSERT_EQ(Host->ControlCount(), 1);
  EXPECT_EQ(Host->Controls(0), b);
  delete Host;  // b has no owner: the parent frees it
  EXPECT_EQ(Log, (std::vector<std::string>{"free a", "free b"}));
  // The host has left the form's list as well, so TearDown does not free it a second time.
  EXPECT_EQ(Form->ControlCount(), 0);
}

// Covers rounding, signs and limits: 5 * 150 / 100 is 7.5 and gives 8, and the negative case gives
// -8. A zero divisor gives -1 instead of a crash, and 2000000000 * 2 shows that the product must
// be held in more than 32 bits.
TEST(Helpers, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, want;
  } cases[] = {
      {38, 150, 100, 57}, {5, 150, 100, 8}, {-5, 150, 100, -8}, {7, 1, 2, 4}, {-7, 1, 2, -4},
      {1, 1, 3, 0},       {2, 1, 3, 1},     {5, -150, 100, -8}, {1, 1, 0, -1}, {2000000000, 2, 2, 2000000000},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Helpers, IntersectRectNeedsPositiveArea) {
  struct Case {
    TRect a, b;
    bool want;
  } cases[] = {
      {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15), true},
      {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), false},  // touching edge
      {Rect(0, 0, 10, 10), Rect(3, 3, 3, 8), false},     // zero width
      {Rect(0, 0, 10, 10), Rect(9, 9, 11, 11), true},
  };
  for (const auto& c : cases) {
    // Starts as something other than an empty rectangle, so finding TRect() after a failed
    // intersection proves that the call cleared it.
    TRect d(1, 1, 1, 1);
    EXPECT_EQ(IntersectRect(d, c.a, c.b), c.want);
    if (!c.want) {
      EXPECT_EQ(d, TRect());
    }
  }
}

TEST(Helpers, PathsResolveAgainstCurrentDirectory) {
  EXPECT_EQ(ExtractFileDir("/a/b/c.png"), "/a/b");
  EXPECT_EQ(ExtractFileDir("/c.png"), "/");
  // The two parent steps cancel y and then x, which leaves the root.
  EXPECT_EQ(ExpandFileName("/x/y/../../Images"), "/Images");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
  // A directory exists but does not count as a file.
  EXPECT_FALSE(FileExists("/"));
}

TEST(Lists, NotificationsAndMoves) {
  TList<int> list;
  std::vector<std::pair<int, int>> seen;
  list.OnNotify = [&](TObject*, const int& item, TCollectionNotification action) { seen.push_back({item, action}); };
  list.Add(1);
  list.Add(2);
  list.Add(3);
  // Takes the first item out and puts it at index 2, so 1 2 3 becomes 2 3 1. As the final
  // comparison shows, a move sends no notification.
  list.Move(0, 2);
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[2], 1);
  EXPECT_EQ(list.Extract(3), 3);
  // A value that is not in the list gives the default, 0, and sends no notification either.
  EXPECT_EQ(list.Extract(42), 0);
  EXPECT_THROW(list.Move(0, 5), EArgumentOutOfRangeException);
  EXPECT_THROW(list[7], EArgumentOutOfRangeException);
  // Shrinking removes what is left, 2 and then 1, reported as cnRemoved, whereas Extract reports
  // cnExtracted.
  list.SetCount(0);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                      {1, cnAdded}, {2, cnAdded}, {3, cnAdded}, {3, cnExtracted}, {2, cnRemoved}, {1, cnRemoved}}));
}

TEST_F(FrameworkTest, BoundsAreStoredAsGivenAndNoOpChangesRepaintNothing) {
  auto* a = new TProbe(Form, "a");
  a->SetParent(Host);
  a->SetBounds(100, 50, -30, 20);
  EXPECT_EQ(a->Width(), -30);
  // A width of -30 from x = 100 covers 70 to 100. The stored value stays negative; normalising is
  // up to whoever needs the area.
  EXPECT_EQ(a->BoundsRect().Normalized(), Rect(70, 50, 100, 70));
  test::ProcessPending();
  // Counted after the pending work is done, so paints caused by the setup are not blamed on the
  // calls below.
  int inv = test::InvalidateCount(a);
  int paints = test::PaintCount(a);
  a->SetBounds(100, 50, -30, 20);
  a->SetLeft(100);
  a->SetVisible(true);
  test::ProcessPending();
  EXPECT_EQ(test::InvalidateCount(a), inv);
  EXPECT_EQ(test::PaintCount(a), paints);
}

TEST_F(FrameworkTest, HitTestTakesTopmostVisibleChildThatClaimsThePoint) {
  auto* low = new TProbe(Form, "low");
  auto* high = new TProbe(Form, "high");
  auto* hidden = new TProbe(Form, "hidden");
  // All three share one place, and each child added goes on top of those before it. The hidden one
  // is therefore topmost and would take the press if visibility were ignored.
  for (auto* c : {low, high, hidden}) {
    c->SetParent(Host);
    c->SetBounds(10, 10, 50, 50);
  }
  hidden->Hide();
  struct Case {
    bool refuseHigh, refuseLow;
    const char* want;
  } cases[] = {
      {false, false, "high down 5,5"},
      {true, false, "low down 5,5"},
      {true, true, "host down 15,15"},
  };
  for (const auto& c : cases) {
    high->Refuse = c.refuseHigh;
    low->Refuse = c.refuseLow;
    Log.clear();
    test::MouseDown(Host, 15, 15);
    test::MouseUp(Host, 15, 15);
    ASSERT_FALSE(Log.empty());
    // Just the first entry matters: it names who got the press. A child at 10,10 sees 15,15 as
    // 5,5, while the host sees it unchanged.
    EXPECT_EQ(Log.front(), c.want);
  }
  // A negative extent is hit over its normalised rectangle, in the control's own coordinates.
  high->Refuse = false;
  high->SetBounds(100, 100, -20, -20);
  Log.clear();
  test::MouseDown(Host, 85, 85);
  test::MouseUp(Host, 85, 85);
  // The area covers 80 to 100, but positions count from Left, which is still 100, so 85 arrives as
  // -15.
  EXPECT_EQ(Log.front(), "high down -15,-15");
}

TEST_F(FrameworkTest, LeftPressCapturesUntilReleaseAndReleaseCaptureFrees) {
  auto* a = new TProbe(Form, "a");
  a->SetParent(Host);
  a->SetBounds(10, 10, 20, 20);
  test::MouseDown(Host, 15, 15);
  EXPECT_EQ(test::CaptureControl(), a);
  test::MouseMove(Host, 200, 150);
  test::MouseUp(Host, 200, 150, mbRight);  // a right release does not end the capture
  test::MouseMove(Host, 210, 150);
  test::MouseUp(Host, 210, 150);
  test::MouseMove(Host, 220, 150);
  // While captured, the probe gets positions far outside its area, counted from its own corner:
  // 200,150 becomes 190,140. After the left release the next move goes to the host, which lies
  // under the pointer.
  EXPECT_EQ(Log, (std::vector<std::string>{"a down 5,5", "a move 190,140", "a up 190,140", "a move 200,140",
                                           "a up 200,140", "host move 220,150"}));
  EXPECT_EQ(test::CaptureControl(), nullptr);

  Log.clear();
  test::MouseDown(Host, 15, 15);
  // Given up while the button is still down: the later move and release go to whatever is under
  // the pointer, so the probe gets no release for its press.
  ReleaseCapture();
  test::MouseMove(Host, 200, 150);
  test::MouseUp(Host, 200, 150);
  EXPECT_EQ(Log, (std::vector<std::string>{"a down 5,5", "host move 200,150", "host up 200,150"}));
}

TEST_F(FrameworkTest, RealEventPathReachesTheSameHandlers) {
  auto* a = new TProbe(Form, "a");
  a->SetParent(Host);
  a->SetBounds(10, 10, 20, 20);
  test::RealMouseDown(Host, 15, 15);
  test::RealMouseMove(Host, 40, 40);
  test::RealMouseUp(Host, 40, 40);
  test::ProcessPending();
  std::vector<std::string> want{"a down 5,5", "a move 30,30", "a up 30,30"};
  std::vector<std::string> got;
  // Keeps the probe's own mouse entries, since this path can also bring paints and other entries
  // that are not under test.
  for (auto& s : Log)
    if (s.rfind("a ", 0) == 0) got.push_back(s);
  EXPECT_EQ(got, want);
}

TEST_F(FrameworkTest, PostedMessagesArriveInOrderAfterTheHandlerAndBeforeLaterInput) {
  auto* a = new TProbe(Form, "a");
  a->SetParent(Host);
  a->SetBounds(10, 10, 20, 20);
  a->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    PostMessage(Host, THost::WM_TEST, 1, 0);
    PostMessage(Host, THost::WM_TEST, 2, 0);
    Record("handler end");
  };
  test::MouseDown(Host, 15, 15);
  test::MouseUp(Host, 15, 15);
  // The handler's own entry comes first, because the probe records its press after the inherited
  // call. Both messages wait until the press has been dealt with and still arrive before the
  // release.
  EXPECT_EQ(Log, (std::vector<std::string>{"handler end", "a down 5,5", "msg 1", "msg 2", "a up 5,5"}));

  // Posted outside any handler: delivered by the loop, and removable while pending.
  Log.clear();
  PostMessage(Host, THost::WM_TEST, 3, 0);
  PostMessage(Host, THost::WM_TEST, 4, 0);
  EXPECT_EQ(test::PendingMessageCount(Host), 2);
  // Takes out the pending message whose parameter is 3; the one with 4 stays in the queue.
  RemovePostedMessages(Host, THost::WM_TEST, 3);
  test::ProcessPending();
  std::vector<std::string> msgs;
  for (auto& s : Log)
    if (s.rfind("msg", 0) == 0) msgs.push_back(s);
  EXPECT_EQ(msgs, (std::vector<std::string>{"msg 4"}));

  // A pump inside a handler delivers what is pending, in order.
  Log.clear();
  Host->OnTestMessage = [&](WPARAM w) {
    if (w == 5) {
      PostMessage(Host, THost::WM_TEST, 6, 0);
      // Runs the message loop from inside a handler. Message 6 is handled here as a nested call
      // before message 5 is finished; 6 posts nothing itself, so the nesting ends there.
      Application->ProcessMessages();
      Record("after pump");
    }
  };
  PostMessage(Host, THost::WM_TEST, 5, 0);
  test::ProcessPending();
  std::vector<std::string> pumped;
  for (auto& s : Log)
    if (s.rfind("paint", 0) != 0) pumped.push_back(s);
  EXPECT_EQ(pumped, (std::vector<std::string>{"msg 5", "msg 6", "after pump"}));
}

TEST_F(FrameworkTest, MessagesToAFreedWindowAreDropped) {
  auto* other = new THost(Form);
  other->SetParent(Form);
  PostMessage(other, THost::WM_TEST, 9, 0);
  // Freed with its message still queued. Delivery would reach a destroyed object, so freeing the
  // window must also drop what is pending for it.
  delete other;
  test::ProcessPending();
  EXPECT_TRUE(Log.empty());
}

TEST_F(FrameworkTest, ChildrenPaintBottomToTopClippedToTheirArea) {
  auto* low = new TProbe(Form, "low", clRed);
  auto* high = new TProbe(Form, "high", clBlue);
  low->SetParent(Host);
  high->SetParent(Host);
  low->SetBounds(10, 10, 40, 40);
  high->SetBounds(30, 30, 40, 40);
  test::ProcessPending();
  Log.clear();
  auto img = test::Render(Host);
  // The lower control paints first, so the upper one covers it where the two overlap, from 30 to
  // 50 on both axes.
  EXPECT_EQ(Log, (std::vector<std::string>{"paint low", "paint high"}));
  EXPECT_EQ(low->LastClip, Rect(0, 0, 40, 40));
  EXPECT_EQ(test::PixelAt(*img, 9, 9), 0xFFFFFFFFu);    // outside both
  EXPECT_EQ(test::PixelAt(*img, 10, 10), 0xFFFF0000u);  // low only
  EXPECT_EQ(test::PixelAt(*img, 35, 35), 0xFF0000FFu);  // high over low
  EXPECT_EQ(test::PixelAt(*img, 69, 69), 0xFF0000FFu);
  EXPECT_EQ(test::PixelAt(*img, 70, 70), 0xFFFFFFFFu);  // the fill was clipped

  low->BringToFront();
  // Controls are numbered from the bottom up, so the topmost of two has index 1.
  EXPECT_EQ(Host->Controls(1), low);
  img = test::Render(Host);
  EXPECT_EQ(test::PixelAt(*img, 35, 35), 0xFFFF0000u);
  low->SendToBack();
  EXPECT_EQ(Host->Controls(0), low);

  // Negative extent: painted over the normalised rectangle.
  high->SetBounds(100, 100, -20, -10);
  img = test::Render(Host);
  // Left 100 with width -20 and top 100 with height -10 covers 80 to 100 by 90 to 100. The far
  // edges are not part of it, so 100,100 stays white.
  EXPECT_EQ(test::PixelAt(*img, 80, 90), 0xFF0000FFu);
  EXPECT_EQ(test::PixelAt(*img, 99, 99), 0xFF0000FFu);
  EXPECT_EQ(test::PixelAt(*img, 100, 100), 0xFFFFFFFFu);
}

TEST_F(FrameworkTest, ShapePaintsItsRectangleWithPenAndBrush) {
  auto* s = new TShape(Form);
  s->SetParent(Host);
  s->SetBounds(20, 20, 8, 8);
  s->SetPenWidth(2);
  s->SetBrushColor(clWhite);
  auto img = test::Render(Host);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The pen is drawn wholly inside the bounds: in an 8-pixel square a width of 2 takes columns
      // and rows 0, 1, 6 and 7.
      bool border = x < 2 || y < 2 || x > 5 || y > 5;
      EXPECT_EQ(test::PixelAt(*img, 20 + x, 20 + y), border ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
    }
  // A dotted outline with a clear brush leaves the inside and the gaps alone.
  auto* band = new TShape(Form);
  band->SetParent(Host);
  band->SetBounds(100, 100, 20, 10);
  band->SetBrushStyle(bsClear);
  band->SetPenStyle(psDot);
  img = test::Render(Host);
  EXPECT_EQ(test::PixelAt(*img, 100, 100), 0xFF000000u);
  EXPECT_EQ(test::PixelAt(*img, 101, 100), 0xFFFFFFFFu);
  EXPECT_EQ(test::PixelAt(*img, 102, 100), 0xFF000000u);
  EXPECT_EQ(test::PixelAt(*img, 110, 105), 0xFFFFFFFFu);
  EXPECT_EQ(test::PixelAt(*img, 100, 102), 0xFF000000u);
}

// Each side's dots run from its own start: the bottom row from the left, the right column from
// the top, whatever the parity of the size and the place.
TEST_F(FrameworkTest, DottedOutlineHasADotOnEveryOtherPixelOfEachSide) {
  // Mixes even and odd sizes and places, down to a width of 2, where the two vertical sides touch.
  // A pattern tied to absolute coordinates, or one running on around the corners, would fail on
  // some of these.
  const TRect cases[] = {Bounds(100, 100, 20, 10), Bounds(101, 100, 21, 11), Bounds(100, 103, 7, 8),
                         Bounds(103, 101, 2, 9), Bounds(104, 104, 3, 3)};
  for (const TRect& b : cases) {
    auto* band = new TShape(Form);
    band->SetParent(Host);
    band->SetBounds(b.Left, b.Top, b.Width(), b.Height());
    band->SetBrushStyle(bsClear);
    band->SetPenStyle(psDot);
    auto img = test::Render(Host);
    // Looks one pixel beyond each side as well, so an outline that spills out of the bounds is
    // noticed.
    for (int y = b.Top - 1; y <= b.Bottom; ++y)
      for (int x = b.Left - 1; x <= b.Right; ++x) {
        // A corner is dark if either of its sides puts a dot there. For 20 x 10 at 100,100 the top
        // right pixel is 19 along the row, an odd step and so a gap, but it is the start of the
        // right column and therefore dark.
        const bool row = (y == b.Top || y == b.Bottom - 1) && x >= b.Left && x < b.Right && (x - b.Left) % 2 == 0;
        const bool col = (x == b.Left || x == b.Right - 1) && y >= b.Top && y < b.Bottom && (y - b.Top) % 2 == 0;
        EXPECT_EQ(test::PixelAt(*img, x, y), row || col ? 0xFF000000u : 0xFFFFFFFFu)
            << b.Width() << "x" << b.Height() << " at " << x << "," << y;
      }
    // Removed before the next case, which would otherwise show both outlines in one picture.
    delete band;
  }
}

TEST_F(FrameworkTest, AlignedChildrenFollowTheParentsSize) {
  auto* top = new TPanel(Form);
  top->SetParent(Form);
  top->SetHeight(34);
  top->SetAlign(alTop);
  // The client-aligned control gets what the top one leaves: 200 - 34 = 166 at first and 400 - 34
  // = 366 after the resize. The bounds are right at once, with no pending work to run.
  Host->SetAlign(alClient);
  EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 300, 34));
  EXPECT_EQ(Host->BoundsRect(), Bounds(0, 34, 300, 166));
  Form->SetClientWidth(500);
  Form->SetClientHeight(400);
  EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 500, 34));
  EXPECT_EQ(Host->BoundsRect(), Bounds(0, 34, 500, 366));
}

TEST_F(FrameworkTest, ArrowsReachOnlyAControlThatAsksForThem) {
  struct TKeys : THost {
    using THost::THost;
    bool WantArrows = false;
    void WndProc(TMessage& Message) override {
      if (Message.Msg == WM_GETDLGCODE) {
        // The inherited answer comes first and is then replaced, so with WantArrows set the
        // control claims the arrow keys and nothing else.
        THost::WndProc(Message);
        if (WantArrows) Message.Result = DLGC_WANTARROWS;
        return;
      }
      THost::WndProc(Message);
    }
    void KeyDown(uint16_t& Key, TShiftState Shift) override {
      THost::KeyDown(Key, Shift);
      Record("key " + std::to_string(Key) + (Shift.Contains(ssShift) ? " shift" : ""));
    }
  };
  auto* k = new TKeys(Form);
  k->SetParent(Form);
  k->SetBounds(0, 0, 50, 50);
  Form->SetActiveControl(k);
  test::KeyDown(Form, VK_LEFT);
  test::KeyDown(Form, VK_ESCAPE);
  k->WantArrows = true;
  // Made active again so that the next keys go to this control wherever the unclaimed arrow may
  // have left the focus.
  Form->SetActiveControl(k);
  test::KeyDown(Form, VK_RIGHT, {ssShift});
  test::RealKeyDown(Form, VK_DOWN);
  // The left arrow, 37, is missing because the control did not ask for it, while Escape, 27, gets
  // through without asking. Once arrows are asked for, both the injected and the real key press
  // arrive.
  EXPECT_EQ(Log, (std::vector<std::string>{"key 27", "key 39 shift", "key 40"}));
}

TEST_F(FrameworkTest, ExceptionLeavingAHandlerGoesToTheErrorBoxAndInputGoesOn) {
  // Collects the error texts and the menus that would pop up, so that the test can look at them
  // without anyone answering a box.
  test::TScriptedDialogs dialogs;
  auto* a = new TProbe(Form, "a");
  a->SetParent(Host);
  a->SetBounds(0, 0, 50, 50);
  a->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) { throw EFOpenError("Cannot open file \"x\""); };
  test::MouseDown(Host, 5, 5);
  test::MouseUp(Host, 5, 5);
  ASSERT_EQ(dialogs.Errors.size(), 1u);
  // The box adds the final full stop that the exception text lacks.
  EXPECT_EQ(dialogs.Errors[0], "Cannot open file \"x\".");
  // The press itself left no entry, since the exception passed through before it was recorded. The
  // release still arrives, so the failure did not stop later input.
  EXPECT_EQ(Log.back(), "a up 5,5");
}

TEST_F(FrameworkTest, CursorIsTheApplicationCursorElseTheControlsUnderThePointer) {
  auto* a = new TProbe(Form, "a");
  a->SetParent(Host);
  a->SetBounds(0, 0, 50, 50);
  a->SetCursor(crSizeAll);
  test::MouseMove(Host, 10, 10);
  EXPECT_EQ(test::ShownCursor(Host), crSizeAll);
  test::MouseMove(Host, 100, 100);
  EXPECT_EQ(test::ShownCursor(Host), crDefault);
  Screen->SetCursor(crSizeWE);
  EXPECT_EQ(test::ShownCursor(Host), crSizeWE);
  // Screen is shared by the whole program, so a cursor left set here would override the controls'
  // own cursors in later tests.
  Screen->SetCursor(crDefault);
}

TEST_F(FrameworkTest, ConfinedPointerDeliversPositionsInsideTheRectangle) {
  auto* a = new TProbe(Form, "a");
  a->SetParent(Host);
  a->SetBounds(0, 0, 50, 50);
  // ClipCursor takes screen coordinates, so the host's corner is converted first.
  TPoint tl = Host->ClientToScreen(TPoint(0, 0));
  TRect clip = Bounds(tl.X, tl.Y, 100, 80);
  // Pressed before the confinement is set: the capture then keeps moves going to the probe even
  // where they fall outside its 50 x 50 area.
  test::MouseDown(Host, 10, 10);
  ClipCursor(&clip);
  TRect got;
  EXPECT_TRUE(test::CursorClipped(&got));
  EXPECT_EQ(got, clip);
  test::MouseMove(Host, 250, 150);
  ClipCursor(nullptr);
  test::MouseUp(Host, 250, 150);
  EXPECT_FALSE(test::CursorClipped());
  // The rectangle is 100 x 80 and its far edges do not belong to it, so a move to 250,150 is held
  // at 99,79. Entry 0 is the press.
  EXPECT_EQ(Log[1], "a move 99,79");
}

TEST_F(FrameworkTest, ContextRequestGoesToTheControlThenToItsParent) {
  test::TScriptedDialogs dialogs;
  auto* a = new TProbe(Form, "a");
  a->SetParent(Host);
  a->SetBounds(0, 0, 50, 50);
  auto* menu = new TPopupMenu(Form);
  // Captured by reference, so changing it later changes the answer of the handler already
  // installed.
  bool handledByChild = false;
  a->OnContextPopup = [&](TObject*, TPoint p, bool& h) {
    Record("child popup " + std::to_string(p.X));
    h = handledByChild;
  };
  // Leaves the handled flag alone, which lets the host's own menu pop up after it.
  Host->OnContextPopup = [&](TObject*, TPoint p, bool&) { Record("host popup " + std::to_string(p.X)); };
  Host->SetPopupMenu(menu);
  test::MouseDown(Host, 10, 10, mbRight);
  test::MouseUp(Host, 10, 10, mbRight);
  EXPECT_EQ(dialogs.PopupMenus.size(), 1u);  // the host's menu pops up by itself
  handledByChild = true;
  test::MouseDown(Host, 10, 10, mbRight);
  test::MouseUp(Host, 10, 10, mbRight);
  std::vector<std::string> popups;
  for (auto& s : Log)
    if (s.find("popup") != std::string::npos) popups.push_back(s);
  // Unhandled by the child, the first request goes on to the host. Handled, the second one stops
  // at the child, so the host is not asked and the number of menus stays at 1.
  EXPECT_EQ(popups, (std::vector<std::string>{"child popup 10", "host popup 10", "child popup 10"}));
  EXPECT_EQ(dialogs.PopupMenus.size(), 1u);
}

}  // namespace

namespace {

// Changes its own bounds in its first paint, as a control normalising a negative extent does.
class TSelfMoving : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  void Paint() override {
    // With left 100 and width -30 this moves the control to 70 with width 30. The test for a
    // negative width makes it happen once; changing the bounds in each paint would ask for another
    // paint without end.
    if (Width() < 0) SetBounds(Left() + Width(), Top(), -Width(), Height());
    Canvas()->Brush().SetColor(clRed);
    Canvas()->FillRect(TRect(0, 0, Width(), Height()));
  }
};

TEST_F(FrameworkTest, BoundsChangedDuringPaintArePaintedAndTheLoopGoesQuiet) {
  auto* c = new TSelfMoving(Form);
  c->SetParent(Host);
  c->SetBounds(100, 20, -30, 10);
  test::ProcessPending();
  EXPECT_EQ(c->BoundsRect(), Bounds(70, 20, 30, 10));
  // Counted after the loop has run dry, so a further paint below would mean that the control keeps
  // triggering itself.
  int paints = test::PaintCount(c);
  test::ProcessPending();
  EXPECT_EQ(test::PaintCount(c), paints);
  auto img = test::Render(Host);
  // The first and last pixels of the new area are red and the old left edge at 100 is not, so the
  // picture follows the bounds set during the paint.
  EXPECT_EQ(test::PixelAt(*img, 70, 20), 0xFFFF0000u);
  EXPECT_EQ(test::PixelAt(*img, 99, 29), 0xFFFF0000u);
  EXPECT_EQ(test::PixelAt(*img, 100, 20), 0xFFFFFFFFu);
}

}  // namespace
