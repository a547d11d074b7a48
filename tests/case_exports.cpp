#include "case_exports.h"

#include "dem_lib_cfront.h"
#include "dem_lib_cplus.h"
#include "tarvix.h"

#include <cstring>

int case_cplus_demangle(const char *symbol, char *buf, size_t size)
{
    return cplus_demangle(symbol, buf, size);
}

int case_cplus_demangle_noret(const char *symbol, char *buf, size_t size)
{
    return cplus_demangle_noret(symbol, buf, size);
}

// The cfront module as the filter runs it: the text and 0, or its prefix
// and -1; a symbol that is rejected, or that ends in a fatal line, copied
// with 1 (or its prefix and -1), as the filter leaves such a word as it
// stands.
int case_cfront(const char *symbol, char *buf, size_t size)
{
    alignas(8) static char arena[CF_ARENA_SIZE];
    __dem_init_cfront(__dem_default_fatal_func);
    try {
        cf_name name;
        if (__dem_parse_cfront(symbol, &name, arena, sizeof arena) == 0)
            return __dem_print_cfront(&name, buf, size);
    } catch (const dem_fatal_unwind &) {
    }
    if (!buf || size == 0)
        return -1;
    size_t n = symbol ? std::strlen(symbol) : 0;
    if (n < size) {
        std::memcpy(buf, symbol ? symbol : "", n + 1);
        return 1;
    }
    std::memcpy(buf, symbol, size - 1);
    buf[size - 1] = '\0';
    return -1;
}

#include "test_support.h"


demangled demangle_text(const std::string &symbol, bool noret, size_t size)
{
    std::vector<char> buf(size);
    int st = (noret ? cplus_demangle_noret : cplus_demangle)(symbol.c_str(), buf.data(), size);
    return {st, std::string(buf.data())};
}
