// tarvix_demangle_scratch where a crash handler calls it: with every heap
// allocation failing, and from a signal handler on an alternate signal
// stack, it gives what tarvix_demangle gives; on a small signal stack a
// symbol nesting deeper than the stack allows is rejected, not a crash.
#include "case_files.h"
#include "heap_control.h"
#include "tarvix.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What one call gave.
struct result {
    tarvix_status status;
    std::string text;
    size_t needed;
    tarvix_scheme scheme;
};

const size_t text_size = 4096;

// The scratch of the calls: large enough for every case symbol of a
// moderate length; a longer one is left out.
const size_t scratch_size = size_t(8) << 20;
alignas(16) char scratch[scratch_size];

result on_scratch(const char *symbol, unsigned flags)
{
    static char text[text_size];
    result r;
    r.status = tarvix_demangle_scratch(symbol, flags, text, sizeof text, &r.needed, scratch, scratch_size, nullptr,
                                       &r.scheme);
    r.text = r.status == TARVIX_BUFFER_TOO_SMALL ? std::string() : text;
    return r;
}

result by_demangle(const char *symbol, unsigned flags)
{
    std::vector<char> text(text_size);
    result r;
    r.status = tarvix_demangle(symbol, text.data(), text.size(), flags, &r.needed, &r.scheme);
    r.text = r.status == TARVIX_BUFFER_TOO_SMALL ? std::string() : text.data();
    return r;
}

// The Itanium symbols of the case files (and words with TARVIX_TYPE) that
// the scratch holds, by the bound the call gives.
std::vector<std::string> itanium_symbols()
{
    std::vector<std::string> out;
    for (const std::string &s : case_symbols()) {
        size_t wanted = 0;
        char c;
        tarvix_scheme scheme;
        tarvix_demangle_scratch(s.c_str(), TARVIX_TYPE | TARVIX_QUIET, &c, 1, nullptr, scratch, 0, &wanted, &scheme);
        if (scheme == TARVIX_SCHEME_ITANIUM && wanted <= scratch_size)
            out.push_back(s);
    }
    return out;
}

const unsigned flag_sets[] = {TARVIX_QUIET, TARVIX_QUIET | TARVIX_NO_RETURN_TYPE | TARVIX_SIMPLIFY,
                              TARVIX_QUIET | TARVIX_TYPE | TARVIX_NO_PARAMS};

void expect_same(const result &got, const result &want, const std::string &symbol, unsigned flags)
{
    EXPECT_EQ(got.status, want.status) << symbol << " flags " << flags;
    EXPECT_EQ(got.text, want.text) << symbol << " flags " << flags;
    EXPECT_EQ(got.needed, want.needed) << symbol << " flags " << flags;
    EXPECT_EQ(got.scheme, want.scheme) << symbol << " flags " << flags;
}

TEST(scratch, with_the_heap_closed_gives_what_tarvix_demangle_gives)
{
#if !TARVIX_HEAP_WATCHED
    GTEST_SKIP() << "the heap is watched in a plain build";
#endif
    const std::vector<std::string> symbols = itanium_symbols();
    ASSERT_GT(symbols.size(), 500u);
    std::vector<result> want;
    for (const std::string &s : symbols)
        for (unsigned flags : flag_sets)
            want.push_back(by_demangle(s.c_str(), flags));
    std::vector<result> got;
    got.reserve(want.size());
    size_t k = 0, refused = 0;
    for (const std::string &s : symbols)
        for (unsigned flags : flag_sets) {
            // The text is copied once the heap is open again.
            result r = {};
            char text[text_size];
            refuse_allocations(true);
            r.status = tarvix_demangle_scratch(s.c_str(), flags, text, sizeof text, &r.needed, scratch, scratch_size,
                                               nullptr, &r.scheme);
            refused += allocations_refused();
            refuse_allocations(false);
            r.text = r.status == TARVIX_BUFFER_TOO_SMALL ? std::string() : text;
            expect_same(r, want[k++], s, flags);
        }
    EXPECT_EQ(refused, 0u) << "the calls asked for the heap";
}

// The signal handler's work: every symbol, under every set of options,
// into results made before, with the heap closed.
struct handler_job {
    const std::vector<std::string> *symbols;
    std::vector<result> *results;
    bool on_signal_stack;
    size_t refused;
};

handler_job job;

void demangle_in_handler(int)
{
    refuse_allocations(true);
    stack_t ss;
    job.on_signal_stack = sigaltstack(nullptr, &ss) == 0 && (ss.ss_flags & SS_ONSTACK);
    size_t k = 0;
    for (const std::string &s : *job.symbols)
        for (unsigned flags : flag_sets) {
            result &r = (*job.results)[k++];
            char text[text_size];
            r.status = tarvix_demangle_scratch(s.c_str(), flags, text, sizeof text, &r.needed, scratch, scratch_size,
                                               nullptr, &r.scheme);
            // The strings were given their room before: no allocation.
            r.text.assign(r.status == TARVIX_BUFFER_TOO_SMALL ? "" : text);
        }
    job.refused = allocations_refused();
    refuse_allocations(false);
}

// Runs the job in a SIGUSR1 handler on a signal stack of stack_bytes.
void run_in_handler(size_t stack_bytes)
{
    std::vector<char> stack(stack_bytes);
    stack_t ss{}, old{};
    ss.ss_sp = stack.data();
    ss.ss_size = stack.size();
    ASSERT_EQ(sigaltstack(&ss, &old), 0);
    struct sigaction sa{}, old_action{};
    sa.sa_handler = demangle_in_handler;
    sa.sa_flags = SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old_action), 0);
    raise(SIGUSR1);
    sigaction(SIGUSR1, &old_action, nullptr);
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
    EXPECT_TRUE(job.on_signal_stack);
}

TEST(scratch, in_a_signal_handler_gives_what_tarvix_demangle_gives)
{
    const std::vector<std::string> symbols = itanium_symbols();
    std::vector<result> want, got;
    for (const std::string &s : symbols)
        for (unsigned flags : flag_sets) {
            want.push_back(by_demangle(s.c_str(), flags));
            got.push_back(result{});
            got.back().text.reserve(text_size);
        }
    job = handler_job{&symbols, &got, false, 0};
    run_in_handler(size_t(2) << 20);
    size_t k = 0;
    for (const std::string &s : symbols)
        for (unsigned flags : flag_sets) {
            expect_same(got[k], want[k], s, flags);
            ++k;
        }
    EXPECT_EQ(job.refused, 0u) << "the calls asked for the heap";
}

TEST(scratch, on_a_small_signal_stack_a_deep_symbol_is_rejected)
{
    // 800 nested template-argument lists: within the nesting bound, and
    // more stack than 192 KiB holds.
    std::string deep = "_Z1f";
    for (int i = 0; i < 800; ++i)
        deep += "I1a";
    deep += "i";
    for (int i = 0; i < 800; ++i)
        deep += "E";
    deep += "v";
    EXPECT_EQ(on_scratch(deep.c_str(), 0).status, TARVIX_DEMANGLED);
    const std::vector<std::string> symbols{deep, "_Z1fv"};
    std::vector<result> got(symbols.size() * std::size(flag_sets));
    for (result &r : got)
        r.text.reserve(text_size);
    job = handler_job{&symbols, &got, false, 0};
    run_in_handler(size_t(192) << 10);
    EXPECT_EQ(got[0].status, TARVIX_REJECTED);
    EXPECT_TRUE(got[0].text == deep);
    EXPECT_EQ(got[std::size(flag_sets)].text, "f()");
}

TEST(scratch, too_little_scratch_says_how_much_is_enough)
{
    const char *symbol = "_ZNSt6vectorIiSaIiEE9push_backERKi";
    char text[256];
    size_t needed = 0, wanted = 0;
    tarvix_scheme scheme;
    alignas(8) char small[256];
    // The symbol copied, and a size that is enough, which is.
    EXPECT_EQ(tarvix_demangle_scratch(symbol, 0, text, sizeof text, &needed, small, sizeof small, &wanted, &scheme),
              TARVIX_SCRATCH_TOO_SMALL);
    EXPECT_STREQ(text, symbol);
    EXPECT_EQ(needed, std::strlen(symbol) + 1);
    EXPECT_EQ(scheme, TARVIX_SCHEME_ITANIUM);
    ASSERT_GT(wanted, sizeof small);
    std::vector<char> enough(wanted + 1);
    // At an odd address too.
    EXPECT_EQ(tarvix_demangle_scratch(symbol, 0, text, sizeof text, &needed, enough.data() + 1, wanted, nullptr,
                                      nullptr),
              TARVIX_DEMANGLED);
    EXPECT_STREQ(text, "std::vector<int, std::allocator<int> >::push_back(const int&)");
    // No scratch at all, and other schemes' symbols copied.
    EXPECT_EQ(tarvix_demangle_scratch(symbol, 0, text, sizeof text, nullptr, nullptr, 0, nullptr, nullptr),
              TARVIX_SCRATCH_TOO_SMALL);
    EXPECT_EQ(tarvix_demangle_scratch("__1cDfoo6Fi_v_", 0, text, sizeof text, nullptr, small, sizeof small, nullptr,
                                      &scheme),
              TARVIX_UNSUPPORTED_SCHEME);
    EXPECT_STREQ(text, "__1cDfoo6Fi_v_");
    EXPECT_EQ(scheme, TARVIX_SCHEME_VORN1);
}

} // namespace
