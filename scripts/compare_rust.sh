#!/usr/bin/env bash
# Compares this library's Rust demanglings with c++filt's over every Rust
# symbol of this machine (see compare_rust.py for what is set aside as
# style), and times both filters over the v0 list.
#
#   scripts/compare_rust.sh [--filt TARVIX_FILT] [--cxxfilt C++FILT]
#       [--out DIR] [FOLDER...]
#
#   --filt     the filter to measure (default build/tarvix-filt)
#   --out      where the lists, figures and differences go (default
#              /work/cmp/rust); the lists are gathered again only when
#              DIR/v0.txt or DIR/legacy.txt is missing
#   FOLDER     where the ELF files and archives are looked for (default
#              /usr, /opt and the toolchains under ~/.rustup and ~/.cargo)
#
# The lists: every name of both symbol tables (nm -P and nm -D -P) of
# every ELF file and archive, defined or not, with any @version removed:
# v0.txt the names beginning "_R", legacy.txt the "_ZN" names whose path
# ends in the component "17h" + 16 hex digits; sorted, unique.
#
# Exits 77 (skipped) when c++filt or python3 is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
filt=$here/../build/tarvix-filt
cxxfilt=c++filt
out=/work/cmp/rust
folders=()
while [ $# -gt 0 ]; do
  case $1 in
  --filt) filt=$2; shift 2 ;;
  --cxxfilt) cxxfilt=$2; shift 2 ;;
  --out) out=$2; shift 2 ;;
  -*) echo "$0: unknown argument $1" >&2; exit 2 ;;
  *) folders+=("$1"); shift ;;
  esac
done
[ ${#folders[@]} -gt 0 ] || folders=(/usr /opt "$HOME/.rustup" "$HOME/.cargo")
skip() { echo "$0: skipped: $*" >&2; exit 77; }
command -v "$cxxfilt" >/dev/null 2>&1 || skip "$cxxfilt not found"
command -v python3 >/dev/null 2>&1 || skip "python3 not found"
mkdir -p "$out"

if [ ! -s "$out/v0.txt" ] || [ ! -s "$out/legacy.txt" ]; then
  jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  python3 "$here/elf_files.py" "${folders[@]}" >"$tmp/files"
  # nm -P: "name type [value size]"; an archive's member headers end in
  # ':'.  A file without a dynamic table makes nm -D complain: ignored.
  mkdir "$tmp/nm"
  xargs -r -d '\n' -P "$jobs" -n 16 sh -c 'for f; do nm -P "$f"; nm -D -P "$f"; done 2>/dev/null |
      awk '"'"'$1 ~ /^_R|^_ZN/ {sub(/@.*/, "", $1); print $1}'"'"' | LC_ALL=C sort -u >"$(mktemp "$0/XXXXXX")"; true' \
      "$tmp/nm" <"$tmp/files"
  LC_ALL=C sort -m -u "$tmp"/nm/* >"$tmp/all"
  grep '^_R' "$tmp/all" >"$out/v0.txt" || true
  grep -E '^_ZN.*17h[0-9a-f]{16}E' "$tmp/all" >"$out/legacy.txt" || true
  echo "$(wc -l <"$out/v0.txt") v0 and $(wc -l <"$out/legacy.txt") legacy symbols from" \
       "$(wc -l <"$tmp/files") ELF files and archives" >&2
fi

python3 "$here/compare_rust.py" --filt "$filt" --cxxfilt "$cxxfilt" --out "$out" "$out/v0.txt" "$out/legacy.txt"
