// Seeing and steering the picture: which elements a command works on, fitting them into view,
// zooming around a point, flipping and sizing them. Each works on the container alone; the window
// wraps them in its undo steps.
#pragma once

#include <span>
#include <vector>

#include "components/kaContainerPanel.h"
#include "platform/Types.h"

namespace ka {

// The zoom ladder of the zoom keys, the wheel and fitting, in percent.
constexpr int kZoomSteps[] = {20, 25, 33, 50, 67, 100, 150, 200, 300, 400, 600, 800, 1000, 1500};
// Room kept around elements brought into view, so that their handles show too.
constexpr int kViewMargin = 6;

// The selected elements, or every element when none is selected.
std::vector<TkaBaseDragResize*> SelectedOrAll(TkaContainerPanel* AContainer);
// The selected elements, or the first one (the picture) when none is selected.
std::vector<TkaBaseDragResize*> SelectedOrFirst(TkaContainerPanel* AContainer);
// The rectangle enclosing AElements (normalised); empty for none.
TRect EnclosingRect(const std::vector<TkaBaseDragResize*>& AElements);

// The step after ACurrent on the ladder (ADirection > 0), before it (< 0), or 100 (0); ACurrent
// itself at either end.
int NextZoomStep(int ACurrent, int ADirection);
// Which point of which element a run of zoom steps at one place keeps, so that the steps'
// roundings do not add up.
struct TZoomAnchor {
  TkaBaseDragResize* Element = nullptr;  // compared only while it is in the list
  TPoint Point;
  double FX = 0, FY = 0;  // on the element, as fractions of its size
  TRect After;            // the element's bounds after the last step
};
// Zooms to AZoom and scrolls the content so that the point at APoint (container coordinates)
// stays there. With AAnchor, a step at the point of the last one, nothing moved since, keeps the
// same point of the element as the last step did.
void ZoomKeeping(TkaContainerPanel* AContainer, int AZoom, TPoint APoint, TZoomAnchor* AAnchor = nullptr);
// The point the zoom keys keep: the selection's centre; with none selected, the centre of what
// is visible of the elements (of them all when none is visible); the surface's centre when empty.
TPoint ZoomCentre(TkaContainerPanel* AContainer);
// The largest step at which AElements, now ARect at the container's zoom, fit the visible
// surface with the margin; 0 when they fit at none.
int FitZoom(TkaContainerPanel* AContainer, const TRect& ARect);
// Fits the selected elements (or all) and scrolls them into view: centred when they fit, else at
// the smallest step with their top-left corner in view. False with no element.
bool FitIntoView(TkaContainerPanel* AContainer);
// Mirrors each of AElements in its own bounds, left-right (AHorz) or top-bottom.
void Flip(const std::vector<TkaBaseDragResize*>& AElements, bool AHorz);
// The size at zoom 100 of an element at the container's zoom, as saving takes it, at least 1 x 1;
// of several, the size of the rectangle enclosing them there.
TPoint SizeAt100(const TkaContainerPanel* AContainer, const TkaBaseDragResize* AElement);
TPoint SizeAt100(const TkaContainerPanel* AContainer, const std::vector<TkaBaseDragResize*>& AElements);
// The size to give when the user asked for ARequested (at zoom 100) starting from AOld: with
// AKeepAspect the dimension that changed more, relatively, decides and the other follows.
TPoint RequestedSize(TPoint AOld, TPoint ARequested, bool AKeepAspect);
// Resizes AElements by the factor that takes AOld (the first one's size at zoom 100) to ANew,
// each keeping its top-left corner and its mirroring.
void ResizeTo(TkaContainerPanel* AContainer, const std::vector<TkaBaseDragResize*>& AElements, TPoint AOld,
              TPoint ANew);

}  // namespace ka
