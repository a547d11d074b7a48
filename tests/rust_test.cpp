// Rust symbols a case line cannot show: nesting on a 1 MiB stack, texts
// that back-references make exponential, references that read much and
// print little, and a warm call's heap.
#include "dem_stack.h"
#include "heap_control.h"
#include "rust_inputs.h"
#include "tarvix.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct rust_result {
    tarvix_status status;
    std::string text;
};

rust_result demangle_rust(const std::string &symbol, unsigned flags = 0)
{
    tarvix_status st;
    char *text = tarvix_demangle_alloc(symbol.c_str(), flags, &st, nullptr);
    rust_result r{st, text ? text : ""};
    tarvix_free(text);
    return r;
}

// The stack one call may need: the parse's own limit and room for the
// frames around it (1 MiB in a plain build).
const size_t call_stack = dem_stack_budget::max_stack + (64 << 10);

// One way of nesting: its symbol and text at n levels.
struct shape {
    const char *what;
    std::string (*symbol)(int n);
    std::string (*text)(int n);
};

// Each type back-references the one before it: a chain n references long.
std::string backref_chain(int n)
{
    std::string s = "INvC1a1fTh";
    size_t last = s.size() - 1;
    for (int i = 0; i < n; ++i) {
        size_t at = s.size();
        s += backref(last);
        last = at;
    }
    return "_R" + s + "EE";
}

const shape shapes[] = {
    {"generic arguments", [](int n) { return "_RINvC1a1f" + repeat("INtC1a1S", n) + "h" + repeat("E", n) + "E"; },
     [](int n) { return "a::f::<" + repeat("a::S<", n) + "u8" + repeat(">", n) + ">"; }},
    {"references", [](int n) { return "_RINvC1a1f" + repeat("R", n) + "hE"; },
     [](int n) { return "a::f::<" + repeat("&", n) + "u8>"; }},
    {"tuples", [](int n) { return "_RINvC1a1f" + repeat("T", n) + "h" + repeat("E", n) + "E"; },
     [](int n) { return "a::f::<" + repeat("(", n) + "u8" + repeat(",)", n) + ">"; }},
    {"arrays", [](int n) { return "_RINvC1a1f" + repeat("A", n) + "h" + repeat("j1_", n) + "E"; },
     [](int n) { return "a::f::<" + repeat("[", n) + "u8" + repeat("; 1]", n) + ">"; }},
    {"function types", [](int n) { return "_RINvC1a1f" + repeat("FE", n) + "uE"; },
     [](int n) { return "a::f::<" + repeat("fn() -> ", n - 1) + "fn()>"; }},
    {"constant arrays", [](int n) { return "_RINvC1a1fK" + repeat("A", n) + "h1_" + repeat("E", n) + "E"; },
     [](int n) { return "a::f::<{" + repeat("[", n) + "1" + repeat("]", n) + "}>"; }},
    {"nested paths", [](int n) { return "_R" + repeat("Nv", n) + "C1a" + repeat("1b", n); },
     [](int n) { return "a" + repeat("::b", n); }},
    {"back-reference chains", backref_chain, [](int n) { return "a::f::<(u8" + repeat(", u8", n) + ")>"; }},
};

TEST(rust, two_thousand_levels_of_every_nesting_fit_a_one_mib_stack)
{
    const int n = 2048;
    std::vector<rust_result> results;
    ASSERT_TRUE(run_with_stack(call_stack, [&] {
        for (const shape &s : shapes)
            results.push_back(demangle_rust(s.symbol(n)));
    }));
    ASSERT_EQ(results.size(), std::size(shapes));
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].status, TARVIX_DEMANGLED) << shapes[i].what;
        EXPECT_EQ(results[i].text, shapes[i].text(n)) << shapes[i].what;
    }
}

// Deeper than the bound, or than a small stack holds: refused, not
// overflowed, and a short symbol after them still reads.  A chain of
// back-references does not nest: each one copies the text its target
// printed before it.
TEST(rust, deeper_nesting_is_refused_on_any_stack)
{
    for (size_t stack : {call_stack, size_t(256) << 10}) {
        std::vector<rust_result> results;
        ASSERT_TRUE(run_with_stack(stack, [&] {
            for (const shape &s : shapes)
                results.push_back(demangle_rust(s.symbol(100000)));
            results.push_back(demangle_rust("_RNvC1a4main"));
        }));
        ASSERT_EQ(results.size(), std::size(shapes) + 1);
        for (size_t i = 0; i < std::size(shapes); ++i) {
            const bool chain = shapes[i].symbol == backref_chain;
            EXPECT_EQ(results[i].status, chain ? TARVIX_DEMANGLED : TARVIX_REJECTED)
                << shapes[i].what << ", stack " << stack;
            if (chain) {
                EXPECT_EQ(results[i].text, shapes[i].text(100000));
            }
        }
        EXPECT_EQ(results.back().text, "a::main");
    }
}

// Type i is a pair of type i - 1 twice: the text doubles at every level
// and is refused once it would pass 16 MiB.
std::string doubling(int levels)
{
    std::string s = "INvC1a1fh";
    size_t last = s.size() - 1;
    for (int i = 0; i < levels; ++i) {
        size_t at = s.size();
        s += "T" + backref(last) + backref(last) + "E";
        last = at;
    }
    return "_R" + s + "E";
}

TEST(rust, back_references_print_exponential_texts_up_to_the_bound)
{
    rust_result r = demangle_rust(doubling(10));
    ASSERT_EQ(r.status, TARVIX_DEMANGLED);
    // Level i prints 2^i u8s, 2^i - 1 pairs and a ", " before it.
    size_t want = std::string("a::f::<u8>").size();
    for (size_t i = 1, u8s = 2; i <= 10; ++i, u8s *= 2)
        want += 2 + u8s * 2 + (u8s - 1) * 4;
    EXPECT_EQ(r.text.size(), want);
    EXPECT_EQ(demangle_rust(doubling(24)).status, TARVIX_REJECTED);
    EXPECT_EQ(demangle_rust(doubling(200)).status, TARVIX_REJECTED);
}

// A path of empty names prints next to nothing however long it is.
// References to it copy the text it printed, unless that names a lifetime
// after the binders around it: then each one reads it again, and they are
// refused once that passes the bound instead of taking time quadratic in
// the symbol.
TEST(rust, references_that_print_little_are_bounded)
{
    const int depth = 4000, fan = 20000;
    const std::string empty_path = repeat("Nv", depth) + "C0" + repeat("0", depth);
    // In a function type of one bound lifetime: parameters that name it.
    const std::string head = "INvC1a1fFG_";
    const size_t target = head.size();
    const std::string named = "I" + empty_path + "L0_E";
    EXPECT_EQ(demangle_rust("_R" + head + named + repeat(backref(target), fan) + "EuE").status, TARVIX_REJECTED);
    // Fewer read less than the bound and print.
    rust_result r = demangle_rust("_R" + head + named + repeat(backref(target), 10) + "EuE");
    EXPECT_EQ(r.status, TARVIX_DEMANGLED);
    EXPECT_EQ(r.text, "a::f::<for<'a> fn(<'a>" + repeat(", <'a>", 10) + ")>");
    // Without a lifetime the same target is read once, however often.
    const std::string tuple = "INvC1a1fT";
    r = demangle_rust("_R" + tuple + empty_path + repeat(backref(tuple.size()), fan) + "EE");
    EXPECT_EQ(r.status, TARVIX_DEMANGLED);
    EXPECT_EQ(r.text, "a::f::<(" + repeat(", ", fan) + ")>");
}

// Once the thread's demangler exists and its text has room, a call takes
// no heap block.
TEST(rust, a_warm_call_allocates_nothing)
{
    const std::string symbols[] = {
        "_RNvXs4_NtNtCsgEmfK2I1SDS_4core4iter5rangeINtNtNtB9_3ops5range5RangemENtNtNtB7_6traits8iterator8Iterator4next",
        "_RINvC1a1fFG_RL0_hERL0_hE",
        "_ZN4core3fmt3num52_$LT$impl$u20$core..fmt..Debug$u20$for$u20$usize$GT$3fmt17h0123456789abcdefE",
        "_RNvC4moreu13ncd_dma1a7bzb",
    };
    char buf[512];
    for (const std::string &s : symbols) {
        ASSERT_EQ(tarvix_demangle(s.c_str(), buf, sizeof buf, TARVIX_VERBOSE, nullptr, nullptr), TARVIX_DEMANGLED);
        fail_allocation(1);
        tarvix_status st = tarvix_demangle(s.c_str(), buf, sizeof buf, TARVIX_VERBOSE, nullptr, nullptr);
        bool allocated = allocation_failed();
        fail_allocation(0);
        EXPECT_EQ(st, TARVIX_DEMANGLED) << s;
        EXPECT_FALSE(allocated) << s;
    }
}

} // namespace
