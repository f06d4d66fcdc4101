// Reading a whole file into a byte stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Classes.h"
#include "platform/Graphics.h"
#include "platform/src/HugePages.h"
#include "platform/src/TestHooks.h"
#include "platform/Translate.h"

namespace ka {

namespace {

// Largest file read into memory: the biggest picture any reader accepts, plus room for headers,
// palettes and metadata. Anything larger is refused rather than read.
constexpr int64_t kMaxFileBytes = kMaxImageBytes + (int64_t(64) << 20);

[[noreturn]] void OpenError(const String& AFileName, const String& AReason) {
  throw EFOpenError(Tr("Cannot open file \"%1\". ", {AFileName}) + AReason);
}

class TFd {
 public:
  explicit TFd(int AFd) : FFd(AFd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

void TBytesStream::LoadFromFile(const String& AFileName) {
  if (internal::TTestHooks* h = internal::TestHooks())
    if (int e = h->OpenFileErrno(AFileName)) OpenError(AFileName, std::strerror(e));
  // O_NONBLOCK: opening a FIFO without a writer must not wait; it is refused below as no regular file.
  TFd fd(::open(AFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) OpenError(AFileName, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) OpenError(AFileName, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) OpenError(AFileName, std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) OpenError(AFileName, Tr("Not a regular file"));
  if (st.st_size > kMaxFileBytes) OpenError(AFileName, std::strerror(EFBIG));

  // Read no more than the size seen at open, so a file that grows meanwhile cannot fill memory.
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  internal::AdviseHugePages(bytes.data(), bytes.capacity());
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EReadError(Tr("Stream read error"));
    }
    if (got == 0) break;  // the file shrank
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  FBytes.swap(bytes);
  FPosition = 0;
}

}  // namespace ka
