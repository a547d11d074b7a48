#!/usr/bin/env bash
# Builds the library and the filter (not the tests), then runs the filter
# with the arguments given, options and symbols alike
# (`./run.sh -p _Z1fIiEvT_` prints "f<int>"), or shows a few samples of
# each scheme when none are given.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tarvix tarvix-filt >/dev/null
if [ $# -gt 0 ]; then
  exec build/tarvix-filt "$@"
fi
for s in _ZN1A1fEv _Z1fIiEvT_ _ZNKSt6vectorIiSaIiEE4sizeEv _ZTI1A \
         __1cDfoo6Fi_v_ '__1cMcompact_refs6FrnK__lcstring_pkcr3_v_' \
         __0FBfi __0fBABfiK __0oBAplRC6BA main; do
  printf '%s\n    %s\n' "$s" "$(build/tarvix-filt -- "$s")"
done
for s in f__1AFi 'A__pt__13_10B__pt__2_i'; do
  printf '%s (cfront)\n    %s\n' "$s" "$(build/tarvix-filt --cfront -- "$s")"
done
