// The drag-resize element: a windowless control that can be selected, moved, resized and
// mirrored with the mouse, with its companion rubber band and eight grab handles.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Controls.h"
#include "platform/GdiPlus.h"
#include "platform/Graphics.h"
#include "platform/Types.h"

namespace ka {

// Posted by an element to its parent's window at its first parenting; WParam is the element.
constexpr uint32_t WM_ADDRESIZECTRL = WM_APP + 10;

// Sent by an element to its parent, LParam the element, so that a parent that keeps track of its
// elements (the container) learns of their changes without the element knowing its class. Any
// other parent leaves them to the default handling, which ignores them.
constexpr uint32_t CM_ELEMENTBASE = CM_BASE + 0x100;
constexpr uint32_t CM_ELEMENTJOINED = CM_ELEMENTBASE + 0;   // now a child of this parent
constexpr uint32_t CM_ELEMENTLEAVING = CM_ELEMENTBASE + 1;  // about to leave it; WParam 1: to be freed
constexpr uint32_t CM_ELEMENTFLAGS = CM_ELEMENTBASE + 2;    // Selected or Mousethrough changed
constexpr uint32_t CM_ELEMENTBOUNDS = CM_ELEMENTBASE + 3;   // its bounds changed
constexpr uint32_t CM_USERCHANGING = CM_ELEMENTBASE + 4;    // a left press on it begins a change
constexpr uint32_t CM_USERCHANGED = CM_ELEMENTBASE + 5;     // the release after it
// WParam: a std::vector<TkaBaseDragResize*>* the parent fills with its selected or mouse-through
// elements in stacking order; Result 1 when it did.
constexpr uint32_t CM_FLAGGEDELEMENTS = CM_ELEMENTBASE + 6;
// Result 1 when the parent pans from a middle press on one of its elements.
constexpr uint32_t CM_PANSFROMELEMENT = CM_ELEMENTBASE + 7;

class TkaBaseDragResize;
class TkaContainerPanel;
class TkaCtrlList;

// A shape that goes with an element (its outline or a grab handle). While the element places or
// shows its companions, their repaint requests go to the element, which makes one per area.
class TkaCompanionShape : public TShape {
 public:
  TkaCompanionShape(TComponent* AOwner, TkaBaseDragResize* AElement) : TShape(AOwner), FElement(AElement) {}
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void WndProc(TMessage& Message) override;

 private:
  TkaBaseDragResize* FElement;
};

// One of the eight squares around a selected element; forwards its pointer events to the
// element in parent coordinates.
class TkaBaseGrabHandle : public TkaCompanionShape {
 public:
  explicit TkaBaseGrabHandle(TComponent* AOwner);
  ~TkaBaseGrabHandle() override;

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 protected:
  TkaBaseDragResize* FResizeBase;
};

// The dotted outline on a selected element's bounds; never takes the pointer.
class TkaBaseRubberBand : public TkaCompanionShape {
 public:
  explicit TkaBaseRubberBand(TComponent* AOwner);
  ~TkaBaseRubberBand() override;

  void WndProc(TMessage& Message) override;

 private:
  void CMHitTest(TMessage& Message);
};

class TkaBaseDragResize : public TGraphicControl {
  friend class TkaContainerPanel;
  friend class TkaCtrlList;
  friend class TkaBaseGrabHandle;
  friend class TkaBaseRubberBand;
  friend class TkaCompanionShape;

 public:
  explicit TkaBaseDragResize(TComponent* AOwner);
  // Drops a registration message that is still pending for this element.
  ~TkaBaseDragResize() override;

  void SetParent(TWinControl* AParent) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void Paint() override;
  // Sets the destination geometry for a target (a canvas or a bitmap, exactly one) at the given
  // offsets; derived classes call this first and then draw into it.
  virtual void DrawRoutine(TCanvas* ACanvas, TGPBitmap* AGPBitmap, int AOffsetX, int AOffsetY);

  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;

  // The element together with its companions and AControl (nil for none). The parameterless
  // framework operations stay available and move one control alone.
  using TControl::BringToFront;
  using TControl::SendToBack;
  void BringToFront(TGraphicControl* AControl);
  void SendToBack(TGraphicControl* AControl);
  void ResetInverseDisp();
  // Puts the mirroring back as it was, the bounds left as they are (an undo sets both).
  void SetInverse(bool AHolz, bool AVert);
  // Ends a move or resize of the element's own where it stands, without snapping: the outline
  // and handles are placed again. Nothing happens when no such drag is in progress.
  void CancelDrag();

  // Draws the content into ABitmap as DrawRoutine does, but at AWidth x AHeight (mirrored as the
  // element is) and with smoothing as AAntiAliasing says; the element's own state is unchanged.
  // For a picture wanted at another size than the element has on screen.
  void DrawRoutineAtSize(TGPBitmap* ABitmap, int AOffsetX, int AOffsetY, int AWidth, int AHeight,
                         bool AAntiAliasing);

  // ---- properties ----
  TkaBaseRubberBand* RubberBand() const { return FRubberBand; }
  TColor GrabBrushColor() const { return FGrabBrushColor; }
  void SetGrabBrushColor(TColor Value);
  int GrabHandleSize() const { return FGrabHandleSize; }
  void SetGrabHandleSize(int Value);
  bool GrabCornerOnly() const { return FGrabCornerOnly; }
  void SetGrabCornerOnly(bool Value);
  bool GrabHorzOnly() const { return FGrabHorzOnly; }
  void SetGrabHorzOnly(bool Value);
  bool GrabVertOnly() const { return FGrabVertOnly; }
  void SetGrabVertOnly(bool Value);
  TRect DrawRect() const { return FDrawRect; }
  int DrawLeft() const { return FDrawLeft; }
  int DrawTop() const { return FDrawTop; }
  int DrawRight() const { return FDrawRight; }
  int DrawBottom() const { return FDrawBottom; }
  int DrawWidth() const { return FDrawWidth; }
  int DrawHeight() const { return FDrawHeight; }
  bool Selected() const { return FSelected; }
  void SetSelected(bool Value);
  bool MoveOnly() const { return FMoveOnly; }
  void SetMoveOnly(bool Value);
  bool DispOnly() const { return FDispOnly; }
  void SetDispOnly(bool Value);
  bool InverseDisp() const { return FInverseDisp; }
  void SetInverseDisp(bool Value) { FInverseDisp = Value; }
  bool Mousethrough() const { return FMousethrough; }
  void SetMousethrough(bool Value);
  bool AntiAliasing() const { return FAntiAliasing; }
  void SetAntiAliasing(bool Value);
  // Off by default. When on, a corner-handle drag with Shift held keeps the width-to-height ratio
  // the element had at the press: the larger of the two relative changes wins, the other edge
  // follows, also through a mirror.
  bool ShiftKeepsAspect() const { return FShiftKeepsAspect; }
  void SetShiftKeepsAspect(bool Value) { FShiftKeepsAspect = Value; }

  // ---- read-only state (the container, derived classes and tests inspect it) ----
  int ZoomValue() const { return FZoomValue; }
  bool InverseHolz() const { return FInverseHolz; }
  bool InverseVert() const { return FInverseVert; }
  int GrabIndex() const { return FGrabIndex; }
  bool IsInSelfRect() const { return FIsInSelfRect; }
  // Top-left corner of grab handle AIndex (0..7) in parent coordinates.
  TPoint GrabPoint(int AIndex) const { return FGrabPoints[AIndex]; }
  // Grab handle AIndex (0..7); nil before the first parenting.
  TkaBaseGrabHandle* GrabHandle(int AIndex) const { return FGrabHandle[AIndex]; }
  bool ParentIsScrBox() const { return FParentIsScrBox; }
  bool ParentAutoScr() const { return FParentAutoScr; }

 protected:
  // The container hands every element its zoom value (a multiple of 100) through this.
  void SetZoomValue(int Value);

 private:
  void UpdateGrabHandles();
  void CalcGrabPoints(const TRect& ARect);
  void CMHitTest(TMessage& Message);
  void CMVisibleChanged(TMessage& Message);
  // A negative extent made positive, the mirror flag toggled and the grab index remapped.
  void NormalizeExtents();
  // Called by a companion that is freed by someone else (its parent going away first).
  void CompanionDestroyed(TControl* AControl);
  void PressAt(TShiftState Shift, TPoint AParentPos);
  // The resize step of a corner drag with the ratio kept; AP is the pointer in parent coordinates.
  void KeepAspectStep(TPoint AP);
  // Repaint requests of the companions while they are placed: gathered into a few areas (those
  // that overlap made one), requested of the companions' parent when the outermost scope ends.
  class TGatherScope {
   public:
    explicit TGatherScope(TkaBaseDragResize& AElement) : FElement(AElement) { ++FElement.FGatherDepth; }
    ~TGatherScope();
    TGatherScope(const TGatherScope&) = delete;
    TGatherScope& operator=(const TGatherScope&) = delete;

   private:
    TkaBaseDragResize& FElement;
  };
  // False when nothing is being gathered; the request is then the caller's to make.
  bool Gather(TWinControl* AParent, const TRect& AArea);
  // Tells the parent that Selected or Mousethrough changed.
  void FlagsChanged();
  // The selected or mouse-through elements among the parent's children, in stacking order.
  std::vector<TkaBaseDragResize*> FlaggedSiblings();

  TPoint FGrabPoints[8];
  TkaBaseGrabHandle* FGrabHandle[8] = {};
  TkaBaseRubberBand* FRubberBand = nullptr;
  int FGrabHandleSize = 8;
  TColor FGrabBrushColor = clWhite;
  bool FGrabCornerOnly = false;
  bool FGrabHorzOnly = false;
  bool FGrabVertOnly = false;
  int FGrabIndex = -1;
  bool FIsInSelfRect = false;
  int FCurrentX = 0;
  int FCurrentY = 0;
  TRect FDrawRect;
  int FDrawLeft = 0;
  int FDrawTop = 0;
  int FDrawRight = 0;
  int FDrawBottom = 0;
  int FDrawWidth = 0;
  int FDrawHeight = 0;
  bool FInverseHolz = false;
  bool FInverseVert = false;
  bool FSelected = false;
  bool FMousethrough = false;
  bool FMoveOnly = false;
  bool FDispOnly = false;
  bool FInverseDisp = false;
  int FZoomValue = 100;
  bool FAntiAliasing = true;
  // Set only inside DrawRoutineAtSize: the size DrawRoutine draws at instead of the bounds'.
  int FRenderWidth = -1;
  int FRenderHeight = -1;
  bool FEnabledUseMsg = false;
  bool FParentIsScrBox = false;
  bool FParentAutoScr = false;
  bool FShiftKeepsAspect = false;
  // At the press of a corner drag: the pointer, the grabbed corner and the opposite one, which
  // stays where it is for the whole drag.
  TPoint FAspectPress;
  TPoint FAspectCorner;
  TPoint FAspectAnchor;

  // The window the registration was posted to while it is pending, so that the destructor can
  // withdraw it.
  TWinControl* FPostedWnd = nullptr;
  // Kept by the container's list: how many of its entries are this element, and where it stood
  // when last looked up (checked before use, so a stale one only costs a new lookup).
  int FListed = 0;
  int FListIndex = -1;
  // Its place among its container's selected or mouse-through elements, -1 when not there.
  int FFlaggedSlot = -1;
  int FGatherDepth = 0;
  TWinControl* FGatherParent = nullptr;
  static constexpr int kGatherAreas = 4;
  TRect FGathered[kGatherAreas];
  int FGatheredCount = 0;
  // The current drag was started by a direct press near a handle: its own element-coordinate
  // moves and release are converted to parent coordinates.
  bool FDirectResize = false;
  // The pointer event being handled was forwarded by a grab handle, already in parent coordinates.
  bool FForwarded = false;
};

// Index of the image encoder whose MIME type equals MimeType exactly; its CLSID is written to
// Clsid only on a match. -1 when there is none.
int GetEncoderClsid(const String& MimeType, CLSID& Clsid);

}  // namespace ka
