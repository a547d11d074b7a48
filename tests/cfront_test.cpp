// The cfront module's bounds, which a case line cannot show well: long
// symbols, long lists, many modifiers, deep nesting, a small arena and
// texts past the printer's limit; and the filter's cfront mode.
#include "dem_lib_cfront.h"
#include "filt_cfront.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const size_t guard = 64;

// Parses and prints symbol with an arena of arena_size bytes and a buffer
// of size bytes; -2 when the parse refused it.  Neither the arena nor the
// buffer may be written past its end.
struct printed {
    int status;
    std::string text;
};

printed cfront(const std::string &symbol, size_t size = CF_MAX_TEXT + 1,
               size_t arena_size = CF_ARENA_SIZE)
{
    __dem_init_cfront(__dem_default_fatal_func);
    std::vector<char> arena(arena_size + guard, '\x5a');
    cf_name name;
    int r = __dem_parse_cfront(symbol.c_str(), &name, arena.data(), arena_size);
    for (size_t i = arena_size; i < arena.size(); ++i)
        if (arena[i] != '\x5a') {
            ADD_FAILURE() << "arena written past its end";
            break;
        }
    if (r != 0) {
        EXPECT_EQ(r, -1);
        return {-2, ""};
    }
    std::vector<char> buf(size + guard, '\x5a');
    int st = __dem_print_cfront(&name, buf.data(), size);
    for (size_t i = size; i < buf.size(); ++i)
        if (buf[i] != '\x5a') {
            ADD_FAILURE() << "buffer written past its end";
            break;
        }
    return {st, std::string(buf.data())};
}

// A class component of the given text, with its count.
std::string component(const std::string &text) { return std::to_string(text.size()) + text; }

// A Q name nesting n templates: A<A<...<int>...> >, each level "Q1_" and a
// template class whose one argument is the level below.
std::string nested_q(int n, const std::string &inner = "i")
{
    std::string arg = inner;
    for (int k = 0; k < n; ++k)
        arg = "Q1_" + component("A__pt__" + std::to_string(arg.size() + 1) + "_" + arg);
    return arg;
}

// A function type nesting n parameter lists: F F ... i _v ... _v.
std::string nested_f(int n)
{
    std::string arg = "i";
    for (int k = 0; k < n; ++k)
        arg = "F" + arg + "_v";
    return arg;
}

TEST(cfront_bounds, symbol_length)
{
    EXPECT_EQ(cfront(std::string(100000, 'x')).status, -2);
    EXPECT_EQ(cfront("f__F" + std::string(100000, 'i')).status, -2);
    EXPECT_EQ(cfront(std::string(CF_MAX_SYMBOL + 1, 'x')).status, -2);
    printed p = cfront(std::string(CF_MAX_SYMBOL, 'x'));
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.text, std::string(CF_MAX_SYMBOL, 'x'));
}

TEST(cfront_bounds, arguments_of_one_list)
{
    EXPECT_EQ(cfront("f__F" + std::string(500, 'i')).status, -2);
    EXPECT_EQ(cfront("f__F" + std::string(CF_MAX_ARGS + 1, 'i')).status, -2);
    printed p = cfront("f__F" + std::string(CF_MAX_ARGS, 'i'));
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.text, "f(" + repeat("int,", CF_MAX_ARGS - 1) + "int)");
    // Repeats count: 1 + 44 * 9 + 3 is 400, one more is too many.
    EXPECT_EQ(cfront("f__Fi" + repeat("N91", 44) + "N31").status, 0);
    EXPECT_EQ(cfront("f__Fi" + repeat("N91", 44) + "N41").status, -2);
}

TEST(cfront_bounds, modifiers_of_one_argument)
{
    EXPECT_EQ(cfront("f__F" + std::string(200, 'P') + "i").status, -2);
    EXPECT_EQ(cfront("f__F" + std::string(CF_MAX_MODS + 1, 'P') + "i").status, -2);
    printed p = cfront("f__F" + std::string(CF_MAX_MODS, 'P') + "i");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.text, "f(int" + std::string(CF_MAX_MODS, '*') + ")");

    EXPECT_EQ(cfront("f__F" + repeat("A1_", CF_MAX_DIMS + 1) + "i").status, -2);
    p = cfront("f__F" + repeat("A1_", CF_MAX_DIMS) + "i");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.text, "f(int" + repeat("[1]", CF_MAX_DIMS) + ")");

    EXPECT_EQ(cfront("f__F" + repeat("M1A", CF_MAX_MEMBER_CLASSES + 1) + "i").status, -2);
    p = cfront("f__F" + repeat("M1A", CF_MAX_MEMBER_CLASSES) + "i");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.text, "f(int " + repeat("A::*", CF_MAX_MEMBER_CLASSES) + ")");
}

TEST(cfront_bounds, deep_q_names)
{
    // Template levels are held to 999 characters each, so the deepest Q
    // name that can be written stays inside the nesting limit and prints.
    int n = 1;
    while (nested_q(n + 1).size() <= 999 + 6)
        ++n;
    bool ran = run_with_stack(1 << 20, [&] {
        printed p = cfront("f__F" + nested_q(n));
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.text, "f(" + repeat("A<", n) + "int>" + repeat(" >", n - 1) + ")");
        // One level more needs a count of four digits: refused.
        EXPECT_EQ(cfront("f__F" + nested_q(n + 1)).status, -2);
        // A function type nested past the limit inside a Q name: refused.
        EXPECT_EQ(cfront("f__F" + nested_q(2, nested_f(CF_MAX_DEPTH))).status, -2);
        EXPECT_EQ(cfront("f__F" + nested_q(2, nested_f(CF_MAX_DEPTH - 4))).status, 0);
    });
    EXPECT_TRUE(ran);
}

TEST(cfront_bounds, nesting_depth)
{
    bool ran = run_with_stack(1 << 20, [] {
        // The parameter itself is one level, each F one more.
        EXPECT_EQ(cfront("f__F" + nested_f(CF_MAX_DEPTH - 1)).status, 0);
        EXPECT_EQ(cfront("f__F" + nested_f(CF_MAX_DEPTH)).status, -2);
        EXPECT_EQ(cfront("f__F" + std::string(5000, 'F')).status, -2);
        EXPECT_EQ(cfront("f__F" + repeat("M1A", 100) + repeat("F", 3000)).status, -2);
    });
    EXPECT_TRUE(ran);
}

TEST(cfront_bounds, small_arena)
{
    const std::string sym = "f__FPCcPFi_vA5_iPA5_iRC1AM1AiN21";
    const std::string text =
        "f(const char*,void (*)(int),int[5],int (*)[5],const A&,int A::*,const char*,const char*)";
    size_t need = 0;
    for (size_t n = 0; n <= 4096 && !need; ++n)
        if (cfront(sym, 256, n).status == 0)
            need = n;
    ASSERT_GT(need, 0u);
    EXPECT_EQ(cfront(sym, 256, need).text, text);
    EXPECT_EQ(cfront(sym, 256, need - 1).status, -2);
}

TEST(cfront_bounds, text_past_the_limit)
{
    const std::string name(999, 'a');
    // Nineteen arguments of 999 characters: longer than the limit.
    const std::string sym = "f__F" + component(name) + "N91N91";
    const std::string text = "f(" + name + repeat("," + name, 18) + ")";
    printed p = cfront(sym, CF_MAX_TEXT + 1);
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(p.text, text.substr(0, CF_MAX_TEXT));
    p = cfront(sym, 2 * text.size());
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(p.text, text.substr(0, CF_MAX_TEXT));
    for (size_t size : {1, 2, 12, 1000, 1001, 8192})
        EXPECT_EQ(cfront(sym, size).text, text.substr(0, size - 1)) << size;

    // Ten of them fit whole, but only in a buffer with room for the NUL.
    const std::string sym10 = "f__F" + component(name) + "N91";
    const std::string text10 = "f(" + name + repeat("," + name, 9) + ")";
    p = cfront(sym10, text10.size() + 1);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.text, text10);
    p = cfront(sym10, text10.size());
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(p.text, text10.substr(0, text10.size() - 1));
}

TEST(cfront_bounds, repeats_that_multiply_stop_at_the_limit)
{
    // Each level repeats the one below ten times: the text would have
    // 10^40 characters.  The print stops at the limit.
    std::string arg = "i";
    for (int k = 0; k < 40; ++k)
        arg = "F" + arg + "N91_v";
    printed p = cfront("f__F" + arg);
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(p.text.size(), (size_t)CF_MAX_TEXT);
    EXPECT_EQ(p.text.compare(0, 9, "f(void (v"), 0);
}

TEST(cfront_filter, one_word)
{
    std::string out;
    EXPECT_TRUE(filt_cfront("__ct__10A__pt__2_iFv", out));
    EXPECT_EQ(out, "A<int>::A<int>(void)");
    EXPECT_FALSE(filt_cfront("f__F1A__pt__2_i", out));
    EXPECT_FALSE(filt_cfront("", out));

    // Long texts up to the printer's limit are shown whole.
    const std::string name(999, 'a');
    ASSERT_TRUE(filt_cfront(("f__F" + component(name) + "N91").c_str(), out));
    EXPECT_EQ(out, "f(" + name + repeat("," + name, 9) + ")");
    // Longer than the printer's limit: left unchanged rather than cut.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(filt_cfront(("f__F" + component(name) + "N91N91").c_str(), out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(cfront_filter, fatal_error_leaves_the_word)
{
    std::string out;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(filt_cfront("f__FVi", out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "demangle fatal internal error: bad value in modifier list\n");
    // The next word is not disturbed by the one before.
    EXPECT_TRUE(filt_cfront("f__1ACFi", out));
    EXPECT_EQ(out, "A::f(int) const");
}

} // namespace
