"""The installed Python package, over the library installed with it:
consumer.py PREFIX [VERSION]."""
import os
import sys

import tarvix

here = os.path.dirname(os.path.abspath(tarvix.__file__))
if not here.startswith(sys.argv[1]):
    sys.exit("tarvix was loaded from %s, not from under %s" % (here, sys.argv[1]))
checks = [
    (tarvix.demangle("_ZN1A1fEv"), "A::f()"),
    (tarvix.demangle("PKc", types=True), "const char*"),
    (tarvix.demangle("_Z1fIiEvT_", params=False), "f<int>"),
    (tarvix.scheme("__1cDfoo6Fi_v_"), "vorn1"),
    (tarvix.demangle("_RNvCs_5hello4rust"), "hello::rust"),
    (tarvix.demangle("_RNvCs_5hello4rust", verbose=True), "hello[1]::rust"),
    (tarvix.scheme("_ZN4main4main17he714a2e23ed7db23E"), "rust"),
]
for got, want in checks:
    if got != want:
        sys.exit("got %r, not %r" % (got, want))
if tarvix.demangle("main") != "main":
    sys.exit("main demangled")
try:
    tarvix.demangle("main", strict=True)
    sys.exit("main demangled")
except tarvix.NotMangledError:
    pass
if not tarvix.__version__.startswith(sys.argv[2] if len(sys.argv) > 2 else ""):
    sys.exit("tarvix.__version__ is %s" % tarvix.__version__)
print("ok")
