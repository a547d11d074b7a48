// Arbitrary bytes as Rust symbols through tarvix_demangle, in a heap block
// of exactly their length and a NUL, so that a read past the NUL is
// caught.  The first byte picks a prefix (none, "_R", "_ZN" or "R"), the
// buffer size and the options.  A call gives one of its statuses, the
// scheme of what it read, a size that fits its text and nothing written
// behind the buffer; the verbose and the plain reading agree on whether
// the symbol demangles and the plain text is no longer; the allocating
// form gives the same text.  Symbols the dispatcher gives to another
// scheme's demangler are left to that scheme's target.
#include "dem_lib_rust.h"
#include "tarvix.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const size_t guard = 32;

struct outcome {
    tarvix_status status;
    tarvix_scheme scheme;
    size_t needed;
    std::string text;
};

outcome call(const char *symbol, size_t bufsize, unsigned flags)
{
    std::vector<char> buf(bufsize + guard, '\x5a');
    outcome o{TARVIX_INTERNAL_ERROR, TARVIX_SCHEME_NONE, 0, ""};
    o.status = tarvix_demangle(symbol, bufsize ? buf.data() : nullptr, bufsize, flags, &o.needed, &o.scheme);
    if (o.status < TARVIX_DEMANGLED || o.status > TARVIX_INTERNAL_ERROR || o.scheme < TARVIX_SCHEME_NONE ||
        o.scheme > TARVIX_SCHEME_RUST || o.needed == 0)
        abort();
    for (size_t i = bufsize; i < buf.size(); ++i)
        if (buf[i] != '\x5a')
            abort();
    if (bufsize) {
        const char *end = static_cast<const char *>(memchr(buf.data(), '\0', bufsize));
        if (!end)
            abort();
        o.text.assign(buf.data(), (size_t)(end - buf.data()));
    }
    if (o.status == TARVIX_BUFFER_TOO_SMALL ? o.needed <= bufsize : o.text.size() + 1 != o.needed)
        abort();
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The seeds of the case files begin with 2: no prefix, a large buffer.
    const char *const prefixes[] = {"", "_R", "_ZN", "R"};
    const char *prefix = prefixes[(data[0] >> 2) & 3];
    size_t bufsize;
    switch (data[0] & 3) {
    case 0: bufsize = data[0] >> 5; break;
    case 1: bufsize = 64; break;
    default: bufsize = 1 << 16; break;
    }
    const unsigned flags = data[0] & 0x80 ? TARVIX_QUIET : 0;
    const size_t plen = strlen(prefix), n = size - 1;
    char *symbol = static_cast<char *>(malloc(plen + n + 1));
    memcpy(symbol, prefix, plen);
    memcpy(symbol + plen, data + 1, n);
    symbol[plen + n] = '\0';
    if (!__rust_lib_demangler::v0_prefix(symbol) && !__rust_lib_demangler::is_legacy(symbol)) {
        free(symbol);
        return 0;
    }

    outcome plain = call(symbol, bufsize, flags);
    outcome verbose = call(symbol, bufsize, flags | TARVIX_VERBOSE);
    if (plain.scheme != verbose.scheme)
        abort();
    if (plain.scheme == TARVIX_SCHEME_RUST) {
        // Details only add text; a refusal for size may come with them.
        const bool plain_read = plain.status == TARVIX_DEMANGLED || plain.status == TARVIX_BUFFER_TOO_SMALL;
        const bool verbose_read = verbose.status == TARVIX_DEMANGLED || verbose.status == TARVIX_BUFFER_TOO_SMALL;
        if ((verbose_read && !plain_read) || (plain_read && verbose_read && plain.needed > verbose.needed))
            abort();
    }
    tarvix_status st;
    tarvix_scheme scheme;
    char *text = tarvix_demangle_alloc(symbol, flags | TARVIX_VERBOSE, &st, &scheme);
    if ((text != nullptr) != (st == TARVIX_DEMANGLED) || scheme != verbose.scheme)
        abort();
    if (text && (strlen(text) + 1 != verbose.needed ||
                 (verbose.status == TARVIX_DEMANGLED && verbose.text != text)))
        abort();
    tarvix_free(text);
    free(symbol);
    return 0;
}
