// Itanium demangling where a case line cannot show the fault: nesting on
// a 1 MiB stack, refusal of exponential text, the heap an engine keeps
// between calls, and this machine's own C++ runtime library through both
// exports.
#include "dem_stack.h"
#include "heap_control.h"
#include "itanium/itanium.h"
#include "runtime_symbols.h"
#include "test_support.h"
#include "tarvix.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Symbols nested n levels deep, one shape each.
std::vector<std::string> nested_symbols(int n)
{
    return {
        "_Z1f" + repeat("P", n) + "i",
        "_Z1fIX" + repeat("ng", n) + "Li1EEEvv",
        "_Z1fIX" + repeat("cl", n) + "Li1E" + repeat("E", n) + "EEvv",
        "_Z1fIX" + repeat("scPi", n) + "Li1EEEvv",
        "_Z1f" + repeat("PFv", n) + "v" + repeat("E", n),
        "_Z1f" + repeat("FPv", n) + "v" + repeat("E", n),
        "_Z" + repeat("Z", n) + "1fv" + repeat("E1x", n),
        "_Z1f" + repeat("N1aUl", n) + "v" + repeat("E_E", n),
        "_Z1f" + repeat("A", n) + "Li1E",
        "_Z1f" + repeat("Dv_", n) + "Li1E" + repeat("_i", n),
        "_Z1f" + repeat("Dtsz", n) + "Li1E" + repeat("E", n),
        "_Z1fIX" + repeat("srNDt", n),
        "_Z1f" + repeat("MPFv", n),
        "_Z1fI" + repeat("J", n) + "i" + repeat("E", n) + "Evv",
        "_Z1fIX" + repeat("tw", n) + "Li1EEEvv",
        "_Z" + repeat("Thn8_", n) + "1fv",
        "_Z" + repeat("TCZ", n),
        "_Z1fI" + repeat("XadL_Z1fI", n),
        "_Z1f" + repeat("DpDp", n) + "i",
        "_Z1f" + repeat("U3fooC", n) + "i",
        "_Z1fIX" + repeat("il", n),
        "_Z1fIX" + repeat("cvDT", n),
        "_Z1fIX" + repeat("nw_Dt", n),
        "_Z1fIX" + repeat("dtdt", n),
        "_Z1f" + repeat("N1acvPFv", n),
    };
}

// Template-argument lists nested n deep: a<a<...<int>...> >.
std::string nested_templates(int n)
{
    return "_Z1a" + repeat("I1a", n - 1) + "Ii" + repeat("E", n);
}

// The stack one call may need: the parse's own limit and room for the
// frames around it (1 MiB in a plain build).
const size_t call_stack = dem_stack_budget::max_stack + (64 << 10);

TEST(Gnu3Nesting, DeepButBoundedSymbolsDemangle)
{
    demangled d = demangle_text("_Z1f" + repeat("P", 256) + "i", false, 1 << 20);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.text, "f(int" + repeat("*", 256) + ")");

    d = demangle_text("_Z1fIX" + repeat("ng", 256) + "Li1EEEvv", false, 1 << 20);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.text, "void f<" + repeat("operator-(", 256) + "1" + repeat(")", 256) + ">()");

    std::string fn = "f(void (*)(" + repeat("void (*)(", 99) + repeat(")", 99) + "))";
    d = demangle_text("_Z1f" + repeat("PFv", 100) + "v" + repeat("E", 100), false, 1 << 20);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.text, "f(void (*)(" + repeat("void (*)(", 99) + repeat(")", 100) + ")");

    // Lists nested 1,024 deep demangle within the stack a call may take;
    // far deeper ones meet the nesting bound, a quiet refusal, before the
    // frames run out.
    std::string text = repeat("a<", 1024) + "int" + repeat(" >", 1024);
    text.erase(text.find(" >"), 1);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(run_with_stack(call_stack, [&] {
        d = demangle_text(nested_templates(1024), false, 1 << 20);
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.text, text);
        const std::string deep = nested_templates(20000);
        d = demangle_text(deep, false, 1 << 20);
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.text, deep);
    }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Gnu3Nesting, EverySymbolFitsItsStack)
{
    std::vector<std::string> symbols = nested_symbols(256);
    std::vector<std::string> deeper = nested_symbols(100000);
    symbols.insert(symbols.end(), deeper.begin(), deeper.end());
    symbols.push_back(nested_templates(64));
    std::vector<demangled> results;
    testing::internal::CaptureStderr();
    bool ran = run_with_stack(call_stack, [&] {
        for (const std::string &s : symbols) {
            results.push_back(demangle_text(s, false, 1 << 20));
            results.push_back(demangle_text(s, true, 1 << 20));
        }
    });
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran);
    ASSERT_EQ(results.size(), symbols.size() * 2);
    EXPECT_TRUE(err.empty() || err.find("exceeded") != std::string::npos) << err;
    // Past the bound a symbol is refused and copied through (or, for a
    // shape that makes a type at every level, ends at the table limit).
    size_t shapes = nested_symbols(1).size();
    for (size_t i = shapes; i < 2 * shapes; ++i) {
        const demangled &d = results[2 * i];
        EXPECT_TRUE((d.status == 0 && d.text == symbols[i]) || d.status == 1) << i;
    }
    EXPECT_EQ(results[0].text, "f(int" + repeat("*", 256) + ")");
}

// On a thread whose stack is smaller than a call may need, deep symbols
// are refused before they reach its end, and short ones still demangle.
TEST(Gnu3Nesting, SmallStacksRefuseInsteadOfOverflowing)
{
    std::vector<std::string> symbols = nested_symbols(100000);
    std::vector<demangled> results;
    testing::internal::CaptureStderr();
    bool ran = run_with_stack(256 << 10, [&] {
        for (const std::string &s : symbols)
            results.push_back(demangle_text(s, false, 1 << 16));
        results.push_back(demangle_text("_ZN1A1fEv"));
    });
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran);
    ASSERT_EQ(results.size(), symbols.size() + 1);
    for (size_t i = 0; i < symbols.size(); ++i)
        EXPECT_TRUE((results[i].status == 0 && results[i].text == symbols[i].substr(0, (1 << 16) - 1)) ||
                    results[i].status == 1 || results[i].status == -1)
            << i;
    EXPECT_EQ(results.back().text, "A::f()");
}

// Every recursive production reaches 2,048 levels inside the stack one
// call may need: pointer chains, function types, expressions, local
// names, pack expansions, thunks.
TEST(Gnu3Nesting, TwoThousandLevelsDemangle)
{
    const int n = 2048;
    struct deep_case {
        std::string symbol, begins, ends;
    };
    const deep_case cases[] = {
        {"_Z1f" + repeat("P", n) + "i", "f(int" + repeat("*", n) + ")", ""},
        {"_Z1fIX" + repeat("ng", n) + "Li1EEEvv", "void f<" + repeat("operator-(", n) + "1", repeat(")", n) + ">()"},
        {"_Z1fIX" + repeat("cl", n) + "Li1E" + repeat("E", n) + "EEvv", "void f<" + repeat("(", n) + "1)()", ")()>()"},
        {"_Z1f" + repeat("PFv", n) + "v" + repeat("E", n), "f(" + repeat("void (*)(", n), repeat(")", n + 1)},
        {"_Z1f" + repeat("FPv", n) + "v" + repeat("E", n), "f(" + repeat("void*(", n), repeat(")", n + 1)},
        {"_Z" + repeat("Z", n) + "1fv" + repeat("E1x", n), "f()" + repeat("::x", n), ""},
        {"_Z1f" + repeat("DpDp", n) + "i", "f(" + repeat("(", 2 * n) + "int)", ")...)"},
        {"_Z1fIX" + repeat("tw", n) + "Li1EEEvv", "void f<" + repeat("throw(", n) + "1", repeat(")", n) + ">()"},
        {"_Z" + repeat("Thn8_", n) + "1fv", repeat("non-virtual thunk to ", n) + "f()", ""},
    };
    std::vector<demangled> results;
    bool ran = run_with_stack(call_stack, [&] {
        for (const deep_case &c : cases)
            results.push_back(demangle_text(c.symbol, false, 1 << 20));
    });
    ASSERT_TRUE(ran);
    for (size_t i = 0; i < results.size(); ++i) {
        const demangled &d = results[i];
        EXPECT_EQ(d.status, 0) << i;
        EXPECT_EQ(d.text.compare(0, cases[i].begins.size(), cases[i].begins), 0) << i << " " << d.text.substr(0, 80);
        ASSERT_GE(d.text.size(), cases[i].ends.size()) << i;
        EXPECT_EQ(d.text.compare(d.text.size() - cases[i].ends.size(), std::string::npos, cases[i].ends), 0) << i;
    }
}

// Substitution i as the symbol writes it: S_, S0_, ..., S9_, SA_, ...
std::string substitution(int i)
{
    if (i == 0)
        return "S_";
    std::string digits;
    for (int v = i - 1; ; v /= 36) {
        digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36]);
        if (v < 36)
            break;
    }
    return "S" + digits + "_";
}

// Each function type names the one before it twice, doubling the text.
std::string doubling(int levels)
{
    std::string s = "_Z1fFvvE";
    for (int i = 0; i < levels; ++i)
        s += "Fv" + substitution(i) + substitution(i) + "E";
    return s;
}

TEST(Gnu3Growth, ExponentialTextIsRefused)
{
    // How fast is the growth benchmark's to say; here: refused, copied.
    for (const std::string &s : {doubling(60), doubling(2000)}) {
        demangled d = demangle_text(s, false, 1 << 20);
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.text, s);
    }
    // Twelve doublings stay well inside the text bound.
    demangled d = demangle_text(doubling(12), false, 1 << 24);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.text.compare(0, 20, "f(void(), void(void("), 0) << d.text.substr(0, 40);
    EXPECT_GT(d.text.size(), 4096u * 6);
}

// The refusals are results of their own (3), and an object demangles one
// symbol after another with its tables reused.
TEST(Gnu3Limits, RefusalsReportTooHardAndTheObjectStaysUsable)
{
    itanium::__gnu3_lib_demangler d(__dem_default_fatal_func);
    char buf[256];
    auto read = [&](const std::string &s) {
        itanium::text_writer out(buf, sizeof buf);
        DEM_ERROR e = d.full_demangle(s.c_str(), out);
        out.terminate();
        return e;
    };
    EXPECT_EQ(read("_Z1f" + repeat("P", 100000) + "i"), DEM_TOO_HARD);
    EXPECT_EQ(read("_Z1fIX" + repeat("ng", 100000) + "Li1EEEvv"), DEM_TOO_HARD);
    EXPECT_EQ(read(doubling(60)), DEM_TOO_HARD);
    EXPECT_EQ(read("_Z1fIJicEEvDpRT_"), DEM_NO_ERROR);
    EXPECT_STREQ(buf, "void f<int, char>(int&, char&)");
    EXPECT_EQ(read("_Z3a$bv"), DEM_QUESTIONABLE);
    EXPECT_STREQ(buf, "a$b()");
    EXPECT_EQ(read("_Z3a$bvX"), DEM_SYNTAX_ERROR);
    EXPECT_EQ(read("_Z1fIXaxEEvv"), DEM_SYNTAX_ERROR);
    d.no_return_type = true;
    EXPECT_EQ(read("_Z1fIiEvT_"), DEM_NO_ERROR);
    EXPECT_STREQ(buf, "f<int>(int)");
}

// The heap an engine keeps after each call is what it tells the
// dispatcher it keeps (which frees a thread's engine that keeps more than
// 256 KiB): after a symbol that grew only a stack within the arena's first
// chunk, to within the blocks' own headers; after one that grew the arena
// or a stack, each in turn, far past what is kept, to within the pages of
// large blocks too.
TEST(Gnu3Heap, WhatAnEngineKeepsIsWhatItCounts)
{
#if !TARVIX_HEAP_WATCHED
    GTEST_SKIP() << "the heap in use is read in a plain build";
#else
    std::vector<char> buf(1 << 24);
    const std::string small = "_ZN1A1fEv";
    // The usable sizes of blocks, past what was asked for.
    const long headers = 256, pages = 16 << 10;
    const struct {
        std::string symbol;
        long slack;
    } growing[] = {
        {"_Z1f" + repeat("1a", 100), headers},                       // candidates, a list's items
        {"_ZN" + repeat("1a", 100) + "1fEv", headers},               // the components of a name
        {"_Z1fI" + repeat("PFvPFvPFvPFvPFvE", 60) + "EEvv", pages}, // nodes, the printer's lists
        {"_Z1f" + repeat("1a", 8000), pages},
        {"_ZN" + repeat("1a", 8000) + "1fEv", pages},
        {"_ZN1A" + repeat("1BIiE", 4000) + "1fEv", pages}, // argument lists in force
        {"_Z1fIJ" + repeat("i", 30000) + "EEvv", pages},   // one list's items in the arena
    };
    itanium::__gnu3_lib_demangler d(__dem_default_fatal_func);
    const long before = live_heap_bytes();
    for (const auto &g : growing)
        for (const std::string *call : {&g.symbol, &small}) {
            itanium::text_writer out(buf.data(), buf.size());
            d.full_demangle(call->c_str(), out);
            const long kept = live_heap_bytes() - before;
            const std::string what = call->substr(0, 40);
            EXPECT_LE(d.retained_heap(), uint64_t(256) << 10) << what;
            EXPECT_GE(kept, (long)d.retained_heap()) << what;
            EXPECT_LE(kept, (long)d.retained_heap() + g.slack) << what;
        }
#endif
}

TEST(Gnu3RealSymbols, RuntimeLibraryDemanglesWithoutFatalErrors)
{
    std::vector<std::string> symbols = runtime_symbols();
    ASSERT_GT(symbols.size(), 1000u);
    size_t rejected = 0;
    std::string first_rejects;
    testing::internal::CaptureStderr();
    for (const std::string &s : symbols) {
        for (bool noret : {false, true}) {
            demangled d = demangle_text(s, noret, 1 << 16);
            ASSERT_TRUE(d.status == 0 || d.status == 1) << s;
            for (char c : d.text)
                ASSERT_FALSE(c >= 1 && c <= 3) << s;
            if (!noret && d.text == s) {
                ++rejected;
                if (rejected <= 20)
                    first_rejects += s + "\n";
            }
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::printf("%zu symbols, %zu copied through\n%s", symbols.size(), rejected, first_rejects.c_str());
    if (const char *dump = std::getenv("TARVIX_GNU3_REJECTS")) {
        if (FILE *f = std::fopen(dump, "w")) {
            for (const std::string &s : symbols)
                if (demangle_text(s).text == s)
                    std::fprintf(f, "%s\n", s.c_str());
            std::fclose(f);
        }
    }
}

} // namespace
