#!/usr/bin/env bash
# Checks that every C++ source of the repository is laid out as .clang-format
# says; lists the files that are not and fails. `scripts/check-format.sh --fix`
# lays them out.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
"$top/scripts/install-deps.sh"
# Tracked and untracked files alike (not the ignored ones), so that a new
# source is checked before it is committed.
# A file deleted but not yet committed is left out.
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | sort -u |
  while IFS= read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done)
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -ne 0 ]; then
  echo "Not laid out as .clang-format says (scripts/check-format.sh --fix):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "Layout: ${#files[@]} files as .clang-format says."
