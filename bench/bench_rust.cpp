// The library's Rust demangler side by side with the two peers on this
// machine, in one run: LLVM's rustDemangle (libLLVMDemangle, v0 only) and
// GNU's rust_demangle_callback (libiberty, the reader behind its
// cplus_demangle with DMGL_RUST), all with details left out and with one
// reused output buffer each.  Over a list of real v0 symbols: nanoseconds
// per symbol of processor time, the fastest of several rounds in which the
// three take turns, and the ratio to LLVM's.  Then four families of growing symbols, 1 KiB
// to 64 KiB: deep generic nesting, long paths, fans of back-references and
// long Punycode identifiers, with nanoseconds per KiB at each size (flat
// when the time is linear).  Nothing is asserted about speed.
//
//   bench_rust [--symbols=FILE] [--limit=N] [--rounds=N] [--list-only]
//
//   --symbols  the v0 list, one symbol a line; without it, the defined
//              v0 symbols of the dynamic table of the toolchain's
//              librustc_driver (rustc --print sysroot)
//   --limit    only the first N symbols (for a brief run)
//   --rounds   rounds of each measurement (default 7)
//   --list-only  the list alone, without the growth families
#include "rust_inputs.h"
#include "tarvix.h"

#include <llvm/Demangle/Demangle.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// libiberty's Rust reader; its header also declares a cplus_demangle that
// is not this library's.
extern "C" int rust_demangle_callback(const char *mangled, int options,
                                      void (*callback)(const char *, size_t, void *), void *opaque);

namespace {

// ---------------------------------------------------------------- lists

std::vector<std::string> read_lines(const std::string &path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(line);
    return out;
}

// The output of a command, a line each.
std::vector<std::string> command_lines(const std::string &command)
{
    std::vector<std::string> out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char chunk[1 << 16];
    std::string line;
    while (std::fgets(chunk, sizeof chunk, p)) {
        line += chunk;
        if (line.back() != '\n')
            continue;
        line.pop_back();
        out.push_back(line);
        line.clear();
    }
    pclose(p);
    return out;
}

std::vector<std::string> default_list()
{
    std::vector<std::string> sysroot = command_lines("rustc --print sysroot 2>/dev/null");
    if (sysroot.empty())
        return {};
    return command_lines("nm -D --defined-only " + sysroot[0] +
                         "/lib/librustc_driver-*.so 2>/dev/null | awk '$NF ~ /^_R/ {sub(/@.*/, \"\", $NF); print $NF}'");
}

// ---------------------------------------------------------- demanglers

struct demangler {
    const char *name;
    // Demangles one symbol; the length of the text, or 0 when refused.
    std::function<size_t(const char *)> run;
};

std::vector<char> tarvix_buf(1 << 16);

size_t run_tarvix(const char *s)
{
    size_t needed = 0;
    tarvix_status st = tarvix_demangle(s, tarvix_buf.data(), tarvix_buf.size(), 0, &needed, nullptr);
    if (st == TARVIX_BUFFER_TOO_SMALL) {
        tarvix_buf.resize(needed);
        st = tarvix_demangle(s, tarvix_buf.data(), tarvix_buf.size(), 0, &needed, nullptr);
    }
    return st == TARVIX_DEMANGLED ? needed - 1 : 0;
}

char *llvm_buf = nullptr;
size_t llvm_size = 0;

size_t run_llvm(const char *s)
{
    int status = 0;
    size_t n = llvm_size;
    char *r = llvm::rustDemangle(s, llvm_buf, &n, &status);
    if (!r || status != 0)
        return 0;
    llvm_buf = r;
    llvm_size = std::max(llvm_size, n);
    return std::strlen(r);
}

std::string gnu_text;

void gnu_append(const char *p, size_t n, void *) { gnu_text.append(p, n); }

size_t run_gnu(const char *s)
{
    gnu_text.clear();
    return rust_demangle_callback(s, 0, gnu_append, nullptr) ? gnu_text.size() : 0;
}

const demangler demanglers[] = {
    {"tarvix", run_tarvix},
    {"LLVM rustDemangle", run_llvm},
    {"GNU rust_demangle", run_gnu},
};

// The processor time of this thread, in seconds: on a shared machine the
// time the thread waits for a processor is left out.
double thread_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Seconds for one pass of d over the symbols, and how many it demangled.
double pass(const demangler &d, const std::vector<const char *> &symbols, size_t &accepted)
{
    accepted = 0;
    const double t0 = thread_seconds();
    for (const char *s : symbols)
        accepted += d.run(s) != 0;
    return thread_seconds() - t0;
}

// The fastest of rounds passes of each demangler, taking turns.
std::vector<double> fastest(const std::vector<const char *> &symbols, int rounds, std::vector<size_t> &accepted)
{
    const size_t n = std::size(demanglers);
    std::vector<double> best(n, 1e30);
    accepted.assign(n, 0);
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < n; ++i)
            best[i] = std::min(best[i], pass(demanglers[i], symbols, accepted[i]));
    return best;
}

// ---------------------------------------------------------- growth

std::string repeat(const std::string &s, size_t n)
{
    std::string r;
    for (size_t i = 0; i < n; ++i)
        r += s;
    return r;
}

// Each family: the symbol of about bytes bytes.
struct family {
    const char *name;
    std::string (*make)(size_t bytes);
};

const family families[] = {
    {"deep generic nesting",
     [](size_t bytes) {
         const std::string level = "INtC1a10abcdefghij";
         size_t n = bytes / (level.size() + 1);
         return "_RINvC1a1f" + repeat(level, n) + "h" + repeat("E", n) + "E";
     }},
    {"long paths",
     [](size_t bytes) {
         const std::string name = "10abcdefghij";
         size_t n = bytes / (name.size() + 2);
         return "_R" + repeat("Nv", n) + "C1a" + repeat(name, n);
     }},
    {"back-reference fans",
     [](size_t bytes) {
         std::string s = "INvC1a1fTNtNtC4core3fmt9Formatter";
         const size_t target = std::string("INvC1a1fT").size();
         while (s.size() + 8 < bytes)
             s += backref(target);
         return "_R" + s + "EE";
     }},
    {"long Punycode identifiers",
     [](size_t bytes) {
         // "é" after every 7 basic characters, then the encoded insertions.
         std::string basic = repeat("abcdefg", bytes / 16), insertions;
         for (size_t i = 0; insertions.size() + basic.size() + 16 < bytes; ++i)
             insertions += i ? "h" : "lm";
         std::string id = basic + "_" + insertions;
         return "_RNvC1au" + std::to_string(id.size()) + id;
     }},
};

} // namespace

int main(int argc, char **argv)
{
    std::string file;
    size_t limit = 0;
    int rounds = 7;
    bool growth = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.compare(0, 10, "--symbols=") == 0)
            file = a.substr(10);
        else if (a.compare(0, 8, "--limit=") == 0)
            limit = std::strtoul(a.c_str() + 8, nullptr, 10);
        else if (a.compare(0, 9, "--rounds=") == 0)
            rounds = std::max(1, std::atoi(a.c_str() + 9));
        else if (a == "--list-only")
            growth = false;
        else {
            std::fprintf(stderr, "usage: bench_rust [--symbols=FILE] [--limit=N] [--rounds=N] [--list-only]\n");
            return 2;
        }
    }
    std::vector<std::string> owned = file.empty() ? default_list() : read_lines(file);
    if (limit && owned.size() > limit)
        owned.resize(limit);
    std::vector<const char *> symbols;
    for (const std::string &s : owned)
        symbols.push_back(s.c_str());
    std::printf("%zu v0 symbols from %s, %d rounds\n", symbols.size(),
                file.empty() ? "librustc_driver" : file.c_str(), rounds);
    if (!symbols.empty()) {
        std::vector<size_t> accepted;
        std::vector<double> best = fastest(symbols, rounds, accepted);
        for (size_t i = 0; i < std::size(demanglers); ++i)
            std::printf("  %-20s %8.1f ns/symbol  %5.2fx LLVM's   %zu demangled\n", demanglers[i].name,
                        best[i] * 1e9 / symbols.size(), best[i] / best[1], accepted[i]);
    }
    if (!growth) {
        std::free(llvm_buf);
        return 0;
    }
    std::printf("growth: ns per KiB of symbol (tarvix, LLVM, GNU; - where refused)\n");
    for (const family &f : families) {
        std::printf("  %s\n", f.name);
        for (size_t kib = 1; kib <= 64; kib *= 2) {
            std::string s = f.make(kib << 10);
            std::vector<const char *> one(std::max(1, (int)(64 / kib)), s.c_str());
            std::vector<size_t> accepted;
            std::vector<double> best = fastest(one, rounds, accepted);
            std::printf("    %2zu KiB (%6zu bytes)", kib, s.size());
            for (size_t i = 0; i < std::size(demanglers); ++i) {
                if (accepted[i])
                    std::printf("  %9.0f", best[i] * 1e9 / one.size() / ((double)s.size() / 1024));
                else
                    std::printf("  %9s", "-");
            }
            std::printf("\n");
        }
    }
    std::free(llvm_buf);
    return 0;
}
