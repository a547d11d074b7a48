"""python -m tarvix: a filter like tarvix-filt.

With symbols as arguments, prints the text of each on its own line.
Without, copies standard input to standard output and replaces every
mangled word (a run of letters, digits, "_", "$" and ".") by its text;
a "." in front of a name stays in front of its text.  Words that do not
demangle are left as they are.
"""

import argparse
import os
import re
import sys

import tarvix

_WORD = re.compile(rb"[A-Za-z0-9_$.]+")


def _options():
    p = argparse.ArgumentParser(prog="python -m tarvix", description="Demangles C++ and Rust link names.")
    p.add_argument("-p", "--no-params", action="store_true",
                   help="print function names without their parameters and return types")
    p.add_argument("-e", "--no-return-type", action="store_true",
                   help="leave the return types of functions out")
    p.add_argument("-t", "--types", action="store_true",
                   help="also demangle a word that is a bare Itanium type (PKc: const char*)")
    p.add_argument("--simplify", action="store_true",
                   help="the standard library's names short: std::string, std::vector<int>")
    p.add_argument("-_", "--strip-underscore", action="store_true", dest="strip",
                   help="drop one leading underscore before demangling")
    p.add_argument("-n", "--no-strip-underscore", action="store_false", dest="strip",
                   help="keep a leading underscore (the default)")
    p.add_argument("-i", "--no-verbose", action="store_false", dest="verbose",
                   help="leave out the details of Rust symbols (shown by default)")
    p.add_argument("-v", "--version", action="version", version="tarvix " + tarvix.__version__)
    p.add_argument("symbols", nargs="*", help="symbols to demangle; none: filter standard input")
    return p.parse_intermixed_args()


def _text(word, opts):
    """The text of word (bytes), or word itself."""
    dot = word[:1] == b"."
    symbol = word[1:] if dot else word
    if opts.strip and symbol[:1] == b"_":
        symbol = symbol[1:]
    try:
        text = tarvix.demangle(symbol, return_type=not opts.no_return_type, params=not opts.no_params,
                               types=opts.types, verbose=opts.verbose, simplify=opts.simplify, strict=True)
    except tarvix.DemangleError:
        return word
    return b"." + text if dot else text


def main():
    opts = _options()
    out = sys.stdout.buffer
    try:
        if opts.symbols:
            for s in opts.symbols:
                out.write(_text(os.fsencode(s), opts) + b"\n")
        else:
            for line in sys.stdin.buffer:
                out.write(_WORD.sub(lambda m: _text(m.group(0), opts), line))
                out.flush()
        out.flush()
    except BrokenPipeError:
        # The reader is gone: no traceback, and none again at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
