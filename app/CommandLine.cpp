#include "app/CommandLine.h"

namespace ka {

namespace {

void Usage(std::ostream& AStream) {
  AStream << "Usage: kaResize [FILE]\n"
             "Shows a picture (.bmp, .png, .jpg, .gif) to move, resize, mirror and recolour.\n"
             "FILE is opened once the window is shown.\n\n"
             "  --help     show this help and exit\n"
             "  --version  show the version and exit\n";
}

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& AOut, std::ostream& AErr) {
  TCommandLine r;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const String a = argv[i] ? argv[i] : "";
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--help" || a == "-h")) {
      Usage(AOut);
      r.ExitCode = 0;
      return r;
    } else if (options && a == "--version") {
      AOut << "kaResize " << kProgramVersion << "\n";
      r.ExitCode = 0;
      return r;
    } else if (options && a.size() > 1 && a[0] == '-') {
      AErr << "kaResize: unknown option '" << a << "'\n";
      Usage(AErr);
      r.ExitCode = 2;
      return r;
    } else if (r.FileName.empty()) {
      r.FileName = a;
    } else {
      AErr << "kaResize: only one FILE can be opened\n";
      Usage(AErr);
      r.ExitCode = 2;
      return r;
    }
  }
  return r;
}

}  // namespace ka
