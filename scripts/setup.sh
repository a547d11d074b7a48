#!/usr/bin/env bash
# Installs what building and testing need, when it is missing: first says
# what is missing, then installs it with apt-get (as root), or stops.
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
command -v clang++ >/dev/null || need+=(clang)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v python3 >/dev/null || need+=(python3)
command -v readelf >/dev/null || need+=(binutils)
command -v man >/dev/null || need+=(man-db)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
python3 -c 'import ensurepip, venv' 2>/dev/null || need+=(python3-venv)
command -v valgrind >/dev/null || need+=(valgrind)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)

[ ${#need[@]} -eq 0 ] && exit 0
echo "setup: missing: ${need[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: not root, so not installing them; install these packages first: ${need[*]}" >&2
  exit 1
fi
echo "setup: installing them with apt-get"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${need[@]}" >/dev/null
