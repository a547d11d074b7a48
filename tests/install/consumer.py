"""The installed Python module, over the installed library."""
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
try:
    tarvix.demangle("main")
    sys.exit("main demangled")
except tarvix.NotMangledError:
    pass
print("ok")
