// tarvix-filt: demangles the symbols named on its command line, or every
// mangled word of its standard input, so that `nm prog | tarvix-filt`
// reads as declarations.
#include "dem_cursor.h"
#include "dem_lib_cplus.h"
#include "dem_spacing.h"
#include "filt_cfront.h"
#include "tarvix.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The schemes a word is demangled in (--format); FORMAT_NONE demangles
// nothing, and the formats of other languages are named to be refused.
enum format_t {
    FORMAT_AUTO,
    FORMAT_ITANIUM,
    FORMAT_VORN0,
    FORMAT_VORN1,
    FORMAT_CFRONT,
    FORMAT_RUST,
    FORMAT_NONE,
    FORMAT_UNSUPPORTED
};

struct format_name {
    const char *name;
    format_t format;
};

const format_name format_names[] = {
    {"auto", FORMAT_AUTO},       {"gnu-v3", FORMAT_ITANIUM},   {"vorn0", FORMAT_VORN0},
    {"vorn1", FORMAT_VORN1},     {"cfront", FORMAT_CFRONT},    {"rust", FORMAT_RUST},
    {"none", FORMAT_NONE},       {"java", FORMAT_UNSUPPORTED}, {"gnat", FORMAT_UNSUPPORTED},
    {"dlang", FORMAT_UNSUPPORTED},
};

// When texts are coloured (--color).
enum colour_t { COLOUR_NEVER, COLOUR_ALWAYS, COLOUR_AUTO };

const struct {
    const char *name;
    colour_t when;
} colour_names[] = {{"never", COLOUR_NEVER}, {"always", COLOUR_ALWAYS}, {"auto", COLOUR_AUTO}};

struct options {
    unsigned flags = TARVIX_VERBOSE; // of tarvix_demangle: Rust's details shown
    bool strip_underscore = false;
    format_t format = FORMAT_AUTO;
    colour_t colour = COLOUR_NEVER;
};

// The colours of a text's parts: base names bold, scopes (and all inside
// them) cyan.
const char name_colour[] = "\033[1m";
const char scope_colour[] = "\033[36m";
const char no_colour[] = "\033[0m";

const char usage_line[] =
    "usage: tarvix-filt [-_enprRtiv] [-s format] [--cfront] [--simplify] [--color=when] [@file] [symbol ...]\n";

const char help_text[] =
    "Demangles C++ and Rust link names.\n"
    "\n"
    "With symbols as arguments, prints the text of each on its own line.\n"
    "Without, copies standard input to standard output and replaces every\n"
    "mangled word (a run of letters, digits, '_', '$' and '.') by its text.\n"
    "A word is replaced only when it is read whole as one name; words that\n"
    "are not mangled, or do not demangle, are left unchanged.  A '.' before\n"
    "a name stays in front of its text.\n"
    "\n"
    "  -p, --no-params         print function names without their parameters\n"
    "                          and return types\n"
    "  -e, --no-return-type    leave the return types of functions out\n"
    "  -t, --types             also demangle a word that is a bare Itanium type\n"
    "                          (PKc: const char*), as typeid names them\n"
    "      --simplify          the standard library's names short: std::string,\n"
    "                          std::ostream, std::vector<int>, std::map<K, V>\n"
    "  -_, --strip-underscore  drop one leading underscore before demangling\n"
    "  -n, --no-strip-underscore\n"
    "                          keep a leading underscore (the default)\n"
    "  -s, --format=FORMAT     the schemes to demangle: auto (all, the default),\n"
    "                          gnu-v3 (Itanium), vorn0, vorn1, rust (v0 and\n"
    "                          legacy), cfront, or none (copy the words\n"
    "                          unchanged); java, gnat and dlang are not\n"
    "                          supported\n"
    "      --cfront            the same as --format=cfront: names such as\n"
    "                          f__1AFi, through the cfront module alone\n"
    "  -i, --no-verbose        leave out the details of Rust symbols: crate\n"
    "                          disambiguators, the types of integer constants\n"
    "                          and the hash of legacy symbols\n"
    "      --color[=WHEN]      colour the texts' base names (bold) and scopes\n"
    "                          (cyan): never (the default), always (also\n"
    "                          --color alone), or auto (when standard output\n"
    "                          is a terminal)\n"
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
    bool colour;          // texts are coloured
    std::string coloured; // the last text, coloured
    std::vector<char> buf = std::vector<char>(4096);
    // The text of the last symbol longer than buf, in a block of its own.
    char *long_text = nullptr;
    std::string cfront_text;
    std::string dotted; // a text with its '.'

    // The scheme a word's first bytes name, or FORMAT_AUTO for none.
    static format_t scheme_of(const char *s)
    {
        for (const auto &row : scheme_prefixes)
            if (begins_with(s, row.prefix))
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
    // when the buffer holds the symbol but is too small for its text (the
    // second has the size the first reports), so that a symbol copied
    // through takes one call.  A symbol longer than the buffer is
    // demangled into a block of its text's own size, and takes no block
    // when it stays as it is: a long word costs its own bytes and its
    // text, no buffer of its size besides.  Null when the symbol stays as
    // it is: not demangled, or not read whole as one name (the exports
    // would give "false" for the prose "__1bar").
    const char *library_text(const char *sym)
    {
        tarvix_free(long_text);
        long_text = nullptr;
        size_t len = std::strlen(sym), read = 0;
        tarvix_scheme scheme = TARVIX_SCHEME_NONE;
        if (len >= buf.size()) {
            long_text = dem_demangle_word_alloc(sym, opt.flags, &scheme, &read);
            return read == len && own(scheme) ? long_text : nullptr;
        }
        size_t needed = 0;
        tarvix_status st = dem_demangle_word(sym, buf.data(), buf.size(), opt.flags, &needed, &scheme, &read);
        if (read != len)
            return nullptr;
        if (st == TARVIX_BUFFER_TOO_SMALL && needed <= long_text_size) {
            buf.resize(needed);
            st = dem_demangle_word(sym, buf.data(), buf.size(), opt.flags, &needed, &scheme, &read);
        }
        return st == TARVIX_DEMANGLED && own(scheme) ? buf.data() : nullptr;
    }

    // Whether a text of the scheme is shown: a chosen format keeps the
    // texts of its own scheme only (with rust, a "_Z" word read as C++
    // stays as it is, and the other way).
    bool own(tarvix_scheme scheme) const
    {
        return opt.format == FORMAT_AUTO || (size_t)scheme >= std::size(scheme_formats) ||
               scheme_formats[scheme] == opt.format;
    }

    // The text of sym coloured by its parts, or text as it is when they
    // cannot be had.
    const char *coloured_text(const char *sym, const char *text)
    {
        tarvix_parts *p = nullptr;
        if (tarvix_parse(sym, opt.flags, nullptr, 0, nullptr, nullptr, &p) != TARVIX_DEMANGLED)
            return text;
        const tarvix_span t = tarvix_parts_text(p);
        size_t n;
        const tarvix_part_span *spans = tarvix_parts_spans(p, &n);
        // The names and scopes open at a byte, innermost last; a byte
        // inside a scope is the scope's, else the innermost name's.
        struct open_part {
            size_t end;
            bool scope;
        };
        std::vector<open_part> open;
        size_t scopes = 0, at = 0;
        coloured.clear();
        auto close_ended = [&] {
            while (!open.empty() && open.back().end <= at) {
                scopes -= open.back().scope;
                open.pop_back();
            }
        };
        auto write_to = [&](size_t to) {
            while (at < to) {
                close_ended();
                const size_t next = open.empty() || open.back().end > to ? to : open.back().end;
                const char *c = scopes ? scope_colour : open.empty() ? nullptr : name_colour;
                if (c)
                    coloured += c;
                coloured.append(t.text + at, next - at);
                if (c)
                    coloured += no_colour;
                at = next;
            }
            close_ended();
        };
        for (size_t i = 0; i < n; ++i) {
            if (spans[i].part != TARVIX_PART_NAME && spans[i].part != TARVIX_PART_SCOPE)
                continue;
            write_to(spans[i].start);
            open.push_back({spans[i].end, spans[i].part == TARVIX_PART_SCOPE});
            scopes += open.back().scope;
        }
        write_to(t.length);
        tarvix_parts_free(p);
        return coloured.c_str();
    }

    // The text of a word without its leading '.', or null.
    const char *symbol_text(const char *sym)
    {
        if (opt.strip_underscore && sym[0] == '_')
            ++sym;
        if (opt.format == FORMAT_CFRONT)
            return filt_cfront(sym, cfront_text) ? cfront_text.c_str() : nullptr;
        const char *text = wanted(sym) ? library_text(sym) : nullptr;
        return text && colour ? coloured_text(sym, text) : text;
    }

public:
    explicit demangler(const options &o)
        : opt(o), colour(o.colour == COLOUR_ALWAYS || (o.colour == COLOUR_AUTO && isatty(1)))
    {
    }
    ~demangler() { tarvix_free(long_text); }
    demangler(const demangler &) = delete;
    demangler &operator=(const demangler &) = delete;

    // The demangled text of word, or null when it is printed as it stands.
    // A '.' in front (some toolchains write local and function-descriptor
    // symbols so) is kept in front of the text: "._Z1fv" is ".f()".
    const char *text(const char *word)
    {
        if (opt.format == FORMAT_NONE)
            return nullptr;
        if (word[0] != '.')
            return symbol_text(word);
        const char *t = symbol_text(word + 1);
        if (!t)
            return nullptr;
        dotted.assign(1, '.').append(t);
        return dotted.c_str();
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

// The input buffer: a read goes behind the bytes held, the start of a
// word that straddles two reads.  While such a word fills it, it doubles
// (in place where the allocator can), so a word is held once, however
// long, with one byte more for the NUL behind it.
class input_buffer {
public:
    static const size_t chunk = 1 << 16;
    char *data = static_cast<char *>(std::malloc(chunk + 1));
    size_t capacity = chunk; // bytes a read may fill, the NUL's excluded
    size_t held = 0;         // bytes of a word kept from the last read

    input_buffer() = default;
    input_buffer(const input_buffer &) = delete;
    input_buffer &operator=(const input_buffer &) = delete;
    ~input_buffer() { std::free(data); }

    // Room behind the bytes held; false when there is no memory for it.
    bool make_room()
    {
        if (held < capacity)
            return true;
        char *p = static_cast<char *>(std::realloc(data, 2 * capacity + 1));
        if (!p)
            return false;
        data = p;
        capacity *= 2;
        return true;
    }
    // Keeps the n bytes at p, the start of a word, for the next read.
    void hold(const char *p, size_t n)
    {
        if (p != data)
            std::memmove(data, p, n);
        held = n;
    }
};

// Filters standard input.  A word may straddle two reads; it is held back
// until its end is seen.  Output is flushed after every read so that an
// interactive user sees each line at once.  A failed read or write is
// reported and ends the filter with 1.
int filter_stdin(demangler &d)
{
    input_buffer in;
    for (;;) {
        if (!in.data || !in.make_room()) {
            std::fputs("tarvix-filt: standard input: a word too long for the memory\n", stderr);
            return 1;
        }
        ssize_t n = read(0, in.data + in.held, in.capacity - in.held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::perror("tarvix-filt: standard input");
            return 1;
        }
        if (n == 0)
            break;
        char *p = in.data, *end = p + in.held + n;
        // The bytes held are a word's, read already.
        char *scanned = p + in.held;
        in.held = 0;
        while (p < end) {
            if (is_word_byte(*p)) {
                char *q = scanned > p ? scanned : p;
                while (q < end && is_word_byte(*q))
                    ++q;
                if (q == end) {
                    in.hold(p, (size_t)(q - p));
                    break;
                }
                // The word is read where it is, with a NUL in place of
                // the byte after it for the while.
                char after = *q;
                *q = '\0';
                bool ok = put_word(d, p, (size_t)(q - p));
                *q = after;
                p = q;
                if (!ok)
                    return write_error();
            } else {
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
    if (in.held) {
        in.data[in.held] = '\0';
        if (!put_word(d, in.data, in.held))
            return write_error();
    }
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

// The row of --format's name, or null for an unknown name.
const format_name *find_format(const std::string &name)
{
    for (const format_name &row : format_names)
        if (name == row.name)
            return &row;
    return nullptr;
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
    {0, "simplify", SET_FLAG, TARVIX_SIMPLIFY},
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
            if (name == "color") {
                int found = -1;
                for (size_t r = 0; r < std::size(colour_names); ++r)
                    if (value == colour_names[r].name)
                        found = (int)r;
                if (eq == std::string::npos)
                    found = 1; // always
                if (found < 0)
                    return wrong_option("unknown --color value '" + value + "'");
                opt.colour = colour_names[found].when;
                continue;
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
        if (has_format) {
            const format_name *row = find_format(format);
            if (!row)
                return wrong_option("unknown demangling format '" + format + "'");
            if (row->format == FORMAT_UNSUPPORTED)
                return wrong_option("demangling format '" + format + "' is not supported");
            opt.format = row->format;
        }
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
