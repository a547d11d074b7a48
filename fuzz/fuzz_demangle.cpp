// Arbitrary bytes into both exports with an arbitrary buffer size: the
// status is -1, 0 or 1, the text ends in a NUL inside the buffer, an
// Itanium text holds no marker byte, and nothing behind the buffer
// changes.  Then the same through tarvix_demangle with options: one of
// its statuses, and the size it reports fits the text it wrote.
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
    // First byte: buffer size class and export; the rest is the symbol.
    size_t bufsize;
    switch (data[0] & 3) {
    case 0: bufsize = data[0] >> 3; break;
    case 1: bufsize = 64; break;
    default: bufsize = 4096; break;
    }
    bool noret = data[0] & 4;
    std::vector<char> symbol((const char *)data + 1, (const char *)data + size);
    symbol.push_back('\0');

    const size_t guard = 32;
    std::vector<char> buf(bufsize + guard, '\x5a');
    int st = (noret ? cplus_demangle_noret : cplus_demangle)(symbol.data(), bufsize ? buf.data() : nullptr,
                                                           bufsize);
    if (st < -1 || st > 1)
        abort();
    for (size_t i = bufsize; i < buf.size(); ++i)
        if (buf[i] != '\x5a')
            abort();
    // Every status leaves a terminated text, a fatal error included.
    if (bufsize && !memchr(buf.data(), '\0', bufsize))
        abort();
    // A demangled Itanium text holds none of that demangler's marker bytes
    // (other schemes may copy such bytes of a name as they stand).
    if (st == 0 && bufsize && symbol[0] == '_' && symbol[1] == 'Z' && strcmp(buf.data(), symbol.data()) != 0)
        for (const char *p = buf.data(); *p; ++p)
            if (*p >= 1 && *p <= 3)
                abort();

    unsigned flags = (noret ? TARVIX_NO_RETURN_TYPE : 0) | (data[0] & 0x20 ? TARVIX_NO_PARAMS : 0) |
                     (data[0] & 0x40 ? TARVIX_TYPE : 0) | (data[0] & 0x80 ? TARVIX_QUIET : 0);
    std::fill(buf.begin(), buf.end(), '\x5a');
    size_t needed = 0;
    tarvix_scheme scheme;
    tarvix_status ts = tarvix_demangle(symbol.data(), bufsize ? buf.data() : nullptr, bufsize, flags, &needed, &scheme);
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
    return 0;
}
