// Builds of the library loaded side by side, and what each makes of one
// input through both exports at a list of buffer sizes, compared byte for
// byte: the status, the whole buffer with a guard zone behind it (filled
// with one byte value before every call) and what the call wrote to
// standard error.
//
// An input on which a reference and a new build differ is ALLOWED only when
// the reference refused it (status 1, or 0 with the symbol copied through
// unchanged) and a reference built with raised bounds gives exactly what the
// new build gives.  Where both builds end a call with the same fatal error
// (status 1, the same line on standard error) the buffer holds no defined
// text: buffers that differ there make the verdict FATAL_BUFFER, reported
// on its own, unless the comparer is strict.  Everything else is a
// difference.
#ifndef TARVIX_DIFF_CORE_H
#define TARVIX_DIFF_CORE_H

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace differential {

using export_fn = int (*)(const char *, char *, size_t);
const char *const export_names[2] = {"cplus_demangle", "cplus_demangle_noret"};

const size_t guard = 64;           // bytes behind every buffer that must stay as filled
const unsigned char fill = 0x5a;   // what every buffer holds before a call
const size_t max_text = 1u << 27;  // the largest buffer tried for one text
const size_t max_err = 1u << 16;   // standard error kept per call

// Where the program's own messages go: standard error until a capture
// takes descriptor 2 over.
inline int &message_fd()
{
    static int fd = 2;
    return fd;
}

[[noreturn]] inline void die(const char *what, const char *detail = "")
{
    dprintf(message_fd(), "differential: %s %s\n", what, detail);
    std::exit(2);
}

struct build {
    std::string path;
    export_fn fn[2] = {nullptr, nullptr};
    explicit operator bool() const { return fn[0] != nullptr; }
};

// Each build in a namespace of its own, so that both can export the same
// names.
inline build load_build(const std::string &path)
{
    build b;
    b.path = path;
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!h)
        die("cannot load", dlerror());
    for (int e = 0; e < 2; ++e)
        if (!(b.fn[e] = (export_fn)dlsym(h, export_names[e])))
            die("no export in", path.c_str());
    return b;
}

// Points descriptor 2 at a memory file, so that what each call writes there
// can be read back and compared.
class stderr_capture {
    int fd = -1;
    off_t pos = 0;

public:
    // The program's own messages go on to the previous standard error, or
    // to standard output when descriptor 2 was closed.
    void start()
    {
        fd = memfd_create("tarvix-stderr", MFD_CLOEXEC);
        if (fd < 0)
            die("memfd_create failed");
        int previous = fcntl(2, F_DUPFD_CLOEXEC, 3);
        message_fd() = previous >= 0 ? previous : 1;
        if (dup2(fd, 2) < 0)
            die("dup2 failed");
    }
    // What was written to descriptor 2 since the last take.
    void take(std::string &out)
    {
        out.clear();
        off_t end = lseek(fd, 0, SEEK_CUR);
        if (end > pos) {
            size_t n = std::min((size_t)(end - pos), max_err);
            out.resize(n);
            ssize_t got = pread(fd, &out[0], n, pos);
            out.resize(got > 0 ? (size_t)got : 0);
            if ((size_t)(end - pos) > n)
                out += "... (" + std::to_string(end - pos) + " bytes)";
        }
        pos = end;
        if (pos > (1 << 20)) {
            if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
                die("cannot reset the captured standard error");
            pos = 0;
        }
    }
};

// One call's arguments: a null buffer (size 0), or a buffer of size bytes.
struct probe {
    bool null_buffer;
    size_t size;
    bool operator==(const probe &o) const { return null_buffer == o.null_buffer && size == o.size; }
};

// What one side made of one call.
struct side {
    std::vector<char> buf;
    int status = 0;
    std::string err;
    size_t used = 0;  // bytes of buf the call could have written, plus the guard

    // The text: the bytes up to the first NUL inside the buffer.
    std::string text(size_t size) const
    {
        if (size == 0)
            return "";
        const char *end = (const char *)std::memchr(buf.data(), '\0', size);
        return std::string(buf.data(), end ? (size_t)(end - buf.data()) : size);
    }
    bool has_nul(size_t size) const { return size && std::memchr(buf.data(), '\0', size); }
};

// s with bytes outside printable ASCII as \xNN and a backslash as \\, a
// unit of up to 8 bytes repeated 4 times or more as \*N{unit} (the case
// files' notation), cut once the text passes limit bytes.
inline std::string escape(const std::string &s, size_t limit = 600)
{
    auto one = [](std::string &out, unsigned char c) {
        char hex[8];
        if (c == '\\')
            out += "\\\\";
        else if (c >= 0x20 && c < 0x7f && c != '{' && c != '}')
            out += (char)c;
        else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    };
    std::string out;
    size_t i = 0;
    while (i < s.size() && out.size() < limit) {
        size_t best_unit = 0, best_count = 0;
        for (size_t u = 1; u <= 8 && i + u <= s.size(); ++u) {
            size_t k = 1;
            while (i + (k + 1) * u <= s.size() && s.compare(i + k * u, u, s, i, u) == 0)
                ++k;
            if (k >= 4 && k * u >= 12 && k * u > best_count * best_unit) {
                best_unit = u;
                best_count = k;
            }
        }
        if (best_unit) {
            out += "\\*" + std::to_string(best_count) + "{";
            for (size_t j = 0; j < best_unit; ++j)
                one(out, s[i + j]);
            out += "}";
            i += best_unit * best_count;
        } else {
            one(out, s[i++]);
        }
    }
    if (i < s.size())
        out += "... (" + std::to_string(s.size()) + " bytes)";
    return out;
}

// The first difference found on one export.
struct difference {
    bool found = false;
    bool fatal_buffer = false;  // only buffers after the same fatal error differ
    int export_index = 0;
    probe where{false, 0};
    std::string detail;  // what differs, then what each side gave
};

// In rising order: an input's verdict is the highest of its exports'.
enum verdict { IDENTICAL, FATAL_BUFFER, ALLOWED, DIFFERING };

class comparer {
    stderr_capture &capture;
    side sides[2];
    std::vector<size_t> sizes;  // the fixed sizes, besides 0, the fitting size and the exact fits
    size_t first_full;          // the first size tried for the whole text

    bool fatal_buffer_seen = false;

public:
    unsigned long long calls = 0;
    bool strict_fatal = false;  // buffers after a fatal error must agree too

    comparer(stderr_capture &c, std::vector<size_t> fixed_sizes, size_t first_full_size)
        : capture(c), sizes(std::move(fixed_sizes)), first_full(first_full_size)
    {
    }

private:
    void call(int s, export_fn fn, const char *sym, probe p)
    {
        side &d = sides[s];
        d.used = p.size + guard;
        if (d.buf.size() < d.used)
            d.buf.resize(d.used);
        std::memset(d.buf.data(), fill, d.used);
        d.status = fn(sym, p.null_buffer ? nullptr : d.buf.data(), p.size);
        capture.take(d.err);
        ++calls;
    }

    static std::string describe_side(const char *label, const side &d, probe p)
    {
        std::string s = std::string("  ") + label + " status " + std::to_string(d.status);
        if (!p.null_buffer && p.size) {
            s += d.has_nul(p.size) ? ", text: " : ", no NUL in the buffer: ";
            s += escape(d.text(p.size));
        }
        for (size_t i = p.size; i < d.used; ++i)
            if ((unsigned char)d.buf[i] != fill) {
                s += "\n  " + std::string(label) + " wrote past the buffer at byte " + std::to_string(i);
                break;
            }
        if (!d.err.empty())
            s += "\n  " + std::string(label) + " stderr: " + escape(d.err);
        return s;
    }

    // Runs probe p on both sides; true when they agree to the byte.
    bool same(const build &a, const build &b, int e, const char *sym, probe p, const char *label_a,
              const char *label_b, difference &diff)
    {
        call(0, a.fn[e], sym, p);
        call(1, b.fn[e], sym, p);
        const side &x = sides[0], &y = sides[1];
        if (x.status == y.status && x.err == y.err && std::memcmp(x.buf.data(), y.buf.data(), x.used) == 0)
            return true;
        if (!strict_fatal && x.status == 1 && y.status == 1 && x.err == y.err &&
            x.err.find("fatal internal error") != std::string::npos &&
            std::memcmp(x.buf.data() + p.size, y.buf.data() + p.size, guard) == 0) {
            fatal_buffer_seen = true;
            return true;
        }
        diff.found = true;
        diff.export_index = e;
        diff.where = p;
        std::string what;
        if (x.status != y.status)
            what += " status";
        if (x.err != y.err)
            what += " stderr";
        if (std::memcmp(x.buf.data(), y.buf.data(), x.used) != 0) {
            size_t i = 0;
            while (x.buf[i] == y.buf[i])
                ++i;
            what += x.text(p.size) != y.text(p.size) ? " text" : "";
            what += " buffer (first at byte " + std::to_string(i) + ")";
        }
        diff.detail = std::string("  differs in:") + what + "\n" + describe_side(label_a, x, p) + "\n" +
                      describe_side(label_b, y, p);
        return false;
    }

public:
    // Compares export e of a and b on sym at every size; refused is set when
    // a refused the symbol (status 1, or 0 with the symbol copied through).
    difference compare_export(const build &a, const build &b, int e, const char *sym, const char *label_a,
                              const char *label_b, bool *refused = nullptr)
    {
        difference diff;
        fatal_buffer_seen = false;
        // The whole text first, in a buffer grown until it fits.
        probe full{false, first_full};
        for (;;) {
            call(0, a.fn[e], sym, full);
            if (sides[0].status != -1 || full.size >= max_text)
                break;
            full.size *= 2;
        }
        if (refused) {
            int st = sides[0].status;
            *refused = st == 1 || (st == 0 && sym && sides[0].text(full.size) == sym);
        }
        size_t length = sides[0].status == -1 ? full.size - 1 : sides[0].text(full.size).size();
        std::vector<probe> probes = {{true, 0}, {false, 0}, full};
        for (size_t s : sizes)
            probes.push_back({false, s});
        probes.push_back({false, length + 1});
        if (length)
            probes.push_back({false, length});
        for (size_t i = 0; i < probes.size(); ++i) {
            if (std::find(probes.begin(), probes.begin() + i, probes[i]) != probes.begin() + i)
                continue;
            if (!same(a, b, e, sym, probes[i], label_a, label_b, diff))
                return diff;
        }
        diff.fatal_buffer = fatal_buffer_seen;
        return diff;
    }

    // The verdict on one input; report gets the differences found.
    verdict compare_input(const build &ref, const build &neu, const build *raised, const char *sym,
                          std::string &report)
    {
        verdict v = IDENTICAL;
        report.clear();
        for (int e = 0; e < 2; ++e) {
            bool refused = false;
            difference d = compare_export(ref, neu, e, sym, "ref   ", "new   ", &refused);
            if (d.fatal_buffer) {
                v = std::max(v, FATAL_BUFFER);
                report += std::string("  ") + export_names[e] + ": the same fatal error, other buffer contents\n";
            }
            if (!d.found)
                continue;
            std::string head = std::string(export_names[e]) + ", " +
                               (d.where.null_buffer ? std::string("null buffer")
                                                    : "buffer size " + std::to_string(d.where.size));
            if (refused && raised && *raised) {
                difference r = compare_export(*raised, neu, e, sym, "raised", "new   ");
                if (!r.found) {
                    v = std::max(v, ALLOWED);
                    report += "  " + head + ": the reference refused; raised bounds agree with new\n";
                    continue;
                }
                v = DIFFERING;
                report += "  " + head + ":\n" + d.detail + "\n  and against the raised-bounds reference (" +
                          export_names[r.export_index] + ", " +
                          (r.where.null_buffer ? std::string("null buffer")
                                               : "buffer size " + std::to_string(r.where.size)) +
                          "):\n" + r.detail + "\n";
                continue;
            }
            v = DIFFERING;
            report += "  " + head + (refused ? " (the reference refused; no raised-bounds build agrees)" : "") +
                      ":\n" + d.detail + "\n";
        }
        return v;
    }
};

// Runs fn(arg) in a thread with a stack of the given size, so that deep
// inputs cannot overflow the stack of a build with deep recursion.
inline void run_with_stack(size_t bytes, void *(*fn)(void *), void *arg)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (pthread_attr_setstacksize(&attr, bytes) != 0)
        die("cannot set the stack size");
    pthread_t t;
    if (pthread_create(&t, &attr, fn, arg) != 0)
        die("cannot start the thread with the large stack");
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

} // namespace differential

#endif
