// Safe file writing, paths and file-name parts, and the program's folders.
#include "platform/Files.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/src/TestHooks.h"
#include "platform/Translate.h"

namespace ka {

namespace {

[[noreturn]] void CreateError(const String& AFileName, int AErrno) {
  throw EFCreateError(Tr("Cannot create file \"%1\". ", {AFileName}) + std::strerror(AErrno));
}

// The process's umask, read without changing it for longer than the call.
mode_t CurrentUmask() {
  mode_t m = ::umask(022);
  ::umask(m);
  return m;
}

// A symbolic link is followed to the file it names, so that the link stays a link; a relative
// link is relative to its own folder. Gives up after as many links as the kernel follows.
String ResolveLinks(String APath) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(APath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return APath;
    String target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(APath.c_str(), target.data(), target.size());
    if (n < 0) return APath;
    target.resize(size_t(n));
    if (target.empty()) return APath;
    if (target[0] != '/') {
      const String dir = ExtractFileDir(APath);
      target = (dir.empty() ? String() : IncludeTrailingPathDelimiter(dir)) + target;
    }
    APath = target;
  }
  CreateError(APath, ELOOP);
}

// Whether the mode bits let this user write the file, the way they would for anyone but root:
// saving over a write-protected file or another user's file is refused even with root's power.
bool ModeLetsWrite(const struct stat& AStat) {
  if (AStat.st_uid == ::geteuid()) return AStat.st_mode & S_IWUSR;
  bool inGroup = AStat.st_gid == ::getegid();
  if (!inGroup) {
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(n > 0 ? n : 0));
    if (n > 0 && ::getgroups(n, groups.data()) == n)
      for (gid_t g : groups) inGroup = inGroup || g == AStat.st_gid;
  }
  return AStat.st_mode & (inGroup ? S_IWGRP : S_IWOTH);
}

class TFdSink : public TFileSink {
 public:
  TFdSink(int AFd, const String& AFileName) : FFd(AFd), FFileName(AFileName) {}
  void Write(const uint8_t* AData, size_t ASize) override {
    size_t done = 0;
    while (done < ASize) {
      const ssize_t n = ::write(FFd, AData + done, ASize - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        CreateError(FFileName, errno);
      }
      done += static_cast<size_t>(n);
    }
  }

 private:
  int FFd;
  const String& FFileName;
};

}  // namespace

void WriteFileSafely(const String& AFileName, const std::function<void(TFileSink& ASink)>& AProduce) {
  if (AFileName.empty()) CreateError(AFileName, ENOENT);
  // Past a file-size limit the write fails with EFBIG instead of the process dying.
  static const bool sizeLimitIgnored = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)sizeLimitIgnored;

  const String path = ResolveLinks(AFileName);
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) CreateError(AFileName, EISDIR);
  if (exists && !S_ISREG(target.st_mode)) CreateError(AFileName, EINVAL);
  // The rename below needs only the folder's permission; a file the user may not write stays.
  if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) CreateError(AFileName, errno);
  if (exists && !ModeLetsWrite(target)) CreateError(AFileName, EACCES);

  // A short name of its own, so that any name the folder takes can be saved.
  const String dir = ExtractFileDir(path);
  String tmp = (dir.empty() ? String("./") : IncludeTrailingPathDelimiter(dir)) + ".kaResize-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) CreateError(AFileName, errno);

  auto fail = [&](int AErrno) {
    ::close(fd);
    ::unlink(tmp.c_str());
    CreateError(AFileName, AErrno);
  };
  // The new file gets the mode the old one had, or what a plain create would give.
  if (::fchmod(fd, exists ? (target.st_mode & 07777) : (0666 & ~CurrentUmask())) != 0) fail(errno);
  try {
    TFdSink sink(fd, AFileName);
    AProduce(sink);
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    CreateError(AFileName, e);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    CreateError(AFileName, e);
  }
  // The new name itself survives a crash only once the folder is on disk too.
  const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

void WriteFileSafely(const String& AFileName, const uint8_t* AData, size_t ASize) {
  WriteFileSafely(AFileName, [&](TFileSink& ASink) { ASink.Write(AData, ASize); });
}

bool FileExists(const String& APath) {
  struct stat st {};
  return !APath.empty() && ::stat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

String ExpandFileName(const String& APath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(APath), ec);
  if (ec) return APath;
  String s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

String ExtractFileDir(const String& APath) {
  auto pos = APath.find_last_of('/');
  if (pos == String::npos) return String();
  if (pos == 0) return "/";
  return APath.substr(0, pos);
}

String IncludeTrailingPathDelimiter(const String& APath) {
  if (!APath.empty() && APath.back() == PathDelim) return APath;
  return APath + PathDelim;
}

bool DeleteFile(const String& APath) { return ::unlink(APath.c_str()) == 0; }

String ExtractFileName(const String& APath) {
  auto pos = APath.find_last_of('/');
  return pos == String::npos ? APath : APath.substr(pos + 1);
}

String ExtractFileExt(const String& APath) {
  const String name = ExtractFileName(APath);
  auto dot = name.find_last_of('.');
  if (dot == String::npos || dot == 0) return String();
  return name.substr(dot);
}

String ChangeFileExt(const String& APath, const String& AExt) {
  const String ext = ExtractFileExt(APath);
  return APath.substr(0, APath.size() - ext.size()) + AExt;
}

bool DirectoryExists(const String& APath) {
  struct stat st {};
  return !APath.empty() && ::stat(APath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

String ProgramDir() {
  if (internal::TTestHooks* h = internal::TestHooks()) {
    String dir = h->ProgramDir();
    if (!dir.empty()) return dir;
  }
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toStdString();
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? String() : exe.parent_path().string();
}

String InstalledDataDir() {
  const String dir = ProgramDir();
  return dir.empty() ? String() : ExpandFileName(dir + "/../share/kaResize");
}

String UserPicturesDir() {
  const String dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString();
  return DirectoryExists(dir) ? dir : String();
}

}  // namespace ka
