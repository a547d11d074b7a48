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


class ParseTest(unittest.TestCase):
    ATTRIBUTES = ("text", "scheme", "kind", "special", "name", "scope", "template_args", "params",
                  "return_type", "qualifiers", "is_ctor_or_dtor", "spans")

    def parts(self, symbol, **options):
        p = tarvix.parse(symbol, **options)
        return {k: getattr(p, k) for k in self.ATTRIBUTES if k != "spans"}

    def test_every_attribute_of_each_kind(self):
        rows = [
            ("_ZNK1A1BIiE1fIcEEPKcT_", {},
             ("const char* A::B<int>::f<char>(char)const", "itanium", "function", None, "f", "A::B<int>",
              ("char",), ("char",), "const char*", "const", False)),
            ("_ZNK1A1BIiE1fIcEEPKcT_", {"params": False},
             ("A::B<int>::f<char>", "itanium", "function", None, "f", "A::B<int>", ("char",), None, None, "",
              False)),
            ("_ZN1AC2ERKS_", {}, ("A::A(const A&)", "itanium", "function", None, "A", "A", (), ("const A&",), None,
                                  "", True)),
            ("_Z3foov", {}, ("foo()", "itanium", "function", None, "foo", "", (), (), None, "", False)),
            ("_ZN1A1xE", {}, ("A::x", "itanium", "data", None, "x", "A", (), None, None, "", False)),
            ("_ZTV1A", {}, ("vtable for A", "itanium", "special", "vtable for", "A", "", (), None, None, "", False)),
            ("PKc", {"types": True}, ("const char*", "itanium", "type", None, None, "", (), None, None, "", False)),
            ("_RNvCs_5hello4rust", {}, ("hello::rust", "rust", "data", None, "rust", "hello", (), None, None, "",
                                        False)),
            ("__1cDfoo6Fic_v_", {}, ("void foo(int,char)", "vorn1", "function", None, "foo", "", (), ("int", "char"),
                                     "void", "", False)),
            ("__0fBABfiK", {}, ("A::f(int) const", "vorn0", "function", None, "f", "A", (), ("int",), None, "const",
                                False)),
        ]
        for symbol, options, values in rows:
            with self.subTest(symbol=symbol, **options):
                self.assertEqual(self.parts(symbol, **options), dict(zip(self.ATTRIBUTES, values)))

    def test_spans_are_the_parts_in_text_order(self):
        p = tarvix.parse("_ZN1A1fIiEEvN1B1CE")
        self.assertEqual(p.text, "void A::f<int>(B::C)")
        self.assertEqual([(part, p.text[start:end]) for part, start, end in p.spans],
                         [("return_type", "void"), ("scope", "A"), ("name", "f"), ("template_args", "int"),
                          ("params", "B::C"), ("scope", "B"), ("name", "C")])

    def test_offsets_are_those_of_the_text(self):
        # The text has a letter of two bytes before the name: str offsets
        # count it once, bytes ones twice.
        p = tarvix.parse("_RNvC4moreu13ncd_dma1a7bzb")
        self.assertEqual([p.text[s:e] for _, s, e in p.spans], ["more", "ünïcödé"])
        b = tarvix.parse(b"_ZN3\xc3\xa9t1fEv")
        self.assertEqual(b.text, "ét::f()".encode())
        self.assertEqual([b.text[s:e] for _, s, e in b.spans], [b"\xc3\xa9t", b"f"])
        self.assertEqual((b.name, b.scope), (b"f", "ét".encode()))

    def test_a_name_of_no_scheme_is_none_and_a_malformed_one_raises(self):
        self.assertIsNone(tarvix.parse("main"))
        self.assertIsNone(tarvix.parse("PKc"))
        with self.assertRaises(tarvix.NotMangledError):
            tarvix.parse("main", strict=True)
        with self.assertRaises(tarvix.RejectedError):
            tarvix.parse("_Z3fo")
        with self.assertRaises(tarvix.InternalError):
            tarvix.parse("_ZC1Ev")

    def test_a_result_has_only_its_attributes(self):
        p = tarvix.parse("_Z3foov")
        self.assertEqual(set(p.__slots__), set(self.ATTRIBUTES))
        with self.assertRaises(AttributeError):
            p.other = 1


if __name__ == "__main__":
    unittest.main()
