#!/bin/sh
# Mutation check: applies each one-line mutant of scripts/mutants.txt to a
# copy of the sources, builds, runs the test that should catch it and, when
# that test still passes, the whole suite; prints the mutants no test caught.
#
#   scripts/mutate.sh [-j JOBS] [-l LIST] [-m REGEX] [-d DIR]
#
#   -j JOBS   parallel build and test jobs (default 8)
#   -l LIST   the mutant list (default scripts/mutants.txt)
#   -m REGEX  only the mutants whose file or test matches REGEX
#   -d DIR    the copy and its build, kept between runs so that each run
#             builds only what changed (default build-mutate/)
#
# The copy holds the tracked and untracked files of the working tree, so that
# tests not yet committed take part. A list line is four fields separated by
# tabs: the file, the test (a ctest regex) that should catch the mutant, the
# exact text of the line's part to replace (it must occur once in the file;
# "\n" stands for a line end, to take in the next line), and its replacement. Lines starting with "#" and empty lines are skipped.
# Exit status: 0 when every mutant was caught, 1 when some survived or could
# not be applied or built, 2 when the unmutated copy does not pass.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=8
list=$root/scripts/mutants.txt
match=
work=$root/build-mutate
while getopts j:l:m:d: opt; do
    case $opt in
    j) jobs=$OPTARG ;;
    l) list=$OPTARG ;;
    m) match=$OPTARG ;;
    d) work=$OPTARG ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
    esac
done
case $list in /*) ;; *) list=$PWD/$list ;; esac
# Bounds far above a normal build and suite, so that only a mutant that
# hangs the build or a test reaches them.
build_bound=900
test_bound=600
# A mutant that hangs a host: each inner run of the Lua harness ends within a
# minute (normal runs take seconds).
export ORB_HOST_RUN_TIMEOUT=60

copy=$work/src
build=$work/build
mkdir -p "$copy" "$build"

# The copy: files whose content changed since the last run are copied anew
# (new time stamps); the files the list mutates are touched, so that no object
# built from a mutant of an earlier, interrupted run survives into this one.
cd "$root"
git -c core.quotePath=false ls-files -co --exclude-standard | while IFS= read -r f; do
    [ -f "$f" ] || continue
    if ! cmp -s "$f" "$copy/$f" 2>/dev/null; then
        mkdir -p "$copy/$(dirname "$f")"
        cp "$f" "$copy/$f"
    fi
done
grep -v '^#' "$list" | cut -f1 | sort -u | while IFS= read -r f; do
    [ -n "$f" ] && [ -f "$copy/$f" ] && touch "$copy/$f"
done

log=$work/last.log
: >"$log"
build_copy() {
    timeout "$build_bound" cmake --build "$build" -j"$jobs" </dev/null >>"$log" 2>&1
}
run_tests() {
    timeout "$test_bound" ctest --test-dir "$build" -j"$jobs" "$@" </dev/null >>"$log" 2>&1
}

echo "mutate: building the unmutated copy in $build"
if ! cmake -S "$copy" -B "$build" </dev/null >>"$log" 2>&1 || ! build_copy; then
    echo "mutate: the unmutated copy does not build (see $log)" >&2
    exit 2
fi
if ! run_tests; then
    echo "mutate: the unmutated copy fails its tests (see $log)" >&2
    exit 2
fi

# apply FILE ORIGINAL REPLACEMENT: replaces the one occurrence; fails when the
# text is not there exactly once.
apply() {
    perl -e '
        my ($file, $from, $to) = @ARGV;
        s/\\n/\n/g for ($from, $to);
        open(my $in, "<", $file) or exit 3;
        local $/; my $text = <$in>; close($in);
        my $count = () = $text =~ /\Q$from\E/g;
        exit 4 unless $count == 1;
        $text =~ s/\Q$from\E/$to/;
        open(my $out, ">", $file) or exit 3;
        print $out $text; close($out) or exit 3;' "$@"
}

killed=0
survivors=
broken=
n=0
tab=$(printf '\t')
while IFS="$tab" read -r file test from to; do
    case $file in '' | '#'*) continue ;; esac
    if [ -n "$match" ] && ! printf '%s\n%s\n' "$file" "$test" | grep -Eq -- "$match"; then
        continue
    fi
    n=$((n + 1))
    label="$file: $from -> $to"
    target=$copy/$file
    saved=$work/saved.orig
    cp "$target" "$saved"
    if ! apply "$target" "$from" "$to"; then
        printf '%s\n' "NOT APPLIED  $label (the text is not in the file exactly once)"
        broken="$broken
  not applied: $label"
        continue
    fi
    printf '%s\n' "== mutant $n: $label" >>"$log"
    verdict=
    if ! build_copy; then
        verdict="does not build"
    elif ! run_tests -R "$test"; then
        verdict="caught by $test"
    elif ! run_tests; then
        verdict="caught by the suite"
    fi
    # Restored with a new time stamp: the next build compiles it again.
    cp "$saved" "$target"
    touch "$target"
    case $verdict in
    "does not build")
        printf '%s\n' "NOT BUILT    $label"
        broken="$broken
  not built: $label"
        ;;
    caught*)
        killed=$((killed + 1))
        printf '%s\n' "caught       $label ($verdict)"
        ;;
    *)
        printf '%s\n' "SURVIVED     $label (expected: $test)"
        survivors="$survivors
  $label (expected: $test)"
        ;;
    esac
done <"$list"
build_copy || true

echo
echo "mutate: $n mutants, $killed caught"
status=0
if [ -n "$survivors" ]; then
    printf '%s\n' "survivors:$survivors"
    status=1
fi
if [ -n "$broken" ]; then
    printf '%s\n' "to fix in the list:$broken"
    status=1
fi
exit $status
