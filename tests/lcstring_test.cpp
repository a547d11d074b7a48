// Growth edge cases of the string: where the buffer is replaced and how big
// the replacement is.
#include "lcstring.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

TEST(lcstring, fresh_string_is_empty_and_inline)
{
    __lcstring_var<2> s;
    EXPECT_EQ(s.length, 0u);
    EXPECT_STREQ(s.text, "");
    EXPECT_EQ(s.capacity, 2u);
    EXPECT_FALSE(s.heap_owned);
}

TEST(lcstring, construction_stays_inline_below_n)
{
    __lcstring_var<5> fits("abcd");
    EXPECT_FALSE(fits.heap_owned);
    EXPECT_EQ(fits.capacity, 5u);
    EXPECT_STREQ(fits.text, "abcd");

    __lcstring_var<5> grows("abcde");
    EXPECT_TRUE(grows.heap_owned);
    EXPECT_EQ(grows.capacity, 2u * 5 + 32);
    EXPECT_EQ(grows.length, 5u);
    EXPECT_STREQ(grows.text, "abcde");
}

TEST(lcstring, growth_when_length_reaches_capacity)
{
    __lcstring_var<2> s;
    s.append('a');
    EXPECT_FALSE(s.heap_owned);
    s.append('b');
    EXPECT_TRUE(s.heap_owned);
    EXPECT_EQ(s.capacity, 36u);
    EXPECT_STREQ(s.text, "ab");
    s.append(std::string(40, 'c').c_str());
    EXPECT_EQ(s.length, 42u);
    EXPECT_EQ(s.capacity, 116u);
    EXPECT_EQ(std::string(s.text), "ab" + std::string(40, 'c'));
}

TEST(lcstring, assign_clamps_and_empties)
{
    __lcstring_var<30> s("old");
    s.assign("hello", 5, 3);
    EXPECT_STREQ(s.text, "");
    EXPECT_EQ(s.length, 0u);
    s.assign("hello", 1, 0);
    EXPECT_STREQ(s.text, "");
    s.assign("hello", 1, 100);
    EXPECT_STREQ(s.text, "ello");
    EXPECT_EQ(s.length, 4u);
    __lcstring_var<2> big;
    big.assign("a long text", 2, 4);
    EXPECT_STREQ(big.text, "long");
    EXPECT_EQ(big.capacity, 2u * 4 + 32);
}

TEST(lcstring, append_out_of_range_changes_nothing)
{
    __lcstring_var<4> s("ab");
    const char *before = s.text;
    s.append("xyz", 3, 1);
    s.append("xyz", 7, 1);
    EXPECT_EQ(s.text, before);
    EXPECT_STREQ(s.text, "ab");
    s.append("xyz", 1, 100);
    EXPECT_STREQ(s.text, "abyz");
    __lcstring_var<8> src("0123");
    s.append(src, 2, 1);
    EXPECT_STREQ(s.text, "abyz2");
}

TEST(lcstring, prepend_in_place_or_behind_the_prefix)
{
    __lcstring_var<8> roomy("cd");
    const char *before = roomy.text;
    roomy.prepend("ab");
    EXPECT_EQ(roomy.text, before);
    EXPECT_STREQ(roomy.text, "abcd");

    __lcstring_var<4> full("cd");
    full.prepend("ab");
    EXPECT_TRUE(full.heap_owned);
    EXPECT_EQ(full.capacity, 2u * 4 + 32);
    EXPECT_STREQ(full.text, "abcd");
}

TEST(lcstring, copy_and_clear)
{
    __lcstring_var<2> a;
    __lcstring_var<60> b("some text here");
    a = b;
    EXPECT_STREQ(a.text, "some text here");
    EXPECT_EQ(a.capacity, 2u * 14 + 32);
    const char *buf = a.text;
    a.clear();
    EXPECT_STREQ(a.text, "");
    EXPECT_EQ(a.text, buf);
}

TEST(lcstring, appending_itself_survives_growth)
{
    __lcstring_var<4> s("abc");
    s.append(s);
    s.append(s);
    EXPECT_STREQ(s.text, "abcabcabcabc");
    s.prepend(s.text + 9);
    EXPECT_STREQ(s.text, "abcabcabcabcabc");
}

TEST(lcstring, debugger_hook_returns_the_text)
{
    __lcstring_var<8> s("xy");
    EXPECT_STREQ(__lcstring::db_pretty_print(&s, 0, "ignored"), "xy");
}

} // namespace

namespace {

TEST(lcstring, growth_past_the_limit_fails_as_out_of_memory)
{
    // A failed allocation surfaces as std::bad_alloc, which the exports turn
    // into the fatal line "out of memory"; nothing is written first.
    __lcstring_var<8> s("abc");
    EXPECT_THROW(s.append_bytes("x", 0x40000000u), std::bad_alloc);
    EXPECT_STREQ(s.text, "abc");
    EXPECT_THROW(s.reallocate(0x7fffffffu), std::bad_alloc);
}

} // namespace

namespace {

TEST(lcstring, growth_limit_bounds_all_strings_while_it_lives)
{
    __lcstring_var<2> a;
    {
        lcstring_growth_limit limit(100);
        a.append("0123456789"); // 52 bytes
        __lcstring_var<2> b;
        EXPECT_THROW(b.append("0123456789"), lcstring_limit_exceeded);
        EXPECT_STREQ(b.text, "");
    }
    a.append(std::string(1000, 'x').c_str());
    EXPECT_EQ(a.length, 1010u);
}

} // namespace
