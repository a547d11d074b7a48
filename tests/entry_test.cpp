// The exports under concurrency and after fatal errors.
#include "tarvix.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A mix of every scheme, accepted and rejected, and short buffers.
const char *const mixed_symbols[] = {
    "main", "my__var", "_Z3foov", "_ZN1A1fEv", "_Z1fIiEvT_", "__1cDfoo6Fi_v_",
    "__1cMcompact_refs6FrnK__lcstring_pkcr3_v_", "__0fDfooi", "$pxyz", "_Zzz", "__1", "",
};

struct outcome {
    int status;
    std::string text;
    // Both fields count: a cut text can be the same while the status differs.
    bool operator==(const outcome &o) const { return status == o.status && text == o.text; }
};

// Calls one export with a buffer of exactly size bytes. The text is read back up to its first
// null, so size must be at least 1 and the export must terminate even a text it cuts short.
outcome run(bool noret, const char *sym, size_t size)
{
    std::vector<char> buf(size);
    int st = (noret ? cplus_demangle_noret : cplus_demangle)(sym, buf.data(), size);
    return {st, std::string(buf.data())};
}

TEST(entry, threads_get_the_serial_results)
{
    // One byte holds the terminator alone; six hold "foo()" from _Z3foov exactly, but not
    // "foo(int)".
    const size_t sizes[] = {1, 6, 256};
    // Filled by symbol, then size, then noret: 12 * 3 * 2 = 72 outcomes. The threads find theirs
    // by position, so their loops must nest in this same order.
    std::vector<outcome> serial;
    for (const char *s : mixed_symbols)
        for (size_t z : sizes)
            for (bool noret : {false, true})
                serial.push_back(run(noret, s, z));

    std::vector<std::thread> threads;
    // One counter per thread, all made before the first thread starts: no two threads write the
    // same element, and the vector doesn't grow under them.
    std::vector<int> mismatches(16, 0);
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                size_t i = 0;
                for (const char *s : mixed_symbols)
                    for (size_t z : sizes)
                        for (bool noret : {false, true})
                            if (!(run(noret, s, z) == serial[i++]))
                                ++mismatches[t];
            }
        });
    // The threads hold references to the locals above, and their counters may be read only once
    // they have ended.
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// The parts of every scheme's names, the vorn0 one under the lock, from
// many threads at once: each thread's results are the serial ones.
std::string parts_of(const char *sym)
{
    // Null from the start, so that a parse that hands back no parts adds only its status to the
    // string.
    tarvix_parts *p = nullptr;
    // No text buffer is passed; the text compared comes from the parts object, and is copied into
    // the string before that object is freed.
    const int st = tarvix_parse(sym, TARVIX_QUIET, nullptr, 0, nullptr, nullptr, &p);
    std::string all = std::to_string(st);
    if (p) {
        size_t n;
        const tarvix_part_span *s = tarvix_parts_spans(p, &n);
        all += tarvix_parts_text(p).text;
        for (size_t i = 0; i < n; ++i)
            all += " " + std::to_string(s[i].part) + ":" + std::to_string(s[i].start) + "-" + std::to_string(s[i].end);
    }
    tarvix_parts_free(p);
    return all;
}

TEST(entry, threads_get_the_serial_parts)
{
    const char *const symbols[] = {"_ZNK1A1BIiE1fIcEEPKcT_", "_ZTV1A", "__1cDfoo6Fi_v_", "__0fBABfiK",
                                   "_RNvCs_5hello4rust", "_Z3fo", "main"};
    std::vector<std::string> serial;
    for (const char *s : symbols)
        serial.push_back(parts_of(s));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (size_t i = 0; i < std::size(symbols); ++i)
                    mismatches[t] += parts_of(symbols[i]) != serial[i];
        });
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(entry, fatal_error_prints_one_line_and_releases_the_lock)
{
    // A vorn1 character escape beyond the character set is fatal.
    const char fatal_symbol[] = "__1c9uBQgytisyY_";
    for (bool noret : {false, true}) {
        // Captured around a single call, so the exact comparison below also shows that the line is
        // written once.
        testing::internal::CaptureStderr();
        outcome first = run(noret, fatal_symbol, 64);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(first.status, 1);
        EXPECT_EQ(err, "demangle fatal internal error: ISO 10646 character out of range\n");
        // The lock is free again, for this thread and for any other.
        EXPECT_EQ(run(noret, "__1cDfoo6Fi_v_", 64).status, 0);
        // A second thread is needed because a lock that its holder may take again would not show
        // up in the call above.
        outcome other;
        std::thread([&] { other = run(noret, "__1cDfoo6Fi_v_", 64); }).join();
        EXPECT_EQ(other.text, noret ? "foo(int)" : "void foo(int)");
    }
}

} // namespace
