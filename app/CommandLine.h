// The program's command line: kaResize [FILE], --help, --version.
#pragma once

#include <ostream>

#include "platform/Types.h"

namespace ka {

constexpr const char* kProgramVersion = "1.1.0";

struct TCommandLine {
  int ExitCode = -1;  // -1: start the window; otherwise exit at once with this code
  String FileName;    // the picture to open once the window is shown; empty for none
};

// Reads the arguments after the program name. Help and version go to AOut, usage errors to AErr.
TCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& AOut, std::ostream& AErr);

}  // namespace ka
