#!/usr/bin/env bash
# Writes real C++ link names (those that start with _Z), one per line, as
# the dynamic symbol tables of this machine's libraries define them, with
# any @version suffix removed.
#
#   scripts/real_symbols.sh --machine OUT   every shared library under
#       /usr/lib, /lib, /usr/local/lib and /opt (each file once), plus the
#       static archives when --archives is given before OUT; sorted, unique
#   scripts/real_symbols.sh --bench OUT     the benchmark's list: the large
#       C++ libraries (LLVM, clang, the C++ runtime) in that order, each
#       symbol once, in the order first seen
#   scripts/real_symbols.sh --whole-machine OUT [FOLDER...]   every _Z name,
#       defined or not, of both symbol tables (nm -P and nm -D -P) of every
#       ELF file (shared objects, executables, objects) and static archive
#       under the folders (default /usr, /opt and the toolchains under
#       ~/.rustup and ~/.cargo); clone suffixes (.cold, .isra.0) kept;
#       sorted, unique
set -euo pipefail

usage() { echo "usage: $0 --machine [--archives] OUT | --bench OUT | --whole-machine OUT [FOLDER...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
mode=$1; shift
archives=0
if [ "$1" = --archives ]; then archives=1; shift; fi
if [ "$mode" = --whole-machine ]; then
  [ $# -ge 1 ] || usage
  out=$1; shift
  folders=("$@")
  [ ${#folders[@]} -gt 0 ] || folders=(/usr /opt "$HOME/.rustup" "$HOME/.cargo")
else
  [ $# -eq 1 ] || usage
  out=$1
fi
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The defined _Z names of nm's output on standard input.
z_names() { awk '{print $NF}' | sed 's/@.*//' | grep '^_Z' || true; }

case $mode in
--machine)
  # -type f leaves symbolic links out; readlink -f folds hard-linked and
  # aliased directories (/lib is often /usr/lib) to one path each.
  find /usr/lib /lib /usr/local/lib /opt -xdev -type f \( -name '*.so' -o -name '*.so.*' \) \
      -print0 2>/dev/null | xargs -0 -r readlink -f | sort -u >"$tmp/libs"
  # Each nm process writes a file of its own: lines of processes writing
  # one pipe side by side could interleave.
  mkdir "$tmp/nm"
  xargs -r -d '\n' -P "$jobs" -n 16 sh -c 'for f; do nm -D --defined-only "$f"; done >"$0/$$" 2>/dev/null; true' \
      "$tmp/nm" <"$tmp/libs"
  cat "$tmp"/nm/* | z_names >"$tmp/names"
  if [ $archives -eq 1 ]; then
    find /usr/lib /lib /usr/local/lib /opt -xdev -type f -name '*.a' -print0 2>/dev/null |
      xargs -0 -r readlink -f | sort -u >"$tmp/archives"
    # nm -P: "name type value size"; member headers end in ':'.
    mkdir "$tmp/ar"
    xargs -r -d '\n' -P "$jobs" -n 8 sh -c 'for f; do nm -P --defined-only "$f"; done >"$0/$$" 2>/dev/null; true' \
        "$tmp/ar" <"$tmp/archives"
    cat "$tmp"/ar/* | awk 'NF >= 2 && $1 ~ /^_Z/ {print $1}' >>"$tmp/names"
  fi
  LC_ALL=C sort -u "$tmp/names" >"$out"
  echo "$(wc -l <"$out") symbols from $(wc -l <"$tmp/libs") shared libraries" \
       "$([ $archives -eq 1 ] && echo "and $(wc -l <"$tmp/archives") archives")" >&2
  ;;
--whole-machine)
  python3 "$(dirname "$0")/elf_files.py" "${folders[@]}" >"$tmp/files"
  # nm -P: "name type [value size]"; an archive's member headers end in
  # ':'.  A file without a dynamic table makes nm -D complain: ignored.
  mkdir "$tmp/nm"
  xargs -r -d '\n' -P "$jobs" -n 16 sh -c 'for f; do nm -P "$f"; nm -D -P "$f"; done 2>/dev/null |
      awk '"'"'$1 ~ /^_Z/ {sub(/@.*/, "", $1); print $1}'"'"' | LC_ALL=C sort -u >"$(mktemp "$0/XXXXXX")"; true' \
      "$tmp/nm" <"$tmp/files"
  LC_ALL=C sort -m -u "$tmp"/nm/* >"$out"
  echo "$(wc -l <"$out") symbols from $(wc -l <"$tmp/files") ELF files and archives" >&2
  ;;
--bench)
  for lib in /usr/lib/x86_64-linux-gnu/libLLVM-14.so.1 /usr/lib/llvm-14/lib/libclang-cpp.so.14 \
             "$(g++ -print-file-name=libstdc++.so.6 2>/dev/null)"; do
    [ -f "$lib" ] || continue
    nm -D --defined-only "$lib" 2>/dev/null | z_names
  done | awk '!seen[$0]++' >"$out"
  echo "$(wc -l <"$out") symbols" >&2
  ;;
*) usage ;;
esac
