#!/usr/bin/env bash
# Installs the project into a temporary prefix, then builds and runs small
# consumers against the installed tree: a C program through pkg-config
# (linked with the shared library and, statically, with the archive), a
# C++ project and a C-only project through find_package(tarvix), each with
# the shared library and the archive, a Python script with the installed
# module, and, where libbfd is installed, a C program linked with libbfd
# before this library that calls both.  Then a C project that adds the
# source tree as a subdirectory, which builds no tests, and a configure
# that asks for the tests without GoogleTest, which must say so.  Exits
# non-zero at the first failure.
#
# Usage: tests/install/run.sh [extra cmake configure arguments...]
# Environment: CC (default cc), JOBS (default 8), TARVIX_KEEP=1 keeps the
# temporary directory.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
here=$src/tests/install
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvix-install.XXXXXX")
if [ "${TARVIX_KEEP:-0}" = 1 ]; then
  echo "install test: keeping $work"
else
  trap 'rm -rf "$work"' EXIT
fi
cc=${CC:-cc}
jobs=${JOBS:-8}
prefix=$work/prefix

fail() { echo "install test: FAILED: $*" >&2; exit 1; }
step() { echo "install test: $*"; }
# Runs a command with its output in a log that is shown only on failure.
logged() {
  local log=$work/$1.log; shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "$*"; }
}
# The dynamic libraries a binary needs, one a line.
needed() { readelf -d "$1" 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
# Whether a binary needs libtarvix.so.1.  (No early-closing pipes here:
# under pipefail they could fail at random.)
uses_shared() { grep -qx libtarvix.so.1 <<<"$(needed "$1")"; }

step "configure, build and install into $prefix"
logged configure cmake -S "$src" -B "$work/build" -DTARVIX_TESTS=OFF "$@"
logged build cmake --build "$work/build" -j "$jobs"
# The prefix is given only now, so nothing installed may depend on the one
# the build was configured with.
logged install cmake --install "$work/build" --prefix "$prefix"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/build/CMakeCache.txt")
manifest=$work/build/install_manifest.txt
# The installed path that ends in the given one; fails when there is none.
installed() {
  local f
  f=$(grep -m1 -- "/$1\$" "$manifest") || fail "$1 was not installed"
  [ -e "$f" ] || fail "$f is in the install manifest but missing"
  echo "$f"
}

step "installed files"
for f in tarvix.h libtarvix.a libtarvix.so cmake/tarvix/tarvixConfig.cmake \
         cmake/tarvix/tarvixConfigVersion.cmake cmake/tarvix/tarvixTargets.cmake; do
  installed "$f" >/dev/null
done
libdir=$(dirname "$(installed libtarvix.so.1)")
mandir=$(dirname "$(dirname "$(installed man1/tarvix-filt.1)")")
filt=$(installed bin/tarvix-filt)
[ -f "$libdir/pkgconfig/tarvix.pc" ] || fail "tarvix.pc is not in $libdir/pkgconfig"
for f in man3/cplus_demangle.3 man3/cplus_demangle_noret.3 man3/tarvix_demangle.3 \
         man3/tarvix_demangle_alloc.3 man3/tarvix_free.3; do
  [ -f "$mandir/$f" ] || fail "$f is not in $mandir"
done
[ "$(readlink "$libdir/libtarvix.so")" = libtarvix.so.1 ] ||
  fail "libtarvix.so is not a link to libtarvix.so.1"
readelf -d "$libdir/libtarvix.so.1" | grep -q 'SONAME.*\[libtarvix\.so\.1\]' ||
  fail "libtarvix.so.1 has the wrong soname"
"$filt" --version >/dev/null ||
  fail "installed tarvix-filt --version"
[ "$("$filt" _RNvCs_5hello4rust)" = "hello[1]::rust" ] && [ "$("$filt" -i _RNvCs_5hello4rust)" = hello::rust ] ||
  fail "installed tarvix-filt on a Rust symbol"

if command -v man >/dev/null; then
  step "manual pages render without warnings"
  for page in man1/tarvix-filt.1 man3/cplus_demangle.3 man3/cplus_demangle_noret.3 \
              man3/tarvix_demangle.3 man3/tarvix_demangle_alloc.3 man3/tarvix_free.3; do
    out=$(cd "$mandir" && MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
      fail "man -l $page"
    [ -z "$out" ] || fail "man -l $page warns: $out"
  done
  out=$(cd "$mandir" && MANWIDTH=80 man -l man3/cplus_demangle_noret.3 2>/dev/null) || true
  grep -q 'cplus_demangle_noret()' <<<"$out" ||
    fail "cplus_demangle_noret.3 does not lead to its page"
  out=$(cd "$mandir" && MANWIDTH=80 man -l man3/tarvix_free.3 2>/dev/null) || true
  grep -q 'tarvix_demangle_alloc()' <<<"$out" ||
    fail "tarvix_free.3 does not lead to its page"
else
  step "man not found: manual pages not checked"
fi

step "pkg-config consumer"
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion tarvix)" = "$version" ] ||
  fail "pkg-config gives version $(pkg-config --modversion tarvix), not $version"
# shellcheck disable=SC2046
logged cc-shared "$cc" -o "$work/c_shared" "$here/consumer.c" \
  $(pkg-config --cflags --libs tarvix)
uses_shared "$work/c_shared" ||
  fail "the pkg-config consumer does not use libtarvix.so.1"
logged run-c-shared env LD_LIBRARY_PATH="$libdir" "$work/c_shared"
# shellcheck disable=SC2046
logged cc-static "$cc" -static -o "$work/c_static" "$here/consumer.c" \
  $(pkg-config --static --cflags --libs tarvix)
[ -z "$(needed "$work/c_static")" ] || fail "the static consumer needs shared libraries"
logged run-c-static "$work/c_static"

# Builds the CMake project in tests/install/$1 against the prefix and runs
# its consumer_shared and consumer_static.
cmake_consumer() {
  local dir=$work/consumer-$1
  logged "$1-configure" cmake -S "$here/$1" -B "$dir" -DCMAKE_PREFIX_PATH="$prefix"
  logged "$1-build" cmake --build "$dir" -j "$jobs"
  uses_shared "$dir/consumer_shared" || fail "$1: consumer_shared does not use libtarvix.so.1"
  ! uses_shared "$dir/consumer_static" || fail "$1: consumer_static uses the shared library"
  # The imported target's location alone must let the program find the library.
  logged "$1-run-shared" env -u LD_LIBRARY_PATH "$dir/consumer_shared"
  logged "$1-run-static" "$dir/consumer_static"
}

step "the examples of the README and the manual page under AddressSanitizer"
# The C programs (the blocks that hold "int main") of both documents, the
# manual page's with its roff escapes undone.
awk '/^```c$/ { b = ""; on = 1; next } /^```$/ { if (on && b ~ /int main/) printf "%s", b; on = 0; next }
     on { b = b $0 "\n" }' "$src/README.md" >"$work/readme_example.c"
for page in cplus_demangle tarvix_demangle; do
  awk '/^\.EX$/ { b = ""; on = 1; next } /^\.EE$/ { if (b ~ /int main/) printf "%s", b; on = 0; next }
       on { b = b $0 "\n" }' "$src/man/$page.3" | sed 's/\\e/\\/g; s/\\-/-/g' >"$work/${page}_example.c"
done
x=i
for _ in 1 2 3 4 5 6; do x="6BA7${x}NzB_"; done
# Demangled, copied, empty, longer than the first buffer, fatal (short and
# long), and a text of billions of bytes.
args=(_ZN1A1fEv main "" "_Z300$(printf 'x%.0s' {1..300})v" _ZC1Ev "_Z1f$(printf '1a%.0s' {1..600})" "__0FBf$x")
for example in readme_example cplus_demangle_example tarvix_demangle_example; do
  # shellcheck disable=SC2046
  logged "cc-$example" "$cc" -fsanitize=address,undefined -fno-sanitize-recover=all -o "$work/$example" \
    "$work/$example.c" $(pkg-config --cflags --libs tarvix)
  logged "run-$example" env LD_LIBRARY_PATH="$libdir" "$work/$example" "${args[@]}"
done
grep -qx '1 _ZC1Ev' "$work/run-cplus_demangle_example.log" ||
  fail "the manual page's example does not print the fatal symbol copied"
grep -qx "0 1 std::vector<int, std::allocator<int> >" <<<"$(env LD_LIBRARY_PATH="$libdir" \
    "$work/tarvix_demangle_example" St6vectorIiSaIiEE)" ||
  fail "tarvix_demangle(3)'s example does not demangle a long type"

step "find_package consumer in C++"
cmake_consumer cmake
step "find_package consumer in C alone"
cmake_consumer cmake_c

if command -v python3 >/dev/null; then
  step "Python script with the installed module"
  pymodule=$(installed tarvix.py)
  logged python-run env -u TARVIX_LIBRARY -u LD_LIBRARY_PATH PYTHONPATH="$(dirname "$pymodule")" \
    python3 "$here/consumer.py" "$prefix"
else
  step "python3 not found: the Python module not checked"
fi

# libbfd exports a cplus_demangle of its own; linked first, its calls keep
# it, and this library is reached by the prefixed names.
libbfd=$(ls /usr/lib/*/libbfd-*.so /usr/lib/libbfd-*.so /usr/lib64/libbfd-*.so 2>/dev/null | head -n 1 || true)
if [ -n "$libbfd" ]; then
  step "libbfd ($libbfd) linked before this library"
  # shellcheck disable=SC2046
  logged cc-bfd "$cc" -o "$work/bfd_consumer" "$here/bfd_consumer.c" "$libbfd" $(pkg-config --cflags --libs tarvix)
  order=$(needed "$work/bfd_consumer" | grep -n -e '^libbfd' -e '^libtarvix' | cut -d: -f2 | paste -sd ' ')
  [ "$order" = "$(basename "$libbfd") libtarvix.so.1" ] ||
    fail "the libbfd consumer needs \"$order\", not libbfd first"
  logged run-bfd env LD_LIBRARY_PATH="$libdir" "$work/bfd_consumer"
else
  step "libbfd not found: the program linked with it skipped"
fi

step "add_subdirectory consumer in C, without the tests"
logged subdir-configure cmake -S "$here/subdir" -B "$work/subdir" -DTARVIX_SOURCE_DIR="$src" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
logged subdir-build cmake --build "$work/subdir" -j "$jobs" --target consumer_static
logged subdir-run "$work/subdir/consumer_static"

step "tests asked for without GoogleTest"
if cmake -S "$src" -B "$work/no-gtest" -DTARVIX_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$work/no-gtest.log" 2>&1; then
  fail "configure with the tests and without GoogleTest succeeded"
fi
grep -q "The tests need GoogleTest" "$work/no-gtest.log" ||
  { cat "$work/no-gtest.log" >&2; fail "no clear message when GoogleTest is missing"; }

step "passed"
