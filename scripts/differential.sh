#!/usr/bin/env bash
# Compares two builds of the library byte for byte: every status, every
# buffer and everything written to standard error, through both exports at
# several buffer sizes, on
#   cases    the symbol column of every case file (tests/cases/*.cases of
#            this tree and of the new build's source, when known),
#   machine  every _Z symbol of the shared libraries (nm -D) and static
#            archives (nm -P) under /usr/lib, /lib, /usr/local/lib, /opt,
#   deep     generated deep and wide inputs (scripts/differential/inputs.py),
#   fuzz     a differential libFuzzer run of the two builds over mutated
#            inputs of up to 4096 bytes, seeded with the cases, a sample of
#            the machine's symbols and of the deep inputs; then its corpus
#            through the comparison again.
# A difference is ALLOWED only where the reference refused the input and
# the reference's own source built with its bounds raised (the nesting,
# tables, text and node bounds of whichever Itanium engine it holds, the
# closure parameters, a 200 MiB stack budget, a far higher heap limit)
# gives exactly what the new build gives.  Where both builds end a call
# with the same fatal error the buffer holds no defined text: other
# contents there are counted as fatal-buffer and listed, and fail only
# with --strict-fatal.  Any other difference fails.
#
# usage: scripts/differential.sh [options] REF NEW
#        scripts/differential.sh [options] --self-test REF
# REF and NEW: a revision of this repository, a source tree, or a built
# libtarvix.so.1 (its source, for the raised-bounds build and the fuzzer's
# coverage, is the one its CMakeCache.txt names, built with the same
# engine switch).
#
# options:
#   --work DIR          builds, inputs and logs (default build-differential)
#   --jobs N            processes at once (default the smaller of 8 and nproc)
#   --sets LIST         comma-separated sets to run (default cases,machine,deep,fuzz)
#   --symbols FILE      the machine's symbols, one a line, instead of reading them anew
#   --fuzz-runs N       fuzz inputs in all, over the jobs (default 10000000)
#   --fuzz-seconds N    the fuzz stage's time limit (default 3600)
#   --fuzz-max-len N    the longest fuzz input, in bytes (default 4096)
#   --raised-src DIR    the reference's source, when REF is a library without one
#   --show N            differing inputs printed per set (default 20)
#   --strict-fatal      buffers after the same fatal error must agree too
#   --keep-going        the fuzz run goes on past differences (keeping the
#                       first 1000 of each job) instead of stopping each job
#                       at its first
# --self-test checks the harness itself: REF against a fresh build of its
# own source (nothing may differ), against the raised-bounds build (only
# ALLOWED differences), and against a build with three deliberate changes
# (each must be found): a word of the Itanium engine REF uses, a fatal
# message of that engine, and an operator's text of vorn1.
# Exit status: 0 when nothing differs, 1 when something does, 2 on an error.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
tools=$here/differential

work=$repo/build-differential
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
sets=cases,machine,deep,fuzz
symbols=""
fuzz_runs=10000000
fuzz_seconds=3600
fuzz_max_len=4096
raised_src=""
show=20
self_test=0
keep_going=0
strict_fatal=0
while [ $# -gt 0 ]; do
  case $1 in
  --work) work=$2; shift 2 ;;
  --jobs) jobs=$2; shift 2 ;;
  --sets) sets=$2; shift 2 ;;
  --symbols) symbols=$(readlink -f "$2"); shift 2 ;;
  --fuzz-runs) fuzz_runs=$2; shift 2 ;;
  --fuzz-seconds) fuzz_seconds=$2; shift 2 ;;
  --fuzz-max-len) fuzz_max_len=$2; shift 2 ;;
  --raised-src) raised_src=$(readlink -f "$2"); shift 2 ;;
  --show) show=$2; shift 2 ;;
  --self-test) self_test=1; shift ;;
  --keep-going) keep_going=1; shift ;;
  --strict-fatal) strict_fatal=1; shift ;;
  -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  --) shift; break ;;
  -*) echo "differential: unknown option $1" >&2; exit 2 ;;
  *) break ;;
  esac
done
if [ $self_test -eq 1 ]; then [ $# -eq 1 ] || { echo "usage: $0 --self-test REF" >&2; exit 2; }
else [ $# -eq 2 ] || { echo "usage: $0 [options] REF NEW (see --help)" >&2; exit 2; }; fi
case $jobs in ''|*[!0-9]*|0) echo "differential: --jobs wants a positive number" >&2; exit 2 ;; esac

mkdir -p "$work"
work=$(readlink -f "$work")
say() { echo "differential: $*" >&2; }
die() { say "$*"; exit 2; }

# ------------------------------------------------------------------ builds

# Runs a build step quietly; on failure shows its log and stops.
quiet() {
  local log=$1; shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "failed: $* (log: $log)"
  fi
}

# forget_other_source SRC OUT: empties OUT when it was built from another
# source than SRC.
forget_other_source() {
  local cache=$2/CMakeCache.txt
  if [ -f "$cache" ] && [ "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")" != "$(readlink -f "$1")" ]; then
    rm -rf "$2"
  fi
}

# switch_of CACHE: the configure argument that selects the Itanium engine
# on nodes when the CMakeCache.txt CACHE has it on, else nothing (where the
# engine on nodes is the only one, the option is gone and never on).
switch_of() {
  [ -n "$1" ] && [ -f "$1" ] && grep -q '^TARVIX_ITANIUM_NODES:BOOL=ON$' "$1" && echo -DTARVIX_ITANIUM_NODES=ON
  return 0
}

# build_plain SRC OUT [SWITCH]: the shared library as CMake builds it, with
# the engine switch SWITCH (from switch_of) when given.
build_plain() {
  local src=$1 out=$2 switch=${3:-}
  [ -f "$out/CMakeCache.txt" ] && [ "$(switch_of "$out/CMakeCache.txt")" != "$switch" ] && rm -rf "$out"
  forget_other_source "$src" "$out"
  if [ ! -f "$out/libtarvix.so.1" ] || [ -n "$(find "$src/lnk" "$src/include" -newer "$out/libtarvix.so.1" -print -quit)" ]; then
    say "building $src into $out${switch:+ ($switch)}"
    quiet "$out.log" cmake -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=Release -DTARVIX_TESTS=OFF $switch
    quiet "$out.log" cmake --build "$out" -j "$jobs" --target tarvix
  fi
  [ -f "$out/libtarvix.so.1" ] || die "no libtarvix.so.1 in $out"
}

# build_coverage SRC OUT [CACHE]: the same code with libFuzzer's coverage
# instrumentation, linked into a shared library from the archive (the
# instrumented objects need symbols that only the fuzzer provides).  With
# CACHE, the CMakeCache.txt of the build compared, its engine switch too.
build_coverage() {
  local src=$1 out=$2 switch
  switch=$(switch_of "${3:-}")
  [ -f "$out/CMakeCache.txt" ] && [ "$(switch_of "$out/CMakeCache.txt")" != "$switch" ] && rm -rf "$out"
  forget_other_source "$src" "$out"
  if [ ! -f "$out/libtarvix-cov.so" ] || [ -n "$(find "$src/lnk" "$src/include" -newer "$out/libtarvix-cov.so" -print -quit)" ]; then
    say "building $src with coverage into $out"
    quiet "$out.log" env CC=clang CXX=clang++ cmake -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=Release -DTARVIX_TESTS=OFF $switch \
      -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
    quiet "$out.log" cmake --build "$out" -j "$jobs" --target tarvix_static
    local archive map=()
    archive=$(find "$out" -maxdepth 1 -name 'libtarvix*.a' | head -n 1)
    [ -n "$archive" ] || die "no archive in $out"
    [ -f "$src/lnk/libtarvix.map" ] && map=("-Wl,--version-script=$src/lnk/libtarvix.map")
    quiet "$out.log" clang++ -shared -o "$out/libtarvix-cov.so" -Wl,--whole-archive "$archive" \
      -Wl,--no-whole-archive "${map[@]}" -pthread
  fi
}

# copy_source SRC DST: the source files of a tree, without builds or git.
copy_source() {
  rm -rf "$2"
  mkdir -p "$2"
  (cd "$1" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -xf - -C "$2"
}

# resolve NAME ARG: sets NAME_so (the library to compare), NAME_src (its
# source, or empty) and NAME_switch (its engine switch, from switch_of).
resolve() {
  local name=$1 arg=$2 so="" src="" cache="" commit
  if [ -f "$arg" ]; then
    so=$(readlink -f "$arg")
    cache=$(dirname "$so")/CMakeCache.txt
    [ -f "$cache" ] && src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
    [ -n "$src" ] && [ ! -d "$src/lnk" ] && src=""
  elif [ -d "$arg" ] && [ -f "$arg/CMakeLists.txt" ] && [ -d "$arg/lnk" ]; then
    src=$(readlink -f "$arg")
  elif commit=$(git -C "$repo" rev-parse -q --verify "$arg^{commit}"); then
    src=$work/src-$name
    # Exported once per commit, so that its build is kept between runs.
    if [ "$(cat "$src/.commit" 2>/dev/null)" != "$commit" ]; then
      rm -rf "$src"
      mkdir -p "$src"
      git -C "$repo" archive "$commit" | tar -x -C "$src"
      echo "$commit" >"$src/.commit"
    fi
  else
    die "$arg is neither a library, a source tree nor a revision of $repo"
  fi
  if [ -z "$so" ]; then
    build_plain "$src" "$work/$name-build"
    so=$work/$name-build/libtarvix.so.1
  fi
  printf -v "${name}_so" %s "$so"
  printf -v "${name}_src" %s "$src"
  printf -v "${name}_switch" %s "$(switch_of "$cache")"
}

# raise FILE NAME FACTOR [optional]: the constant NAME declared in FILE
# ("const" or "constexpr", a type, "NAME = value;") becomes FACTOR times
# its value.  A bound that is not there stops the harness, unless it is
# optional (a bound some revisions have).
raise() {
  local f=$1 name=$2 factor=$3 decl
  decl="((const|constexpr) [a-z_0-9]+ $name = )([^;]*);"
  if ! grep -Eq "$decl" "$f"; then
    [ "${4:-}" = optional ] && return 0
    die "no bound $name in $f: the harness must learn its new form"
  fi
  sed -i -E "s/$decl/\\1$factor * (\\3);/" "$f"
}

# make_raised SRC DST: the source SRC with its own bounds raised: those of
# the text-building Itanium engine (lnk/dem_lib_gnu3.h, in revisions
# before the engine on nodes replaced it) and of the engine on nodes
# (lnk/itanium/), whichever it holds, the stack budget both take
# (200 MiB; the comparison runs on a stack of 512 MiB) and the heap limit
# of the class-based demanglers (vorn0's text bound is that limit as an
# int, so it stays below 2 GiB).
make_raised() {
  copy_source "$1" "$2"
  local l=$2/lnk engines=0
  if [ -f "$l/dem_lib_gnu3.h" ]; then
    raise "$l/dem_lib_gnu3.h" max_nesting 16
    raise "$l/dem_lib_gnu3.h" table_size 16
    raise "$l/dem_lib_gnu3.h" text_budget 16
    raise "$l/dem_lib_gnu3.h" max_declared_params 16
    engines=$((engines + 1))
  fi
  if [ -f "$l/itanium/itanium_private.h" ]; then
    raise "$l/itanium/itanium.h" max_text 4
    raise "$l/itanium/itanium_private.h" max_depth 16
    raise "$l/itanium/itanium_private.h" nodes_per_byte 16
    raise "$l/itanium/itanium_private.h" node_slack 16
    raise "$l/itanium/itanium_private.h" max_declared_params 16
    raise "$l/itanium/itanium_private.h" max_candidates 16 optional
    # Fields sized from those bounds may grow the node past its usual size.
    sed -i -E 's/^static_assert\(sizeof\(node\) <= [0-9]+,/static_assert(sizeof(node) <= 4096,/' "$l/itanium/itanium_private.h"
    engines=$((engines + 1))
  fi
  [ $engines -gt 0 ] || die "$1 holds no Itanium engine the harness knows"
  raise "$l/dem_stack.h" max_stack 214
  raise "$l/dem_lib_cplus.cpp" max_text_heap 7
}

build_tools() {
  local cxx=(-O2 -g -std=c++17 -Wall -Wextra -I"$tools")
  if [ ! -x "$work/compare" ] || [ "$tools/compare.cpp" -nt "$work/compare" ] || [ "$tools/diff_core.h" -nt "$work/compare" ]; then
    quiet "$work/tools.log" g++ "${cxx[@]}" "$tools/compare.cpp" -o "$work/compare" -ldl -pthread
  fi
  if [[ ,$sets, == *,fuzz,* ]] &&
     { [ ! -x "$work/fuzz_diff" ] || [ "$tools/fuzz_diff.cpp" -nt "$work/fuzz_diff" ] || [ "$tools/diff_core.h" -nt "$work/fuzz_diff" ]; }; then
    local rt
    rt=$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer_no_main-x86_64.a
    [ -f "$rt" ] || die "libFuzzer's library without main is missing: $rt"
    quiet "$work/tools.log" clang++ "${cxx[@]}" -fsanitize=fuzzer-no-link "$tools/fuzz_diff.cpp" "$rt" \
      -o "$work/fuzz_diff" -rdynamic -ldl -pthread
  fi
}

# ------------------------------------------------------------------ inputs

make_inputs() {
  mkdir -p "$work/inputs"
  if [[ ,$sets, == *,cases,* || ,$sets, == *,fuzz,* ]]; then
    python3 "$tools/inputs.py" cases "$repo/tests/cases" ${new_src:+"$new_src/tests/cases"} >"$work/inputs/cases.bin"
  fi
  if [[ ,$sets, == *,machine,* || ,$sets, == *,fuzz,* ]]; then
    if [ -n "$symbols" ]; then
      cp "$symbols" "$work/inputs/machine.txt"
    elif [ ! -s "$work/inputs/machine.txt" ]; then
      bash "$here/real_symbols.sh" --machine --archives "$work/inputs/machine.txt"
    fi
  fi
  if [[ ,$sets, == *,deep,* || ,$sets, == *,fuzz,* ]] && [ ! -s "$work/inputs/deep.bin" ]; then
    python3 "$tools/inputs.py" deep >"$work/inputs/deep.bin"
  fi
}

# ---------------------------------------------------------------- compare

declare -A set_summary
failures=0

# compare_set LABEL INPUT...: the comparison in $jobs shards at once.
compare_set() {
  local label=$1; shift
  local logs=$work/logs/$label pids=() i rc=0
  rm -rf "$logs" "$work/differing-$label.bin"
  mkdir -p "$logs"
  # Each shard saves its differing inputs to a file of its own, joined after.
  for ((i = 0; i < jobs; i++)); do
    "$work/compare" --raised="$raised_so" --shard="$i/$jobs" --show="$show" --save="$logs/differing.$i" \
      $([ $strict_fatal -eq 1 ] && echo --strict_fatal) "$ref_so" "$new_so" "$@" >"$logs/$i" 2>&1 &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i" || rc=$((rc > $? ? rc : $?)); done
  cat "$logs"/differing.* >"$work/differing-$label.bin" 2>/dev/null || true
  [ $rc -le 1 ] || { cat "$logs"/[0-9]* >&2; die "the comparison of $label failed"; }
  local summary
  summary=$(cat "$logs"/[0-9]* | awk '/^SUMMARY/ { for (i = 2; i <= NF; i++) { split($i, kv, "="); t[kv[1]] += kv[2] } n++ }
    END { printf "%d %d %d %d %d %d %d %d", n, t["inputs"], t["calls"], t["identical"], t["allowed"], t["differing"],
          t["skipped"], t["fatal_buffer"] }')
  read -r n inputs calls identical allowed differing skipped fatal <<<"$summary"
  [ "$n" -eq "$jobs" ] || { cat "$logs"/[0-9]* >&2; die "a shard of $label gave no summary"; }
  set_summary[$label]="$inputs $calls $identical $allowed $differing $skipped"
  printf '%-10s inputs %9d  calls %11d  identical %9d  allowed %6d  differing %6d  fatal-buffer %d  skipped %d\n' \
    "$label" "$inputs" "$calls" "$identical" "$allowed" "$differing" "$fatal" "$skipped"
  if [ "$differing" -gt 0 ]; then
    failures=$((failures + differing))
    cat "$logs"/[0-9]* | awk -v max="$show" '/^(DIFF|ALLOWED|FATAL-BUFFER|SUMMARY)/ { on = /^DIFF/ && ++n <= max } on'
    echo "  (all differing inputs of $label: $work/differing-$label.bin, NUL-separated)"
  fi
  if [ "$allowed" -gt 0 ]; then
    cat "$logs"/[0-9]* | awk '/^(DIFF|ALLOWED|FATAL-BUFFER|SUMMARY)/ { on = /^ALLOWED/ && ++n <= 3 } on'
  fi
  if [ "$fatal" -gt 0 ]; then
    cat "$logs"/[0-9]* | awk '/^(DIFF|ALLOWED|FATAL-BUFFER|SUMMARY)/ { on = /^FATAL-BUFFER/ && ++n <= 3 } on'
  fi
}

fuzz_set() {
  local dir=$work/fuzz
  rm -rf "$dir"
  mkdir -p "$dir/seeds" "$dir/corpus" "$dir/artifacts" "$dir/kept"
  # Seeds that already differ would stop every job at once: the sets
  # compared before have reported them.
  local known=("$work"/differing-*.bin)
  python3 "$tools/inputs.py" split "$work/inputs/cases.bin" "$dir/seeds" --exclude "${known[@]}"
  python3 "$tools/inputs.py" split "$work/inputs/machine.txt" "$dir/seeds" 5000 1 --exclude "${known[@]}"
  python3 "$tools/inputs.py" split "$work/inputs/deep.bin" "$dir/seeds" 2000 2 --exclude "${known[@]}"
  # Coverage of the new build's code guides the mutations, or of the
  # reference's when the new build's source is not known.
  local coverage=""
  if [ -n "$new_src" ]; then build_coverage "$new_src" "$work/new-cov" "$(dirname "$new_so")/CMakeCache.txt"; coverage=$work/new-cov/libtarvix-cov.so
  elif [ -n "$ref_src" ]; then build_coverage "$ref_src" "$work/ref-cov"; coverage=$work/ref-cov/libtarvix-cov.so; fi
  local per_job=$(( (fuzz_runs + jobs - 1) / jobs ))
  say "fuzzing: $jobs jobs of $per_job inputs, at most ${fuzz_seconds}s"
  (cd "$dir" && TARVIX_DIFF_REF=$ref_so TARVIX_DIFF_NEW=$new_so TARVIX_DIFF_RAISED=$raised_so TARVIX_DIFF_COVERAGE=$coverage \
    TARVIX_DIFF_KEEP_GOING=$([ $keep_going -eq 1 ] && echo "$dir/kept") TARVIX_DIFF_STRICT_FATAL=$strict_fatal \
    "$work/fuzz_diff" -close_fd_mask=2 -jobs="$jobs" -workers="$jobs" -runs="$per_job" \
      -max_total_time="$fuzz_seconds" -max_len="$fuzz_max_len" -timeout=60 -rss_limit_mb=4096 \
      -dict="$tools/itanium.dict" -artifact_prefix="$dir/artifacts/" -print_final_stats=1 \
      "$dir/corpus" "$dir/seeds" >"$dir/driver.log" 2>&1) || true
  local runs allowed differing fatal artifacts slow
  # Each job's totals: "fuzz_diff: N inputs, C calls, A allowed, D differing, F fatal_buffer".
  read -r runs allowed differing fatal < <(cat "$dir"/fuzz-*.log 2>/dev/null |
    awk '/^fuzz_diff: / { n += $2; a += $6; d += $8; f += $10 } END { print n + 0, a + 0, d + 0, f + 0 }')
  # A crash, a time-out or a memory limit stops a job and fails; an input
  # slower than libFuzzer's report limit (10 s) is kept too, but is no
  # failure: a reference without linear bounds takes that long on some.
  artifacts=$(find "$dir/artifacts" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$dir/artifacts" -type f -name 'slow-unit-*' | wc -l)
  set_summary[fuzz]="$runs 0 $((runs - allowed - differing - fatal)) $allowed $((differing + artifacts)) 0"
  printf '%-10s inputs %9d  (mutated, %d jobs)  allowed %6d  differing %d  fatal-buffer %d  stopped jobs %d  slow inputs %d\n' fuzz \
    "$runs" "$jobs" "$allowed" "$differing" "$fatal" "$artifacts" "$slow"
  if [ "$artifacts" -gt 0 ] || [ "$differing" -gt 0 ]; then
    failures=$((failures + differing + artifacts))
    grep -h -A 12 '^DIFF\|ERROR: libFuzzer\|==ERROR' "$dir"/fuzz-*.log | head -n $((show * 14)) || true
    echo "  (inputs kept in $dir/artifacts; logs $dir/fuzz-*.log)"
  fi
  if [ "$runs" -lt "$fuzz_runs" ] && [ "$artifacts" -eq 0 ]; then
    say "the fuzz stage stopped at $runs of $fuzz_runs inputs (time limit ${fuzz_seconds}s)"
  fi
  compare_set fuzz-corpus "$dir/corpus" "$dir/artifacts" "$dir/kept"
}

run_all() {
  make_inputs
  build_tools
  [[ ,$sets, == *,cases,* ]] && compare_set cases "$work/inputs/cases.bin"
  [[ ,$sets, == *,machine,* ]] && compare_set machine "$work/inputs/machine.txt"
  [[ ,$sets, == *,deep,* ]] && compare_set deep "$work/inputs/deep.bin"
  [[ ,$sets, == *,fuzz,* ]] && fuzz_set
  local total=0 label
  for label in "${!set_summary[@]}"; do total=$((total + ${set_summary[$label]%% *})); done
  echo "all sets: $total inputs compared, $failures differing"
  return 0
}

# --------------------------------------------------------------- main

# alter WHERE FROM TO: the first source file of WHERE (a folder or a file)
# holding the C string FROM (with its quotes) has TO there instead; stops
# when none holds it.
alter() {
  local f
  f=$(grep -rlF --include='*.cpp' -- "\"$2\"" "$1" | sort | head -n 1)
  [ -n "$f" ] || die "no source file of $1 holds \"$2\": the self-test must learn its new form"
  FROM="\"$2\"" TO="\"$3\"" perl -pi -e 's/\Q$ENV{FROM}\E/$ENV{TO}/g' "$f"
  grep -qF -- "\"$3\"" "$f" || die "the change to $f did not apply"
}

if [ $self_test -eq 1 ]; then
  resolve ref "$1"
  [ -n "$ref_src" ] || die "the self-test needs the reference's source"
  make_raised "$ref_src" "$work/src-raised"
  build_plain "$work/src-raised" "$work/raised-build" "$ref_switch"
  raised_so=$work/raised-build/libtarvix.so.1
  # The same source built again, elsewhere.
  copy_source "$ref_src" "$work/src-same"
  build_plain "$work/src-same" "$work/same-build" "$ref_switch"
  # Three narrow changes: a word of the Itanium engine the reference
  # uses, a fatal message of that engine, and an operator's text of vorn1.
  copy_source "$ref_src" "$work/src-altered"
  if [ -n "$ref_switch" ] || [ ! -d "$ref_src/lnk/dem_lib_gnu3" ]; then
    alter "$work/src-altered/lnk/itanium" "{lambda" "{lambda "
    alter "$work/src-altered/lnk/itanium" "allocating empty name component" "allocating empty name component!"
    fatal_changed="component!"
  else
    alter "$work/src-altered/lnk/dem_lib_gnu3" "{lambda" "{lambda "
    alter "$work/src-altered/lnk/dem_lib_gnu3" "maximum number of types exceeded" "maximum number of types exceeded!"
    fatal_changed="exceeded!"
  fi
  alter "$work/src-altered/lnk/dem_lib_vorn1.cpp" "operator new" "operator new "
  build_plain "$work/src-altered" "$work/altered-build" "$ref_switch"
  [[ ,$sets, == *,fuzz,* ]] && [ "$fuzz_runs" -eq 10000000 ] && fuzz_runs=200000
  ok=1
  check() { if eval "$2"; then echo "self-test: $1: yes"; else echo "self-test: $1: NO"; ok=0; fi; }
  echo "== the reference against the same source built again"
  new_so=$work/same-build/libtarvix.so.1 new_src=$work/src-same
  failures=0; set_summary=(); run_all
  check "nothing differs" '[ $failures -eq 0 ]'
  echo "== the reference against its raised-bounds build"
  new_so=$raised_so new_src=""
  failures=0; set_summary=(); sets_saved=$sets; sets=${sets//,fuzz/}; run_all; sets=$sets_saved
  check "nothing differs but what the bounds allow" '[ $failures -eq 0 ] && [ -n "${set_summary[deep]:-}" ] && [ "$(echo ${set_summary[deep]} | cut -d" " -f4)" -gt 0 ]'
  echo "== the reference against the build with three deliberate changes"
  new_so=$work/altered-build/libtarvix.so.1 new_src=$work/src-altered
  failures=0; set_summary=(); show_saved=$show; show=100000; run_all >"$work/altered.log" || true; show=$show_saved
  grep -E '^(cases|machine|deep|fuzz|fuzz-corpus|all sets) ' "$work/altered.log" || true
  check "differences found" '[ $failures -gt 0 ]'
  check "the lambda text found" 'grep -q "lambda (" "$work/altered.log"'
  check "the fatal message found" 'grep -q "$fatal_changed" "$work/altered.log"'
  check "the vorn1 operator found" 'grep -q "operator new " "$work/altered.log"'
  [ $ok -eq 1 ] && { echo "self-test passed"; exit 0; }
  echo "self-test FAILED (log: $work/altered.log)"; exit 1
fi

resolve ref "$1"
resolve new "$2"
[ -n "$raised_src" ] || raised_src=$ref_src
if [ -n "$raised_src" ]; then
  make_raised "$raised_src" "$work/src-raised"
  build_plain "$work/src-raised" "$work/raised-build" "$ref_switch"
  raised_so=$work/raised-build/libtarvix.so.1
else
  say "no source for the reference: no raised-bounds build, so every difference fails"
  raised_so=""
fi
say "reference $ref_so"
say "new       $new_so"
say "raised    ${raised_so:-none}"
run_all
[ $failures -eq 0 ]
