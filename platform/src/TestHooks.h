// Internal: observation points for the test driver. Null in the product, so a shipped program
// counts nothing. Included only by platform sources and the test driver.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace ka {

class TControl;

namespace internal {

class TTestHooks {
 public:
  virtual ~TTestHooks() = default;
  // A graphic control's Paint is about to run.
  virtual void OnPaint(const TControl* AControl) = 0;
  // A control asked for a repaint (Invalidate or a visible change).
  virtual void OnInvalidate(const TControl* AControl) = 0;
  // The control is going away; its address may be reused.
  virtual void OnControlDestroyed(const TControl* AControl) = 0;
  // The imaging layer created or freed one of its objects.
  virtual void OnImagingObjectCreated(const void* AObject) = 0;
  virtual void OnImagingObjectFreed(const void* AObject) = 0;
  // The error number opening this file for reading is to fail with; 0 opens it as usual.
  virtual int OpenFileErrno(const String& AFileName) = 0;
  // A buffer for a whole picture's pixels was allocated (a framework bitmap's or an imaging
  // bitmap's, not the toolkit's own working copies).
  virtual void OnPixelsAllocated(uint64_t /*ABytes*/) {}
  // The folder the program is to take for its own; empty for the real one.
  virtual String ProgramDir() { return {}; }
};

// The installed hooks; null unless a test driver installed some (kept in the application's state).
TTestHooks* TestHooks();
void SetTestHooks(TTestHooks* AHooks);

}  // namespace internal
}  // namespace ka
