// Runs the case files: one case a line, tab-separated,
//   export  symbol  size  status  text  [flags  scheme  needed]
// export: d (cplus_demangle), r (cplus_demangle_noret), b (both alike),
//         c (the cfront module, called directly), t (tarvix_demangle, and
//         tarvix_demangle_alloc too, with the three columns more);
// symbol: bytes with escapes \t \n \\ \xNN, \*N{text} for text repeated N
//         times, and (null) alone for a null pointer;
// size:   the buffer size, or null for a null buffer;
// status: -1, 0 or 1; or fatal, for the one fatal line on standard error,
//         whose message is then the text column; or nomem, for the fatal
//         line "out of memory" when any one of the call's heap allocations
//         fails (each is made to fail in turn; the text column stays empty);
// text:   the expected buffer contents, with the same escapes;
// for t, status is demangled, not-mangled, rejected, too-small, fatal or
// nomem (fatal and nomem: internal, and no line on standard error with
// the q flag);
// flags:  - or letters, each an option: r (no return type), p (no
//         parameters), t (bare types), q (quiet), v (verbose), s (the
//         short forms of the standard library's names);
// scheme: none, itanium, vorn0, vorn1 or rust, as the call reports it;
// needed: the size it reports as fitting the text (for fatal and nomem
//         the symbol's, whatever the column says).
// Every case but c also runs through tarvix_demangle_scratch with the
// options of its export, which must give what tarvix_demangle gives (its
// status, text, size and scheme) for the schemes it reads and copy the
// others' symbols, with no heap allocation; its fatal line, when not
// quiet, is the case's.
// A t case also runs through the allocating form (its status, or
// internal for fatal, and its text when demangled), and a too-small one
// again with the size it reported, which must then fit.
//
// A parts case, of tarvix_parse, is another line:
//   p  symbol  flags  part  text
// part is one of the result's (text below with the same escapes):
//   text, scheme, kind (function, data, special, type), which (the
//   special name's: none, vtable, ..., other, as in which_names),
//   ctor (yes or no), status (the call's, for a symbol not demangled);
//   name, scope, targs, params, return, quals, special, entity: the
//   entity's own part, or (none);
//   targ, param, qual: each of them, joined by " | ", or (none);
//   marked: the text with every span around its bytes as «x:...», x
//   one letter a part (part_letters).
// On every line the result's text must be tarvix_demangle's with the same
// flags, its spans lie inside it in text order, each inside the one
// before or after its end, and the same result placed in the caller's
// memory (the size reported, at an odd address) must read the same; one
// byte less must not fit.
// Every call runs with a pre-filled buffer and a guard zone behind it that
// must stay as it was, the text must end in a NUL inside the buffer, and
// no heap block the call allocates may outlive it.  After a fatal line the
// buffer holds the symbol under the copy rule (1, or -1 and its first
// size - 1 bytes); that is checked at every size up to one past the
// symbol's length.
#include "case_exports.h"
#include "case_files.h"
#include "dem_lib_cplus.h"
#include "heap_control.h"
#include "tarvix.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct test_case {
    std::string where;
    char kind{};
    bool null_symbol{};
    std::string symbol;
    bool null_buffer{};
    size_t size{};
    bool fatal{};
    bool nomem{};
    int status{};
    std::string text;
    // t: the options, and what the call reports.
    unsigned flags{};
    int scheme{};
    size_t needed{};
    // p: the part the text is.
    std::string part;
};

// The statuses and schemes of tarvix_demangle by their names in the files.
const char *const status_names[] = {"demangled", "not-mangled", "rejected", "too-small", "internal"};
const char *const scheme_names[] = {"none", "itanium", "vorn0", "vorn1", "rust"};

int name_index(const char *const *names, size_t count, const std::string &name)
{
    for (size_t i = 0; i < count; ++i)
        if (name == names[i])
            return (int)i;
    throw std::invalid_argument(name);
}

unsigned parse_flags(const std::string &f)
{
    if (f == "-")
        return 0;
    unsigned flags = 0;
    for (char c : f) {
        const char *at = std::strchr("rptqvs", c);
        if (!c || !at)
            throw std::invalid_argument(f);
        const unsigned bits[] = {TARVIX_NO_RETURN_TYPE, TARVIX_NO_PARAMS, TARVIX_TYPE,
                                 TARVIX_QUIET,          TARVIX_VERBOSE,   TARVIX_SIMPLIFY};
        flags |= bits[at - "rptqvs"];
    }
    return flags;
}

bool unescape(const std::string &in, std::string &out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i == in.size())
            return false;
        switch (in[i]) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            if (i + 2 >= in.size() || !isxdigit((unsigned char)in[i + 1]) || !isxdigit((unsigned char)in[i + 2]))
                return false;
            out += (char)std::stoi(in.substr(i + 1, 2), nullptr, 16);
            i += 2;
            break;
        }
        case '*': {
            size_t brace = in.find('{', i);
            size_t close = in.find('}', brace == std::string::npos ? i : brace);
            if (brace == std::string::npos || close == std::string::npos)
                return false;
            long n = std::stol(in.substr(i + 1, brace - i - 1));
            std::string piece;
            if (!unescape(in.substr(brace + 1, close - brace - 1), piece))
                return false;
            for (long k = 0; k < n; ++k)
                out += piece;
            i = close;
            break;
        }
        default: return false;
        }
    }
    return true;
}

std::vector<std::string> split_tabs(const std::string &line)
{
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string x;
    while (std::getline(ss, x, '\t'))
        f.push_back(x);
    if (!line.empty() && line.back() == '\t')
        f.push_back("");
    return f;
}

std::vector<test_case> read_cases(const std::string &path)
{
    std::vector<test_case> cases;
    std::ifstream in(path);
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string where = path + ":" + std::to_string(no);
        std::vector<std::string> f = split_tabs(line);
        if (f.size() == 4)
            f.push_back("");
        test_case c;
        c.where = where;
        if (f[0] == "p") {
            c.kind = 'p';
            c.null_symbol = false;
            c.part = f.size() == 5 ? f[3] : "";
            try {
                c.flags = parse_flags(f.size() == 5 ? f[2] : "?");
            } catch (const std::exception &) {
                ADD_FAILURE() << where << ": malformed parts line";
                continue;
            }
            if (f.size() != 5 || !unescape(f[1], c.symbol) || !unescape(f[4], c.text)) {
                ADD_FAILURE() << where << ": malformed parts line";
                continue;
            }
            cases.push_back(c);
            continue;
        }
        const bool prefixed = f[0] == "t";
        if (f.size() != (prefixed ? 8u : 5u) || f[0].size() != 1 || !std::strchr("drbct", f[0][0])) {
            ADD_FAILURE() << where << ": malformed case line";
            continue;
        }
        c.kind = f[0][0];
        c.null_symbol = f[1] == "(null)";
        c.null_buffer = f[2] == "null";
        c.nomem = f[3] == "nomem";
        c.fatal = f[3] == "fatal" || c.nomem;
        try {
            c.size = c.null_buffer ? 64 : std::stoul(f[2]);
            c.flags = 0;
            c.scheme = 0;
            c.needed = 0;
            if (prefixed) {
                c.status = c.fatal ? TARVIX_INTERNAL_ERROR
                                   : name_index(status_names, std::size(status_names), f[3]);
                c.flags = parse_flags(f[5]);
                c.scheme = name_index(scheme_names, std::size(scheme_names), f[6]);
                c.needed = c.fatal ? c.symbol.size() + 1 : std::stoul(f[7]);
            } else {
                c.status = c.fatal ? 1 : std::stoi(f[3]);
            }
            if (!unescape(f[1], c.symbol) || !unescape(f[4], c.text)) {
                ADD_FAILURE() << where << ": bad escape";
                continue;
            }
            if (prefixed && c.fatal)
                c.needed = c.symbol.size() + 1;
        } catch (const std::exception &) {
            ADD_FAILURE() << where << ": malformed number or escape";
            continue;
        }
        if (c.fatal && (c.null_symbol || c.symbol.empty() || c.null_buffer || c.size == 0)) {
            ADD_FAILURE() << where << ": a fatal case needs a symbol and a buffer";
            continue;
        }
        cases.push_back(c);
    }
    return cases;
}

const size_t guard = 64;

struct outcome {
    int status;
    std::string text; // up to the NUL; empty when nothing may be written
    bool failed;      // the allocation asked to fail did
    size_t needed;    // what tarvix_demangle reports
    int scheme;
};

// The entry a case runs through: an export of the status codes, or
// tarvix_demangle with the case's options.
struct entry {
    case_export fn; // null for tarvix_demangle
    const char *label;
};

int call_entry(const test_case &c, const entry &e, char *buf, size_t size, outcome &o)
{
    const char *sym = c.null_symbol ? nullptr : c.symbol.c_str();
    if (e.fn)
        return e.fn(sym, buf, size);
    tarvix_scheme scheme = TARVIX_SCHEME_NONE;
    int st = tarvix_demangle(sym, buf, size, c.flags, &o.needed, &scheme);
    o.scheme = scheme;
    return st;
}

// One call with a buffer of size bytes (none when null_buffer) pre-filled
// and followed by a guard zone; fail_at > 0 makes that heap allocation of
// the call fail.  Checks the guard zone, the NUL and the heap.
outcome call(const test_case &c, const entry &e, size_t size, unsigned fail_at = 0)
{
    std::vector<char> buf(size + guard, '\x5a');
    // The call starts without the state a thread keeps between calls, so
    // that every allocation it needs is made (and may fail) in the call;
    // once that state is freed again, nothing it allocated may remain.
    dem_release_thread_state();
    long blocks = live_blocks();
    fail_allocation(fail_at);
    outcome o{0, "", false, 0, 0};
    o.status = call_entry(c, e, c.null_buffer ? nullptr : buf.data(), c.null_buffer ? 0 : size, o);
    o.failed = allocation_failed();
    fail_allocation(0);
    dem_release_thread_state();
    EXPECT_EQ(live_blocks(), blocks) << "heap blocks of the call outlive it";
    for (size_t i = size; i < buf.size(); ++i)
        if (buf[i] != '\x5a') {
            ADD_FAILURE() << "byte " << i << " written past the buffer";
            break;
        }
    if (c.null_buffer || size == 0) {
        EXPECT_EQ(buf[0], '\x5a') << "nothing may be written";
        return o;
    }
    const char *end = (const char *)std::memchr(buf.data(), '\0', size);
    if (end)
        o.text.assign(buf.data(), (size_t)(end - buf.data()));
    else
        ADD_FAILURE() << "no NUL inside the buffer";
    // A symbol copied through leaves the bytes after its NUL as they were.
    if (end && o.text == c.symbol)
        for (const char *b = end + 1; b < buf.data() + size; ++b)
            if (*b != '\x5a') {
                ADD_FAILURE() << "byte " << (b - buf.data()) << " after the copied symbol written";
                break;
            }
    return o;
}

// After a fatal line the symbol is copied as a rejected one is.  False
// (and a failure added) when the outcome differs.
bool expect_fatal_copy(const test_case &c, const entry &e, const outcome &o, size_t size)
{
    bool fits = c.symbol.size() < size;
    std::string want = c.symbol.substr(0, fits ? c.symbol.size() : size - 1);
    int status = e.fn ? (fits ? 1 : -1) : fits ? TARVIX_INTERNAL_ERROR : TARVIX_BUFFER_TOO_SMALL;
    if (o.status == status && o.text == want && (e.fn || (o.needed == c.needed && o.scheme == c.scheme)))
        return true;
    ADD_FAILURE() << "size " << size << ": status " << o.status << ", text \"" << o.text.substr(0, 80) << "\"";
    return false;
}

// The allocating form: the case's status (internal for a fatal one) and,
// when demangled, its text; no heap block left but the text.
void expect_allocated(const test_case &c)
{
    tarvix_status st = TARVIX_BUFFER_TOO_SMALL;
    tarvix_scheme scheme = TARVIX_SCHEME_NONE;
    dem_release_thread_state();
    long blocks = live_blocks();
    char *text = tarvix_demangle_alloc(c.null_symbol ? nullptr : c.symbol.c_str(), c.flags, &st, &scheme);
    dem_release_thread_state();
    EXPECT_EQ(live_blocks(), blocks) << "heap blocks of the call outlive it";
    EXPECT_EQ(st, c.status) << "allocating form";
    EXPECT_EQ(scheme, c.scheme) << "allocating form";
    EXPECT_EQ(text != nullptr, st == TARVIX_DEMANGLED) << "allocating form";
    if (text && c.status == TARVIX_DEMANGLED) {
        EXPECT_EQ(std::string(text), c.text) << "allocating form";
    }
    tarvix_free(text);
}

// A fatal or nomem case: the call at the line's size, and, for an export,
// at the sizes up to one past the symbol's length (the cfront module's
// printer meets its fatal errors only with room to print); for nomem also
// with each later allocation failing in its turn, until the call makes no
// more.  One fatal line for each call that failed, none when quiet.
void run_fatal(const test_case &c, const entry &e, bool every_size)
{
    unsigned fail_at = c.nomem ? 1 : 0;
    size_t lines = 0;
    testing::internal::CaptureStderr();
    bool ok = expect_fatal_copy(c, e, call(c, e, c.size, fail_at), c.size);
    ++lines;
    // Of a long symbol the first and the last sizes are enough: the cut
    // and the fit change only there.
    const size_t n = c.symbol.size();
    for (size_t size = 1; ok && every_size && size <= n + 1; ++size, ++lines) {
        if (size == 33 && n > 64)
            size = n - 31;
        ok = expect_fatal_copy(c, e, call(c, e, size, fail_at), size);
    }
    for (unsigned n = 2; ok && c.nomem; ++n, ++lines) {
        outcome o = call(c, e, c.size, n);
        if (!o.failed)
            break;
        ok = expect_fatal_copy(c, e, o, c.size);
    }
    if (ok && !e.fn && !c.nomem) {
        expect_allocated(c);
        ++lines;
    }
    std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "demangle fatal internal error: " + (c.nomem ? "out of memory" : c.text) + "\n";
    std::string want;
    for (size_t i = 0; i < lines && !(c.flags & TARVIX_QUIET); ++i)
        want += line;
    if (ok) {
        EXPECT_EQ(err, want);
    }
}

void run_one(const test_case &c, const entry &e)
{
    SCOPED_TRACE(c.where + " (" + e.label + ")");
    if (c.fatal) {
        run_fatal(c, e, e.fn != case_cfront);
        return;
    }
    testing::internal::CaptureStderr();
    outcome o = call(c, e, c.size);
    if (!e.fn) {
        EXPECT_EQ(o.needed, c.needed);
        EXPECT_EQ(o.scheme, c.scheme);
        if (c.status == TARVIX_BUFFER_TOO_SMALL) {
            // One retry with the size reported always fits.
            test_case again = c;
            again.null_buffer = false;
            outcome r = call(again, e, o.needed);
            EXPECT_NE(r.status, TARVIX_BUFFER_TOO_SMALL) << "retry with the size reported";
            EXPECT_EQ(r.text.size() + 1, o.needed) << "retry with the size reported";
        } else {
            expect_allocated(c);
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(o.status, c.status);
    if (!c.null_buffer && c.size != 0) {
        EXPECT_EQ(o.text, c.text);
    }
}

// The scratch a first call gets; a symbol that needs more is read again
// with what the call says is enough.
const size_t first_scratch = size_t(64) << 10;

void expect_scratch_alike(const test_case &c, unsigned flags)
{
    SCOPED_TRACE(c.where + " (tarvix_demangle_scratch)");
    const char *sym = c.null_symbol ? nullptr : c.symbol.c_str();
    const size_t size = c.null_buffer ? 0 : c.size;
    std::vector<char> want(size + 1, '\x5a'), got(size + guard, '\x5a');
    size_t want_needed = 0, needed = 0, scratch_needed = 0;
    tarvix_scheme want_scheme = TARVIX_SCHEME_NONE, scheme = TARVIX_SCHEME_NONE;
    const int want_status = tarvix_demangle(sym, c.null_buffer ? nullptr : want.data(), size, flags | TARVIX_QUIET,
                                            &want_needed, &want_scheme);
    std::vector<char> scratch(first_scratch);
    testing::internal::CaptureStderr();
    fail_allocation(1);
    int status = tarvix_demangle_scratch(sym, flags, c.null_buffer ? nullptr : got.data(), size, &needed,
                                         scratch.data(), scratch.size(), &scratch_needed, &scheme);
    const bool allocated = allocation_failed();
    fail_allocation(0);
    if (status == TARVIX_SCRATCH_TOO_SMALL || (status == TARVIX_BUFFER_TOO_SMALL && scratch_needed > scratch.size())) {
        EXPECT_GT(scratch_needed, scratch.size());
        scratch.assign(scratch_needed, 0);
        status = tarvix_demangle_scratch(sym, flags, c.null_buffer ? nullptr : got.data(), size, &needed,
                                         scratch.data(), scratch.size(), &scratch_needed, &scheme);
        EXPECT_NE(status, TARVIX_SCRATCH_TOO_SMALL) << "with the scratch said to be enough";
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(allocated) << "the call took the heap";
    for (size_t i = size; i < got.size(); ++i)
        if (got[i] != '\x5a') {
            ADD_FAILURE() << "byte " << i << " written past the buffer";
            break;
        }
    // A v0 symbol of the "R" form is a plain word there.
    const bool plain_word = want_scheme == TARVIX_SCHEME_RUST && c.symbol[0] == 'R' && !(flags & TARVIX_TYPE);
    EXPECT_EQ(scheme, plain_word ? TARVIX_SCHEME_NONE : want_scheme);
    if (want_scheme == TARVIX_SCHEME_VORN0 || want_scheme == TARVIX_SCHEME_VORN1 || want_scheme == TARVIX_SCHEME_RUST) {
        const tarvix_status copied = plain_word ? TARVIX_NOT_MANGLED : TARVIX_UNSUPPORTED_SCHEME;
        EXPECT_EQ(status, size > c.symbol.size() ? copied : TARVIX_BUFFER_TOO_SMALL);
        EXPECT_EQ(needed, c.symbol.size() + 1);
        if (size) {
            EXPECT_EQ(std::string(got.data()), c.symbol.substr(0, size - 1));
        }
        return;
    }
    EXPECT_EQ(status, want_status);
    EXPECT_EQ(needed, want_needed);
    if (size) {
        EXPECT_EQ(std::string(got.data()), std::string(want.data()));
    }
    const bool fatal_line = c.fatal && !c.nomem && !(flags & TARVIX_QUIET);
    EXPECT_EQ(err, fatal_line ? "demangle fatal internal error: " + c.text + "\n" : "");
}

// The parts by their names in the files, and their letters in a marked
// text, in the order of tarvix_part.
const char *const part_names[] = {"name",   "scope", "targs", "targ", "params", "param",
                                  "return", "quals", "qual",  "special", "entity"};
const char part_letters[] = "nsTtPprQqxe";
const char *const kind_names[] = {"function", "data", "special", "type"};
const char *const which_names[] = {"none",
                                   "vtable",
                                   "vtt",
                                   "construction-vtable",
                                   "typeinfo",
                                   "typeinfo-name",
                                   "guard-variable",
                                   "tls-init",
                                   "tls-wrapper",
                                   "thunk",
                                   "virtual-thunk",
                                   "covariant-thunk",
                                   "reference-temporary",
                                   "transaction-clone",
                                   "template-param-object",
                                   "module-init",
                                   "other"};

std::string span_text(tarvix_span s) { return s.text ? std::string(s.text, s.length) : "(none)"; }

// The text with every span marked.
std::string marked_text(const tarvix_parts *p)
{
    const tarvix_span t = tarvix_parts_text(p);
    size_t n;
    const tarvix_part_span *s = tarvix_parts_spans(p, &n);
    std::vector<std::string> opens(t.length + 1), closes(t.length + 1);
    for (size_t i = 0; i < n; ++i) {
        opens[s[i].start] += std::string("\u00ab") + part_letters[s[i].part] + ":";
        closes[s[i].end] += "\u00bb";
    }
    std::string out;
    for (size_t i = 0; i <= t.length; ++i) {
        out += closes[i] + opens[i];
        if (i < t.length)
            out += t.text[i];
    }
    return out;
}

// The part a parts case names, as its text column gives it.
std::string part_of(const tarvix_parts *p, const std::string &part)
{
    if (part == "text")
        return span_text(tarvix_parts_text(p));
    if (part == "scheme")
        return scheme_names[tarvix_parts_scheme(p)];
    if (part == "kind")
        return kind_names[tarvix_parts_kind(p)];
    if (part == "which")
        return which_names[tarvix_parts_special(p)];
    if (part == "ctor")
        return tarvix_parts_is_ctor_dtor(p) ? "yes" : "no";
    if (part == "marked")
        return marked_text(p);
    const tarvix_part k = (tarvix_part)name_index(part_names, std::size(part_names), part);
    const size_t n = tarvix_parts_count(p, k);
    if (n == 0)
        return "(none)";
    std::string all;
    for (size_t i = 0; i < n; ++i)
        all += (i ? " | " : "") + span_text(tarvix_parts_get(p, k, i));
    return all;
}

// The checks every parts line makes of its result.
void expect_sound(const test_case &c, const tarvix_parts *p)
{
    const tarvix_span t = tarvix_parts_text(p);
    EXPECT_EQ(t.text[t.length], '\0');
    tarvix_status st;
    char *text = tarvix_demangle_alloc(c.symbol.c_str(), c.flags, &st, nullptr);
    EXPECT_EQ(std::string(t.text, t.length), text ? text : "") << "the text of tarvix_demangle";
    tarvix_free(text);
    size_t n;
    const tarvix_part_span *s = tarvix_parts_spans(p, &n);
    std::vector<size_t> open; // the ends of the spans the next may lie in
    for (size_t i = 0; i < n; ++i) {
        EXPECT_LT(s[i].start, s[i].end) << "span " << i;
        EXPECT_LE(s[i].end, t.length) << "span " << i;
        while (!open.empty() && s[i].start >= open.back())
            open.pop_back();
        if (i) {
            EXPECT_GE(s[i].start, s[i - 1].start) << "span " << i << " out of text order";
        }
        if (!open.empty()) {
            EXPECT_LE(s[i].end, open.back()) << "span " << i << " crosses the end of one before it";
        }
        open.push_back(s[i].end);
    }
    for (unsigned k = 0; k < std::size(part_names); ++k)
        for (size_t i = 0; i < tarvix_parts_count(p, (tarvix_part)k); ++i) {
            const tarvix_span g = tarvix_parts_get(p, (tarvix_part)k, i);
            EXPECT_TRUE(g.text >= t.text && g.text + g.length <= t.text + t.length) << part_names[k];
        }
    EXPECT_EQ(tarvix_parts_get(p, TARVIX_PART_NAME, 1).text, nullptr);
}

void run_parts(const test_case &c)
{
    SCOPED_TRACE(c.where + " (tarvix_parse)");
    testing::internal::CaptureStderr();
    dem_release_thread_state();
    long blocks = live_blocks();
    tarvix_parts *p = nullptr;
    size_t needed = 0;
    const tarvix_status st = tarvix_parse(c.symbol.c_str(), c.flags, nullptr, 0, &needed, nullptr, &p);
    if (c.part == "status") {
        EXPECT_EQ(status_names[st], c.text);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(needed, 0u);
    } else if (st != TARVIX_DEMANGLED || !p) {
        ADD_FAILURE() << "status " << st;
    } else {
        EXPECT_EQ(part_of(p, c.part), c.text);
        expect_sound(c, p);
        // Placed in the caller's memory at an odd address, the same.
        std::vector<char> memory(needed + 1 + guard, '\x5a');
        tarvix_parts *q = nullptr;
        size_t again = 0;
        EXPECT_EQ(tarvix_parse(c.symbol.c_str(), c.flags, memory.data() + 1, needed - 1, &again, nullptr, &q),
                  TARVIX_BUFFER_TOO_SMALL);
        EXPECT_EQ(again, needed);
        EXPECT_EQ(q, nullptr);
        EXPECT_EQ(tarvix_parse(c.symbol.c_str(), c.flags, memory.data() + 1, needed, nullptr, nullptr, &q),
                  TARVIX_DEMANGLED);
        for (size_t i = needed + 1; i < memory.size(); ++i)
            if (memory[i] != '\x5a') {
                ADD_FAILURE() << "byte " << i << " written past the memory";
                break;
            }
        if (q) {
            EXPECT_EQ(marked_text(q), marked_text(p));
            for (unsigned k = 0; k < std::size(part_names); ++k)
                EXPECT_EQ(part_of(q, part_names[k]), part_of(p, part_names[k]));
            tarvix_parts_free(q); // placed: left alone
        }
    }
    tarvix_parts_free(p);
    dem_release_thread_state();
    EXPECT_EQ(live_blocks(), blocks) << "heap blocks of the call outlive it";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

std::vector<std::string> case_files()
{
    std::vector<std::string> files;
    if (DIR *d = opendir(TARVIX_CASES_DIR)) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 6 && n.compare(n.size() - 6, 6, ".cases") == 0)
                files.push_back(n);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

class case_file : public testing::TestWithParam<std::string> {
};

TEST_P(case_file, every_case_holds)
{
    std::vector<test_case> cases = read_cases(std::string(TARVIX_CASES_DIR) + "/" + GetParam());
    ASSERT_FALSE(cases.empty());
    for (const test_case &c : cases) {
        const entry demangle{case_cplus_demangle, "cplus_demangle"};
        const entry noret{case_cplus_demangle_noret, "cplus_demangle_noret"};
        switch (c.kind) {
        case 'd': run_one(c, demangle); break;
        case 'r': run_one(c, noret); break;
        case 'b':
            run_one(c, demangle);
            run_one(c, noret);
            break;
        case 'c': run_one(c, {case_cfront, "cfront"}); break;
        case 't': run_one(c, {nullptr, "tarvix_demangle"}); break;
        case 'p': run_parts(c); break;
        }
    }
}

TEST_P(case_file, the_scratch_call_gives_what_tarvix_demangle_gives)
{
    for (const test_case &c : read_cases(std::string(TARVIX_CASES_DIR) + "/" + GetParam())) {
        switch (c.kind) {
        case 'd': expect_scratch_alike(c, 0); break;
        case 'r': expect_scratch_alike(c, TARVIX_NO_RETURN_TYPE); break;
        case 'b':
            expect_scratch_alike(c, 0);
            expect_scratch_alike(c, TARVIX_NO_RETURN_TYPE);
            break;
        case 't': expect_scratch_alike(c, c.flags); break;
        }
    }
}

} // namespace

std::vector<std::string> case_symbols()
{
    std::vector<std::string> symbols;
    for (const std::string &f : case_files())
        for (const test_case &c : read_cases(std::string(TARVIX_CASES_DIR) + "/" + f))
            if (!c.null_symbol)
                symbols.push_back(c.symbol);
    return symbols;
}

namespace {

INSTANTIATE_TEST_SUITE_P(files, case_file, testing::ValuesIn(case_files()),
                         [](const testing::TestParamInfo<std::string> &i) {
                             std::string n = i.param.substr(0, i.param.size() - 6);
                             for (char &ch : n)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return n;
                         });

} // namespace
