// Program entry: imaging up first and down last, around the application and its one window.
#include <iostream>

#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/GdiPlus.h"
#include "platform/Translate.h"

int main(int argc, char** argv) {
  // Before the toolkit starts, so that --help works without a display.
  const ka::TCommandLine cmd = ka::ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (cmd.ExitCode >= 0) return cmd.ExitCode;
  if (cmd.CutOut) {
    // Files only: the toolkit's windows are never started, so no display is needed.
    ka::GdiplusStartup();
    const int code = ka::RunCutOut(cmd, std::cerr);
    ka::GdiplusShutdown();
    return code;
  }
  // The toolkit sees no argument of ours.
  int qtArgc = 1;
  ka::GdiplusStartup();
  {
    ka::TApplication app(qtArgc, argv);
    // Before the window is made: it takes its texts when it is.
    ka::LoadTranslations();
    ka::Application->Initialize();
    ka::Application->SetMainFormOnTaskBar(true);
    ka::Application->SetDesktopEntry(KA_APP_ID);
    ka::Application->CreateForm(ka::Form1);
    if (!cmd.FileName.empty()) ka::Form1->OpenWhenShown(ka::ExpandFileName(cmd.FileName));
    ka::Application->Run();
    // The window takes the container and every element with it; all imaging objects are gone
    // before the library shuts down.
    delete ka::Form1;
    ka::Form1 = nullptr;
  }
  ka::GdiplusShutdown();
  return 0;
}
