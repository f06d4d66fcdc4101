#!/usr/bin/env bash
# Builds the benchmarks optimised in build-bench/ and runs them all, headless. Ends with one line
# per target: "BENCH <name> ratio=<median ratio> target<=<target> ok" (or SHORT, or FAILED when
# the two sides did not do the same work). Arguments go to the benchmark program, e.g.
# --benchmark_filter=paint. Environment: KA_BENCH_ROUNDS (default 11), KA_BENCH_ELEMENTS
# (default 10000).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKA_BUILD_TESTS=OFF -DKA_BUILD_BENCH=ON >/dev/null
cmake --build build-bench --target ka_bench_all
echo "cores: $(nproc)"
QT_QPA_PLATFORM=offscreen build-bench/bench/ka_bench "$@"
