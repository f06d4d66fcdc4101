// The container panel: the drawing surface that hosts drag-resize elements, keeps them in a
// list whose order is their stacking order, and selects, drags, nudges, zooms, arranges and
// exports them as a group.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "components/kaBaseDragResize.h"
#include "components/kaContainerState.h"
#include "platform/Classes.h"
#include "platform/Controls.h"
#include "platform/GdiPlus.h"
#include "platform/Graphics.h"
#include "platform/Types.h"

namespace ka {

class TkaContainerPanel;

// The registered elements, index 0 lowest in the stacking order. An entry removed with
// cnRemoved is freed; an extracted one is not.
class TkaCtrlList : public TList<TkaBaseDragResize*> {
  friend class TkaContainerPanel;

 public:
  TkaCtrlList() = default;
  // Frees every entry still in the list, index 0 first; no zoom is reset.
  ~TkaCtrlList() override;

  // Brings ActiveContainerPanel back to 1:1, then frees every entry, index 0 first.
  void Clear();
  int SelCount() const;
  // For an undo history: offered every entry removed with cnRemoved before it would be freed; an
  // entry it returns true for is the keeper's from then on. None (the default) frees them all.
  using TKeeper = std::function<bool(TkaBaseDragResize* AItem)>;
  void SetKeeper(TKeeper AKeeper) { FKeeper = std::move(AKeeper); }
  // Lowest selected index, -1 when none; writing selects exactly that entry.
  int ItemIndex() const { return GetItemIndex(); }
  void SetItemIndex(int Value);

 protected:
  void Notify(TkaBaseDragResize* const& Item, TCollectionNotification Action) override;

 private:
  int GetItemIndex() const;
  // The entries that are selected or mouse-through, in list order, AExcept left out. On a
  // container's list only its flagged elements are visited, not the whole list.
  std::vector<TkaBaseDragResize*> FlaggedEntries(const TkaBaseDragResize* AExcept = nullptr) const;
  // The base's silent replacement of every entry, with each element's count of entries kept.
  void Assign(std::vector<TkaBaseDragResize*> AItems);
  // Whether AElement stands at its remembered place.
  bool At(const TkaBaseDragResize* AElement) const;

  // The selected or mouse-through elements of the container that owns the list; nil without one.
  const std::vector<TkaBaseDragResize*>* FFlagged = nullptr;
  // While a hold lives, removed entries are freed only when the last hold ends: operations that
  // run the message pump keep every element they may still touch alive.
  class THold {
   public:
    explicit THold(TkaCtrlList* AList) : FList(AList) { ++FList->FFreeHolds; }
    ~THold() { FList->ReleaseHold(); }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TkaCtrlList* FList;
  };
  void ReleaseHold();

  int FFreeHolds = 0;
  std::vector<TkaBaseDragResize*> FDeferredFrees;
  TKeeper FKeeper;
};

// A change the user makes to the elements through a container: a drag, from a left press on the
// container, an element or a grab handle to its release (or Escape); or one arrow-key press.
struct TkaUserChange {
  bool Nudge = false;  // an arrow key, not a drag
  uint16_t Key = 0;    // the arrow key of a nudge, and its Shift state
  TShiftState Shift;
  TkaBaseDragResize* Element = nullptr;  // the element (or its handle) pressed, for a press on one
};
using TkaUserChangeEvent = std::function<void(TObject* Sender, const TkaUserChange& Change)>;
using TkaCtrlEvent = std::function<void(TObject* Sender, TkaBaseDragResize* ACtrl)>;

// A party beside the host that follows the user's changes, such as an undo history: told just
// before OnChanging and just before OnChange, which stay the host's.
class TkaChangeListener {
 public:
  virtual void CtrlsChanging(const TkaUserChange& AChange) = 0;
  virtual void CtrlsChanged(const TkaUserChange& AChange) = 0;

 protected:
  ~TkaChangeListener() = default;
};

class TkaContainerPanel : public TCustomPanel {
 public:
  explicit TkaContainerPanel(TComponent* AOwner);
  ~TkaContainerPanel() override;

  bool PtInResizeCtrl(int X, int Y, TkaBaseDragResize* ACtrl) const;
  void SelectAllCtrls();
  void DeSelectAllCtrls();
  void DeleteCtrl(int AIndex);
  void DeleteAllCtrls();
  void BringToFrontCtrl(int AIndex);
  void SendToBackCtrl(int AIndex);
  void SetZOrderCtrl(TkaBaseDragResize* ACtrl, int NewIndex);
  void SetZOrderCtrl(int OldIndex, int NewIndex);
  void SetZoomValue(int AZoomValue);
  TRect SelectedCtrlsRect() const;
  // The selected elements of the list, in list order.
  std::vector<TkaBaseDragResize*> SelectedCtrls() const;
  TPoint LocatedCtrlsRange() const;
  void AlignSelectedCtrls(TAlign AType);
  void CascadeSelectedCtrls(int ADistance);
  // The selected (and visible display-only) elements drawn into one ARGB bitmap the size of the
  // selection rectangle; nullptr when nothing is selected.
  std::unique_ptr<TGPBitmap> GPBitmapFromSelectedCtrls();
  // The zoom is a view: AElement's bounds as they would be at zoom 100 (what SetZoomValue(100)
  // would make of them, with its rounding), and whether it would then be smoothed.
  TRect UnzoomedBounds(const TkaBaseDragResize* AElement) const;
  bool UnzoomedAntiAliasing(const TkaBaseDragResize* AElement) const;
  // AElement rendered at its zoom-100 size over transparency; nullptr when that size is empty or
  // does not fit in memory. At zoom 100 the same as a DrawRoutine render at its bounds.
  std::unique_ptr<TGPBitmap> GPBitmapUnzoomed(TkaBaseDragResize* AElement);
  // As GPBitmapFromSelectedCtrls, with every element at its zoom-100 bounds.
  std::unique_ptr<TGPBitmap> GPBitmapFromSelectedCtrlsUnzoomed();
  // The same picture as a framework bitmap (32 bpp, B, G, R, A); ABitmap is left as it was when
  // there is no picture or no BMP encoder.
  void BitmapFromSelectedCtrls(TBitmap* ABitmap);

  void Paint() override;
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;

  // ---- events (Sender is the container) ----
  // Before a drag or a nudge can change anything: at a left press on the container or on one of
  // its elements or grab handles, and at an arrow key.
  TkaUserChangeEvent OnChanging;
  // Once such a change is final (snapped, mirrored): after every release on the container or on
  // one of its elements, also one that changed nothing or had no press before it; after Escape;
  // and after a nudge.
  TkaUserChangeEvent OnChange;
  // After every bounds change of an element on the container, by whatever cause (a drag step, a
  // key, a zoom), but not the shift of a content scroll. It runs often: keep it cheap.
  TkaCtrlEvent OnCtrlBoundsChanged;
  void AddChangeListener(TkaChangeListener* AListener);
  void RemoveChangeListener(TkaChangeListener* AListener);

  // ---- for an undo history (kaContainerState.cpp) ----
  // Also counts the shift into ScrollOffset.
  void ScrollBy(int DeltaX, int DeltaY) override;
  // Every content scroll since the container was made, added up: a state's position is taken
  // relative to it, so that a scroll between taking and giving back moves nothing.
  TPoint ScrollOffset() const { return FScrollOffset; }
  TkaCtrlState CtrlState(const TkaBaseDragResize* ACtrl) const;
  // Gives back what CtrlState took, an image element's picture included.
  void SetCtrlState(TkaBaseDragResize* ACtrl, const TkaCtrlState& AState);
  // The elements on the container whose posted registration has not arrived yet; and their
  // registrations now, as the messages would make them.
  std::vector<TkaBaseDragResize*> PendingCtrls() const;
  void RegisterPendingCtrls();
  // The entries in stacking order, lowest first.
  std::vector<TkaBaseDragResize*> StackedCtrls() const;
  // Makes the list AList and the stacking among its entries AStack (the same elements, lowest
  // first). Entries that leave are extracted (cnExtracted) and taken off the container, not
  // freed; elements that come back are put on it at its zoom and told as cnAdded. Each goes with
  // its outline and handles; nothing else changes.
  void ArrangeCtrls(const std::vector<TkaBaseDragResize*>& AList, const std::vector<TkaBaseDragResize*>& AStack);
  // Takes an element that left the list off its container with its outline and handles,
  // deselected and without the pointer's capture, as freeing it would.
  static void DetachCtrl(TkaBaseDragResize* ACtrl);

  // ---- properties ----
  TkaCtrlList* CtrlList() const { return FCtrlList.get(); }
  bool BackImage() const { return FBackImage; }
  void SetBackImage(bool Value);
  bool SelectMode() const { return FSelectMode; }
  void SetSelectMode(bool Value) { FSelectMode = Value; }
  int ZoomValue() const { return FZoomValue; }
  // Off by default. When on, the middle button dragged on the container or on one of its
  // elements scrolls the content with the pointer.
  bool MiddleButtonPans() const { return FMiddleButtonPans; }
  void SetMiddleButtonPans(bool Value) { FMiddleButtonPans = Value; }
  bool Panning() const { return FPanning; }

  // ---- read-only state (tests and host programs inspect it) ----
  int ZoomCurrensValue() const { return FZoomCurrensValue; }
  int ZoomBeforeValue() const { return FZoomBeforeValue; }
  bool DragFlag() const { return FDragFlag; }
  TShape* RubberShape() const { return FRubberShape; }
  const String& BackImagePath() const { return FBackImagePath; }
  TBitmap* BackBitmap() const { return FBackBitmap.get(); }

 private:
  void WMGetDlgCode(TMessage& Message);
  void WMAddResizeCtrl(TMessage& Message);
  void CMColorChanged(TMessage& Message);
  // The messages of its elements (kaBaseDragResize.h); false for any other message.
  bool ElementMessage(TMessage& Message);
  // The grid the elements snap to and move by: a whole multiple of the zoom, at least 1.
  int GridStep() const { return FZoomCurrensValue / FZoomOriginValue > 1 ? FZoomCurrensValue / FZoomOriginValue : 1; }
  void FreeRubberShape();
  // Deselects the given flagged entries and takes their mouse-through away.
  void DeSelect(const std::vector<TkaBaseDragResize*>& AFlagged);
  void NudgeSelectedCtrls(int ALeft, int ATop, int AWidth, int AHeight, int dX, int dY, int dW, int dH);
  // Index of the topmost selected element that is not part of a group selection, or -1.
  int TopSingleSelectedIndex() const;
  int ZOrderTarget(int AIndex) const;
  // Brings every entry to the front in list order, so that stacking follows the list.
  void RestackCtrls();
  void ConfinePointer();
  void EndPointerDrag();
  // The release of the container's own drag: the group snapped, or the rectangle's selection made.
  void FinishDrag();
  void UserChanging(const TkaUserChange& AChange) {
    for (TkaChangeListener* l : FChangeListeners) l->CtrlsChanging(AChange);
    if (OnChanging) OnChanging(this, AChange);
  }
  void UserChanged(const TkaUserChange& AChange) {
    for (TkaChangeListener* l : FChangeListeners) l->CtrlsChanged(AChange);
    if (OnChange) OnChange(this, AChange);
  }
  void AttachCtrl(TkaBaseDragResize* ACtrl);
  // To the front with its outline and handles, as the element's BringToFront(nullptr) orders
  // them, without running the message pump.
  static void CtrlToFront(TkaBaseDragResize* ACtrl);

  // The elements that are children now (a registration's number is looked up here before it is
  // taken for one), and those of them that are selected or mouse-through.
  std::unordered_set<const TkaBaseDragResize*> FElements;
  std::vector<TkaBaseDragResize*> FFlagged;  // in no order; each element knows its slot
  void SetFlagged(TkaBaseDragResize* AElement, bool AFlagged);
  std::unique_ptr<TkaCtrlList> FCtrlList;
  String FBackImagePath;
  std::unique_ptr<TBitmap> FBackBitmap;
  bool FBackImage = false;
  bool FDragFlag = false;
  int FDragStartY = 0;
  int FDragStartX = 0;
  TShape* FRubberShape = nullptr;
  bool FSelectMode = false;
  bool FPtInAnyCtrlRect = false;
  int FZoomOriginValue = 100;
  int FZoomBeforeValue = 100;
  int FZoomCurrensValue = 100;
  int FZoomValue = 100;
  bool FMiddleButtonPans = false;
  bool FPanning = false;
  TPoint FPanLast;
  TPoint FScrollOffset;
  std::vector<TkaChangeListener*> FChangeListeners;
};

// The container created last; nil again once that container is destroyed.
extern TkaContainerPanel* ActiveContainerPanel;

}  // namespace ka
