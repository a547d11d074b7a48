#!/usr/bin/env bash
# Instructions per call of the library's cplus_demangle, LLVM's
# __cxa_demangle (libc++abi.so.1) and GNU's abi::__cxa_demangle, counted by
# callgrind on the shortest function symbol _Z1fv (REPEAT calls) and on the
# benchmark's list of real symbols (scripts/real_symbols.sh --bench), net of
# the driver: callgrind collects only inside the driver's measured_call,
# and the count of its empty demangler "none" is taken off each call.
#
#   scripts/bench_instructions.sh [--driver PATH] [--symbols FILE] [--limit N] [--repeat N]
#
# --driver: the instructions_driver binary (default build/bench/);
# --symbols: the real-symbol list (default made by real_symbols.sh);
# --limit: only its first N symbols; --repeat: calls of _Z1fv (default
# 1000).  Prints a table: instructions per call, and the library's count
# as a ratio to each peer's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
driver=$here/../build/bench/instructions_driver
symbols=
limit=0
repeat=1000
usage() { echo "usage: $0 [--driver PATH] [--symbols FILE] [--limit N] [--repeat N]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
  --driver) driver=$2; shift 2 ;;
  --symbols) symbols=$2; shift 2 ;;
  --limit) limit=$2; shift 2 ;;
  --repeat) repeat=$2; shift 2 ;;
  *) usage ;;
  esac
done
command -v valgrind >/dev/null || { echo "valgrind not found" >&2; exit 2; }
[ -x "$driver" ] || { echo "no driver at $driver (build with -DTARVIX_BENCH=ON)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo _Z1fv >"$tmp/fixed"
if [ -z "$symbols" ]; then
  bash "$here/real_symbols.sh" --bench "$tmp/real" 2>/dev/null
else
  cp "$symbols" "$tmp/real"
fi
if [ "$limit" -gt 0 ]; then
  head -n "$limit" "$tmp/real" >"$tmp/real.cut"
  mv "$tmp/real.cut" "$tmp/real"
fi

demanglers=(tarvix llvm gnu none)
# One callgrind run of the driver: demangler, list, repeat.  Writes the
# collected instructions and the calls to $tmp/<list>.<demangler>.
count() {
  local d=$1 list=$2 rep=$3 out
  out=$(valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.$list.$d" --collect-atstart=no \
          --toggle-collect=measured_call "$driver" "$d" "$tmp/$list" "$rep" 2>"$tmp/log.$list.$d") || {
    echo "$list.$d: driver failed" >&2; cat "$tmp/log.$list.$d" >&2; return 1; }
  echo "$(awk '/^(summary|totals):/ {print $2; exit}' "$tmp/cg.$list.$d") ${out#calls }" >"$tmp/$list.$d"
}
pids=()
for list in fixed real; do
  rep=1
  [ $list = fixed ] && rep=$repeat
  for d in "${demanglers[@]}"; do
    [ $d = llvm ] && ! grep -q 'libc++abi\.so\.1 ' <(ldconfig -p) && continue
    count "$d" "$list" "$rep" &
    pids+=($!)
  done
done
for p in "${pids[@]}"; do wait "$p"; done

# Instructions per call of demangler d on list, net of "none".
per_call() {
  local list=$1 d=$2
  [ -f "$tmp/$list.$d" ] || { echo -; return; }
  read -r total calls <"$tmp/$list.$d"
  read -r base _ <"$tmp/$list.none"
  awk -v t="$total" -v b="$base" -v c="$calls" 'BEGIN { printf "%.0f", (t - b) / c }'
}
ratio() { [ "$2" = - ] && echo - || awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "instructions per call (callgrind, net of the driver)"
printf '  %-28s %10s %10s %10s %14s %14s\n' input tarvix LLVM GNU "tarvix/LLVM" "tarvix/GNU"
for list in fixed real; do
  t=$(per_call $list tarvix) l=$(per_call $list llvm) g=$(per_call $list gnu)
  read -r _ calls <"$tmp/$list.tarvix"
  [ $list = fixed ] && label="_Z1fv, $calls calls" || label="real symbols, $calls"
  printf '  %-28s %10s %10s %10s %14s %14s\n' "$label" "$t" "$l" "$g" "$(ratio "$t" "$l")" "$(ratio "$t" "$g")"
done
