// The cost of one call as inputs grow, and on inputs known to be costly,
// for the library and the two peers side by side: GNU's abi::__cxa_demangle
// (libstdc++) and LLVM's __cxa_demangle (libc++abi.so.1, when installed).
//
// Growth families: each family's input doubles six times, from the most
// that fits in 1 KB up to 64 KB (the pack's elements from 10^5 / 64 up to
// 10^5).  For each size and demangler: the time of a call (the fastest of
// several batches of warm calls), the ratio of that time to the one at
// half the size ("x2": 2 is linear, 4 quadratic), the most heap live
// during one cold call (on a new thread, so that nothing a thread keeps
// from call to call is there yet), and the status.  Then the same for
// each file of the hostile folder (one symbol a file, the inputs fuzzing
// found costly).  The last columns give the library's time as a ratio to
// each peer's, where both gave the same status.  Nothing is asserted.
//
// Each measurement runs in a child process of its own, with an address
// space limit and a time-out, so that a demangler that crashes, runs out
// of memory or takes too long is reported as such ("SEGV", "ABRT",
// ">10s") and the run goes on; once a demangler fails a family so, its
// larger sizes are left out.  Then the cells of each family (and the
// hostile inputs) run again in one child, all demanglers and sizes taking
// turns on short batches, and the fastest batch of each gives its time:
// what runs milliseconds apart sees the same load, so that x2 and the
// ratios hold on a loaded machine.  The heap is counted by this program's own malloc,
// calloc, realloc, free and aligned allocations, which every demangler
// reaches (the library through operator new): live bytes per thread, and
// the most of them during the call, beyond the caller's output buffer.
// Every call runs on a thread with a stack of --stack_mb.
//
//   bench_growth [--families=NAME,...] [--sizes=N] [--passes=N] [--min_time=S]
//                [--timeout=S] [--memory_mb=N] [--stack_mb=N] [--hostile=DIR]
//
// --families: only these (default all; "none" for the hostile inputs
// alone); --sizes: only the N smallest sizes (default all 7); --passes:
// turns of each cell side by side (default 5; 0: none); --min_time:
// seconds of timed calls of a measurement in its own child, and twenty
// times a batch's (default 0.1); --timeout: seconds a measurement's child
// may take before it is killed (default 10); --memory_mb: a child's
// address space (default 4096); --stack_mb: the calls' stack (default 8);
// --hostile: the folder of costly inputs (default the project's shared
// one; "none" leaves them out).
#include "tarvix.h"

#include "bench_peers.h"
#include "test_support.h"

#include <cxxabi.h>
#include <dirent.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ------------------------------------------------------- heap counting

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {

// Bytes this thread has allocated and not freed (a block freed by another
// thread counts there), and the most of them since reset_peak.
thread_local long long live_bytes, peak_bytes;

void *counted(void *p)
{
    if (p) {
        live_bytes += (long long)malloc_usable_size(p);
        peak_bytes = std::max(peak_bytes, live_bytes);
    }
    return p;
}

void uncount(void *p)
{
    if (p)
        live_bytes -= (long long)malloc_usable_size(p);
}

} // namespace

extern "C" {
void *malloc(size_t n) { return counted(__libc_malloc(n)); }
void *calloc(size_t n, size_t size) { return counted(__libc_calloc(n, size)); }
void free(void *p)
{
    uncount(p);
    __libc_free(p);
}
void *realloc(void *p, size_t n)
{
    long long before = p ? (long long)malloc_usable_size(p) : 0;
    void *q = __libc_realloc(p, n);
    if (q || n == 0)  // realloc(p, 0) frees p
        live_bytes -= before;
    return counted(q);
}
void *memalign(size_t align, size_t n) { return counted(__libc_memalign(align, n)); }
void *aligned_alloc(size_t align, size_t n) { return counted(__libc_memalign(align, n)); }
int posix_memalign(void **out, size_t align, size_t n)
{
    if (align < sizeof(void *) || (align & (align - 1)) != 0)
        return EINVAL;
    void *p = counted(__libc_memalign(align, n));
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

// ------------------------------------------------------------- inputs

// The output buffer of every demangler: one byte more than the longest
// text the library writes (16 MiB), so that no text within its bound is
// cut, and a peer grows it only past that.
const size_t text_bound = size_t(16) << 20;
// Each family's inputs: the most that fits in 1 KB, then in 2 KB, ... up
// to 64 KB.
const int doublings = 6;
const size_t smallest_input = 1 << 10;

std::string base36_ref(size_t i)
{
    // S_ is the first candidate, S0_ the second, then S1_ ... in base 36.
    if (i == 0)
        return "S_";
    std::string digits;
    for (size_t k = i - 1;; k /= 36) {
        digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[k % 36]);
        if (k < 36)
            break;
    }
    return "S" + digits + "_";
}

struct family {
    const char *name;
    const char *shape;
    std::function<std::string(size_t)> make;
    size_t largest_n;  // 0: by bytes; else n halves from this, not the bytes
};

const std::vector<family> &families()
{
    static const std::vector<family> all = {
        {"pointers", "_Z1f + n*P + i", [](size_t n) { return "_Z1f" + repeat("P", n) + "i"; }, 0},
        {"fnptrs", "_Z1f + n*PF + v + n*E",
         [](size_t n) { return "_Z1f" + repeat("PF", n) + "v" + repeat("E", n); }, 0},
        {"nested", "_ZN + n*1a + 1fEv", [](size_t n) { return "_ZN" + repeat("1a", n) + "1fEv"; }, 0},
        {"nested_tpl", "_ZN1A + n*1BIiE + 1fEv", [](size_t n) { return "_ZN1A" + repeat("1BIiE", n) + "1fEv"; }, 0},
        {"params", "_Z1f + n*1A", [](size_t n) { return "_Z1f" + repeat("1A", n); }, 0},
        {"pack", "_Z1fIJ + n*i + EEvDpT_", [](size_t n) { return "_Z1fIJ" + repeat("i", n) + "EEvDpT_"; }, 100000},
        {"name", "_Z + <n> + n*a + v", [](size_t n) { return "_Z" + std::to_string(n) + repeat("a", n) + "v"; }, 0},
        // f(X<A, A>, X<X<A, A>, X<A, A> >, ...): each parameter is X of
        // the one before twice, so the text doubles with each.
        {"exponential", "_Z1f1XI1AS0_E + X<previous, previous>...",
         [](size_t n) {
             std::string s = "_Z1f1XI1AS0_E";
             for (size_t k = 1; k <= n; ++k)
                 s += "S_I" + base36_ref(k + 1) + base36_ref(k + 1) + "E";
             return s;
         },
         0},
    };
    return all;
}

// The largest n whose input fits in bytes.
size_t fitting_n(const family &f, size_t bytes)
{
    size_t lo = 1, hi = bytes;
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        if (f.make(mid).size() <= bytes)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// --------------------------------------------------------- demanglers

enum demangler_id { TARVIX, LLVM, GNU, demangler_count };
const char *const demangler_names[demangler_count] = {"tarvix", "LLVM", "GNU"};
cxa_demangle_fn llvm;

// Whether demangler d is on this machine.
bool has(demangler_id d) { return d != LLVM || llvm; }

// What one child process measured.
struct measurement {
    double ns = 0;         // one warm call
    long long peak = 0;    // the most live heap during a cold call
    char status[16] = "";  // the call's status, or how the child ended
    bool valid = false;    // the child reported: ns and peak hold
};

struct settings {
    double min_time = 0.1, timeout = 10;
    long memory_mb = 4096, stack_mb = 8;
} config;

// One call of demangler d on s; returns its status as a word.
using call_fn = std::function<const char *(const char *)>;

call_fn make_call(demangler_id d)
{
    if (d == TARVIX) {
        auto buf = std::make_shared<std::vector<char>>(text_bound + 1);
        return [buf](const char *s) {
            size_t needed;
            switch (tarvix_demangle(s, buf->data(), buf->size(), TARVIX_QUIET, &needed, nullptr)) {
            case TARVIX_DEMANGLED: return "ok";
            case TARVIX_NOT_MANGLED: return "plain";
            case TARVIX_REJECTED: return "rej";
            case TARVIX_BUFFER_TOO_SMALL: return "small";
            default: return "error";
            }
        };
    }
    auto caller = std::make_shared<cxa_caller>(d == LLVM ? llvm : &abi::__cxa_demangle, text_bound + 1);
    return [caller](const char *s) {
        switch ((*caller)(s)) {
        case 0: return "ok";
        case -1: return "oom";
        case -2: return "rej";
        default: return "error";
        }
    };
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// In the child: the cold call's peak heap on one new thread, then batches
// of warm calls on another, each batch at least a twentieth of min_time
// (or one call); the fastest batch's time per call once three batches and
// min_time have passed.  On a shared machine other work slows some
// batches down; the fastest is the one it disturbed least.
measurement measure_here(demangler_id d, const std::string &symbol)
{
    measurement m;
    call_fn call = make_call(d);
    size_t stack = size_t(config.stack_mb) << 20;
    bool ran = run_with_stack(stack, [&] {
        long long base = live_bytes;
        peak_bytes = live_bytes;
        std::snprintf(m.status, sizeof m.status, "%s", call(symbol.c_str()));
        m.peak = peak_bytes - base;
    });
    ran = ran && run_with_stack(stack, [&] {
        call(symbol.c_str());
        double best = 1e300, total = 0;
        int batches = 0;
        for (size_t calls = 1; batches < 3 || total < config.min_time;) {
            auto start = std::chrono::steady_clock::now();
            for (size_t i = 0; i < calls; ++i)
                call(symbol.c_str());
            double t = seconds_since(start);
            total += t;
            if (t < config.min_time / 20 && calls < (size_t(1) << 30)) {
                calls *= 2;
                continue;
            }
            best = std::min(best, t / calls);
            ++batches;
        }
        m.ns = best * 1e9;
    });
    if (!ran)
        std::snprintf(m.status, sizeof m.status, "thread");
    m.valid = ran;
    return m;
}

// Runs work in a child process with the address space limit and gives
// back the bytes it returned: true when the child exited with them, else
// status says how it ended (a signal's name, ">Ns" when it was killed at
// the time-out).
bool in_child(double timeout, const std::function<std::string()> &work, std::string &out, char (&status)[16])
{
    int fds[2];
    if (pipe(fds) != 0) {
        std::snprintf(status, sizeof status, "pipe");
        return false;
    }
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rlimit as = {rlim_t(config.memory_mb) << 20, rlim_t(config.memory_mb) << 20};
        setrlimit(RLIMIT_AS, &as);
        std::string r = work();
        for (size_t done = 0; done < r.size();) {
            ssize_t w = write(fds[1], r.data() + done, r.size() - done);
            if (w <= 0)
                _exit(1);
            done += size_t(w);
        }
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        std::snprintf(status, sizeof status, "fork");
        return false;
    }
    auto start = std::chrono::steady_clock::now();
    bool timed_out = false;
    out.clear();
    for (;;) {
        int left = int((timeout - seconds_since(start)) * 1000);
        pollfd p = {fds[0], POLLIN, 0};
        int ready = left > 0 ? poll(&p, 1, left) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timed_out = true;
            break;
        }
        char chunk[4096];
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        out.append(chunk, size_t(n));
    }
    if (timed_out)
        kill(pid, SIGKILL);
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (timed_out)
        std::snprintf(status, sizeof status, ">%gs", timeout);
    else if (WIFSIGNALED(st))
        std::snprintf(status, sizeof status, "%.7s", sigabbrev_np(WTERMSIG(st)));
    else if (WEXITSTATUS(st) != 0)
        std::snprintf(status, sizeof status, "exit%d", WEXITSTATUS(st));
    else
        return true;
    return false;
}

// One measurement in a child process of its own.
measurement measure(demangler_id d, const std::string &symbol)
{
    measurement m;
    std::string out;
    auto work = [&] {
        measurement r = measure_here(d, symbol);
        return std::string(reinterpret_cast<const char *>(&r), sizeof r);
    };
    if (in_child(config.timeout, work, out, m.status) && out.size() == sizeof m)
        std::memcpy(&m, out.data(), sizeof m);
    return m;
}

// One input of the table, and what each demangler gave on it.
struct cell {
    std::string first, second;  // the row's first two columns
    std::string symbol;
    int family;                 // its index in families(), or -1
    measurement m[demangler_count];
};

// The cells [begin, end) once more, in one child process: every
// demangler that measured a cell in a child of its own takes turns with
// the others on batches of warm calls of every cell (each batch about a
// twentieth of min_time, or one call), passes times, and each keeps its
// fastest batch, in place of the time of its own child.  Batches run
// milliseconds apart see the same load, so that the ratios between sizes
// (x2) and between demanglers hold on a loaded machine, where measurements
// seconds apart drift; and all run in one process whose heap earlier calls
// have shaped, as a long-running caller's is.
void measure_side_by_side(std::vector<cell> &cells, size_t begin, size_t end, long passes)
{
    struct turn {
        size_t cell;
        int d;
        size_t calls;
    };
    std::vector<turn> turns;
    double estimate = 0;
    for (size_t i = begin; i < end; ++i)
        for (int d = 0; d < demangler_count; ++d)
            if (cells[i].m[d].valid) {
                double ns = std::max(cells[i].m[d].ns, 1.0);
                size_t calls = std::max(size_t(1), size_t(config.min_time / 20 * 1e9 / ns));
                turns.push_back({i, d, calls});
                estimate += calls * ns / 1e9;
            }
    if (turns.empty())
        return;
    auto work = [&] {
        std::vector<double> best(turns.size(), 1e300);
        run_with_stack(size_t(config.stack_mb) << 20, [&] {
            call_fn call[demangler_count];
            for (int d = 0; d < demangler_count; ++d)
                if (has(demangler_id(d)))
                    call[d] = make_call(demangler_id(d));
            for (long p = 0; p < passes; ++p)
                for (size_t k = 0; k < turns.size(); ++k) {
                    size_t t = (k + size_t(p)) % turns.size();
                    const char *symbol = cells[turns[t].cell].symbol.c_str();
                    auto start = std::chrono::steady_clock::now();
                    for (size_t i = 0; i < turns[t].calls; ++i)
                        call[turns[t].d](symbol);
                    best[t] = std::min(best[t], seconds_since(start) / turns[t].calls);
                }
        });
        return std::string(reinterpret_cast<const char *>(best.data()), best.size() * sizeof(double));
    };
    std::string out;
    char status[16] = "";
    if (!in_child(config.timeout + 4 * passes * estimate, work, out, status) ||
        out.size() != turns.size() * sizeof(double)) {
        std::fprintf(stderr, "bench_growth: the turns over %s failed (%s)\n", cells[begin].first.c_str(), status);
        return;
    }
    for (size_t t = 0; t < turns.size(); ++t) {
        double ns = reinterpret_cast<const double *>(out.data())[t] * 1e9;
        cells[turns[t].cell].m[turns[t].d].ns = ns;
    }
}

// ------------------------------------------------------------- output

std::string time_text(const measurement &m)
{
    char b[32];
    if (!m.valid)
        return "-";
    if (m.ns < 1e4)
        std::snprintf(b, sizeof b, "%.0f ns", m.ns);
    else if (m.ns < 1e6)
        std::snprintf(b, sizeof b, "%.1f us", m.ns / 1e3);
    else
        std::snprintf(b, sizeof b, "%.2f ms", m.ns / 1e6);
    return b;
}

std::string bytes_text(const measurement &m)
{
    char b[32];
    if (!m.valid)
        return "-";
    if (m.peak < 10 << 10)
        std::snprintf(b, sizeof b, "%lld B", m.peak);
    else if (m.peak < 10 << 20)
        std::snprintf(b, sizeof b, "%.1f KiB", m.peak / 1024.0);
    else
        std::snprintf(b, sizeof b, "%.1f MiB", m.peak / 1048576.0);
    return b;
}

// a's time over b's; only between calls of the same status, since a
// refusal at the first bytes says nothing of the cost of a demangling.
std::string ratio_text(const measurement &a, const measurement &b)
{
    char t[32];
    if (!a.valid || !b.valid || b.ns <= 0 || std::strcmp(a.status, b.status) != 0)
        return "-";
    double r = a.ns / b.ns;
    std::snprintf(t, sizeof t, r < 100 ? "%.2f" : r < 1e7 ? "%.0f" : "%.1e", r);
    return t;
}

void print_header(const char *first, const char *second, bool growth)
{
    std::printf("%-12s %13s", first, second);
    for (int d = 0; d < demangler_count; ++d)
        if (has(demangler_id(d)))
            std::printf(" | %10s %5s %10s %6s", demangler_names[d], growth ? "x2" : "", "peak heap", "status");
    std::printf(" | %8s %8s\n", llvm ? "vs LLVM" : "", "vs GNU");
}

// One row: each demangler's figures, "x2" against prev when given.
void print_row(const char *first, const std::string &second, const measurement (&m)[demangler_count],
               const measurement (*prev)[demangler_count])
{
    std::printf("%-12s %13s", first, second.c_str());
    for (int d = 0; d < demangler_count; ++d)
        if (has(demangler_id(d)))
            std::printf(" | %10s %5s %10s %6s", time_text(m[d]).c_str(),
                        prev ? ratio_text(m[d], (*prev)[d]).c_str() : "", bytes_text(m[d]).c_str(), m[d].status);
    std::printf(" | %8s %8s\n", llvm ? ratio_text(m[TARVIX], m[LLVM]).c_str() : "",
                ratio_text(m[TARVIX], m[GNU]).c_str());
}

bool wanted(const std::string &list, const char *name)
{
    if (list.empty())
        return true;
    std::string l = "," + list + ",";
    return l.find("," + std::string(name) + ",") != std::string::npos;
}

// Measures every cell with every demangler in a child process of its
// own, which sets the status and the peak heap (a demangler that fails a
// size of a family so, by a crash or the time-out, is left out of its
// larger sizes); then the cells of each family, and the hostile inputs,
// side by side.
void measure_cells(std::vector<cell> &cells, long passes)
{
    for (size_t i = 0; i < cells.size(); ++i)
        for (int d = 0; d < demangler_count; ++d) {
            if (!has(demangler_id(d)))
                continue;
            bool after_failure = i > 0 && cells[i].family >= 0 && cells[i - 1].family == cells[i].family &&
                                 !cells[i - 1].m[d].valid;
            if (after_failure)
                std::snprintf(cells[i].m[d].status, sizeof cells[i].m[d].status, "(left)");
            else
                cells[i].m[d] = measure(demangler_id(d), cells[i].symbol);
        }
    // With no passes the times of the cells' own children stand.
    for (size_t begin = 0, end; passes > 0 && begin < cells.size(); begin = end) {
        for (end = begin + 1; end < cells.size() && cells[end].family == cells[begin].family;)
            ++end;
        measure_side_by_side(cells, begin, end, passes);
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string names, value, hostile = TARVIX_HOSTILE_DIR;
    long sizes = doublings + 1, passes = 5;
    take_flag(argc, argv, "--families", names);
    take_flag(argc, argv, "--hostile", hostile);
    if (take_flag(argc, argv, "--sizes", value))
        sizes = std::strtol(value.c_str(), nullptr, 10);
    if (take_flag(argc, argv, "--passes", value))
        passes = std::strtol(value.c_str(), nullptr, 10);
    if (take_flag(argc, argv, "--min_time", value))
        config.min_time = std::strtod(value.c_str(), nullptr);
    if (take_flag(argc, argv, "--timeout", value))
        config.timeout = std::strtod(value.c_str(), nullptr);
    if (take_flag(argc, argv, "--memory_mb", value))
        config.memory_mb = std::strtol(value.c_str(), nullptr, 10);
    if (take_flag(argc, argv, "--stack_mb", value))
        config.stack_mb = std::strtol(value.c_str(), nullptr, 10);
    if (argc > 1 || sizes < 1 || sizes > doublings + 1 || passes < 0 || config.min_time < 0 || config.timeout <= 0 ||
        config.memory_mb < 64 || config.stack_mb < 1) {
        std::fprintf(stderr, "usage: bench_growth [--families=NAME,...] [--sizes=N] [--passes=N] [--min_time=S] "
                             "[--timeout=S] [--memory_mb=N] [--stack_mb=N] [--hostile=DIR]\n");
        return 2;
    }
    llvm = load_llvm();
    if (!llvm)
        std::fprintf(stderr, "libc++abi.so.1 not found: LLVM's demangler is left out\n");

    std::vector<cell> cells;
    for (size_t f = 0; f < families().size() && names != "none"; ++f) {
        const family &fam = families()[f];
        if (!wanted(names, fam.name))
            continue;
        for (int k = 0; k < sizes; ++k) {
            size_t n = fam.largest_n ? fam.largest_n >> (doublings - k) : fitting_n(fam, smallest_input << k);
            std::string symbol = fam.make(n);
            cells.push_back({k == 0 ? fam.name : "", std::to_string(n) + " / " + std::to_string(symbol.size()),
                             symbol, int(f), {}});
        }
    }
    size_t growth_cells = cells.size();
    std::vector<std::string> files;
    if (DIR *dir = hostile == "none" ? nullptr : opendir(hostile.c_str())) {
        while (dirent *e = readdir(dir))
            if (e->d_name[0] != '.')
                files.push_back(e->d_name);
        closedir(dir);
    } else if (hostile != "none") {
        std::printf("no folder of hostile inputs at %s\n", hostile.c_str());
    }
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<std::string> lines;
        if (!read_lines(hostile + "/" + files[i], lines) || lines.size() != 1) {
            std::printf("%s: not one symbol\n", files[i].c_str());
            continue;
        }
        // A number keeps the row short; the names follow the table.
        cells.push_back({"#" + std::to_string(i + 1), std::to_string(lines[0].size()), lines[0], -1, {}});
    }
    measure_cells(cells, passes);

    std::printf("Under each demangler: the time of one call, the fastest of batches of warm calls (%.3g s in a "
                "child of its own, then %ld passes taking turns with the other sizes and demanglers); x2: that time "
                "against the size before; peak heap: of a cold call on a new thread, beyond the output buffer; "
                "status.  %ld MiB stack, %ld MiB address space, %g s time-out.\n\n",
                config.min_time, passes, config.stack_mb, config.memory_mb, config.timeout);
    if (growth_cells > 0) {
        print_header("family", "n / bytes", true);
        for (size_t i = 0; i < growth_cells; ++i)
            print_row(cells[i].first.c_str(), cells[i].second, cells[i].m,
                      cells[i].first.empty() ? &cells[i - 1].m : nullptr);
        std::printf("\nfamilies:");
        for (const family &f : families())
            if (wanted(names, f.name))
                std::printf(" %s: %s;", f.name, f.shape);
        std::printf("\n\n");
    }
    if (cells.size() > growth_cells) {
        std::printf("hostile inputs of %s\n", hostile.c_str());
        print_header("input", "bytes", false);
        for (size_t i = growth_cells; i < cells.size(); ++i)
            print_row(cells[i].first.c_str(), cells[i].second, cells[i].m, nullptr);
        for (size_t i = 0; i < files.size(); ++i)
            std::printf("%s#%zu: %s", i == 0 ? "\n" : "; ", i + 1, files[i].c_str());
        std::printf("\n");
    }
    return 0;
}
