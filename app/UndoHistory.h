// The window's undo history: which changes are steps and when (the user's drags and arrow
// keys through the container, the window's own commands, presses of one key joined), undo and
// redo, and what is kept. A step (UndoStep.h) records only the elements a change touched; an
// element a step took off stays alive in the history, so that undo puts back that same object,
// and is freed once no step names it. Pictures are shared with the elements, never copied; the
// steps and the pictures only the history keeps count against a budget, and nothing is written
// anywhere.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/UndoStep.h"
#include "components/kaContainerPanel.h"

namespace ka {

class TUndoHistory final : private TkaChangeListener {
 public:
  static constexpr uint64_t kDefaultBudget = uint64_t(256) << 20;
  // Consecutive presses of one arrow key closer together than this are one step.
  static constexpr int64_t kNudgeMergeMs = 1000;
  using TClock = std::function<int64_t()>;  // milliseconds, never going back

  // Follows AContainer's changes and its list beside their hosts' handlers. The container must
  // outlive the history, and the owners of its elements must too: every element comes back with
  // the owner it had, so AOwner is not needed.
  explicit TUndoHistory(TkaContainerPanel* AContainer, TComponent* AOwner = nullptr);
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

  // Over the steps' own bytes and the pictures only the history keeps.
  uint64_t Budget() const { return FBudget; }
  // Takes effect at the next step.
  void SetBudget(uint64_t ABytes) { FBudget = ABytes; }
  // The pictures that only the history keeps, and their bytes.
  int KeptPictures() const { return Kept().Pictures; }
  uint64_t KeptBytes() const { return Kept().Bytes; }
  // What the steps themselves hold, pictures aside.
  uint64_t StepBytes() const { return FStepBytes; }
  void SetClock(TClock AClock) { FClock = std::move(AClock); }

 private:
  using TStep = TUndoStep;
  using TView = TUndoSnapshot::TView;
  struct TGesture {
    TkaUserChange Change;
    TView View;
    std::unordered_map<TkaBaseDragResize*, TkaCtrlState> Before;
  };
  struct TKept {
    int Pictures = 0;
    uint64_t Bytes = 0;
  };

  void CtrlsChanging(const TkaUserChange& AChange) override;
  void CtrlsChanged(const TkaUserChange& AChange) override;
  void ListChanged(TkaBaseDragResize* AItem, TCollectionNotification AAction);
  bool Keep(TkaBaseDragResize* AItem);

  TView CurrentView() const { return TUndoSnapshot::ViewOf(FContainer); }
  TKept Kept() const;
  // The serial of the newest edit the current state rests on.
  uint64_t Identity() const;
  void Drop(TStep& AStep);
  // Counts AStep's bytes and pictures in (ASign 1) or out (-1).
  void Account(const TStep& AStep, int ASign);
  bool DragInProgress() const;
  // Puts back the newest step of AFrom, moving it to ATo.
  bool Travel(std::deque<TStep>& AFrom, std::deque<TStep>& ATo, bool AToBefore);
  void Push(TStep AStep);
  void EnforceBudget(bool APicturesChanged);
  void CloseGesture();
  void BeginCommand(bool AView);
  void EndCommand(bool AAlways) noexcept;

  TkaContainerPanel* FContainer;
  int FListListener = 0;
  // Declared before the steps: a step going tells it.
  TUndoElements FElements;
  std::deque<TStep> FUndo;
  std::deque<TStep> FRedo;
  uint64_t FStepBytes = 0;
  // Every picture the steps hold, and how many of their sides hold it.
  std::unordered_map<const TkaGPPicture*, int> FPictures;
  // The user change in progress, from its press (or arrow key).
  std::optional<TGesture> FGesture;
  // The container before the window's own change in progress, and how deep those are nested;
  // what it took off the list meanwhile, and what someone else extracted.
  std::optional<TUndoSnapshot> FCommand;
  std::vector<TUndoElements::TRefPtr> FCommandKept;
  std::unordered_set<TkaBaseDragResize*> FCommandExtracted;
  int FCommandDepth = 0;
  bool FCommandView = false;
  bool FResumeGesture = false;
  TkaUserChange FResumeChange;
  bool FApplying = false;
  // The newest step is a nudge that the next press of its key may join.
  bool FNudgeOpen = false;
  uint64_t FBudget = kDefaultBudget;
  // The pictures only the history keeps, as last counted; counted again when they may differ.
  TKept FKept;
  bool FKeptKnown = false;
  uint64_t FNextSerial = 1;
  uint64_t FBaseSerial = 0;  // of the newest edit dropped from the front or cleared
  uint64_t FSaved = 0;
  TClock FClock;
};

}  // namespace ka
