#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer into BUILD_DIR (default:
# build-fuzz), installing clang when it is missing, and runs them.
#   scripts/fuzz.sh                       build only
#   scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
#                                         run one target (default 600 s) on a
#                                         copy of its seed corpus; findings
#                                         land in BUILD_DIR/findings/TARGET
# TARGET is a reader name as in fuzz/corpus/ (jxf, xml, name_map, ...).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build-fuzz}"
"$top/scripts/install-deps.sh"
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq clang libclang-rt-dev 2>/dev/null ||
    $sudo apt-get install -y -qq clang-14 libclang-rt-14-dev
fi
cxx="$(command -v clang++ || command -v clang++-14)"
cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORB_FUZZ=ON >/dev/null
targets=$(cd "$top/fuzz" && ls fuzz_*.cpp | sed -e 's/\.cpp$//' -e '/^fuzz_support$/d')
if [ $# -eq 0 ]; then
  # shellcheck disable=SC2086
  for t in $targets; do cmake --build "$build" -j"${JOBS:-6}" --target "$t"; done
  exit 0
fi
reader="$1"; shift
seconds="${1:-600}"; [ $# -gt 0 ] && shift
cmake --build "$build" -j"${JOBS:-6}" --target "fuzz_$reader"
corpus="$build/corpus/$reader"
findings="$build/findings/$reader"
mkdir -p "$corpus" "$findings"
cp -n "$top/fuzz/corpus/$reader"/* "$corpus"/ 2>/dev/null || true
cd "$findings"
exec "$build/fuzz/fuzz_$reader" -max_total_time="$seconds" -artifact_prefix="$findings/" \
  -print_final_stats=1 "$@" "$corpus"
