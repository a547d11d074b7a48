// tarvix-filt: demangles the symbols named on its command line, or every
// mangled word of its standard input, so that `nm prog | tarvix-filt`
// reads as declarations.
#include "dem_spacing.h"
#include "filt_cfront.h"
#include "tarvix.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifndef TARVIX_VERSION
#define TARVIX_VERSION "unknown"
#endif

namespace {

struct options {
    bool no_return_type = false;
    bool strip_underscore = false;
    bool cfront = false;
};

const char usage_line[] = "usage: tarvix-filt [-r] [-_] [--cfront] [-h] [-V] [symbol ...]\n";

const char help_text[] =
    "Demangles C++ link names.\n"
    "\n"
    "With symbols as arguments, prints the text of each on its own line.\n"
    "Without, copies standard input to standard output and replaces every\n"
    "mangled word (a run of letters, digits, '_', '$' and '.') by its text.\n"
    "Words that are not mangled, or do not demangle, are left unchanged.\n"
    "\n"
    "  -r, --no-return-type    leave the return types of functions out\n"
    "  -_, --strip-underscore  drop one leading underscore before demangling\n"
    "      --cfront            demangle with the cfront module (names such as\n"
    "                          f__1AFi); other schemes are not tried\n"
    "  -h, --help              show this help and exit\n"
    "  -V, --version           show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the input or output failed, 2 for a\n"
    "wrong option.\n";

// The buffer for a text longer than its symbol: this many bytes at most,
// so the longest text shown is one byte shorter.
const size_t long_text_size = (size_t)1 << 30;

// Memory for a long text whose pages cost nothing until they are written:
// long_text_size bytes, or, where the address space allows less, the
// largest power of two down to a symbol's own buffer that it allows.
class long_text_buffer {
    char *p = nullptr;
    size_t n = 0;

public:
    explicit long_text_buffer(size_t least)
    {
        for (size_t k = long_text_size; k > least && !p; k /= 2) {
            void *m = mmap(nullptr, k, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (m != MAP_FAILED) {
                p = static_cast<char *>(m);
                n = k;
            }
        }
    }
    ~long_text_buffer()
    {
        if (p)
            munmap(p, n);
    }
    long_text_buffer(const long_text_buffer &) = delete;
    long_text_buffer &operator=(const long_text_buffer &) = delete;
    char *data() const { return p; }
    size_t size() const { return n; }
};

class demangler {
    options opt;
    std::vector<char> buf = std::vector<char>(4096);
    std::unique_ptr<long_text_buffer> long_text;
    std::string cfront_text;

    int demangle(const char *sym, char *into, size_t size) const
    {
        return (opt.no_return_type ? cplus_demangle_noret : cplus_demangle)(sym, into, size);
    }

    // The text of one symbol through the library, in one call or two.  The
    // first call's buffer holds the symbol itself, so a symbol copied
    // through comes back whole and is known by its status (or by its text,
    // for a status of 0); only a text longer than the symbol is cut, and
    // then the second call has the buffer of the longest text shown.  Null
    // when the symbol stays as it is.
    const char *library_text(const char *sym)
    {
        long_text.reset();
        size_t len = std::strlen(sym);
        if (buf.size() <= len)
            buf.resize(len + 1);
        int st = demangle(sym, buf.data(), buf.size());
        if (st == TARVIX_OK)
            return std::strcmp(buf.data(), sym) == 0 ? nullptr : buf.data();
        if (st != TARVIX_TOO_SMALL)
            return nullptr;
        long_text.reset(new long_text_buffer(buf.size()));
        if (!long_text->data() || demangle(sym, long_text->data(), long_text->size()) != TARVIX_OK)
            return nullptr;
        return long_text->data();
    }

    // Only these prefixes reach a demangler; anything else is copied
    // through by the library unchanged.
    static bool may_be_mangled(const char *s)
    {
        return (s[0] == '_' && (s[1] == 'Z' || (s[1] == '_' && s[2] >= '0' && s[2] <= '2'))) ||
               (s[0] == '$' && s[1] == 'p');
    }

public:
    explicit demangler(const options &o) : opt(o) {}

    // The demangled text of word, or null when it is printed as it stands.
    const char *text(const char *word)
    {
        const char *sym = word;
        if (opt.strip_underscore && sym[0] == '_')
            ++sym;
        if (opt.cfront)
            return filt_cfront(sym, cfront_text) ? cfront_text.c_str() : nullptr;
        return may_be_mangled(sym) ? library_text(sym) : nullptr;
    }
};

// Reports a failed write to standard output, right after it, while errno
// still says why; the exit status.
int write_error()
{
    std::fprintf(stderr, "tarvix-filt: write error: %s\n", std::strerror(errno));
    return 1;
}

bool write_all(const char *p, size_t n)
{
    return n == 0 || std::fwrite(p, 1, n, stdout) == n;
}

// The exit status once everything is written: 0, or 1 after the report.
int flush_output()
{
    return std::fflush(stdout) == 0 ? 0 : write_error();
}

// A word is a maximal run of these bytes.
bool is_word_byte(char c) { return is_ident_char(c) || c == '$' || c == '.'; }

bool put_word(demangler &d, std::string &word)
{
    const char *t = d.text(word.c_str());
    bool ok = t ? write_all(t, std::strlen(t)) : write_all(word.data(), word.size());
    word.clear();
    return ok;
}

// Filters standard input.  A word may straddle two reads; it is held back
// until its end is seen.  Output is flushed after every read so that an
// interactive user sees each line at once.  A failed read or write is
// reported and ends the filter with 1.
int filter_stdin(demangler &d)
{
    std::vector<char> in(1 << 16);
    std::string word;
    for (;;) {
        ssize_t n = read(0, in.data(), in.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::perror("tarvix-filt: standard input");
            return 1;
        }
        if (n == 0)
            break;
        const char *p = in.data(), *end = p + n;
        while (p < end) {
            if (is_word_byte(*p)) {
                const char *q = p;
                while (q < end && is_word_byte(*q))
                    ++q;
                word.append(p, q);
                p = q;
                if (q == end)
                    break;
                if (!put_word(d, word))
                    return write_error();
            } else {
                if (!word.empty() && !put_word(d, word))
                    return write_error();
                const char *q = p;
                while (q < end && !is_word_byte(*q))
                    ++q;
                if (!write_all(p, q - p))
                    return write_error();
                p = q;
            }
        }
        if (std::fflush(stdout) != 0)
            return write_error();
    }
    if (!word.empty() && !put_word(d, word))
        return write_error();
    return flush_output();
}

int show_help()
{
    std::fputs(usage_line, stdout);
    std::fputs(help_text, stdout);
    return flush_output();
}

int show_version()
{
    std::printf("tarvix-filt %s\n", TARVIX_VERSION);
    return flush_output();
}

} // namespace

int main(int argc, char **argv)
{
    options opt;
    std::vector<const char *> symbols;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (options_done || a[0] != '-' || a[1] == '\0') {
            symbols.push_back(a);
        } else if (!std::strcmp(a, "--")) {
            options_done = true;
        } else if (!std::strcmp(a, "--no-return-type")) {
            opt.no_return_type = true;
        } else if (!std::strcmp(a, "--strip-underscore")) {
            opt.strip_underscore = true;
        } else if (!std::strcmp(a, "--cfront")) {
            opt.cfront = true;
        } else if (!std::strcmp(a, "--help")) {
            return show_help();
        } else if (!std::strcmp(a, "--version")) {
            return show_version();
        } else if (a[1] != '-') {
            // A cluster of short options, such as -r_.
            for (const char *c = a + 1; *c; ++c) {
                switch (*c) {
                case 'r': opt.no_return_type = true; break;
                case '_': opt.strip_underscore = true; break;
                case 'h': return show_help();
                case 'V': return show_version();
                default:
                    std::fprintf(stderr, "tarvix-filt: unknown option -%c\n%s", *c, usage_line);
                    return 2;
                }
            }
        } else {
            std::fprintf(stderr, "tarvix-filt: unknown option %s\n%s", a, usage_line);
            return 2;
        }
    }

    static char outbuf[1 << 16];
    std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    demangler d(opt);
    if (symbols.empty())
        return filter_stdin(d);
    for (const char *s : symbols) {
        const char *t = d.text(s);
        if (std::printf("%s\n", t ? t : s) < 0)
            return write_error();
    }
    return flush_output();
}
