// Shared fixture of the element tests: a shown form with a windowed host that records the
// registration messages it receives, and an element class that can paint a plain fill.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "components/kaBaseDragResize.h"
#include "platform/Forms.h"
#include "platform/testing/TestDriver.h"

namespace ka::elemtest {

// A stand-in for the container: paints itself silver and records every WM_ADDRESIZECTRL.
// It reads the element it is handed, so that a freed one shows up under AddressSanitizer.
class TRecordingHost : public TCustomControl {
 public:
  explicit TRecordingHost(TComponent* AOwner) : TCustomControl(AOwner) { SetColor(clSilver); }
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_ADDRESIZECTRL) {
      Registered.push_back(Message.WParam);
      SeenWidths.push_back(reinterpret_cast<TkaBaseDragResize*>(Message.WParam)->Width());
      return;
    }
    TCustomControl::WndProc(Message);
  }
  void Paint() override {
    Canvas()->Brush().SetColor(Color());
    Canvas()->FillRect(ClientRect());
  }
  std::vector<WPARAM> Registered;
  std::vector<int> SeenWidths;
};

// The element with its zoom setter opened up and an optional opaque fill as content.
class TTestElement : public TkaBaseDragResize {
 public:
  using TkaBaseDragResize::SetZoomValue;
  explicit TTestElement(TComponent* AOwner) : TkaBaseDragResize(AOwner) {}
  void DrawRoutine(TCanvas* ACanvas, TGPBitmap* AGPBitmap, int AOffsetX, int AOffsetY) override {
    TkaBaseDragResize::DrawRoutine(ACanvas, AGPBitmap, AOffsetX, AOffsetY);
    if (ACanvas || AGPBitmap) ++DrawCalls;
    if (ACanvas && HasFill) {
      ACanvas->Brush().SetColor(Fill);
      ACanvas->FillRect(TRect(0, 0, Width(), Height()));
      ACanvas->Brush().SetStyle(bsClear);
    }
  }
  bool HasFill = false;
  TColor Fill = clBlack;
  int DrawCalls = 0;
};

// Input through the framework's injection path or through the toolkit's real event path.
struct TDriver {
  const char* Name;
  void (*Down)(TWinControl*, int, int, TMouseButton, TShiftState);
  void (*Move)(TWinControl*, int, int, TShiftState);
  void (*Up)(TWinControl*, int, int, TMouseButton, TShiftState);
};
inline const TDriver kDrivers[] = {
    {"injected", test::MouseDown, test::MouseMove, test::MouseUp},
    {"real", test::RealMouseDown, test::RealMouseMove, test::RealMouseUp},
};

inline WPARAM W(TControl* AControl) { return reinterpret_cast<WPARAM>(AControl); }

class ElementTest : public ::testing::Test {
 protected:
  static constexpr int kHostW = 400;
  static constexpr int kHostH = 300;

  void SetUp() override {
    test::ResetInputState();
    Form = new TForm(nullptr);
    Form->SetClientWidth(kHostW);
    Form->SetClientHeight(kHostH);
    Host = new TRecordingHost(Form);
    Host->SetParent(Form);
    Host->SetBounds(0, 0, kHostW, kHostH);
    Form->Show();
    test::ProcessPending();
  }

  void TearDown() override {
    test::ResetInputState();
    delete Form;
    test::ProcessPending();
  }

  // A parented element at the given bounds, its registration delivered and its first paint done.
  TTestElement* NewElement(int ALeft, int ATop, int AWidth, int AHeight, bool ASelected = false) {
    auto* e = new TTestElement(Form);
    e->SetParent(Host);
    e->SetBounds(ALeft, ATop, AWidth, AHeight);
    e->SetSelected(ASelected);
    test::ProcessPending();
    return e;
  }

  // The host's graphic children from bottom to top.
  std::vector<TControl*> Stack() const {
    std::vector<TControl*> s;
    for (int i = 0; i < Host->ControlCount(); ++i) s.push_back(Host->Controls(i));
    return s;
  }

  static std::vector<TControl*> WithCompanions(TkaBaseDragResize* AElement, TControl* AExtraAfterElement = nullptr,
                                               TControl* AExtraAfterBand = nullptr) {
    std::vector<TControl*> s{AElement};
    if (AExtraAfterElement) s.push_back(AExtraAfterElement);
    s.push_back(AElement->RubberBand());
    if (AExtraAfterBand) s.push_back(AExtraAfterBand);
    for (int i = 0; i < 8; ++i) s.push_back(AElement->GrabHandle(i));
    return s;
  }

  // Which of the eight handles are visible, as a bit mask (bit i = handle i).
  static unsigned ShownHandles(TkaBaseDragResize* AElement) {
    unsigned m = 0;
    for (int i = 0; i < 8; ++i)
      if (AElement->GrabHandle(i)->Visible()) m |= 1u << i;
    return m;
  }

  TRect ClientOnScreen() const {
    TPoint tl = Host->ClientToScreen(TPoint(0, 0));
    TPoint br = Host->ClientToScreen(TPoint(kHostW, kHostH));
    return TRect(tl.X, tl.Y, br.X, br.Y);
  }

  TForm* Form = nullptr;
  TRecordingHost* Host = nullptr;
};

}  // namespace ka::elemtest
