// The parent's child bookkeeping: the control under a point after moves across the parent's
// area, visibility changes, restacking, a resize of the parent and content scrolling; and the
// stacking list after removals in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/testing/TestDriver.h"

namespace ka {
namespace {

class ChildLists : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    Form = new TForm(nullptr);
    Form->SetClientWidth(400);
    Form->SetClientHeight(300);
    Host = new TPanel(Form);
    Host->SetParent(Form);
    Host->SetBounds(0, 0, 400, 300);
    Form->Show();
    test::ProcessPending();
  }
  void TearDown() override {
    delete Form;
    test::ProcessPending();
  }

  TShape* Add(int L, int T, int W, int H) {
    auto* s = new TShape(Form);
    s->SetParent(Host);
    s->SetBounds(L, T, W, H);
    return s;
  }

  // The topmost visible child whose bounds hold P, found by going through every child.
  TControl* Expected(TPoint P) const {
    const auto& all = Host->GraphicControls();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->Visible() && (*it)->BoundsRect().Normalized().Contains(P)) return *it;
    return nullptr;
  }

  // Every point of a grid over the host and around it gives the control that a walk over all
  // children gives; the first point that does not, or an empty string.
  std::string Mismatch() const {
    for (int y = -20; y < 340; y += 7)
      for (int x = -20; x < 440; x += 7)
        if (Host->ControlAtPos(TPoint(x, y)) != Expected(TPoint(x, y)))
          return std::to_string(x) + "," + std::to_string(y);
    return "";
  }

  TForm* Form = nullptr;
  TPanel* Host = nullptr;
};

TEST_F(ChildLists, ControlUnderAPointFollowsEveryChange) {
  std::mt19937 r(7);
  std::vector<TShape*> shapes;
  for (int i = 0; i < 60; ++i)
    shapes.push_back(Add(int(r() % 460) - 30, int(r() % 360) - 30, int(r() % 90), int(r() % 90)));
  // One far larger than the host, one of zero width, one with negative extents.
  shapes.push_back(Add(-500, -400, 2000, 1500));
  shapes.front()->SendToBack();
  shapes.push_back(Add(200, 100, 0, 40));
  shapes.push_back(Add(300, 250, -60, -50));
  EXPECT_EQ(Mismatch(), "");

  struct TStep {
    const char* Name;
    void (*Apply)(std::vector<TShape*>&, std::mt19937&, TPanel*);
  } steps[] = {
      {"moves", [](std::vector<TShape*>& S, std::mt19937& R, TPanel*) {
         for (TShape* s : S) s->SetBounds(s->Left() + int(R() % 130) - 65, s->Top() + int(R() % 130) - 65, s->Width(), s->Height());
       }},
      {"resizes", [](std::vector<TShape*>& S, std::mt19937& R, TPanel*) {
         for (TShape* s : S) s->SetBounds(s->Left(), s->Top(), int(R() % 150) - 20, int(R() % 150) - 20);
       }},
      {"hiding and showing", [](std::vector<TShape*>& S, std::mt19937& R, TPanel*) {
         for (TShape* s : S) s->SetVisible(R() % 3 != 0);
       }},
      {"restacking", [](std::vector<TShape*>& S, std::mt19937& R, TPanel*) {
         for (TShape* s : S) R() % 2 ? s->BringToFront() : s->SendToBack();
       }},
      {"removals", [](std::vector<TShape*>& S, std::mt19937& R, TPanel*) {
         for (int i = 0; i < 15; ++i) {
           const size_t k = R() % S.size();
           delete S[k];
           S.erase(S.begin() + std::ptrdiff_t(k));
         }
       }},
      {"a smaller and a larger parent", [](std::vector<TShape*>&, std::mt19937&, TPanel* H) {
         H->SetBounds(0, 0, 150, 120);
         H->SetBounds(0, 0, 400, 300);
       }},
      {"content scrolling", [](std::vector<TShape*>&, std::mt19937&, TPanel* H) { H->ScrollBy(37, -23); }},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    s.Apply(shapes, r, Host);
    EXPECT_EQ(Mismatch(), "");
  }
}

TEST_F(ChildLists, StackingSurvivesRemovalsInAnyOrder) {
  for (const char* order : {"lowest first", "topmost first", "every other", "restacked, then at random"}) {
    SCOPED_TRACE(order);
    std::vector<TControl*> expected;
    for (int i = 0; i < 40; ++i) expected.push_back(Add(i, i, 10, 10));
    const std::string o = order;
    std::mt19937 r(3);
    if (o == "restacked, then at random") {
      for (int i = 0; i < 40; i += 3) {
        TControl* c = expected[size_t(i)];
        c->BringToFront();
        expected.erase(std::find(expected.begin(), expected.end(), c));
        expected.push_back(c);
      }
      TControl* low = expected[20];
      low->SendToBack();
      expected.erase(std::find(expected.begin(), expected.end(), low));
      expected.insert(expected.begin(), low);
    }
    while (!expected.empty()) {
      size_t k = 0;
      if (o == "topmost first") k = expected.size() - 1;
      if (o == "every other") k = std::min(expected.size() - 1, size_t(1));
      if (o == "restacked, then at random") k = r() % expected.size();
      delete expected[k];
      expected.erase(expected.begin() + std::ptrdiff_t(k));
      std::vector<TControl*> now;
      for (int i = 0; i < Host->ControlCount(); ++i) now.push_back(Host->Controls(i));
      ASSERT_EQ(now, expected);
      for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(Host->IndexOfControl(expected[i]), int(i));
    }
  }
}

}  // namespace
}  // namespace ka
