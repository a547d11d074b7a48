#!/usr/bin/env python3
"""Writes the symbols of the case files as fuzz seeds, one file each."""
import os
import re
import sys

cases, out = sys.argv[1], sys.argv[2]
seeds = os.path.join(out, "seeds")
os.makedirs(seeds, exist_ok=True)


def unescape(s):
    """The case files' escapes: \\t \\n \\\\ \\xNN and \\*N{text}, read left to right."""
    out, i = [], 0
    while i < len(s):
        c = s[i]
        if c != "\\" or i + 1 == len(s):
            out.append(c)
            i += 1
            continue
        e = s[i + 1]
        if e in "tn\\":
            out.append({"t": "\t", "n": "\n", "\\": "\\"}[e])
            i += 2
        elif e == "x":
            out.append(chr(int(s[i + 2:i + 4], 16)))
            i += 4
        elif e == "*":
            m = re.match(r"\\\*(\d+)\{([^}]*)\}", s[i:])
            out.append(unescape(m.group(2)) * min(int(m.group(1)), 4096))
            i += m.end()
        else:
            out.append(c)
            i += 1
    return "".join(out)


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
