#include "tests/support/memory.h"

#include <fstream>
#include <string>

namespace ka::support {

namespace {

// A "Vm..." line of /proc/self/status, in bytes; -1 when it is missing.
int64_t StatusBytes(const std::string& AField) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(AField + ":", 0) == 0) return std::stoll(line.substr(AField.size() + 1)) * 1024;
  return -1;
}

}  // namespace

TPeakMemory::TPeakMemory() {
  // Writing 5 resets the peak (VmHWM) to the resident size now.
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  refs.flush();
  FBase = StatusBytes("VmRSS");
  FStarted = bool(refs) && FBase > 0 && StatusBytes("VmHWM") - FBase < (int64_t(1) << 20);
}

int64_t TPeakMemory::Rise() const { return StatusBytes("VmHWM") - FBase; }

}  // namespace ka::support
