#!/usr/bin/env bash
# Builds the project and runs every test (unit tests, Lua end-to-end tests
# and the replay of every fuzz corpus).
#   scripts/test.sh              the plain build (BUILD_DIR, default: build)
#   scripts/test.sh --sanitize   the same suite built with AddressSanitizer
#                                and UndefinedBehaviorSanitizer (BUILD_DIR,
#                                default: build-sanitize); any report fails
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = "--sanitize" ]; then
  build="${BUILD_DIR:-$top/build-sanitize}"
  "$top/scripts/install-deps.sh"
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORB_SANITIZE=ON -DORB_WERROR="${ORB_WERROR:-OFF}" >/dev/null
  cmake --build "$build" -j"${JOBS:-$(nproc)}"
  # Leaks are reports too; the first report of any kind ends the program.
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
  exit 0
fi
build="${BUILD_DIR:-$top/build}"
BUILD_DIR="$build" "$top/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
