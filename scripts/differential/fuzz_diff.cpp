// A differential libFuzzer driver: every input goes through the reference
// and the new build (both exports; a null buffer and buffers of 0, 1 and 7
// bytes, of a size the whole text fits in, of the exact fit and one byte
// less), compared byte for byte as diff_core.h does.  The first difference
// that is not ALLOWED is printed and the run aborts, so that libFuzzer keeps
// the input.  The fuzzing loop runs in a thread with a large stack.
//
// The builds come from the environment: TARVIX_DIFF_REF, TARVIX_DIFF_NEW
// and, optionally, TARVIX_DIFF_RAISED (the reference with raised bounds) and
// TARVIX_DIFF_COVERAGE: builds with libFuzzer's coverage instrumentation
// (colon-separated), called on every input only to guide the mutations,
// so that the two builds compared need none.
// With TARVIX_DIFF_KEEP_GOING set to a directory, a difference is saved
// there instead (one file an input, the first 1000) and the run goes on;
// the totals at exit count them.  TARVIX_DIFF_STRICT_FATAL=1: buffers after
// the same fatal error must agree too.
// Run it with -close_fd_mask=2: libFuzzer then writes its own messages to a
// copy of standard error, and descriptor 2 is left free for the capture of
// what the builds write there.  Built by scripts/differential.sh.
#include "diff_core.h"

#include <sys/stat.h>

using namespace differential;

extern "C" int LLVMFuzzerRunDriver(int *argc, char ***argv, int (*cb)(const uint8_t *, size_t));

namespace {

build ref, neu, raised;
std::vector<build> coverage;
stderr_capture *capture;
comparer *cmp;
unsigned long long inputs, allowed, differing, fatal_buffer;
std::string keep_going;
const unsigned long long max_kept = 1000;
const size_t max_input = 1 << 20;

void print_totals()
{
    if (inputs)
        dprintf(message_fd(), "fuzz_diff: %llu inputs, %llu calls, %llu allowed, %llu differing, %llu fatal_buffer\n",
                inputs, cmp->calls, allowed, differing, fatal_buffer);
}

int one_input(const uint8_t *data, size_t size)
{
    if (!capture) {
        // Told to, libFuzzer has pointed descriptor 2 at /dev/null by now.
        struct stat fd2, null;
        if (fstat(2, &fd2) == 0 && (stat("/dev/null", &null) != 0 || fd2.st_rdev != null.st_rdev))
            die("run with -close_fd_mask=2, so that the builds' standard error can be captured");
        capture = new stderr_capture;
        capture->start();
        message_fd() = 1;  // standard error is /dev/null now; libFuzzer's copy of it is not known here
        cmp = new comparer(*capture, {1, 7}, 4096);
        const char *strict = std::getenv("TARVIX_DIFF_STRICT_FATAL");
        cmp->strict_fatal = strict && std::strcmp(strict, "1") == 0;
        std::atexit(print_totals);
    }
    if (size > max_input)
        return 0;
    std::string sym((const char *)data, size);
    sym.resize(std::strlen(sym.c_str()));
    ++inputs;
    static std::vector<char> buf(1 << 16);
    for (const build &c : coverage)
        for (int e = 0; e < 2; ++e)
            c.fn[e](sym.c_str(), buf.data(), buf.size());
    std::string err;
    capture->take(err);
    std::string report;
    verdict v = cmp->compare_input(ref, neu, &raised, sym.c_str(), report);
    if (v == ALLOWED)
        ++allowed;
    if (v == FATAL_BUFFER)
        ++fatal_buffer;
    if (v == DIFFERING) {
        if (keep_going.empty() || differing < 10)
            dprintf(message_fd(), "DIFF input (%zu bytes) %s\n%s", sym.size(), escape(sym, 4000).c_str(),
                    report.c_str());
        if (keep_going.empty())
            std::abort();
        if (differing++ < max_kept) {
            std::string name = keep_going + "/diff-" + std::to_string(getpid()) + "-" + std::to_string(differing);
            if (FILE *f = std::fopen(name.c_str(), "wb")) {
                std::fwrite(sym.data(), 1, sym.size(), f);
                std::fclose(f);
            }
        }
    }
    return 0;
}

struct driver_args {
    int argc;
    char **argv;
    int result;
};

void *run(void *p)
{
    driver_args *a = (driver_args *)p;
    a->result = LLVMFuzzerRunDriver(&a->argc, &a->argv, one_input);
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    const char *r = std::getenv("TARVIX_DIFF_REF"), *n = std::getenv("TARVIX_DIFF_NEW"),
               *x = std::getenv("TARVIX_DIFF_RAISED");
    if (!r || !n)
        die("set TARVIX_DIFF_REF and TARVIX_DIFF_NEW to the two builds");
    ref = load_build(r);
    neu = load_build(n);
    if (x && *x)
        raised = load_build(x);
    if (const char *k = std::getenv("TARVIX_DIFF_KEEP_GOING"))
        keep_going = k;
    if (const char *c = std::getenv("TARVIX_DIFF_COVERAGE")) {
        std::string list = c;
        for (size_t pos = 0; pos < list.size();) {
            size_t colon = list.find(':', pos);
            if (colon == std::string::npos)
                colon = list.size();
            if (colon > pos)
                coverage.push_back(load_build(list.substr(pos, colon - pos)));
            pos = colon + 1;
        }
    }
    driver_args a{argc, argv, 0};
    run_with_stack(size_t(512) << 20, run, &a);
    return a.result;
}
