// Demangles every C++ symbol of the C++ runtime library this program runs
// with, through both exports with one reused output buffer, and a short
// symbol of each scheme on its own.
#include "tarvix.h"

#include <benchmark/benchmark.h>

#include "runtime_symbols.h"

#include <string>
#include <vector>

namespace {

const std::vector<std::string> &symbols()
{
    static const std::vector<std::string> all = runtime_symbols();
    return all;
}

void BM_cplus_demangle(benchmark::State &state)
{
    static char buf[1 << 16];
    for (auto _ : state)
        for (const std::string &s : symbols())
            benchmark::DoNotOptimize(cplus_demangle(s.c_str(), buf, sizeof buf));
    state.SetItemsProcessed(state.iterations() * (int64_t)symbols().size());
    state.counters["symbols"] = (double)symbols().size();
}

void BM_cplus_demangle_noret(benchmark::State &state)
{
    static char buf[1 << 16];
    for (auto _ : state)
        for (const std::string &s : symbols())
            benchmark::DoNotOptimize(cplus_demangle_noret(s.c_str(), buf, sizeof buf));
    state.SetItemsProcessed(state.iterations() * (int64_t)symbols().size());
}

// One short symbol of each scheme, and one that is copied through.
void BM_one_symbol(benchmark::State &state, const char *symbol)
{
    char buf[256];
    for (auto _ : state)
        benchmark::DoNotOptimize(cplus_demangle(symbol, buf, sizeof buf));
}

BENCHMARK(BM_cplus_demangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cplus_demangle_noret)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_one_symbol, itanium, "_ZNSt6vectorIiSaIiEE9push_backERKi");
BENCHMARK_CAPTURE(BM_one_symbol, vorn1, "__1cMcompact_refs6FrnK__lcstring_pkcr3_v_");
BENCHMARK_CAPTURE(BM_one_symbol, vorn0, "__0oBAplRC6BA");
BENCHMARK_CAPTURE(BM_one_symbol, plain, "main");

} // namespace

BENCHMARK_MAIN();
