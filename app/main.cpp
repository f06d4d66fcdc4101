// Program entry: imaging up first and down last, around the application and its one window.
#include "app/Unit1.h"
#include "platform/Forms.h"
#include "platform/GdiPlus.h"

int main(int argc, char** argv) {
  ka::GdiplusStartup();
  {
    ka::TApplication app(argc, argv);
    ka::Application->Initialize();
    ka::Application->SetMainFormOnTaskBar(true);
    ka::Application->CreateForm(ka::Form1);
    ka::Application->Run();
    // The window takes the container and every element with it; all imaging objects are gone
    // before the library shuts down.
    delete ka::Form1;
    ka::Form1 = nullptr;
  }
  ka::GdiplusShutdown();
  return 0;
}
