#!/usr/bin/env bash
# Builds and runs every test: the suite as it ships, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the install test, and a
# short run of each fuzz target.  Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=$(nproc)
fuzz_seconds=${TARVIX_FUZZ_SECONDS:-30}

bash scripts/setup.sh

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIX_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

echo "== build and test with sanitizers"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVIX_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure

if [ -f tests/install/run.sh ]; then
  echo "== install test"
  bash tests/install/run.sh
fi

echo "== fuzz targets, ${fuzz_seconds}s each"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVIX_FUZZ=ON -DTARVIX_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
python3 scripts/fuzz_seeds.py tests/cases "$corpus"
for f in build-fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  mkdir -p "$corpus/$name"
  if ! "$f" -max_total_time="$fuzz_seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$corpus/$name-" "$corpus/$name" "$corpus/seeds" >"$corpus/$name.log" 2>&1; then
    cat "$corpus/$name.log"
    echo "$name failed; the input that failed is above" >&2
    exit 1
  fi
  tail -n 3 "$corpus/$name.log"
done
echo "all tests passed"
