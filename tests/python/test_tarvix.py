"""The tarvix module over the built (or installed) library."""

import ctypes
import subprocess
import sys
import unittest

import tarvix


class DemangleTest(unittest.TestCase):
    def test_texts_and_options(self):
        rows = [
            ("_ZN1A1fEv", {}, "A::f()"),
            ("_Z1fIiEvT_", {}, "void f<int>(int)"),
            ("_Z1fIiEvT_", {"return_type": False}, "f<int>(int)"),
            ("_Z1fIiEvT_", {"params": False}, "f<int>"),
            ("_ZNK1A1fEv", {"params": False}, "A::f"),
            ("_Z1fv.constprop.0.isra.0", {}, "f() [clone .constprop.0] [clone .isra.0]"),
            ("_Z1fIiEvT_.cold", {"params": False}, "f<int> [clone .cold]"),
            ("__1cDfoo6Fi_v_", {}, "void foo(int)"),
            ("__1cDfoo6Fi_v_", {"params": False}, "foo"),
            ("__0FBfi", {}, "f(int)"),
            ("PKc", {"types": True}, "const char*"),
            ("St6vectorIiSaIiEE", {"types": True}, "std::vector<int, std::allocator<int> >"),
            ("St6vectorIiSaIiEE", {"types": True, "simplify": True}, "std::vector<int>"),
            ("_Z1fSs", {"simplify": True}, "f(std::string)"),
            ("_Z1fv", {"types": True}, "f()"),
            ("_RNvCs_5hello4rust", {}, "hello::rust"),
            ("_RNvCs_5hello4rust", {"verbose": True}, "hello[1]::rust"),
            ("_RINvC1a1fKj7b_E", {"verbose": True}, "a::f::<123usize>"),
            ("_ZN4main4main17he714a2e23ed7db23E", {}, "main::main"),
            ("_ZN4main4main17he714a2e23ed7db23E", {"verbose": True}, "main::main::he714a2e23ed7db23"),
            ("_RNvC4moreu13ncd_dma1a7bzb", {}, "more::ünïcödé"),
        ]
        for symbol, options, text in rows:
            with self.subTest(symbol=symbol, **options):
                self.assertEqual(tarvix.demangle(symbol, **options), text)

    def test_bytes_give_bytes(self):
        self.assertEqual(tarvix.demangle(b"_Z3foov"), b"foo()")

    def test_a_long_text_is_whole(self):
        self.assertEqual(tarvix.demangle("_Z1f3abc" + "S_" * 3000), "f(abc" + ", abc" * 3000 + ")")

    def test_a_name_of_no_scheme_comes_back_unchanged(self):
        rows = [("main", {}), ("PKc", {}), ("", {}), ("main", {"types": True}), (b"my__var", {})]
        for symbol, options in rows:
            with self.subTest(symbol=symbol, **options):
                self.assertEqual(tarvix.demangle(symbol, **options), symbol)
                self.assertIs(type(tarvix.demangle(symbol, **options)), type(symbol))

    def test_each_refusal_has_its_error(self):
        rows = [
            ("main", {"strict": True}, tarvix.NotMangledError),
            ("PKc", {"strict": True}, tarvix.NotMangledError),
            ("", {"strict": True}, tarvix.NotMangledError),
            ("_Z3fo", {}, tarvix.RejectedError),
            ("__1cDfoo", {}, tarvix.RejectedError),
            ("_RNvC1a", {}, tarvix.RejectedError),
            ("RAII", {"strict": True}, tarvix.NotMangledError),
            # past a fixed table: internal, and nothing on standard error
            ("_ZC1Ev", {}, tarvix.InternalError),
        ]
        for symbol, options, error in rows:
            with self.subTest(symbol=symbol):
                with self.assertRaises(error) as caught:
                    tarvix.demangle(symbol, **options)
                self.assertIsInstance(caught.exception, tarvix.DemangleError)
                self.assertIsInstance(caught.exception, ValueError)
                self.assertEqual(caught.exception.symbol, symbol)
                self.assertIn(repr(symbol), str(caught.exception))

    def test_a_message_quotes_a_long_symbol_in_part(self):
        # The message holds the first 256 bytes; .symbol the whole symbol.
        for symbol in ("_Z" + "\u00e9" * 100000, b"_Z" + b"\xff" * 100000):
            with self.subTest(type=type(symbol)):
                with self.assertRaises(tarvix.RejectedError) as caught:
                    tarvix.demangle(symbol)
                self.assertEqual(caught.exception.symbol, symbol)
                message = str(caught.exception)
                self.assertLess(len(message), 2000)
                self.assertTrue(message.endswith("..."))
                self.assertIn(repr(symbol[:2]).rstrip("'"), message)

    def test_wrong_arguments(self):
        with self.assertRaises(TypeError):
            tarvix.demangle(12)
        with self.assertRaises(ValueError):
            tarvix.demangle("_Z1fv\0x")
        with self.assertRaises(TypeError):
            tarvix.demangle("_Z1fv", False)  # the options are named only


class VersionTest(unittest.TestCase):
    def test_version_is_the_librarys(self):
        library = ctypes.CDLL(tarvix._lib._name)
        library.tarvix_version.restype = ctypes.c_char_p
        self.assertEqual(tarvix.__version__, library.tarvix_version().decode())


class FilterTest(unittest.TestCase):
    """python -m tarvix, as tarvix-filt: arguments, or words of standard input."""

    def run_filter(self, args, text=""):
        done = subprocess.run([sys.executable, "-m", "tarvix"] + args, input=text.encode(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
        return done.stdout.decode()

    def test_arguments_and_standard_input(self):
        rows = [
            (["_ZN1A1fEv", "main", "._Z1fv"], "", "A::f()\nmain\n.f()\n"),
            (["-p", "_Z1fIiEvT_", "-e", "__1cDfoo6Fi_v_"], "", "f<int>\nfoo\n"),
            (["-_", "__Z3foov", "_main"], "", "foo()\n_main\n"),
            (["-t", "PKc"], "", "const char*\n"),
            ([], "0 T _ZN1A1fEv, my__var _Z3fo\nPKc\n", "0 T A::f(), my__var _Z3fo\nPKc\n"),
            (["--no-return-type"], "__1cDfoo6Fi_v_(x)", "foo(int)(x)"),
            # Rust's details are shown unless -i leaves them out
            (["_RNvCs_5hello4rust"], "", "hello[1]::rust\n"),
            (["-i"], "_RNvCs_5hello4rust RAII\n", "hello::rust RAII\n"),
            (["--simplify"], "x _Z1fSs\n", "x f(std::string)\n"),
        ]
        for args, text, out in rows:
            with self.subTest(args=args, text=text):
                self.assertEqual(self.run_filter(args, text), out)

    def test_version(self):
        self.assertEqual(self.run_filter(["--version"]), "tarvix %s\n" % tarvix.__version__)


class SchemeTest(unittest.TestCase):
    def test_schemes(self):
        rows = [
            ("_ZN1A1fEv", {}, "itanium"),
            ("_Z3fo", {}, "itanium"),
            ("__1cDfoo6Fi_v_", {}, "vorn1"),
            ("__0FBfi", {}, "vorn0"),
            ("main", {}, None),
            ("PKc", {}, None),
            ("PKc", {"types": True}, "itanium"),
            ("_RNvC1a4main", {}, "rust"),
            ("_RNvC1a", {}, "rust"),
            ("RAII", {}, None),
            ("_ZN4main4main17he714a2e23ed7db23E", {}, "rust"),
            ("_ZN4main4main16h714a2e23ed7db23E", {}, "itanium"),
        ]
        for symbol, options, name in rows:
            with self.subTest(symbol=symbol, **options):
                self.assertEqual(tarvix.scheme(symbol, **options), name)


if __name__ == "__main__":
    unittest.main()
