#!/usr/bin/env bash
# The scale benchmark from one command: builds what it needs into BUILD_DIR
# (default: build) and runs it at a low priority, since the machine is shared.
#   bench/scale/run.sh [--benchmark_repetitions=R] [--scale_parts=N] [benchmark options]
# Generated libraries go below $TMPDIR (default /tmp) and are removed afterwards.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  BUILD_DIR="$build" "$top/scripts/build.sh"
fi
cmake --build "$build" -j6 --target orb2ruk_scale_bench orb2ruk_generate_library >/dev/null
exec nice -n 10 "$build/bench/orb2ruk_scale_bench" "$@"
