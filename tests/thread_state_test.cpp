// The per-thread state of the class-based demanglers: no heap allocation
// once a thread has warmed up (tarvix_parse into the caller's memory too), nothing kept after a call that grew it
// large, and a child made by fork that demangles while its parent's other
// threads were busy.
#include "heap_control.h"
#include "lcstring.h"
#include "runtime_symbols.h"
#include "test_support.h"
#include "tarvix.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>


namespace {

TEST(ThreadState, NoAllocationOnceWarm)
{
#if !TARVIX_HEAP_WATCHED
    GTEST_SKIP() << "allocations are counted in a plain build";
#else
    std::vector<std::string> symbols = runtime_symbols();
    ASSERT_GT(symbols.size(), 1000u);
    symbols.push_back("__1cMcompact_refs6FrnK__lcstring_pkcr3_v_");
    symbols.push_back("_ZNSt6vectorIiSaIiEE9push_backERKi");
    size_t made = 0;
    std::thread([&] {
        char buf[8192];
        // tarvix_parse into the caller's memory takes none either.
        static char memory[1 << 16];
        tarvix_parts *parts;
        for (const std::string &s : symbols) {
            cplus_demangle(s.c_str(), buf, sizeof buf);
            tarvix_parse(s.c_str(), 0, memory, sizeof memory, nullptr, nullptr, &parts);
        }
        count_allocations(true);
        for (int round = 0; round < 2; ++round)
            for (const std::string &s : symbols) {
                cplus_demangle(s.c_str(), buf, sizeof buf);
                cplus_demangle_noret(s.c_str(), buf, sizeof buf);
                tarvix_parse(s.c_str(), 0, memory, sizeof memory, nullptr, nullptr, &parts);
            }
        count_allocations(false);
        made = allocations_counted();
    }).join();
    EXPECT_EQ(made, 0u);
#endif
}

TEST(ThreadState, HugeSymbolLeavesNothingBehind)
{
    // Ten thousand nested template arguments: texts of megabytes.
    std::string huge = "_Z1fI" + repeat("PFvPFvPFvPFvPFvE", 60) + "EEvv";
    std::thread([&] {
        std::vector<char> buf(1 << 24);
        cplus_demangle("_Z1fv", buf.data(), buf.size());
        cplus_demangle(("_Z1f" + repeat("1a", 4000)).c_str(), buf.data(), buf.size());
        cplus_demangle(("_Z1f" + repeat("P", 2000) + "i").c_str(), buf.data(), buf.size());
        cplus_demangle(huge.c_str(), buf.data(), buf.size());
        EXPECT_LE(lcstring_heap_held(), uint64_t(256) << 10);
        EXPECT_EQ(cplus_demangle("_Z1fv", buf.data(), buf.size()), 0);
        EXPECT_STREQ(buf.data(), "f()");
    }).join();
}

TEST(ThreadState, ForkWhileOtherThreadsDemangle)
{
#if !TARVIX_HEAP_WATCHED
    // A sanitizer's allocator may be held by another thread at the fork.
    GTEST_SKIP() << "fork is tested in a plain build";
#endif
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (const char *s : {"__0FBfi", "_ZN1A1fEv", "__1cDfoo6Fi_v_"})
        busy.emplace_back([&stop, s] {
            char buf[256];
            while (!stop)
                cplus_demangle(s, buf, sizeof buf);
        });
    for (int i = 0; i < 20; ++i) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(10);
            char buf[256];
            bool ok = cplus_demangle("__0FBfi", buf, sizeof buf) == 0 &&
                      cplus_demangle("_ZN1A1fEv", buf, sizeof buf) == 0 &&
                      std::string(buf) == "A::f()";
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << i << " status " << status;
    }
    stop = true;
    for (std::thread &t : busy)
        t.join();
}

} // namespace
