// Arbitrary bytes into the cfront module's parse and print entries, with a
// bounded arena and output buffer.  A parse gives 0 or -1; a print gives 0
// with a text that fits, or -1 with a NUL-terminated prefix of the text a
// buffer of the printer's limit shows; nothing behind the arena or the
// buffer changes.  A fatal internal error is allowed, and must unwind.
#include "dem_lib_cfront.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct fatal_seen {
};

[[noreturn]] void fuzz_fatal(const char *) { throw fatal_seen(); }

const size_t guard = 32;

bool guard_intact(const std::vector<char> &v, size_t used)
{
    for (size_t i = used; i < v.size(); ++i)
        if (v[i] != '\x5a')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte: output size class and arena size; the rest is the symbol,
    // in a block of its exact length so a read past its NUL is caught.
    size_t outsize;
    switch (data[0] & 3) {
    case 0: outsize = data[0] >> 3; break;
    case 1: outsize = 64; break;
    default: outsize = CF_MAX_TEXT + 1; break;
    }
    size_t arena_size = (data[0] & 4) ? 512 : CF_ARENA_SIZE;
    char *symbol = (char *)std::malloc(size);
    std::memcpy(symbol, data + 1, size - 1);
    symbol[size - 1] = '\0';

    static std::vector<char> arena;
    arena.assign(arena_size + guard, '\x5a');
    __dem_init_cfront(fuzz_fatal);
    try {
        cf_name name;
        int r = __dem_parse_cfront(symbol, &name, arena.data(), arena_size);
        if (r != 0 && r != -1)
            abort();
        if (!guard_intact(arena, arena_size))
            abort();
        if (r == 0) {
            std::vector<char> full(CF_MAX_TEXT + 1 + guard, '\x5a');
            int whole = __dem_print_cfront(&name, full.data(), CF_MAX_TEXT + 1);
            if ((whole != 0 && whole != -1) || !guard_intact(full, CF_MAX_TEXT + 1) ||
                !memchr(full.data(), '\0', CF_MAX_TEXT + 1))
                abort();
            size_t n = strlen(full.data());
            std::vector<char> buf(outsize + guard, '\x5a');
            int st = __dem_print_cfront(&name, outsize ? buf.data() : nullptr, outsize);
            if (!guard_intact(buf, outsize))
                abort();
            if (outsize == 0) {
                if (st != -1 || buf[0] != '\x5a')
                    abort();
            } else {
                // The short buffer holds the text's first bytes exactly.
                size_t k = strlen(buf.data());
                bool fits = whole == 0 && n < outsize;
                if (k >= outsize || st != (fits ? 0 : -1) || k != (n < outsize - 1 ? n : outsize - 1) ||
                    memcmp(buf.data(), full.data(), k))
                    abort();
            }
        }
    } catch (const fatal_seen &) {
    }
    std::free(symbol);
    return 0;
}
