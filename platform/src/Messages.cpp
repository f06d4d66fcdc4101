// Posted messages: one queue in posting order, delivered by the loop after the handler that
// posted them has returned.
#include <algorithm>

#include "platform/Controls.h"
#include "platform/src/Internal.h"
#include "platform/src/Native.h"

namespace ka {

namespace internal {

// Runs until the queue is empty, so what a handler posts meanwhile goes out in this same call,
// after the messages already waiting.
void DeliverPostedMessages() {
  std::deque<TPosted>& posted = State().Posted;
  while (!posted.empty()) {
    // Copied and popped before the handler runs, which may itself post, remove or deliver messages
    // and must not meet this one again.
    TPosted m = posted.front();
    posted.pop_front();
    SafeCall([&] { m.Target->Perform(m.Message.Msg, m.Message.WParam, m.Message.LParam); });
  }
}

int PendingMessages(HWND AWnd) {
  const std::deque<TPosted>& posted = State().Posted;
  if (!AWnd) return static_cast<int>(posted.size());
  return static_cast<int>(std::count_if(posted.begin(), posted.end(), [&](const TPosted& m) { return m.Target == AWnd; }));
}

}  // namespace internal

using namespace internal;

bool PostMessage(HWND AWnd, uint32_t AMsg, WPARAM AWParam, LPARAM ALParam) {
  if (!AWnd) return false;
  AWnd->Handle();
  TMessage m;
  m.Msg = AMsg;
  m.WParam = AWParam;
  m.LParam = ALParam;
  TFrameworkState& s = State();
  s.Posted.push_back({AWnd, m});
  // One wake serves every post while the flag is set; if the wake fails, the message stays queued
  // and the next post asks again.
  if (!s.WakePending && native::WakeLoop()) s.WakePending = true;
  return true;
}

// LParam is not compared, so posts differing only there all go; the others keep their order.
bool RemovePostedMessages(HWND AWnd, uint32_t AMsg, WPARAM AWParam) {
  std::deque<TPosted>& posted = State().Posted;
  const auto kept = std::remove_if(posted.begin(), posted.end(), [&](const TPosted& m) {
    return m.Target == AWnd && m.Message.Msg == AMsg && m.Message.WParam == AWParam;
  });
  // Taken before the erase, which invalidates kept.
  const bool found = kept != posted.end();
  posted.erase(kept, posted.end());
  return found;
}

}  // namespace ka
