/*
 * Lets the user select, move and resize elements on a panel with the mouse, and helps them paint
 * themselves mirrored or at another size. An element owns a dotted frame and eight grab handles,
 * which are separate controls in the same parent; UpdateGrabHandles keeps them in place and is
 * reached from nearly every change of state. A press reaches the element directly or through a
 * handle, which passes it on in parent coordinates with FForwarded raised. PressAt then chooses a
 * handle or the body, MouseMove turns pointer steps into SetBounds calls, and MouseUp mirrors
 * negative extents, snaps to the zoom grid and ends the drag. Two process-wide sets record the
 * live elements and the selected or mouse-through ones.
 */
#include "components/kaBaseDragResize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "components/kaContainerPanel.h"
#include "platform/Forms.h"

namespace ka {

namespace {

// Handles are numbered clockwise from the top left: 0, 2, 4 and 6 are corners, 1 top, 3 right, 5
// bottom, 7 left. Opposite handles share a cursor. The parity tests further down rely on this
// numbering.
constexpr TCursor kHandleCursors[8] = {crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE,
                                       crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE};
// Grab index after the element is flipped left-right / top-bottom.
constexpr int kHorzFlip[8] = {2, 1, 0, 7, 6, 5, 4, 3};
// Dragging the bottom right corner (4) above the top edge makes it the top right one (2), while
// the side handles 3 and 7 stay. Both tables keep corners even and sides odd, so a flip in
// mid-drag does not change the kind of handle.
constexpr int kVertFlip[8] = {6, 5, 4, 3, 2, 1, 0, 7};

// The first flag set wins, but the three setters leave at most one of them on. With none set, all
// eight handles are allowed.
bool HandleAllowed(int AIndex, bool ACornerOnly, bool AHorzOnly, bool AVertOnly) {
  if (ACornerOnly) return AIndex % 2 == 0;
  if (AHorzOnly) return AIndex == 3 || AIndex == 7;
  if (AVertOnly) return AIndex == 1 || AIndex == 5;
  return true;
}

// Every element that exists, and those of them that are selected or mouse-through: a press
// changes nothing on its other siblings, so it looks at these only.
std::unordered_set<const void*>& LiveElements() {
  // Addresses are kept as plain pointers so that Exists can be asked about an element that may
  // already be freed, without touching it.
  static std::unordered_set<const void*> live;
  return live;
}
// Must agree with FSelected and FMousethrough, so code that writes either field has to call
// FlagsChanged afterwards. The set has no useful order; PressAt sorts what it takes from it.
std::unordered_set<TkaBaseDragResize*>& FlaggedElements() {
  static std::unordered_set<TkaBaseDragResize*> flagged;
  return flagged;
}

// Marks the element's handler call as coming from a grab handle for its duration.
class TForwardScope {
 public:
  // The old value is put back rather than false, so a nested scope does not end the outer one
  // early.
  explicit TForwardScope(bool& AFlag) : FFlag(AFlag), FOld(AFlag) { FFlag = true; }
  ~TForwardScope() { FFlag = FOld; }

 private:
  bool& FFlag;
  bool FOld;
};

}  // namespace

// ---------------- TkaBaseGrabHandle ----------------

TkaBaseGrabHandle::TkaBaseGrabHandle(TComponent* AOwner)
    : TShape(AOwner), FResizeBase(dynamic_cast<TkaBaseDragResize*>(AOwner)) {
  Brush().SetStyle(bsSolid);
  Brush().SetColor(clWhite);
  Pen().SetColor(clBlack);
  Pen().SetWidth(2);
  Pen().SetStyle(psSolid);
}

// A handle can be destroyed before its element, which must then forget the pointer. When the
// element's own destructor deletes the handle, the array is already cleared and the call finds
// nothing.
TkaBaseGrabHandle::~TkaBaseGrabHandle() {
  if (FResizeBase) FResizeBase->CompanionDestroyed(this);
}

void TkaBaseGrabHandle::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TShape::MouseDown(Button, Shift, X, Y);
  if (!FResizeBase || !FResizeBase->Selected()) return;
  // Handle and element share a parent, so parent coordinates mean the same to both. A press at (3,
  // 4) inside a handle placed at (96, 46) is passed on as (99, 50).
  TPoint p = ClientToParent(TPoint(X, Y));
  // Without the flag the element would take the point for its own client coordinates and convert
  // it a second time.
  TForwardScope scope(FResizeBase->FForwarded);
  FResizeBase->MouseDown(Button, Shift, p.X, p.Y);
}

void TkaBaseGrabHandle::MouseMove(TShiftState Shift, int X, int Y) {
  TShape::MouseMove(Shift, X, Y);
  if (!FResizeBase || !FResizeBase->Selected()) return;
  TPoint p = ClientToParent(TPoint(X, Y));
  TForwardScope scope(FResizeBase->FForwarded);
  FResizeBase->MouseMove(Shift, p.X, p.Y);
}

void TkaBaseGrabHandle::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TShape::MouseUp(Button, Shift, X, Y);
  if (!FResizeBase || !FResizeBase->Selected()) return;
  TPoint p = ClientToParent(TPoint(X, Y));
  TForwardScope scope(FResizeBase->FForwarded);
  FResizeBase->MouseUp(Button, Shift, p.X, p.Y);
}

// ---------------- TkaBaseRubberBand ----------------

TkaBaseRubberBand::TkaBaseRubberBand(TComponent* AOwner) : TShape(AOwner) {
  Brush().SetStyle(bsClear);
  Pen().SetColor(clBlack);
  Pen().SetWidth(1);
  Pen().SetStyle(psDot);
}

TkaBaseRubberBand::~TkaBaseRubberBand() {
  // The cast also covers an owner of another class, or one already reduced to its base part during
  // destruction: it gives null and nobody is told.
  if (auto* e = dynamic_cast<TkaBaseDragResize*>(Owner())) e->CompanionDestroyed(this);
}

void TkaBaseRubberBand::WndProc(TMessage& Message) {
  if (Message.Msg == CM_HITTEST) {
    CMHitTest(Message);
    return;
  }
  TShape::WndProc(Message);
}

// A zero result means not hit. The frame covers the element's whole rectangle, so without this it
// would take the presses meant for the element.
void TkaBaseRubberBand::CMHitTest(TMessage& Message) { Message.Result = 0; }

// ---------------- TkaBaseDragResize ----------------

TkaBaseDragResize::TkaBaseDragResize(TComponent* AOwner) : TGraphicControl(AOwner) {
  LiveElements().insert(this);
  // There is no parent yet, so this sets the size and returns before any container or handle work.
  SetBounds(0, 0, 100, 100);
  SetParentColor(false);
  Canvas()->Brush().SetStyle(bsClear);
  SetCursor(crSizeAll);
}

TkaBaseDragResize::~TkaBaseDragResize() {
  LiveElements().erase(this);
  FlaggedElements().erase(this);
  // A registration still in the queue would hand the container a freed element.
  if (FPostedWnd) RemovePostedMessages(FPostedWnd, WM_ADDRESIZECTRL, reinterpret_cast<WPARAM>(this));
  // Freed here, while the element is whole, rather than by the component base later.
  TkaBaseRubberBand* band = FRubberBand;
  // All companion pointers are cleared before the first delete, so the CompanionDestroyed calls
  // coming back from those destructors match nothing, and UpdateGrabHandles would return at once
  // on the null frame.
  FRubberBand = nullptr;
  TkaBaseGrabHandle* handles[8];
  for (int i = 0; i < 8; ++i) {
    handles[i] = FGrabHandle[i];
    FGrabHandle[i] = nullptr;
  }
  for (int i = 7; i >= 0; --i) delete handles[i];
  delete band;
}

// Compares the address only. A true answer means that some element lives there now, not that it is
// the one the caller once knew.
bool TkaBaseDragResize::Exists(const void* AElement) { return LiveElements().count(AElement) != 0; }

// Narrows a range to the elements that may be selected or mouse-through, in the order of the
// range. With more than eight flagged in the whole process it returns the range unfiltered, since
// a search per element would cost more than it saves, so callers must still test the flags
// themselves.
std::vector<TkaBaseDragResize*> TkaBaseDragResize::FlaggedIn(
    const std::vector<TkaBaseDragResize*>::const_iterator& AFirst,
    const std::vector<TkaBaseDragResize*>::const_iterator& ALast) {
  const auto& flagged = FlaggedElements();
  constexpr size_t kFew = 8;
  if (flagged.size() > kFew) return {AFirst, ALast};
  std::vector<TkaBaseDragResize*> out;
  TkaBaseDragResize* few[kFew];
  // The copy fits because the size was checked against kFew above; k is the number of entries
  // filled, and the rest of the array stays uninitialised and unread.
  const size_t k = std::copy(flagged.begin(), flagged.end(), few) - few;
  if (k == 0) return out;
  for (auto it = AFirst; it != ALast; ++it)
    if (std::find(few, few + k, *it) != few + k) out.push_back(*it);
  return out;
}

// Safe to repeat: inserting a present element or erasing an absent one changes nothing. An element
// stays in the set while either flag holds.
void TkaBaseDragResize::FlagsChanged() {
  if (FSelected || FMousethrough)
    FlaggedElements().insert(this);
  else
    FlaggedElements().erase(this);
}

void TkaBaseDragResize::SetMousethrough(bool Value) {
  if (FMousethrough == Value) return;
  FMousethrough = Value;
  FlagsChanged();
}

void TkaBaseDragResize::CompanionDestroyed(TControl* AControl) {
  if (AControl == FRubberBand) FRubberBand = nullptr;
  for (auto*& h : FGrabHandle)
    if (h == AControl) h = nullptr;
}

// The companions are made at the first non-null parent. A later call only refreshes FContainer,
// and a null parent clears it.
void TkaBaseDragResize::SetParent(TWinControl* AParent) {
  TGraphicControl::SetParent(AParent);
  FContainer = dynamic_cast<TkaContainerPanel*>(Parent());
  if (!AParent || FRubberBand) return;

  auto* band = new TkaBaseRubberBand(this);
  band->Hide();
  band->SetParent(Parent());
  band->SetBrushStyle(bsClear);
  band->SetPenWidth(1);
  band->SetPenStyle(psDot);
  // Stored only once fully set up. Until then UpdateGrabHandles, SetGrabBrushColor and
  // SetGrabHandleSize see a null frame and do nothing.
  FRubberBand = band;

  for (int i = 0; i < 8; ++i) {
    auto* h = new TkaBaseGrabHandle(this);
    h->Hide();
    h->SetParent(Parent());
    h->SetBounds(h->Left(), h->Top(), FGrabHandleSize, FGrabHandleSize);
    h->SetCursor(kHandleCursors[i]);
    FGrabHandle[i] = h;
  }

  // The platform has no scroll box; elements live on the container panel only.
  FParentIsScrBox = false;

  // Registration with the container is posted, so it happens when messages are next processed and
  // not inside SetParent. The flag keeps it to one post even if the frame was destroyed and this
  // code runs again to make a new one. The window is remembered for the destructor, which
  // withdraws a message still waiting.
  if (!FEnabledUseMsg) {
    FEnabledUseMsg = true;
    FPostedWnd = Parent()->Handle();
    PostMessage(FPostedWnd, WM_ADDRESIZECTRL, reinterpret_cast<WPARAM>(this), 0);
  }
}

// Width and height may be negative here: a drag past the opposite edge produces them, and
// NormalizeExtents turns them round later. With a parent and a container handler set, the handler
// is called even when the bounds are the same as before.
void TkaBaseDragResize::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!Parent()) return;
  if (FContainer && FContainer->OnCtrlBoundsChanged) FContainer->OnCtrlBoundsChanged(FContainer, this);
  TRect client = Parent()->ClientRect();
  if (Top() >= client.Height() && Top() + Height() <= 0 && Left() + Width() >= 0 && Left() <= client.Width()) return;
  UpdateGrabHandles();
}

void TkaBaseDragResize::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_HITTEST:
      CMHitTest(Message);
      break;
    case CM_VISIBLECHANGED:
      CMVisibleChanged(Message);
      break;
    default:
      TGraphicControl::WndProc(Message);
  }
}

void TkaBaseDragResize::CMHitTest(TMessage& Message) {
  // Answering not hit lets a press go to whatever lies beneath this element.
  if (FMousethrough) {
    Message.Result = 0;
    return;
  }
  TGraphicControl::WndProc(Message);
}

void TkaBaseDragResize::CMVisibleChanged(TMessage& Message) {
  // The inherited handling comes first; the frame and handles are siblings and not children, so
  // they have to be shown or hidden separately.
  TGraphicControl::WndProc(Message);
  UpdateGrabHandles();
}

// ---- properties ----

void TkaBaseDragResize::SetGrabBrushColor(TColor Value) {
  // Before the first SetParent there is no frame, and the value is dropped, not remembered. A
  // caller must set the colour after giving the element a parent; SetGrabHandleSize follows the
  // same rule.
  if (FGrabBrushColor == Value || !FRubberBand) return;
  FGrabBrushColor = Value;
  for (auto* h : FGrabHandle)
    if (h) h->SetBrushColor(Value);
}

void TkaBaseDragResize::SetGrabHandleSize(int Value) {
  if (FGrabHandleSize == Value || !FRubberBand) return;
  FGrabHandleSize = Value;
  // Only resized: the positions follow at the next UpdateGrabHandles.
  for (auto* h : FGrabHandle)
    if (h) h->SetBounds(h->Left(), h->Top(), Value, Value);
}

void TkaBaseDragResize::SetSelected(bool Value) {
  if (FSelected == Value) return;
  FSelected = Value;
  FlagsChanged();
  // Losing the selection, or being display-only, also ends a drag in progress: -1 means no handle
  // is held, and with FIsInSelfRect false MouseMove has nothing to move.
  if (!FSelected || FDispOnly) {
    FGrabIndex = -1;
    FIsInSelfRect = false;
    FDirectResize = false;
  }
  UpdateGrabHandles();
  Invalidate();
}

void TkaBaseDragResize::SetMoveOnly(bool Value) {
  if (FMoveOnly == Value) return;
  FMoveOnly = Value;
  if (Value) {
    for (auto* h : FGrabHandle)
      if (h) h->Hide();
  } else {
    // Straight to the state the next paint would give them, so that a hidden or unparented
    // element never shows all eight for a moment.
    UpdateGrabHandles();
  }
  Invalidate();
}

void TkaBaseDragResize::SetDispOnly(bool Value) {
  if (FDispOnly == Value) return;
  FDispOnly = Value;
  if (Value) {
    // Deselecting also drops any drag state. The element can still be selected from code
    // afterwards, but UpdateGrabHandles keeps its frame and handles hidden while FDispOnly is set.
    SetSelected(false);
    SetCursor(crDefault);
  } else {
    SetCursor(crSizeAll);
  }
}

void TkaBaseDragResize::SetGrabCornerOnly(bool Value) {
  if (FGrabCornerOnly == Value) return;
  // The three restrictions exclude one another, so changing one clears the other two. Switching
  // the active one off brings back all eight handles.
  FGrabCornerOnly = Value;
  FGrabHorzOnly = false;
  FGrabVertOnly = false;
  UpdateGrabHandles();
}

void TkaBaseDragResize::SetGrabHorzOnly(bool Value) {
  if (FGrabHorzOnly == Value) return;
  FGrabHorzOnly = Value;
  FGrabCornerOnly = false;
  FGrabVertOnly = false;
  UpdateGrabHandles();
}

void TkaBaseDragResize::SetGrabVertOnly(bool Value) {
  if (FGrabVertOnly == Value) return;
  FGrabVertOnly = Value;
  FGrabCornerOnly = false;
  FGrabHorzOnly = false;
  UpdateGrabHandles();
}

void TkaBaseDragResize::SetAntiAliasing(bool Value) {
  if (FAntiAliasing == Value) return;
  FAntiAliasing = Value;
  Invalidate();
}

void TkaBaseDragResize::SetZoomValue(int Value) {
  if (FZoomValue == Value) return;
  FZoomValue = Value;
  // Smoothing follows the zoom and is on at exactly 100, which overrides an earlier
  // SetAntiAliasing. Call that after this to keep a different choice.
  FAntiAliasing = FZoomValue == 100;
  Invalidate();
}

// Does not repaint, unlike SetInverse; the change shows at the next paint.
void TkaBaseDragResize::ResetInverseDisp() {
  FInverseHolz = false;
  FInverseVert = false;
}

void TkaBaseDragResize::SetInverse(bool AHolz, bool AVert) {
  if (FInverseHolz == AHolz && FInverseVert == AVert) return;
  FInverseHolz = AHolz;
  FInverseVert = AVert;
  Invalidate();
}

// ---- companions ----

void TkaBaseDragResize::CalcGrabPoints(const TRect& ARect) {
  // Points are the top left corners of handles centred on the outline, in parent coordinates. For
  // an element at (10, 20) of 100 x 60 with handle size 8, h is 4, so point 4 is (106, 76) and
  // point 1 is (56, 16).
  const int h = FGrabHandleSize / 2;
  const int cx = ARect.Left + (ARect.Right - ARect.Left) / 2;
  const int cy = ARect.Top + (ARect.Bottom - ARect.Top) / 2;
  FGrabPoints[0] = TPoint(ARect.Left - h, ARect.Top - h);
  FGrabPoints[1] = TPoint(cx - h, ARect.Top - h);
  FGrabPoints[2] = TPoint(ARect.Right - h, ARect.Top - h);
  FGrabPoints[3] = TPoint(ARect.Right - h, cy - h);
  FGrabPoints[4] = TPoint(ARect.Right - h, ARect.Bottom - h);
  FGrabPoints[5] = TPoint(cx - h, ARect.Bottom - h);
  FGrabPoints[6] = TPoint(ARect.Left - h, ARect.Bottom - h);
  FGrabPoints[7] = TPoint(ARect.Left - h, cy - h);
}

void TkaBaseDragResize::UpdateGrabHandles() {
  if (!FRubberBand) return;
  if (!FSelected) {
    FRubberBand->Hide();
    for (auto* h : FGrabHandle)
      if (h) h->Hide();
    return;
  }
  const bool shown = Visible() && !FDispOnly;
  FRubberBand->SetBounds(Left(), Top(), Width(), Height());
  FRubberBand->SetVisible(shown);
  // The handles were hidden by SetMoveOnly, and nothing past this line may show them again while
  // the mode is on. The frame above is still updated.
  if (FMoveOnly) return;

  CalcGrabPoints(TRect(Left(), Top(), Left() + Width(), Top() + Height()));
  // Each handle gets its final position and visibility in one step: showing the handles and
  // hiding some again at every paint would repaint them, which repaints the element, forever.
  bool changed = false;
  for (int i = 0; i < 8; ++i) {
    TkaBaseGrabHandle* h = FGrabHandle[i];
    if (!h) continue;
    const bool visible = shown && HandleAllowed(i, FGrabCornerOnly, FGrabHorzOnly, FGrabVertOnly);
    // Compared before the two calls below, which would make the difference disappear.
    if (h->Left() != FGrabPoints[i].X || h->Top() != FGrabPoints[i].Y || h->Visible() != visible) changed = true;
    h->SetBounds(FGrabPoints[i].X, FGrabPoints[i].Y, h->Width(), h->Height());
    h->SetVisible(visible);
  }
  if (!shown || !changed) return;
  // The remaining side handles are drawn again over whatever the hidden ones left.
  auto repaint = [this](int AIndex) {
    if (FGrabHandle[AIndex]) FGrabHandle[AIndex]->Invalidate();
  };
  if (FGrabCornerOnly) return;
  if (FGrabHorzOnly) {
    repaint(3);
    repaint(7);
  } else if (FGrabVertOnly) {
    repaint(1);
    repaint(5);
  }
}

// ---- z-order ----

void TkaBaseDragResize::BringToFront(TGraphicControl* AControl) {
  // Whatever is raised last ends on top, so the order from below is the element, AControl, the
  // frame, then handles 0 to 7. The qualified calls reach the plain control version, which moves
  // one control alone.
  TControl::BringToFront();
  if (AControl) AControl->TControl::BringToFront();
  if (FRubberBand) FRubberBand->TControl::BringToFront();
  for (int i = 0; i < 8; ++i) {
    if (!FGrabHandle[i]) continue;
    FGrabHandle[i]->TControl::BringToFront();
    // Pending messages run here and may destroy a companion, so the handle pointer is read and
    // tested afresh in every pass.
    if (Application) Application->ProcessMessages();
  }
}

void TkaBaseDragResize::SendToBack(TGraphicControl* AControl) {
  // The control sent last ends lowest, so the sequence starts with the handles and finishes with
  // the element, leaving its companions above it.
  for (int i = 7; i >= 0; --i) {
    if (!FGrabHandle[i]) continue;
    FGrabHandle[i]->TControl::SendToBack();
    if (Application) Application->ProcessMessages();
  }
  if (AControl) AControl->TControl::SendToBack();
  if (FRubberBand) FRubberBand->TControl::SendToBack();
  TControl::SendToBack();
}

// ---- painting ----

void TkaBaseDragResize::NormalizeExtents() {
  // A width of -30 at Left 100 becomes a width of 30 at Left 70, covering the same pixels. The
  // mirror flag is toggled, not set, so dragging back across the edge restores the picture. The
  // held handle is renumbered too, for example 4 to 6, or the next move would pull the wrong edge.
  if (Width() < 0) {
    FInverseHolz = !FInverseHolz;
    const int w = -Width();
    SetBounds(Left() - w, Top(), w, Height());
    if (FSelected && FGrabIndex >= 0) FGrabIndex = kHorzFlip[FGrabIndex];
  }
  if (Height() < 0) {
    FInverseVert = !FInverseVert;
    const int h = -Height();
    SetBounds(Left(), Top() - h, Width(), h);
    if (FSelected && FGrabIndex >= 0) FGrabIndex = kVertFlip[FGrabIndex];
  }
}

void TkaBaseDragResize::Paint() {
  TGraphicControl::Paint();
  if (!Parent()) return;
  // Must come before the two calls below, which place the handles and compute the drawing
  // rectangle from the current size.
  NormalizeExtents();
  UpdateGrabHandles();
  DrawRoutine(Canvas(), nullptr, 0, 0);
}

// Draws nothing itself: it works out the destination geometry in the FDraw fields. A mirrored axis
// starts at the far edge and runs backwards, so with width 100 and offset 5 the left is 105, the
// right 5 and the width -100.
void TkaBaseDragResize::DrawRoutine(TCanvas* ACanvas, TGPBitmap* AGPBitmap, int AOffsetX, int AOffsetY) {
  if (!ACanvas && !AGPBitmap) return;
  // A negative render size means the element's own size is used; zero counts as a real size.
  // DrawRoutineAtSize sets these for the length of one call.
  const int w = FRenderWidth >= 0 ? FRenderWidth : Width();
  const int h = FRenderHeight >= 0 ? FRenderHeight : Height();
  const TRect r(0, 0, w, h);
  const int ox = AOffsetX, oy = AOffsetY;
  const bool holz = FInverseDisp && FInverseHolz;
  const bool vert = FInverseDisp && FInverseVert;
  FDrawLeft = (holz ? r.Right : r.Left) + ox;
  FDrawRight = (holz ? r.Left : r.Right) + ox;
  FDrawWidth = holz ? -w : w;
  FDrawTop = (vert ? r.Bottom : r.Top) + oy;
  FDrawBottom = (vert ? r.Top : r.Bottom) + oy;
  FDrawHeight = vert ? -h : h;
  FDrawRect = TRect(FDrawLeft, FDrawTop, FDrawLeft + FDrawWidth, FDrawTop + FDrawHeight);
}

void TkaBaseDragResize::DrawRoutineAtSize(TGPBitmap* ABitmap, int AOffsetX, int AOffsetY, int AWidth, int AHeight,
                                          bool AAntiAliasing) {
  if (!ABitmap || AWidth < 0 || AHeight < 0) return;
  // The destination geometry of the last real paint is put back too: partial repaints use it.
  const TRect drawRect = FDrawRect;
  const int left = FDrawLeft, top = FDrawTop, right = FDrawRight, bottom = FDrawBottom;
  const int width = FDrawWidth, height = FDrawHeight;
  const bool antiAliasing = FAntiAliasing;
  FRenderWidth = AWidth;
  FRenderHeight = AHeight;
  // Written directly and not through SetAntiAliasing, which would invalidate the element for a
  // change that is undone before return.
  FAntiAliasing = AAntiAliasing;
  auto restore = [&] {
    // Resets to -1, not to the earlier values, so calls to this method must not be nested.
    FRenderWidth = FRenderHeight = -1;
    FAntiAliasing = antiAliasing;
    FDrawRect = drawRect;
    FDrawLeft = left, FDrawTop = top, FDrawRight = right, FDrawBottom = bottom;
    FDrawWidth = width, FDrawHeight = height;
  };
  try {
    // An exception from the drawing must not leave the temporary size behind, as later paints
    // would use it; hence the restore on both ways out.
    DrawRoutine(nullptr, ABitmap, AOffsetX, AOffsetY);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---- pointer ----

void TkaBaseDragResize::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button == mbMiddle && FContainer && FContainer->MiddleButtonPans()) {
    // The surface pans from a press on an element too.
    const TPoint p = FForwarded ? TPoint(X, Y) : ClientToParent(TPoint(X, Y));
    FContainer->MouseDown(Button, Shift, p.X, p.Y);
    return;
  }
  if (FDispOnly || Button != mbLeft) return;
  // Told before PressAt, which changes the selection, so the container can still see the state
  // before the press. MouseUp closes with UserChanged.
  if (auto* container = dynamic_cast<TkaContainerPanel*>(Parent())) container->UserChanging({false, 0, {}, this});
  PressAt(Shift, FForwarded ? TPoint(X, Y) : ClientToParent(TPoint(X, Y)));
}

// P is in parent coordinates. Visible handles are tried first and the body after them, so pressing
// an unselected element, whose handles are hidden, can only start a move.
void TkaBaseDragResize::PressAt(TShiftState Shift, TPoint P) {
  if (TCustomForm* form = GetParentForm(this)) form->SetActiveControl(Parent());

  FGrabIndex = -1;
  FDirectResize = false;
  if (!FMoveOnly) {
    // The hit box is wider than the handle: for size 8 and a handle at 96 it starts at 95 and is
    // 18 wide. Where boxes overlap on a small element, the lowest index wins.
    const int side = 2 * (FGrabHandleSize + 1);
    for (int i = 0; i < 8; ++i) {
      if (!FGrabHandle[i] || !FGrabHandle[i]->Visible()) continue;
      const TRect hit = Bounds(FGrabPoints[i].X - 1, FGrabPoints[i].Y - 1, side, side);
      if (hit.Contains(P)) {
        FCurrentX = P.X;
        FCurrentY = P.Y;
        FGrabIndex = i;
        FAspectPress = P;
        {
          const int l = Left(), t = Top(), r = Left() + Width(), b = Top() + Height();
          // The dragged corner and the opposite one, which stays fixed, are kept as they were at
          // the press for KeepAspectStep. For index 4 these are the bottom right and the top left.
          // Side handles fill them too, but MouseMove uses them for even indices only.
          const bool left = i == 0 || i == 6, top = i == 0 || i == 2;
          FAspectCorner = TPoint(left ? l : r, top ? t : b);
          FAspectAnchor = TPoint(left ? r : l, top ? b : t);
        }
        // Started on the body: the element's own moves must be converted to parent coordinates.
        FDirectResize = !FForwarded;
        break;
      }
    }
  }
  if (FGrabIndex == -1) {
    FIsInSelfRect = Left() <= P.X && P.X < Left() + Width() && Top() <= P.Y && P.Y < Top() + Height();
    if (FIsInSelfRect) {
      FCurrentX = P.X;
      FCurrentY = P.Y;
    }
  }

  // The field is written directly, bypassing SetSelected, so FlagsChanged has to follow to keep
  // the shared set right.
  FSelected = FGrabIndex >= 0 || FIsInSelfRect;
  FlagsChanged();
  if (!FSelected || !Parent()) return;

  TWinControl* parent = Parent();
  // The sibling elements in the parent's order, of those that a press can change: the ones that
  // are neither selected nor mouse-through would be left as they are.
  std::vector<TkaBaseDragResize*> siblings;
  for (TkaBaseDragResize* e : FlaggedElements())
    if (e->Parent() == parent) siblings.push_back(e);
  // The set comes in arbitrary order. Sorting makes the Ctrl branch below pick the first selected
  // sibling in the parent's order, the same one each time.
  std::sort(siblings.begin(), siblings.end(), [parent](const TkaBaseDragResize* a, const TkaBaseDragResize* b) {
    return parent->IndexOfControl(a) < parent->IndexOfControl(b);
  });
  // With Ctrl the other selections are kept, and this element and the first other selected one
  // both become mouse-through. A later press without Ctrl on a sibling clears that again.
  if (Shift.Contains(ssCtrl)) {
    for (TkaBaseDragResize* other : siblings) {
      if (other != this && other->FSelected) {
        other->SetMousethrough(true);
        SetMousethrough(true);
        break;
      }
    }
    return;
  }

  // Works on the copied list because both setters alter the shared set, and iterating over that
  // directly would be invalid. This element is in the list as well, being selected by now, so its
  // own mouse-through flag is cleared.
  for (TkaBaseDragResize* other : siblings) {
    other->SetMousethrough(false);
    if (other != this) other->SetSelected(false);
  }
  Invalidate();
  const TRect client = parent->ClientRect();
  const TPoint tl = parent->ClientToScreen(TPoint(client.Left, client.Top));
  const TPoint br = parent->ClientToScreen(TPoint(client.Right, client.Bottom));
  const TRect confine(tl.X, tl.Y, br.X, br.Y);
  // Keeps the pointer within the parent's client area, in screen coordinates, until MouseUp
  // releases it.
  ClipCursor(&confine);
}

void TkaBaseDragResize::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (FDispOnly) return;
  if (FGrabIndex != -1) {
    // The element's own coordinates shift as it moves under the pointer; parent coordinates stay
    // still, so steps are measured in those.
    const TPoint p = (FDirectResize && !FForwarded) ? ClientToParent(TPoint(X, Y)) : TPoint(X, Y);
    if (FShiftKeepsAspect && Shift.Contains(ssShift) && FGrabIndex % 2 == 0) {
      KeepAspectStep(p);
      // Kept current here too, so that releasing Shift in mid-drag continues with small steps and
      // not with one jump from the press point.
      FCurrentX = p.X;
      FCurrentY = p.Y;
      return;
    }
    // Works on edges, so that the opposite ones stay put. With index 0 and a step of (5, -3) the
    // left edge moves right by 5 and the top up by 3: the width loses 5 and the height gains 3.
    // Crossing the opposite edge gives a negative extent.
    int l = Left(), t = Top(), r = Left() + Width(), b = Top() + Height();
    const int dx = p.X - FCurrentX, dy = p.Y - FCurrentY;
    switch (FGrabIndex) {
      case 0: l += dx; t += dy; break;
      case 1: t += dy; break;
      case 2: r += dx; t += dy; break;
      case 3: r += dx; break;
      case 4: r += dx; b += dy; break;
      case 5: b += dy; break;
      case 6: l += dx; b += dy; break;
      case 7: l += dx; break;
      default: break;
    }
    SetBounds(l, t, r - l, b - t);
    FCurrentX = p.X;
    FCurrentY = p.Y;
  } else if (FIsInSelfRect) {
    const TPoint p = FForwarded ? TPoint(X, Y) : ClientToParent(TPoint(X, Y));
    const int dx = p.X - FCurrentX, dy = p.Y - FCurrentY;
    SetBounds(Left() + dx, Top() + dy, Width(), Height());
    FCurrentX = p.X;
    FCurrentY = p.Y;
  }
}

void TkaBaseDragResize::KeepAspectStep(TPoint AP) {
  // Computed from the press and not from the previous step, so rounding does not build up. With
  // the anchor at (0, 0), the corner at (100, 50) and the pointer moved by (50, 10), the scales
  // are 1.5 and 1.2; 1.5 is further from 1 and the corner goes to (150, 75).
  const TPoint a = FAspectAnchor;
  const long long w0 = std::llabs(static_cast<long long>(FAspectCorner.X) - a.X);
  const long long h0 = std::llabs(static_cast<long long>(FAspectCorner.Y) - a.Y);
  // Where the corner would be without the ratio: it has followed the pointer since the press.
  const long long fx = static_cast<long long>(FAspectCorner.X) + AP.X - FAspectPress.X;
  const long long fy = static_cast<long long>(FAspectCorner.Y) + AP.Y - FAspectPress.Y;
  const long long dx = fx - a.X, dy = fy - a.Y;
  long long nx = fx, ny = fy;
  // An element with no width or height at the press has no ratio to keep, so the corner simply
  // follows the pointer.
  if (w0 > 0 && h0 > 0) {
    // The larger change, growing or shrinking, decides the scale of both.
    const double sx0 = double(std::llabs(dx)) / double(w0), sy0 = double(std::llabs(dy)) / double(h0);
    const double scale = std::abs(sx0 - 1) >= std::abs(sy0 - 1) ? sx0 : sy0;
    // On its own side of the anchor; a coordinate on the anchor keeps the side it started on.
    const int sx = dx != 0 ? (dx < 0 ? -1 : 1) : (FAspectCorner.X < a.X ? -1 : 1);
    const int sy = dy != 0 ? (dy < 0 ? -1 : 1) : (FAspectCorner.Y < a.Y ? -1 : 1);
    // Limits the result before rounding and before the narrowing to int, as a very thin element
    // can give an enormous scale.
    constexpr double kLimit = 1 << 30;
    nx = a.X + sx * std::llround(std::min(kLimit, double(w0) * scale));
    ny = a.Y + sy * std::llround(std::min(kLimit, double(h0) * scale));
  }
  auto clamp = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -(1 << 30), 1 << 30)); };
  // The corner of the current index is the free one; the mirrors so far have remapped it.
  int l = Left(), t = Top(), r = Left() + Width(), b = Top() + Height();
  const bool left = FGrabIndex == 0 || FGrabIndex == 6, top = FGrabIndex == 0 || FGrabIndex == 2;
  (left ? l : r) = clamp(nx);
  (top ? t : b) = clamp(ny);
  SetBounds(l, t, r - l, b - t);
}

void TkaBaseDragResize::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (FDispOnly) return;
  // The grid is the number of whole pixels per picture pixel: zoom 300 gives 3, 250 gives 2, and
  // anything below 200 gives 1, which changes nothing.
  int a = FZoomValue / 100;
  if (a < 1) a = 1;
  if (FGrabIndex != -1 || FIsInSelfRect) {
    // Mirror a negative extent exactly as the paint would, whether or not it has run yet.
    NormalizeExtents();
    int w = Width(), h = Height();
    // Only a resize rounds the size; a move leaves it alone. On a grid of 3 a width of 100 becomes
    // 99, and a width of 2 becomes 3, so a resize cannot end at zero.
    if (FGrabIndex != -1) {
      w = a * (w / a);
      if (w < a) w = a;
      h = a * (h / a);
      if (h < a) h = a;
    }
    SetBounds(a * (Left() / a), a * (Top() / a), w, h);
  }
  ClipCursor(nullptr);
  FGrabIndex = -1;
  FIsInSelfRect = false;
  FDirectResize = false;
  // Comes last, when the bounds are final and the drag state is cleared.
  if (auto* container = dynamic_cast<TkaContainerPanel*>(Parent())) container->UserChanged({});
}

// Ends the drag at the bounds reached so far: they are mirrored if negative, but neither put back
// nor snapped to the grid.
void TkaBaseDragResize::CancelDrag() {
  if (FGrabIndex == -1 && !FIsInSelfRect) return;
  NormalizeExtents();
  FGrabIndex = -1;
  FIsInSelfRect = false;
  FDirectResize = false;
  SetBounds(Left(), Top(), Width(), Height());
}

void TkaBaseDragResize::DoContextPopup(TPoint MousePos, bool& Handled) {
  TGraphicControl::DoContextPopup(MousePos, Handled);
  TPopupMenu* menu = PopupMenu();
  if (!menu) return;
  // The menu is opened by hand below, so the automatic popup is turned off to avoid a second one.
  // On an unselected element Handled stops the request without showing a menu.
  menu->SetAutoPopup(false);
  if (FSelected) {
    const TPoint s = ClientToScreen(MousePos);
    menu->Popup(s.X, s.Y);
  } else {
    Handled = true;
  }
}

// ---------------- encoders ----------------

int GetEncoderClsid(const String& MimeType, CLSID& Clsid) {
  uint32_t count = 0, size = 0;
  GdipGetImageEncodersSize(&count, &size);
  if (size == 0) return -1;
  // Zero-filled, so if the next call fails and writes nothing, the entries have null MIME pointers
  // and the loop skips them. The result is then -1 and Clsid stays untouched.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]());
  if (!buffer) return -1;
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.get());
  GdipGetImageEncoders(count, size, codecs);
  // Never read past the buffer, whatever count says.
  const uint32_t fit = static_cast<uint32_t>(size / sizeof(ImageCodecInfo));
  if (count > fit) count = fit;
  const std::u16string wanted = Utf8ToUtf16(MimeType);
  int result = -1;
  for (uint32_t i = 0; i < count; ++i) {
    if (!codecs[i].MimeType) continue;
    // The comparison is exact, including case. The loop does not stop at a match, so with
    // duplicates the last one gives both the index and Clsid.
    if (std::u16string_view(codecs[i].MimeType) == wanted) {
      Clsid = codecs[i].Clsid;
      result = static_cast<int>(i);
    }
  }
  return result;
}

}  // namespace ka
