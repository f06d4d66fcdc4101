// The standard controls: panel, shape, image, button and popup menu.
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/src/Native.h"

namespace ka {

using namespace internal;

// ---------------- TCustomPanel ----------------

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  SetParentColor(false);
  // csOpaque fits because Paint covers the whole client area with the bevels and the fill.
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csOpaque});
}

void TCustomPanel::SetBevelOuter(TBevelCut Value) {
  if (FBevelOuter == Value) return;
  FBevelOuter = Value;
  // The bevels count in AlignRect, so aligned children have to move; repainting alone would leave
  // them in the old places.
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelInner(TBevelCut Value) {
  if (FBevelInner == Value) return;
  FBevelInner = Value;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  if (HandleAllocated()) {
    // The client area changes with the border.
    native::SyncGeometry(this);
    // The children's own bounds stay the same, but their widgets are placed at an offset of this
    // panel's border width and have to be moved.
    for (TWinControl* c : WinControls()) native::SyncGeometry(c);
  }
  Realign();
  Invalidate();
}

// Each bevel that is shown takes FBevelWidth from every side. With both shown at width 2, a client
// area of 100 x 50 leaves (4, 4, 96, 46).
TRect TCustomPanel::AlignRect() const {
  TRect r = ClientRect();
  int inset = (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
  return TRect(r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset);
}

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  // Draws one-pixel rings from the outside in and shrinks r with each, so the next bevel, and then
  // the fill and the caption, continue where this one stopped. The outer bevel must therefore be
  // drawn first. Raised and lowered differ only in which sides are light.
  auto bevel = [&](TBevelCut ACut) {
    if (ACut == bvNone) return;
    TColor tl = ACut == bvRaised ? clBtnHighlight : clBtnShadow;
    TColor br = ACut == bvRaised ? clBtnShadow : clBtnHighlight;
    for (int i = 0; i < FBevelWidth; ++i) {
      c->Brush().SetColor(tl);
      c->FillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1));
      c->FillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom));
      c->Brush().SetColor(br);
      c->FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
      c->FillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom));
      r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
  };
  bevel(FBevelOuter);
  bevel(FBevelInner);
  c->Brush().SetColor(Color());
  c->FillRect(r);
  if (!Caption().empty()) c->TextRectCentered(r, Caption());
}

// ---------------- TShape ----------------

TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 65);
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
}

void TShape::SetPenColor(TColor Value) {
  if (FPen.Color() == Value) return;
  FPen.SetColor(Value);
  Invalidate();
}
void TShape::SetPenWidth(int Value) {
  if (FPen.Width() == Value) return;
  FPen.SetWidth(Value);
  Invalidate();
}
void TShape::SetPenStyle(TPenStyle Value) {
  if (FPen.Style() == Value) return;
  FPen.SetStyle(Value);
  Invalidate();
}
void TShape::SetBrushColor(TColor Value) {
  // An unchanged colour is a reason to return only for a solid brush; with another style it is
  // still passed on to the brush.
  if (FBrush.Color() == Value && FBrush.Style() == bsSolid) return;
  FBrush.SetColor(Value);
  Invalidate();
}
void TShape::SetBrushStyle(TBrushStyle Value) {
  if (FBrush.Style() == Value) return;
  FBrush.SetStyle(Value);
  Invalidate();
}

void TShape::Paint() {
  TCanvas* c = Canvas();
  c->Pen() = FPen;
  c->Brush() = FBrush;
  // A negative size is drawn as its positive counterpart.
  int w = Width() < 0 ? -Width() : Width();
  int h = Height() < 0 ? -Height() : Height();
  int x = FPen.Width() / 2;
  // The pen is centred on the outline, so the rectangle moves in by half its width to stay inside
  // the bounds. For a size of 65, a pen of 1 gives (0, 0, 65, 65) and a pen of 3 gives (1, 1, 64,
  // 64).
  int cw = w - FPen.Width() + 1, ch = h - FPen.Width() + 1;
  // A width of 0 would give 66 here; taking one off makes it 65, the same as for a pen of 1.
  if (FPen.Width() == 0) {
    --cw;
    --ch;
  }
  c->Rectangle(x, x, x + cw, x + ch);
}

// ---------------- TImage ----------------

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TBitmap>()) {
  SetBounds(0, 0, 105, 105);
}
TImage::~TImage() = default;

void TImage::Paint() {
  // An empty picture paints nothing and leaves what is below visible.
  if (!FPicture->Empty()) Canvas()->Draw(0, 0, FPicture.get());
}

// ---------------- TButton ----------------

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::CreateWnd() { SetImpl(native::NewButton(this)); }

void TButton::SetCaption(const String& Value) {
  TControl::SetCaption(Value);
  // Without a window this does nothing; the caption stored above is then read by NewButton when
  // CreateWnd runs.
  native::SetText(this, Value);
}

// ---------------- TStaticText ----------------

TStaticText::TStaticText(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 65, 17); }

void TStaticText::CreateWnd() { SetImpl(native::NewStaticText(this)); }

void TStaticText::SetCaption(const String& Value) {
  if (Value == Caption()) return;
  TControl::SetCaption(Value);
  native::SetText(this, Value);
}

// Can be called before the window exists, in which case the application's font is measured.
int TStaticText::TextWidth(const String& AText) const { return native::TextWidth(this, AText); }

String TStaticText::ElideMiddle(const String& AText, int AWidth) const {
  return native::ElideMiddle(this, AText, AWidth);
}

// ---------------- popup menu ----------------

void TPopupMenu::Popup(int X, int Y) { DialogRunner()->RunPopupMenu(this, TPoint(X, Y)); }
}  // namespace ka
