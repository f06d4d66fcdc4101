/*
 * Computes which elements a command works on, where they lie, and the zoom, scroll and sizes to
 * give them. Positions are the elements' bounds at the container's present zoom, normalised first
 * because a mirrored drag can leave them reversed. A zoom change rescales those bounds, so the
 * zooming and fitting code sets the zoom first, reads the bounds again and only then scrolls.
 * Sizes for the user go through the container's unzoomed bounds instead.
 */
#include "app/Steer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ka {

namespace {

TRect BoundsOf(const TkaBaseDragResize* E) { return E->BoundsRect().Normalized(); }

// The topmost element whose bounds hold APoint, else the first selected one, else the first.
TkaBaseDragResize* ReferenceAt(TkaContainerPanel* AContainer, TPoint APoint) {
  TkaCtrlList* list = AContainer->CtrlList();
  for (int i = list->Count() - 1; i >= 0; --i)
    if (BoundsOf(list->Items(i)).Contains(APoint)) return list->Items(i);
  for (TkaBaseDragResize* e : *list)
    if (e->Selected()) return e;
  return list->Count() > 0 ? list->Items(0) : nullptr;
}

TPoint Centre(const TRect& R) {
  // Summed in 64 bits, since two large int coordinates could overflow.
  return TPoint(static_cast<int>((int64_t(R.Left) + R.Right) / 2), static_cast<int>((int64_t(R.Top) + R.Bottom) / 2));
}

}  // namespace

std::vector<TkaBaseDragResize*> SelectedOrAll(TkaContainerPanel* AContainer) {
  std::vector<TkaBaseDragResize*> out;
  for (TkaBaseDragResize* e : *AContainer->CtrlList())
    if (e->Selected()) out.push_back(e);
  if (out.empty()) out.assign(AContainer->CtrlList()->begin(), AContainer->CtrlList()->end());
  return out;
}

std::vector<TkaBaseDragResize*> SelectedOrFirst(TkaContainerPanel* AContainer) {
  std::vector<TkaBaseDragResize*> out;
  for (TkaBaseDragResize* e : *AContainer->CtrlList())
    if (e->Selected()) out.push_back(e);
  if (out.empty() && AContainer->CtrlList()->Count() > 0) out.push_back(AContainer->CtrlList()->Items(0));
  return out;
}

TRect EnclosingRect(const std::vector<TkaBaseDragResize*>& AElements) {
  if (AElements.empty()) return TRect();
  // Starts from a real element: joined to an empty rectangle, one spanning 50 to 90 would come out
  // as 0 to 90.
  TRect r = BoundsOf(AElements.front());
  for (const TkaBaseDragResize* e : AElements) {
    const TRect b = BoundsOf(e);
    r = TRect(std::min(r.Left, b.Left), std::min(r.Top, b.Top), std::max(r.Right, b.Right), std::max(r.Bottom, b.Bottom));
  }
  return r;
}

int NextZoomStep(int ACurrent, int ADirection) {
  if (ADirection == 0) return 100;
  int next = ACurrent;
  if (ADirection > 0) {
    for (int z : kZoomSteps)
      if (z > ACurrent) return z;
  } else {
    // The ladder must ascend: the last step below ACurrent wins, so 120 goes down to 100, while
    // upwards the first step above it gives 150.
    for (int z : kZoomSteps)
      if (z < ACurrent) next = z;
  }
  return next;
}

void ZoomKeeping(TkaContainerPanel* AContainer, int AZoom, TPoint APoint, TZoomAnchor* AAnchor) {
  TkaBaseDragResize* ref = nullptr;
  double fx = 0, fy = 0;
  // Membership in the list is checked before the bounds are read, because the anchor's element may
  // have been freed since the last step.
  if (AAnchor && AAnchor->Element && AAnchor->Point == APoint && AContainer->CtrlList()->IndexOf(AAnchor->Element) >= 0 &&
      BoundsOf(AAnchor->Element) == AAnchor->After) {
    ref = AAnchor->Element;
    fx = AAnchor->FX;
    fy = AAnchor->FY;
  } else {
    ref = ReferenceAt(AContainer, APoint);
    if (ref && ref->Width() != 0 && ref->Height() != 0) {
      // Where the point lies on the reference element, as a fraction of its size: the element's
      // own rescaled bounds then say where the point went, rounding included.
      const TRect before = BoundsOf(ref);
      fx = double(APoint.X - before.Left) / before.Width();
      fy = double(APoint.Y - before.Top) / before.Height();
    }
  }
  // Without an element of some width and height there is no fraction to keep, so only the zoom
  // changes and the anchor is reset.
  if (!ref || ref->Width() == 0 || ref->Height() == 0) {
    AContainer->SetZoomValue(AZoom);
    if (AAnchor) *AAnchor = TZoomAnchor();
    return;
  }
  AContainer->SetZoomValue(AZoom);
  // With the point at 150 on an element from 100 to 300, fx is 0.25. If the rescale makes that 200
  // to 600, the point went to 300 and the content scrolls by -150.
  const TRect after = BoundsOf(ref);
  const double x = after.Left + fx * after.Width();
  const double y = after.Top + fy * after.Height();
  AContainer->ScrollBy(static_cast<int>(std::lround(APoint.X - x)), static_cast<int>(std::lround(APoint.Y - y)));
  // The bounds are read after the scroll, as the next step compares them with where the element
  // then lies. The fractions are passed on unchanged, not worked out again from rounded bounds.
  if (AAnchor) *AAnchor = TZoomAnchor{ref, APoint, fx, fy, BoundsOf(ref)};
}

TPoint ZoomCentre(TkaContainerPanel* AContainer) {
  const TRect view = AContainer->ClientRect();
  std::vector<TkaBaseDragResize*> selected;
  for (TkaBaseDragResize* e : *AContainer->CtrlList())
    if (e->Selected()) selected.push_back(e);
  if (!selected.empty()) return Centre(EnclosingRect(selected));
  if (AContainer->CtrlList()->Count() == 0) return Centre(view);
  // Nothing is selected here, so this takes in the whole list.
  const TRect all = EnclosingRect(SelectedOrAll(AContainer));
  TRect seen;
  if (IntersectRect(seen, all, view)) return Centre(seen);
  return Centre(all);
}

int FitZoom(TkaContainerPanel* AContainer, const TRect& ARect) {
  // At least 1, as it divides below.
  const int current = std::max(1, AContainer->ZoomCurrensValue());
  const int64_t roomW = int64_t(AContainer->ClientWidth()) - 2 * kViewMargin;
  const int64_t roomH = int64_t(AContainer->ClientHeight()) - 2 * kViewMargin;
  // Tried from the largest down, so the first fit is the answer. A width of 301 at zoom 100, tried
  // at 150, is 451.5, taken as 452 plus 1, and so needs a client width of 465 with both margins.
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
    // Rounded up, and a pixel more for the rescale's rounding.
    const int64_t w = (int64_t(ARect.Width()) * *it + current - 1) / current + 1;
    const int64_t h = (int64_t(ARect.Height()) * *it + current - 1) / current + 1;
    if (w <= roomW && h <= roomH) return *it;
  }
  return 0;
}

bool FitIntoView(TkaContainerPanel* AContainer) {
  const std::vector<TkaBaseDragResize*> targets = SelectedOrAll(AContainer);
  if (targets.empty()) return false;
  const int fit = FitZoom(AContainer, EnclosingRect(targets));
  AContainer->SetZoomValue(fit > 0 ? fit : kZoomSteps[0]);
  // Measured again, since the new zoom has changed the bounds the fit was worked out from.
  const TRect r = EnclosingRect(targets);
  const TRect view = AContainer->ClientRect();
  int dx, dy;
  if (fit > 0) {
    // In a view 800 wide, elements from 100 to 500 move by 200 - 100 = 100.
    dx = static_cast<int>((int64_t(view.Width()) - r.Width()) / 2 - r.Left);
    dy = static_cast<int>((int64_t(view.Height()) - r.Height()) / 2 - r.Top);
  } else {
    dx = kViewMargin - r.Left;
    dy = kViewMargin - r.Top;
  }
  AContainer->ScrollBy(dx, dy);
  return true;
}

void Flip(const std::vector<TkaBaseDragResize*>& AElements, bool AHorz) {
  for (TkaBaseDragResize* e : AElements)
    e->SetInverse(AHorz ? !e->InverseHolz() : e->InverseHolz(), AHorz ? e->InverseVert() : !e->InverseVert());
}

TPoint SizeAt100(const TkaContainerPanel* AContainer, const TkaBaseDragResize* AElement) {
  // As saving and copying take it.
  const TRect r = AContainer->UnzoomedBounds(AElement);
  return TPoint(std::max(1, std::abs(r.Width())), std::max(1, std::abs(r.Height())));
}

TPoint SizeAt100(const TkaContainerPanel* AContainer, const std::vector<TkaBaseDragResize*>& AElements) {
  // A single element takes the other overload, whose absolute values cover reversed bounds without
  // normalising.
  if (AElements.size() == 1) return SizeAt100(AContainer, AElements.front());
  TRect r;
  bool first = true;
  for (const TkaBaseDragResize* e : AElements) {
    // Each element is unzoomed before joining, so the result carries each one's own rounding
    // rather than that of one enclosing rectangle.
    const TRect b = AContainer->UnzoomedBounds(e).Normalized();
    r = first ? b
              : TRect(std::min(r.Left, b.Left), std::min(r.Top, b.Top), std::max(r.Right, b.Right),
                      std::max(r.Bottom, b.Bottom));
    first = false;
  }
  return TPoint(std::max(1, r.Width()), std::max(1, r.Height()));
}

TPoint RequestedSize(TPoint AOld, TPoint ARequested, bool AKeepAspect) {
  TPoint r(std::max(1, ARequested.X), std::max(1, ARequested.Y));
  if (!AKeepAspect || AOld.X <= 0 || AOld.Y <= 0) return r;
  // From 400 x 300, a request for 800 x 330 changes the width by 1 and the height by 0.1, so the
  // width decides and the height becomes 600. A tie goes to the width.
  const double cw = std::abs(double(r.X) / AOld.X - 1), ch = std::abs(double(r.Y) / AOld.Y - 1);
  if (cw >= ch)
    r.Y = std::max(1, static_cast<int>(std::lround(double(r.X) * AOld.Y / AOld.X)));
  else
    r.X = std::max(1, static_cast<int>(std::lround(double(r.Y) * AOld.X / AOld.Y)));
  return r;
}

void ResizeTo(TkaContainerPanel* AContainer, const std::vector<TkaBaseDragResize*>& AElements, TPoint AOld,
              TPoint ANew) {
  if (AOld.X <= 0 || AOld.Y <= 0) return;
  const int zoom = std::max(1, AContainer->ZoomCurrensValue());
  const bool single = AElements.size() == 1;
  constexpr long kMax = 1 << 30;
  for (TkaBaseDragResize* e : AElements) {
    // Taken before any trial below, so that the corner and the proportions come from the element
    // as it was.
    const TRect b = BoundsOf(e);
    // A group keeps its proportions.
    long w = std::clamp(std::lround(double(b.Width()) * ANew.X / AOld.X), 1L, kMax);
    long h = std::clamp(std::lround(double(b.Height()) * ANew.Y / AOld.Y), 1L, kMax);
    if (single) {
      // One element gets exactly the size asked for at zoom 100, as saving takes it: of the
      // extents near the asked one at this zoom, the one the rescale back gives it for.
      const long wantW = std::lround(double(ANew.X) * zoom / 100), wantH = std::lround(double(ANew.Y) * zoom / 100);
      w = std::clamp(wantW, 1L, kMax);
      h = std::clamp(wantH, 1L, kMax);
      // Nearest first: for 100 at zoom 33 the trials are 33, 32, 34, 31 and 35. When none unzooms
      // to the asked width, the rounded one stands.
      for (long d : {0L, -1L, 1L, -2L, 2L}) {
        e->SetBounds(b.Left, b.Top, int(std::clamp(wantW + d, 1L, kMax)), b.Height());
        if (AContainer->UnzoomedBounds(e).Width() == ANew.X) {
          w = std::clamp(wantW + d, 1L, kMax);
          break;
        }
      }
      // The width is settled by now, so these trials vary the height alone.
      for (long d : {0L, -1L, 1L, -2L, 2L}) {
        e->SetBounds(b.Left, b.Top, int(w), int(std::clamp(wantH + d, 1L, kMax)));
        if (AContainer->UnzoomedBounds(e).Height() == ANew.Y) {
          h = std::clamp(wantH + d, 1L, kMax);
          break;
        }
      }
    }
    // Needed after the trials too: when no height matched, the element still has the last one
    // tried.
    e->SetBounds(b.Left, b.Top, int(w), int(h));
  }
}

}  // namespace ka
