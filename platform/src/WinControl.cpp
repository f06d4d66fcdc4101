// TWinControl and TCustomControl: the child lists, the native window's life, alignment, focus,
// scrolling, and the paint of a window with its graphic children.
#include <algorithm>

#include "platform/Controls.h"
#include "platform/src/Internal.h"
#include "platform/src/Native.h"
#include "platform/src/TestHooks.h"

namespace ka {

using namespace internal;

namespace {

// Whether a child's area is to be painted for a dirty area: open overlap, as the toolkit's own
// test, so a child of zero width or height (not both) inside the dirty area still has its Paint.
bool Touches(const TRect& AArea, const TRect& ADirty) {
  auto null = [](const TRect& r) { return r.Width() == 0 && r.Height() == 0; };
  return !null(AArea) && !null(ADirty) && AArea.Left < ADirty.Right && ADirty.Left < AArea.Right &&
         AArea.Top < ADirty.Bottom && ADirty.Top < AArea.Bottom;
}

}  // namespace

// ---------------- TWinControl ----------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Child controls go with their parent, whoever owns them; each leaves our lists as it is freed.
  // A child owned by a sibling is left to that sibling, which frees it with itself.
  auto isChild = [this](TComponent* AComp) {
    return std::find(FGraphicControls.begin(), FGraphicControls.end(), AComp) != FGraphicControls.end() ||
           std::find(FWinControls.begin(), FWinControls.end(), AComp) != FWinControls.end();
  };
  while (!FGraphicControls.empty() || !FWinControls.empty()) {
    TControl* c = nullptr;
    for (auto it = FWinControls.rbegin(); !c && it != FWinControls.rend(); ++it)
      if (!isChild((*it)->Owner())) c = *it;
    for (auto it = FGraphicControls.rbegin(); !c && it != FGraphicControls.rend(); ++it)
      if (!isChild((*it)->Owner())) c = *it;
    if (!c) c = !FWinControls.empty() ? static_cast<TControl*>(FWinControls.back()) : FGraphicControls.back();
    delete c;
    auto& g = FGraphicControls;
    auto& w = FWinControls;
    // c is freed: compare addresses only.
    g.erase(std::remove_if(g.begin(), g.end(), [c](TGraphicControl* x) { return static_cast<TControl*>(x) == c; }),
            g.end());
    w.erase(std::remove_if(w.begin(), w.end(), [c](TWinControl* x) { return static_cast<TControl*>(x) == c; }),
            w.end());
  }
  ControlDestroyed(this);
  native::DetachWindow(this);
  FImpl.reset();
}

void TWinControl::CreateWnd() { SetImpl(native::NewWindow(this)); }

void TWinControl::SetImpl(TWindowImplPtr AImpl) {
  FImpl = std::move(AImpl);
  if (Parent() && native::HasWindow(Parent())) native::SetParent(this, Parent());
  native::SyncGeometry(this);
  if (Parent() && Visible()) native::SetVisible(this, true);
}

HWND TWinControl::Handle() {
  if (!FImpl) CreateWnd();
  return this;
}

TControl* TWinControl::Controls(int AIndex) const {
  int g = static_cast<int>(FGraphicControls.size());
  if (AIndex < 0 || AIndex >= ControlCount()) throw EArgumentOutOfRangeException("Control index out of bounds");
  if (AIndex < g) return FGraphicControls[AIndex];
  return FWinControls[AIndex - g];
}

TControl* TWinControl::ControlAtPos(TPoint P) const {
  for (auto it = FGraphicControls.rbegin(); it != FGraphicControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible()) continue;
    if (!c->BoundsRect().Normalized().Contains(P)) continue;
    if (c->Perform(CM_HITTEST, static_cast<WPARAM>(static_cast<intptr_t>(P.X - c->Left())), P.Y - c->Top()) != 0)
      return c;
  }
  return nullptr;
}

void TWinControl::SetParent(TWinControl* AParent) {
  if (Parent() == AParent) return;
  TControl::SetParent(AParent);
  if (!FImpl) CreateWnd();
  if (AParent) {
    if (!native::HasWindow(AParent)) AParent->Handle();
    native::SetParent(this, AParent);
    native::SyncGeometry(this);
    native::SetVisible(this, Visible());
  } else {
    native::SetVisible(this, false);
    native::SetParent(this, nullptr);
  }
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  bool resized = AWidth != Width() || AHeight != Height();
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (resized) {
    AlignChildren();
    Resize();
  }
}

void TWinControl::BoundsChanged() { native::SyncGeometry(this); }

TRect TWinControl::ClientRect() const {
  int b = BorderWidthNonClient();
  return TRect(0, 0, std::max(0, Width() - 2 * b), std::max(0, Height() - 2 * b));
}

void TWinControl::Resize() {
  if (OnResize) OnResize(this);
}

void TWinControl::VisibleChanged() {
  if (!native::HasWindow(this)) return;
  if (Parent())
    native::SetVisible(this, Visible());
  else if (!Visible() && native::IsTopLevel(this))
    native::SetVisible(this, false);
}

void TWinControl::ColorChanged() {
  for (TControl* c : FGraphicControls)
    if (c->ParentColor()) {
      c->SetParentColor(false);
      c->SetParentColor(true);
    }
  for (TWinControl* c : FWinControls)
    if (c->ParentColor()) {
      c->SetParentColor(false);
      c->SetParentColor(true);
    }
}

void TWinControl::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case CM_VISIBLECHANGED:
      break;
    case CM_COLORCHANGED:
      ColorChanged();
      Invalidate();
      break;
    default:
      TControl::DefaultHandler(Message);
  }
}

bool TWinControl::Focused() const { return native::HasFocus(this); }

bool TWinControl::CanFocus() const { return Visible() && Enabled(); }

void TWinControl::SetFocus() {
  Handle();
  native::SetFocus(this);
}

void TWinControl::ScrollBy(int DeltaX, int DeltaY) {
  if (DeltaX == 0 && DeltaY == 0) return;
  // Shifted in place: no bounds notification.
  for (TControl* c : FGraphicControls) c->ShiftBy(DeltaX, DeltaY);
  for (TWinControl* c : FWinControls) {
    c->ShiftBy(DeltaX, DeltaY);
    native::SyncGeometry(c);
  }
  native::UpdateWindow(this);
}

void TWinControl::Invalidate() {
  if (TTestHooks* h = TestHooks()) h->OnInvalidate(this);
  native::UpdateWindow(this);
}

void TWinControl::InvalidateRect(const TRect& ARect) { native::UpdateRect(this, ARect); }

void TWinControl::Realign() { AlignChildren(); }

void TWinControl::AlignChildren() {
  if (FAligning) return;
  FAligning = true;
  TRect r = AlignRect();
  std::vector<TControl*> all;
  for (TControl* c : FGraphicControls) all.push_back(c);
  for (TWinControl* c : FWinControls) all.push_back(c);
  auto place = [&](TAlign a) {
    std::vector<TControl*> list;
    for (TControl* c : all)
      if (c->Align() == a && c->Visible()) list.push_back(c);
    std::stable_sort(list.begin(), list.end(), [&](TControl* x, TControl* y) {
      switch (a) {
        case alTop: return x->Top() < y->Top();
        case alBottom: return x->Top() + x->Height() > y->Top() + y->Height();
        case alLeft: return x->Left() < y->Left();
        case alRight: return x->Left() + x->Width() > y->Left() + y->Width();
        default: return false;
      }
    });
    for (TControl* c : list) {
      switch (a) {
        case alTop:
          c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
          r.Top += c->Height();
          break;
        case alBottom:
          c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
          r.Bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(r.Left, r.Top, c->Width(), r.Height());
          r.Left += c->Width();
          break;
        case alRight:
          c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height());
          r.Right -= c->Width();
          break;
        case alClient:
          c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
          break;
        default:
          break;
      }
    }
  };
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) place(a);
  FAligning = false;
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::InsertControl(TControl* AControl) {
  AControl->SetParentField(this);
  // Every control is one or the other: TControl's constructor is theirs alone.
  if (AControl->IsWindowed())
    FWinControls.push_back(static_cast<TWinControl*>(AControl));
  else
    FGraphicControls.push_back(static_cast<TGraphicControl*>(AControl));
  if (AControl->ParentColor()) {
    AControl->SetParentColor(false);
    AControl->SetParentColor(true);
  }
  if (!AControl->IsWindowed()) AControl->Invalidate();
  if (AControl->Align() != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* AControl) {
  // Also called from ~TControl, where a windowed control no longer answers IsWindowed.
  if (!AControl->IsWindowed()) AControl->Invalidate();
  auto& g = FGraphicControls;
  g.erase(std::remove(g.begin(), g.end(), AControl), g.end());
  auto& w = FWinControls;
  w.erase(std::remove(w.begin(), w.end(), AControl), w.end());
  AControl->SetParentField(nullptr);
  if (AControl->Align() != alNone) Realign();
}

void TWinControl::MoveGraphicControl(TControl* AControl, bool AToFront) {
  if (AControl->IsWindowed()) {
    auto* w = static_cast<TWinControl*>(AControl);
    AToFront ? native::Raise(w) : native::Lower(w);
    return;
  }
  auto& g = FGraphicControls;
  auto it = std::find(g.begin(), g.end(), AControl);
  if (it == g.end()) return;
  if (AToFront ? (it + 1 == g.end()) : (it == g.begin())) return;
  TGraphicControl* c = *it;
  g.erase(it);
  if (AToFront)
    g.push_back(c);
  else
    g.insert(g.begin(), c);
  c->Invalidate();
}

void TWinControl::PaintWindow(TCanvas* ACanvas) {
  ACanvas->Brush().SetColor(Color());
  ACanvas->Brush().SetStyle(bsSolid);
  ACanvas->FillRect(ClientRect());
}

void TWinControl::PaintControls(TCanvas* ACanvas, const TRect& ADirty) {
  native::SaveCanvas(*ACanvas);
  SafeCall([&] { PaintWindow(ACanvas); });
  native::RestoreCanvas(*ACanvas);
  std::vector<TGraphicControl*> children = FGraphicControls;
  // A child's paint may free siblings; the list is searched only when it has changed.
  auto stillChild = [this](TGraphicControl* AChild, size_t AIndex) {
    const auto& now = FGraphicControls;
    if (AIndex < now.size() && now[AIndex] == AChild) return true;
    return std::find(now.begin(), now.end(), AChild) != now.end();
  };
  for (size_t i = 0; i < children.size(); ++i) {
    TGraphicControl* child = children[i];
    if (!stillChild(child, i)) continue;
    if (!child->Visible()) continue;
    TRect r = child->BoundsRect().Normalized();
    if (!Touches(r, ADirty)) continue;
    native::SaveCanvas(*ACanvas);
    native::EnterRect(*ACanvas, r);
    native::BindCanvas(*child->Canvas(), ACanvas);
    if (TTestHooks* h = TestHooks()) h->OnPaint(child);
    SafeCall([&] { child->Paint(); });
    // The child may have been freed by its own paint only in pathological code; check again.
    if (stillChild(child, i)) native::BindCanvas(*child->Canvas(), nullptr);
    native::RestoreCanvas(*ACanvas);
  }
}

// ---------------- TCustomControl ----------------

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}
TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(TCanvas* ACanvas) {
  native::BindCanvas(*FCanvas, ACanvas);
  Paint();
  native::BindCanvas(*FCanvas, nullptr);
}

}  // namespace ka
