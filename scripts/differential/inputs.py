#!/usr/bin/env python3
"""Inputs for the differential comparison, written NUL-separated.

  inputs.py cases DIR... > OUT     the symbol column of every case file, with
                                   the case files' escapes read
  inputs.py deep > OUT             deep and wide inputs: every recursive
                                   construct nested up to a few thousand
                                   levels, long tables, and random nestings
  inputs.py split IN DIR [N SEED] [--exclude FILE...]
                                   one file per input of IN (or of N of them,
                                   drawn with SEED), for a fuzz corpus; none
                                   of the inputs of the FILEs
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from case_symbols import case_symbols  # noqa: E402


def cases(dirs):
    seen = set()
    for sym in case_symbols(dirs):
        sym = sym.split("\0")[0]
        if sym not in seen:
            seen.add(sym)
            yield sym


# Depths around every bound the old and the new builds have, and beyond.
DEPTHS = sorted(set(list(range(0, 18)) + [31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 200, 255, 256, 257,
                                          300, 400, 500, 508, 509, 510, 511, 512, 513, 514, 520, 600, 700,
                                          800, 1000, 1023, 1024, 1025, 1500, 2000, 2046, 2047, 2048, 2049,
                                          2050, 2500, 3000, 4000, 4095, 4096, 4097, 5000]))

# prefix, the unit repeated n times, the middle, the closer repeated n
# times, the suffix.
NESTED = [
    ("_Z1f", "P", "i", "", ""),
    ("_Z1f", "PK", "i", "", ""),
    ("_Z1f", "RP", "i", "", ""),
    ("_Z1f", "O", "i", "", ""),
    ("_Z1f", "VK", "i", "", ""),
    ("_Z1f", "A1_", "i", "", ""),
    ("_Z1f", "A_", "i", "", ""),
    ("_Z1f", "M1A", "i", "", ""),
    ("_Z1f", "M1AP", "i", "", ""),
    ("_Z1f", "PF", "v", "vE", ""),
    ("_Z1f", "PFv", "v", "E", ""),
    ("_Z1f", "PFPi", "i", "E", ""),
    ("_Z1f", "PKFv", "i", "EE", ""),
    ("_Z1f", "U3foo", "i", "", ""),
    ("_Z1f", "Dv4_", "i", "", ""),
    ("_Z1f", "C", "i", "", ""),
    ("_Z1f", "G", "i", "", ""),
    ("_Z1fI", "1AI", "i", "E", "Ev"),
    ("_Z1fI", "PN1AI", "i", "EE", "Ev"),
    ("_Z1fI", "J", "i", "E", "EvDpT_"),
    ("_Z1fIJiEEv", "Dp", "T_", "", ""),
    ("_Z1fIJiEEv", "PDp", "T_", "", ""),
    ("_Z1fIJiEEv", "DpP", "T_", "", ""),
    ("_ZN", "1a", "1fEv", "", ""),
    ("_ZN1AI", "N1BI", "i", "EE", "E1fEv"),
    ("_ZN", "1AIi", "", "E", "1fEv"),
    ("_Z", "Z", "1fv", "E1x", ""),
    ("_Z", "Z", "1fv", "Ed_1x", ""),
    ("_Z1fIX", "pl", "Li1E", "Li1E", "EEvv"),
    ("_Z1fIX", "ng", "Li1E", "", "EEvv"),
    ("_Z1fIX", "cl1g", "Li1E", "E", "EEvv"),
    ("_Z1fIX", "qu", "Li1E", "Li2ELi3E", "EEvv"),
    ("_Z1fIiEDT", "ng", "fp_", "", "ET_"),
    ("_Z1fIiEDT", "pl", "fp_", "fp_", "ET_"),
    ("_Z1fIiEDT", "cv", "T_fp_", "", "ET_"),
    ("_Z1fIiEDT", "sr", "1A1x", "", "ET_"),
    ("_Z1fIiEDT", "dt", "fp_", "1x", "ET_"),
    ("_Z1fIiEDT", "sp", "fp_", "", "ET_"),
    ("_Z1fIJiEEDT", "cl1g", "spfp_", "E", "EDpT_"),
    ("_ZTI", "P", "i", "", ""),
    ("_ZTIN1AI", "N1AI", "i", "EE", "E"),
    ("_ZTV", "N1A", "1BE", "E", ""),
    ("_ZN1Acv", "P", "i", "", "Ev"),
    ("_ZN1AcvN1BI", "N1BI", "Ss", "EE", "EEv"),
    ("_Z1f", "B1a", "v", "", ""),
    ("_Z1fB1a", "B1b", "v", "", ""),
    ("_Z1f", "i", "", "", ""),
    ("_Z1f", "1A", "", "", ""),
    ("_Z1fI", "i", "E", "", "vT_"),
    ("_ZGVZ", "Z", "1fvE1x", "E1x", ""),
    ("_ZZ", "Z", "1fvE", "1xE", "1y"),
    ("_Z1fIiE", "Ul", "vE_", "", "T_"),
    ("_Z1fUl", "PFv", "vE", "E", "E_"),
    ("__1cDfoo6F", "p", "i", "", "_v_"),
    ("__1cDfoo6F", "pk", "c", "", "_v_"),
    ("__1cDfoo6F", "r", "i", "", "_v_"),
    ("__1cDFoo4", "CnDFoo4", "i", "__", "__"),
    ("__0FBf", "P", "i", "", ""),
]

BUILTINS = ["i", "v", "c", "d", "l", "x", "b", "Dn", "Ss", "Sa", "St3foo", "1A", "3Bar", "T_", "S_", "S0_",
            "T0_", "N1A1BE", "NSt3__16vectorIiEE"]


def rtype(rng, d):
    """A type with about d levels of nesting."""
    if d <= 0:
        return rng.choice(BUILTINS)
    k = rng.randrange(13)
    if k < 6:
        return rng.choice(["P", "K", "R", "O", "V", "A3_"]) + rtype(rng, d - 1)
    if k == 6:
        return "M1A" + rtype(rng, d - 1)
    if k == 7:
        params = "".join(rtype(rng, rng.randrange(3)) for _ in range(rng.randrange(3)))
        return "F" + rtype(rng, d - 1) + (params or "v") + "E"
    if k == 8:
        return "1AI" + rtype(rng, d - 1) + "".join(rtype(rng, 0) for _ in range(rng.randrange(2))) + "E"
    if k == 9:
        return "Dp" + rtype(rng, d - 1)
    if k == 10:
        return "DT" + rexpr(rng, d - 1) + "E"
    if k == 11:
        return "U3foo" + rtype(rng, d - 1)
    return "N1a1bI" + rtype(rng, d - 1) + "E1cE"


def rexpr(rng, d):
    if d <= 0:
        return rng.choice(["fp_", "Li1E", "L_Z1gvE", "T_", "sZT_"])
    k = rng.randrange(5)
    if k == 0:
        return rng.choice(["pl", "mi", "ml", "aa", "eq"]) + rexpr(rng, d - 1) + rexpr(rng, 0)
    if k == 1:
        return rng.choice(["ng", "nt", "ps", "co"]) + rexpr(rng, d - 1)
    if k == 2:
        return "cv" + rtype(rng, min(d - 1, 3)) + rexpr(rng, d - 1)
    if k == 3:
        return "cl1g" + rexpr(rng, d - 1) + "E"
    return "st" + rtype(rng, d - 1)


def b36(n):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    s = ""
    while True:
        s = digits[n % 36] + s
        n //= 36
        if n == 0:
            return s


def deep():
    for pre, unit, mid, close, post in NESTED:
        for n in DEPTHS:
            yield pre + unit * n + mid + close * n + post
    # Long tables: n distinct class names, then a reference to the last
    # substitution and to the last template argument.
    for n in [100, 500, 510, 511, 512, 513, 514, 600, 1000, 2000, 4095, 4096, 4097, 8191, 8192, 8193, 9000]:
        names = "".join("%d%s" % (len("a%d" % i), "a%d" % i) for i in range(n))
        yield "_Z1f" + names
        yield "_Z1f" + names + "S" + b36(n - 2) + "_"
        yield "_Z1f" + names + "S" + b36(n) + "_"
        args = "".join("Li%dE" % i for i in range(n))
        yield "_Z1fI" + args + "EvT" + b36(n - 2) + "_"
        yield "_Z1fI" + args + "EvT" + b36(n) + "_"
        yield "_Z1f" + "P" * n + "iS" + b36(n - 2) + "_"
        yield "_Z1f" + "PKi" * n
    sys.setrecursionlimit(100000)
    rng = random.Random(20261225)
    for i in range(20000):
        d = int(2 ** rng.uniform(0, 12))  # 1 to 4096 levels
        form = i % 4
        t = rtype(rng, d)
        if form == 0:
            yield "_Z1f" + t
        elif form == 1:
            yield "_Z1fI" + t + "Ev" + rtype(rng, 2)
        elif form == 2:
            yield "_ZTI" + t
        else:
            yield "_ZN1A1fE" + t + rtype(rng, 1)


def write(syms):
    out = sys.stdout.buffer
    for s in syms:
        out.write(s.encode("latin-1") + b"\0")


def read_items(path):
    with open(path, "rb") as f:
        data = f.read()
    return [x for x in data.split(b"\0" if b"\0" in data else b"\n") if x]


def split(path, outdir, count=None, seed=0, exclude=()):
    skip = set()
    for e in exclude:
        if os.path.exists(e):
            skip.update(read_items(e))
    items = [x for x in read_items(path) if x not in skip]
    if count is not None and count < len(items):
        items = random.Random(seed).sample(items, count)
    os.makedirs(outdir, exist_ok=True)
    base = os.path.basename(path)
    for i, x in enumerate(items):
        with open(os.path.join(outdir, "%s-%06d" % (base, i)), "wb") as g:
            g.write(x)


def main(argv):
    if len(argv) >= 2 and argv[1] == "cases":
        write(cases(argv[2:]))
    elif len(argv) == 2 and argv[1] == "deep":
        write(deep())
    elif len(argv) >= 4 and argv[1] == "split":
        args, exclude = argv[2:], []
        if "--exclude" in args:
            exclude = args[args.index("--exclude") + 1:]
            args = args[:args.index("--exclude")]
        if len(args) not in (2, 4):
            sys.stderr.write(__doc__)
            return 2
        split(args[0], args[1], *(int(x) for x in args[2:]), exclude=exclude)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
