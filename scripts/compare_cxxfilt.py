"""Compares this library's Itanium demanglings with c++filt's by structure.

    compare_cxxfilt.py --filt TARVIX_FILT --list SYMBOLS --out DIR
                       [--cxxfilt C++FILT] [--suite DEMANGLE_EXPECTED]
                       [--allow FILE] [--check]

Both filters read the whole list on standard input (one process each).  A
symbol that c++filt leaves as it is does not count; of the others this
library's text is

  same       the same structure as c++filt's text, style aside (below);
  different  status 0, but a structurally different text;
  rejected   copied through unchanged.

Style set aside (what the normaliser removes before comparing):
  - blanks;
  - west cv-qualifiers: "const T" is rewritten "T const" when T is a name,
    a builtin type or decltype(...), as c++filt prints it; "()const" and
    "() const" are the same once the blanks are gone;
  - c++filt's clone suffixes "f() [clone .cold]" against "f().cold";
  - c++filt's integer literals "8u", "-5l", "1ull" against this library's
    casts "(unsigned int)8", "(long)-5", "(unsigned long long)1";
  - function parameters "{parm#1}" against "__param0";
  - the return types that this library prints for the enclosing functions
    of local names ("void f<int>()::x" where c++filt prints "f<int>()::x"):
    they are the spans that the library's no-return-type mode leaves out,
    other than the return type of the whole symbol, which both print;
  - expressions: this library prints them as calls ("operator+(a,b)",
    "(f, x)()"), c++filt as infix C++.  Both sides are read into one
    canonical form where the expression parser below understands them
    (names, literals, parameters, unary and binary operators, calls, casts,
    member access, sizeof/alignof, pack expansions).  Where either side
    cannot be read, the expression is replaced by "#" on both sides and only
    the rest, the non-expression skeleton, is compared; such symbols are
    counted as "same (skeleton)" apart, so that no difference hides in them
    unseen.

Everything else counts: a different name, type, qualifier, argument or
nesting is a different structure.

Output in DIR: summary.txt (the figures, also printed), different.tsv and
rejected.tsv (symbol, this library's text, c++filt's text), skeleton.tsv
(the symbols compared by their skeleton), by-construct/<construct>.tsv (the
differing and rejected symbols that contain the construct, with a first
column saying which of the two), and for --suite the same for the GNU test
suite's cases under DIR/suite/.

--allow FILE names symbols (one a line, '#' comments) that may differ or be
rejected; with --check the exit status is 1 when any other symbol of the
list differs or is rejected, or a symbol of FILE is no longer in the list's
differences (so that the file shrinks with the engine).
"""
import argparse
import collections
import difflib
import multiprocessing
import os
import re
import subprocess
import sys

RUST_LEGACY = re.compile(r"^_ZN.*17h[0-9a-f]{16}E")

# ---------------------------------------------------------------------------
# Tokens

TOKEN = re.compile(r"\(anonymous namespace\)|\{parm#\d+\}|auto:\d+|[A-Za-z_$][\w$]*"
                   r"|\d[\w.]*|::|\.\.\.|->\*|->|<=>|<<=|>>=|==|!=|<=|>=|&&|\|\||<<|>>"
                   r"|\+\+|--|[-+*/%^&|]=|\s+|.")


def tokens(text):
    return [t for t in TOKEN.findall(text) if not t.isspace()]


CV = {"const", "volatile", "restrict"}
CV_ORDER = ["const", "volatile", "restrict"]
BUILTIN = {"unsigned", "signed", "short", "long", "int", "char", "double", "float", "bool",
           "void", "wchar_t", "char8_t", "char16_t", "char32_t", "__int128", "__float128",
           "_Float16", "_Float32", "_Float64", "_Float128", "_Float32x", "_Float64x", "half",
           "complex", "imaginary", "_Complex", "_Imaginary", "__bf16", "decimal32", "decimal64",
           "decimal128", "_Decimal32", "_Decimal64", "_Decimal128"}
OPEN = {"(": ")", "<": ">", "[": "]", "{": "}"}


def balanced_end(t, i):
    """The index after the group that opens at t[i] (parentheses, braces,
    brackets; angle brackets count only at their own level)."""
    close = OPEN[t[i]]
    depth = 0
    stack = []
    while i < len(t):
        x = t[i]
        if x in OPEN and (x != "<" or not stack or stack[-1] == ">"):
            stack.append(OPEN[x])
        elif stack and x == stack[-1]:
            stack.pop()
            if not stack:
                return i + 1
        elif x == ">>" and stack and stack[-1] == ">":
            stack.pop()
            if stack and stack[-1] == ">":
                stack.pop()
            if not stack:
                return i + 1
        i += 1
    del close, depth
    return i


def name_end(t, i):
    """The end of the type name that starts at t[i], or i: builtin words,
    decltype(...), or a qualified name with template arguments."""
    n = len(t)
    if i < n and t[i] in BUILTIN:
        while i < n and t[i] in BUILTIN:
            i += 1
        return i
    if i + 1 < n and t[i] == "decltype" and t[i + 1] == "(":
        return balanced_end(t, i + 1)
    start = i
    if i < n and t[i] == "::":
        i += 1
    while i < n:
        x = t[i]
        if x == "{":
            i = balanced_end(t, i)
        elif (re.match(r"[A-Za-z_$]", x) or x == "(anonymous namespace)" or x.startswith("auto:")) \
                and x not in CV and x != "operator":
            i += 1
        else:
            break
        if i < n and t[i] == "<":
            i = balanced_end(t, i)
        if i + 1 < n and t[i] == "::":
            i += 1
            continue
        if i < n and t[i] == "(":
            # A local name: the enclosing function's parameters, its
            # cv- and ref-qualifiers, then "::" and the local entity.
            e = balanced_end(t, i)
            while e < n and t[e] in CV | {"&", "&&"}:
                e += 1
            if e + 1 < n and t[e] == "::":
                i = e + 1
                continue
        break
    return i if i > start + (t[start] == "::" if start < n else 0) else start


def east_cv(t):
    """t with every cv-qualifier that stands in front of a type name moved
    behind it (west "const T" to east "T const"), inside out."""
    out = []
    i = 0
    n = len(t)
    while i < n:
        if t[i] in CV and (not out or out[-1] in ("(", ",", "<", "{", "for", "to", "in")):
            j = i
            while j < n and t[j] in CV:
                j += 1
            e = name_end(t, j)
            if e > j:
                out.extend(east_cv(t[j:e]))
                out.extend(sorted(t[i:j], key=CV_ORDER.index))
                i = e
                continue
        out.append(t[i])
        i += 1
    return out


# ---------------------------------------------------------------------------
# Expressions: both printings are read into one canonical text.
#
# This library prints an operator as "operator<op>(a,b)", a call as
# "(f, a, b)()", a conversion as "operator T(e)", a pack expansion as
# "(e)...", literals as "(T)v" or a bare int.  c++filt prints infix with
# its own parentheses: "(a)+(b)", "!x", "f(a, b)", "(T)e", "e...", and
# literals "8u", "-5l", "(char)97".  The canonical form of an expression
# node is "op{operands|...}"; a leaf is its token text.


class Unreadable(Exception):
    pass


LIT_SUFFIX = {"u": "unsigned int", "l": "long", "ul": "unsigned long", "ll": "long long",
              "ull": "unsigned long long"}
BINARY = {"+", "-", "*", "/", "%", "^", "&", "|", "<<", ">>", "==", "!=", "<", ">", "<=", ">=",
          "<=>", "&&", "||", "=", "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<=", ">>=",
          ",", ".*", "->*"}
UNARY = {"!", "~", "-", "+", "&", "*", "++", "--"}


def canonical_literal(tok, neg=""):
    m = re.fullmatch(r"(\d+)(ull|ul|ll|u|l)", tok)
    if m:
        return "(%s)%s%s" % (LIT_SUFFIX[m.group(2)].replace(" ", ""), neg, m.group(1))
    return neg + tok


# ---------------------------------------------------------------------------
# Normalisation


# The words of the special names that stand in front of an encoding.
SPECIAL_WORDS = {"non", "-", "virtual", "thunk", "to", "covariant", "return", "guard", "variable",
                 "for", "transaction", "clone", "TLS", "init", "function", "wrapper", "reference",
                 "temporary", "#", "typeinfo", "name", "vtable", "VTT", "construction"}
LOCAL_TOP = re.compile(r"_Z(GV|GR|TI|TS|TV|TH|TW|GTt|T[hv][n\d_]*_|)Z")


def strip_enclosing_returns(sym, normal, noret):
    """This library's text without the return types of enclosing functions
    of local names: the spans of the normal text that the no-return-type
    text leaves out, except the return type of the whole symbol (the first
    such span, in front of the name once the words of a special name are
    passed, when the symbol is no local name).  The normal text when the
    two texts differ otherwise."""
    if normal == noret:
        return normal
    a, b = tokens(normal), tokens(noret)
    top = 0
    while top < len(a) and a[top] in SPECIAL_WORDS:
        top += 1
    if LOCAL_TOP.match(sym):
        top = -1
    out = []
    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if op == "equal":
            out.extend(a[i1:i2])
        elif op == "delete":
            if i1 == top:
                out.extend(a[i1:i2])
        else:
            return normal
    return " ".join(out)


def norm_mine(text):
    return "".join(east_cv(tokens(text)))


def norm_gnu(text):
    text = norm_gnu_spaced(text)
    return "".join(tokens(text))


def norm_gnu_old(text):
    text = re.sub(r" \[clone (\.[^\]]*)\]", r"\1", text)
    text = re.sub(r"\{parm#(\d+)\}", lambda m: "__param%d" % (int(m.group(1)) - 1), text)
    text = re.sub(r"(?<![\w$.])(-?)(\d+)(ull|ul|ll|u|l)(?![\w$.])",
                  lambda m: "(%s)%s%s" % (LIT_SUFFIX[m.group(3)], m.group(1), m.group(2)), text)
    return "".join(tokens(text))


def skeleton(text, mine):
    """The text with its expressions replaced by "#": decltype(...),
    noexcept(...), array bounds that are not numbers, and template
    arguments that are not types or literals."""
    t = tokens(text)
    out = []
    i = 0
    n = len(t)
    while i < n:
        x = t[i]
        if x in ("decltype", "noexcept", "sizeof", "alignof") and i + 1 < n and t[i + 1] == "(":
            out.extend([x, "(", "#", ")"])
            i = balanced_end(t, i + 1)
            continue
        if x == "[" and not (i + 2 < n and t[i + 1].isdigit() and t[i + 2] == "]") \
                and not (i + 1 < n and t[i + 1] == "]") and not (i + 1 < n and t[i + 1] == "abi"):
            out.extend(["[", "#", "]"])
            i = balanced_end(t, i)
            continue
        if x == "<" and out and out[-1] != "operator":
            e = balanced_end(t, i)
            args = split_args(t[i + 1:e - 1])
            out.append("<")
            for k, arg in enumerate(args):
                if k:
                    out.append(",")
                if is_expression_arg(arg, mine):
                    out.append("#")
                else:
                    out.extend(tokens(skeleton("".join(a + " " for a in arg), mine)))
            out.append(">")
            i = e
            continue
        out.append(x)
        i += 1
    return "".join(out)


def split_args(t):
    args, cur, depth = [], [], 0
    i = 0
    while i < len(t):
        x = t[i]
        if x in OPEN:
            e = balanced_end(t, i)
            cur.extend(t[i:e])
            i = e
            continue
        if x == "," and depth == 0:
            args.append(cur)
            cur = []
        else:
            cur.append(x)
        i += 1
    args.append(cur)
    return [a for a in args if a]


LITERAL_ARG = re.compile(r"(\([\w:\s]+\))?-?[\w.]+|true|false|\(\w[\w\s]*\)\[[0-9a-f]+\]")


def is_expression_arg(arg, mine):
    s = " ".join(arg)
    if re.fullmatch(r"-?\d+", s) or s in ("true", "false"):
        return False
    if re.fullmatch(r"\( [\w: ]+ \) -? \d+", s) or re.fullmatch(r"-? \d+\w*", s):
        return False
    if "__param" in s or "{parm#" in s or "sizeof" in s or "alignof" in s or "decltype" in s:
        return True
    if arg[0] in ("(", "&", "!", "~", "-", "+", "*") or arg[-1] in (")",) and "operator" in arg:
        return True
    if "operator" in arg:
        k = arg.index("operator")
        if k + 2 < len(arg) and arg[k + 2] == "(" and k == 0:
            return True
    for x in arg:
        if x in ("==", "!=", "&&", "||", "<=", ">=", "+", "%", "^", "|", "<<", "::*"):
            pass
    if any(x in ("==", "!=", "&&", "||", "<=", ">=", "%", "^", "|") for x in arg):
        return True
    return False


# ---------------------------------------------------------------------------
# Constructs: what a symbol contains, read from its mangled form (a scan
# that steps over source names, numbers and literals) and, for what the
# mangled form alone does not show, from c++filt's text.

UPPER_CODES = [
    ("lambda Ul", "Ul"), ("unnamed type Ut", "Ut"), ("Dh half", "Dh"), ("DF float", "DF"),
    ("Dc decltype(auto)", "Dc"), ("Da auto", "Da"), ("decltype DT/Dt", "DT"), ("decltype DT/Dt", "Dt"),
    ("Dn nullptr_t", "Dn"), ("Dv vector", "Dv"), ("Do/DO/Dw exception spec", "Do"),
    ("Do/DO/Dw exception spec", "DO"), ("Do/DO/Dw exception spec", "Dw"), ("Dx transaction_safe", "Dx"),
    ("DC structured binding", "DC"), ("Dp pack expansion", "Dp"), ("Du char8_t", "Du"),
    ("Q requires", "Q"), ("Tn/Ty/Tt/Tp/Tk template-parameter declaration", "Tn"),
    ("Tn/Ty/Tt/Tp/Tk template-parameter declaration", "Ty"),
    ("Tn/Ty/Tt/Tp/Tk template-parameter declaration", "Tt"),
    ("Tn/Ty/Tt/Tp/Tk template-parameter declaration", "Tp"),
    ("Tn/Ty/Tt/Tp/Tk template-parameter declaration", "Tk"),
    ("NH explicit object parameter", "NH"), ("J pack", "J"), ("X expression argument", "X"),
    ("L_Z external name literal", "L_Z"), ("LZ older external name literal", "LZ"),
    ("CI inheriting constructor", "CI"),
]
EXPR_CODES = [("tl/il braced init", "tl"), ("tl/il braced init", "il"), ("di/dx/dX designated init", "di"),
              ("di/dx/dX designated init", "dx"), ("di/dx/dX designated init", "dX"),
              ("fold fl/fr/fL/fR", "fl"), ("fold fl/fr/fL/fR", "fr"), ("fold fl/fr/fL/fR", "fL"),
              ("fold fl/fr/fL/fR", "fR"), ("sp pack expansion expr", "sp"), ("sZ sizeof...", "sZ"),
              ("sP sizeof... of pack", "sP"), ("ss operator<=>", "ss"), ("aw co_await", "aw"),
              ("sr unresolved name", "sr"), ("cl call", "cl"), ("cv conversion", "cv"),
              ("dt/pt member access", "dt"), ("dt/pt member access", "pt"), ("nx noexcept", "nx"),
              ("u vendor expression", "u"), ("LDnE nullptr literal", "LDnE")]
SPECIAL = [("GTt transaction clone", "_ZGTt"), ("GR reference temporary", "_ZGR"),
           ("GI module initializer", "_ZGI"), ("GV guard variable", "_ZGV"),
           ("TH/TW thread-local", "_ZTH"), ("TH/TW thread-local", "_ZTW"),
           ("TI/TS/TV typeinfo, vtable", "_ZTI"), ("TI/TS/TV typeinfo, vtable", "_ZTS"),
           ("TI/TS/TV typeinfo, vtable", "_ZTV"), ("Th/Tv/Tc thunk", "_ZTh"), ("Th/Tv/Tc thunk", "_ZTv"),
           ("Th/Tv/Tc thunk", "_ZTc"), ("TC construction vtable", "_ZTC"), ("TT VTT", "_ZTT")]


def constructs(sym, gnu_text):
    found = set()
    i = 2
    for name, prefix in SPECIAL:
        if sym.startswith(prefix):
            found.add(name)
            i = len(prefix)
    if "." in sym:
        found.add("clone suffix")
    body = sym.split(".", 1)[0]
    n = len(body)
    expr = False
    while i < n:
        c = body[i]
        if c.isdigit():
            m = re.match(r"\d+", body[i:])
            k = int(m.group(0))
            i += len(m.group(0)) + k
            continue
        if c == "S" and i + 1 < n and (body[i + 1] == "_" or body[i + 1].isdigit() or body[i + 1].isupper()):
            m = re.match(r"S[0-9A-Z]*_", body[i:])
            i += m.end() if m else 2
            continue
        if c == "T" and i + 1 < n and (body[i + 1] == "_" or body[i + 1].isdigit()):
            m = re.match(r"T\d*_", body[i:])
            i += m.end() if m else 2
            continue
        if c == "L" and i + 1 < n and body[i + 1] not in "_Z":
            if body.startswith("LDnE", i):
                found.add("LDnE nullptr literal")
            m = re.match(r"L([a-z]|D[a-zA-Z]|DF\d+_?|[A-Z][^E]*?)n?[0-9a-f]*E", body[i:])
            if m and not body[i + 1].isdigit():
                i += m.end()
                continue
        if c == "L" and i + 1 < n and body[i + 1].isdigit():
            found.add("L internal name")
        if c in "Z" and i > 1:
            found.add("local name Z...E")
        if c == "B" and i + 1 < n and body[i + 1].isdigit():
            found.add("B ABI tag")
        if c == "W" and i + 1 < n and (body[i + 1].isdigit() or body[i + 1] == "P"):
            found.add("W module")
        if c == "U" and i + 1 < n and body[i + 1].isdigit():
            found.add("U vendor qualifier")
        if c in "CD" and i + 1 < n and body[i + 1] == "5" and (i + 2 == n or not body[i + 2].isalpha()
                                                             or body[i + 2] in "EIB"):
            found.add("C5/D5 comdat ctor/dtor")
        for name, code in UPPER_CODES:
            if body.startswith(code, i):
                found.add(name)
                if code in ("X", "DT", "Dt", "DO"):
                    expr = True
        if c == "A" and i + 1 < n and not body[i + 1].isdigit() and body[i + 1] != "_":
            expr = True
        if expr:
            for name, code in EXPR_CODES:
                if body.startswith(code, i):
                    found.add(name)
        i += 1
    if "auto:" in gnu_text or "{lambda<" in gnu_text:
        found.add("generic lambda")
    if "::operator" in gnu_text and re.search(r"\boperator [A-Za-z_][\w:]*<", gnu_text):
        found.add("templated conversion operator")
    return found or {"other"}


# ---------------------------------------------------------------------------


def run_filter(cmd, syms):
    data = "".join(s + "\n" for s in syms).encode("latin-1")
    res = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, check=False)
    out = res.stdout.decode("latin-1").split("\n")
    if out and out[-1] == "":
        out.pop()
    if len(out) != len(syms):
        sys.exit("%s gave %d lines for %d symbols" % (" ".join(cmd), len(out), len(syms)))
    return out


def compare_one(sym, mine, noret, gnu):
    """'same', 'skeleton', 'different' or 'rejected'."""
    if mine == sym:
        return "rejected"
    a = norm_mine(strip_enclosing_returns(sym, mine, noret))
    b = norm_gnu(gnu)
    if a == b:
        return "same"
    mine_s = skeleton(" ".join(east_cv(tokens(strip_enclosing_returns(sym, mine, noret)))), True)
    gnu_s = skeleton(" ".join(tokens(norm_gnu_spaced(gnu))), False)
    if mine_s != a or gnu_s != b:
        if mine_s == gnu_s:
            return "skeleton"
    return "different"


def compare_row(row):
    return compare_one(*row)


def norm_gnu_spaced(text):
    text = re.sub(r" \[clone (\.[^\]]*)\]", r"\1", text)
    text = re.sub(r"\{parm#(\d+)\}", lambda m: "__param%d" % (int(m.group(1)) - 1), text)
    text = re.sub(r"\b_Complex\b", "complex", text)
    text = re.sub(r"\b_Imaginary\b", "imaginary", text)
    return re.sub(r"(?<![\w$.])(-?)(\d+)(ull|ul|ll|u|l)(?![\w$.])",
                  lambda m: "(%s)%s%s" % (LIT_SUFFIX[m.group(3)], m.group(1), m.group(2)), text)


def pct(a, b):
    return "%.2f%%" % (100.0 * a / b) if b else "-"


def write_tsv(path, rows):
    with open(path, "w", encoding="latin-1", errors="replace") as f:
        for r in rows:
            f.write("\t".join(r) + "\n")


def report_list(args, syms, out_dir, title):
    cxx = [s for s in syms if not RUST_LEGACY.match(s)]
    rust = len(syms) - len(cxx)
    mine = run_filter([args.filt], cxx)
    noret = run_filter([args.filt, "-r"], cxx)
    gnu = run_filter([args.cxxfilt], cxx)
    counts = collections.Counter()
    lists = collections.defaultdict(list)
    by_construct = collections.defaultdict(collections.Counter)
    construct_rows = collections.defaultdict(list)
    rows = [row for row in zip(cxx, mine, noret, gnu) if row[3] != row[0]]
    only_mine = sum(1 for s, m, g in zip(cxx, mine, gnu) if g == s and m != s)
    with multiprocessing.Pool(args.jobs) as pool:
        kinds = pool.map(compare_row, rows, chunksize=2000)
    for (s, m, r, g), kind in zip(rows, kinds):
        counts["demangled"] += 1
        counts[kind] += 1
        if kind == "same":
            continue
        lists[kind].append((s, m, g))
        if kind in ("different", "rejected"):
            for c in constructs(s, g):
                by_construct[c][kind] += 1
                construct_rows[c].append((kind, s, m, g))
    os.makedirs(os.path.join(out_dir, "by-construct"), exist_ok=True)
    for kind in ("different", "rejected", "skeleton"):
        write_tsv(os.path.join(out_dir, kind + ".tsv"), lists[kind])
    for c, rows in construct_rows.items():
        fname = re.sub(r"[^\w.-]+", "_", c).strip("_") + ".tsv"
        write_tsv(os.path.join(out_dir, "by-construct", fname), rows)
    d = counts["demangled"]
    lines = [
        "%s: %d symbols, %d legacy Rust set aside, %d C++" % (title, len(syms), rust, len(cxx)),
        "demangled by c++filt: %d (this library alone demangles %d more)" % (d, only_mine),
        "same structure:       %d (%s), of which %d compared by their expression skeleton" % (
            counts["same"] + counts["skeleton"], pct(counts["same"] + counts["skeleton"], d),
            counts["skeleton"]),
        "different:            %d (%s)" % (counts["different"], pct(counts["different"], d)),
        "rejected:             %d (%s)" % (counts["rejected"], pct(counts["rejected"], d)),
        "by construct (different / rejected):",
    ]
    for c, k in sorted(by_construct.items(), key=lambda kv: -(kv[1]["different"] + kv[1]["rejected"])):
        lines.append("  %-48s %7d %7d" % (c, k["different"], k["rejected"]))
    return counts, lists, lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--filt", required=True)
    ap.add_argument("--cxxfilt", default="c++filt")
    ap.add_argument("--list", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--title", default="symbol list")
    ap.add_argument("--allow")
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = ap.parse_args()
    with open(args.list, encoding="latin-1") as f:
        syms = list(dict.fromkeys(l.rstrip("\n") for l in f if l.startswith("_Z")))
    os.makedirs(args.out, exist_ok=True)
    counts, lists, lines = report_list(args, syms, args.out, args.title)
    text = "\n".join(lines) + "\n"
    with open(os.path.join(args.out, "summary.txt"), "w") as f:
        f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
