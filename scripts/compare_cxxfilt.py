"""Compares this library's Itanium demanglings with c++filt's by structure.

    compare_cxxfilt.py --filt TARVIX_FILT --list SYMBOLS --out DIR
                       [--cxxfilt C++FILT] [--suite DEMANGLE_EXPECTED]
                       [--llvm-cxxfilt LLVM_CXXFILT]
                       [--allow FILE [--check]] [--jobs N] [--title TEXT]

Both filters read the whole list on standard input (one process each; this
library's also once in its no-return-type mode, --no-return-type).  Legacy Rust symbols
(_ZN...17h<16 hex digits>E) are set aside.  A symbol that c++filt leaves as
it is does not count; of the others this library's text is

  same       the same structure as c++filt's, style aside (below);
  llvm       differs from c++filt, same as llvm-cxxfilt: a different
             structure from c++filt's, but the structure of llvm-cxxfilt's
             text (read into c++filt's printing: "'lambda'(A)" and
             "'lambda0'(A)" as "{lambda(A)#1}" and "{lambda(A)#2}",
             "'unnamed'" as "{unnamed type#1}", "fp", "fp0" as "{parm#1}",
             "{parm#2}", " (.cold)" as " [clone .cold]", the return types
             that it prints in front of enclosing functions as this library's
             are set aside, and a generic lambda's "auto:1" is "auto" on both
             sides, as LLVM prints it); where the two demanglers disagree,
             this library follows one of them.  Measured only where
             llvm-cxxfilt is installed; listed in same_as_llvm.tsv;
  different  status 0, but a structurally different text (from both);
  rejected   copied through unchanged.

Two figures: the same structure as c++filt, and the same as c++filt or,
where c++filt differs, as llvm-cxxfilt (same + llvm).

Style set aside, on the texts' tokens (blanks never count):
  - cv-qualifiers: this library's west "const T" is read as c++filt's east
    "T const" when T is a name (a local name "f(A)::x" included), a
    builtin type or decltype(...); a run of qualifiers in any order is one;
    "restrict" is "__restrict";
  - the qualifiers of a thunk's member function, which this library prints
    in front of the name ("thunk to const A::f()"), c++filt after "()";
  - the return types that this library prints for the enclosing functions
    of local names ("void f<int>()::x", c++filt "f<int>()::x"): inside
    brackets (template arguments, parameter lists), wherever they nest, by
    a parse: an argument that holds, outside brackets, a parameter list
    "(...)" followed by its qualifiers and "::" names the enclosing
    function by the qualified name in front of it, and what stands between
    the argument's own cv-qualifiers and that name is the return type
    ("A<auto g()::{lambda()#1}>" is "A<g()::{lambda()#1}>"); at the top,
    the spans that the library's --no-return-type text leaves out, except
    the return type of the whole symbol, which both print;
  - c++filt's order for a function that returns a pointer to a function or
    an array, "R (*f(A))(B)", against this library's "R (*)(B) f(A)";
  - the names of a closure's declared template parameters, which this
    library numbers by kind ("{lambda<typename $T, int $N>"), c++filt by
    position ("$T0", "$N1");
  - the name of a constructor or destructor of an unnamed type or closure,
    which this library prints as the type's ("{unnamed type#1}::~{unnamed
    type#1}()"), c++filt as the last named component's ("~A()");
  - "decltype(nullptr)" against "std::nullptr_t"; "_Complex",
    "decimal32" against "complex", "_Decimal32"; "{default arg#1}::"
    against "param-0`"; newer c++filt's "std::string" (and istream,
    ostream, iostream) against the full template-ids;
  - literals: c++filt's "8u", "-5l", "1ull" against "(unsigned int)8",
    "(long)-5", "(unsigned long long)1"; function parameters "{parm#1}"
    against "__param0";
  - expressions.  This library prints them as calls ("operator+(a,b)",
    "(f, x)()", "operator int(x)", "(x)..."), c++filt in infix C++ with
    parentheses of its own ("(a)+(b)", "f(x)", "(int)x", "x...").  Both are
    read (class ExprReader) into one canonical form: an operation is
    "op⟦operand¦operand⟧" whatever its printing; names, literals,
    parameters, unary, binary and conditional operators, calls, casts,
    member access, subscripts, sizeof, alignof, sizeof..., noexcept,
    typeid, braced initialisers, delete and throw are understood.  Two
    renderings of the same thing are also set aside there: c++filt counts a
    known pack in sizeof...(), this library lists it; a build that prints
    a known pack expansion as "(a, b)..." (and one of one literal as
    "((long)0)...") is read as the elements "a, b", as c++filt and this
    library print it.
    Expressions are looked for in decltype(...), noexcept(...), array
    bounds and the template arguments that look like expressions (they
    start with an operator, a parenthesis, a literal or an expression
    keyword, or hold a parameter, "this", member access or a binary
    operator outside brackets).
    This library also prints a template function that a literal names
    with its return type ("int* std::addressof<T>"), c++filt a function
    with its signature ("&(f(int))"): both are read as the function's name.
    Where an expression cannot be read on one side or both, the symbol is
    compared by its skeleton: that expression (the outermost one holding
    it) replaced by "#" on both sides, every other expression still in
    canonical form, and the rest as before.  Such symbols count as the same
    structure but are counted and listed apart (skeleton.tsv); no skeleton
    is made over an operand that this library left empty ("operator==(x,)").
  - vendor qualifiers (the names of the symbol's "U <source-name>"): in
    front of a type they are read like const, the run reversed and moved
    behind it ("const foo bart X", c++filt "X bart foo const");
  - a function type's vendor qualifiers behind its parameters ("void
    (*)(int)regparm<3> stdcall"), c++filt's in the declarator's
    parentheses ("void ( regparm<3> stdcall*)(int)");
  - "this const S&" against "this S const&" (an explicit object parameter);
  - new-expressions "new(p)T(i)" against "new (p) T(i)", the placement and
    initialiser lists read as expressions;
  - c++filt's valueless literal "(decltype(nullptr))" in an expression
    against "nullptr";
  - designated initialisers ".a.b[3 ... 4]=1" against c++filt's ".a.b[3
    ... 4]=(1)";
  - floating-point literals: c++filt's bits "(float)[3f800000]", "(double
    _Complex)3ff0..._0000..." decoded by the literal's type (IEEE half,
    bfloat16, float, double, x87 long double, binary128) against this
    library's values "(float)1.000000f", "(double complex)1.000000+0.000000i".
  The table STYLE_CHECKS holds texts that these rules must leave different
  (--self-check runs it).

Everything else counts: a different name, type, qualifier, argument, order
or nesting is a different structure; so does a word joined to "(anonymous
namespace)" ("const(anonymous namespace)::X" reads as a call), the one
place where a missing blank changes what the text says.

Output in DIR: summary.txt (the figures, also printed), different.tsv,
rejected.tsv and skeleton.tsv (symbol, this library's text, c++filt's
text), same_as_llvm.tsv (the same and llvm-cxxfilt's text), only_tarvix.tsv (the symbols that c++filt leaves as they are and
this library demangles), by-construct/<construct>.tsv (the differing and rejected symbols
that contain the construct, first column "different" or "rejected"; a
symbol is listed under each construct it contains; the constructs are
found by a scan of the mangled name that steps over source names,
substitutions and literals, helped by c++filt's text for generic lambdas,
so the classes are a guide, not a parse), and with --suite the same for
the GNU test suite's cases under DIR/suite/.

--allow FILE names symbols (one a line, '#' comments) that may differ or be
rejected; with --check the exit status is 1 when any other symbol of the
list differs (from both demanglers) or is rejected.  Symbols of FILE that compare the same are
named in the summary, to be taken off.
"""
import argparse
import collections
import difflib
import fractions
import multiprocessing
import os
import re
import shutil
import subprocess
import sys

RUST_LEGACY = re.compile(r"^_ZN.*17h[0-9a-f]{16}E")

# ---------------------------------------------------------------------------
# Tokens

TOKEN = re.compile(r"\(anonymous namespace\)|\{parm#\d+\}|auto:\d+|\._anon_\d+|param-\d+`|[A-Za-z_$][\w$]*"
                   r"|\d[\w.]*|::|\.\.\.|->\*|->|\.\*|<=>|<<=|==|!=|<=|&&|\|\||<<"
                   r"|\+\+|--|[-+*/%^&|]=|\s+|.")


def tokens(text):
    return [t for t in TOKEN.findall(text) if not t.isspace()]


CV = {"const", "volatile", "restrict", "__restrict"}
CV_ORDER = ["const", "volatile", "restrict", "__restrict"]
BUILTIN = {"unsigned", "signed", "short", "long", "int", "char", "double", "float", "bool",
           "void", "wchar_t", "char8_t", "char16_t", "char32_t", "__int128", "__float128",
           "_Float16", "_Float32", "_Float64", "_Float128", "_Float32x", "_Float64x", "half",
           "complex", "imaginary", "_Complex", "_Imaginary", "__bf16", "decimal32", "decimal64",
           "decimal128", "_Decimal32", "_Decimal64", "_Decimal128"}
OPEN = {"(": ")", "<": ">", "[": "]", "{": "}"}


def balanced_end(t, i):
    """The index after the group that opens at t[i] (parentheses, braces,
    brackets; angle brackets count only at their own level)."""
    stack = []
    while i < len(t):
        x = t[i]
        if x in ("<", ">") and i > 0 and t[i - 1] == "operator":
            # an operator's name: "operator<", "operator>", "operator>>="
            i += 1
            while i < len(t) and t[i] in (">", "=") and t[i - 1] == ">":
                i += 1
            continue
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
        elif (re.match(r"[A-Za-z_$]|\._anon_", x) or x == "(anonymous namespace)" or x.startswith("auto:")) \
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
        if t[i] in CV and (not out or out[-1] in ("(", ",", "<", "{", "⟦", "¦", "for", "to", "in")):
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
# Operator symbols as tokens; ">" followed by ">" or "=" is read as one.
OPERATORS = ["->*", "<=>", "<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||", "<<", ">>", "++", "--",
             "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "->", ".*", "+", "-", "*", "/", "%", "^",
             "&", "|", "!", "~", "=", "<", ">", ",", "()", "[]", "?"]
BINARY = {"+", "-", "*", "/", "%", "^", "&", "|", "<<", ">>", "==", "!=", "<", ">", "<=", ">=",
          "<=>", "&&", "||", "=", "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<=", ">>=",
          ",", ".*", "->*"}
PREFIX = {"!", "~", "-", "+", "&", "*", "++", "--"}
KEYWORD_CALLS = {"sizeof", "alignof", "typeid", "noexcept", "throw", "__alignof__"}
CASTS = {"static_cast", "dynamic_cast", "const_cast", "reinterpret_cast"}


def is_number(x):
    return bool(re.fullmatch(r"\d+", x))


def is_ident(x):
    return bool(re.fullmatch(r"[A-Za-z_$][\w$]*|\._anon_\d+", x)) and x not in CV and x != "operator" \
        and x not in KEYWORD_CALLS and x not in CASTS and x != "decltype"


class ExprReader:
    """Reads one expression of a token list, in the printing of this
    library (mine) or of c++filt, into a canonical token list: an operation
    is "op ⟦ operand ¦ operand ⟧", whatever its printing."""

    def __init__(self, t, mine):
        self.t, self.i, self.mine = t, 0, mine
        self.comma = True

    def peek(self, k=0):
        j = self.i + k
        return self.t[j] if j < len(self.t) else None

    def take(self, x=None):
        y = self.peek()
        if y is None or (x is not None and y != x):
            raise Unreadable()
        self.i += 1
        return y

    def operator_symbol(self):
        """An operator symbol at the cursor (joining ">" ">" and ">" "=")."""
        x = self.peek()
        if x == ">" and self.peek(1) == ">" and self.peek(2) == "=":
            self.i += 3
            return ">>="
        if x == ">" and self.peek(1) in (">", "="):
            self.i += 2
            return ">" + self.peek(-1)
        if x == "(" and self.peek(1) == ")":
            self.i += 2
            return "()"
        if x == "[" and self.peek(1) == "]":
            self.i += 2
            return "[]"
        if x in OPERATORS:
            self.i += 1
            return x
        return None

    @staticmethod
    def node(op, *args):
        out = [op, "⟦"]
        for k, a in enumerate(args):
            if k:
                out.append("¦")
            out.extend(a)
        out.append("⟧")
        return out

    def whole(self):
        e = self.expression()
        if self.i != len(self.t):
            raise Unreadable()
        return e

    # -- names --------------------------------------------------------------

    def name(self):
        out = []
        if self.peek() == "::":
            out.append(self.take())
        while True:
            x = self.peek()
            if x == "~":
                out.append(self.take())
                x = self.peek()
            if x is not None and (is_ident(x) or x == "(anonymous namespace)"):
                out.append(self.take())
            elif x == "operator":
                # an operator function's name, "A::operator+", or a
                # conversion's, "A::operator int*"
                out.append(self.take())
                op = self.operator_symbol()
                if op is not None:
                    out.append(op)
                else:
                    start = self.i
                    while self.peek() is not None and self.peek() not in (")", ",", "(", "]", ">"):
                        if self.peek() in OPEN:
                            self.i = balanced_end(self.t, self.i)
                        else:
                            self.i += 1
                    if self.i == start:
                        raise Unreadable()
                    out.extend(canonical(self.t[start:self.i], self.mine))
                return out
            elif x == "{":
                e = balanced_end(self.t, self.i)
                out.extend(self.t[self.i:e])
                self.i = e
            else:
                raise Unreadable()
            if self.peek() == "<":
                e = balanced_end(self.t, self.i)
                out.extend(canonical_args(self.t[self.i:e], self.mine))
                self.i = e
            if self.peek() == "::" and self.peek(1) is not None:
                out.append(self.take())
                continue
            return out

    def after_return_type(self, n):
        """This library prints a template function that a literal names
        with its return type, "int* std::addressof<T>"; c++filt without:
        the function's name when n is followed by one, else n."""
        if not self.mine:
            return n
        j = self.i
        while j < len(self.t) and (self.t[j] in ("*", "&", "&&") or self.t[j] in CV):
            j += 1
        if j < len(self.t) and (is_ident(self.t[j]) or self.t[j] in ("::", "(anonymous namespace)")):
            saved = self.i
            self.i = j
            try:
                return self.name()
            except Unreadable:
                self.i = saved
        return n

    def member_name(self):
        """The name after "." or "->", which c++filt puts in parentheses
        when it is qualified or a template-id: "x.(f<int>)"."""
        if self.peek() == "(":
            e = balanced_end(self.t, self.i)
            inner = ExprReader(self.t[self.i + 1:e - 1], self.mine)
            n = inner.name()
            if inner.i != len(inner.t):
                raise Unreadable()
            self.i = e
            return n
        return self.name()

    def type_tokens(self, end):
        """Tokens up to index end, as a type (canonical inside)."""
        t = self.t[self.i:end]
        self.i = end
        return canonical(t, self.mine)

    # -- this library's printing --------------------------------------------

    def expression(self):
        return self.mine_expression() if self.mine else self.gnu_expression()

    def mine_expression(self):
        e = self.mine_primary()
        while True:
            x = self.peek()
            if x in (".", "->") and self.peek(1) is not None and self.peek(1) != "*":
                self.take()
                e = self.node(x, e, self.member_name())
            elif x == ".*" or x == "->*":
                self.take()
                e = self.node(x, e, self.mine_primary())
            else:
                return e

    def args_until(self, close, sep=","):
        args = []
        if self.peek() == close:
            self.take()
            return args
        while True:
            # in a list, "," separates; it is no comma operator
            saved, self.comma = self.comma, False
            args.append(self.expression())
            self.comma = saved
            x = self.take()
            if x == close:
                return args
            if x != sep:
                raise Unreadable()

    def literal_after_paren(self):
        """At "(": "(type)value" as a literal, or None (cursor unchanged)."""
        flit = self.float_literal()
        if flit is not None:
            return flit
        e = balanced_end(self.t, self.i)
        if e < len(self.t) and e - self.i > 2:
            v = self.t[e]
            neg = ""
            if v == "-" and e + 1 < len(self.t):
                neg, v = "-", self.t[e + 1]
            if is_number(v) and all(re.fullmatch(r"[\w:$.]+|\*|&", x) for x in self.t[self.i + 1:e - 1]):
                ty = self.t[self.i + 1:e - 1]
                self.i = e + (2 if neg else 1)
                return self.node("lit", ty, [neg + v])
        return None

    def keyword_call(self):
        kw = self.take()
        if self.peek() == "...":
            kw += self.take()
        paren = self.peek() == "("
        if paren:
            e = balanced_end(self.t, self.i)
            inner = self.t[self.i + 1:e - 1]
            self.i = e
            if kw == "sizeof..." and self.mine and not any(
                    x.startswith("__param") for x in inner):
                # c++filt prints the size of a known pack as a number;
                # this library prints the pack's elements
                return self.node("lit", [], [str(len(split_args(inner)))])
            return self.node(kw, canonical_expression(inner, self.mine))
        return self.node(kw, self.gnu_unary())

    def mine_primary(self):
        x = self.peek()
        if x is None:
            raise Unreadable()
        if x == "::" and self.peek(1) in ("new", "delete"):
            raise Unreadable()
        if x == "operator":
            self.take()
            op = self.operator_symbol()
            if op is not None and self.peek() != "(":
                return ["operator", op]    # an operator's name as an operand
            if op is None:
                # a conversion: "operator T(args)"
                j = self.i
                while j < len(self.t) and self.t[j] != "(":
                    if self.t[j] in OPEN:
                        j = balanced_end(self.t, j) - 1
                    j += 1
                ty = self.type_tokens(j)
                self.take("(")
                args = self.args_until(")")
                return self.node("cast", ty, *args)
            self.take("(")
            args = self.args_until(")")
            if op == "?" and len(args) == 3:
                return self.node("?:", *args)
            if op == "[]" and len(args) == 2:
                return self.node("[]", *args)
            return self.node(op, *args)
        if x == "(":
            lit = self.literal_after_paren()
            if lit is not None:
                return lit
            self.take()
            first = self.expression()
            if self.peek() == ")" and self.peek(1) == "...":
                self.i += 2
                if first[:2] == ["lit", "⟦"]:
                    # a literal is no pack: a known pack of one element,
                    # which c++filt prints expanded
                    return first
                return self.node("...", first)
            if self.peek() == ")" and not (self.peek(1) == "(" and self.peek(2) == ")"):
                self.take()
                return first
            args = [first]
            while self.peek() == ",":
                self.take()
                args.append(self.expression())
            self.take(")")
            if self.peek() == "...":
                # a pack expansion whose pack is known: this library
                # prints "(a, b)...", c++filt the elements "a, b"
                self.take()
                out = []
                for k, a in enumerate(args):
                    out.extend(([","] if k else []) + a)
                return out
            self.take("(")
            self.take(")")
            return self.node("call", *args)
        return self.common_primary()

    def common_primary(self):
        """The operands that both printings write alike: keyword
        operators, named casts, braced lists, names and literals."""
        styled = self.new_expression() or self.designator()
        if styled is not None:
            return styled
        x = self.peek()
        if x in KEYWORD_CALLS and not (x == "throw" and self.peek(1) != "("):
            return self.keyword_call()
        if x in CASTS:
            return self.named_cast()
        if x == "{":
            self.take()
            return self.node("{}", *self.args_until("}"))
        return self.leaf()

    def named_cast(self):
        kw = self.take()
        e = balanced_end(self.t, self.i)
        ty = canonical(self.t[self.i + 1:e - 1], self.mine)
        self.i = e
        self.take("(")
        arg = self.expression()
        self.take(")")
        return self.node(kw, ty, arg)

    def leaf(self):
        x = self.peek()
        if x == "::" and self.peek(1) in ("delete", "new"):
            self.take()
            return ["::"] + self.leaf()
        if x in ("delete", "delete[]") or (x == "delete" and self.peek(1) == "["):
            self.take()
            if self.peek() == "[" and self.peek(1) == "]":
                self.i += 2
                x = "delete[]"
            return self.node(x, self.mine_primary() if self.mine else self.gnu_unary())
        if x == "throw" and self.peek(1) != "(":
            self.take()
            return [x]
        if x == "operator":
            # an operator's name as an operand: "(operator+)(a, b)"
            self.take()
            op = self.operator_symbol()
            if op is None:
                raise Unreadable()
            return ["operator", op]
        if x in ("true", "false", "this", "nullptr") or re.fullmatch(r"__param\d+", x or ""):
            self.take()
            return [x]
        if is_number(x):
            self.take()
            return self.node("lit", [], [x])
        if x == "-" and is_number(self.peek(1) or ""):
            self.i += 2
            return self.node("lit", [], ["-" + self.peek(-1)])
        if x == "decltype" and self.peek(1) == "(":
            self.take()
            e = balanced_end(self.t, self.i)
            inner = self.t[self.i + 1:e - 1]
            self.i = e
            d = ["decltype", "("] + canonical_expression(inner, self.mine) + [")"]
            return self.after_return_type(d)
        if x in BUILTIN:
            n = []
            while self.peek() in BUILTIN:
                n.append(self.take())
        else:
            n = self.name()
        n = self.after_return_type(n)
        if self.peek() == "{":
            # a braced initialiser of a type: T{...}
            self.take()
            return self.node("T{}", n, *self.args_until("}"))
        # A const member function named by a literal: c++filt prints
        # "&(A::f() const)", this library "const A::f", read east as
        # "A::f const".
        if not self.mine and self.peek() == "(" and self.peek(1) == ")" and self.peek(2) in CV:
            self.i += 2
        while self.peek() in CV:
            n.append(self.take())
        return n

    # -- style of single constructs ------------------------------------------

    def new_expression(self):
        """A new-expression, "new(p)T(i)" in this library's printing, "new
        (p) T(i)" in c++filt's, with the placement and initialiser lists
        read as expressions: "new ⟦ () ⟦ p ⟧ ¦ T ¦ init ⟦ i ⟧ ⟧"; None
        (cursor unchanged) elsewhere."""
        j = self.i + (self.peek() == "::")
        if j >= len(self.t) or self.t[j] != "new":
            return None
        kw = self.t[self.i:j + 1]
        self.i = j + 1
        if self.peek() == "[" and self.peek(1) == "]":
            self.i += 2
            kw.append("[]")
        placement = self.args_until(")") if self.peek() == "(" and self.take() else []
        k = self.i
        while k < len(self.t) and self.t[k] not in ("(", "{", ")", ",", "]", "}", ">"):
            k = balanced_end(self.t, k) if self.t[k] == "<" else k + 1
        if k == self.i:
            raise Unreadable()
        ty = self.type_tokens(k)
        init = []
        if self.peek() in ("(", "{"):
            close = OPEN[self.take()]
            init = [self.node(close, *self.args_until(close))]
        return self.node("".join(kw), self.node("()", *placement), ty, *init)

    def designator(self):
        """A designated initialiser in a braced list, ".a.b[3]=v" or
        ".a[3 ... 4]=v" (c++filt puts the value in parentheses, which the
        reader takes as a grouping): "di ⟦ . a ¦ . b ¦ [] ⟦ 3 ⟧ ¦ v ⟧";
        None elsewhere."""
        if self.peek() not in (".", "[") or self.i == 0 or self.t[self.i - 1] not in ("{", ","):
            return None
        parts = []
        while True:
            if self.peek() == "." and is_ident(self.peek(1) or ""):
                parts.append(self.t[self.i:self.i + 2])
                self.i += 2
            elif self.peek() == "[":
                e = balanced_end(self.t, self.i)
                inner, bounds = self.t[self.i + 1:e - 1], [[]]
                for x in inner:
                    if x == "...":
                        bounds.append([])
                    else:
                        bounds[-1].append(x)
                if not all(bounds) or len(bounds) > 2:
                    raise Unreadable()
                parts.append(self.node("[]", *[canonical_expression(b, self.mine) for b in bounds]))
                self.i = e
            else:
                break
        if not parts:
            raise Unreadable()
        self.take("=")
        saved, self.comma = self.comma, False
        value = self.expression()
        self.comma = saved
        return self.node("di", *parts, value)

    def nullptr_literal(self):
        """At "(": c++filt's valueless literal of std::nullptr_t,
        "(decltype(nullptr))", which is this library's "nullptr" (the
        cursor moves past it when it is one)."""
        if self.t[self.i + 1:self.i + 5] != ["std", "::", "nullptr_t", ")"]:
            return False
        nxt = self.peek(5)
        if nxt is not None and nxt not in (")", ",", "]", "}", ">", "?", ":") and nxt not in BINARY:
            return False
        self.i += 5
        return True

    def float_literal(self):
        """At "(": a floating-point literal of a type that FLOAT_LAYOUTS
        knows, "(float)[3f800000]" or "(double complex)3ff..._0000..." in
        c++filt's printing (the bits), "(float)1.000000f" or "(double
        complex)1.000000+-1.000000i" in this library's (the value): "lit ⟦
        float ¦ 1.000000 ⟧", the value printed as this library does, for
        both; None (cursor unchanged) elsewhere."""
        e = balanced_end(self.t, self.i)
        ty = self.t[self.i + 1:e - 1]
        complex_ = ty[-1:] == ["complex"]
        layout = FLOAT_LAYOUTS.get(" ".join(ty[:-1] if complex_ else ty))
        if layout is None or e >= len(self.t):
            return None
        t, k = self.t, e
        if self.mine:
            parts = []
            for part in range(2 if complex_ else 1):
                neg = k < len(t) and t[k] == "-"
                k += neg
                m = re.fullmatch(r"(\d+\.\d{6}|inf|nan)(?:f|L)?" + ("i" if part else ""), t[k] if k < len(t) else "")
                if m is None or (complex_ and not part and (k + 1 >= len(t) or t[k + 1] != "+")):
                    return None
                parts.append("-" * neg + m.group(1))
                k += 2
            k -= 1
        else:
            bracket = t[k] == "["
            k += bracket
            if k >= len(t) or (bracket and (k + 1 >= len(t) or t[k + 1] != "]")):
                return None
            digits = t[k].split("_")
            if len(digits) != (2 if complex_ else 1):
                return None
            parts = [float_value(d, layout) for d in digits]
            if None in parts:
                return None
            k += 1 + bracket
        self.i = k
        return self.node("lit", ty, ["+".join(parts) + "i" * complex_])

    # -- c++filt's printing -------------------------------------------------

    def gnu_expression(self):
        left = self.gnu_unary()
        i0 = self.i
        op = self.operator_symbol()
        if op is None:
            return left
        if op == "?":
            mid = self.gnu_unary()
            self.take(":")
            return self.node("?:", left, mid, self.gnu_unary())
        if op in BINARY and (op != "," or self.comma):
            return self.node(op, left, self.gnu_unary())
        self.i = i0
        return left

    def gnu_unary(self):
        x = self.peek()
        if x == "-" and is_number(self.peek(1) or ""):
            return self.gnu_postfix(self.leaf())
        if x in PREFIX:
            self.take()
            if x == "&" and self.peek() == "(":
                named = self.function_named()
                if named is not None:
                    return self.node(x, named)
            operand = self.gnu_unary()
            if x == "&" and operand[:2] == ["call", "⟦"] and "⟦" not in operand[2:-1]:
                # "&(f())": see function_named
                operand = operand[2:-1]
            return self.node(x, operand)
        return self.gnu_postfix(self.gnu_primary())

    def function_named(self):
        """At "(" after "&": c++filt prints the function that a literal
        names with its signature, "&(R f<A>(P, Q) const)", this library by
        its name, "f<A>" (and qualifiers): the name, or None (cursor
        unchanged) when the parentheses hold no signature."""
        e = balanced_end(self.t, self.i)
        inner = self.t[self.i + 1:e - 1]
        k = len(inner)
        while k > 0 and inner[k - 1] in CV:
            k -= 1
        if k == 0 or inner[k - 1] != ")":
            return None
        depth, p = 0, k - 1
        while p >= 0:
            if inner[p] in (")", ">", "]"):
                depth += 1
            elif inner[p] in ("(", "<", "["):
                depth -= 1
                if depth == 0:
                    break
            p -= 1
        # the name ends at p; it starts after the last blank-free boundary
        # that no name token crosses: a type's last token before it
        q = p
        while q > 0:
            y = inner[q - 1]
            if y == ">":
                d = 0
                while q > 0:
                    q -= 1
                    if inner[q] == ">":
                        d += 1
                    elif inner[q] == "<":
                        d -= 1
                        if d == 0:
                            break
                continue
            if y == "::" or is_ident(y) and (q - 1 == 0 or inner[q - 2] == "::") \
                    or y == "(anonymous namespace)":
                q -= 1
                continue
            if is_ident(y) and inner[q - 2] != "::":
                q -= 1
                break
            break
        try:
            reader = ExprReader(inner[q:p], False)
            n = reader.name()
            if reader.i != p - q:
                return None
        except Unreadable:
            return None
        self.i = e
        return n + inner[k:]

    def gnu_postfix(self, e):
        while True:
            x = self.peek()
            if x == "(":
                self.take()
                e = self.node("call", e, *self.args_until(")"))
            elif x in (".", "->"):
                self.take()
                e = self.node(x, e, self.member_name())
            elif x in ("++", "--"):
                self.take()
                e = self.node(x, e)
            elif x == "...":
                self.take()
                e = self.node("...", e)
            elif x == "[" and self.peek(1) != "]":
                self.take()
                idx = self.expression()
                self.take("]")
                e = self.node("[]", e, idx)
            else:
                return e

    def gnu_primary(self):
        x = self.peek()
        if x is None:
            raise Unreadable()
        if x == "(" and self.nullptr_literal():
            return ["nullptr"]
        if x == "(":
            lit = self.literal_after_paren()
            if lit is not None:
                return lit
            e = balanced_end(self.t, self.i)
            inner = self.t[self.i + 1:e - 1]
            nxt = self.t[e] if e < len(self.t) else None
            try:
                grouped = ExprReader(inner, False).whole()
            except Unreadable:
                grouped = None
            operand_next = nxt is not None and (nxt in ("(", "{", "!", "~", "this") or is_ident(nxt)
                                                or is_number(nxt) or nxt.startswith("__param")
                                                or nxt == "(anonymous namespace)")
            plain = grouped is None or "⟦" not in grouped
            if nxt == "(" and inner and (inner[-1] == ">" or inner[0] == "operator") \
                    and grouped is not None:
                # "(f<int>)(x)": a call of a template-id, which c++filt
                # puts in parentheses
                self.i = e
                return grouped
            if operand_next and plain:
                # "(T)e": a conversion (a name in parentheses is never
                # a grouping in c++filt's printing)
                ty = canonical(inner, False)
                self.i = e
                if self.peek() == "(" and self.peek(1) == ")":
                    self.i += 2
                    return self.node("cast", ty)
                return self.node("cast", ty, self.gnu_unary())
            if grouped is None:
                raise Unreadable()
            self.i = e
            return grouped
        return self.common_primary()


# UNREAD[0] counts the expressions that could not be read since it was
# reset.  In skeleton mode (SKELETON[0] a list) each outermost expression
# is kept in the list, as its canonical tokens or as "#" when it cannot be
# read, and stands in the text as a numbered place.
UNREAD = [0]
SKELETON = [None]
DEPTH = [0]


def canonical_expression(t, mine):
    """The canonical tokens of an expression, or, when it cannot be read
    as one, its tokens as they are (canonical inside); in skeleton mode
    see SKELETON."""
    DEPTH[0] += 1
    try:
        e = ExprReader(t, mine).whole()
    except Unreadable:
        UNREAD[0] += 1
        e = None
    finally:
        DEPTH[0] -= 1
    if SKELETON[0] is not None and DEPTH[0] == 0:
        SKELETON[0].append(["#"] if e is None else e)
        return ["⟪%d⟫" % (len(SKELETON[0]) - 1)]
    return canonical(t, mine) if e is None else e


def skeleton_texts(mine_t, gnu_t):
    """Both texts in canonical form with each expression that either side
    cannot read replaced by "#" on both; None when the two texts do not
    hold the same number of expressions."""
    places = []
    for t, mine in ((mine_t, True), (gnu_t, False)):
        SKELETON[0] = []
        try:
            text = canonical(t, mine)
        finally:
            exprs, SKELETON[0] = SKELETON[0], None
        places.append((text, exprs))
    (a, ea), (b, eb) = places
    if len(ea) != len(eb):
        return None
    for k in range(len(ea)):
        if ea[k] == ["#"] or eb[k] == ["#"]:
            ea[k] = eb[k] = ["#"]

    def fill(text, exprs):
        out = []
        for x in text:
            m = re.fullmatch(r"⟪(\d+)⟫", x)
            out.extend(exprs[int(m.group(1))] if m else [x])
        return "".join(sort_cv_runs(out))
    return fill(east_cv(a), ea), fill(b, eb)


def looks_like_expression(arg):
    """Whether a template argument is an expression rather than a type
    (c++filt prints a function type "R (A)" like a call once the blanks
    are gone): it starts with an operator, a parenthesis, a literal or a
    keyword of an expression, or holds a function parameter, "this" or a
    binary operator outside brackets."""
    x = arg[0]
    if has_designator(arg):
        return True
    if x in ("(", "{", "operator", "true", "false", "nullptr") or x in PREFIX or x in KEYWORD_CALLS \
            or x in CASTS or is_number(x):
        return True
    depth = 0
    for k, x in enumerate(arg):
        if k and arg[k - 1] == "operator":
            continue    # an operator's name: "A::operator=(...)"
        if x in ("(", "<", "[", "{"):
            depth += 1
        elif x in (")", ">", "]", "}"):
            depth -= 1
        elif depth == 0 and (x == "this" or x.startswith("__param") or x == "->"
                             or (x in BINARY and x not in ("*", "&", "&&", ",", "<", ">"))):
            return True
    return False


def has_designator(arg):
    """Whether a braced list in arg starts an element with a designator,
    "{.i=" or ", [3]="."""
    return any(x in ("{", ",") and y in (".", "[") and "=" in arg[k + 2:]
               for k, (x, y) in enumerate(zip(arg, arg[1:])))


def canonical_args(t, mine):
    """A template argument list "< ... >" with each argument that reads as
    an expression in its canonical form."""
    out = ["<"]
    for k, arg in enumerate(split_args(t[1:-1])):
        if k:
            out.append(",")
        if looks_like_expression(arg):
            out.extend(canonical_expression(arg, mine))
        else:
            out.extend(canonical(arg, mine))
    out.append(">")
    return out


def canonical(t, mine):
    """Tokens with every expression in canonical form: decltype(...),
    noexcept(...), array bounds, template arguments."""
    out = []
    i, n = 0, len(t)
    while i < n:
        x = t[i]
        if x in ("decltype", "noexcept") and i + 1 < n and t[i + 1] == "(":
            e = balanced_end(t, i + 1)
            out.extend([x, "("] + canonical_expression(t[i + 2:e - 1], mine) + [")"])
            i = e
        elif x == "[" and i + 1 < n and t[i + 1] not in ("]", "abi"):
            e = balanced_end(t, i)
            out.extend(["["] + canonical_expression(t[i + 1:e - 1], mine) + ["]"])
            i = e
        elif x == "<" and not (out and out[-1] == "operator"):
            e = balanced_end(t, i)
            out.extend(canonical_args(t[i:e], mine))
            i = e
        else:
            out.append(x)
            i += 1
    return out


# ---------------------------------------------------------------------------
# Normalisation


# Floating-point literals.  c++filt prints their bits, this library their
# value ("%f" and a suffix); the bits are decoded by the literal's type as
# c++filt names it: hexadecimal digits, exponent and fraction bits, whether
# the fraction holds the integer bit (x87 extended).  The decimal types
# have the layout of float, as this library reads them.
_BINARY16, _BINARY32, _BINARY64 = (4, 5, 10, False), (8, 8, 23, False), (16, 11, 52, False)
_X87, _BINARY128 = (20, 15, 64, True), (32, 15, 112, False)
# (the widest finite values have 4,933 digits before the point)
if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)
FLOAT_LAYOUTS = {
    "half": _BINARY16, "_Float16": _BINARY16, "std::bfloat16_t": (4, 8, 7, False),
    "float": _BINARY32, "_Float32": _BINARY32, "_Decimal32": _BINARY32, "_Decimal64": _BINARY32,
    "_Decimal128": _BINARY32, "double": _BINARY64, "_Float64": _BINARY64, "_Float32x": _BINARY64,
    "long double": _X87, "_Float64x": _X87, "__float128": _BINARY128, "_Float128": _BINARY128,
}


def float_value(digits, layout):
    """The value of a literal's hexadecimal digits in the layout, printed
    as C's "%f" prints it (this library's text without its suffix), or
    None when the digits do not fit the layout.  x87 values may come padded
    with zeros to 24 or 32 digits; a binary128 value is rounded to the 64
    bits of significand of the long double it is printed through."""
    width, e_bits, f_bits, explicit = layout
    if explicit and len(digits) in (24, 32) and digits[:len(digits) - width].strip("0") == "":
        digits = digits[len(digits) - width:]
    if len(digits) != width or not re.fullmatch(r"[0-9a-f]+", digits):
        return None
    bits = int(digits, 16)
    sign = "-" if bits >> (f_bits + e_bits) & 1 else ""
    exponent = bits >> f_bits & ((1 << e_bits) - 1)
    fraction = bits & ((1 << f_bits) - 1)
    point = f_bits - 1 if explicit else f_bits
    bias = (1 << (e_bits - 1)) - 1
    if exponent == (1 << e_bits) - 1:
        return sign + ("inf" if fraction & ((1 << point) - 1) == 0 else "nan")
    fraction = long_double_bits(fraction)
    if exponent:
        fraction = long_double_bits(fraction | (0 if explicit else 1 << point))
        scale = exponent - bias - point
    else:
        scale = 1 - bias - point
    value = fractions.Fraction(fraction) * fractions.Fraction(2) ** scale * 10 ** 6
    n, rest = divmod(value.numerator, value.denominator)
    n += 2 * rest > value.denominator or (2 * rest == value.denominator and n & 1)
    return "%s%d.%06d" % (sign, n // 10 ** 6, n % 10 ** 6)


def long_double_bits(n):
    """The integer n rounded to the 64 significant bits of an x87 long
    double (to nearest, ties to even), as this library sums a binary128
    value's parts."""
    drop = n.bit_length() - 64
    if drop <= 0:
        return n
    rest, n = n & ((1 << drop) - 1), n >> drop
    n += 2 * rest > 1 << drop or (2 * rest == 1 << drop and n & 1)
    return n << drop


# ---------------------------------------------------------------------------
# Declarator style of this library, set aside on its tokens before the cv
# rule (each a function; mine_declarator_style applies them).


def vendor_qualifier_names(sym):
    """The names of the vendor qualifiers "U <source-name>" of a symbol
    (not the closures and unnamed types, Ul and Ut)."""
    names = set()
    for m in re.finditer(r"U(\d+)", sym):
        name = sym[m.end():m.end() + int(m.group(1))]
        if len(name) == int(m.group(1)) and re.fullmatch(r"[A-Za-z_$][\w$]*", name):
            names.add(name)
    return names - CV


def qualifier_items(t, i, names):
    """The run of cv- and vendor qualifiers at t[i] (a vendor qualifier
    with its template arguments, "regparm<3>"), as a list of items."""
    items = []
    while i < len(t) and (t[i] in CV or t[i] in names):
        e = balanced_end(t, i + 1) if t[i] in names and i + 1 < len(t) and t[i + 1] == "<" else i + 1
        items.append(t[i:e])
        i = e
    return items


def vendor_qualifiers_east(t, names):
    """Vendor qualifiers in front of a type, which this library prints
    outermost first, like const ("const foo bart X"), and c++filt behind
    it, innermost first ("X bart foo const"): the run reversed, behind the
    type."""
    out = []
    i = 0
    while i < len(t):
        if (t[i] in CV or t[i] in names) and (not out or out[-1] in ("(", ",", "<", "{", "for", "to", "in")):
            items = qualifier_items(t, i, names)
            j = i + sum(len(x) for x in items)
            e = name_end(t, j)
            if e > j and any(x[0] in names for x in items):
                out.extend(vendor_qualifiers_east(t[j:e], names))
                for x in reversed(items):
                    out.extend(x)
                i = e
                continue
        out.append(t[i])
        i += 1
    return out


def vendor_qualifiers_of_function(t, names):
    """Vendor qualifiers of a function type, which this library prints
    behind the parameters ("void (*)(int)regparm<3> stdcall") and c++filt
    in the declarator's parentheses in front of "*" ("void ( regparm<3>
    stdcall*)(int)")."""
    i = 0
    while i < len(t):
        k = i + 1
        while k < len(t) and (t[k] in ("*", "&", "&&") or t[k] in CV):
            k += 1
        if t[i] == "(" and k > i + 1 and k + 1 < len(t) and t[k] == ")" and t[k + 1] == "(":
            e = balanced_end(t, k + 1)
            items = qualifier_items(t, e, names)
            if items and all(x[0] in names for x in items):
                r = e + sum(len(x) for x in items)
                t = t[:i + 1] + t[e:r] + t[i + 1:e] + t[r:]
        i += 1
    return t


def explicit_this_cv(t):
    """An explicit object parameter: this library's west "this const S&"
    as c++filt's "this S const&"."""
    for k in range(len(t) - 1):
        if t[k] == "this" and t[k + 1] in CV:
            j = k + 1
            while j < len(t) and t[j] in CV:
                j += 1
            e = name_end(t, j)
            if e > j:
                t = t[:k + 1] + t[j:e] + t[k + 1:j] + t[e:]
    return t


def mine_declarator_style(sym, t):
    """This library's tokens with its declarator style set aside."""
    names = vendor_qualifier_names(sym) if "U" in sym else set()
    if names:
        t = vendor_qualifiers_of_function(vendor_qualifiers_east(t, names), names)
    return explicit_this_cv(t)


# The words of the special names that stand in front of an encoding.
SPECIAL_WORDS = {"non", "-", "virtual", "thunk", "to", "covariant", "return", "guard", "variable",
                 "for", "transaction", "clone", "TLS", "init", "function", "wrapper", "reference",
                 "temporary", "#", "typeinfo", "name", "vtable", "VTT", "construction"}
# The end of a local name's enclosing function: ")", its qualifiers, "::".
LOCAL_FUNCTION = re.compile(r"\)(?:\s*(?:const|volatile|__restrict|restrict|&&|&))*::")
LOCAL_TOP = re.compile(r"_Z(GV|GR|TI|TS|TV|TH|TW|GTt|T[hv][n\d_]*_|)Z")


def strip_enclosing_returns(sym, normal, noret, gnu_t):
    """This library's text without the return types of enclosing functions
    of local names: the spans of the normal text that the no-return-type
    text leaves out, except the return type of the whole symbol, the first
    such span, in front of the name once the words of a special name are
    passed.  When the symbol is a local name, that span holds the return
    type of the whole symbol (when it has one) and then the enclosing
    function's: of it, the longest start that c++filt's text gnu_t also
    has, followed by the name, is kept.  When the two texts differ
    otherwise, the normal text without the return types that stand inside
    brackets (strip_inner_returns)."""
    if normal == noret:
        return normal
    a, b = tokens(normal), tokens(noret)
    if LOCAL_FUNCTION.search(normal):
        a = strip_inner_returns(a)
    top = 0
    while top < len(a) and a[top] in SPECIAL_WORDS:
        top += 1
    out = deletions_only(a, b, top)
    if out is None and b:
        # A long return type of the whole symbol can mislead the
        # alignment: try each place where the name may start after it.
        starts = [p for p in range(top + 1, len(a)) if a[p] == b[0]][:20]
        for p in starts:
            rest = deletions_only(a[p:], b, -1)
            if rest is not None:
                out = a[:p] + rest
                break
    if out is None:
        return " ".join(a)
    span = len(out) - len(b)
    if LOCAL_TOP.match(sym) and span > 0 and top < len(b):
        k = span
        while k > 0 and not (out[top:top + k] == gnu_t[top:top + k]
                             and top + k < len(gnu_t) and gnu_t[top + k] == b[top]):
            k -= 1
        out = out[:top + k] + out[top + span:]
    return " ".join(out)


def local_function_name_start(t, k):
    """The index where the name of a local name's enclosing function starts,
    given the index k of the "(" of its parameter list: the qualified name
    in front of it (identifiers, "::", template arguments, ABI tags, braces,
    operator names, a destructor's "~") read backwards; k when no name is
    found there."""
    q = k
    while q > 0:
        y = t[q - 1]
        if y == "]":
            # an ABI tag, "[abi:cxx11]"
            j = q - 1
            while j >= 0 and t[j] != "[":
                j -= 1
            if j < 0 or j + 1 >= len(t) or t[j + 1] != "abi":
                return k
            q = j
            continue
        if y in (">", "}"):
            # a group read backwards to its opening bracket
            close, opening = y, "<" if y == ">" else "{"
            depth, j = 0, q - 1
            while j >= 0:
                if t[j] == close:
                    depth += 1
                elif t[j] == opening:
                    depth -= 1
                    if depth == 0:
                        break
                j -= 1
            if j < 0:
                return k
            if j > 0 and t[j - 1] == "operator":
                return k    # "operator<" or "operator>" itself: not read
            q = j
            if opening == "{" and not (q > 0 and t[q - 1] == "::"):
                return q
            continue
        if re.fullmatch(r"[A-Za-z_$][\w$]*|\._anon_\d+", y) or y == "(anonymous namespace)":
            q -= 1
        else:
            # an operator's name: "operator+", "operator()", "operator[]"
            m = next((j for j in range(q - 1, max(q - 4, -1), -1) if t[j] == "operator"), None)
            if m is None:
                return q
            q = m
        if q > 0 and t[q - 1] == "operator":
            q -= 1    # a conversion's name: "operator int"
        if q > 0 and t[q - 1] == "~":
            q -= 1
        if q > 0 and t[q - 1] == "::":
            q -= 1
            continue
        return q
    return q


def strip_argument_return(arg):
    """One template or function argument without the return type in front
    of a local name's enclosing function: the argument holds, outside
    brackets, a parameter list "(...)" followed (after cv- and
    ref-qualifiers) by "::"; the name in front of it is the enclosing
    function's, and what stands between the argument's cv-qualifiers and
    that name is its return type."""
    n = len(arg)
    i = 0
    while i < n:
        x = arg[i]
        if x in OPEN and not (i > 0 and arg[i - 1] == "operator"):
            e = balanced_end(arg, i)
            if x == "(":
                f = e
                while f < n and arg[f] in CV | {"&", "&&"}:
                    f += 1
                if f < n and arg[f] == "::":
                    q = local_function_name_start(arg, i)
                    p = 0
                    while p < q and arg[p] in CV:
                        p += 1
                    if q == i or p == q or arg[q - 1] == "::":
                        return arg
                    return arg[:p] + arg[q:]
            i = e
        else:
            i += 1
    return arg


def strip_inner_returns(t):
    """t without the return types of enclosing functions of local names that
    stand inside brackets (template arguments, parameter lists, a closure's
    parameters), wherever they nest: "A<auto f<int>()::{lambda()#1}>" is
    "A<f<int>()::{lambda()#1}>".  The text's own leading declaration is
    left as it is (the return type of the whole symbol)."""
    out = []
    i, n = 0, len(t)
    while i < n:
        x = t[i]
        if x in OPEN and not (i > 0 and t[i - 1] == "operator"):
            e = balanced_end(t, i)
            if e <= i + 1 or t[e - 1] != OPEN[x] and not (x == "<" and t[e - 1] == ">>"):
                out.append(x)
                i += 1
                continue
            out.append(x)
            arg = []
            depth_end = e - 1
            j = i + 1
            while j < depth_end:
                y = t[j]
                if y in OPEN and not (j > 0 and t[j - 1] == "operator"):
                    f = balanced_end(t, j)
                    arg.extend(t[j:f])
                    j = f
                    continue
                if y == ",":
                    out.extend(strip_argument_return(strip_inner_returns(arg)))
                    out.append(",")
                    arg = []
                else:
                    arg.append(y)
                j += 1
            out.extend(strip_argument_return(strip_inner_returns(arg)))
            out.append(t[e - 1])
            i = e
        else:
            out.append(x)
            i += 1
    return out


def deletions_only(a, b, keep):
    """a without the spans that b leaves out, keeping a span that starts
    at index keep; None unless b is a with spans left out."""
    out = []
    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if op == "equal":
            out.extend(a[i1:i2])
        elif op == "delete":
            if i1 == keep:
                out.extend(a[i1:i2])
        else:
            return None
    return out


def thunk_qualifiers(sym, t):
    """The qualifiers of a thunk's member function, which this library
    prints in front of its name ("thunk to const A::f()", "thunk to
    g()::const S::f()" for a member of a local class), moved behind its
    parameter list, where c++filt prints them."""
    if not re.match(r"_ZT[hvc]", sym) or "to" not in t:
        return t
    k = t.index("to") + 1
    depth, close, front = 0, None, None
    for m in range(k, len(t)):
        if t[m] in ("(", "<", "[", "{"):
            depth += 1
        elif t[m] in (")", ">", "]", "}"):
            depth -= 1
            if depth == 0 and t[m] == ")":
                close = m
        elif depth == 0 and t[m] in CV and front is None and (m == k or t[m - 1] == "::"):
            front = m
    if front is None or close is None or close < front:
        return t
    j = front
    while t[j] in CV:
        j += 1
    return t[:front] + t[j:close + 1] + t[front:j] + t[close + 1:]


STD_ABBREVIATIONS = [
    ("std::string", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >"),
    ("std::istream", "std::basic_istream<char, std::char_traits<char> >"),
    ("std::ostream", "std::basic_ostream<char, std::char_traits<char> >"),
    ("std::iostream", "std::basic_iostream<char, std::char_traits<char> >"),
]


def expand_std_abbreviations(text):
    """The standard library's typedefs that newer c++filt prints for the
    abbreviations Ss, Si, So and Sd, written out (on both sides, so that
    a class of that name in the source compares as well)."""
    if "std::" not in text:
        return text
    for short, full in STD_ABBREVIATIONS:
        text = re.sub(r"(?<![\w:])" + re.escape(short) + r"(?![\w<])", full, text)
    return text


def outside_in_return(t):
    """c++filt's declarator of a function that returns a pointer to a
    function or an array, "R (*f(A) const)(B)", in this library's order,
    "R (*)(B) f(A) const": the return type whole in front of the name."""
    depth = 0
    for i, x in enumerate(t):
        if x in ("<", "[", "{"):
            depth += 1
        elif x in (">", "]", "}"):
            depth -= 1
        elif x == "(" and depth == 0:
            j = i + 1
            while j < len(t) and (t[j] in ("*", "&", "&&") or t[j] in CV):
                j += 1
            e = balanced_end(t, i)
            if j == i + 1 or e >= len(t) or t[e] not in ("(", "["):
                return t
            inner = t[j:e - 1]
            if "(" not in inner:
                return t
            k = e
            while k < len(t) and t[k] in ("(", "["):
                k = balanced_end(t, k)
            return t[:j] + [")"] + t[e:k] + inner + t[k:]
    return t


def sort_cv_runs(t):
    """Runs of cv-qualifiers in one order: the order is no structure."""
    out = list(t)
    i = 0
    while i < len(out):
        if out[i] in CV:
            j = i
            while j < len(out) and out[j] in CV:
                j += 1
            out[i:j] = sorted(out[i:j], key=CV_ORDER.index)
            i = j
        else:
            i += 1
    return out


def split_args(t):
    """The arguments of a list at its top-level commas."""
    args, cur = [], []
    i = 0
    while i < len(t):
        x = t[i]
        if x in OPEN:
            e = balanced_end(t, i)
            cur.extend(t[i:e])
            i = e
            continue
        if x == ",":
            args.append(cur)
            cur = []
        else:
            cur.append(x)
        i += 1
    args.append(cur)
    return [a for a in args if a]


# ---------------------------------------------------------------------------
# Constructs: what a symbol contains, read from its mangled form (a scan
# that steps over source names, numbers and literals) and, for what the
# mangled form alone does not show, from c++filt's text.

UPPER_CODES = [
    ("lambda Ul", "Ul"), ("unnamed type Ut", "Ut"), ("Dh half", "Dh"), ("DF float", "DF"),
    ("Dc decltype(auto)", "Dc"), ("Da auto", "Da"), ("decltype DT/Dt", "DT"), ("decltype DT/Dt", "Dt"),
    ("Dn nullptr_t", "Dn"), ("Dv vector", "Dv"), ("Do/DO/Dw noexcept, throw()", "Do"),
    ("Do/DO/Dw noexcept, throw()", "DO"), ("Do/DO/Dw noexcept, throw()", "Dw"), ("Dx transaction_safe", "Dx"),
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


def constructs(sym, mine_text, gnu_text):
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
    if GLUED.search(mine_text):
        found.add("word joined to (anonymous namespace)")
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


# A word joined to "(anonymous namespace)" reads as a call: "const(anonymous
# namespace)::X&".  Blanks are no structure, but this one is: the symbol
# counts as different.
GLUED = re.compile(r"[\w$]\(anonymous namespace\)")


def compare_one(sym, mine, noret, gnu):
    """'same', 'skeleton', 'different' or 'rejected'."""
    if mine == sym:
        return "rejected"
    if GLUED.search(mine):
        return "different"
    mine_t, gnu_t = style_free_tokens(sym, mine, noret, gnu)
    if "".join(sort_cv_runs(east_cv(mine_t))) == "".join(gnu_t):
        return "same"
    UNREAD[0] = 0
    a, b = canonical_texts(east_cv(mine_t), gnu_t)
    if a == b:
        return "same"
    # The skeleton only where an expression could not be read, and never
    # over an operand left empty ("operator==(x,)").
    if UNREAD[0] and not empty_operand(mine_t):
        try:
            texts = skeleton_texts(east_cv(mine_t), gnu_t)
        except RecursionError:
            texts = None
        if texts is not None and texts[0] == texts[1]:
            return "skeleton"
    return "different"


def empty_operand(t):
    return any((x, y) in (("(", ","), (",", ","), (",", ")")) for x, y in zip(t, t[1:]))


def style_free_tokens(sym, mine, noret, gnu):
    """The tokens of both texts with the style that needs no parse set aside."""
    gnu_t = tokens(norm_gnu_spaced(gnu))
    if not LOCAL_TOP.match(sym):
        gnu_t = outside_in_return(gnu_t)
    mine_t = thunk_qualifiers(sym, tokens(strip_enclosing_returns(
        sym, expand_std_abbreviations(mine), expand_std_abbreviations(noret), gnu_t)))
    mine_t = mine_declarator_style(sym, mine_t)
    if "}::" in mine:
        mine_t, gnu_t = unnamed_structor_names(mine_t, gnu_t)
    if "{lambda<" in mine:
        mine_t = lambda_parameter_names(mine_t)
    return sort_cv_runs(mine_t), sort_cv_runs(gnu_t)


def lambda_parameter_names(t):
    """The names of a closure's declared template parameters: this library
    numbers them by kind ("$T", "$T0", "$N"), c++filt by position in the
    list ("$T0", "$T1", "$N2"); the names of this library's list, the last
    token of each parameter at its top level, renamed by position inside
    the closure's braces.  Inner parameters of a template template
    parameter, which c++filt does not name, stay as they are."""
    out = list(t)
    i = 0
    while i + 2 < len(out):
        if out[i] == "{" and out[i + 1] == "lambda" and out[i + 2] == "<":
            end = balanced_end(out, i)
            close = balanced_end(out, i + 2)
            rename = {}
            for pos, param in enumerate(split_args(out[i + 3:close - 1])):
                m = re.fullmatch(r"\$([A-Z]+)\d*", param[-1])
                if m:
                    rename[param[-1]] = "$%s%d" % (m.group(1), pos)
            for k in range(i, end):
                if out[k] in rename and (k + 1 >= len(out) or out[k + 1] != "::"):
                    out[k] = rename[out[k]]
            i += 3
            continue
        i += 1
    return out


STRUCTOR = "⟨structor⟩"


def unnamed_structor_names(mine_t, gnu_t):
    """A constructor or destructor of an unnamed type or closure: this
    library names it by the type, "A::{unnamed type#1}::~{unnamed
    type#1}()", c++filt by the last named component before it, "A::{unnamed
    type#1}::~A()".  Where this library's text has such a structor (a brace
    group, "::", "~" or not, the same group, "("), the name after that group
    and "::" ("~") is set aside on both sides; c++filt's only after a group
    that this library's text names so."""
    def groups(t, mine):
        found, out, i = set(), [], 0
        while i < len(t):
            if t[i] == "{":
                e = balanced_end(t, i)
                g = tuple(t[i:e])
                out.extend(g)
                j = e
                if j < len(t) and t[j] == "::":
                    k = j + 1 + (j + 1 < len(t) and t[j + 1] == "~")
                    if mine and k < len(t) and t[k] == "{":
                        f = balanced_end(t, k)
                        if tuple(t[k:f]) == g and f < len(t) and t[f] == "(":
                            found.add(g)
                            out.extend(t[j:k] + [STRUCTOR])
                            i = f
                            continue
                    if not mine and g in named and k < len(t) and is_ident(t[k]) \
                            and k + 1 < len(t) and t[k + 1] == "(":
                        out.extend(t[j:k] + [STRUCTOR])
                        i = k + 1
                        continue
                i = e
                continue
            out.append(t[i])
            i += 1
        return found, out
    named = set()
    named, mine_t = groups(mine_t, True)
    if not named:
        return mine_t, gnu_t
    return mine_t, groups(gnu_t, False)[1]


def canonical_texts(mine_t, gnu_t):
    """Both texts with their expressions in canonical form, blanks removed."""
    try:
        return ("".join(sort_cv_runs(east_cv(canonical(mine_t, True)))),
                "".join(sort_cv_runs(canonical(gnu_t, False))))
    except RecursionError:
        UNREAD[0] += 1
        return "".join(east_cv(mine_t)), "".join(gnu_t)


def compare_row(row):
    return compare_one(*row)


def norm_gnu_spaced(text):
    text = re.sub(r"\{parm#(\d+)\}", lambda m: "__param%d" % (int(m.group(1)) - 1), text)
    text = text.replace("decltype(nullptr)", "std::nullptr_t")
    text = expand_std_abbreviations(text)
    text = re.sub(r"\brestrict\b", "__restrict", text)
    # "{default arg#1}" is d_, "#2" d0_, "#3" d1_; this library counts
    # from 0 for d_ ("param-0`"), 1 for d0_
    text = re.sub(r"\{default arg#(\d+)\}::",
                  lambda m: "param-%d`" % (int(m.group(1)) - 1), text)
    text = re.sub(r"\bdecimal(32|64|128)\b", r"_Decimal\1", text)
    text = re.sub(r"\b_Complex\b", "complex", text)
    text = re.sub(r"\b_Imaginary\b", "imaginary", text)
    return re.sub(r"(?<![\w$.])(-?)(\d+)(ull|ul|ll|u|l)(?![\w$.])",
                  lambda m: "(%s)%s%s" % (LIT_SUFFIX[m.group(3)], m.group(1), m.group(2)), text)


# ---------------------------------------------------------------------------
# The second opinion: where this library's text differs from c++filt's, it
# is also compared with llvm-cxxfilt's, read into c++filt's printing first.
# A symbol whose structure equals LLVM's is counted apart ("differs from
# c++filt, same as llvm-cxxfilt"): where the two demanglers disagree, this
# library follows one of them.


def lambda_number(word):
    """LLVM's 'lambda' is #1, 'lambda0' #2, 'lambda1' #3, ..."""
    return str(int(word) + 2 if word else 1)


def norm_llvm(text):
    """llvm-cxxfilt's text in c++filt's printing: closures "'lambda'(A)" and
    "'lambda0'(A)" as "{lambda(A)#1}" and "{lambda(A)#2}", unnamed types
    "'unnamed'" as "{unnamed type#1}", function parameters "fp", "fp0" as
    "{parm#1}", "{parm#2}", clone suffixes " (.cold)" as " [clone .cold]",
    and the return types in front of the enclosing functions of local names
    inside brackets taken off (c++filt prints none; the whole symbol's own
    is kept, as this library's)."""
    if "'lambda" in text:
        out, i = [], 0
        for m in re.finditer(r"'lambda(\d*)'", text):
            if m.start() < i:
                continue
            out.append(text[i:m.start()])
            j = m.end()
            if j < len(text) and text[j] == "(":
                depth, k = 0, j
                while k < len(text):
                    if text[k] == "(":
                        depth += 1
                    elif text[k] == ")":
                        depth -= 1
                        if depth == 0:
                            break
                    k += 1
                out.append("{lambda%s#%s}" % (text[j:k + 1], lambda_number(m.group(1))))
                i = k + 1
            else:
                out.append(text[m.start():m.end()])
                i = m.end()
        out.append(text[i:])
        text = "".join(out)
    text = re.sub(r"'unnamed(\d*)'", lambda m: "{unnamed type#%s}" % lambda_number(m.group(1)), text)
    text = re.sub(r"(?<![\w$])fp(\d*)(?![\w$])",
                  lambda m: "{parm#%d}" % (int(m.group(1)) + 2 if m.group(1) else 1), text)
    text = re.sub(r" \((\.[\w.]+)\)$", r" [clone \1]", text)
    t = tokens(text)
    if LOCAL_FUNCTION.search(text):
        t = strip_inner_returns(t)
    return " ".join(t)


GENERIC = re.compile(r"\bauto:\d+")


def compare_llvm(sym, mine, noret, llvm):
    """Whether this library's text has the structure of llvm-cxxfilt's
    (which prints a generic lambda's invented parameters "auto" without
    their numbers, so their numbers are set aside here)."""
    if llvm == sym or mine == sym:
        return False
    return compare_one(sym, GENERIC.sub("auto", mine), GENERIC.sub("auto", noret),
                       GENERIC.sub("auto", norm_llvm(llvm))) in ("same", "skeleton")


def compare_llvm_row(row):
    return compare_llvm(*row)


def llvm_tiebreak(args, rows, pool=None):
    """Of rows (symbol, this library's text, its no-return-type text), the
    symbols whose structure equals llvm-cxxfilt's, with LLVM's text:
    {symbol: llvm text}; None when llvm-cxxfilt is not there."""
    if not args.llvm_cxxfilt or not shutil.which(args.llvm_cxxfilt):
        return None
    if not rows:
        return {}
    llvm = run_filter([args.llvm_cxxfilt], [r[0] for r in rows])
    full = [(s, m, r, l) for (s, m, r), l in zip(rows, llvm)]
    if pool is not None:
        same = pool.map(compare_llvm_row, full, chunksize=50)
    else:
        same = [compare_llvm_row(x) for x in full]
    return {s: l for (s, m, r, l), ok in zip(full, same) if ok}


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
    noret = run_filter([args.filt, "--no-return-type"], cxx)
    gnu = run_filter([args.cxxfilt], cxx)
    counts = collections.Counter()
    lists = collections.defaultdict(list)
    by_construct = collections.defaultdict(collections.Counter)
    construct_rows = collections.defaultdict(list)
    rows = [row for row in zip(cxx, mine, noret, gnu) if row[3] != row[0]]
    only_mine = [(s, m, g) for s, m, g in zip(cxx, mine, gnu) if g == s and m != s]
    with multiprocessing.Pool(args.jobs) as pool:
        kinds = pool.map(compare_row, rows, chunksize=2000)
        llvm_same = llvm_tiebreak(args, [(s, m, r) for (s, m, r, g), kind in zip(rows, kinds)
                                         if kind == "different"], pool)
    for (s, m, r, g), kind in zip(rows, kinds):
        counts["demangled"] += 1
        if kind == "different" and llvm_same and s in llvm_same:
            kind = "llvm"
        counts[kind] += 1
        if kind == "same":
            continue
        lists[kind].append((s, m, g) + ((llvm_same[s],) if kind == "llvm" else ()))
        if kind in ("different", "rejected", "llvm"):
            for c in constructs(s, m, g):
                by_construct[c][kind] += 1
                construct_rows[c].append((kind, s, m, g))
    os.makedirs(os.path.join(out_dir, "by-construct"), exist_ok=True)
    for kind in ("different", "rejected", "skeleton"):
        write_tsv(os.path.join(out_dir, kind + ".tsv"), lists[kind])
    write_tsv(os.path.join(out_dir, LLVM_FILE), lists["llvm"])
    write_tsv(os.path.join(out_dir, "only_tarvix.tsv"), only_mine)
    for c, rows in construct_rows.items():
        fname = re.sub(r"[^\w-]+", "_", c).strip("_") + ".tsv"
        write_tsv(os.path.join(out_dir, "by-construct", fname), rows)
    d = counts["demangled"]
    lines = [
        "%s: %d symbols, %d legacy Rust set aside, %d C++" % (title, len(syms), rust, len(cxx)),
        "demangled by c++filt: %d (this library alone demangles %d more: only_tarvix.tsv)" % (
            d, len(only_mine)),
        "same structure:       %d (%s), of which %d compared by their expression skeleton" % (
            counts["same"] + counts["skeleton"], pct(counts["same"] + counts["skeleton"], d),
            counts["skeleton"]),
    ] + tiebreak_lines(counts, d, llvm_same is not None) + [
        "different:            %d (%s)" % (counts["different"], pct(counts["different"], d)),
        "rejected:             %d (%s)" % (counts["rejected"], pct(counts["rejected"], d)),
        "by construct (different / rejected / differs from c++filt, same as llvm-cxxfilt):",
    ]
    for c, k in sorted(by_construct.items(), key=lambda kv: -(kv[1]["different"] + kv[1]["rejected"])):
        lines.append("  %-48s %7d %7d %7d" % (c, k["different"], k["rejected"], k["llvm"]))
    return counts, lists, lines


# The symbols that differ from c++filt and compare the same as llvm-cxxfilt:
# symbol, this library's text, c++filt's text, llvm-cxxfilt's text.
LLVM_FILE = "same_as_llvm.tsv"


def tiebreak_lines(counts, n, ran):
    """The figures of the second opinion: the class of its own and the
    share that is the same as c++filt or, where c++filt differs, as
    llvm-cxxfilt."""
    if not ran:
        return ["differs from c++filt, same as llvm-cxxfilt: not measured (no llvm-cxxfilt)"]
    same = counts["same"] + counts["skeleton"]
    return [
        "differs from c++filt, same as llvm-cxxfilt: %d (%s; %s)" % (
            counts["llvm"], pct(counts["llvm"], n), LLVM_FILE),
        "same as c++filt or, where c++filt differs, as llvm-cxxfilt: %d (%s)" % (
            same + counts["llvm"], pct(same + counts["llvm"], n)),
    ]


def suite_cases(path):
    """The _Z cases of GNU's demangler test file that expect a demangling:
    (symbol, expected text).  The file holds an options line, the input
    and the expected line; --no-params gives a second expected line (the
    text without parameters), which is not used; formats other than
    gnu-v3 and auto, the ctor and dtor kind queries and the return-type
    placement options are left out; '#' lines are comments, wherever
    they stand (a blank line is an empty options line)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [l.rstrip("\n") for l in f if not l.startswith("#")]
    cases = []
    i = 0
    while i + 2 < len(lines):
        opts = lines[i].split()
        sym, want = lines[i + 1], lines[i + 2]
        i += 3
        if "--no-params" in opts:
            i += 1
        fmt = [o for o in opts if o.startswith("--format=")]
        fmt = fmt[0].split("=", 1)[1] if fmt else (opts[0] if opts and not opts[0].startswith("--")
                                                   else "auto")
        if fmt not in ("gnu-v3", "auto") or any(o in opts for o in (
                "--is-v3-ctor", "--is-v3-dtor", "--ret-postfix", "--ret-drop")):
            continue
        if sym.startswith("_Z") and want != sym:
            cases.append((sym, want))
    return cases


def report_suite(args, path, out_dir):
    cases = suite_cases(path)
    syms = [c[0] for c in cases]
    mine = run_filter([args.filt], syms)
    noret = run_filter([args.filt, "--no-return-type"], syms)
    counts = collections.Counter()
    lists = collections.defaultdict(list)
    kinds = [compare_one(s, m, r, want) for (s, want), m, r in zip(cases, mine, noret)]
    llvm_same = llvm_tiebreak(args, [(s, m, r) for (s, _), m, r, kind in zip(cases, mine, noret, kinds)
                                     if kind == "different"])
    for (s, want), m, kind in zip(cases, mine, kinds):
        if kind == "different" and llvm_same and s in llvm_same:
            kind = "llvm"
        counts[kind] += 1
        if kind != "same":
            lists[kind].append((s, m, want) + ((llvm_same[s],) if kind == "llvm" else ()))
    os.makedirs(out_dir, exist_ok=True)
    for kind in ("different", "rejected", "skeleton"):
        write_tsv(os.path.join(out_dir, kind + ".tsv"), lists[kind])
    write_tsv(os.path.join(out_dir, LLVM_FILE), lists["llvm"])
    n = len(cases)
    same = counts["same"] + counts["skeleton"]
    lines = [
        "GNU demangler test suite (%s): %d _Z cases with an expected demangling" % (path, n),
        "same structure:       %d (%s), of which %d compared by their expression skeleton" % (
            same, pct(same, n), counts["skeleton"]),
    ] + [x.replace("c++filt", "the expected text", 2) if "llvm-cxxfilt:" in x or "where" in x else x
         for x in tiebreak_lines(counts, n, llvm_same is not None)] + [
        "different:            %d (%s)" % (counts["different"], pct(counts["different"], n)),
        "rejected:             %d (%s)" % (counts["rejected"], pct(counts["rejected"], n)),
    ]
    for kind in ("different", "rejected", "llvm"):
        if lists[kind]:
            lines.append("%s:" % ("differs from the expected text, same as llvm-cxxfilt"
                                  if kind == "llvm" else kind))
            lines.extend("  " + r[0] for r in lists[kind])
    return lines


# The style rules against texts that must still differ: symbol, this
# library's text, c++filt's, the kind compare_one gives.
STYLE_CHECKS = [
    ("_ZlsRKU3fooU4bart1XS0_", "operator<<(const foo bart X&, bart X)",
     "operator<<(X bart foo const&, X bart)", "same"),
    ("_ZlsRKU3fooU4bart1XS0_", "operator<<(const bart foo X&, bart X)",
     "operator<<(X bart foo const&, X bart)", "different"),
    ("_ZlsRKU3fooU4bart1XS0_", "operator<<(const foo bart X&, X)",
     "operator<<(X bart foo const&, X bart)", "different"),
    ("_Z1fPU7stdcallFviE", "f(void (*)(int)stdcall)", "f(void ( stdcall*)(int))", "same"),
    ("_Z1fPU7stdcallFviE", "f(void (*)(int)stdcall)", "f(void (*)(int))", "different"),
    ("_Z1fPU7stdcallFviE", "f(void (*)(long)stdcall)", "f(void ( stdcall*)(int))", "different"),
    ("_Z1fv", "f(A<sizeof(new(operator&(i))int(1))>)", "f(A<sizeof (new (&i) int(1))>)", "same"),
    ("_Z1fv", "f(A<sizeof(new(operator&(i))int(2))>)", "f(A<sizeof (new (&i) int(1))>)", "different"),
    ("_Z1fv", "f(A<sizeof(new(i)int(1))>)", "f(A<sizeof (new (&i) int(1))>)", "different"),
    ("_Z1fv", "f(A<operator==((void*)0,nullptr)>)", "f(A<((void*)0)==(decltype(nullptr))>)", "same"),
    ("_Z1fv", "f(A<operator==((void*)0,0)>)", "f(A<((void*)0)==(decltype(nullptr))>)", "different"),
    ("_Z1fv", "f(A<X{.a.b[3 ... 4]=1}>)", "f(A<X{.a.b[3 ... 4]=(1)}>)", "same"),
    ("_Z1fv", "f(A<X{.a.b[3]=1}>)", "f(A<X{.a.b[3 ... 4]=(1)}>)", "different"),
    ("_Z1fv", "f(A<U{.i=0}>)", "f(A<U{.j=(0)}>)", "different"),
    ("_Z1fv", "S::baz(this const S&)", "S::baz(this S const&)", "same"),
    ("_Z1fv", "S::baz(this const S&)", "S::baz(this S&)", "different"),
    ("_Z1fv", "f<(float)-1.000000f>()", "f<(float)[bf800000]>()", "same"),
    ("_Z1fv", "f<(float)1.000000f>()", "f<(float)[bf800000]>()", "different"),
    ("_Z1fv", "f<(double complex)1.000000+-1.000000i>()",
     "f<(double _Complex)3ff0000000000000_bff0000000000000>()", "same"),
    ("_Z1fv", "f<(double complex)1.000000+1.000000i>()",
     "f<(double _Complex)3ff0000000000000_bff0000000000000>()", "different"),
    ("_Z1fv", "f<(long double)1.000000L>()", "f<(long double)[3fff8000000000000000]>()", "same"),
    ("_Z1fv", "f<(_Float16)1.000000>()", "f<(_Float16)3c00>()", "same"),
    ("_Z1fv", "f<(float)nanf>()", "f<(float)[7f800000]>()", "different"),
    ("_Z1fv", "f<(double)1.000000>()", "f<(float)[3f800000]>()", "different"),
]


def self_check():
    """Runs STYLE_CHECKS: 1 when a rule sets aside too much or too little."""
    bad = [c for c in STYLE_CHECKS if compare_one(c[0], c[1], c[1], c[2]) != c[3]]
    for c in bad:
        print("style check failed (want %s): %s | %s | %s" % (c[3], c[0], c[1], c[2]))
    print("%d style checks, %d failed" % (len(STYLE_CHECKS), len(bad)))
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--self-check"]:
        return self_check()
    ap = argparse.ArgumentParser()
    ap.add_argument("--filt", required=True)
    ap.add_argument("--cxxfilt", default="c++filt")
    ap.add_argument("--llvm-cxxfilt", default="llvm-cxxfilt",
                    help="the second opinion where c++filt differs ('' for none)")
    ap.add_argument("--list", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--title", default="symbol list")
    ap.add_argument("--suite")
    ap.add_argument("--allow")
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = ap.parse_args()
    with open(args.list, encoding="latin-1") as f:
        syms = list(dict.fromkeys(l.rstrip("\n") for l in f if l.startswith("_Z")))
    os.makedirs(args.out, exist_ok=True)
    counts, lists, lines = report_list(args, syms, args.out, args.title)
    if args.suite:
        lines.append("")
        lines.extend(report_suite(args, args.suite, os.path.join(args.out, "suite")))
    status = 0
    if args.allow:
        lines.append("")
        status = check_allowance(args.allow, lists, lines)
    text = "\n".join(lines) + "\n"
    with open(os.path.join(args.out, "summary.txt"), "w") as f:
        f.write(text)
    sys.stdout.write(text)
    return status if args.check else 0


def check_allowance(path, lists, lines):
    """Compares the differing and rejected symbols with the allowance file
    (one symbol a line, '#' comments): 1 when a symbol outside the file
    differs or is rejected.  Symbols of the file that now compare the same
    are named, so that the file can shrink, but fail nothing."""
    with open(path, encoding="latin-1") as f:
        allowed = {l.split()[0] for l in f if l.strip() and not l.startswith("#")}
    bad = [(kind, s) for kind in ("different", "rejected") for s, _, _ in lists[kind]
           if s not in allowed]
    failing = {s for kind in ("different", "rejected") for s, _, _ in lists[kind]}
    stale = sorted(allowed - failing)
    lines.append("allowance %s: %d symbols, %d outside it differ or are rejected" % (
        path, len(allowed), len(bad)))
    lines.extend("  %s %s" % kb for kb in bad)
    if stale:
        lines.append("now the same, to be taken off the allowance:")
        lines.extend("  " + s for s in stale)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
