// The process's peak resident memory over a stretch of work: what any allocator spent and
// touched, the toolkit's and its codecs' libraries included, which the test hooks do not see.
#pragma once

#include <cstdint>

namespace ka::support {

// Starts the peak afresh from the current resident size while it is made.
class TPeakMemory {
 public:
  TPeakMemory();
  // False when the kernel would not start the peak afresh: the rise then means nothing.
  bool Started() const { return FStarted; }
  // How far the peak rose above the resident size at the start, in bytes.
  int64_t Rise() const;

 private:
  bool FStarted = false;
  int64_t FBase = 0;
};

}  // namespace ka::support
