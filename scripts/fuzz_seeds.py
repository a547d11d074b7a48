#!/usr/bin/env python3
"""Writes the symbols of the case files as fuzz seeds, one file each."""
import os
import re
import sys

cases, out = sys.argv[1], sys.argv[2]
seeds = os.path.join(out, "seeds")
os.makedirs(seeds, exist_ok=True)


def unescape(s):
    s = re.sub(r"\\\*(\d+)\{([^}]*)\}", lambda m: m.group(2) * min(int(m.group(1)), 4096), s)
    s = s.replace("\\t", "\t").replace("\\n", "\n")
    s = re.sub(r"\\x([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), s)
    return s.replace("\\\\", "\\")


n = 0
for name in sorted(os.listdir(cases)):
    if not name.endswith(".cases"):
        continue
    with open(os.path.join(cases, name), encoding="latin-1") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 4 or line.startswith("#") or fields[1] == "(null)":
                continue
            data = unescape(fields[1]).encode("latin-1")
            # The first byte of a fuzz input picks a 4096-byte buffer.
            with open(os.path.join(seeds, "s%05d" % n), "wb") as g:
                g.write(b"\x02" + data)
            n += 1
print("fuzz seeds:", n)
