#!/usr/bin/env python3
"""Writes the symbols of the case files as fuzz seeds, one file each."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from case_symbols import case_symbols  # noqa: E402

cases, out = sys.argv[1], sys.argv[2]
seeds = os.path.join(out, "seeds")
os.makedirs(seeds, exist_ok=True)

n = 0
for sym in case_symbols([cases], cap=4096):
    data = sym.encode("latin-1")
    # The first byte of a fuzz input picks a 4096-byte buffer.
    with open(os.path.join(seeds, "s%05d" % n), "wb") as g:
        g.write(b"\x02" + data)
    n += 1
print("fuzz seeds:", n)
