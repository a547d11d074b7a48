// Every prefix of every case symbol and of the C++ runtime library's
// symbols, each placed so that its NUL is the last byte before a page that
// may not be read, through every entry: tarvix_demangle under every set of
// options (each a path of its own through the demanglers),
// cplus_demangle and cplus_demangle_noret, tarvix_demangle_alloc, and the
// cfront module.  A read past the NUL ends the test with SIGSEGV.
#include "case_exports.h"
#include "case_files.h"
#include "runtime_symbols.h"
#include "tarvix.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A symbol longer than this is a repetition of a few bytes (a case of a
// size or depth bound): its first long_head prefixes and its last
// long_tail ones end in every state its reading passes, the others only
// repeat them.
const size_t every_prefix_up_to = 1024;
const size_t long_head = 256, long_tail = 4;

// Runs in parallel as this many tests, each over every shards-th symbol.
const unsigned shards = 24;

// A mapping whose last page may not be touched: place() copies a text
// with its NUL in front of that page.
class guarded_block {
public:
    explicit guarded_block(size_t longest)
    {
        page = (size_t)sysconf(_SC_PAGESIZE);
        usable = (longest + 1 + page - 1) / page * page;
        void *m = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = m == MAP_FAILED ? nullptr : (char *)m;
        if (base && mprotect(base + usable, page, PROT_NONE) != 0) {
            munmap(base, usable + page);
            base = nullptr;
        }
    }
    ~guarded_block()
    {
        if (base)
            munmap(base, usable + page);
    }
    guarded_block(const guarded_block &) = delete;
    guarded_block &operator=(const guarded_block &) = delete;
    bool ok() const { return base != nullptr; }
    const char *place(const char *text, size_t n)
    {
        char *at = base + usable - n - 1;
        std::memcpy(at, text, n);
        at[n] = '\0';
        return at;
    }

private:
    size_t page = 0, usable = 0;
    char *base = nullptr;
};

// One symbol through every entry.
void run_every_entry(const char *symbol)
{
    static char buf[1 << 16];
    cplus_demangle(symbol, buf, sizeof buf);
    cplus_demangle_noret(symbol, buf, sizeof buf);
    // The short buffer copies a cut symbol.
    cplus_demangle(symbol, buf, 8);
    case_cfront(symbol, buf, sizeof buf);
    tarvix_free(tarvix_demangle_alloc(symbol, TARVIX_QUIET, nullptr, nullptr));
    const unsigned every_option = TARVIX_NO_RETURN_TYPE | TARVIX_NO_PARAMS | TARVIX_TYPE;
    for (unsigned flags = 0; flags <= every_option; ++flags) {
        size_t needed;
        tarvix_demangle(symbol, buf, sizeof buf, flags | TARVIX_QUIET, &needed, nullptr);
    }
}

class guard_page : public testing::TestWithParam<unsigned> {
};

TEST_P(guard_page, no_entry_reads_past_the_nul_of_any_prefix)
{
    std::vector<std::string> symbols = case_symbols();
    ASSERT_GT(symbols.size(), 1000u);
    std::vector<std::string> runtime = runtime_symbols();
    EXPECT_GT(runtime.size(), 1000u) << "the runtime library's symbols are missing";
    symbols.insert(symbols.end(), runtime.begin(), runtime.end());
    std::sort(symbols.begin(), symbols.end());
    symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
    size_t longest = 0;
    for (const std::string &s : symbols)
        longest = std::max(longest, s.size());
    guarded_block block(longest);
    ASSERT_TRUE(block.ok());
    // The fatal lines of the exports without options.
    testing::internal::CaptureStderr();
    size_t runs = 0;
    for (size_t i = GetParam(); i < symbols.size(); i += shards) {
        const std::string &s = symbols[i];
        const bool is_long = s.size() > every_prefix_up_to;
        for (size_t n = 0; n <= s.size(); ++n) {
            if (is_long && n == long_head)
                n = s.size() - long_tail;
            run_every_entry(block.place(s.data(), n));
            ++runs;
        }
    }
    testing::internal::GetCapturedStderr();
    std::printf("%zu prefixes\n", runs);
}

INSTANTIATE_TEST_SUITE_P(shard, guard_page, testing::Range(0u, shards));

} // namespace
