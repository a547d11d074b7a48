// The cost of the parts of a name, in one run side by side: over one list
// of real Itanium symbols,
//   tarvix_demangle            the text alone, into a reused buffer;
//   tarvix_parse               the text and its parts into reused memory of
//                              the caller's, then every part read: the
//                              text, the kind, each own part and every
//                              span;
//   tarvix_parse_alloc         the same with the result made by malloc and
//                              freed;
//   llvm_partial_demangler     LLVM's ItaniumPartialDemangler reading what
//                              it gives: the whole text, the base name,
//                              the declaration context, the parameters,
//                              the return type, and whether it is a
//                              function, data, a special name, a
//                              constructor or destructor (reused buffers).
// The summary gives nanoseconds per symbol and each one's time against
// tarvix_demangle's and LLVM's, from the fastest of the repetitions
// (random interleaving on by default).  Nothing is asserted about speed.
//
// Flags besides Google Benchmark's:
//   --symbols=FILE    the list, one symbol a line (also the environment
//                     variable TARVIX_BENCH_SYMBOLS); without, the defined
//                     _Z symbols of the C++ runtime library
//   --symbol_limit=N  only the first N symbols
#include "tarvix.h"

#include <benchmark/benchmark.h>
#include <llvm/Demangle/Demangle.h>

#include "bench_peers.h"
#include "runtime_symbols.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> owned;
std::vector<const char *> symbols;

// Reads every part of a result: what a caller that colours or folds the
// text does.
size_t read_parts(const tarvix_parts *p)
{
    size_t sum = tarvix_parts_text(p).length + tarvix_parts_kind(p) + tarvix_parts_is_ctor_dtor(p);
    for (int k = TARVIX_PART_NAME; k <= TARVIX_PART_ENTITY; ++k)
        for (size_t i = 0, n = tarvix_parts_count(p, (tarvix_part)k); i < n; ++i)
            sum += tarvix_parts_get(p, (tarvix_part)k, i).length;
    size_t n;
    const tarvix_part_span *s = tarvix_parts_spans(p, &n);
    for (size_t i = 0; i < n; ++i)
        sum += s[i].end - s[i].start;
    return sum;
}

void BM_tarvix_demangle(benchmark::State &state)
{
    std::vector<char> buf(initial_buffer);
    for (auto _ : state)
        for (const char *s : symbols)
            benchmark::DoNotOptimize(tarvix_demangle(s, buf.data(), buf.size(), 0, nullptr, nullptr));
    state.SetItemsProcessed(state.iterations() * (int64_t)symbols.size());
}

void BM_tarvix_parse(benchmark::State &state)
{
    std::vector<char> memory(initial_buffer);
    for (auto _ : state)
        for (const char *s : symbols) {
            tarvix_parts *p;
            size_t needed;
            tarvix_status st = tarvix_parse(s, 0, memory.data(), memory.size(), &needed, nullptr, &p);
            if (st == TARVIX_BUFFER_TOO_SMALL) {
                memory.resize(needed);
                st = tarvix_parse(s, 0, memory.data(), memory.size(), &needed, nullptr, &p);
            }
            if (p)
                benchmark::DoNotOptimize(read_parts(p));
        }
    state.SetItemsProcessed(state.iterations() * (int64_t)symbols.size());
}

void BM_tarvix_parse_alloc(benchmark::State &state)
{
    for (auto _ : state)
        for (const char *s : symbols) {
            tarvix_parts *p;
            if (tarvix_parse(s, 0, nullptr, 0, nullptr, nullptr, &p) == TARVIX_DEMANGLED) {
                benchmark::DoNotOptimize(read_parts(p));
                tarvix_parts_free(p);
            }
        }
    state.SetItemsProcessed(state.iterations() * (int64_t)symbols.size());
}

// One of LLVM's getters into a reused malloc'd buffer, which it may
// replace.
struct reused {
    size_t size = initial_buffer;
    char *buf = static_cast<char *>(std::malloc(initial_buffer));
    ~reused() { std::free(buf); }
    template <class F>
    size_t operator()(F get)
    {
        size_t n = size;
        char *out = get(buf, &n);
        if (out && out != buf) {
            buf = out;
            size = n;
        }
        return out ? n : 0;
    }
};

void BM_llvm_partial_demangler(benchmark::State &state)
{
    llvm::ItaniumPartialDemangler d;
    reused whole, base, context, params, ret;
    for (auto _ : state)
        for (const char *s : symbols) {
            if (d.partialDemangle(s))
                continue;
            size_t sum = whole([&](char *b, size_t *n) { return d.finishDemangle(b, n); });
            sum += d.isFunction() + d.isData() + d.isSpecialName() + d.isCtorOrDtor();
            if (d.isFunction()) {
                sum += base([&](char *b, size_t *n) { return d.getFunctionBaseName(b, n); });
                sum += context([&](char *b, size_t *n) { return d.getFunctionDeclContextName(b, n); });
                sum += params([&](char *b, size_t *n) { return d.getFunctionParameters(b, n); });
                sum += ret([&](char *b, size_t *n) { return d.getFunctionReturnType(b, n); });
                sum += d.hasFunctionQualifiers();
            }
            benchmark::DoNotOptimize(sum);
        }
    state.SetItemsProcessed(state.iterations() * (int64_t)symbols.size());
}

// Each benchmark's symbols per second, the fastest of its repetitions.
class summary_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> best;
    void ReportRuns(const std::vector<Run> &reports) override
    {
        for (const Run &r : reports) {
            auto it = r.counters.find("items_per_second");
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && it != r.counters.end())
                best[r.benchmark_name()] = std::max(best[r.benchmark_name()], it->second.value);
        }
        ConsoleReporter::ReportRuns(reports);
    }
};

} // namespace

int main(int argc, char **argv)
{
    std::string file, limit;
    if (!take_flag(argc, argv, "--symbols", file) && std::getenv("TARVIX_BENCH_SYMBOLS"))
        file = std::getenv("TARVIX_BENCH_SYMBOLS");
    take_flag(argc, argv, "--symbol_limit", limit);
    if (!file.empty() && !read_lines(file, owned)) {
        std::fprintf(stderr, "cannot read the symbol list %s\n", file.c_str());
        return 2;
    }
    if (file.empty())
        owned = runtime_symbols();
    if (!limit.empty() && owned.size() > std::stoul(limit))
        owned.resize(std::stoul(limit));
    for (const std::string &s : owned)
        symbols.push_back(s.c_str());
    std::vector<char *> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5", interleave = "--benchmark_enable_random_interleaving=true";
    bool has_reps = false;
    for (int i = 1; i < argc; ++i)
        has_reps = has_reps || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!has_reps) {
        args.push_back(&reps[0]);
        args.push_back(&interleave[0]);
    }
    int n = (int)args.size();
    benchmark::Initialize(&n, args.data());
    benchmark::RegisterBenchmark("parts/tarvix_demangle", BM_tarvix_demangle);
    benchmark::RegisterBenchmark("parts/tarvix_parse", BM_tarvix_parse);
    benchmark::RegisterBenchmark("parts/tarvix_parse_alloc", BM_tarvix_parse_alloc);
    benchmark::RegisterBenchmark("parts/llvm_partial_demangler", BM_llvm_partial_demangler);
    summary_reporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    const double demangle = rep.best["parts/tarvix_demangle"], llvm = rep.best["parts/llvm_partial_demangler"];
    std::printf("\n%zu symbols (%s)\n  %-28s %12s %14s %10s\n", symbols.size(),
                file.empty() ? "the C++ runtime library" : file.c_str(), "", "ns/symbol", "vs demangle", "vs LLVM");
    for (const char *name : {"tarvix_demangle", "tarvix_parse", "tarvix_parse_alloc", "llvm_partial_demangler"}) {
        const double r = rep.best[std::string("parts/") + name];
        if (r > 0)
            std::printf("  %-28s %12.1f %14.2f %10.2f\n", name, 1e9 / r, demangle > 0 ? demangle / r : 0,
                        llvm > 0 ? llvm / r : 0);
    }
    benchmark::Shutdown();
    return 0;
}
