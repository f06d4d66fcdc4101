// A form with one container panel filling it, and elements that paint one colour and log their
// bounds changes and their destruction.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "components/kaBaseDragResize.h"
#include "components/kaContainerPanel.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/GdiPlus.h"
#include "platform/testing/TestDriver.h"
#include "tests/support/files.h"

namespace ka::conttest {

// "bounds <id> L T W H" for every bounds change, "free <id>" at destruction.
using TEventLog = std::vector<std::string>;

class TProbeElement : public TkaBaseDragResize {
 public:
  TProbeElement(TComponent* AOwner, int AId, TEventLog* ALog, ARGB AColor)
      : TkaBaseDragResize(AOwner), Id(AId), Log(ALog), Color(AColor) {}
  ~TProbeElement() override {
    if (Log) Log->push_back("free " + std::to_string(Id));
  }

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override {
    if (Log)
      Log->push_back("bounds " + std::to_string(Id) + " " + std::to_string(ALeft) + " " + std::to_string(ATop) + " " +
                     std::to_string(AWidth) + " " + std::to_string(AHeight));
    TkaBaseDragResize::SetBounds(ALeft, ATop, AWidth, AHeight);
  }

  // Fills the draw rectangle with Color, on a canvas or into a locked ARGB bitmap.
  void DrawRoutine(TCanvas* ACanvas, TGPBitmap* AGPBitmap, int AOffsetX, int AOffsetY) override {
    TkaBaseDragResize::DrawRoutine(ACanvas, AGPBitmap, AOffsetX, AOffsetY);
    const TRect r = DrawRect().Normalized();
    if (ACanvas) {
      ACanvas->Brush().SetColor(RGB((Color >> 16) & 0xFF, (Color >> 8) & 0xFF, Color & 0xFF));
      ACanvas->FillRect(r);
      return;
    }
    if (!AGPBitmap) return;
    const int w = static_cast<int>(AGPBitmap->GetWidth()), h = static_cast<int>(AGPBitmap->GetHeight());
    TBitmapData data;
    if (AGPBitmap->LockBits(TGPRect(0, 0, w, h), ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB,
                            data) != Ok)
      return;
    for (int y = std::max(0, r.Top); y < std::min(h, r.Bottom); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + y * data.Stride);
      for (int x = std::max(0, r.Left); x < std::min(w, r.Right); ++x) row[x] = Color;
    }
    AGPBitmap->UnlockBits(data);
  }

  int Id;
  TEventLog* Log;
  ARGB Color;
};

inline std::string BoundsEvent(int AId, int L, int T, int W, int H) {
  return "bounds " + std::to_string(AId) + " " + std::to_string(L) + " " + std::to_string(T) + " " +
         std::to_string(W) + " " + std::to_string(H);
}

inline std::string FreeEvent(int AId) { return "free " + std::to_string(AId); }

// Runs the test's code when a message posted to it is dispatched: lets a test act inside the
// message pump that an operation runs.
class TPumpProbe : public TCustomControl {
 public:
  static constexpr uint32_t kMsg = WM_APP + 77;
  using TCustomControl::TCustomControl;
  std::function<void()> OnMessage;
  void WndProc(TMessage& Message) override {
    if (Message.Msg == kMsg) {
      if (OnMessage) OnMessage();
      return;
    }
    TCustomControl::WndProc(Message);
  }
};

class ContainerFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 300;

  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetClientWidth(kWidth);
    Form->SetClientHeight(kHeight);
    Panel = new TkaContainerPanel(Form);
    Panel->SetParent(Form);
    Panel->SetBounds(0, 0, kWidth, kHeight);
    Form->Show();
    test::ProcessPending();
  }

  void TearDown() override {
    Log.clear();
    // Children are freed here, innermost first, so the form has none left to free itself.
    delete Panel;
    Panel = nullptr;
    FreeChildren(Form);
    delete Form;
    test::ProcessPending();
    test::ResetInputState();
  }

  // Writes an opaque AW x AH texture, pixel (x, y) AColorAt(x, y), where a container made in
  // ADir looks for it, and makes the container again there so that it reads it.
  template <typename TColorAt>
  void RemakeWithTexture(const support::TTempDir& ADir, int AW, int AH, TColorAt AColorAt) {
    TBitmap tex;
    tex.SetSize(AW, AH);
    for (int y = 0; y < AH; ++y) {
      uint8_t* row = tex.ScanLine(y);
      for (int x = 0; x < AW; ++x) {
        const ARGB c = AColorAt(x, y);
        row[4 * x + 0] = c & 0xFF;
        row[4 * x + 1] = (c >> 8) & 0xFF;
        row[4 * x + 2] = (c >> 16) & 0xFF;
        row[4 * x + 3] = 0xFF;
      }
    }
    tex.SaveToFile(ADir.File("backTexture_01.bmp"));
    delete Panel;
    {
      support::TCurrentDir cd(ADir.Path());
      Panel = new TkaContainerPanel(Form);
    }
    Panel->SetParent(Form);
    Panel->SetBounds(0, 0, kWidth, kHeight);
  }

  // A new element, parented to the container and registered (unless ARegister is false); its
  // id is its creation number, 0 first. The log starts empty afterwards.
  TProbeElement* Add(int L, int T, int W, int H, ARGB AColor = 0xFF0000FF, bool ARegister = true) {
    auto* e = new TProbeElement(Form, NextId++, &Log, AColor);
    e->SetParent(Panel);
    e->SetBounds(L, T, W, H);
    if (ARegister) test::ProcessPending();
    Log.clear();
    return e;
  }

  // Elements not registered in their parent's list first (each takes its companions along),
  // then every windowed child with its own children.
  static void FreeChildren(TWinControl* AWindow) {
    auto* container = dynamic_cast<TkaContainerPanel*>(AWindow);
    for (bool found = true; found;) {
      found = false;
      for (TControl* c : AWindow->GraphicControls()) {
        auto* e = dynamic_cast<TkaBaseDragResize*>(c);
        if (!e || (container && container->CtrlList()->Contains(e))) continue;
        delete e;
        found = true;
        break;
      }
    }
    while (!AWindow->WinControls().empty()) {
      TWinControl* w = AWindow->WinControls().back();
      FreeChildren(w);
      delete w;
    }
  }

  TkaCtrlList& List() { return *Panel->CtrlList(); }

  // Ids of the entries in list order.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (TkaBaseDragResize* e : List()) ids.push_back(static_cast<TProbeElement*>(e)->Id);
    return ids;
  }

  std::vector<int> SelectedIds() {
    std::vector<int> ids;
    for (TkaBaseDragResize* e : List())
      if (e->Selected()) ids.push_back(static_cast<TProbeElement*>(e)->Id);
    return ids;
  }

  std::vector<int> MousethroughIds() {
    std::vector<int> ids;
    for (TkaBaseDragResize* e : List())
      if (e->Mousethrough()) ids.push_back(static_cast<TProbeElement*>(e)->Id);
    return ids;
  }

  // Exactly the given entries selected (and, with AThrough, mouse-through), by list index.
  void SelectOnly(std::initializer_list<int> AIndexes, bool AThrough = false) {
    Panel->DeSelectAllCtrls();
    for (int i : AIndexes) {
      List().Items(i)->SetSelected(true);
      List().Items(i)->SetMousethrough(AThrough);
    }
  }

  // The container's graphic children that stacking in list order gives: each element, its
  // rubber band, its handles 0 to 7.
  static std::vector<TGraphicControl*> StackOf(const std::vector<TkaBaseDragResize*>& AOrder) {
    std::vector<TGraphicControl*> s;
    for (TkaBaseDragResize* e : AOrder) {
      s.push_back(e);
      s.push_back(e->RubberBand());
      for (int i = 0; i < 8; ++i) s.push_back(e->GrabHandle(i));
    }
    return s;
  }

  std::vector<TkaBaseDragResize*> Entries() { return {List().begin(), List().end()}; }

  void FocusPanel() { Form->SetActiveControl(Panel); }

  TForm* Form = nullptr;
  TkaContainerPanel* Panel = nullptr;
  TEventLog Log;
  int NextId = 0;
};

inline TRect BoundsOf(const TControl* C) { return Bounds(C->Left(), C->Top(), C->Width(), C->Height()); }

}  // namespace ka::conttest
