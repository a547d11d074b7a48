// What the benchmarks share: the two peers' demanglers and the calls of
// each demangler with one reused output buffer, the reading of symbol
// lists and the benchmarks' own flags.
#ifndef TARVIX_BENCH_PEERS_H
#define TARVIX_BENCH_PEERS_H

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using cxa_demangle_fn = char *(*)(const char *, char *, size_t *, int *);

// LLVM's __cxa_demangle from libc++abi.so.1, or null when it is not
// installed.  Loaded without RTLD_DEEPBIND, so that its calls of malloc,
// realloc and free reach a benchmark's own (bench_growth counts the heap
// through them); the demangler calls nothing else that the C++ runtime
// library of the process defines too.
inline cxa_demangle_fn load_llvm()
{
    void *h = dlopen("libc++abi.so.1", RTLD_NOW | RTLD_LOCAL);
    return h ? (cxa_demangle_fn)dlsym(h, "__cxa_demangle") : nullptr;
}

// The output buffer a call starts with: every real symbol's text fits.
const size_t initial_buffer = 1 << 16;

// One thread's reused buffer for the library.
struct tarvix_caller {
    int (*fn)(const char *, char *, size_t);
    std::vector<char> buf = std::vector<char>(initial_buffer);
    explicit tarvix_caller(int (*f)(const char *, char *, size_t)) : fn(f) {}
    int operator()(const char *s) { return fn(s, buf.data(), buf.size()); }
};

// One thread's reused malloc'd buffer for a __cxa_demangle: it is passed
// back in every call, and replaced when the call had to grow it.  The
// length a call reports is only known to be no more than the size of a
// buffer it returns, so only that is kept.
struct cxa_caller {
    cxa_demangle_fn fn;
    size_t size;
    char *buf;
    explicit cxa_caller(cxa_demangle_fn f, size_t n = initial_buffer) : fn(f), size(n), buf((char *)std::malloc(n)) {}
    ~cxa_caller() { std::free(buf); }
    cxa_caller(const cxa_caller &) = delete;
    cxa_caller &operator=(const cxa_caller &) = delete;
    int operator()(const char *s)
    {
        size_t n = size;
        int status = 0;
        char *out = fn(s, buf, &n, &status);
        if (out && out != buf) {
            buf = out;
            size = n;
        }
        return status;
    }
};

// The non-empty lines of path; false when it cannot be read.
inline bool read_lines(const std::string &path, std::vector<std::string> &out)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(line);
    return true;
}

// Takes --name=value out of argv, before Google Benchmark sees the rest.
inline bool take_flag(int &argc, char **argv, const char *name, std::string &value)
{
    size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') {
            value = argv[i] + n + 1;
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    return false;
}

#endif
