// Cases that need processes of their own: the memory a picture load takes, and the start-up of
// the staged program to its first painted frame against a bare toolkit window.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "bench/bench.h"
#include "components/kaGPResizeImage.h"

extern char** environ;

namespace ka::bench {

namespace {

constexpr int kW = 4000, kH = 3000;

// A field of /proc/self/status in bytes.
long long StatusBytes(const char* AField) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(AField);
  while (std::getline(f, line))
    if (line.compare(0, n, AField) == 0 && line[n] == ':') return std::atoll(line.c_str() + n + 1) * 1024;
  return -1;
}

// Starts AArgs[0] with the extra environment AEnv; the child's descriptor AChildFd is the write
// end of a pipe whose read end is returned in AReadFd.
pid_t Spawn(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv, int AChildFd,
            int& AReadFd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], AChildFd);
  std::vector<std::string> env(AEnv);
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::vector<char*> argv, envp;
  for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  AReadFd = fds[0];
  if (pid < 0) close(fds[0]);
  return pid;
}

// Everything the child writes until it closes its end (or ATimeoutMs passes).
std::string ReadAll(int AFd, int ATimeoutMs) {
  std::string out;
  char buf[256];
  pollfd p{AFd, POLLIN, 0};
  while (poll(&p, 1, ATimeoutMs) > 0) {
    const ssize_t n = read(AFd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

void Reap(pid_t APid) {
  int status = 0;
  if (waitpid(APid, &status, WNOHANG) == 0) {
    kill(APid, SIGKILL);
    waitpid(APid, &status, 0);
  }
}

// ---- memory ----

void MemoryPeakLoad(benchmark::State& AState) {
  const std::string name = "memory_peak_load";
  const std::string file = WorkDir() + "/memory.jpg";
  if (!WritePicture(file, kW, kH, "jpeg", 90)) return Fail(AState, name, "cannot write the picture");
  const double budget = double(std::filesystem::file_size(file)) + 4.0 * kW * kH;
  std::vector<double> peaks, retained;
  for (auto _ : AState) {
    for (int r = 0; r < std::max(3, Rounds() / 2); ++r) {
      int fd = -1;
      const pid_t pid = Spawn({SelfPath(), "--ka-child=memory", file}, {}, 1, fd);
      if (pid < 0) return Fail(AState, name, "cannot start the child process");
      std::istringstream out(ReadAll(fd, 60000));
      close(fd);
      Reap(pid);
      long long base = 0, peak = 0, kept = 0;
      int ok = 0;
      if (!(out >> base >> peak >> kept >> ok) || !ok)
        return Fail(AState, name, "the child did not load the picture at 4000 x 3000");
      peaks.push_back(double(peak - base));
      retained.push_back(double(kept - base));
    }
    std::sort(peaks.begin(), peaks.end());
    std::sort(retained.begin(), retained.end());
    const double peak = peaks[peaks.size() / 2], kept = retained[retained.size() / 2];
    char extra[64], detail[64];
    std::snprintf(extra, sizeof extra, "retained=%.3g target<=1.02", kept / budget);
    std::snprintf(detail, sizeof detail, "retained %.4g MB", kept / (1 << 20));
    Report(AState, name, {peak, budget}, 1.1, "MB", extra, kept / budget <= 1.02, detail);
  }
}

// ---- start-up ----

void Startup(benchmark::State& AState) {
  const std::string name = "startup";
  const std::vector<std::string> env = {"LD_PRELOAD=" KA_BENCH_PROBE, "KA_BENCH_PAINT_FD=3"};
  const std::vector<std::string> program = {StageBinDir() + "/kaResize"};
  const std::vector<std::string> bare = {KA_BENCH_BARE_WINDOW};
  std::string failed;
  // Seconds from the start of the process to the byte its first painted frame writes.
  auto run = [&](const std::vector<std::string>& AArgs) {
    int fd = -1;
    const auto t0 = Clock::now();
    const pid_t pid = Spawn(AArgs, env, 3, fd);
    if (pid < 0) {
      failed = "cannot start " + AArgs[0];
      return 0.0;
    }
    char c = 0;
    pollfd p{fd, POLLIN, 0};
    const bool painted = poll(&p, 1, 20000) > 0 && read(fd, &c, 1) == 1 && c == 'P';
    const double t = SecondsSince(t0);
    close(fd);
    Reap(pid);
    if (!painted) failed = AArgs[0] + " painted no frame";
    return t;
  };
  TSide project = [&](int AOps) {
    double t = 0;
    for (int i = 0; i < AOps; ++i) t += run(program);
    return t;
  };
  TSide reference = [&](int AOps) {
    double t = 0;
    for (int i = 0; i < AOps; ++i) t += run(bare);
    return t;
  };
  for (auto _ : AState) {
    const TOutcome o = Compare(project, reference);
    if (!failed.empty()) return Fail(AState, name, failed);
    Report(AState, name, o, 1.1);
  }
}

BENCHMARK(MemoryPeakLoad)->Name("memory_peak_load")->Iterations(1);
BENCHMARK(Startup)->Name("startup")->Iterations(1)->UseManualTime();

}  // namespace

// The child of the memory case: the resident memory of the empty program, then its peak and
// what stays during and after the load of APath into an image element.
int MemoryChild(const char* APath) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  GdiplusStartup();
  int ok = 0;
  long long base = 0, peak = 0, kept = 0;
  {
    static int argc = 1;
    static char arg0[] = "ka_bench";
    static char* argv[] = {arg0, nullptr};
    TApplication app(argc, argv);
    auto element = std::make_unique<TkaGPResizeImage>(nullptr);
    base = StatusBytes("VmRSS");
    // Writing 5 starts the peak afresh from the current resident size.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    element->LoadFromFile(APath);
    peak = StatusBytes("VmHWM");
    kept = StatusBytes("VmRSS");
    ok = element->Width() == kW && element->Height() == kH && base > 0 && peak >= kept;
  }
  GdiplusShutdown();
  std::printf("%lld %lld %lld %d\n", base, peak, kept, ok);
  return 0;
}

}  // namespace ka::bench
