// A long random session of one user with one mouse and a keyboard on the main window: presses,
// moves and releases of each button with any Ctrl and Shift on elements, handles and bare
// space, arrows and Escape, undo and redo, loads and recolours, and between drags the
// container's public operations, on 50 elements at changing zooms. After every step the invariants below must hold.
//
// KA_RANDOM_SEED replays a session (the seed is printed on failure) or plays another one (any
// number, or "random" for a new seed each run); KA_RANDOM_STEPS sets its length. Without them
// the session is the same on every run, so a red build replays as it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tests/app/app_test_util.h"

namespace ka {
namespace {

using apptest::AppFixture;

#ifdef KA_SANITIZED
constexpr long kDefaultSteps = 2000;
#else
constexpr long kDefaultSteps = 10000;
#endif
constexpr int kElements = 50;

long EnvNumber(const char* AName, long ADefault) {
  const char* v = std::getenv(AName);
  return v && *v ? std::strtol(v, nullptr, 10) : ADefault;
}

uint64_t SessionSeed() {
  const char* v = std::getenv("KA_RANDOM_SEED");
  if (v && std::string(v) == "random") return (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
  if (v && *v) return std::strtoull(v, nullptr, 10);
  return 20261222;
}

class RandomSession : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Small pictures of each format, and one the decoders give nothing for.
    support::TPicture checker(7, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) checker.At(x, y) = (x + y) % 2 ? 0xFF2040C0 : 0xFFFFFFFF;
    support::TPicture alpha(12, 9, 0x00000000);
    for (int y = 2; y < 7; ++y)
      for (int x = 3; x < 9; ++x) alpha.At(x, y) = 0xC0FF8000;
    const uint32_t pal[4] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00};
    std::vector<uint8_t> gifPx(16 * 10);
    for (size_t i = 0; i < gifPx.size(); ++i) gifPx[i] = uint8_t((i / 3) % 4);
    FPictures = {
        Dir.Write("p/one.bmp", support::MakeBmp(support::TPicture(1, 1, 0xFF808080), 24)),
        Dir.Write("p/checker.bmp", support::MakeBmp(checker, 24)),
        Dir.Write("p/alpha.bmp", support::MakeBmp(alpha, 32)),
        Dir.Write("p/wide.png", support::MakePng(support::TPicture(40, 6, 0xFF00A000))),
        Dir.Write("p/alpha.png", support::MakePng(alpha)),
        Dir.Write("p/tall.gif", support::MakeGif(16, 10, pal, gifPx)),
        Dir.Write("p/noise.gif", {'n', 'o', 'n', 'e'}),
    };
    Form->SetActiveControl(Container);
    // The texture costs a window-sized bitmap per paint and plays no part here.
    Container->SetBackImage(false);
  }

  TkaCtrlList& List() { return *Container->CtrlList(); }

  // ---- random choices ----
  int Pick(int ALo, int AHi) { return std::uniform_int_distribution<int>(ALo, AHi)(FRng); }
  bool Chance(double P) { return std::bernoulli_distribution(P)(FRng); }
  TShiftState RandomShift() {
    TShiftState s;
    if (Chance(0.3)) s.Include(ssCtrl);
    if (Chance(0.2)) s.Include(ssShift);
    return s;
  }
  TkaBaseDragResize* RandomEntry() { return List().Count() ? List().Items(Pick(0, List().Count() - 1)) : nullptr; }

  void Note(const std::string& AText) {
    FRecent.push_back(std::to_string(FStep) + ": " + AText);
    if (FRecent.size() > 40) FRecent.pop_front();
  }

  // ---- the user's hands ----
  TPoint Pointer() { return Container->ScreenToClient(test::PointerPos()); }
  // Where a press or release happens: the pointer, brought back over the container first when
  // a toolbar click left it elsewhere and nothing holds its events.
  TPoint PressPoint() {
    TPoint p = Pointer();
    if (test::CaptureControl() || TRect(0, 0, Container->Width(), Container->Height()).Contains(p)) return p;
    MoveTo(TPoint(std::clamp(p.X, 0, Container->Width() - 1), std::clamp(p.Y, 0, Container->Height() - 1)));
    return Pointer();
  }
  bool AnyHeld() const { return !FHeld.empty(); }

  // A point on an element's body, on one of its handles, or anywhere; outside the container
  // only while a press holds the pointer's events (elsewhere it would be over other windows).
  TPoint RandomTarget() {
    const int w = Container->Width(), h = Container->Height();
    TPoint p;
    const int kind = Pick(0, 9);
    TkaBaseDragResize* e = RandomEntry();
    if (kind < 2) {
      TPoint c = Pointer();
      p = TPoint(c.X + Pick(-12, 12), c.Y + Pick(-12, 12));
    } else if (kind < 5 && e) {
      p = TPoint(e->Left() + Pick(0, std::max(0, e->Width() - 1)), e->Top() + Pick(0, std::max(0, e->Height() - 1)));
    } else if (kind < 8 && e) {
      TPoint g = e->GrabPoint(Pick(0, 7));
      p = TPoint(g.X + Pick(-1, e->GrabHandleSize()), g.Y + Pick(-1, e->GrabHandleSize()));
    } else {
      p = TPoint(Pick(0, w - 1), Pick(0, h - 1));
    }
    if (AnyHeld() && test::CaptureControl() && Chance(0.1)) return TPoint(p.X + Pick(-80, 80), p.Y + Pick(-80, 80));
    return TPoint(std::clamp(p.X, 0, w - 1), std::clamp(p.Y, 0, h - 1));
  }

  void MoveTo(TPoint P) {
    Note("move " + std::to_string(P.X) + "," + std::to_string(P.Y));
    (FReal ? test::RealMouseMove : test::MouseMove)(Container, P.X, P.Y, RandomShift());
  }

  void Press(TMouseButton B) {
    const TPoint p = PressPoint();
    const TShiftState s = RandomShift();
    Note("press " + std::to_string(int(B)) + " at " + std::to_string(p.X) + "," + std::to_string(p.Y) +
         (s.Contains(ssCtrl) ? " ctrl" : "") + (s.Contains(ssShift) ? " shift" : ""));
    FHeld.insert(B);
    (FReal ? test::RealMouseDown : test::MouseDown)(Container, p.X, p.Y, B, s);
  }

  void Release(TMouseButton B) {
    const TPoint p = PressPoint();
    Note("release " + std::to_string(int(B)) + " at " + std::to_string(p.X) + "," + std::to_string(p.Y));
    FHeld.erase(B);
    (FReal ? test::RealMouseUp : test::MouseUp)(Container, p.X, p.Y, B, RandomShift());
    FReleased = true;
  }

  bool ElementDragging() {
    for (TkaBaseDragResize* e : List())
      if (e->IsInSelfRect() || e->GrabIndex() >= 0) return true;
    return false;
  }

  std::vector<std::pair<TkaBaseDragResize*, TRect>> Layout() {
    std::vector<std::pair<TkaBaseDragResize*, TRect>> out;
    for (TkaBaseDragResize* e : List()) out.emplace_back(e, e->BoundsRect());
    return out;
  }

  // Ctrl+Z, Ctrl+Y or Ctrl+Shift+Z: during a drag they leave everything as it is.
  void UndoKey() {
    const int k = Pick(0, 2);
    Note(k == 0 ? "undo" : k == 1 ? "redo (ctrl+y)" : "redo (ctrl+shift+z)");
    const bool dragging = Container->DragFlag() || ElementDragging();
    const auto before = Layout();
    test::KeyDown(Form, k == 1 ? 'Y' : 'Z', k == 2 ? TShiftState{ssCtrl, ssShift} : TShiftState{ssCtrl});
    if (dragging) {
      ASSERT_EQ(Layout(), before) << "an undo or redo during a drag";
    }
  }

  void Key() {
    if (Chance(0.3)) {
      UndoKey();
      return;
    }
    if (Chance(0.05)) {
      // Ctrl+wheel somewhere over the surface: a zoom step around the pointer.
      const TPoint p = PressPoint();
      const int delta = Chance(0.5) ? 120 : -120;
      Note("ctrl+wheel " + std::to_string(delta) + " at " + std::to_string(p.X) + "," + std::to_string(p.Y));
      test::MouseWheel(Container, p.X, p.Y, delta, {ssCtrl});
      return;
    }
    // The flips and fit, as often as each arrow.
    static const uint16_t kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_ESCAPE, 'H', 'V', 'F'};
    const uint16_t key = kKeys[Pick(0, 7)];
    const TShiftState s = RandomShift();
    Note("key " + std::to_string(key) + (s.Contains(ssShift) ? " shift" : ""));
    // Escape during an element's own drag may leave that drag alive (the container lets go of
    // the pointer only); the checks after a release then wait until no element drags.
    if (key == VK_ESCAPE && ElementDragging()) FKeptAlive = true;
    test::KeyDown(Form, key, s);
  }

  // A new image element holding a picture, as the load command makes one, without clearing.
  void AddElement() {
    auto* e = new TkaGPResizeImage(Form);
    e->SetParent(Container);
    e->SetInverseDisp(true);
    e->LoadFromFile(FPictures[Pick(0, int(FPictures.size()) - 1)]);
    // As the window's own pictures have it, or as a host leaves it.
    e->SetShiftKeepsAspect(Chance(0.5));
    e->SetLeft(Pick(-20, Container->Width()));
    e->SetTop(Pick(-20, Container->Height()));
    switch (Pick(0, 24)) {
      case 0: e->SetGrabCornerOnly(true); break;
      case 1: e->SetGrabHorzOnly(true); break;
      case 2: e->SetGrabVertOnly(true); break;
      case 3: e->SetMoveOnly(true); break;
      case 4: e->SetDispOnly(true); break;
      case 5: e->SetVisible(false); break;
      case 6: e->SetGrabHandleSize(Pick(1, 12)); break;
      default: break;
    }
  }

  void Refill() {
    while (List().Count() + FUnregistered < kElements) {
      AddElement();
      ++FUnregistered;
    }
  }

  // The recolour command (or the swatch) on the first entry. Widened at zoom 20 and zoomed to
  // 1500, an element can outgrow the picture limit: the command then refuses in its error box.
  // Sizes in between are left out, as each recolour there costs gigabytes.
  void Recolour(bool ASwatch) {
    TkaBaseDragResize* first = List().Count() ? List().Items(0) : nullptr;
    const int64_t w = first ? first->Width() : 0, h = first ? first->Height() : 0;
    const bool refused = !ImageSizeAllowed(w, h);
    if (!refused && w * h > (int64_t(1) << 22)) return;
    Note(ASwatch ? "swatch" : "recolour");
    if (ASwatch) {
      test::Click(Form->Panel2, 10, 8);
    } else {
      if (Chance(0.2))
        Dialogs->CancelColor();
      else
        Dialogs->AnswerColor(TColor(Pick(0, 0xFFFFFF)));
      test::Click(Form->Button2, 10, 10);
    }
    if (refused && !Dialogs->Errors.empty() &&
        Dialogs->Errors.back().rfind("Not enough memory to change the colour", 0) == 0)
      Dialogs->Errors.pop_back();
  }

  // Something a user or the host program does while no button is held.
  void BetweenDrags() {
    const int n = List().Count();
    switch (Pick(0, 15)) {
      case 0: {
        const int i = Pick(-1, n);
        Note("delete " + std::to_string(i));
        Container->DeleteCtrl(i);
        break;
      }
      case 1: Note("bring to front"); Container->BringToFrontCtrl(Pick(-1, n)); break;
      case 2: Note("send to back"); Container->SendToBackCtrl(Pick(-1, n)); break;
      case 3: Note("z-order by index"); Container->SetZOrderCtrl(Pick(-1, n), Pick(-2, n)); break;
      case 4: Note("z-order by element"); Container->SetZOrderCtrl(RandomEntry(), Pick(-2, n)); break;
      case 5: {
        static const TAlign kAligns[] = {alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom};
        const TAlign a = kAligns[Pick(0, 6)];
        Note("align " + std::to_string(int(a)));
        Container->AlignSelectedCtrls(a);
        break;
      }
      case 6: Note("cascade"); Container->CascadeSelectedCtrls(Pick(0, 40)); break;
      case 7:
      case 8: {
        static const int kZooms[] = {20, 50, 99, 100, 100, 150, 200, 250, 1000, 1500, -1, 10, 1501};
        const int z = Chance(0.3) ? Pick(20, 1500) : kZooms[Pick(0, 12)];
        Note("zoom " + std::to_string(z));
        Container->SetZoomValue(z);
        break;
      }
      case 9: Note("select all"); Container->SelectAllCtrls(); break;
      case 10: Note("deselect all"); Container->DeSelectAllCtrls(); break;
      case 11: Note("item index"); List().SetItemIndex(Pick(-1, n)); break;
      case 12: {
        // A load: one element goes, a new one comes with its picture.
        Note("load");
        if (n >= kElements) Container->DeleteCtrl(Pick(0, n - 1));
        AddElement();
        ++FUnregistered;
        break;
      }
      case 13:
      case 14: Recolour(Pick(0, 1) == 0); break;
      case 15:
        if (Chance(0.05)) {
          // The load command itself: the whole list goes first.
          Note("load command");
          const String file = FPictures[Pick(0, int(FPictures.size()) - 1)];
          Dialogs->AnswerOpen(file);
          test::Click(Form->Button1, 10, 10);
          ++FUnregistered;
          // A file that is no picture is reported, once; any other error box is a fault.
          if (file == FPictures.back() && Dialogs->Errors.size() == 1) Dialogs->Errors.clear();
        }
        break;
    }
  }

  void OneStep() {
    FReleased = false;
    const int r = Pick(0, 99);
    static const TMouseButton kButtons[] = {mbLeft, mbLeft, mbLeft, mbRight, mbMiddle};
    const TMouseButton b = kButtons[Pick(0, 4)];
    if (AnyHeld()) {
      // A drag: mostly moves, now and then another button or a key.
      if (r < 75)
        MoveTo(RandomTarget());
      else if (r < 85)
        FHeld.count(b) ? Release(b) : Press(b);
      else if (r < 93)
        Release(*std::next(FHeld.begin(), Pick(0, int(FHeld.size()) - 1)));
      else
        Key();
    } else {
      if (r < 35)
        MoveTo(RandomTarget());
      else if (r < 65)
        Press(b);
      else if (r < 75)
        Key();
      else
        BetweenDrags();
    }
    test::ProcessPending();
    FUnregistered = 0;
    if (!AnyHeld() && List().Count() < kElements && Chance(0.5)) {
      Refill();
      test::ProcessPending();
      FUnregistered = 0;
    }
  }

  // ---- what must hold after every step ----
  void Check() {
    TkaContainerPanel* c = Container;
    const auto& children = c->GraphicControls();
    std::unordered_map<const TControl*, int> childCount;
    for (TControl* ch : children) ++childCount[ch];
    std::unordered_set<const TControl*> listed;
    for (TkaBaseDragResize* e : List()) {
      ASSERT_TRUE(listed.insert(e).second) << "an element is listed twice";
      ASSERT_EQ(e->Parent(), c) << "a listed element is no child of the container";
      ASSERT_EQ(childCount[e], 1) << "a listed element is not a child once";
    }
    int elements = 0;
    for (TControl* ch : children)
      if (dynamic_cast<TkaBaseDragResize*>(ch)) {
        ++elements;
        ASSERT_TRUE(listed.count(ch)) << "an element child is not registered after the messages ran";
      }

    const int zoom = c->ZoomCurrensValue();
    ASSERT_GE(zoom, 20);
    ASSERT_LE(zoom, 1500);
    ASSERT_EQ(c->ZoomValue(), zoom / 100 * 100);
    for (TkaBaseDragResize* e : List()) ASSERT_EQ(e->ZoomValue(), c->ZoomValue());

    const TRect client(0, 0, c->Width(), c->Height());
    for (TkaBaseDragResize* e : List()) {
      if (!e->Visible()) continue;
      TRect common;
      if (!IntersectRect(common, e->BoundsRect().Normalized(), client)) continue;
      ASSERT_TRUE(e->Width() >= 0 && e->Height() >= 0)
          << "negative extent on screen: " << e->Left() << ", " << e->Top() << ", " << e->Width() << " x "
          << e->Height();
    }

    if (!ElementDragging()) FKeptAlive = false;
    const bool betweenDrags = !AnyHeld() && !c->DragFlag() && !ElementDragging();
    if (betweenDrags)
      for (TkaBaseDragResize* e : List()) CheckCompanions(e);

    if (FReleased && !AnyHeld() && !FKeptAlive) {
      ASSERT_EQ(test::CaptureControl(), nullptr) << "capture after the last release";
      ASSERT_FALSE(test::CursorClipped()) << "confinement after the last release";
      ASSERT_EQ(c->RubberShape(), nullptr);
      ASSERT_EQ(Screen->Cursor(), crDefault);
    }

    ASSERT_LE(test::LiveImagingObjects(), elements + 2 + Form->History()->KeptPictures()) << "imaging objects";
    ASSERT_TRUE(Dialogs->Errors.empty()) << "error box: " << (Dialogs->Errors.empty() ? String() : Dialogs->Errors.front());

    auto paints = [&] {
      long n = 0;
      for (TControl* ch : c->GraphicControls()) n += test::PaintCount(ch) + test::InvalidateCount(ch);
      return n;
    };
    const long before = paints();
    test::ProcessPending();
    ASSERT_EQ(paints(), before) << "the loop does not go quiet";
  }

  void CheckCompanions(TkaBaseDragResize* E) {
    TControl* band = E->RubberBand();
    const bool shown = E->Selected() && E->Visible() && !E->DispOnly();
    ASSERT_EQ(band->Visible(), shown) << "rubber band";
    if (shown) {
      ASSERT_EQ(band->BoundsRect(), Bounds(E->Left(), E->Top(), E->Width(), E->Height())) << "rubber band bounds";
    }
    if (!shown || E->MoveOnly()) {
      for (int i = 0; i < 8; ++i) ASSERT_FALSE(E->GrabHandle(i)->Visible()) << "handle " << i;
      return;
    }
    const int s = E->GrabHandleSize(), h = s / 2;
    const int l = E->Left(), t = E->Top(), r = l + E->Width(), b = t + E->Height();
    const int cx = l + (r - l) / 2, cy = t + (b - t) / 2;
    const TPoint at[8] = {{l - h, t - h}, {cx - h, t - h}, {r - h, t - h}, {r - h, cy - h},
                          {r - h, b - h}, {cx - h, b - h}, {l - h, b - h}, {l - h, cy - h}};
    for (int i = 0; i < 8; ++i) {
      bool want = true;
      if (E->GrabCornerOnly()) want = i % 2 == 0;
      else if (E->GrabHorzOnly()) want = i == 3 || i == 7;
      else if (E->GrabVertOnly()) want = i == 1 || i == 5;
      TControl* g = E->GrabHandle(i);
      ASSERT_EQ(g->Visible(), want) << "handle " << i;
      ASSERT_EQ(g->BoundsRect(), Bounds(at[i].X, at[i].Y, s, s)) << "handle " << i;
    }
  }

  std::vector<std::string> FPictures;
  std::mt19937_64 FRng;
  std::set<TMouseButton> FHeld;
  std::deque<std::string> FRecent;
  long FStep = 0;
  int FUnregistered = 0;
  bool FReleased = false;
  bool FKeptAlive = false;
  bool FReal = false;  // the pointer through the toolkit's real event path
};

TEST_F(RandomSession, InvariantsHoldAfterEveryStep) {
  const uint64_t seed = SessionSeed();
  const long steps = EnvNumber("KA_RANDOM_STEPS", kDefaultSteps);
  FRng.seed(seed);
  // Half the sessions drive the pointer through the toolkit's real event path.
  FReal = seed % 2 == 1;
  Refill();
  test::ProcessPending();
  FUnregistered = 0;
  for (FStep = 0; FStep < steps; ++FStep) {
    OneStep();
    Check();
    if (HasFatalFailure()) {
      // The seed gives the same session again, the event path included.
      std::ostringstream recent;
      for (const std::string& s : FRecent) recent << "\n  " << s;
      FAIL() << "KA_RANDOM_SEED=" << seed << (FReal ? " (real event path)" : " (injected input)")
             << " failed at step " << FStep << " of " << steps << "; last steps:" << recent.str();
    }
  }
  // Let go of anything still held, so the window closes as after any session.
  while (AnyHeld()) Release(*FHeld.begin());
  test::ProcessPending();
  std::printf("random session: %ld steps, seed %llu, %s\n", steps, static_cast<unsigned long long>(seed),
              FReal ? "real event path" : "injected input");
}

}  // namespace
}  // namespace ka
