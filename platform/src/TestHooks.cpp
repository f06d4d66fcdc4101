// The test hooks pointer (see TestHooks.h).
#include "platform/src/TestHooks.h"

namespace ka::internal {

namespace {
TTestHooks* GTestHooks = nullptr;
}  // namespace

TTestHooks* TestHooks() { return GTestHooks; }
void SetTestHooks(TTestHooks* AHooks) { GTestHooks = AHooks; }

}  // namespace ka::internal
