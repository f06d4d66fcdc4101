// Safe file writing, file-name parts, and the program's folders.
#include "platform/Files.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/src/TestHooks.h"

namespace ka {

namespace {

[[noreturn]] void CreateError(const String& AFileName, int AErrno) {
  throw EFCreateError("Cannot create file \"" + AFileName + "\". " + std::strerror(AErrno));
}

// The process's umask, read without changing it for longer than the call.
mode_t CurrentUmask() {
  mode_t m = ::umask(022);
  ::umask(m);
  return m;
}

}  // namespace

void WriteFileSafely(const String& AFileName, const uint8_t* AData, size_t ASize) {
  if (AFileName.empty()) CreateError(AFileName, ENOENT);
  struct stat target {};
  const bool exists = ::stat(AFileName.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) CreateError(AFileName, EISDIR);
  if (exists && !S_ISREG(target.st_mode)) CreateError(AFileName, EINVAL);

  const String dir = ExtractFileDir(AFileName);
  String tmp = (dir.empty() ? String("./") : IncludeTrailingPathDelimiter(dir)) + "." + ExtractFileName(AFileName) +
               ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) CreateError(AFileName, errno);

  auto fail = [&](int AErrno) {
    ::close(fd);
    ::unlink(tmp.c_str());
    CreateError(AFileName, AErrno);
  };
  // The new file gets the mode the old one had, or what a plain create would give.
  if (::fchmod(fd, exists ? (target.st_mode & 07777) : (0666 & ~CurrentUmask())) != 0) fail(errno);
  size_t done = 0;
  while (done < ASize) {
    ssize_t n = ::write(fd, AData + done, ASize - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    CreateError(AFileName, e);
  }
  if (::rename(tmp.c_str(), AFileName.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    CreateError(AFileName, e);
  }
}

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
