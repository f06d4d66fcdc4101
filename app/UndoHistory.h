// The window's undo history. Before each change the user makes it takes the whole state of the
// container: every element's bounds, mirroring, picture, place in the list and in the stacking
// order and selection, and the zoom. Undo puts such a state back and keeps the one it replaced
// for Redo. Pictures are shared with the elements, never copied; those only the history keeps
// count against a budget, and nothing is written anywhere.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "components/kaContainerPanel.h"
#include "components/kaGPResizeImage.h"

namespace ka {

class TUndoHistory {
 public:
  static constexpr uint64_t kDefaultBudget = uint64_t(256) << 20;
  // Consecutive presses of one arrow key closer together than this are one step.
  static constexpr int64_t kNudgeMergeMs = 1000;
  using TClock = std::function<int64_t()>;  // milliseconds, never going back

  // Follows AContainer's changes and its list; elements it brings back are owned by AOwner. The
  // container must outlive the history.
  TUndoHistory(TkaContainerPanel* AContainer, TComponent* AOwner);
  ~TUndoHistory();
  TUndoHistory(const TUndoHistory&) = delete;
  TUndoHistory& operator=(const TUndoHistory&) = delete;

  // A change the window makes itself (a load, a paste, a recolour, a deletion, a zoom step): the
  // state is taken when the object is made, and the step recorded when it goes if anything but
  // the selection changed, or in any case with AAlways (a load is a step also while its picture's
  // registration is still on its way). Nested changes are part of the outer one.
  // With AView the change only looks at the picture another way (a zoom, a scroll of the whole
  // content): it is a step, yet leaves the picture unmodified.
  class TChange {
   public:
    explicit TChange(TUndoHistory* AHistory, bool AAlways = false, bool AView = false);
    ~TChange();
    TChange(const TChange&) = delete;
    TChange& operator=(const TChange&) = delete;

   private:
    TUndoHistory* FHistory;
    bool FAlways;
  };

  // Each does nothing and returns false while a drag is in progress or with nothing to go back
  // (forward) to.
  bool Undo();
  bool Redo();
  // Whether the container differs from the state last marked saved: a step that changes more
  // than the zoom and the selection was recorded and not undone back to it. A drag in progress
  // does not count until it ends.
  bool Modified() const { return Identity() != FSaved; }
  // The current state is the one the user has on disk (after a load, a save).
  void MarkSaved() { FSaved = Identity(); }
  // The limit on the steps kept; the oldest go first.
  static constexpr int kMaxSteps = 1000;
  int UndoCount() const { return static_cast<int>(FUndo.size()); }
  int RedoCount() const { return static_cast<int>(FRedo.size()); }
  void Clear();

  uint64_t Budget() const { return FBudget; }
  // Takes effect at the next step.
  void SetBudget(uint64_t ABytes) { FBudget = ABytes; }
  // The pictures that only the history keeps, and their bytes.
  int KeptPictures() const { return Kept().Pictures; }
  uint64_t KeptBytes() const { return Kept().Bytes; }
  void SetClock(TClock AClock) { FClock = std::move(AClock); }

 private:
  struct TElementState {
    TkaBaseDragResize* Live = nullptr;  // null once the element has left the list
    bool IsPicture = false;
    std::shared_ptr<TkaGPPicture> Picture;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool InverseHolz = false, InverseVert = false, InverseDisp = false;
    bool AntiAliasing = true;
    bool Selected = false, Mousethrough = false;
    int Stack = 0;  // rank among the elements, lowest first
    // What no user change touches, for an element that has to be made again.
    bool Visible = true, MoveOnly = false, DispOnly = false, ShiftKeepsAspect = false;
    bool GrabCornerOnly = false, GrabHorzOnly = false, GrabVertOnly = false;
    int GrabHandleSize = 8;
    TColor GrabBrushColor = clWhite;
  };
  struct TState {
    std::vector<TElementState> Elements;  // in list order
    int Zoom = 100;
  };
  struct TStep {
    explicit TStep(TState ABefore, const TkaUserChange& AChange = {}, int64_t ATime = 0)
        : Before(std::move(ABefore)), Change(AChange), Time(ATime) {}
    TState Before;
    TkaUserChange Change;  // a nudge's key, for the next press to join
    int64_t Time;          // of the step's last key press
    uint64_t Serial = 0;   // names the state the step leads to, for Modified
    bool Edit = true;      // more than the zoom and the selection changed
    bool View = false;     // made by a view command: a scroll of the whole content is no edit
  };

  struct TKept {
    int Pictures = 0;
    uint64_t Bytes = 0;
  };
  TKept Kept() const;
  TState Capture() const;
  // Equal but for the selection.
  static bool SameContent(const TState& A, const TState& B);
  // B differs from A only by the view: the zoom (which scales the bounds), the selection, and with
  // AScroll a shift of every element by the same amount (a scroll of the whole content).
  static bool OnlyView(const TState& A, const TState& B, bool AScroll);
  // The serial of the newest edit the current state rests on.
  uint64_t Identity() const;
  void Drop(TStep& AStep);
  void Apply(const TState& AState);
  // Registrations still posted by elements on the container arrive now, as the loop would bring them.
  void Settle();
  void RegisterNow(TkaBaseDragResize* AElement);
  bool DragInProgress() const;
  // Puts back the newest state of AFrom, keeping the current one in ATo.
  bool Travel(std::deque<TStep>& AFrom, std::deque<TStep>& ATo);
  void Push(TStep AStep);
  void EnforceBudget();
  void Changing(const TkaUserChange& AChange);
  void Changed(const TkaUserChange& AChange);
  void CloseGesture();
  void BeginCommand(bool AView);
  void EndCommand(bool AAlways) noexcept;
  void Forget(TkaBaseDragResize* AElement);
  // Every state the history holds, for a const or a changing walk.
  template <typename THistory, typename F>
  static void ForEachState(THistory& AHistory, F&& AVisit);

  TkaContainerPanel* FContainer;
  TComponent* FOwner;
  std::deque<TStep> FUndo;
  std::deque<TStep> FRedo;
  // The state at the press (or arrow key) of the user change in progress.
  std::optional<TState> FGesture;
  TkaUserChange FGestureChange;
  // The state before the window's own change in progress, and how deep those are nested.
  std::optional<TState> FCommand;
  int FCommandDepth = 0;
  bool FCommandView = false;
  bool FResumeGesture = false;
  // The newest step is a nudge that the next press of its key may join.
  bool FNudgeOpen = false;
  uint64_t FBudget = kDefaultBudget;
  uint64_t FNextSerial = 1;
  uint64_t FBaseSerial = 0;  // of the newest edit dropped from the front or cleared
  uint64_t FSaved = 0;
  TClock FClock;
};

}  // namespace ka
