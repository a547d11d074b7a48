// Arbitrary bytes into every export with an arbitrary buffer size: the
// status of cplus_demangle and cplus_demangle_noret is -1, 0 or 1, the
// text ends in a NUL inside the buffer, an Itanium text holds no marker
// byte, nothing behind the buffer changes, and a text without return types
// is never longer than the one with them.  Then the same through
// tarvix_demangle with the options the first byte picks: one of its
// statuses, and the size it reports fits the text it wrote; the same call
// again gives the same bytes; a buffer too small holds the first size - 1
// bytes of the whole text, with the same size reported; the text without
// return types is not longer; tarvix_demangle_alloc with them agrees; and
// through tarvix_demangle_scratch with a small or a large scratch, which
// gives the same for an Itanium symbol or a type, or says its scratch ran
// out only when it was smaller than the size it says is enough; and through
// tarvix_parse, whose text is the same and whose spans lie inside it in
// text order, each inside the one before or after its end.  The symbol is
// in a heap block of its exact length and NUL, so that a read past the
// NUL is caught.
#include "tarvix.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// tarvix_parse of symbol under flags agrees with tarvix_demangle's status
// ts and text (when it fitted the buffer, else its length needed - 1),
// its parts lie inside its text and nest, and placed in memory of the
// size it reports it is the same.
void check_parse(const char *symbol, unsigned flags, tarvix_status ts, const char *text, size_t needed)
{
    tarvix_parts *p = nullptr;
    size_t bytes = 0;
    const tarvix_status st = tarvix_parse(symbol, flags, nullptr, 0, &bytes, nullptr, &p);
    if ((p != nullptr) != (st == TARVIX_DEMANGLED))
        abort();
    if (ts != TARVIX_BUFFER_TOO_SMALL && st != ts && st != TARVIX_REJECTED)
        abort();
    if (!p)
        return;
    const tarvix_span t = tarvix_parts_text(p);
    if (t.length + 1 != needed || t.text[t.length] != '\0' || (text && std::memcmp(t.text, text, needed) != 0))
        abort();
    size_t n;
    const tarvix_part_span *s = tarvix_parts_spans(p, &n);
    std::vector<size_t> open;
    for (size_t i = 0; i < n; ++i) {
        if (s[i].start >= s[i].end || s[i].end > t.length || (i && s[i].start < s[i - 1].start) ||
            (unsigned)s[i].part > TARVIX_PART_ENTITY)
            abort();
        while (!open.empty() && s[i].start >= open.back())
            open.pop_back();
        if (!open.empty() && s[i].end > open.back())
            abort();
        open.push_back(s[i].end);
    }
    for (int part = TARVIX_PART_NAME; part <= TARVIX_PART_ENTITY; ++part)
        for (size_t i = 0; i < tarvix_parts_count(p, (tarvix_part)part); ++i) {
            const tarvix_span g = tarvix_parts_get(p, (tarvix_part)part, i);
            if (g.text < t.text || g.text + g.length > t.text + t.length)
                abort();
        }
    std::vector<char> memory(bytes + 1);
    tarvix_parts *q = nullptr;
    if (tarvix_parse(symbol, flags, memory.data() + 1, bytes, nullptr, nullptr, &q) != TARVIX_DEMANGLED || !q)
        abort();
    size_t m;
    const tarvix_part_span *r = tarvix_parts_spans(q, &m);
    if (m != n || std::memcmp(r, s, n * sizeof *s) != 0 || tarvix_parts_text(q).length != t.length)
        abort();
    tarvix_parts_free(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte: buffer size class and options; the rest is the symbol.
    size_t bufsize;
    switch (data[0] & 3) {
    case 0: bufsize = data[0] >> 3; break;
    case 1: bufsize = 64; break;
    default: bufsize = 4096; break;
    }
    const bool noret = data[0] & 4;
    char *const symbol = (char *)std::malloc(size);
    std::memcpy(symbol, data + 1, size - 1);
    symbol[size - 1] = '\0';

    const size_t guard = 32;
    std::vector<char> buf(bufsize + guard, '\x5a');
    // What each legacy export left, to compare the lengths of their texts.
    std::vector<char> legacy_text[2];
    int legacy_status[2];
    int e = 0;
    for (auto legacy : {cplus_demangle, cplus_demangle_noret}) {
        std::fill(buf.begin(), buf.end(), '\x5a');
        int st = legacy_status[e] = legacy(symbol, bufsize ? buf.data() : nullptr, bufsize);
        if (st < -1 || st > 1)
            abort();
        for (size_t i = bufsize; i < buf.size(); ++i)
            if (buf[i] != '\x5a')
                abort();
        // Every status leaves a terminated text, a fatal error included.
        if (bufsize && !memchr(buf.data(), '\0', bufsize))
            abort();
        // A demangled Itanium text holds none of that demangler's marker
        // bytes (other schemes may copy such bytes of a name as they stand).
        if (st == 0 && bufsize && symbol[0] == '_' && symbol[1] == 'Z' && strcmp(buf.data(), symbol) != 0)
            for (const char *p = buf.data(); *p; ++p)
                if (*p >= 1 && *p <= 3)
                    abort();
        legacy_text[e++] = buf;
    }
    // Both demangled (neither copied the symbol through): the text without
    // return types is not the longer.
    if (legacy_status[0] == 0 && legacy_status[1] == 0 && strcmp(legacy_text[0].data(), symbol) != 0 &&
        strcmp(legacy_text[1].data(), symbol) != 0 && strlen(legacy_text[1].data()) > strlen(legacy_text[0].data()))
        abort();

    unsigned flags = (noret ? TARVIX_NO_RETURN_TYPE : 0) | (data[0] & 0x20 ? TARVIX_NO_PARAMS : 0) |
                     (data[0] & 0x40 ? TARVIX_TYPE : 0) | (data[0] & 0x80 ? TARVIX_QUIET : 0) |
                     (data[0] & 0x10 ? TARVIX_SIMPLIFY : 0);
    std::fill(buf.begin(), buf.end(), '\x5a');
    size_t needed = 0;
    tarvix_scheme scheme;
    tarvix_status ts = tarvix_demangle(symbol, bufsize ? buf.data() : nullptr, bufsize, flags, &needed, &scheme);
    if (ts < TARVIX_DEMANGLED || ts > TARVIX_INTERNAL_ERROR || scheme < TARVIX_SCHEME_NONE ||
        scheme > TARVIX_SCHEME_RUST || needed == 0)
        abort();
    for (size_t i = bufsize; i < buf.size(); ++i)
        if (buf[i] != '\x5a')
            abort();
    if (ts == TARVIX_BUFFER_TOO_SMALL ? needed <= bufsize : strlen(buf.data()) + 1 != needed)
        abort();
    if (ts == TARVIX_DEMANGLED && scheme == TARVIX_SCHEME_ITANIUM)
        for (const char *p = buf.data(); *p; ++p)
            if (*p >= 1 && *p <= 3)
                abort();

    // The same call again: the same status, size, scheme and bytes.
    std::vector<char> again(buf.size(), '\x5a');
    size_t again_needed = 0;
    tarvix_scheme again_scheme;
    if (tarvix_demangle(symbol, bufsize ? again.data() : nullptr, bufsize, flags, &again_needed, &again_scheme) != ts ||
        again_needed != needed || again_scheme != scheme || again != buf)
        abort();

    // The whole text, and a buffer smaller than it: when the first buffer
    // was too small, the whole text comes from a buffer of the size it
    // reported; else a smaller size, picked by the input, must be too
    // small.  The cut buffer holds the first size - 1 bytes and a NUL, and
    // the size reported is the same.
    std::vector<char> whole, cut;
    size_t cut_size;
    tarvix_status ws = ts;
    if (ts == TARVIX_BUFFER_TOO_SMALL) {
        whole.assign(needed + guard, '\x5a');
        size_t whole_needed = 0;
        ws = tarvix_demangle(symbol, whole.data(), needed, flags, &whole_needed, nullptr);
        if (ws == TARVIX_BUFFER_TOO_SMALL || whole_needed != needed || strlen(whole.data()) + 1 != needed)
            abort();
        cut = buf;
        cut_size = bufsize;
    } else {
        whole = buf;
        cut_size = needed > 1 ? 1 + (data[size - 1] * 131u + size) % (needed - 1) : 0;
        if (cut_size) {
            cut.assign(cut_size + guard, '\x5a');
            size_t cut_needed = 0;
            if (tarvix_demangle(symbol, cut.data(), cut_size, flags, &cut_needed, nullptr) != TARVIX_BUFFER_TOO_SMALL ||
                cut_needed != needed)
                abort();
            for (size_t i = cut_size; i < cut.size(); ++i)
                if (cut[i] != '\x5a')
                    abort();
        }
    }
    if (cut_size && (memcmp(cut.data(), whole.data(), cut_size - 1) != 0 || cut[cut_size - 1] != '\0'))
        abort();

    // The allocating form gives the whole text, or none; the text without
    // return types is not longer than the one with them.
    tarvix_status as = TARVIX_BUFFER_TOO_SMALL;
    tarvix_scheme ascheme;
    char *text = tarvix_demangle_alloc(symbol, flags, &as, &ascheme);
    if ((text != nullptr) != (as == TARVIX_DEMANGLED) || ascheme != scheme || as != ws ||
        (text && strcmp(text, whole.data()) != 0))
        abort();
    char *other = tarvix_demangle_alloc(symbol, flags ^ TARVIX_NO_RETURN_TYPE, nullptr, nullptr);
    if (text && other && strlen(noret ? text : other) > strlen(noret ? other : text))
        abort();
    tarvix_free(other);
    check_parse(symbol, flags, ts, ts == TARVIX_DEMANGLED ? buf.data() : nullptr, needed);
    tarvix_free(text);

    static std::vector<char> scratch(size_t(1) << 20);
    const size_t scratch_size = data[0] & 0x08 ? 2048 : scratch.size();
    std::vector<char> sbuf(bufsize + guard, '\x5a');
    size_t sneeded = 0, enough = 0;
    tarvix_scheme sscheme;
    tarvix_status ss = tarvix_demangle_scratch(symbol, flags | TARVIX_QUIET, bufsize ? sbuf.data() : nullptr, bufsize,
                                               &sneeded, scratch.data(), scratch_size, &enough, &sscheme);
    for (size_t i = bufsize; i < sbuf.size(); ++i)
        if (sbuf[i] != '\x5a')
            abort();
    if (ss == TARVIX_SCRATCH_TOO_SMALL && enough <= scratch_size)
        abort();
    const bool read = scheme == TARVIX_SCHEME_ITANIUM || (scheme == TARVIX_SCHEME_NONE && sscheme == TARVIX_SCHEME_NONE);
    const bool ran_out = ss == TARVIX_SCRATCH_TOO_SMALL || (ss == TARVIX_BUFFER_TOO_SMALL && enough > scratch_size);
    if (read && !ran_out && ts != TARVIX_INTERNAL_ERROR &&
        (ss != ts || sneeded != needed || sscheme != scheme || (bufsize && strcmp(sbuf.data(), buf.data()) != 0)))
        abort();
    std::free(symbol);
    return 0;
}
