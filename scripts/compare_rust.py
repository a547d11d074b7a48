#!/usr/bin/env python3
"""Compares the filter's Rust texts with c++filt's, both with -i (details
left out), over lists of v0 and legacy symbols, one a line.

Of every symbol c++filt demangles, counts those whose texts are the same
once blanks are taken out and a vendor suffix after the path (".llvm.123",
which this library appends as written and c++filt leaves out) is set
aside on both sides.  Writes the figures to OUT/summary.txt and the
differences, "symbol<TAB>ours<TAB>c++filt's" a line, to
OUT/differ-KIND.txt; the symbols c++filt demangles and this library does
not to OUT/refused-KIND.txt.  Times both filters over the v0 list (wall
time of one whole run each, best of three)."""
import argparse
import os
import re
import subprocess
import sys
import time

LEGACY_END = re.compile(r"17h[0-9a-f]{16}E")


def suffix_of(kind, symbol):
    """The vendor suffix after a symbol's path, or ''."""
    if kind == "v0":
        dot = symbol.find(".")
        return symbol[dot:] if dot >= 0 else ""
    m = None
    for m in LEGACY_END.finditer(symbol):
        pass
    return symbol[m.end():] if m else ""


def run_filter(cmd, data):
    return subprocess.run(cmd, input=data, stdout=subprocess.PIPE, check=True).stdout


def texts(cmd, symbols):
    data = ("\n".join(symbols) + "\n").encode("utf-8", "surrogateescape")
    lines = run_filter(cmd, data).decode("utf-8", "surrogateescape").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) != len(symbols):
        sys.exit("%s gave %d lines for %d symbols" % (cmd[0], len(lines), len(symbols)))
    return lines


def normal(text, suffix):
    if suffix and text.endswith(suffix):
        text = text[: -len(suffix)]
    return "".join(text.split())


def wall(cmd, data, runs=3):
    best = None
    for _ in range(runs):
        t = time.perf_counter()
        run_filter(cmd, data)
        t = time.perf_counter() - t
        best = t if best is None else min(best, t)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--filt", required=True)
    ap.add_argument("--cxxfilt", default="c++filt")
    ap.add_argument("--out", required=True)
    ap.add_argument("v0")
    ap.add_argument("legacy")
    a = ap.parse_args()
    summary = []
    for kind, path in (("v0", a.v0), ("legacy", a.legacy)):
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            symbols = [l.rstrip("\n") for l in f if l.strip() and not any(c.isspace() for c in l.rstrip("\n"))]
        ours = texts([a.filt, "-i"], symbols)
        theirs = texts([a.cxxfilt, "-i"], symbols)
        demangled = same = 0
        differ, refused = [], []
        ours_only = 0
        for s, o, t in zip(symbols, ours, theirs):
            if t == s:
                ours_only += o != s
                continue
            demangled += 1
            if o == s:
                refused.append(s)
                continue
            suffix = suffix_of(kind, s)
            if normal(o, suffix) == normal(t, suffix):
                same += 1
            else:
                differ.append((s, o, t))
        with open(os.path.join(a.out, "differ-%s.txt" % kind), "w", encoding="utf-8", errors="surrogateescape") as g:
            for row in differ:
                g.write("\t".join(row) + "\n")
        with open(os.path.join(a.out, "refused-%s.txt" % kind), "w", encoding="utf-8", errors="surrogateescape") as g:
            for s in refused:
                g.write(s + "\n")
        share = 100.0 * same / demangled if demangled else 100.0
        summary.append("%s: %d symbols, c++filt demangles %d; the same text %d (%.3f%%), different %d, "
                       "refused here %d; demangled here only %d"
                       % (kind, len(symbols), demangled, same, share, len(differ), len(refused), ours_only))
        if kind == "v0":
            data = ("\n".join(symbols) + "\n").encode("utf-8", "surrogateescape")
            ours_t = wall([a.filt, "-i"], data)
            theirs_t = wall([a.cxxfilt, "-i"], data)
            summary.append("v0 filter wall time: tarvix-filt %.3f s, c++filt %.3f s (ratio %.2f)"
                           % (ours_t, theirs_t, ours_t / theirs_t if theirs_t else 0.0))
    with open(os.path.join(a.out, "summary.txt"), "w") as g:
        g.write("\n".join(summary) + "\n")
    print("\n".join(summary))


if __name__ == "__main__":
    main()
