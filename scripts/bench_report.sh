#!/usr/bin/env bash
# Every benchmark in one run, one after another (so that none loads the
# machine while another measures): bench_demangle, bench_growth,
# scripts/bench_instructions.sh and bench_filter, from a build with
# -DTARVIX_BENCH=ON.  Prints the revision, the machine's load before and
# after, and each benchmark's summary; the whole outputs stay in OUT.
#
#   scripts/bench_report.sh [--build DIR] [--out DIR]
#
# --build: the build tree (default build-bench); --out: where the outputs
# go (default a new folder under /tmp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
out=
while [ $# -gt 0 ]; do
  case $1 in
  --build) build=$(cd "$2" && pwd); shift 2 ;;
  --out) out=$2; shift 2 ;;
  *) echo "usage: $0 [--build DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out=$(mktemp -d /tmp/bench_report.XXXXXX)
mkdir -p "$out"
for f in bench/bench_demangle bench/bench_growth bench/instructions_driver bench/bench_filter tarvix-filt; do
  [ -x "$build/$f" ] || { echo "no $build/$f: build with -DTARVIX_BENCH=ON" >&2; exit 2; }
done

echo "revision $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD || echo ' (changed)')," \
     "build $(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt"), $(nproc) cores, $(date -u '+%F %T UTC')"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/bench_demangle" >"$out/bench_demangle.txt" 2>&1
sed -n '/^Itanium, one thread/,$p' "$out/bench_demangle.txt"
echo
"$build/bench/bench_growth" >"$out/bench_growth.txt" 2>"$out/bench_growth.err"
cat "$out/bench_growth.txt"
echo
"$root/scripts/bench_instructions.sh" --driver "$build/bench/instructions_driver" | tee "$out/bench_instructions.txt"
echo
"$build/bench/bench_filter" "$build/tarvix-filt" | tee "$out/bench_filter.txt"
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg); outputs in $out"
