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

// Floor division, for cells left of or above the origin.
int CellOf(int APos, int ACell) { return APos >= 0 ? APos / ACell : -((-APos + ACell - 1) / ACell); }

}  // namespace

// Square cells over the client area, each listing the visible graphic children that overlap it,
// in no particular order (the stacking order is their slot).
struct TWinControl::TChildGrid {
  static constexpr int kCell = 64;
  int Width = 0, Height = 0;  // the client size the cells cover
  int Cols = 0, Rows = 0;
  std::vector<std::vector<TGraphicControl*>> Cells;

  TChildGrid(int AWidth, int AHeight)
      : Width(AWidth), Height(AHeight), Cols(std::max(1, (AWidth + kCell - 1) / kCell)),
        Rows(std::max(1, (AHeight + kCell - 1) / kCell)), Cells(size_t(Cols) * size_t(Rows)) {}

  // The cells (inclusive column and row ranges) that ARect overlaps; false when none. A rectangle
  // of zero width or height (not both) still lies in the cells of its line.
  bool Range(const TRect& ARect, TRect& ACells) const {
    const TRect r = ARect.Normalized();
    if (r.Width() == 0 && r.Height() == 0) return false;
    ACells.Left = std::max(0, CellOf(r.Left, kCell));
    ACells.Top = std::max(0, CellOf(r.Top, kCell));
    ACells.Right = std::min(Cols - 1, CellOf(std::max(r.Left, r.Right - 1), kCell));
    ACells.Bottom = std::min(Rows - 1, CellOf(std::max(r.Top, r.Bottom - 1), kCell));
    return ACells.Left <= ACells.Right && ACells.Top <= ACells.Bottom;
  }
  std::vector<TGraphicControl*>& Cell(int ACol, int ARow) { return Cells[size_t(ARow) * size_t(Cols) + size_t(ACol)]; }
};

// ---------------- TWinControl ----------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Child controls go with their parent, whoever owns them; each leaves our lists as it is freed.
  // A child owned by a sibling is left to that sibling, which frees it with itself. An owner
  // outlives what it owns, so it can be asked whether it is one of our children.
  auto isChild = [this](TComponent* AComp) {
    auto* c = dynamic_cast<TControl*>(AComp);
    return c && c->Parent() == this;
  };
  FGrid.reset();
  for (;;) {
    CompactGraphics();
    if (FGraphicControls.empty() && FWinControls.empty()) break;
    TControl* c = nullptr;
    for (auto it = FWinControls.rbegin(); !c && it != FWinControls.rend(); ++it)
      if (!isChild((*it)->Owner())) c = *it;
    for (auto it = FGraphicControls.rbegin(); !c && it != FGraphicControls.rend(); ++it)
      if (!isChild((*it)->Owner())) c = *it;
    if (!c) c = !FWinControls.empty() ? static_cast<TControl*>(FWinControls.back()) : FGraphicControls.back();
    const size_t slot = c->FSlot;
    delete c;
    auto& g = FGraphicControls;
    auto& w = FWinControls;
    // c is freed: compare addresses only. It normally left our lists itself.
    if (slot < g.size() && static_cast<TControl*>(g[slot]) == c) {
      g[slot] = nullptr;
      ++FGraphicGaps;
    }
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
  native::ApplyTabStop(this);
  native::ApplyAccessibleTexts(this);
  if (Parent() && native::HasWindow(Parent())) native::SetParent(this, Parent());
  native::SyncGeometry(this);
  if (Parent() && Visible()) native::SetVisible(this, true);
}

HWND TWinControl::Handle() {
  if (!FImpl) CreateWnd();
  return this;
}

TControl* TWinControl::Controls(int AIndex) const {
  CompactGraphics();
  int g = static_cast<int>(FGraphicControls.size());
  if (AIndex < 0 || AIndex >= ControlCount()) throw EArgumentOutOfRangeException("Control index out of bounds");
  if (AIndex < g) return FGraphicControls[AIndex];
  return FWinControls[AIndex - g];
}

int TWinControl::IndexOfControl(const TControl* AControl) const {
  if (!AControl || AControl->Parent() != this) return -1;
  CompactGraphics();
  const auto& g = FGraphicControls;
  if (AControl->FSlot < g.size() && g[AControl->FSlot] == AControl) return static_cast<int>(AControl->FSlot);
  auto it = std::find(FWinControls.begin(), FWinControls.end(), AControl);
  if (it == FWinControls.end()) return -1;
  return static_cast<int>(g.size() + size_t(it - FWinControls.begin()));
}

TControl* TWinControl::ControlAtPos(TPoint P) const {
  auto hit = [&](TControl* c) {
    return c->Visible() && c->BoundsRect().Normalized().Contains(P) &&
           c->Perform(CM_HITTEST, static_cast<WPARAM>(static_cast<intptr_t>(P.X - c->Left())), P.Y - c->Top()) != 0;
  };
  const TChildGrid* grid = Grid();
  if (P.X >= 0 && P.Y >= 0 && P.X < grid->Width && P.Y < grid->Height) {
    // Inside the client area only the children filed under the point's cell can hold it.
    std::vector<TGraphicControl*> near;
    GridCandidates(TRect(P.X, P.Y, P.X + 1, P.Y + 1), near);
    for (auto it = near.rbegin(); it != near.rend(); ++it)
      if (hit(*it)) return *it;
    return nullptr;
  }
  CompactGraphics();
  const std::vector<TGraphicControl*> all = FGraphicControls;
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (hit(*it)) return *it;
  return nullptr;
}

void TWinControl::CompactGraphics() const {
  if (FGraphicGaps == 0) return;
  auto& g = FGraphicControls;
  g.erase(std::remove(g.begin(), g.end(), nullptr), g.end());
  for (size_t i = 0; i < g.size(); ++i) g[i]->FSlot = i;
  FGraphicGaps = 0;
}

TWinControl::TChildGrid* TWinControl::Grid() const {
  const TRect client = ClientRect();
  if (FGrid && FGrid->Width == client.Width() && FGrid->Height == client.Height()) return FGrid.get();
  CompactGraphics();
  FGrid = std::make_unique<TChildGrid>(client.Width(), client.Height());
  for (TGraphicControl* c : FGraphicControls) c->FInGrid = false;
  for (TGraphicControl* c : FGraphicControls) const_cast<TWinControl*>(this)->GridFile(c);
  return FGrid.get();
}

void TWinControl::GridFile(TControl* AChild) {
  if (!FGrid || AChild->Parent() != this || AChild->IsWindowed()) return;
  TRect cells;
  const bool filed = AChild->Visible() && FGrid->Range(AChild->BoundsRect(), cells);
  if (AChild->FInGrid && filed && cells == AChild->FGridCells) return;
  GridUnfile(AChild);
  if (!filed) return;
  auto* c = static_cast<TGraphicControl*>(AChild);
  for (int y = cells.Top; y <= cells.Bottom; ++y)
    for (int x = cells.Left; x <= cells.Right; ++x) FGrid->Cell(x, y).push_back(c);
  AChild->FGridCells = cells;
  AChild->FInGrid = true;
}

void TWinControl::GridUnfile(TControl* AChild) {
  if (!AChild->FInGrid) return;
  AChild->FInGrid = false;
  if (!FGrid) return;
  const TRect& cells = AChild->FGridCells;
  for (int y = cells.Top; y <= cells.Bottom; ++y)
    for (int x = cells.Left; x <= cells.Right; ++x) {
      auto& cell = FGrid->Cell(x, y);
      // From the back: what comes and goes (a selection's outline and handles) was filed last.
      auto it = std::find(cell.rbegin(), cell.rend(), AChild);
      if (it == cell.rend()) continue;
      *it = cell.back();
      cell.pop_back();
    }
}

void TWinControl::GridCandidates(const TRect& ARect, std::vector<TGraphicControl*>& AOut) const {
  TChildGrid* grid = Grid();
  AOut.clear();
  TRect cells;
  if (!grid->Range(ARect, cells)) return;
  for (int y = cells.Top; y <= cells.Bottom; ++y)
    for (int x = cells.Left; x <= cells.Right; ++x) {
      const auto& cell = grid->Cell(x, y);
      AOut.insert(AOut.end(), cell.begin(), cell.end());
    }
  std::sort(AOut.begin(), AOut.end(), [](const TGraphicControl* a, const TGraphicControl* b) { return a->FSlot < b->FSlot; });
  AOut.erase(std::unique(AOut.begin(), AOut.end()), AOut.end());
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
  CompactGraphics();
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

void TWinControl::SetTabStop(bool Value) {
  FTabStop = Value;
  native::ApplyTabStop(this);
}

void TWinControl::SetAccessibleName(const String& Value) {
  FAccessibleName = Value;
  native::ApplyAccessibleTexts(this);
}

void TWinControl::SetAccessibleDescription(const String& Value) {
  FAccessibleDescription = Value;
  native::ApplyAccessibleTexts(this);
}

bool TWinControl::CanFocus() const { return Visible() && Enabled(); }

void TWinControl::SetFocus() {
  Handle();
  native::SetFocus(this);
}

void TWinControl::ScrollBy(int DeltaX, int DeltaY) {
  if (DeltaX == 0 && DeltaY == 0) return;
  // Shifted in place: no bounds notification. The hit grid is filed anew when next needed.
  CompactGraphics();
  FGrid.reset();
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
  CompactGraphics();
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
  if (AControl->IsWindowed()) {
    FWinControls.push_back(static_cast<TWinControl*>(AControl));
  } else {
    AControl->FSlot = FGraphicControls.size();
    FGraphicControls.push_back(static_cast<TGraphicControl*>(AControl));
    GridFile(AControl);
  }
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
  GridUnfile(AControl);
  auto& g = FGraphicControls;
  if (AControl->FSlot < g.size() && g[AControl->FSlot] == AControl) {
    // A gap, closed when the list is next read; none is left at the end.
    g[AControl->FSlot] = nullptr;
    ++FGraphicGaps;
    ++FRemovals;
    while (!g.empty() && !g.back()) {
      g.pop_back();
      --FGraphicGaps;
    }
  }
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
  if (!AToFront) CompactGraphics();
  const size_t slot = AControl->FSlot;
  if (slot >= g.size() || g[slot] != AControl) return;
  if (AToFront ? (slot + 1 == g.size()) : (slot == 0)) return;
  TGraphicControl* c = g[slot];
  if (AToFront) {
    g[slot] = nullptr;
    ++FGraphicGaps;
    c->FSlot = g.size();
    g.push_back(c);
  } else {
    g.erase(g.begin() + static_cast<std::ptrdiff_t>(slot));
    g.insert(g.begin(), c);
    for (size_t i = 0; i < g.size(); ++i) g[i]->FSlot = i;
  }
  c->Invalidate();
}

void TWinControl::PaintWindow(TCanvas* ACanvas) {
  ACanvas->Brush().SetColor(Color());
  ACanvas->Brush().SetStyle(bsSolid);
  ACanvas->FillRect(ClientRect());
}

void TWinControl::PaintControls(TCanvas* ACanvas, const TRect& ADirty) {
  // Only the children filed near the dirty area can touch it.
  std::vector<TGraphicControl*> children;
  GridCandidates(ADirty, children);
  // Where a child covers the whole dirty area with opaque pixels, nothing below it would show: the
  // window's own paint is left out, and the children below paint with nothing left to draw on (a
  // paint also sets a child's bounds and companions right, so it still runs).
  size_t lowest = 0;
  bool covered = false;
  for (size_t i = children.size(); !covered && i-- > 0;) {
    const TGraphicControl* c = children[i];
    if (!c->Visible() || c->Width() <= 0 || c->Height() <= 0) continue;
    const TRect area(ADirty.Left - c->Left(), ADirty.Top - c->Top(), ADirty.Right - c->Left(),
                     ADirty.Bottom - c->Top());
    if (area.IsEmpty() || area.Left < 0 || area.Top < 0 || area.Right > c->Width() || area.Bottom > c->Height())
      continue;
    if (c->CoversOpaquely(area)) {
      lowest = i;
      covered = true;
    }
  }
  if (!covered) {
    native::SaveCanvas(*ACanvas);
    SafeCall([&] { PaintWindow(ACanvas); });
    native::RestoreCanvas(*ACanvas);
  }
  // A child's paint may free siblings; the list is searched only when some child has gone.
  const size_t removals = FRemovals;
  auto stillChild = [this, removals](TGraphicControl* AChild, size_t) {
    if (FRemovals == removals) return true;
    const auto& now = FGraphicControls;
    return std::find(now.begin(), now.end(), AChild) != now.end();
  };
  native::BeginChildren(*ACanvas);
  for (size_t i = 0; i < children.size(); ++i) {
    TGraphicControl* child = children[i];
    if (!stillChild(child, i)) continue;
    if (!child->Visible()) continue;
    TRect r = child->BoundsRect().Normalized();
    if (!Touches(r, ADirty)) continue;
    if (i < lowest)
      native::EnterChild(*ACanvas, TRect(r.Left, r.Top, r.Left, r.Top), true);
    else
      native::EnterChild(*ACanvas, r, !child->PaintsInside());
    native::BindCanvas(*child->Canvas(), ACanvas);
    if (TTestHooks* h = TestHooks()) h->OnPaint(child);
    SafeCall([&] { child->Paint(); });
    // The child may have been freed by its own paint only in pathological code; check again.
    if (stillChild(child, i)) native::BindCanvas(*child->Canvas(), nullptr);
  }
  native::EndChildren(*ACanvas);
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
