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

// The filter's output gathers here and goes to standard output, which
// keeps no buffer of its own, a buffer at a time, or when flushed.
char pending[1 << 16];
size_t pending_bytes = 0;

bool write_pending()
{
    size_t n = pending_bytes;
    pending_bytes = 0;
    return n == 0 || std::fwrite(pending, 1, n, stdout) == n;
}

bool write_all(const char *p, size_t n)
{
    if (pending_bytes + n > sizeof pending) {
        if (!write_pending())
            return false;
        if (n > sizeof pending)
            return std::fwrite(p, 1, n, stdout) == n;
    }
    std::memcpy(pending + pending_bytes, p, n);
    pending_bytes += n;
    return true;
}

// Writes out everything gathered; false after a failed write.
bool flush_pending() { return write_pending() && std::fflush(stdout) == 0; }

// The exit status once everything is written: 0, or 1 after the report.
int flush_output()
{
    return flush_pending() ? 0 : write_error();
}

// A word is a maximal run of these bytes.
struct word_byte_table {
    bool in_word[256];
    constexpr word_byte_table() : in_word()
    {
        for (unsigned c = 0; c < 256; ++c)
            in_word[c] = is_ident_char((char)c) || c == '$' || c == '.';
    }
};

constexpr word_byte_table word_bytes;

bool is_word_byte(char c) { return word_bytes.in_word[(unsigned char)c]; }

// Writes the text of the word of n bytes at w, which is followed by a NUL.
bool put_word(demangler &d, const char *w, size_t n)
{
    const char *t = d.text(w);
    return t ? write_all(t, std::strlen(t)) : write_all(w, n);
}

bool put_word(demangler &d, std::string &word)
{
    bool ok = put_word(d, word.c_str(), word.size());
    word.clear();
    return ok;
}

// Filters standard input.  A word may straddle two reads; it is held back
// until its end is seen.  Output is flushed after every read so that an
// interactive user sees each line at once.  A failed read or write is
// reported and ends the filter with 1.
int filter_stdin(demangler &d)
{
    // One byte more than a read fills, for the NUL behind a word that
    // ends the input read.
    const size_t chunk = 1 << 16;
    std::vector<char> in(chunk + 1);
    std::string word;
    for (;;) {
        ssize_t n = read(0, in.data(), chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::perror("tarvix-filt: standard input");
            return 1;
        }
        if (n == 0)
            break;
        char *p = in.data(), *end = p + n;
        while (p < end) {
            if (is_word_byte(*p)) {
                char *q = p;
                while (q < end && is_word_byte(*q))
                    ++q;
                if (q == end) {
                    word.append(p, q);
                    break;
                }
                bool ok;
                if (word.empty()) {
                    // The word lies in the buffer: it is read where it
                    // is, with a NUL in place of the byte after it for
                    // the while.
                    char after = *q;
                    *q = '\0';
                    ok = put_word(d, p, (size_t)(q - p));
                    *q = after;
                } else {
                    word.append(p, q);
                    ok = put_word(d, word);
                }
                p = q;
                if (!ok)
                    return write_error();
            } else {
                if (!word.empty() && !put_word(d, word))
                    return write_error();
                char *q = p;
                while (q < end && !is_word_byte(*q))
                    ++q;
                if (!write_all(p, q - p))
                    return write_error();
                p = q;
            }
        }
        if (!flush_pending())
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

    std::setvbuf(stdout, nullptr, _IONBF, 0);
    demangler d(opt);
    if (symbols.empty())
        return filter_stdin(d);
    for (const char *s : symbols) {
        const char *t = d.text(s);
        if (!t)
            t = s;
        if (!write_all(t, std::strlen(t)) || !write_all("\n", 1))
            return write_error();
    }
    return flush_output();
}
