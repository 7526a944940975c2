#!/usr/bin/env bash
# Builds the project and runs every test (unit tests and Lua end-to-end tests).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
BUILD_DIR="$build" "$top/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
