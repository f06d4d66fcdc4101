// Controls: windowless (graphic) and windowed controls, messages, painting, pointer and keys.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Classes.h"
#include "platform/Graphics.h"
#include "platform/Types.h"

namespace ka {

class TWinControl;
class TCustomForm;
class TPopupMenu;
struct TWindowImpl;  // the native window of a windowed control, defined by the implementation
// Frees a native window; defined where TWindowImpl is.
struct TWindowImplDeleter {
  void operator()(TWindowImpl* AImpl) const;
};
using TWindowImplPtr = std::unique_ptr<TWindowImpl, TWindowImplDeleter>;
using HWND = TWinControl*;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

enum TControlStyleItem { csCaptureMouse, csClickEvents, csOpaque, csAcceptsControls };
using TControlStyle = TSet<TControlStyleItem>;

// Implemented in Control.cpp; the pointer and keys reach it through Input.cpp.
class TControl : public TComponent {
 public:
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Bounds are stored exactly as given, negative extents included.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  virtual TRect ClientRect() const { return TRect(0, 0, FWidth, FHeight); }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  // Proportional rescale of the size, position kept (the framework's scale-by rule).
  void ChangeScale(int M, int D);

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }

  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  const String& Caption() const { return FCaption; }
  virtual void SetCaption(const String& Value);
  // Shown as a tooltip while the pointer rests on the control.
  const String& Hint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value) { FPopupMenu = Value; }
  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }

  // Stacking among the parent's graphic controls (or its windowed controls).
  virtual void BringToFront();
  virtual void SendToBack();

  TPoint ClientToParent(TPoint APoint) const { return TPoint(APoint.X + FLeft, APoint.Y + FTop); }
  TPoint ClientToScreen(TPoint APoint) const;
  TPoint ScreenToClient(TPoint APoint) const;

  // Schedules a repaint of the control's area.
  virtual void Invalidate();
  // Repaints at once what is pending.
  void Update();

  // Message dispatch: handlers are chosen by message number; unhandled messages get the default.
  LRESULT Perform(uint32_t AMsg, WPARAM AWParam, LPARAM ALParam);
  virtual void WndProc(TMessage& Message);

  bool MouseCapture() const;
  void SetMouseCapture(bool Value);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TContextPopupEvent OnContextPopup;

  // Default handling raises the event of the same name.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void Click();
  virtual void DoContextPopup(TPoint MousePos, bool& Handled);

  virtual bool IsWindowed() const { return false; }

 protected:
  // Default message handling of this class.
  virtual void DefaultHandler(TMessage& Message);
  virtual void VisibleChanged();
  virtual void ColorChanged();
  // Position/size stored; implementation of SetBounds without the virtual hop.
  void StoreBounds(int ALeft, int ATop, int AWidth, int AHeight);
  virtual void BoundsChanged() {}

 private:
  friend struct internal::TAccess;
  // Every control is a graphic or a windowed one: the parent's lists and the paint rely on it.
  friend class TGraphicControl;
  friend class TWinControl;
  explicit TControl(TComponent* AOwner);

  void SetParentField(TWinControl* AParent) { FParent = AParent; }
  // Moves the control without any notification (content scrolling).
  void ShiftBy(int DeltaX, int DeltaY) {
    FLeft += DeltaX;
    FTop += DeltaY;
  }

  TWinControl* FParent = nullptr;
  // Where the parent keeps a graphic child: its place in the stacking list (gaps left by removed
  // siblings included) and the cells of the parent's hit grid it is filed under.
  size_t FSlot = 0;
  TRect FGridCells;
  bool FInGrid = false;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  TCursor FCursor = crDefault;
  TAlign FAlign = alNone;
  TColor FColor = clBtnFace;
  bool FParentColor = true;
  String FCaption;
  String FHint;
  TPopupMenu* FPopupMenu = nullptr;
  TControlStyle FControlStyle{csCaptureMouse, csClickEvents};
};

// A windowless control painted on its parent's surface.
// Implemented in Control.cpp; painted and hit-tested by its parent's native window (QtWidget.cpp).
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  bool IsWindowed() const final { return false; }
  TCanvas* Canvas() const { return FCanvas.get(); }
  // Called by the parent's paint with the canvas prepared: origin at the control's (normalised)
  // top-left corner, clip to its area.
  virtual void Paint() {}
  // Whether Paint covers every pixel of AArea (control coordinates) with opaque pixels, so that
  // nothing below needs painting there.
  virtual bool CoversOpaquely(const TRect& AArea) const {
    (void)AArea;
    return false;
  }
  // Whether Paint draws only inside the control's area, so that the parent need not clip it to
  // that area. A class that overrides Paint overrides this too.
  virtual bool PaintsInside() const { return false; }

 private:
  std::unique_ptr<TCanvas> FCanvas;
};

enum TBorderStyle { bsNone, bsSingle };

// What a windowed control is to assistive technology; arDefault leaves it to the kind of control.
enum TAccessibleRole { arDefault, arWindow, arButton, arStaticText, arCanvas };

// Implemented in WinControl.cpp; its native window in QtWidget.cpp, what assistive technology sees in Accessible.cpp.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  void SetParent(TWinControl* AParent) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  bool IsWindowed() const final { return true; }
  // Inside the non-client border.
  TRect ClientRect() const override;

  // All child controls: the graphic ones in stacking order (index 0 lowest), then the windowed ones.
  int ControlCount() const {
    CompactGraphics();
    return static_cast<int>(FGraphicControls.size() + FWinControls.size());
  }
  TControl* Controls(int AIndex) const;
  const std::vector<TGraphicControl*>& GraphicControls() const {
    CompactGraphics();
    return FGraphicControls;
  }
  // Position of a child among Controls(); -1 when AControl is not a child.
  int IndexOfControl(const TControl* AControl) const;
  const std::vector<TWinControl*>& WinControls() const { return FWinControls; }
  // The topmost visible graphic child at P (client coordinates) whose hit test answers nonzero.
  TControl* ControlAtPos(TPoint P) const;

  HWND Handle();  // the window, created when it does not exist yet
  bool HandleAllocated() const { return FImpl != nullptr; }

  bool Focused() const;
  virtual bool CanFocus() const;
  void SetFocus();
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int Value) { FTabOrder = Value; }
  bool TabStop() const { return FTabStop; }
  // Tab and Shift+Tab reach a control that is a tab stop, in the order its windows were made.
  void SetTabStop(bool Value);

  // Told to assistive technology; a form is named by its caption unless given a name.
  const String& AccessibleName() const { return FAccessibleName; }
  void SetAccessibleName(const String& Value);
  const String& AccessibleDescription() const { return FAccessibleDescription; }
  void SetAccessibleDescription(const String& Value);
  TAccessibleRole AccessibleRole() const { return FAccessibleRole; }
  void SetAccessibleRole(TAccessibleRole Value) { FAccessibleRole = Value; }
  // The control's action: the press of assistive technology, and Space or Enter while a tab stop
  // has the focus, which it then shows with a dotted frame.
  TNotifyEvent OnAction;

  bool DoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
  bool ParentBackground() const { return FParentBackground; }
  void SetParentBackground(bool Value) { FParentBackground = Value; }

  // Shifts every child by (DeltaX, DeltaY) without notifying them, and scrolls the pixels.
  virtual void ScrollBy(int DeltaX, int DeltaY);
  void Invalidate() override;
  void InvalidateRect(const TRect& ARect);  // client coordinates
  // Lays out the aligned children again.
  void Realign();

  TKeyEvent OnKeyDown;
  TNotifyEvent OnResize;
  virtual void KeyDown(uint16_t& Key, TShiftState Shift);
  virtual void Resize();

 protected:
  void DefaultHandler(TMessage& Message) override;
  void VisibleChanged() override;
  void ColorChanged() override;
  void BoundsChanged() override;
  // Paints the control's own background and content (the windowed control's Paint).
  virtual void PaintWindow(TCanvas* ACanvas);
  // Non-client border width on each side (a single-line border).
  virtual int BorderWidthNonClient() const { return 0; }
  // The area inside the client rectangle that aligned children fill.
  virtual TRect AlignRect() const { return ClientRect(); }
  // Native window hooks for derived windowed controls (buttons).
  virtual void CreateWnd();
  void SetImpl(TWindowImplPtr AImpl);

 private:
  friend struct internal::TAccess;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  void MoveGraphicControl(TControl* AControl, bool AToFront);
  // The control's own paint, then its graphic children bottom to top, each clipped to its area
  // and given its own origin; ADirty in client coordinates.
  void PaintControls(TCanvas* ACanvas, const TRect& ADirty);
  void AlignChildren();
  // Removed graphic children leave a gap (null) in the list until it is next read, so that
  // clearing many children costs no more than they are.
  void CompactGraphics() const;
  // The hit grid: the visible graphic children filed by the square cells of the client area
  // they overlap, so that a hit test or a small repaint looks at the children nearby only.
  struct TChildGrid;
  void GridFile(TControl* AChild);    // after a graphic child's bounds or visibility changed
  void GridUnfile(TControl* AChild);  // before it leaves
  TChildGrid* Grid() const;           // up to date with the client size; built when needed
  // Visible graphic children filed under the cells that ARect overlaps, in stacking order.
  void GridCandidates(const TRect& ARect, std::vector<TGraphicControl*>& AOut) const;
  mutable std::vector<TGraphicControl*> FGraphicControls;
  mutable size_t FGraphicGaps = 0;
  mutable std::unique_ptr<TChildGrid> FGrid;
  size_t FRemovals = 0;  // graphic children removed so far
  std::vector<TWinControl*> FWinControls;
  TWindowImplPtr FImpl;
  int FTabOrder = 0;
  bool FTabStop = false;
  String FAccessibleName;
  String FAccessibleDescription;
  TAccessibleRole FAccessibleRole = arDefault;
  bool FDoubleBuffered = false;
  bool FParentBackground = true;
  bool FAligning = false;
};

// A windowed control with a canvas and a Paint of its own.
// Implemented in WinControl.cpp.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* Canvas() const { return FCanvas.get(); }
  virtual void Paint() {}

 protected:
  void PaintWindow(TCanvas* ACanvas) override;

 private:
  std::unique_ptr<TCanvas> FCanvas;
};

// The panels, shape, image, button, static text and popup menu below: implemented in StdCtrls.cpp.
enum TBevelCut { bvNone, bvLowered, bvRaised };

class TCustomPanel : public TCustomControl {
 public:
  explicit TCustomPanel(TComponent* AOwner);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  int BevelWidth() const { return FBevelWidth; }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  // Raised or lowered bevels, then the rest of the client area in Color, then the caption.
  void Paint() override;

 protected:
  int BorderWidthNonClient() const override { return FBorderStyle == bsSingle ? 2 : 0; }
  TRect AlignRect() const override;

 private:
  TBevelCut FBevelOuter = bvRaised;
  TBevelCut FBevelInner = bvNone;
  int FBevelWidth = 1;
  TBorderStyle FBorderStyle = bsNone;
};

class TPanel : public TCustomPanel {
 public:
  using TCustomPanel::TCustomPanel;
};

enum TShapeType { stRectangle };

// One rectangle: set in by half the pen width, outlined with the pen, filled with the brush.
class TShape : public TGraphicControl {
 public:
  // The rectangle is set in by half the pen width.
  bool PaintsInside() const override { return true; }
  explicit TShape(TComponent* AOwner);
  TPen& Pen() { return FPen; }
  TBrush& Brush() { return FBrush; }
  // Setters that repaint only on a change.
  void SetPenColor(TColor Value);
  void SetPenWidth(int Value);
  void SetPenStyle(TPenStyle Value);
  void SetBrushColor(TColor Value);
  void SetBrushStyle(TBrushStyle Value);
  void Paint() override;

 private:
  TPen FPen;
  TBrush FBrush;
};

// Shows a bitmap unscaled from its top-left corner.
class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  TBitmap* Picture() const { return FPicture.get(); }
  void Paint() override;

 private:
  std::unique_ptr<TBitmap> FPicture;
};

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  void SetCaption(const String& Value) override;

 protected:
  void CreateWnd() override;
};

// A Caption of "-" is a separator line.
// Text in the control's font, one line per '\n', left-aligned and vertically centred.
class TStaticText : public TWinControl {
 public:
  explicit TStaticText(TComponent* AOwner);
  void SetCaption(const String& Value) override;
  // Width of one line of AText in the control's font, in pixels.
  int TextWidth(const String& AText) const;
  // AText shortened in its middle with an ellipsis so that it fits AWidth pixels.
  String ElideMiddle(const String& AText, int AWidth) const;

 protected:
  void CreateWnd() override;
};

struct TMenuItem {
  String Caption;
  TNotifyEvent OnClick;
  String ShortCut;  // the key shown beside the caption ("Ctrl+S"); the menu does not act on it
  bool Enabled = true;
};

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  std::vector<TMenuItem>& Items() { return FItems; }
  // Shows the menu at a screen position; returns when it has closed.
  void Popup(int X, int Y);

 private:
  bool FAutoPopup = true;
  std::vector<TMenuItem> FItems;
};

// ---- Win32-style services ----
// Implemented in Messages.cpp (posting), Input.cpp (pointer, capture, rectangle), Control.cpp (GetParentForm).
// Posts a message to a window (created first when needed). Posted messages are delivered by the
// message loop in posting order, after the handler that posted them has returned and before any
// input that arrives later.
bool PostMessage(HWND AWnd, uint32_t AMsg, WPARAM AWParam, LPARAM ALParam);
// Drops the posted messages that are still pending for AWnd and match AMsg and AWParam; true when
// there was one.
bool RemovePostedMessages(HWND AWnd, uint32_t AMsg, WPARAM AWParam);
// Confines the pointer to a screen rectangle; nil releases it.
bool ClipCursor(const TRect* ARect);
bool GetClipCursor(TRect& ARect);  // false while the pointer is free
bool GetWindowRect(HWND AWnd, TRect& ARect);
bool ReleaseCapture();
TControl* GetCaptureControl();

TCustomForm* GetParentForm(TControl* AControl);

}  // namespace ka
