// Many 48 x 48 picture elements spread over a 1920 x 1080 container with its texture on, against
// the peer a Qt developer would use: a QGraphicsView of the same size over the same texture with
// as many movable QGraphicsPixmapItems. The topmost one is dragged 1 px back and forth or pressed;
// a press on bare space hits nothing on either side.
//
// The large set is built once per process (its build is the build case), used by the drag and
// press cases, and then cleared; a second one built alongside goes with its window.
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
  const auto t0 = Clock::now();
  for (int i = 0; i < ACount; ++i) {
    auto* e = new TkaGPResizeImage(ASet.Board.Form);
    e->SetParent(ASet.Board.Panel);
    e->SetGPBitmap(&Tile());
    const TPoint c = Corner(i, ACount);
    e->SetBounds(c.X, c.Y, kSide, kSide);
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
  const auto t0 = Clock::now();
  for (int i = 0; i < ACount; ++i) {
    auto* item = new QGraphicsPixmapItem(PeerTile());
    item->setFlag(QGraphicsItem::ItemIsMovable);
    const TPoint c = Corner(i, ACount);
    item->setPos(c.X, c.Y);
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

void Build(benchmark::State& AState) {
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
    Report(AState, name, {(project.front() + project.back()) / 2, reference[reference.size() / 2]}, 10.0);
  }
}

// A drag of the topmost element, one 1 px move (and its repaint) per operation.
void Drag(benchmark::State& AState, int ACount) {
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
    const auto t0 = Clock::now();
    for (int i = 0; i < AOps; ++i) {
      test::MouseMove(panel, kTopCentre.X + (i % 2 ? 0 : 1), kTopCentre.Y);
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

  for (auto _ : AState) {
    const TOutcome o = Compare(project, reference);
    if (!failed.empty()) return Fail(AState, name, failed);
    Report(AState, name, o, ACount == ManyElements() ? 1.5 : 1.0);
  }
  if (own) {
    delete own->Board.Form;
    test::ProcessPending();
  }
}

// A press (and what it makes the window do) per operation, released untimed.
void Press(benchmark::State& AState, bool ATop) {
  const std::string name = (ATop ? "press_top" : "press_empty") + Suffix();
  TProjectSet& set = LargeSet(0);
  TPeerSet& peer = LargePeer();
  TkaContainerPanel* panel = set.Board.Panel;
  const TPoint at = ATop ? kTopCentre : kBare;
  std::string failed;

  TSide project = [&](int AOps) {
    double t = 0;
    for (int i = 0; i < AOps; ++i) {
      const auto t0 = Clock::now();
      test::MouseDown(panel, at.X, at.Y);
      test::ProcessPending();
      t += SecondsSince(t0);
      if (i == 0) {
        TControl* hit = test::CaptureControl();
        if (ATop ? hit != set.Top() || !set.Top()->Selected() : hit == set.Top() || set.Top()->Selected())
          failed = ATop ? "the press did not take the topmost element" : "the press on bare space hit an element";
      }
      test::MouseUp(panel, at.X, at.Y);
      test::ProcessPending();
    }
    return t;
  };
  TSide reference = [&](int AOps) {
    double t = 0;
    for (int i = 0; i < AOps; ++i) {
      const auto t0 = Clock::now();
      PeerMouse(peer, QEvent::MouseButtonPress, at);
      PumpQt();
      t += SecondsSince(t0);
      if (i == 0 && peer.Scene->mouseGrabberItem() != (ATop ? peer.Items.back() : nullptr))
        failed = "the peer's press did not hit what it should";
      PeerMouse(peer, QEvent::MouseButtonRelease, at);
      PumpQt();
    }
    return t;
  };

  for (auto _ : AState) {
    const TOutcome o = Compare(project, reference);
    if (!failed.empty()) return Fail(AState, name, failed);
    Report(AState, name, o, 10.0);
  }
}

// DeleteAllCtrls of the first large set and the teardown of the second one's window, each
// against clearing a scene of as many items.
void Clear(benchmark::State& AState) {
  const std::string name = "clear" + Suffix();
  const int n = ManyElements();
  TProjectSet& first = LargeSet(0);
  TProjectSet& second = LargeSet(1);
  for (auto _ : AState) {
    std::vector<double> reference;
    auto clearScene = [&] {
      auto peer = MakePeerView();
      PopulatePeer(*peer, n);
      const auto t0 = Clock::now();
      peer->Scene->clear();
      PumpQt();
      reference.push_back(SecondsSince(t0));
      return peer->Scene->items().empty();
    };
    for (int i = 0; i < Rounds() / 2; ++i)
      if (!clearScene()) return Fail(AState, name, "the scene kept items");

    auto t0 = Clock::now();
    first.Board.Panel->DeleteAllCtrls();
    test::ProcessPending();
    const double deleteAll = SecondsSince(t0);
    if (first.Board.Panel->CtrlList()->Count() != 0 || !first.Board.Panel->GraphicControls().empty())
      return Fail(AState, name, "DeleteAllCtrls left elements behind");

    for (int i = Rounds() / 2; i < Rounds(); ++i)
      if (!clearScene()) return Fail(AState, name, "the scene kept items");

    const int live = test::LiveImagingObjects();
    t0 = Clock::now();
    delete second.Board.Form;
    test::ProcessPending();
    const double teardown = SecondsSince(t0);
    second.Elements.clear();
    Large()[1].reset();
    // Every element's picture went with the window.
    if (live - test::LiveImagingObjects() < n) return Fail(AState, name, "the window's teardown kept elements");

    std::sort(reference.begin(), reference.end());
    const double ref = reference[reference.size() / 2];
    char extra[96], detail[96];
    std::snprintf(extra, sizeof extra, "delete_all=%.3g teardown=%.3g", deleteAll / ref, teardown / ref);
    std::snprintf(detail, sizeof detail, "DeleteAllCtrls %.4g ms, teardown %.4g ms", deleteAll * 1e3, teardown * 1e3);
    Report(AState, name, {std::max(deleteAll, teardown), ref}, 2.0, "ms", extra, true, detail);
  }
  delete first.Board.Form;
  first.Elements.clear();
  Large()[0].reset();
  test::ProcessPending();
}

BENCHMARK(Build)->Name("build_many")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Drag, drag_n1, 1)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Drag, drag_n100, 100)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Drag, drag_many, ManyElements())->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Press, press_empty_many, false)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(Press, press_top_many, true)->Iterations(1)->UseManualTime();
BENCHMARK(Clear)->Name("clear_many")->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace ka::bench
