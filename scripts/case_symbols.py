"""The symbol column of the case files (tests/cases/*.cases), with their
escapes read: \\t \\n \\\\ \\xNN and \\*N{text}, left to right."""
import os
import re


def unescape(s, cap=None):
    """The text of s; None for a bad escape.  cap bounds each repeat count."""
    out, i = [], 0
    while i < len(s):
        c = s[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        if i + 1 == len(s):
            return None
        e = s[i + 1]
        if e in "tn\\":
            out.append({"t": "\t", "n": "\n", "\\": "\\"}[e])
            i += 2
        elif e == "x":
            h = s[i + 2:i + 4]
            if len(h) != 2 or not all(ch in "0123456789abcdefABCDEF" for ch in h):
                return None
            out.append(chr(int(h, 16)))
            i += 4
        elif e == "*":
            m = re.match(r"\\\*(\d+)\{([^}]*)\}", s[i:])
            if not m:
                return None
            piece = unescape(m.group(2), cap)
            if piece is None:
                return None
            count = int(m.group(1))
            out.append(piece * (count if cap is None else min(count, cap)))
            i += m.end()
        else:
            return None
    return "".join(out)


def case_symbols(dirs, cap=None):
    """Every symbol of the case files in the folders, in order (a null
    symbol and a line with a bad escape left out)."""
    for d in dirs:
        if not os.path.isdir(d):
            continue
        for name in sorted(os.listdir(d)):
            if not name.endswith(".cases"):
                continue
            with open(os.path.join(d, name), encoding="latin-1") as f:
                for line in f:
                    fields = line.rstrip("\n").split("\t")
                    if line.startswith("#") or len(fields) < 4 or fields[1] == "(null)":
                        continue
                    sym = unescape(fields[1], cap)
                    if sym is not None:
                        yield sym
