// Growth edge cases of the string: where the buffer is replaced and how big
// the replacement is.
#include "lcstring.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <functional>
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

// Capacity counts the terminator: four characters fit in 5 bytes, while a fifth makes the length
// equal to the capacity and moves the text to the heap.
TEST(lcstring, construction_stays_inline_below_n)
{
    __lcstring_var<5> fits("abcd");
    EXPECT_FALSE(fits.heap_owned);
    EXPECT_EQ(fits.capacity, 5u);
    EXPECT_STREQ(fits.text, "abcd");

    __lcstring_var<5> grows("abcde");
    EXPECT_TRUE(grows.heap_owned);
    // The new capacity follows from the length needed, twice that plus 32: here 42.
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
    // Length 2 + 40 = 42 reaches the capacity of 36, so the buffer is replaced again, with 2 * 42
    // + 32 = 116 bytes.
    s.append(std::string(40, 'c').c_str());
    EXPECT_EQ(s.length, 42u);
    EXPECT_EQ(s.capacity, 116u);
    EXPECT_EQ(std::string(s.text), "ab" + std::string(40, 'c'));
}

TEST(lcstring, assign_clamps_and_empties)
{
    __lcstring_var<30> s("old");
    // The arguments are a start offset and a count. A start at the end of the source leaves
    // nothing to copy, and the old text still goes.
    s.assign("hello", 5, 3);
    EXPECT_STREQ(s.text, "");
    EXPECT_EQ(s.length, 0u);
    s.assign("hello", 1, 0);
    EXPECT_STREQ(s.text, "");
    // The count is cut to the four characters left after offset 1.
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
    // Unlike assign, which empties the string, an append starting at or past the end of its source
    // keeps both text and buffer.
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
    // The result needs 4 characters and a terminator. 8 bytes hold that, so the old text shifts
    // within the buffer; the 4 bytes of the second string do not, so it moves to the heap.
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
    // Sized from the 14 characters copied, not from the capacity of 60 that the source has.
    EXPECT_EQ(a.capacity, 2u * 14 + 32);
    const char *buf = a.text;
    // Clearing keeps the buffer for reuse, so the address stays the same.
    a.clear();
    EXPECT_STREQ(a.text, "");
    EXPECT_EQ(a.text, buf);
}

TEST(lcstring, appending_itself_survives_growth)
{
    __lcstring_var<4> s("abc");
    // The source is the string's own buffer, which this append replaces (6 characters against 4
    // bytes), so the old bytes must stay readable until they are copied. The next append fits in
    // the 44 bytes now held.
    s.append(s);
    s.append(s);
    EXPECT_STREQ(s.text, "abcabcabcabc");
    // The source is the last "abc" of the text that the prepend itself shifts; reading it after
    // the shift without adjusting for the move could pick up other bytes.
    s.prepend(s.text + 9);
    EXPECT_STREQ(s.text, "abcabcabcabcabc");
}

TEST(lcstring, debugger_hook_returns_the_text)
{
    __lcstring_var<8> s("xy");
    // The two further arguments do not change the text returned.
    EXPECT_STREQ(__lcstring::db_pretty_print(&s, 0, "ignored"), "xy");
}

} // namespace

namespace {

TEST(lcstring, growth_past_the_limit_fails_as_out_of_memory)
{
    // A failed allocation surfaces as std::bad_alloc, which the exports turn
    // into the fatal line "out of memory"; nothing is written first.
    // The source really holds the bytes it is said to: pages mapped but
    // never touched, so they cost no memory.
    const size_t past_the_bound = 0x40000000u;
    void *source = mmap(nullptr, past_the_bound, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(source, MAP_FAILED);
    __lcstring_var<8> s("abc");
    EXPECT_THROW(s.append_bytes(static_cast<const char *>(source), past_the_bound), std::bad_alloc);
    munmap(source, past_the_bound);
    EXPECT_STREQ(s.text, "abc");
    EXPECT_THROW(s.reallocate(0x7fffffffu), std::bad_alloc);
}

} // namespace

namespace {

TEST(lcstring, growth_limit_bounds_all_strings_while_it_lives)
{
    __lcstring_var<2> a;
    {
        // The limit is on the sum over strings: 10 characters take 2 * 10 + 32 = 52 bytes, so a
        // fits, but the same for b would make 104. The refused append leaves b empty.
        lcstring_growth_limit limit(100);
        a.append("0123456789"); // 52 bytes
        __lcstring_var<2> b;
        EXPECT_THROW(b.append("0123456789"), lcstring_limit_exceeded);
        EXPECT_STREQ(b.text, "");
    }
    // With the limit out of scope, a grows freely, although it took its first heap buffer under
    // it.
    a.append(std::string(1000, 'x').c_str());
    EXPECT_EQ(a.length, 1010u);
}

} // namespace

namespace {

// Strings that share a block: a write to either side leaves the other as
// it was, whatever the write.
TEST(arena_text, shared_text_survives_every_write_to_either_side)
{
    text_arena arena;
    // Each write goes through the base type, as code that knows only __lcstring would make it.
    // Those that shorten the text matter too: a terminator written into the shared block would cut
    // the other string.
    const std::function<void(__lcstring &)> writes[] = {
        [](__lcstring &s) { s.append("tail"); },
        [](__lcstring &s) { s.append('!'); },
        [](__lcstring &s) { s.prepend("head"); },
        [](__lcstring &s) { s.clear(); },
        [](__lcstring &s) { s.truncate(2); },
        [](__lcstring &s) { s = "new"; },
        [](__lcstring &s) { s.assign("xy", 0, 1); },
    };
    for (const auto &write : writes)
        for (bool write_source : {true, false}) {
            // A fresh pair for every case, so that no earlier write has already separated the two.
            arena_text source(arena, "shared");
            arena_text reader(arena);
            reader.share(source);
            EXPECT_EQ(reader.text, source.text);
            write(write_source ? source : reader);
            const arena_text &other = write_source ? reader : source;
            EXPECT_STREQ(other.text, "shared");
            EXPECT_EQ(other.length, 6u);
        }
}

// The last block taken grows where it is and is given back when its
// string goes; one below it stays where it is.
TEST(arena_text, top_block_grows_in_place_and_is_given_back)
{
    text_arena arena;
    arena_text below(arena, "below");
    // Kept only to compare addresses once top is gone; it is never read through.
    const char *first;
    {
        // The inner scope ends top while below and the arena live on.
        arena_text top(arena, "x");
        first = top.text;
        top.append(std::string(200, 'y').c_str());
        EXPECT_EQ(top.text, first);
        below.append(std::string(200, 'z').c_str()); // moves above top
        EXPECT_NE(below.text, first);
    }
    arena_text again(arena);
    EXPECT_NE(again.text, first); // below's new block lies above top's
    EXPECT_EQ(below.length, 205u);
}

// Swapping with a string that never had a block of its own.
TEST(arena_text, swap_with_a_rebound_string)
{
    text_arena arena;
    arena_text full(arena, "text"), empty(arena);
    // After this the string has no block of its own, and the swap hands that state to full.
    empty.rebind();
    empty.swap(full);
    EXPECT_STREQ(empty.text, "text");
    EXPECT_STREQ(full.text, "");
    // full must take a new block here; writing into the one it gave away would change the text of
    // empty.
    full.append("more");
    EXPECT_STREQ(full.text, "more");
    EXPECT_STREQ(empty.text, "text");
}

} // namespace
