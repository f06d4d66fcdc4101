// Many 48 x 48 picture elements spread over a 1920 x 1080 container with its texture on, against
// the peer a Qt developer would use: a QGraphicsView of the same size over the same texture with
// as many movable, selectable QGraphicsPixmapItems at the same places. The topmost one is dragged
// 1 px back and forth (selected, and drawn so, on both sides) or pressed; a press on bare space
// hits nothing on either side.
//
// The large set is built once per process (its build is the build case), used by the drag and
// press cases, and then cleared; a second one built alongside goes with its window. The test
// driver's counters are off while these cases run: the program runs without them.
#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>

#include "bench/bench.h"
#include "components/kaGPResizeImage.h"

namespace ka::bench {
namespace {

constexpr int kSide = 48;
const TPoint kBare(1900, 1060);  // never covered by an element
const TPoint kTopLeft(936, 516);  // the topmost element's corner; it is pressed at its centre
const TPoint kTopCentre(kTopLeft.X + kSide / 2, kTopLeft.Y + kSide / 2);

// Corner of element AIndex of ACount: spread at random, the last (topmost) one in the middle.
TPoint Corner(int AIndex, int ACount) {
  if (AIndex == ACount - 1) return kTopLeft;
  std::mt19937 r(uint32_t(AIndex) * 2654435761u + 1);
  for (;;) {
    const int x = int(r() % (TBoard::kWidth - kSide)), y = int(r() % (TBoard::kHeight - kSide));
    // Edges count as inside on the project side: keep a pixel of room.
    if (!(x <= kBare.X + 1 && kBare.X <= x + kSide + 1 && y <= kBare.Y + 1 && kBare.Y <= y + kSide + 1))
      return TPoint(x, y);
  }
}

// The corners of ACount elements, worked out once, so that neither side's build times them.
const std::vector<TPoint>& Places(int ACount) {
  static std::map<int, std::vector<TPoint>> places;
  std::vector<TPoint>& p = places[ACount];
  if (p.empty())
    for (int i = 0; i < ACount; ++i) p.push_back(Corner(i, ACount));
  return p;
}

// The program's counters stay off while it lives.
struct TUncounted {
  TUncounted() { test::SetCounting(false); }
  ~TUncounted() { test::SetCounting(true); }
  TUncounted(const TUncounted&) = delete;
  TUncounted& operator=(const TUncounted&) = delete;
};

// The program's picture element, counting how many exist, for the teardown's check.
class TTileElement : public TkaGPResizeImage {
 public:
  using TkaGPResizeImage::TkaGPResizeImage;
  ~TTileElement() override { --Live; }
  static inline int Live = 0;
};

// The tile pictures stay to the end of the process, past the application.
TGPBitmap& Tile() {
  static TGPBitmap* t = MakePicture(kSide, kSide, 7).release();
  return *t;
}
const QPixmap& PeerTile() {
  static const QPixmap* p = [] {
    QImage img(kSide, kSide, QImage::Format_ARGB32);
    const std::vector<uint32_t> px = MakePixels(kSide, kSide, 7);
    for (int y = 0; y < kSide; ++y)
      std::copy_n(px.data() + y * kSide, kSide, reinterpret_cast<uint32_t*>(img.scanLine(y)));
    return new QPixmap(QPixmap::fromImage(img));
  }();
  return *p;
}

// ---- project side ----

struct TProjectSet {
  TBoard Board;
  std::vector<TkaGPResizeImage*> Elements;
  TkaGPResizeImage* Top() const { return Elements.back(); }
};

// Builds a board with ACount elements and lets them register; returns the seconds it took.
double Populate(TProjectSet& ASet, int ACount) {
  ASet.Board = MakeBoard();
  const std::vector<TPoint>& places = Places(ACount);
  ASet.Elements.reserve(size_t(ACount));
  const auto t0 = Clock::now();
  for (int i = 0; i < ACount; ++i) {
    auto* e = new TTileElement(ASet.Board.Form);
    ++TTileElement::Live;
    e->SetParent(ASet.Board.Panel);
    e->SetGPBitmap(&Tile());
    e->SetBounds(places[i].X, places[i].Y, kSide, kSide);
    ASet.Elements.push_back(e);
  }
  test::ProcessPending();
  return SecondsSince(t0);
}

bool Registered(const TProjectSet& ASet) {
  return ASet.Board.Panel->CtrlList()->Count() == int(ASet.Elements.size()) &&
         ASet.Board.Panel->CtrlList()->Last() == ASet.Top();
}

// The two large sets; built on first use when the build case did not run. Like the large peer,
// never freed at exit: the application is gone by then.
std::array<std::unique_ptr<TProjectSet>, 2>& Large() {
  static auto* sets = new std::array<std::unique_ptr<TProjectSet>, 2>;
  return *sets;
}
TProjectSet& LargeSet(int AIndex) {
  auto& s = Large()[AIndex];
  if (!s) {
    s = std::make_unique<TProjectSet>();
    Populate(*s, ManyElements());
  }
  return *s;
}

// ---- peer side ----

struct TPeerSet {
  QGraphicsScene* Scene = nullptr;
  QGraphicsView* View = nullptr;
  std::vector<QGraphicsPixmapItem*> Items;
  ~TPeerSet() {
    delete View;
    delete Scene;
  }
  QWidget* Viewport() const { return View->viewport(); }
};

std::unique_ptr<TPeerSet> MakePeerView() {
  auto p = std::make_unique<TPeerSet>();
  p->Scene = new QGraphicsScene(0, 0, TBoard::kWidth, TBoard::kHeight);
  p->View = new QGraphicsView(p->Scene);
  p->View->setFrameShape(QFrame::NoFrame);
  p->View->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  p->View->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  p->View->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The program's texture, as the container reads it from the current directory.
  p->View->setBackgroundBrush(QBrush(QImage("backTexture_01.bmp")));
  p->View->resize(TBoard::kWidth, TBoard::kHeight);
  p->View->show();
  PumpQt();
  return p;
}

double PopulatePeer(TPeerSet& APeer, int ACount) {
  const std::vector<TPoint>& places = Places(ACount);
  APeer.Items.reserve(size_t(ACount));
  const auto t0 = Clock::now();
  for (int i = 0; i < ACount; ++i) {
    auto* item = new QGraphicsPixmapItem(PeerTile());
    item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    item->setPos(places[i].X, places[i].Y);
    APeer.Scene->addItem(item);
    APeer.Items.push_back(item);
  }
  PumpQt();
  return SecondsSince(t0);
}

TPeerSet& LargePeer() {
  static TPeerSet* p = [] {
    auto p = MakePeerView();
    PopulatePeer(*p, ManyElements());
    return p.release();
  }();
  return *p;
}

void PeerMouse(TPeerSet& APeer, QEvent::Type AType, TPoint AAt) {
  static Qt::MouseButtons buttons;
  const Qt::MouseButton b = AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  if (AType == QEvent::MouseButtonPress) buttons |= b;
  if (AType == QEvent::MouseButtonRelease) buttons &= ~b;
  const QPointF local(AAt.X, AAt.Y);
  QMouseEvent ev(AType, local, APeer.Viewport()->mapToGlobal(local), b, buttons, Qt::NoModifier);
  QApplication::sendEvent(APeer.Viewport(), &ev);
}

// ---- cases ----

std::string Suffix() { return "_n" + std::to_string(ManyElements()); }

// The two sides side by side; AFailed, set by either side while it runs, turns the figure into
// a failure.
void CompareAndReport(benchmark::State& AState, const std::string& AName, const TSide& AProject,
                      const TSide& AReference, const std::string& AFailed, double ATarget) {
  for (auto _ : AState) {
    const TOutcome o = Compare(AProject, AReference);
    if (!AFailed.empty()) return Fail(AState, AName, AFailed);
    Report(AState, AName, o, ATarget);
  }
}

void Build(benchmark::State& AState) {
  TUncounted uncounted;
  const std::string name = "build" + Suffix();
  const int n = ManyElements();
  for (auto _ : AState) {
    // Both large sets, each once, among the peer's rounds in a random order.
    std::vector<int> order(size_t(Rounds()), -1);
    order.push_back(0);
    order.push_back(1);
    std::shuffle(order.begin(), order.end(), std::mt19937(std::random_device{}()));
    std::vector<double> project, reference;
    for (int task : order) {
      if (task >= 0) {
        auto& s = Large()[task];
        s = std::make_unique<TProjectSet>();
        project.push_back(Populate(*s, n));
        if (!Registered(*s)) return Fail(AState, name, "not every element was registered");
      } else {
        auto peer = MakePeerView();
        reference.push_back(PopulatePeer(*peer, n));
        if (peer->Scene->items().size() != n) return Fail(AState, name, "the scene lacks items");
      }
    }
    std::sort(project.begin(), project.end());
    std::sort(reference.begin(), reference.end());
    Report(AState, name, {(project.front() + project.back()) / 2, reference[reference.size() / 2]}, 3.0);
  }
}

// A drag of the topmost element, selected on both sides, one 1 px move (and its repaint) per
// operation.
void Drag(benchmark::State& AState, int ACount, double ATarget) {
  TUncounted uncounted;
  const std::string name = "drag_n" + std::to_string(ACount);
  const bool large = ACount == ManyElements();
  std::unique_ptr<TProjectSet> own;
  std::unique_ptr<TPeerSet> ownPeer;
  if (!large) {
    own = std::make_unique<TProjectSet>();
    Populate(*own, ACount);
    ownPeer = MakePeerView();
    PopulatePeer(*ownPeer, ACount);
  }
  TProjectSet& set = large ? LargeSet(0) : *own;
  TPeerSet& peer = large ? LargePeer() : *ownPeer;
  TkaContainerPanel* panel = set.Board.Panel;
  QGraphicsPixmapItem* topItem = peer.Items.back();
  std::string failed;

  TSide project = [&](int AOps) {
    const int left0 = set.Top()->Left();
    test::MouseDown(panel, kTopCentre.X, kTopCentre.Y);
    test::ProcessPending();
    if (!set.Top()->Selected() || !set.Top()->RubberBand()->Visible()) failed = "the dragged element is not selected";
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) {
      // As the peer gets its moves: the event alone, without the driver's pointer placement.
      test::MouseMoveUnplaced(panel, kTopCentre.X + (i % 2 ? 0 : 1), kTopCentre.Y);
      test::ProcessPending();
      if (i == 0 && set.Top()->Left() != left0 + 1) failed = "the element did not follow the pointer";
    }
    const double t = SecondsSince(t0);
    test::MouseUp(panel, kTopCentre.X + (AOps % 2), kTopCentre.Y);
    test::ProcessPending();
    // An odd count leaves it 1 px right: put it back for the next round.
    if (set.Top()->Left() != left0) set.Top()->SetBounds(left0, kTopLeft.Y, kSide, kSide);
    test::ProcessPending();
    return t;
  };
  TSide reference = [&](int AOps) {
    const QPointF pos0 = topItem->pos();
    PeerMouse(peer, QEvent::MouseButtonPress, kTopCentre);
    PumpQt();
    if (!topItem->isSelected() || peer.Scene->selectedItems().size() != 1) failed = "the peer's dragged item is not selected";
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) {
      PeerMouse(peer, QEvent::MouseMove, TPoint(kTopCentre.X + (i % 2 ? 0 : 1), kTopCentre.Y));
      PumpQt();
      if (i == 0 && topItem->pos() != pos0 + QPointF(1, 0)) failed = "the peer's item did not follow the pointer";
    }
    const double t = SecondsSince(t0);
    PeerMouse(peer, QEvent::MouseButtonRelease, TPoint(kTopCentre.X + (AOps % 2), kTopCentre.Y));
    PumpQt();
    topItem->setPos(pos0);
    PumpQt();
    return t;
  };

  CompareAndReport(AState, name, project, reference, failed, ATarget);
  if (own) {
    delete own->Board.Form;
    test::ProcessPending();
  }
}

// Which elements a press case selects before each press: 1 to 8 of those nearest the topmost one
// (so that the untimed repaints between the presses stay small), never the topmost itself.
int Chosen(int AIndex, int ACount) {
  static std::map<int, std::vector<int>> chosen;
  std::vector<int>& c = chosen[ACount];
  if (c.empty()) {
    const std::vector<TPoint>& p = Places(ACount);
    std::vector<int> order(size_t(ACount - 1));
    for (int i = 0; i < ACount - 1; ++i) order[size_t(i)] = i;
    auto distance = [&](int i) {
      const long long dx = p[size_t(i)].X - kTopLeft.X, dy = p[size_t(i)].Y - kTopLeft.Y;
      return dx * dx + dy * dy;
    };
    std::partial_sort(order.begin(), order.begin() + std::min(8, ACount - 1), order.end(),
                      [&](int a, int b) { return distance(a) < distance(b); });
    c.assign(order.begin(), order.begin() + std::min(8, ACount - 1));
  }
  return c[size_t(AIndex) % c.size()];
}
int SelectedBefore(int AOp) { return 1 + AOp % 8; }

// A press per operation on the topmost element or on bare space. Alone: with 1 to 8 elements
// selected before it, the press alone timed (the loop's rounds, the repaint and the release are
// not). With the loop: nothing selected first, the press timed with the loop's rounds after it.
void Press(benchmark::State& AState, bool ATop, bool AWithLoop) {
  TUncounted uncounted;
  const std::string name = (ATop ? "press_top" : "press_empty") + Suffix() + (AWithLoop ? "_with_loop" : "");
  TProjectSet& set = LargeSet(0);
  TPeerSet& peer = LargePeer();
  TkaContainerPanel* panel = set.Board.Panel;
  const int n = int(set.Elements.size());
  const TPoint at = ATop ? kTopCentre : kBare;
  std::string failed;

  TSide project = [&](int AOps) {
    double t = 0;
    for (int i = 0; i < AOps; ++i) {
      if (!AWithLoop) {
        panel->DeSelectAllCtrls();
        for (int k = 0; k < SelectedBefore(i); ++k) set.Elements[size_t(Chosen(k, n))]->SetSelected(true);
        // The pointer is there already, so that the press only presses.
        test::MouseMove(panel, at.X, at.Y);
        test::ProcessPending();
      }
      const auto t0 = Clock::now();
      test::MouseDown(panel, at.X, at.Y);
      if (AWithLoop) test::ProcessPending();
      t += SecondsSince(t0);
      const std::vector<TkaBaseDragResize*> selected = panel->SelectedCtrls();
      if (ATop ? selected != std::vector<TkaBaseDragResize*>{set.Top()} || test::CaptureControl() != set.Top()
               : !selected.empty() || test::CaptureControl() == set.Top())
        failed = ATop ? "the press did not take the topmost element alone" : "the press on bare space kept a selection";
      test::ProcessPending();
      test::MouseUp(panel, at.X, at.Y);
      test::ProcessPending();
    }
    return t;
  };
  TSide reference = [&](int AOps) {
    double t = 0;
    for (int i = 0; i < AOps; ++i) {
      if (!AWithLoop) {
        peer.Scene->clearSelection();
        for (int k = 0; k < SelectedBefore(i); ++k) peer.Items[size_t(Chosen(k, n))]->setSelected(true);
        PumpQt();
      }
      const auto t0 = Clock::now();
      PeerMouse(peer, QEvent::MouseButtonPress, at);
      if (AWithLoop) PumpQt();
      t += SecondsSince(t0);
      const QList<QGraphicsItem*> selected = peer.Scene->selectedItems();
      if (peer.Scene->mouseGrabberItem() != (ATop ? peer.Items.back() : nullptr) ||
          selected != (ATop ? QList<QGraphicsItem*>{peer.Items.back()} : QList<QGraphicsItem*>{}))
        failed = "the peer's press did not select what it should";
      PumpQt();
      PeerMouse(peer, QEvent::MouseButtonRelease, at);
      PumpQt();
    }
    return t;
  };

  CompareAndReport(AState, name, project, reference, failed, AWithLoop ? 10.0 : 1.0);
  panel->DeSelectAllCtrls();
  peer.Scene->clearSelection();
  test::ProcessPending();
  PumpQt();
}

// DeleteAllCtrls of the first large set and the teardown of the second one's window, each
// against clearing a scene of as many items at the same places.
void Clear(benchmark::State& AState) {
  TUncounted uncounted;
  const std::string name = "clear" + Suffix();
  const int n = ManyElements();
  TProjectSet& first = LargeSet(0);
  TProjectSet& second = LargeSet(1);
  const std::vector<TPoint>& places = Places(n);
  auto placed = [&](const TProjectSet& ASet) {
    for (int i = 0; i < n; ++i)
      if (ASet.Elements[size_t(i)]->Left() != places[size_t(i)].X || ASet.Elements[size_t(i)]->Top() != places[size_t(i)].Y)
        return false;
    return true;
  };
  for (auto _ : AState) {
    if (!placed(first) || !placed(second)) return Fail(AState, name, "the elements are not at their places");
    std::vector<double> reference;
    auto clearScene = [&] {
      auto peer = MakePeerView();
      PopulatePeer(*peer, n);
      for (int i = 0; i < n; ++i)
        if (peer->Items[size_t(i)]->pos() != QPointF(places[size_t(i)].X, places[size_t(i)].Y)) return false;
      const auto t0 = Clock::now();
      peer->Scene->clear();
      PumpQt();
      reference.push_back(SecondsSince(t0));
      return peer->Scene->items().empty();
    };
    for (int i = 0; i < Rounds() / 2; ++i)
      if (!clearScene()) return Fail(AState, name, "the scene's items were elsewhere or stayed");

    auto t0 = Clock::now();
    first.Board.Panel->DeleteAllCtrls();
    test::ProcessPending();
    const double deleteAll = SecondsSince(t0);
    if (first.Board.Panel->CtrlList()->Count() != 0 || !first.Board.Panel->GraphicControls().empty())
      return Fail(AState, name, "DeleteAllCtrls left elements behind");

    for (int i = Rounds() / 2; i < Rounds(); ++i)
      if (!clearScene()) return Fail(AState, name, "the scene's items were elsewhere or stayed");

    const int live = TTileElement::Live;
    t0 = Clock::now();
    delete second.Board.Form;
    test::ProcessPending();
    const double teardown = SecondsSince(t0);
    second.Elements.clear();
    Large()[1].reset();
    if (live - TTileElement::Live != n) return Fail(AState, name, "the window's teardown kept elements");

    std::sort(reference.begin(), reference.end());
    const double ref = reference[reference.size() / 2];
    Report(AState, name + "_delete_all", {deleteAll, ref}, 1.5);
    Report(AState, name + "_teardown", {teardown, ref}, 1.5);
  }
  delete first.Board.Form;
  first.Elements.clear();
  Large()[0].reset();
  test::ProcessPending();
}

BENCHMARK(Build)->Name("build_many")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Drag, drag_n1, 1, 0.8)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Drag, drag_n100, 100, 0.8)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Drag, drag_many, ManyElements(), 1.0)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Press, press_empty_many, false, false)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Press, press_top_many, true, false)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Press, press_empty_many_with_loop, false, true)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Press, press_top_many_with_loop, true, true)->Iterations(1)->UseManualTime();
BENCHMARK(Clear)->Name("clear_many")->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace ka::bench
