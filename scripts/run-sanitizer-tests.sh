#!/usr/bin/env bash
# Builds the library tests (unit and multi-process) with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitize/ (or $CORVO_SANITIZE_BUILD_DIR) and runs them; any finding fails its test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${CORVO_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"

if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
    export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
fi
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVO_SANITIZE=ON \
      -DCORVO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target sanitized_tests

# Qt keeps some allocations for the life of the process; leaks are not what this run looks for.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
cd "$BUILD_DIR"
exec ctest --output-on-failure -j"$(nproc)" -L sanitized "$@"
