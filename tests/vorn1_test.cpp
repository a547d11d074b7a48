// vorn1 behaviour that a case line cannot show: result codes, reuse of one
// object, the stack needed by deep nesting, and refusal of exponential text.
#include "dem_lib_vorn1.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// A vorn1 number: base 26, small letters lead, a capital ends it.
std::string number(uint64_t v)
{
    std::string s(1, (char)('A' + v % 26));
    for (v /= 26; v; v /= 26)
        s.insert(s.begin(), (char)('a' + v % 26));
    return s;
}

std::string type_ref(unsigned i) { return i <= 8 ? std::string(1, (char)('0' + i)) : "9" + number(i - 9); }

DEM_ERROR result_of(const std::string &symbol, std::string *text = nullptr)
{
    __vorn1_lib_demangler d(__dem_default_fatal_func);
    __lcstring_var<200> out;
    DEM_ERROR e = d.full_demangle(symbol.c_str(), out);
    if (text)
        *text = out.text;
    return e;
}

struct coded {
    const char *symbol;
    DEM_ERROR result;
};

TEST(vorn1, result_codes)
{
    const coded table[] = {
        {"__1cDfoo_", DEM_NO_ERROR},
        {"__1#", DEM_NO_ERROR},
        {"__1oyspi", DEM_NO_ERROR},          // reserved operand of sizeof withdrawn
        {"__1", DEM_SYNTAX_ERROR},
        {"__1cDfoo", DEM_SYNTAX_ERROR},
        {"__1ib_", DEM_SYNTAX_ERROR},
        {"__1C_", DEM_SYNTAX_ERROR},
        {"__1CFpi1_v", DEM_SYNTAX_ERROR},    // type back-reference one past the table
        {"__1c0A_", DEM_SYNTAX_ERROR},       // name back-reference into an empty table
        {"__1OtiAiB", DEM_SYNTAX_ERROR},     // constructor code as an operator
        {"__1cDFoo4#_", DEM_SYNTAX_ERROR},   // list entity that reads nothing
        {"__1cDFoo4iB[_", DEM_SYNTAX_ERROR},
        {"__1c8", DEM_SYNTAX_ERROR},         // no name at all: the syntax error wins
        {"__1c#", DEM_SYNTAX_ERROR},
        {"__1A", DEM_RESERVED_CHARACTER},
        {"__1cBa8", DEM_RESERVED_CHARACTER},
        {"__1cBa9b", DEM_RESERVED_CHARACTER},
        {"__1cBa2u", DEM_RESERVED_CHARACTER},
        {"__1CB", DEM_RESERVED_CHARACTER},
        {"__1ib#", DEM_UNRECOGNIZED_CHARACTER},
        {"__1cBa#", DEM_UNRECOGNIZED_CHARACTER},
        {"__1cBa2#", DEM_UNRECOGNIZED_CHARACTER},
        {"__1C#", DEM_UNRECOGNIZED_CHARACTER},
        {"__1Ckri", DEM_QUESTIONABLE},
        {"__1CkAi", DEM_QUESTIONABLE},
        {"__1c9uDa.b_", DEM_QUESTIONABLE},
        {"__1cDFoo2t6G_v_", DEM_QUESTIONABLE},
        {"__1CFkri#", DEM_UNRECOGNIZED_CHARACTER}, // a failure outranks questionable
        {"_Z3foov", DEM_SYNTAX_ERROR},
    };
    for (const coded &c : table)
        EXPECT_EQ(result_of(c.symbol), c.result) << c.symbol;
}

TEST(vorn1, second_call_on_one_object_starts_with_empty_tables)
{
    __vorn1_lib_demangler d(__dem_default_fatal_func);
    __lcstring_var<200> out;
    EXPECT_EQ(d.full_demangle("__1cDFooDbar6FpkiC2_v_", out), DEM_NO_ERROR);
    EXPECT_STREQ(out.text, "void Foo::bar(const int*,unsigned char,const int*)");
    // Type 0 now is the first type of this symbol, not "Foo".
    EXPECT_EQ(d.full_demangle("__1CFpi0_v", out), DEM_NO_ERROR);
    EXPECT_STREQ(out.text, "void(int*,int*)");
    EXPECT_EQ(d.full_demangle("__1C1", out), DEM_SYNTAX_ERROR);
    EXPECT_EQ(d.full_demangle("__1c0A_", out), DEM_SYNTAX_ERROR);
    // An entry handed out again is cleared: form and texts are new.
    EXPECT_EQ(d.full_demangle("__1CFrAi_v", out), DEM_NO_ERROR);
    EXPECT_STREQ(out.text, "void(int(&)[])");
    EXPECT_EQ(d.full_demangle("__1CFki0_v", out), DEM_NO_ERROR);
    EXPECT_STREQ(out.text, "void(const int,const int)");
    // Names and components are handed out again too: name 0 is "Baz".
    EXPECT_EQ(d.full_demangle("__1cDBazDqux6Fn0A__v_", out), DEM_NO_ERROR);
    EXPECT_STREQ(out.text, "void Baz::qux(Baz)");
}

// Shapes of recursion, each to be repeated: every way back into the
// parsers that nesting can take.
const char *const nesting_shapes[][3] = {
    // prefix, repeated part, suffix
    {"__1C", "p", "i"},
    {"__1C", "k", "i"},
    {"__1", "cBa4", "iA"},
    {"__1cBa4", "CnBa4", "iA"},
    {"__1C", "pF_", "i"},
    {"__1C", "F", "i"},
    {"__1C", "nBa6", "i"},
    {"__1C", "mBa6", "i"},
    {"__1C", "RC", "i"},
    {"__1", "Os", "iA"},
    {"__1", "oys", "iA"},
    {"__1c", "7n", "Ba"},
};

// Refused within 1 MiB of stack, and before the end of a smaller one;
// a short symbol still demangles there.
TEST(vorn1, deep_nesting_is_refused_within_the_stack)
{
    for (size_t stack : {size_t(1) << 20, size_t(256) << 10}) {
        bool ran = run_with_stack(stack, [] {
            for (const auto &s : nesting_shapes) {
                std::string symbol = std::string(s[0]) + repeat(s[1], 200000) + s[2];
                demangled r = demangle_text(symbol, false, symbol.size() + 1);
                EXPECT_EQ(r.status, 1) << s[1];
                EXPECT_EQ(r.text, symbol) << s[1];
                EXPECT_EQ(result_of(symbol), DEM_TOO_HARD) << s[1];
            }
            EXPECT_EQ(demangle_text("__1cDfoo6Fi_v_").text, "void foo(int)");
        });
        EXPECT_TRUE(ran) << stack;
    }
}

TEST(vorn1, two_hundred_fifty_six_levels_demangle_on_one_mebibyte)
{
    bool ran = run_with_stack(1 << 20, [] {
        std::string expect_lists = repeat("a<", 256) + "0>" + repeat(" >", 255);
        struct {
            std::string symbol, text;
        } deep[] = {
            {"__1C" + repeat("p", 256) + "i", "int" + repeat("*", 256)},
            {"__1" + repeat("cBa4", 256) + "iA" + repeat("__", 256), expect_lists},
            {"__1cBa4" + repeat("CnBa4", 255) + "iA" + repeat("__", 256), expect_lists},
            {"__1C" + repeat("pF_", 256) + "i", "int" + repeat("(*", 256) + repeat(")()", 256)},
            {"__1" + repeat("Os", 256) + "iA" + repeat("iA", 256), "0" + repeat("+0", 256)},
        };
        for (const auto &c : deep) {
            demangled r = demangle_text(c.symbol, false, 1 << 16);
            EXPECT_EQ(r.status, 0) << c.symbol.substr(0, 16);
            EXPECT_EQ(r.text, c.text) << c.symbol.substr(0, 16);
        }
    });
    EXPECT_TRUE(ran);
}

// Each function type k takes type k - 1 twice, so its text doubles; the
// outer function lists all of them.  The text is built only when asked.
std::string doubling_symbol(unsigned k, std::string *text = nullptr)
{
    std::string symbol = "__1CFnBa_", x = "a", all = "void(a";
    for (unsigned i = 1; i <= k; ++i) {
        symbol += "F" + type_ref(i - 1) + type_ref(i - 1) + "_v";
        if (text) {
            x = "void(" + x + "," + x + ")";
            all += "," + x;
        }
    }
    symbol += "_v";
    if (text)
        *text = all + ")";
    return symbol;
}

TEST(vorn1, text_of_a_mebibyte_and_more_demangles)
{
    std::string text;
    std::string symbol = doubling_symbol(18, &text);
    ASSERT_GT(text.size(), size_t(1) << 21);
    demangled r = demangle_text(symbol, false, text.size() + 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.text == text);
}

TEST(vorn1, exponential_text_is_refused_quickly)
{
    for (unsigned k : {24u, 60u, 500u}) {
        std::string symbol = doubling_symbol(k);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(result_of(symbol), DEM_TOO_HARD) << k;
        demangled r = demangle_text(symbol, true, symbol.size() + 1);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 1) << k;
        EXPECT_EQ(r.text, symbol) << k;
        EXPECT_LT(seconds, 5.0) << k;
    }
    // Name back-references copy whole names too: each name here is the one
    // before it with itself twice as template arguments.
    auto tripling = [](unsigned n) {
        std::string symbol = "__1cBa4cBb_";
        for (unsigned i = 0; i < n; ++i)
            symbol += "c0" + number(i) + "Bc4c0" + number(i) + "_c0" + number(i) + "___";
        return symbol + "__";
    };
    std::string text;
    EXPECT_EQ(result_of(tripling(1), &text), DEM_NO_ERROR);
    EXPECT_EQ(text, "a<b,b::c<b,b> >");
    EXPECT_EQ(result_of(tripling(8)), DEM_NO_ERROR);
    EXPECT_EQ(result_of(tripling(60)), DEM_TOO_HARD);
}

} // namespace
