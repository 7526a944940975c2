#!/usr/bin/env bash
# The main job: translates the bundled example library with the sample flow.
# Usage: scripts/sample.sh [OUTPUT_DIR]   (default: sample-output)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
out="$(realpath -m "${1:-$top/sample-output}")"
BUILD_DIR="$build" "$top/scripts/build.sh"
rm -rf "$out"
mkdir -p "$out"
# vylib2qyc is found below NEB_HOME, where the build installs its stand-in;
# jxf2partsdb is run by its bare name, found through PATH.
NEB_HOME="$build/neb_home" PATH="$build/tools:$PATH" "$build/host/orb2ruk-host" \
  --wdir "$out/wdir" \
  --library "$top/examples/library" \
  --zon-bin "$build/tools" \
  --korm "$top/examples/korm" \
  --tvx-home-name tvx \
  --trace "$out/trace.txt" \
  --settings-out "$out/settings.txt" \
  "$top/flows/sample.lua" "$top/examples/library" "$out/wdir"
echo "Sample translation written to $out (trace: $out/trace.txt)"
