#!/usr/bin/env bash
# Builds and runs every test: the suite as it ships, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the tests of concurrent
# calls under ThreadSanitizer, the install test, and a
# short run of each fuzz target (TARVIX_FUZZ_SECONDS each, 30 by default;
# 0 builds the targets without running them).  Exits non-zero on any
# failure.  Build and test output goes to logs, shown only for a step that
# fails.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
fuzz_seconds=${TARVIX_FUZZ_SECONDS:-30}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Runs a command with its output in logs/<name>.log; on failure shows the
# log and stops.
quiet() {
  local name=$1; shift
  if ! "$@" >"$logs/$name.log" 2>&1; then
    cat "$logs/$name.log" >&2
    echo "test.sh: $name failed: $*" >&2
    exit 1
  fi
}

# Builds the tree in $1 with the configure arguments that follow, then runs
# its tests, printing only ctest's summary line.
build_and_test() {
  local dir=$1; shift
  quiet "$dir-configure" cmake -S . -B "$dir" "$@"
  quiet "$dir-build" cmake --build "$dir" -j "$jobs"
  quiet "$dir-ctest" ctest --test-dir "$dir" -j "$jobs" --output-on-failure
  grep 'tests passed' "$logs/$dir-ctest.log"
}

bash scripts/setup.sh

echo "== build and test"
build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIX_BENCH=ON

echo "== build and test with sanitizers"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVIX_SANITIZE=ON
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== threads under ThreadSanitizer"
export TSAN_OPTIONS=halt_on_error=1
quiet build-tsan-configure cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIX_TSAN=ON
quiet build-tsan-build cmake --build build-tsan -j "$jobs" --target tarvix_tests
quiet build-tsan-ctest ctest --test-dir build-tsan -j "$jobs" --output-on-failure -R '^(entry|ThreadState)\.'
grep 'tests passed' "$logs/build-tsan-ctest.log"
unset TSAN_OPTIONS

if [ -f tests/install/run.sh ]; then
  echo "== install test"
  bash tests/install/run.sh
fi

if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzz targets, ${fuzz_seconds}s each"
else
  echo "== fuzz targets, built only"
fi
quiet fuzz-configure env CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVIX_FUZZ=ON -DTARVIX_TESTS=OFF
quiet fuzz-build cmake --build build-fuzz -j "$jobs"
corpus=$logs/corpus
quiet fuzz-seeds python3 scripts/fuzz_seeds.py tests/cases "$corpus"
for f in build-fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] && [ "$fuzz_seconds" -gt 0 ] || continue
  name=$(basename "$f")
  mkdir -p "$corpus/$name"
  if ! "$f" -max_total_time="$fuzz_seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$corpus/$name-" "$corpus/$name" "$corpus/seeds" >"$logs/$name.log" 2>&1; then
    cat "$logs/$name.log"
    echo "$name failed; the input that failed is above" >&2
    exit 1
  fi
  # One line: the target, then its final statistics.
  stats=$(sed -n 's/^stat::\(number_of_executed_units\|new_units_added\|peak_rss_mb\): *\(.*\)/\1 \2/p' \
    "$logs/$name.log" | sed 's/number_of_executed_units/runs/; s/new_units_added/new units/; s/peak_rss_mb/peak MB/' |
    paste -sd ',' | sed 's/,/, /g')
  echo "$name: $stats"
done
echo "all tests passed"
