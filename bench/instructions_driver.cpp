// The driver that scripts/bench_instructions.sh runs under callgrind: it
// calls one demangler on every symbol of a list, each call through
// measured_call, the one function whose instructions callgrind collects
// (--toggle-collect=measured_call).  The demangler "none" returns at once:
// its count is the driver's own share of each call, which the script
// takes off.  Before the collected calls, one call on the list's first
// symbol binds the demangler's calls into other libraries and makes its
// per-thread state, as a long-running caller's would be.
//
//   instructions_driver DEMANGLER FILE [REPEAT]
//
// DEMANGLER: tarvix (cplus_demangle), llvm (libc++abi's __cxa_demangle),
// gnu (abi::__cxa_demangle) or none; FILE: one symbol a line; REPEAT:
// passes over the list (default 1).  Prints the number of collected calls.
#include "tarvix.h"

#include "bench_peers.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<tarvix_caller> own;
std::unique_ptr<cxa_caller> peer;

int call_tarvix(const char *s) { return (*own)(s); }
int call_peer(const char *s) { return (*peer)(s); }
int call_none(const char *) { return 0; }

int (*demangler)(const char *);

} // namespace

extern "C" __attribute__((noinline)) int measured_call(const char *s) { return demangler(s); }

int main(int argc, char **argv)
{
    std::vector<std::string> symbols;
    long repeat = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1;
    if ((argc != 3 && argc != 4) || repeat < 1 || !read_lines(argv[2], symbols) || symbols.empty()) {
        std::fprintf(stderr, "usage: instructions_driver tarvix|llvm|gnu|none FILE [REPEAT]\n");
        return 2;
    }
    std::string which = argv[1];
    if (which == "tarvix") {
        own.reset(new tarvix_caller(&cplus_demangle));
        demangler = call_tarvix;
    } else if (which == "llvm" || which == "gnu") {
        cxa_demangle_fn fn = which == "gnu" ? &abi::__cxa_demangle : load_llvm();
        if (!fn) {
            std::fprintf(stderr, "libc++abi.so.1 not found\n");
            return 3;
        }
        peer.reset(new cxa_caller(fn));
        demangler = call_peer;
    } else if (which == "none") {
        demangler = call_none;
    } else {
        std::fprintf(stderr, "unknown demangler %s\n", argv[1]);
        return 2;
    }
    demangler(symbols[0].c_str());
    long calls = 0;
    for (long r = 0; r < repeat; ++r)
        for (const std::string &s : symbols) {
            measured_call(s.c_str());
            ++calls;
        }
    std::printf("calls %ld\n", calls);
    return 0;
}
