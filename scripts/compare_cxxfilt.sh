#!/usr/bin/env bash
# Compares this library's Itanium demanglings with c++filt's by structure
# (see compare_cxxfilt.py for what is set aside as style).
#
#   scripts/compare_cxxfilt.sh [--filt TARVIX_FILT] [--cxxfilt C++FILT]
#       [--llvm-cxxfilt LLVM_CXXFILT]
#       [--list FILE] [--out DIR] [--suite DEMANGLE_EXPECTED]
#       [--runtime] [--allow FILE --check]
#
#   --filt     the filter to measure (default build/tarvix-filt)
#   --list     the symbols, one a line; built first with
#              real_symbols.sh --whole-machine when FILE does not exist
#              (default /work/cmp/machine.txt, or DIR/machine.txt)
#   --runtime  the list is the dynamic symbols of the C++ runtime library
#              (libstdc++.so.6) instead
#   --llvm-cxxfilt  the second opinion where c++filt differs (default
#              llvm-cxxfilt; the class is left out when it is missing)
#   --suite    also the _Z cases of GNU's demangler test suite
#              (demangle-expected) against their expected texts
#   --out      where the figures and lists go (default /work/cmp)
#   --allow FILE --check   exit 1 when a symbol outside FILE differs or is
#              rejected (the CTest entry over the C++ runtime)
#
# Exits 77 (skipped) when c++filt, python3 or, with --runtime, the C++
# runtime library is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
filt=$here/../build/tarvix-filt
cxxfilt=c++filt
out=/work/cmp
list=
runtime=0
pass=()
while [ $# -gt 0 ]; do
  case $1 in
  --filt) filt=$2; shift 2 ;;
  --cxxfilt) cxxfilt=$2; shift 2 ;;
  --list) list=$2; shift 2 ;;
  --out) out=$2; shift 2 ;;
  --runtime) runtime=1; shift ;;
  --suite|--allow|--jobs|--llvm-cxxfilt) pass+=("$1" "$2"); shift 2 ;;
  --check) pass+=("$1"); shift ;;
  *) echo "$0: unknown argument $1" >&2; exit 2 ;;
  esac
done
skip() { echo "$0: skipped: $*" >&2; exit 77; }
command -v "$cxxfilt" >/dev/null 2>&1 || skip "$cxxfilt not found"
command -v python3 >/dev/null 2>&1 || skip "python3 not found"
mkdir -p "$out"
title="whole machine"
if [ $runtime -eq 1 ]; then
  lib=$(g++ -print-file-name=libstdc++.so.6 2>/dev/null || true)
  [ -f "$lib" ] || lib=$(ldconfig -p 2>/dev/null | awk '/libstdc\+\+\.so\.6 / {print $NF; exit}')
  [ -n "$lib" ] && [ -f "$lib" ] || skip "libstdc++.so.6 not found"
  lib=$(readlink -f "$lib")
  list=$out/runtime.txt
  nm -D -P "$lib" | awk '$1 ~ /^_Z/ {sub(/@.*/, "", $1); print $1}' | LC_ALL=C sort -u >"$list"
  title="C++ runtime ($lib)"
else
  [ -n "$list" ] || list=$out/machine.txt
  [ -s "$list" ] || "$here/real_symbols.sh" --whole-machine "$list"
fi
exec python3 "$here/compare_cxxfilt.py" --filt "$filt" --cxxfilt "$cxxfilt" --list "$list" \
  --out "$out" --title "$title" "${pass[@]}"
