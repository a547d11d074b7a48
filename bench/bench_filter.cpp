// The filter against the system's filters as whole processes: each reads
// the `nm -D` output of the largest C++ library on this machine from a file
// on its standard input and writes to /dev/null.  Prints the median and
// least wall time and the peak resident memory of each (from wait4), and
// their ratios to c++filt's.  Nothing is asserted about speed.
//
//   bench_filter [--runs=N] [--library=LIB | --input=FILE] [--max_lines=N] TARVIX_FILT
//
// --runs: runs of each command, interleaved (default 5); --library: the
// library whose nm -D output is filtered (default the largest of libLLVM-14,
// libclang-cpp-14 and the C++ runtime library); --input: a ready file to
// filter instead; --max_lines: only the first N lines of the input.
#include "runtime_symbols.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct command {
    std::string label;
    std::string path;
    std::vector<double> wall_ms;
    long peak_kib = 0;
    bool failed = false;
};

off_t file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// The path of name in PATH, or empty.
std::string in_path(const char *name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    for (;;) {
        size_t colon = dirs.find(':', pos);
        std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            return "";
        pos = colon + 1;
    }
}

double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One run of c with input on its standard input; false when it could not
// run or did not exit with 0.
bool run_once(command &c, const std::string &input)
{
    int in = open(input.c_str(), O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0)
        return false;
    double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        execl(c.path.c_str(), c.path.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(in);
    close(out);
    if (pid < 0)
        return false;
    int status = 0;
    rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid)
        return false;
    c.wall_ms.push_back(now_ms() - start);
    c.peak_kib = std::max(c.peak_kib, ru.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

bool flag(const char *arg, const char *name, std::string &value)
{
    size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    value = arg + n + 1;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const char usage[] = "usage: bench_filter [--runs=N] [--library=LIB | --input=FILE] [--max_lines=N] TARVIX_FILT\n";
    long runs = 5, max_lines = 0;
    std::string library, input, filt, value;
    for (int i = 1; i < argc; ++i) {
        if (flag(argv[i], "--runs", value))
            runs = std::strtol(value.c_str(), nullptr, 10);
        else if (flag(argv[i], "--max_lines", value))
            max_lines = std::strtol(value.c_str(), nullptr, 10);
        else if (flag(argv[i], "--library", library) || flag(argv[i], "--input", input))
            ;
        else if (argv[i][0] != '-' && filt.empty())
            filt = argv[i];
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (filt.empty() || runs < 1 || runs > 1000 || access(filt.c_str(), X_OK) != 0) {
        std::fputs(usage, stderr);
        return 2;
    }

    std::string what;
    char tmp[] = "/tmp/bench_filter_XXXXXX";
    bool made = false;
    if (input.empty()) {
        if (library.empty()) {
            off_t best = -1;
            for (std::string lib : {std::string("/usr/lib/x86_64-linux-gnu/libLLVM-14.so.1"),
                                    std::string("/usr/lib/llvm-14/lib/libclang-cpp.so.14"), runtime_library_path()})
                if (file_size(lib) > best) {
                    best = file_size(lib);
                    library = lib;
                }
        }
        int fd = mkstemp(tmp);
        if (fd < 0 || library.empty()) {
            std::fprintf(stderr, "no library to take nm -D output from\n");
            return 2;
        }
        close(fd);
        input = tmp;
        made = true;
        std::string cmd = "nm -D '" + library + "' > '" + input + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "nm -D %s failed\n", library.c_str());
            unlink(tmp);
            return 2;
        }
        what = "nm -D of " + library;
    } else {
        what = input;
    }
    if (max_lines > 0) {
        // Cut a copy, or the file made above in place.
        std::string cut = input + ".cut";
        std::string cmd = "head -n " + std::to_string(max_lines) + " '" + input + "' > '" + cut + "'";
        if (std::system(cmd.c_str()) != 0)
            return 2;
        if (made)
            std::rename(cut.c_str(), input.c_str());
        else {
            input = cut;
            made = true;
            std::strcpy(tmp, cut.c_str());
        }
    }
    long long bytes = file_size(input);
    long lines = 0;
    if (FILE *f = std::fopen(input.c_str(), "r")) {
        for (int ch; (ch = std::getc(f)) != EOF;)
            lines += ch == '\n';
        std::fclose(f);
    }

    std::vector<command> commands;
    commands.push_back({"tarvix-filt", filt, {}, 0, false});
    for (const char *peer : {"c++filt", "llvm-cxxfilt"}) {
        std::string p = in_path(peer);
        if (!p.empty())
            commands.push_back({peer, p, {}, 0, false});
    }
    for (long r = 0; r < runs; ++r)
        for (command &c : commands)
            if (!run_once(c, input))
                c.failed = true;
    if (made)
        unlink(tmp);

    std::printf("filter on %s: %ld lines, %lld bytes, %ld runs each\n", what.c_str(), lines,
                bytes, runs);
    const command *gnu = nullptr;
    for (const command &c : commands)
        if (c.label == "c++filt" && !c.failed)
            gnu = &c;
    std::printf("  %-14s %14s %12s %14s %16s %15s\n", "command", "wall median ms", "wall min ms", "peak RSS KiB",
                "wall vs c++filt", "RSS vs c++filt");
    int failed = 0;
    for (const command &c : commands) {
        if (c.failed || c.wall_ms.empty()) {
            std::printf("  %-14s failed\n", c.label.c_str());
            ++failed;
            continue;
        }
        double m = median(c.wall_ms);
        std::printf("  %-14s %14.1f %12.1f %14ld", c.label.c_str(), m,
                    *std::min_element(c.wall_ms.begin(), c.wall_ms.end()), c.peak_kib);
        if (gnu)
            std::printf(" %16.2f %15.2f", m / median(gnu->wall_ms), (double)c.peak_kib / gnu->peak_kib);
        std::printf("\n");
    }
    return failed ? 1 : 0;
}
