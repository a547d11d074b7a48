#!/usr/bin/env bash
# Installs the project into a temporary prefix, then builds and runs small
# consumers against the installed tree: a C program through pkg-config
# (linked with the shared library and, statically, with the archive; it
# checks TARVIX_VERSION_MAJOR against tarvix_version()), a C++ project and
# a C-only project through find_package(tarvix), each with the shared
# library and the archive, a Python script and `python -m tarvix` with the
# installed package (also installed once more with a Python folder of its
# own), and, where libbfd is installed, a C program linked with libbfd
# before this library that calls both.  Then the Python package built by
# pip into a fresh virtual environment, offline; a C project that adds the
# source tree as a subdirectory, and one through FetchContent, which build
# no tests and whose cmake --install installs nothing of libtarvix; a
# configure that asks for the tests without GoogleTest, which must say so;
# and the Debian packages of cpack -G DEB, listed, unpacked for a consumer
# to build against, and installed and removed by dpkg in a root of their
# own.  Exits non-zero at the first failure.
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
         man3/tarvix_demangle_alloc.3 man3/tarvix_free.3 man3/tarvix_demangle_scratch.3 man3/tarvix_version.3 \
         man3/tarvix_parse.3 man3/tarvix_parts_spans.3; do
  [ -f "$mandir/$f" ] || fail "$f is not in $mandir"
done
[ "$(readlink "$libdir/libtarvix.so")" = libtarvix.so.1 ] ||
  fail "libtarvix.so is not a link to libtarvix.so.1"
[ "$(readlink "$libdir/libtarvix.so.1")" = "libtarvix.so.$version" ] && [ -f "$libdir/libtarvix.so.$version" ] ||
  fail "libtarvix.so.1 is not a link to the file libtarvix.so.$version"
readelf -d "$libdir/libtarvix.so.1" | grep -q 'SONAME.*\[libtarvix\.so\.1\]' ||
  fail "libtarvix.so.1 has the wrong soname"
"$filt" --version >/dev/null ||
  fail "installed tarvix-filt --version"
[ "$("$filt" _RNvCs_5hello4rust)" = "hello[1]::rust" ] && [ "$("$filt" -i _RNvCs_5hello4rust)" = hello::rust ] ||
  fail "installed tarvix-filt on a Rust symbol"

if command -v man >/dev/null; then
  step "manual pages render without warnings"
  for page in man1/tarvix-filt.1 man3/cplus_demangle.3 man3/cplus_demangle_noret.3 \
              man3/tarvix_demangle.3 man3/tarvix_demangle_alloc.3 man3/tarvix_free.3 \
              man3/tarvix_demangle_scratch.3 man3/tarvix_version.3 man3/tarvix_parse.3 man3/tarvix_parts_get.3; do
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
for page in cplus_demangle tarvix_demangle tarvix_version tarvix_parse; do
  awk '/^\.EX$/ { b = ""; on = 1; next } /^\.EE$/ { if (b ~ /int main/) printf "%s", b; on = 0; next }
       on { b = b $0 "\n" }' "$src/man/$page.3" | sed 's/\\e/\\/g; s/\\-/-/g' >"$work/${page}_example.c"
done
x=i
for _ in 1 2 3 4 5 6; do x="6BA7${x}NzB_"; done
# Demangled, copied, empty, longer than the first buffer, fatal (short and
# long), and a text of billions of bytes.
args=(_ZN1A1fEv main "" "_Z300$(printf 'x%.0s' {1..300})v" _ZC1Ev "_Z1f$(printf '1a%.0s' {1..600})" "__0FBf$x")
for example in readme_example cplus_demangle_example tarvix_demangle_example tarvix_version_example \
               tarvix_parse_example; do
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

# Runs the Python consumer and `python -m tarvix` with the interpreter $1
# and PYTHONPATH $2 (none when empty); the package must come from under $3.
python_consumer() {
  local name=$1 python=$2 path=$3 under=$4
  logged "$name-run" env -u TARVIX_LIBRARY -u LD_LIBRARY_PATH ${path:+PYTHONPATH="$path"} \
    "$python" "$here/consumer.py" "$under" "$version"
  out=$(env -u TARVIX_LIBRARY -u LD_LIBRARY_PATH ${path:+PYTHONPATH="$path"} "$python" -m tarvix -p \
    _Z1fIiEvT_ 2>&1) || fail "$name: python -m tarvix: $out"
  [ "$out" = "f<int>" ] || fail "$name: python -m tarvix -p _Z1fIiEvT_ printed \"$out\""
  out=$(echo "x _ZN1A1fEv y" | env -u TARVIX_LIBRARY -u LD_LIBRARY_PATH ${path:+PYTHONPATH="$path"} \
    "$python" -m tarvix 2>&1) || fail "$name: python -m tarvix on standard input: $out"
  [ "$out" = "x A::f() y" ] || fail "$name: python -m tarvix on standard input printed \"$out\""
}

if command -v python3 >/dev/null; then
  step "Python package installed, and again with a Python folder of its own"
  pydir=$(dirname "$(dirname "$(installed tarvix/__init__.py)")")
  python_consumer python python3 "$pydir" "$prefix"
  # The package's folder is absolute and apart from the prefix, which is
  # given only now: its way to the library is made at install time.
  logged python-own-configure cmake -S "$src" -B "$work/build" -DTARVIX_INSTALL_PYTHONDIR="$work/own-python"
  logged python-own-install cmake --install "$work/build" --prefix "$work/prefix-own" --component Runtime
  python_consumer python-own python3 "$work/own-python" "$work/own-python"
else
  step "python3 not found: the Python package not checked"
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

if command -v python3 >/dev/null && python3 -c 'import ensurepip, venv' 2>/dev/null; then
  step "pip install of the package into a fresh virtual environment, offline"
  logged venv python3 -m venv "$work/venv"
  # pip builds the wheel with the backend of pyproject.toml, which builds
  # the library with CMake; nothing is downloaded.
  logged pip env -u TARVIX_BUILD_DIR CMAKE_BUILD_PARALLEL_LEVEL="$jobs" PIP_NO_INDEX=1 \
    "$work/venv/bin/python" -m pip install --no-build-isolation --no-index "$src"
  [ -f "$(ls -d "$work"/venv/lib/python3*/site-packages/tarvix)/libtarvix.so.1" ] ||
    fail "the pip-installed package holds no libtarvix.so.1"
  python_consumer venv "$work/venv/bin/python" "" "$work/venv"
else
  step "python3 with venv not found: the pip install not checked"
fi

# A project that adds the tree builds no tests, and its cmake --install
# installs its own program alone.
for how in add_subdirectory FetchContent; do
  step "$how consumer in C, without the tests, installing nothing of libtarvix"
  dir=$work/subdir-$how
  logged "$how-configure" cmake -S "$here/subdir" -B "$dir" -DTARVIX_SOURCE_DIR="$src" \
    -DTARVIX_FETCH="$([ "$how" = FetchContent ] && echo ON || echo OFF)" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  logged "$how-build" cmake --build "$dir" -j "$jobs" --target consumer_static
  logged "$how-run" "$dir/consumer_static"
  logged "$how-install" cmake --install "$dir" --prefix "$dir/prefix"
  files=$(cd "$dir/prefix" && find . ! -type d | sort | paste -sd ' ')
  [ "$files" = "./bin/consumer_static" ] || fail "$how: cmake --install installed $files"
done

step "tests asked for without GoogleTest"
if cmake -S "$src" -B "$work/no-gtest" -DTARVIX_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$work/no-gtest.log" 2>&1; then
  fail "configure with the tests and without GoogleTest succeeded"
fi
grep -q "The tests need GoogleTest" "$work/no-gtest.log" ||
  { cat "$work/no-gtest.log" >&2; fail "no clear message when GoogleTest is missing"; }

# The Debian packages, made in a build for the prefix /usr.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  step "Debian packages"
  deb=$work/build-deb
  logged deb-configure cmake -S "$src" -B "$deb" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTARVIX_TESTS=OFF "$@"
  logged deb-build cmake --build "$deb" -j "$jobs"
  logged deb-cpack sh -c "cd '$deb' && cpack -G DEB"
  runtime=$(ls "$deb"/libtarvix1_"$version"_*.deb) || fail "no runtime package"
  dev=$(ls "$deb"/libtarvix-dev_"$version"_*.deb) || fail "no development package"
  # Each package: its control fields and files, in the log; the files it
  # must hold (patterns of grep -E) checked.
  check_package() {
    local pkg=$1; shift
    dpkg-deb -I "$pkg" >"$work/$(basename "$pkg").info"
    dpkg-deb -c "$pkg" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/$(basename "$pkg").files"
    for want in "$@"; do
      grep -Eq "$want" "$work/$(basename "$pkg").files" || fail "$(basename "$pkg") holds no $want"
    done
    step "  $(basename "$pkg"): $(grep -c -v '/$' "$work/$(basename "$pkg").files") files;" \
      "$(sed -n 's/^ Depends: //p' "$work/$(basename "$pkg").info")"
  }
  check_package "$runtime" "^/usr/lib/[^/]*/?libtarvix\.so\.1\.[0-9.]+$" "^/usr/lib/[^/]*/?libtarvix\.so\.1$" \
    "^/usr/bin/tarvix-filt$" "^/usr/share/man/man1/tarvix-filt\.1$" "/tarvix/__init__\.py$"
  check_package "$dev" "^/usr/include/tarvix\.h$" "libtarvix\.so$" "libtarvix\.a$" "pkgconfig/tarvix\.pc$" \
    "cmake/tarvix/tarvixConfig\.cmake$" "man3/tarvix_demangle\.3$" "man3/tarvix_version\.3$"
  grep -q '^ Depends: .*libc6' "$work/$(basename "$runtime").info" ||
    fail "the runtime package has no dependencies from dpkg-shlibdeps"
  grep -q "^ Depends: libtarvix1 (= $version)" "$work/$(basename "$dev").info" ||
    fail "the development package does not depend on the runtime one"
  if [ -d /usr/lib/python3/dist-packages ]; then
    grep -qx /usr/lib/python3/dist-packages/tarvix/__init__.py "$work/$(basename "$runtime").files" ||
      fail "the Python package is not where Debian's python reads"
  fi

  # Unpacked into a folder, the packages serve a consumer as installed ones do.
  step "a consumer built against the unpacked packages"
  root=$work/deb-root
  dpkg-deb -x "$runtime" "$root"
  dpkg-deb -x "$dev" "$root"
  deblib=$(dirname "$(find "$root/usr/lib" -name libtarvix.so.1)")
  # shellcheck disable=SC2046
  logged deb-cc "$cc" -o "$work/deb_consumer" "$here/consumer.c" \
    $(PKG_CONFIG_PATH="$deblib/pkgconfig" pkg-config --cflags --libs tarvix)
  logged deb-run env LD_LIBRARY_PATH="$deblib" "$work/deb_consumer"
  logged deb-cmake-configure cmake -S "$here/cmake_c" -B "$work/deb-cmake" -DCMAKE_PREFIX_PATH="$root/usr"
  logged deb-cmake-build cmake --build "$work/deb-cmake" -j "$jobs"
  logged deb-cmake-run env LD_LIBRARY_PATH="$deblib" "$work/deb-cmake/consumer_shared"
  if command -v python3 >/dev/null; then
    python_consumer deb-python python3 "$(dirname "$(dirname "$(find "$root" -path '*/tarvix/__init__.py')")")" "$root"
  fi

  # dpkg -i and dpkg -r, into a root of their own: the machine's packages
  # and files stay as they are.  Its database starts as a copy of the
  # machine's, so the dependencies are checked against what is installed;
  # the maintainer scripts run outside the root, with an ldconfig that only
  # notes that it was called.
  if [ "$(id -u)" -eq 0 ] && [ -f /var/lib/dpkg/status ]; then
    step "dpkg -i and dpkg -r of both packages in a root of their own"
    droot=$work/dpkg-root
    mkdir -p "$droot/var/lib/dpkg/info" "$droot/var/lib/dpkg/updates" "$droot/var/lib/dpkg/triggers" "$work/stub"
    cp /var/lib/dpkg/status "$droot/var/lib/dpkg/status"
    : >"$droot/var/lib/dpkg/available"
    # Empty file lists of the packages installed, which dpkg reads.
    dpkg-query -W -f '${binary:Package}\n' | while read -r p; do : >"$droot/var/lib/dpkg/info/$p.list"; done
    printf '#!/bin/sh\necho ldconfig >>"$DPKG_ROOT/ldconfig.log"\n' >"$work/stub/ldconfig"
    chmod +x "$work/stub/ldconfig"
    logged dpkg-install env PATH="$work/stub:$PATH" dpkg --root="$droot" --force-script-chrootless -i "$runtime" "$dev"
    for p in libtarvix1 libtarvix-dev; do
      [ "$(dpkg-query --root="$droot" -W -f '${Status}' "$p")" = "install ok installed" ] ||
        fail "dpkg -i did not install $p"
    done
    [ -s "$droot/ldconfig.log" ] || fail "installing the runtime package did not run ldconfig"
    [ -x "$droot/usr/bin/tarvix-filt" ] || fail "dpkg -i did not install tarvix-filt"
    logged dpkg-remove env PATH="$work/stub:$PATH" dpkg --root="$droot" --force-script-chrootless -r libtarvix-dev libtarvix1
    [ -z "$(find "$droot/usr" ! -type d 2>/dev/null)" ] || fail "dpkg -r left $(find "$droot/usr" ! -type d)"
  else
    step "not root: dpkg -i not tried"
  fi
else
  step "cpack, dpkg-deb or dpkg-shlibdeps not found: the Debian packages not checked"
fi

step "passed"
