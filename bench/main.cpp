// The benchmark program: one offscreen application around every case, a summary line per
// target at the end. With --ka-child it is instead the child process a case starts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench.h"

namespace ka::bench {
int MemoryChild(const char* APath);
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--ka-child=memory") == 0) return ka::bench::MemoryChild(argv[2]);

  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) > 0) ka::bench::SetSelfPath(self);
  // The offscreen screen is 800 x 600 by default, and a window is kept inside its screen: give it
  // room for the 1920 x 1080 boards.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::strcmp(platform, "offscreen") == 0) {
    const std::string config = ka::bench::WorkDir() + "/screen.json";
    if (FILE* f = std::fopen(config.c_str(), "w")) {
      std::fputs("{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": 2560, \"height\": 1600, "
                 "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                 f);
      std::fclose(f);
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  }
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    // The toolkit wants one, private; the children started by the cases inherit it.
    const std::string runtime = ka::bench::WorkDir() + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  // The container reads its texture from the current directory, as the staged program does.
  if (chdir(ka::bench::StageBinDir().c_str()) != 0) {
    std::fprintf(stderr, "no staged program in %s: build the 'stage' target\n", ka::bench::StageBinDir().c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int failures = 0;
  ka::GdiplusStartup();
  {
    ka::TApplication app(argc, argv);
    // Installs the test driver's counters, which the cases read.
    ka::test::EnsureApplication();
    benchmark::RunSpecifiedBenchmarks();
    failures = ka::bench::PrintSummary();
  }
  benchmark::Shutdown();
  ka::GdiplusShutdown();
  return failures ? 1 : 0;
}
