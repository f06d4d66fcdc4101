// Huge pages for large buffers. Included only by platform sources.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>

namespace ka::internal {

// Buffers from this size on are worth the advice.
constexpr size_t kHugePageWorthy = size_t(4) << 20;

// Asks for the buffer's whole 2 MB pages to be backed by huge pages, before they are first touched:
// tens of megabytes then cost a few dozen page faults instead of thousands. Advice only: the
// contents and the size are unchanged whether or not the kernel takes it.
inline void AdviseHugePages(void* AData, size_t ASize) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (ASize < kHugePageWorthy) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(AData) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(AData) + ASize) & ~(kHuge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Faults a fresh buffer's pages in on another thread while the caller fills it from the top: the
// kernel's clearing of new pages then runs beside a decoder instead of inside it. The contents
// are not touched (a page already written stays as it is). Waits for that thread when it goes;
// without the thread, or on a kernel without the advice, nothing happens.
class TPrefault {
 public:
  TPrefault(void* AData, size_t ASize) {
    if (ASize < kHugePageWorthy) return;
    try {
      FThread = std::thread([AData, ASize] {
        constexpr uintptr_t kPage = 4096;
        const uintptr_t from = (reinterpret_cast<uintptr_t>(AData) + kPage - 1) & ~(kPage - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(AData) + ASize) & ~(kPage - 1);
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
      });
    } catch (const std::system_error&) {
    }
  }
  ~TPrefault() {
    if (FThread.joinable()) FThread.join();
  }
  TPrefault(const TPrefault&) = delete;
  TPrefault& operator=(const TPrefault&) = delete;

 private:
  std::thread FThread;
};

}  // namespace ka::internal
