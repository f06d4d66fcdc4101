// The test hooks live in the framework's state, so they go with the application.
#include "platform/src/TestHooks.h"

#include "platform/src/Internal.h"

namespace ka::internal {

TTestHooks* TestHooks() { return Application ? State().Hooks : nullptr; }

void SetTestHooks(TTestHooks* AHooks) {
  if (Application) State().Hooks = AHooks;
}

}  // namespace ka::internal
