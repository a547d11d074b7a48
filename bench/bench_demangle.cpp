// The library's demangler side by side with the two peers on this machine:
// GNU's abi::__cxa_demangle (libstdc++) and LLVM's __cxa_demangle
// (libc++abi.so.1, when installed), over one list of real Itanium symbols,
// each demangler with one reused output buffer per thread.  Then the same
// list from 1, 2, 4 and 8 threads at once, each thread demangling the whole
// list, the shortest function symbol _Z1fv alone (the fixed cost of a
// call), and the library's vorn1 path alone.  A summary after the runs
// gives nanoseconds per symbol, the ratio of each demangler's time to each
// peer's, and the thread scaling: the throughput of 8 threads against 8
// times that of one.  The one-thread lists are then run once more outside
// Google Benchmark, the demanglers taking turns on chunks of 500 symbols,
// for ratios that a loaded machine does not skew.  Nothing is asserted
// about speed.
//
// Flags besides Google Benchmark's:
//   --symbols=FILE       the Itanium list, one symbol a line (also taken from
//                        the environment variable TARVIX_BENCH_SYMBOLS)
//   --symbol_limit=N     only the first N symbols of each list (for a brief
//                        run)
//   --vorn1_symbols=FILE the vorn1 list, one symbol a line
// Unless told otherwise, each benchmark runs 5 times, in random order with
// the others (--benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true), and the summary takes the
// fastest of the 5: on a shared machine the load drifts and other work
// slows single runs down, and the ratios are taken between runs made side
// by side.
// Without --symbols the list is every defined _Z symbol of the dynamic
// symbol tables of libLLVM-14, libclang-cpp-14 and the C++ runtime library
// (each symbol once), or of the runtime library alone when the others are
// missing.
#include "tarvix.h"

#include <benchmark/benchmark.h>

#include "bench_peers.h"
#include "runtime_symbols.h"

#include <cxxabi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- lists

struct symbol_list {
    std::string source;
    std::vector<std::string> owned;
    std::vector<const char *> symbols;

    void finish(size_t limit)
    {
        if (limit && owned.size() > limit)
            owned.resize(limit);
        symbols.clear();
        for (const std::string &s : owned)
            symbols.push_back(s.c_str());
    }
    size_t median_length() const
    {
        if (owned.empty())
            return 0;
        std::vector<size_t> n;
        for (const std::string &s : owned)
            n.push_back(s.size());
        std::nth_element(n.begin(), n.begin() + n.size() / 2, n.end());
        return n[n.size() / 2];
    }
};

bool is_file(const std::string &path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The defined _Z symbols of lib's dynamic symbol table, without @version.
void nm_z_symbols(const std::string &lib, std::set<std::string> &seen, std::vector<std::string> &out)
{
    std::string command = "nm -D --defined-only '" + lib + "' 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return;
    std::string line;
    char chunk[4096];
    while (std::fgets(chunk, sizeof chunk, p)) {
        line += chunk;
        if (line.back() != '\n' && !std::feof(p))
            continue;
        size_t start = line.rfind(' ');
        std::string sym = line.substr(start == std::string::npos ? 0 : start + 1);
        sym.resize(std::strcspn(sym.c_str(), "@\n"));
        line.clear();
        if (sym.compare(0, 2, "_Z") == 0 && seen.insert(sym).second)
            out.push_back(sym);
    }
    pclose(p);
}

symbol_list itanium_list(const std::string &file, size_t limit)
{
    symbol_list l;
    if (!file.empty()) {
        if (!read_lines(file, l.owned)) {
            std::fprintf(stderr, "cannot read the symbol list %s\n", file.c_str());
            std::exit(2);
        }
        l.source = file;
    } else {
        std::set<std::string> seen;
        std::vector<std::string> libs;
        for (const char *lib : {"/usr/lib/x86_64-linux-gnu/libLLVM-14.so.1", "/usr/lib/llvm-14/lib/libLLVM-14.so.1",
                                "/usr/lib/llvm-14/lib/libclang-cpp.so.14",
                                "/usr/lib/x86_64-linux-gnu/libclang-cpp.so.14"}) {
            std::string real;
            if (char *r = realpath(lib, nullptr)) {
                real = r;
                std::free(r);
            }
            if (is_file(real) && std::find(libs.begin(), libs.end(), real) == libs.end())
                libs.push_back(real);
        }
        std::string runtime = runtime_library_path();
        if (!runtime.empty())
            libs.push_back(runtime);
        for (const std::string &lib : libs) {
            nm_z_symbols(lib, seen, l.owned);
            l.source += (l.source.empty() ? "" : " ") + lib.substr(lib.rfind('/') + 1);
        }
        if (l.owned.empty()) {
            l.owned = runtime_symbols();
            l.source = "the C++ runtime library";
        }
    }
    l.finish(limit);
    return l;
}

// The vorn1 symbols of the case file that demangle (status 0), each once;
// lines with escapes are left out.
symbol_list vorn1_list(const std::string &file, size_t limit)
{
    symbol_list l;
    std::vector<std::string> lines;
    if (!file.empty() && !is_file(file)) {
        std::fprintf(stderr, "cannot read the vorn1 list %s\n", file.c_str());
        std::exit(2);
    }
    if (!file.empty()) {
        read_lines(file, l.owned);
        l.source = file;
    } else if (read_lines(TARVIX_CASES_DIR "/vorn1.cases", lines)) {
        std::set<std::string> seen;
        for (const std::string &line : lines) {
            if (line[0] == '#')
                continue;
            std::vector<std::string> f;
            size_t pos = 0;
            for (size_t tab; (tab = line.find('\t', pos)) != std::string::npos; pos = tab + 1)
                f.push_back(line.substr(pos, tab - pos));
            f.push_back(line.substr(pos));
            if (f.size() >= 4 && f[3] == "0" && f[1].compare(0, 2, "__") == 0 &&
                f[1].find('\\') == std::string::npos && seen.insert(f[1]).second)
                l.owned.push_back(f[1]);
        }
        l.source = "vorn1.cases";
    }
    l.finish(limit);
    return l;
}

symbol_list itanium, vorn1;
// The shortest function symbol, fixed_cost_calls times: the fixed cost of
// a call.
symbol_list fixed_cost;
const size_t fixed_cost_calls = 10000;

// ---------------------------------------------------------- demanglers

cxa_demangle_fn llvm;

// Runs one demangler, with a reused buffer of its own, over a range of
// symbols.
using runner = std::function<void(const char *const *, const char *const *)>;

template <class caller, class arg>
runner make_runner_of(arg a)
{
    auto call = std::make_shared<caller>(a);
    return [call](const char *const *begin, const char *const *end) {
        for (const char *const *s = begin; s != end; ++s)
            benchmark::DoNotOptimize((*call)(*s));
    };
}

// The runner of the demangler that a benchmark's name ends with.
runner make_runner(const std::string &name)
{
    if (name.find("llvm_") != std::string::npos)
        return make_runner_of<cxa_caller>(llvm);
    if (name.find("gnu_") != std::string::npos)
        return make_runner_of<cxa_caller>(&abi::__cxa_demangle);
    if (name.find("_noret") != std::string::npos)
        return make_runner_of<tarvix_caller>(&cplus_demangle_noret);
    return make_runner_of<tarvix_caller>(&cplus_demangle);
}

void run_list(benchmark::State &state, const symbol_list &list, const std::string &name)
{
    runner run = make_runner(name);
    const char *const *begin = list.symbols.data(), *const *end = begin + list.symbols.size();
    for (auto _ : state)
        run(begin, end);
    state.SetItemsProcessed(state.iterations() * (int64_t)list.symbols.size());
}

// --------------------------------------------------------------- summary

// The console output as usual, and each benchmark's symbols per second kept
// for the summary.
class summary_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> rates;
    explicit summary_reporter(OutputOptions o) : ConsoleReporter(o) {}
    void ReportRuns(const std::vector<Run> &reports) override
    {
        for (const Run &r : reports) {
            auto it = r.counters.find("items_per_second");
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && it != r.counters.end())
                rates[r.benchmark_name()].push_back(it->second.value);
        }
        ConsoleReporter::ReportRuns(reports);
    }
    // The fastest of the repetitions, or 0 when the benchmark did not run.
    double rate(const std::string &name) const
    {
        auto it = rates.find(name);
        return it == rates.end() || it->second.empty() ? 0 : *std::max_element(it->second.begin(), it->second.end());
    }
};

struct demangler_row {
    std::string name;  // the benchmark's name after the group
    std::string label;
};

const int thread_counts[] = {1, 2, 4, 8};

// One row per demangler: nanoseconds per symbol (ns_of gives 0 for one
// that did not run) and the ratio of each to each peer's (above 1: slower
// than the peer).
void print_one_thread(const std::vector<demangler_row> &rows, const std::function<double(const std::string &)> &ns_of)
{
    double llvm_ns = ns_of("llvm_cxa_demangle"), gnu_ns = ns_of("gnu_cxa_demangle");
    std::printf("  %-36s %12s %10s %10s\n", "demangler", "ns/symbol", "vs LLVM", "vs GNU");
    for (const demangler_row &d : rows) {
        double ns = ns_of(d.name);
        if (ns == 0)
            continue;
        std::printf("  %-36s %12.1f", d.label.c_str(), ns);
        for (double peer : {llvm_ns, gnu_ns})
            if (peer > 0)
                std::printf(" %10.2f", ns / peer);
            else
                std::printf(" %10s", "-");
        std::printf("\n");
    }
}

void print_one_thread(const summary_reporter &rep, const std::vector<demangler_row> &rows, const std::string &group)
{
    print_one_thread(rows, [&](const std::string &name) {
        double r = rep.rate(group + "/" + name);
        return r > 0 ? 1e9 / r : 0;
    });
}

// A list again, outside Google Benchmark, with the demanglers
// side by side: in chunks of interleave_chunk symbols, each demangler in
// turn over the same chunk (in an order that rotates), interleave_passes
// times over the list; a demangler's time is the sum over the chunks of
// its fastest pass.  Calls made within the same millisecond see the same
// load, so these ratios hold on a loaded machine, where runs made a second
// apart drift.
const size_t interleave_chunk = 500;
const int interleave_passes = 5;

void print_interleaved(const std::vector<demangler_row> &rows, const symbol_list &list, const std::string &title)
{
    std::vector<runner> runs;
    std::vector<std::string> names;
    for (const demangler_row &d : rows)
        if (d.name.find("llvm_") == std::string::npos || llvm) {
            runs.push_back(make_runner(d.name));
            names.push_back(d.name);
        }
    size_t n = list.symbols.size(), chunks = (n + interleave_chunk - 1) / interleave_chunk;
    const char *const *all = list.symbols.data();
    for (const runner &run : runs)
        run(all, all + n);
    std::vector<std::vector<double>> best(runs.size(), std::vector<double>(chunks, 1e300));
    for (int pass = 0; pass < interleave_passes; ++pass)
        for (size_t c = 0; c < chunks; ++c)
            for (size_t k = 0; k < runs.size(); ++k) {
                size_t d = (k + c + pass) % runs.size();
                auto start = std::chrono::steady_clock::now();
                runs[d](all + c * interleave_chunk, all + std::min(n, (c + 1) * interleave_chunk));
                double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                best[d][c] = std::min(best[d][c], t);
            }
    std::map<std::string, double> ns;
    for (size_t d = 0; d < runs.size(); ++d) {
        double total = 0;
        for (double t : best[d])
            total += t;
        ns[names[d]] = total * 1e9 / n;
    }
    std::printf("\n%s, side by side in chunks of %zu symbols (each chunk's fastest of %d passes)\n", title.c_str(),
                interleave_chunk, interleave_passes);
    print_one_thread(rows, [&](const std::string &name) { return ns.count(name) ? ns[name] : 0; });
}

void print_summary(const summary_reporter &rep, const std::vector<demangler_row> &rows)
{
    std::printf("\nItanium, one thread: %zu symbols from %s (median %zu bytes)\n", itanium.symbols.size(),
                itanium.source.c_str(), itanium.median_length());
    print_one_thread(rep, rows, "itanium");
    print_interleaved(rows, itanium, "Itanium, one thread");
    std::printf("\n%s, one thread\n", fixed_cost.symbols[0]);
    print_one_thread(rep, rows, "fixed_cost");
    print_interleaved(rows, fixed_cost, std::string(fixed_cost.symbols[0]) + ", one thread");

    auto threaded_rate = [&](const std::string &group, int t) {
        double r = rep.rate(group + "/real_time/threads:" + std::to_string(t));
        return r > 0 ? r : rep.rate(group + "/threads:" + std::to_string(t));
    };
    bool header = false;
    auto thread_row = [&](const std::string &group, const std::string &label) {
        double one = threaded_rate(group, 1);
        if (one == 0)
            return;
        if (!header) {
            header = true;
            std::printf("\nThreads, each demangling the whole list (million symbols per second, wall clock)\n");
            std::printf("  %-36s", "demangler");
            for (int t : thread_counts)
                std::printf(" %7d", t);
            std::printf(" %16s %16s\n", "8 vs 1 thread", "8 vs 8 x 1");
        }
        std::printf("  %-36s", label.c_str());
        for (int t : thread_counts)
            std::printf(" %7.2f", threaded_rate(group, t) / 1e6);
        double eight = threaded_rate(group, thread_counts[3]);
        std::printf(" %15.2fx %16.2f\n", eight / one, eight / (thread_counts[3] * one));
    };
    for (const demangler_row &d : rows)
        if (d.name != "cplus_demangle_noret")
            thread_row("threads/" + d.name, d.label);
    thread_row("vorn1_threads/cplus_demangle", "cplus_demangle, vorn1");

    double v = rep.rate("vorn1/cplus_demangle");
    if (v > 0)
        std::printf("\nvorn1, one thread: %zu symbols from %s (median %zu bytes): %.1f ns/symbol\n",
                    vorn1.symbols.size(), vorn1.source.c_str(), vorn1.median_length(), 1e9 / v);
}

// One short symbol of each scheme, and one that is copied through.
void one_symbol(benchmark::State &state, const char *symbol)
{
    char buf[256];
    for (auto _ : state)
        benchmark::DoNotOptimize(cplus_demangle(symbol, buf, sizeof buf));
}

} // namespace

int main(int argc, char **argv)
{
    std::string file, limit_text, vorn1_file;
    if (!take_flag(argc, argv, "--symbols", file))
        if (const char *env = std::getenv("TARVIX_BENCH_SYMBOLS"))
            file = env;
    take_flag(argc, argv, "--vorn1_symbols", vorn1_file);
    size_t limit = take_flag(argc, argv, "--symbol_limit", limit_text) ? std::strtoul(limit_text.c_str(), nullptr, 10) : 0;
    // The defaults first, so that the flags given, read later, win.
    std::vector<char *> args = {argv[0], (char *)"--benchmark_repetitions=5",
                                (char *)"--benchmark_enable_random_interleaving=true"};
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    int nargs = (int)args.size() - 1;
    benchmark::Initialize(&nargs, args.data());
    if (benchmark::ReportUnrecognizedArguments(nargs, args.data()))
        return 2;

    itanium = itanium_list(file, limit);
    vorn1 = vorn1_list(vorn1_file, limit);
    if (itanium.symbols.empty()) {
        std::fprintf(stderr, "no Itanium symbols to demangle\n");
        return 2;
    }
    llvm = load_llvm();
    if (!llvm)
        std::fprintf(stderr, "libc++abi.so.1 not found: LLVM's demangler is left out\n");

    std::vector<demangler_row> rows = {{"llvm_cxa_demangle", "LLVM __cxa_demangle (libc++abi)"},
                                       {"gnu_cxa_demangle", "GNU abi::__cxa_demangle (libstdc++)"},
                                       {"cplus_demangle", "cplus_demangle"},
                                       {"cplus_demangle_noret", "cplus_demangle_noret"}};
    auto register_one = [&](const std::string &name, const symbol_list &list, bool threaded) {
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(name.c_str(), run_list, std::cref(list), name);
        b->Unit(benchmark::kMillisecond);
        if (threaded) {
            for (int t : thread_counts)
                b->Threads(t);
            b->UseRealTime();
        }
        return b;
    };
    fixed_cost.owned.assign(fixed_cost_calls, "_Z1fv");
    fixed_cost.finish(0);
    for (const demangler_row &d : rows)
        if (d.name.find("llvm_") == std::string::npos || llvm) {
            register_one("itanium/" + d.name, itanium, false);
            register_one("fixed_cost/" + d.name, fixed_cost, false);
        }
    for (const demangler_row &d : rows)
        if (d.name != "cplus_demangle_noret" && (d.name.find("llvm_") == std::string::npos || llvm))
            register_one("threads/" + d.name, itanium, true);
    if (!vorn1.symbols.empty()) {
        register_one("vorn1/cplus_demangle", vorn1, false);
        register_one("vorn1_threads/cplus_demangle", vorn1, true);
    }
    benchmark::RegisterBenchmark("one_symbol/itanium", one_symbol, "_ZNSt6vectorIiSaIiEE9push_backERKi");
    benchmark::RegisterBenchmark("one_symbol/vorn1", one_symbol, "__1cMcompact_refs6FrnK__lcstring_pkcr3_v_");
    benchmark::RegisterBenchmark("one_symbol/vorn0", one_symbol, "__0oBAplRC6BA");
    benchmark::RegisterBenchmark("one_symbol/plain", one_symbol, "main");

    summary_reporter reporter(isatty(1) ? benchmark::ConsoleReporter::OO_ColorTabular
                                        : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter, rows);
    benchmark::Shutdown();
    return 0;
}
