// The blank rule and the number and identifier helpers.
#include "dem_spacing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how spacing appends a token to a text, with a blank only where the two would otherwise
// run together, and the number and identifier helpers beside it. Each case starts from a small
// string object, calls one helper and compares the resulting text.
std::string joined(const char *before, const char *token)
{
    __lcstring_var<8> out(before);
    spacing(token, out);
    return out.text;
}

TEST(spacing, joins_tokens_by_the_blank_rule)
{
    // Identifier characters that meet get a blank, yet two underscores join, as in a__b. Bytes
    // such as \xc3 do not count as identifier characters. The literal "a\xc3" "b" is split because
    // b would otherwise be read as another hex digit.
    struct {
        const char *before, *token, *after;
    } rows[] = {
        {"unsigned", "int", "unsigned int"}, {"A<B<int>", ">", "A<B<int> >"},
        {"operator", "new", "operator new"}, {"operator", "<", "operator<"},
        {"x", "::y", "x::y"},                {"f(", "int", "f(int"},
        {"int", "*", "int*"},                {"*", "=", "* ="},
        {"-", ">", "- >"},                   {"a_", "b", "a_ b"},
        {"a_", "_b", "a__b"},                {"", "abc", "abc"},
        {"a", "_", "a _"},                   {"#", "_", "#_"},
        {"<", "<", "< <"},                   {"<", ":", "< :"},
        {"%", ":", "% :"},                   {"/", "*", "/ *"},
        {"&", "&", "& &"},                   {"|", "=", "| ="},
        {")", "x", ")x"},                    {",", "x", ",x"},
        {"a\xc3", "b", "a\xc3" "b"},         {"a", "\xc3", "a\xc3"},
        {"9", "#", "9 #"},                   {"^", "^", "^^"},
    };
    for (auto &r : rows)
        EXPECT_EQ(joined(r.before, r.token), r.after) << r.before << " + " << r.token;
}

// Covers both argument forms, a plain C string and a string object; the last call shows that a
// non-empty object still gets its blank.
TEST(spacing, empty_token_writes_nothing)
{
    __lcstring_var<8> out("int");
    spacing("", out);
    __lcstring_var<2> empty;
    spacing(empty, out);
    EXPECT_STREQ(out.text, "int");
    __lcstring_var<8> tok("long");
    spacing(tok, out);
    EXPECT_STREQ(out.text, "int long");
}

// The flag asks for the blank rule before the digits: 5 after int gives "int 5" with it and "int5"
// without. An empty text gets no leading blank.
TEST(spacing, print_cardinal)
{
    __lcstring_var<2> a;
    print_cardinal(0, a, true);
    EXPECT_STREQ(a.text, "0");
    __lcstring_var<2> b;
    print_cardinal(18446744073709551615ull, b, false);
    EXPECT_STREQ(b.text, "18446744073709551615");
    __lcstring_var<8> c("int");
    print_cardinal(5, c, true);
    EXPECT_STREQ(c.text, "int 5");
    __lcstring_var<8> d("int");
    print_cardinal(5, d, false);
    EXPECT_STREQ(d.text, "int5");
}

// The test is on characters alone, so an empty string and a leading digit pass.
TEST(spacing, is_simple_ident)
{
    for (const char *s : {"", "_", "9lives", "abc_123"})
        EXPECT_TRUE(is_simple_ident(s)) << s;
    for (const char *s : {"a b", "a::b", "int*", "operator+", "\xc3\xa9"})
        EXPECT_FALSE(is_simple_ident(s)) << s;
}

} // namespace
