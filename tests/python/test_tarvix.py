"""The tarvix module over the built (or installed) library."""

import tarvix
import unittest


class DemangleTest(unittest.TestCase):
    def test_texts_and_options(self):
        rows = [
            ("_ZN1A1fEv", {}, "A::f()"),
            ("_Z1fIiEvT_", {}, "void f<int>(int)"),
            ("_Z1fIiEvT_", {"return_type": False}, "f<int>(int)"),
            ("_Z1fIiEvT_", {"params": False}, "f<int>"),
            ("_ZNK1A1fEv", {"params": False}, "A::f"),
            ("__1cDfoo6Fi_v_", {}, "void foo(int)"),
            ("__1cDfoo6Fi_v_", {"params": False}, "foo"),
            ("__0FBfi", {}, "f(int)"),
            ("PKc", {"types": True}, "const char*"),
            ("St6vectorIiSaIiEE", {"types": True}, "std::vector<int, std::allocator<int> >"),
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

    def test_each_refusal_has_its_error(self):
        rows = [
            ("main", tarvix.NotMangledError),
            ("PKc", tarvix.NotMangledError),
            ("", tarvix.NotMangledError),
            ("_Z3fo", tarvix.RejectedError),
            ("__1cDfoo", tarvix.RejectedError),
            ("_RNvC1a", tarvix.RejectedError),
            ("RAII", tarvix.NotMangledError),
            # past a fixed table: internal, and nothing on standard error
            ("_ZC1Ev", tarvix.InternalError),
        ]
        for symbol, error in rows:
            with self.subTest(symbol=symbol):
                with self.assertRaises(error) as caught:
                    tarvix.demangle(symbol)
                self.assertIsInstance(caught.exception, tarvix.DemangleError)
                self.assertIsInstance(caught.exception, ValueError)
                self.assertEqual(caught.exception.symbol, symbol)
                self.assertIn(repr(symbol), str(caught.exception))

    def test_wrong_arguments(self):
        with self.assertRaises(TypeError):
            tarvix.demangle(12)
        with self.assertRaises(ValueError):
            tarvix.demangle("_Z1fv\0x")
        with self.assertRaises(TypeError):
            tarvix.demangle("_Z1fv", False)  # the options are named only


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
