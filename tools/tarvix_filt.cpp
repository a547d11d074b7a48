// tarvix-filt: demangles the symbols named on its command line, or every
// mangled word of its standard input, so that `nm prog | tarvix-filt`
// reads as declarations.
#include "dem_spacing.h"
#include "filt_cfront.h"
#include "tarvix.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#ifndef TARVIX_VERSION
#define TARVIX_VERSION "unknown"
#endif

namespace {

// The schemes a word is demangled in (--format).
enum format_t { FORMAT_AUTO, FORMAT_ITANIUM, FORMAT_VORN0, FORMAT_VORN1, FORMAT_CFRONT, FORMAT_RUST };

const struct {
    const char *name;
    format_t format;
} format_names[] = {
    {"auto", FORMAT_AUTO},   {"gnu-v3", FORMAT_ITANIUM}, {"vorn0", FORMAT_VORN0},
    {"vorn1", FORMAT_VORN1}, {"cfront", FORMAT_CFRONT}, {"rust", FORMAT_RUST},
};

struct options {
    unsigned flags = TARVIX_VERBOSE; // of tarvix_demangle: Rust's details shown
    bool strip_underscore = false;
    format_t format = FORMAT_AUTO;
};

const char usage_line[] = "usage: tarvix-filt [-_enprRtiv] [-s format] [--cfront] [@file] [symbol ...]\n";

const char help_text[] =
    "Demangles C++ and Rust link names.\n"
    "\n"
    "With symbols as arguments, prints the text of each on its own line.\n"
    "Without, copies standard input to standard output and replaces every\n"
    "mangled word (a run of letters, digits, '_', '$' and '.') by its text.\n"
    "Words that are not mangled, or do not demangle, are left unchanged.\n"
    "\n"
    "  -p, --no-params         print function names without their parameters\n"
    "                          and return types\n"
    "  -e, --no-return-type    leave the return types of functions out\n"
    "  -t, --types             also demangle a word that is a bare Itanium type\n"
    "                          (PKc: const char*), as typeid names them\n"
    "  -_, --strip-underscore  drop one leading underscore before demangling\n"
    "  -n, --no-strip-underscore\n"
    "                          keep a leading underscore (the default)\n"
    "  -s, --format=FORMAT     the schemes to demangle: auto (all, the default),\n"
    "                          gnu-v3 (Itanium), vorn0, vorn1, rust (v0 and\n"
    "                          legacy) or cfront\n"
    "      --cfront            the same as --format=cfront: names such as\n"
    "                          f__1AFi, through the cfront module alone\n"
    "  -i, --no-verbose        leave out the details of Rust symbols: crate\n"
    "                          disambiguators, the types of integer constants\n"
    "                          and the hash of legacy symbols\n"
    "  -r, --no-recurse-limit  accepted; the nesting bound is fixed and a\n"
    "                          symbol past it is left unchanged\n"
    "  -R, --recurse-limit     accepted; the bound is always on\n"
    "  @FILE                   read further options and symbols from FILE\n"
    "  -h, --help              show this help and exit\n"
    "  -v, -V, --version       show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the input or output failed or for a\n"
    "wrong option.\n";

// The buffer for a text longer than its symbol: this many bytes at most,
// so the longest text shown is one byte shorter.
const size_t long_text_size = (size_t)1 << 30;

// The first bytes that hand a word to the library, and its scheme.
const struct {
    const char *prefix;
    format_t format;
} scheme_prefixes[] = {
    {"_Z", FORMAT_ITANIUM}, {"__0", FORMAT_VORN0}, {"$p", FORMAT_VORN0}, {"__1", FORMAT_VORN1}, {"__2", FORMAT_VORN1},
    {"_R", FORMAT_RUST},    {"__R", FORMAT_RUST},  {"R", FORMAT_RUST},
};

// The format of each scheme the library reports, by its value.
const format_t scheme_formats[] = {FORMAT_AUTO, FORMAT_ITANIUM, FORMAT_VORN0, FORMAT_VORN1, FORMAT_RUST};

class demangler {
    options opt;
    std::vector<char> buf = std::vector<char>(4096);
    std::string cfront_text;

    // The scheme a word's first bytes name, or FORMAT_AUTO for none.
    static format_t scheme_of(const char *s)
    {
        for (const auto &row : scheme_prefixes)
            if (std::strncmp(s, row.prefix, std::strlen(row.prefix)) == 0)
                return row.format;
        return FORMAT_AUTO;
    }

    // Whether the library is asked about a word: one of a chosen scheme,
    // or, with --types, one of none that may be an Itanium type.  A "_Z"
    // word may be a legacy Rust symbol.
    bool wanted(const char *sym) const
    {
        format_t f = scheme_of(sym);
        if (f == FORMAT_AUTO)
            return (opt.flags & TARVIX_TYPE) && (opt.format == FORMAT_AUTO || opt.format == FORMAT_ITANIUM);
        return opt.format == FORMAT_AUTO || opt.format == f || (opt.format == FORMAT_RUST && f == FORMAT_ITANIUM);
    }

    // The text of one symbol through the library, in one call, or two
    // when the first buffer is too small for it (the second has the size
    // the first reports).  The first buffer holds the symbol itself, so
    // a symbol copied through takes one call.  Null when the symbol stays
    // as it is.
    const char *library_text(const char *sym)
    {
        size_t len = std::strlen(sym);
        if (buf.size() <= len)
            buf.resize(len + 1);
        size_t needed = 0;
        tarvix_scheme scheme = TARVIX_SCHEME_NONE;
        tarvix_status st = tarvix_demangle(sym, buf.data(), buf.size(), opt.flags, &needed, &scheme);
        if (st == TARVIX_BUFFER_TOO_SMALL && needed <= long_text_size) {
            buf.resize(needed);
            st = tarvix_demangle(sym, buf.data(), buf.size(), opt.flags, &needed, &scheme);
        }
        // A chosen format keeps the texts of its own scheme only: with
        // rust, a "_Z" word read as C++ stays as it is, and the other way.
        const bool own = opt.format == FORMAT_AUTO || (size_t)scheme >= std::size(scheme_formats) ||
                         scheme_formats[scheme] == opt.format;
        return st == TARVIX_DEMANGLED && own ? buf.data() : nullptr;
    }

public:
    explicit demangler(const options &o) : opt(o) {}

    // The demangled text of word, or null when it is printed as it stands.
    const char *text(const char *word)
    {
        const char *sym = word;
        if (opt.strip_underscore && sym[0] == '_')
            ++sym;
        if (opt.format == FORMAT_CFRONT)
            return filt_cfront(sym, cfront_text) ? cfront_text.c_str() : nullptr;
        return wanted(sym) ? library_text(sym) : nullptr;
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

// Options and symbols read from files named by "@file" arguments, in
// their place: words parted by white space, with '...', "..." and
// backslash quoting.  A file that cannot be read leaves its argument as
// it is, a symbol.  Files name further files up to this depth.
const int max_file_depth = 16;

bool read_words(const char *path, std::vector<std::string> &words)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::string w;
    bool in_word = false;
    char quote = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\\') {
            int next = std::fgetc(f);
            if (next != EOF)
                w += (char)next;
            in_word = true;
        } else if (quote) {
            if (c == quote)
                quote = 0;
            else
                w += (char)c;
        } else if (c == '\'' || c == '"') {
            quote = (char)c;
            in_word = true;
        } else if (std::isspace(c)) {
            if (in_word)
                words.push_back(w);
            w.clear();
            in_word = false;
        } else {
            w += (char)c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(w);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// False when files nest deeper than max_file_depth.
bool expand_files(const std::vector<std::string> &in, std::vector<std::string> &out, int depth)
{
    for (const std::string &a : in) {
        std::vector<std::string> words;
        if (a.size() < 2 || a[0] != '@' || !read_words(a.c_str() + 1, words)) {
            out.push_back(a);
            continue;
        }
        if (depth == max_file_depth)
            return false;
        if (!expand_files(words, out, depth + 1))
            return false;
    }
    return true;
}

// A wrong option: its reason and the usage on standard error, status 1.
int wrong_option(const std::string &reason)
{
    std::fprintf(stderr, "tarvix-filt: %s\n%s", reason.c_str(), usage_line);
    return 1;
}

// Sets the scheme of --format; false for an unknown name.
bool set_format(const std::string &name, options &opt)
{
    for (const auto &row : format_names)
        if (name == row.name) {
            opt.format = row.format;
            return true;
        }
    return false;
}

// The long options without an argument, and what each sets.
enum action { SET_FLAG, CLEAR_FLAG, STRIP, NO_STRIP, CFRONT, IGNORED, HELP, VERSION };

const struct {
    char letter; // 0: long only
    const char *name;
    action act;
    unsigned flag;
} plain_options[] = {
    {'p', "no-params", SET_FLAG, TARVIX_NO_PARAMS},
    {'e', "no-return-type", SET_FLAG, TARVIX_NO_RETURN_TYPE},
    {'t', "types", SET_FLAG, TARVIX_TYPE},
    {'_', "strip-underscore", STRIP, 0},
    {'n', "no-strip-underscore", NO_STRIP, 0},
    {0, "cfront", CFRONT, 0},
    {'i', "no-verbose", CLEAR_FLAG, TARVIX_VERBOSE},
    {'r', "no-recurse-limit", IGNORED, 0},
    {'R', "recurse-limit", IGNORED, 0},
    {'h', "help", HELP, 0},
    {'v', "version", VERSION, 0},
    {'V', nullptr, VERSION, 0},
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args;
    if (!expand_files(std::vector<std::string>(argv + 1, argv + argc), args, 0))
        return wrong_option("@file: files nested too deep");
    options opt;
    std::vector<std::string> symbols;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (options_done || a.size() < 2 || a[0] != '-') {
            symbols.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        // Each option: its row, or -s/--format with its argument.
        std::vector<int> rows;
        std::string format;
        bool has_format = false;
        if (a[1] == '-') {
            std::string name = a.substr(2), value;
            size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            }
            if (name == "format") {
                if (eq == std::string::npos) {
                    if (i + 1 == args.size())
                        return wrong_option("option --format needs an argument");
                    value = args[++i];
                }
                format = value;
                has_format = true;
            } else {
                int found = -1;
                for (size_t r = 0; r < std::size(plain_options); ++r)
                    if (plain_options[r].name && name == plain_options[r].name)
                        found = (int)r;
                if (found < 0 || eq != std::string::npos)
                    return wrong_option(found < 0 ? "unknown option " + a : "option --" + name + " takes no argument");
                rows.push_back(found);
            }
        } else {
            // A cluster of short options, such as -pt; -s takes the rest of
            // the cluster or the next argument.
            for (size_t k = 1; k < a.size() && !has_format; ++k) {
                if (a[k] == 's') {
                    if (k + 1 < a.size())
                        format = a.substr(k + 1);
                    else if (i + 1 < args.size())
                        format = args[++i];
                    else
                        return wrong_option("option -s needs an argument");
                    has_format = true;
                    break;
                }
                int found = -1;
                for (size_t r = 0; r < std::size(plain_options); ++r)
                    if (plain_options[r].letter == a[k])
                        found = (int)r;
                if (found < 0)
                    return wrong_option(std::string("unknown option -") + a[k]);
                rows.push_back(found);
            }
        }
        if (has_format && !set_format(format, opt))
            return wrong_option("unknown demangling format '" + format + "'");
        for (int r : rows) {
            switch (plain_options[r].act) {
            case SET_FLAG: opt.flags |= plain_options[r].flag; break;
            case CLEAR_FLAG: opt.flags &= ~plain_options[r].flag; break;
            case STRIP: opt.strip_underscore = true; break;
            case NO_STRIP: opt.strip_underscore = false; break;
            case CFRONT: opt.format = FORMAT_CFRONT; break;
            case IGNORED: break;
            case HELP: return show_help();
            case VERSION: return show_version();
            }
        }
    }

    std::setvbuf(stdout, nullptr, _IONBF, 0);
    demangler d(opt);
    if (symbols.empty())
        return filter_stdin(d);
    for (const std::string &s : symbols) {
        const char *t = d.text(s.c_str());
        if (!t)
            t = s.c_str();
        if (!write_all(t, std::strlen(t)) || !write_all("\n", 1))
            return write_error();
    }
    return flush_output();
}
