// One step of the undo history: the elements a change touched, each before and after (bounds,
// mirroring, picture, selection), the elements it took off the list, put on it or moved in the
// list or the stacking with their places there, and the zoom and scroll around it; how such a step is
// taken from the container and put back. The elements a step took off stay alive with it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "components/kaContainerPanel.h"

namespace ka {

// The elements the steps name. One a step took off the list is kept (the registry owns it, its
// owner gets it back with the list) and freed when the last step naming it goes; one that
// someone else took is no longer named (nil).
class TUndoElements {
 public:
  struct TRef {
    TkaBaseDragResize* Element = nullptr;
    bool Kept = false;
    TComponent* Owner = nullptr;
    TUndoElements* Registry = nullptr;
    ~TRef();
    void Keep();
    void GiveBack();
  };
  using TRefPtr = std::shared_ptr<TRef>;

  TUndoElements() = default;
  TUndoElements(const TUndoElements&) = delete;
  TUndoElements& operator=(const TUndoElements&) = delete;

  TRefPtr For(TkaBaseDragResize* AElement);
  // Nil when no step names AElement.
  TRefPtr Find(TkaBaseDragResize* AElement) const;
  // AElement is someone else's now.
  void Forget(TkaBaseDragResize* AElement);

 private:
  void Gone(TRef* ARef);
  std::unordered_map<TkaBaseDragResize*, std::weak_ptr<TRef>> FRefs;
};

// The container before a change: every entry in list order.
struct TUndoSnapshot {
  struct TView {
    int Zoom = 100;
    TPoint Scroll;
    bool operator==(const TView&) const = default;
  };
  std::vector<TkaBaseDragResize*> Elements;
  std::vector<TkaCtrlState> States;
  std::vector<int> Places;  // among the container's children
  TView View;

  static TView ViewOf(const TkaContainerPanel* AContainer);
  static TUndoSnapshot Take(const TkaContainerPanel* AContainer);
};

struct TUndoStep {
  using TView = TUndoSnapshot::TView;
  using TRefPtr = TUndoElements::TRefPtr;
  // An element on one side of the step.
  struct TSide {
    TkaCtrlState State;
    bool Listed = false;
    int Index = -1;  // its place in the list, -1 the end
    int Rank = -1;   // its place in the elements' stacking, lowest 0, -1 the top
  };
  struct TRecord {
    TRefPtr Ref;
    TSide Before, After;
    // Listed on both sides, it changed its place among the others in the list, the stacking.
    bool MovedInList = false, MovedInStack = false;
  };

  std::vector<TRecord> Records;
  TView Before, After;
  TkaUserChange Change;  // a nudge's key, for the next press to join
  int64_t Time = 0;      // of the step's last key press
  uint64_t Serial = 0;   // names the state the step leads to
  bool Edit = true;      // more than the zoom and the selection changed
  bool View = false;     // made by a view command: a scroll of the whole content is no edit

  // The step from ABefore to the container as it is now, leaving out the elements in
  // AExtracted (someone else took them meanwhile); nullopt when nothing but the selection
  // changed and not AAlways.
  static std::optional<TUndoStep> Since(const TUndoSnapshot& ABefore, TkaContainerPanel* AContainer,
                                        TUndoElements& AElements,
                                        const std::unordered_set<TkaBaseDragResize*>& AExtracted, bool AAlways);
  // Whether more than the view changed: for a step that is not a view command's, unless the
  // zoom changed, always.
  bool IsEdit() const;
  uint64_t Bytes() const;
  // Whether it may hold pictures that nothing shows: it puts elements on or takes them off,
  // changes a picture, or names an element it keeps.
  bool TouchesPictures() const;
  // ANext, which follows this step, becomes part of it.
  void MergeWith(TUndoStep&& ANext);
  // Takes the side being left from the container as it is now, then puts back the other one.
  void Refresh(const TkaContainerPanel* AContainer, bool AToBefore);
  void PutBack(TkaContainerPanel* AContainer, bool AToBefore);
};

}  // namespace ka
