// The program's command line: kaResize [FILE], --help, --version, and the cut-out of files
// without a window.
#pragma once

#include <ostream>
#include <vector>

#include "app/CutOut.h"
#include "platform/Types.h"

namespace ka {

constexpr const char* kProgramVersion = "1.1.0";

struct TCommandLine {
  int ExitCode = -1;  // -1: start the window; otherwise exit at once with this code
  String FileName;    // the picture to open once the window is shown; empty for none
  // --cut-out: no window; Inputs cut out into Output (a file, or a folder for several).
  bool CutOut = false;
  TCutOutOptions Cut;
  bool Trim = false;
  std::vector<String> Inputs;
  String Output;
};

// Runs the cut-out the command line asks for; no display is needed. One line on AErr for each
// file that failed; returns 0, or 1 when any failed.
int RunCutOut(const TCommandLine& ACommand, std::ostream& AErr);

// Reads the arguments after the program name. Help and version go to AOut, usage errors to AErr.
TCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& AOut, std::ostream& AErr);

}  // namespace ka
