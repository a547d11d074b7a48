// Demangles every C++ symbol of the C++ runtime library this program runs
// with, through both exports with one reused output buffer, and a short
// symbol of each scheme on its own.
#include "tarvix.h"

#include <benchmark/benchmark.h>

#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> load_symbols()
{
    std::string lib;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libstdc++.so"))
                *static_cast<std::string *>(data) = info->dlpi_name;
            return 0;
        },
        &lib);
    std::vector<std::string> symbols;
    if (lib.empty())
        return symbols;
    FILE *p = popen(("nm -D --defined-only '" + lib + "' 2>/dev/null").c_str(), "r");
    if (!p)
        return symbols;
    char line[8192];
    while (std::fgets(line, sizeof line, p)) {
        char *sym = std::strrchr(line, ' ');
        sym = sym ? sym + 1 : line;
        sym[std::strcspn(sym, "@\n")] = '\0';
        if (sym[0] == '_' && sym[1] == 'Z')
            symbols.push_back(sym);
    }
    pclose(p);
    return symbols;
}

const std::vector<std::string> &symbols()
{
    static const std::vector<std::string> all = load_symbols();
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
