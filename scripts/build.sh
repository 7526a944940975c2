#!/usr/bin/env bash
# Configures and builds the project into BUILD_DIR (default: build).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORB_WERROR="${ORB_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"
