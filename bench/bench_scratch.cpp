// tarvix_demangle_scratch against tarvix_demangle, in one run, over a list
// of real Itanium symbols: nanoseconds per symbol of processor time, the
// fastest of several rounds in which the two take turns on chunks of the
// list, and their ratio; the scratch call with one block of 1 MiB reused,
// tarvix_demangle with its thread's engine warm, each with one reused
// output buffer.  Then the scratch the symbols take: for each, the bound
// the call gives (*scratch_needed) and the least scratch that is enough
// (found by halving), with their median, 99th percentile and maximum, and
// how many symbols a block of 16, 64 and 256 KiB reads.  Nothing is
// asserted about speed.
//
//   bench_scratch [--symbols=FILE] [--limit=N] [--rounds=N]
//
//   --symbols  the list, one symbol a line (scripts/real_symbols.sh
//              --machine writes every _Z symbol of this machine's
//              libraries); without it, those of the C++ runtime library
//   --limit    only the first N symbols (for a brief run)
//   --rounds   rounds of the timing (default 7)
#include "bench_peers.h"
#include "runtime_symbols.h"
#include "tarvix.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

double cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

const size_t text_size = 1 << 16;
const size_t block_size = size_t(1) << 20;
const size_t chunk = 500;

char text[text_size];
std::vector<char> block(block_size);

// The least scratch that reads symbol as a scratch of the bound does, or
// 0 when even the bound does not.
size_t least_scratch(const char *symbol, size_t bound, std::vector<char> &room)
{
    if (room.size() < bound)
        room.resize(bound);
    auto reads = [&](size_t n) {
        return tarvix_demangle_scratch(symbol, TARVIX_QUIET, text, sizeof text, nullptr, room.data(), n, nullptr,
                                       nullptr) != TARVIX_SCRATCH_TOO_SMALL;
    };
    if (!reads(bound))
        return 0;
    size_t lo = 0, hi = bound; // !reads(lo) (0 never does), reads(hi)
    while (hi - lo > 64) {
        const size_t mid = lo + (hi - lo) / 2;
        (reads(mid) ? hi : lo) = mid;
    }
    return hi;
}

size_t at_fraction(std::vector<size_t> v, double f)
{
    if (v.empty())
        return 0;
    const size_t i = std::min(v.size() - 1, (size_t)(f * (double)v.size()));
    std::nth_element(v.begin(), v.begin() + (long)i, v.end());
    return v[i];
}

} // namespace

int main(int argc, char **argv)
{
    std::string path, limit_text, rounds_text;
    take_flag(argc, argv, "--symbols", path);
    take_flag(argc, argv, "--limit", limit_text);
    take_flag(argc, argv, "--rounds", rounds_text);
    if (argc > 1) {
        std::fprintf(stderr, "usage: bench_scratch [--symbols=FILE] [--limit=N] [--rounds=N]\n");
        return 2;
    }
    std::vector<std::string> symbols;
    if (path.empty())
        symbols = runtime_symbols();
    else if (!read_lines(path, symbols)) {
        std::fprintf(stderr, "bench_scratch: cannot read %s\n", path.c_str());
        return 1;
    }
    const size_t limit = limit_text.empty() ? 0 : std::strtoul(limit_text.c_str(), nullptr, 10);
    if (limit && symbols.size() > limit)
        symbols.resize(limit);
    const int rounds = rounds_text.empty() ? 7 : std::atoi(rounds_text.c_str());
    if (symbols.empty()) {
        std::fprintf(stderr, "bench_scratch: no symbols\n");
        return 1;
    }
    std::printf("%zu symbols (%s)\n", symbols.size(), path.empty() ? "the C++ runtime library's" : path.c_str());

    // Timing: the two calls take turns on each chunk of the list.
    double best_plain = 1e300, best_scratch = 1e300;
    size_t differ = 0;
    for (int r = 0; r < rounds; ++r) {
        double plain = 0, scratch = 0;
        for (size_t from = 0; from < symbols.size(); from += chunk) {
            const size_t to = std::min(symbols.size(), from + chunk);
            double t0 = cpu_seconds();
            for (size_t i = from; i < to; ++i)
                tarvix_demangle(symbols[i].c_str(), text, sizeof text, TARVIX_QUIET, nullptr, nullptr);
            double t1 = cpu_seconds();
            for (size_t i = from; i < to; ++i)
                tarvix_demangle_scratch(symbols[i].c_str(), TARVIX_QUIET, text, sizeof text, nullptr, block.data(),
                                        block.size(), nullptr, nullptr);
            double t2 = cpu_seconds();
            plain += t1 - t0;
            scratch += t2 - t1;
        }
        best_plain = std::min(best_plain, plain);
        best_scratch = std::min(best_scratch, scratch);
    }
    // The texts alike, once.
    static char other[text_size];
    for (const std::string &s : symbols) {
        tarvix_status a = tarvix_demangle(s.c_str(), other, sizeof other, TARVIX_QUIET, nullptr, nullptr);
        tarvix_status b = tarvix_demangle_scratch(s.c_str(), TARVIX_QUIET, text, sizeof text, nullptr, block.data(),
                                                  block.size(), nullptr, nullptr);
        if ((a != b && b != TARVIX_SCRATCH_TOO_SMALL) || (a == b && std::strcmp(text, other) != 0))
            ++differ;
    }
    const double n = (double)symbols.size();
    std::printf("tarvix_demangle          %8.1f ns/symbol\n", best_plain / n * 1e9);
    std::printf("tarvix_demangle_scratch  %8.1f ns/symbol  (%.3fx tarvix_demangle's time; fastest of %d rounds)\n",
                best_scratch / n * 1e9, best_scratch / best_plain, rounds);
    std::printf("texts or statuses that differ: %zu\n", differ);

    // The scratch taken.
    std::vector<size_t> bounds, least;
    std::vector<char> room;
    size_t unread = 0;
    for (const std::string &s : symbols) {
        size_t bound = 0;
        tarvix_scheme scheme;
        tarvix_demangle_scratch(s.c_str(), TARVIX_QUIET, text, 1, nullptr, nullptr, 0, &bound, &scheme);
        if (scheme != TARVIX_SCHEME_ITANIUM)
            continue;
        bounds.push_back(bound);
        const size_t l = least_scratch(s.c_str(), bound, room);
        if (l)
            least.push_back(l);
        else
            ++unread;
    }
    std::printf("scratch of the %zu Itanium symbols, bytes:  median  99th pct  maximum\n", bounds.size());
    std::printf("  the bound the call gives         %8zu  %8zu  %8zu\n", at_fraction(bounds, 0.5),
                at_fraction(bounds, 0.99), at_fraction(bounds, 1.0));
    std::printf("  the least that is enough         %8zu  %8zu  %8zu\n", at_fraction(least, 0.5),
                at_fraction(least, 0.99), at_fraction(least, 1.0));
    for (size_t kib : {16, 64, 256}) {
        size_t fit = 0;
        for (size_t l : least)
            fit += l <= kib << 10;
        std::printf("  a block of %3zu KiB reads %zu of them (%.3f%%)\n", kib, fit, 100.0 * (double)fit / (double)bounds.size());
    }
    if (unread)
        std::printf("  %zu not read even with the bound (past the library's bounds)\n", unread);
    return 0;
}
