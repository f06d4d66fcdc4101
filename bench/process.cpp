#include "bench/bench.h"
namespace ka::bench { int MemoryChild(const char*) { return 1; } }
