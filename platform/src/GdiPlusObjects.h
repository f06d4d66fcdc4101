// Internal: what the imaging rooms (GdiPlus*.cpp) share: the library objects, made and freed
// where the test hooks see them. Included only by those sources.
#pragma once

#include <QImage>
#include <new>
#include <utility>

#include "platform/src/QtBridge.h"
#include "platform/src/TestHooks.h"

namespace ka {

template <typename T, typename... A>
T* NewObject(A&&... AArgs) {
  T* o = new (std::nothrow) T{std::forward<A>(AArgs)...};
  if (internal::TTestHooks* h = internal::TestHooks(); h && o) h->OnImagingObjectCreated(o);
  return o;
}

template <typename T>
void DeleteObject(T* AObject) {
  if (internal::TTestHooks* h = internal::TestHooks()) h->OnImagingObjectFreed(AObject);
  delete AObject;
}

inline GpBitmap* NewBitmap(QImage AImage) {
  GpBitmap* b = NewObject<GpBitmap>();
  if (b) b->Image = std::move(AImage);
  return b;
}

}  // namespace ka
