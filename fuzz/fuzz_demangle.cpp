// Arbitrary bytes into every export with an arbitrary buffer size: the
// status of cplus_demangle and cplus_demangle_noret is -1, 0 or 1, the
// text ends in a NUL inside the buffer, an Itanium text holds no marker
// byte, nothing behind the buffer changes, and a text without return types
// is never longer than the one with them.  Then the same through
// tarvix_demangle with the options the first byte picks: one of its
// statuses, and the size it reports fits the text it wrote; the same call
// again gives the same bytes; a buffer too small holds the first size - 1
// bytes of the whole text, with the same size reported; the text without
// return types is not longer; and tarvix_demangle_alloc with them agrees.
// The symbol is in a heap block of its exact length and NUL, so that a
// read past the NUL is caught.
#include "tarvix.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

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
                     (data[0] & 0x40 ? TARVIX_TYPE : 0) | (data[0] & 0x80 ? TARVIX_QUIET : 0);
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
    tarvix_free(text);
    std::free(symbol);
    return 0;
}
