// Loads picture files the way the load command does, each in a process of its own under a
// timeout, and checks what every load and recolour costs.
//
//   corpus_runner [--timeout S] [--verbose] PATH...
//
// A folder given is searched recursively for picture files (.bmp .dib .png .jpg .jpeg .gif .webp
// .tif .tiff);
// a folder whose own name ends in a picture extension is loaded itself, as a user can type its
// name. Anything named on the command line is loaded, whatever it is.
//
// Each child builds the main window in an empty folder, clicks the load button with the open
// dialog answering the file, paints the window, recolours with a picked colour and then with the
// swatch. Peak memory is per phase: the child writes 5 to /proc/self/clear_refs, which resets its
// peak resident size (VmHWM) to the current one, runs the phase and reads VmHWM; figures are
// above the resident size of the window before the load (the empty program).
//
// Exit status: 0 when every file loaded, came out empty or was refused with an error box within
// the bounds; 1 when a file crashed, hung or broke a bound; 2 when the runner itself failed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/GdiPlus.h"
#include "tools/corpus_runner/LoadSession.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the address sanitizer and Clang answers through __has_feature. The tests
// are nested because a preprocessor without __has_feature could not parse it in a combined
// condition. The sanitizer's own memory would distort the figures, so the bounds are skipped when
// this is true.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#ifdef NDEBUG
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif

constexpr int64_t kMiB = 1024 * 1024;
constexpr double kMaxLoadSeconds = 2.0;
// Marks the child's result line, so the parent can find it among anything else printed to standard
// output.
constexpr const char* kResultTag = "@result ";

// ---------------------------------------------------------------- child

int64_t StatusKiB(const char* AField) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(AField);
  // The colon must follow the name directly, so a longer field name with the same start does not
  // match. The line "VmRSS:   51200 kB" gives 51200, as atoll skips the blanks and stops at the
  // unit.
  while (std::getline(f, line))
    if (line.compare(0, n, AField) == 0 && line.size() > n && line[n] == ':') return std::atoll(line.c_str() + n + 1);
  return -1;
}

bool ResetPeak() {
  int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, "5", 1) == 1;
  ::close(fd);
  return ok;
}

// The parent reads the message up to the end of the line and takes a tab as its start, so neither
// character may occur inside it.
std::string OneLine(std::string S) {
  std::replace(S.begin(), S.end(), '\n', ' ');
  std::replace(S.begin(), S.end(), '\t', ' ');
  return S;
}

// Does all the work for one file and prints one result line. A non-zero return, 3 without a peak
// reset or 4 without an element, makes the parent report a crash.
int RunChild(const std::string& AFile) {
  if (!ResetPeak()) {
    std::cerr << "corpus_runner: cannot reset the peak memory (/proc/self/clear_refs): " << std::strerror(errno)
              << "\n";
    return 3;
  }
  // Must come before EnsureApplication, since Qt reads the variable when the application is
  // created.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ka::GdiplusStartup();
  int status = 0;
  ka::loadsession::EnsureApplication();
  {
    // The inner block destroys the session, and the bitmaps it holds, before GdiplusShutdown.
    ka::loadsession::TSession session;
    // Painting once before the base is read puts the cost of the window's first drawing into the
    // base, not into the load.
    session.Paint();

    const int64_t base = StatusKiB("VmRSS");
    // Returns the peak in KiB and the time in microseconds. The clock stops before the status file
    // is read, so that reading is not counted.
    auto phase = [](auto&& AWork) {
      ResetPeak();
      auto t0 = std::chrono::steady_clock::now();
      AWork();
      auto t1 = std::chrono::steady_clock::now();
      return std::pair<int64_t, int64_t>(StatusKiB("VmHWM"),
                                         std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count());
    };

    auto [loadPeak, loadUs] = phase([&] { session.Load(AFile); });

    // Stays "empty" when there is an element and no error but the element has no area.
    std::string kind = "empty", message;
    int w = 0, h = 0, ew = 0, eh = 0;
    // Remembered so that error boxes from the recolour phases can be told from those of the load.
    const size_t loadErrors = session.Errors().size();
    if (ka::TkaGPResizeImage* e = session.Element()) {
      // A load that succeeds sizes the element to the picture; no clone of it is taken here.
      ew = e->Width();
      eh = e->Height();
      if (loadErrors > 0) {
        kind = "error";
        message = OneLine(session.Errors().front());
      } else if (ew > 0 && eh > 0) {
        kind = "picture";
        w = ew;
        h = eh;
      }
    } else {
      kind = "error";
      message = "no element in the container's list after the load";
      status = 4;
    }

    const int64_t paintPeak = phase([&] { session.Paint(); }).first;
    const int64_t pickPeak = phase([&] { session.RecolourWith(ka::clRed); }).first;
    const int64_t swatchPeak = phase([&] { session.RecolourToTransparent(); }).first;
    if (session.Errors().size() > loadErrors)
      message += (message.empty() ? "" : "; ") + std::string("recolour: ") + OneLine(session.Errors().back());

    // The order of the fields must match the extraction in RunOne; the message comes last, after a
    // tab, because it may hold blanks. The line is flushed here, so the figures reach the parent
    // even if the teardown below crashes.
    std::cout << kResultTag << kind << ' ' << w << ' ' << h << ' ' << ew << ' ' << eh << ' ' << loadUs << ' '
              << base << ' ' << loadPeak << ' ' << paintPeak << ' ' << pickPeak << ' ' << swatchPeak << '\t'
              << message << std::endl;
  }
  ka::GdiplusShutdown();
  return status;
}

// ---------------------------------------------------------------- parent

bool HasPictureExtension(const fs::path& P) {
  std::string e = P.extension().string();
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return e == ".bmp" || e == ".dib" || e == ".png" || e == ".jpg" || e == ".jpeg" || e == ".gif" || e == ".webp" ||
         e == ".tif" || e == ".tiff";
}

// Links are not followed when looking for folders, so a link back to a parent folder cannot cause
// endless recursion. A path that is not a plain folder is taken whatever its extension; the filter
// applies to the entries found inside one.
void Collect(const fs::path& APath, std::vector<fs::path>& AFiles) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(APath, ec)) || HasPictureExtension(APath)) {
    AFiles.push_back(APath);
    return;
  }
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(APath)) entries.push_back(e.path());
  // Directory order is unspecified; sorting makes runs comparable.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& e : entries) {
    const bool folder = fs::is_directory(fs::symlink_status(e, ec));
    if (folder && !HasPictureExtension(e))
      Collect(e, AFiles);
    else if (HasPictureExtension(e))
      AFiles.push_back(e);
  }
}

struct TOutcome {
  std::string Kind;  // picture, empty, error, crash, hang
  std::string Message;
  // W and H stay 0 unless the kind is "picture", while the element's size is reported for errors
  // too.
  int W = 0, H = 0, ElementW = 0, ElementH = 0;
  double LoadMs = 0;
  int64_t BaseKiB = 0, LoadKiB = 0, RecolourKiB = 0;  // peaks above the empty program
  std::vector<std::string> Broken;
};

double MiB(int64_t AKiB) { return double(AKiB) / 1024.0; }

std::string Fixed(double V, int ADigits) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(ADigits);
  s << V;
  return s.str();
}

// Runs one child; false only when the runner could not start it.
bool RunOne(const std::string& ASelf, const fs::path& AFile, const fs::path& AWorkDir, int ATimeout, TOutcome& AOut,
            std::string& AStderr) {
  // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes on 1
  // and 2 do not inherit the flag. The end of a stream then shows as soon as the child's copy is
  // closed.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The file's path still works after this change of folder because RunParent made it absolute.
    // A failure here or in execl shows up as a crash with exit status 126 or 127.
    if (::chdir(AWorkDir.c_str()) != 0) _exit(126);
    const std::string file = AFile.string();
    execl(ASelf.c_str(), ASelf.c_str(), "--child", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);

  std::string stdoutText;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(ATimeout);
  bool hung = false;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  // Streams not yet at their end. Both are drained in one loop, because a child blocked on a full
  // pipe would never finish if the parent waited on the other.
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      hung = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, int(left.count())) < 0 && errno != EINTR) break;
    for (pollfd& p : fds) {
      // A finished stream has its descriptor set to -1, which poll ignores.
      if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = ::read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(p.fd);
        p.fd = -1;
        --open;
        continue;
      }
      std::string& dest = &p == &fds[0] ? stdoutText : AStderr;
      dest.append(buf, size_t(n));
      // Bounds the memory a chatty child can take: above 1 MiB only the last 512 KiB are kept. The
      // tail is what counts, as the result line comes near the end.
      if (dest.size() > (1 << 20)) dest.erase(0, dest.size() - (1 << 19));
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  int status = 0;
  // Reaps the child, killed or not, and retries when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  size_t at = stdoutText.rfind(kResultTag);
  // A hang is tested first, since the runner's own SIGKILL would otherwise read as a crash by
  // signal. Exit status 0 without a result line also counts as a crash, for example when something
  // in the child calls exit during the load.
  if (hung) {
    AOut.Kind = "hang";
    AOut.Message = "killed after " + std::to_string(ATimeout) + " s";
  } else if (WIFSIGNALED(status)) {
    AOut.Kind = "crash";
    AOut.Message = std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
    AOut.Kind = "crash";
    AOut.Message = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  // Figures are taken even from a child that crashed after printing them; its kind and message,
  // set above, are kept.
  if (at != std::string::npos) {
    std::istringstream line(stdoutText.substr(at + std::strlen(kResultTag)));
    std::string kind;
    int64_t loadUs = 0, loadPeak = 0, paintPeak = 0, pickPeak = 0, swatchPeak = 0;
    line >> kind >> AOut.W >> AOut.H >> AOut.ElementW >> AOut.ElementH >> loadUs >> AOut.BaseKiB >> loadPeak >>
        paintPeak >> pickPeak >> swatchPeak;
    std::string message;
    std::getline(line, message);
    // The last number stops at the tab, so the rest of the line still begins with it.
    if (!message.empty() && message[0] == '\t') message.erase(0, 1);
    if (AOut.Kind.empty()) {
      AOut.Kind = kind;
      AOut.Message = message;
    }
    AOut.LoadMs = double(loadUs) / 1000.0;
    // A phase's peak can lie below the base when memory was given back in between; that counts as
    // 0.
    AOut.LoadKiB = std::max<int64_t>(0, loadPeak - AOut.BaseKiB);
    AOut.RecolourKiB = std::max<int64_t>(0, std::max({paintPeak, pickPeak, swatchPeak}) - AOut.BaseKiB);
  }
  return true;
}

void CheckBounds(const fs::path& AFile, TOutcome& AOut) {
  if (AOut.Kind == "crash" || AOut.Kind == "hang") return;
  std::error_code ec;
  auto fileSize = fs::is_regular_file(AFile, ec) ? int64_t(fs::file_size(AFile, ec)) : 0;
  if (ec) fileSize = 0;
  // The factor 4.0 makes the product a double, so large sizes cannot overflow int.
  const double pixels = 4.0 * AOut.W * AOut.H;
  const double elementPixels = 4.0 * AOut.ElementW * AOut.ElementH;
  const double loadBound = 1.1 * pixels + double(fileSize) + 100.0 * kMiB;
  const double recolourBound = 2.1 * elementPixels + 100.0 * kMiB;
  if (!kSanitized) {
    if (double(AOut.LoadKiB) * 1024 > loadBound)
      AOut.Broken.push_back("load peak " + Fixed(MiB(AOut.LoadKiB), 1) + " MiB > " + Fixed(loadBound / kMiB, 1) +
                            " MiB");
    if (double(AOut.RecolourKiB) * 1024 > recolourBound)
      AOut.Broken.push_back("paint+recolour peak " + Fixed(MiB(AOut.RecolourKiB), 1) + " MiB > " +
                            Fixed(recolourBound / kMiB, 1) + " MiB");
  }
  if (kOptimised && !kSanitized && AOut.LoadMs > kMaxLoadSeconds * 1000)
    AOut.Broken.push_back("load time " + Fixed(AOut.LoadMs, 0) + " ms > " + Fixed(kMaxLoadSeconds * 1000, 0) + " ms");
}

int Usage() {
  std::cerr << "usage: corpus_runner [--timeout SECONDS] [--verbose] PATH...\n";
  return 2;
}

int RunParent(int argc, char** argv) {
  int timeout = 30;
  bool verbose = false;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // As the last argument, --timeout has no value, falls through to the unknown options and shows
    // the usage. A value that is not a number reads as 0 and becomes 1 second.
    if (a == "--timeout" && i + 1 < argc) {
      timeout = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      std::error_code ec;
      // The link itself is looked at, so a dangling link counts as existing and goes on to be
      // loaded.
      if (!fs::exists(fs::symlink_status(a, ec))) {
        std::cerr << "corpus_runner: no such file or folder: " << a << "\n";
        return 2;
      }
      Collect(fs::absolute(a), files);
    }
  }
  if (files.empty()) return Usage();

  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  // mkdtemp writes the final name into this array, so it must be writable.
  char tmpl[] = "/tmp/corpus_runner.XXXXXX";
  if (ec || !::mkdtemp(tmpl)) {
    std::cerr << "corpus_runner: cannot find itself or make its work folder\n";
    return 2;
  }
  const fs::path work = tmpl;
  if (kSanitized) std::cout << "(sanitizer build: memory bounds not checked)\n";
  if (!kOptimised) std::cout << "(unoptimised build: the load time bound is not checked)\n";

  int pictures = 0, empties = 0, errors = 0, crashes = 0, hangs = 0, overBound = 0;
  // Starting at -1 lets the first measured file win even with a figure of 0, and tells the summary
  // whether any file was measured.
  double worstMs = -1;
  int64_t worstLoad = -1, worstRecolour = -1;
  std::string worstMsFile, worstLoadFile, worstRecolourFile;
  for (const fs::path& file : files) {
    TOutcome o;
    std::string childErr;
    if (!RunOne(self, file, work, timeout, o, childErr)) {
      std::cerr << "corpus_runner: cannot start a child: " << std::strerror(errno) << "\n";
      fs::remove_all(work, ec);
      return 2;
    }
    CheckBounds(file, o);
    if (o.Kind == "picture")
      ++pictures;
    else if (o.Kind == "empty")
      ++empties;
    else if (o.Kind == "error")
      ++errors;
    else if (o.Kind == "hang")
      ++hangs;
    else
      ++crashes;
    if (!o.Broken.empty()) ++overBound;

    std::ostringstream line;
    line << file.string() << "  ";
    if (o.Kind == "picture")
      line << "picture " << o.W << "x" << o.H;
    else if (o.Kind == "empty")
      line << "empty";
    else if (o.Kind == "error")
      line << "error: " << o.Message;
    else
      line << o.Kind << ": " << o.Message;
    // Crashed and hung files are left out of the worst figures, as theirs may be partial or
    // absent.
    if (o.Kind != "crash" && o.Kind != "hang") {
      line << "  load " << Fixed(o.LoadMs, 1) << " ms  peak load +" << Fixed(MiB(o.LoadKiB), 1) << " MiB, paint+recolour +"
           << Fixed(MiB(o.RecolourKiB), 1) << " MiB";
      if (o.LoadMs > worstMs) worstMs = o.LoadMs, worstMsFile = file.string();
      if (o.LoadKiB > worstLoad) worstLoad = o.LoadKiB, worstLoadFile = file.string();
      if (o.RecolourKiB > worstRecolour) worstRecolour = o.RecolourKiB, worstRecolourFile = file.string();
    }
    for (const std::string& b : o.Broken) line << "  OVER BOUND: " << b;
    std::cout << line.str() << std::endl;
    if ((verbose || o.Kind == "crash" || o.Kind == "hang") && !childErr.empty()) {
      // The end of the output is kept.
      if (childErr.size() > 4000) childErr = "..." + childErr.substr(childErr.size() - 4000);
      std::cout << childErr << (childErr.back() == '\n' ? "" : "\n");
    }
  }
  fs::remove_all(work, ec);

  std::cout << "\nfiles " << files.size() << ": picture " << pictures << ", empty " << empties << ", error " << errors
            << "; crash " << crashes << ", hang " << hangs << ", over bound " << overBound << "\n";
  if (worstMs >= 0) {
    std::cout << "worst load time: " << Fixed(worstMs, 1) << " ms  " << worstMsFile << "\n";
    std::cout << "worst load peak: +" << Fixed(MiB(worstLoad), 1) << " MiB  " << worstLoadFile << "\n";
    std::cout << "worst paint+recolour peak: +" << Fixed(MiB(worstRecolour), 1) << " MiB  " << worstRecolourFile << "\n";
  }
  // Files refused with an error box do not fail the run. A file that is over a bound is also
  // counted under its kind.
  return crashes + hangs + overBound > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The form RunOne uses to start this same program for one file; with any other number of
  // arguments --child is an unknown option and shows the usage.
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2]);
  return RunParent(argc, argv);
}
