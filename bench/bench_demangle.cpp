// Demangles every C++ symbol of the C++ runtime library this program runs
// with, through cplus_demangle and, for comparison of time only, through
// the runtime's own abi::__cxa_demangle; each reuses one output buffer.
#include "tarvix.h"

#include <benchmark/benchmark.h>

#include <cxxabi.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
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

void BM_cxa_demangle(benchmark::State &state)
{
    size_t length = 1 << 16;
    char *buf = static_cast<char *>(std::malloc(length));
    for (auto _ : state)
        for (const std::string &s : symbols()) {
            int status;
            char *r = abi::__cxa_demangle(s.c_str(), buf, &length, &status);
            if (r)
                buf = r;
            benchmark::DoNotOptimize(status);
        }
    std::free(buf);
    state.SetItemsProcessed(state.iterations() * (int64_t)symbols().size());
    state.counters["symbols"] = (double)symbols().size();
}

BENCHMARK(BM_cplus_demangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cxa_demangle)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
