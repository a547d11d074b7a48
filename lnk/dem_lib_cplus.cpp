// The two exports and the dispatcher: the scheme is chosen by the
// symbol's first bytes, the text is delivered under the truncation rule,
// and whatever no demangler accepts is copied through.
#include "tarvix.h"

#include "dem_lib_cfront.h"
#include "dem_lib_cplus.h"
#include "dem_lib_gnu3.h"
#include "dem_lib_vorn0.h"
#include "dem_lib_vorn1.h"
#include "dem_mutex.h"
#include "lcstring.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

mutex_t mutlock = DEFAULTMUTEX;

// Heap bytes the strings of one class-based demangling may take in all.
const uint64_t max_text_heap = uint64_t(128) << 20;

// Delivers text into buf: the whole text and code, or its first size - 1
// bytes and -1.
int copy_string(const char *text, int code, char *buf, unsigned size)
{
    size_t n = std::strlen(text);
    if (n < size) {
        std::memcpy(buf, text, n + 1);
        return code;
    }
    std::memcpy(buf, text, size - 1);
    buf[size - 1] = '\0';
    return -1;
}

int copy_through(const char *symbol, char *buf, unsigned size)
{
    return copy_string(symbol, std::strstr(symbol, "__") ? 1 : 0, buf, size);
}

int demangle_vorn0(const char *symbol, char *buf, unsigned size)
{
    __dem_init_cfront(__dem_default_fatal_func);
    __dem_fatal = __dem_default_fatal_func;
    if (__dem_parse_vorn0(symbol) != 0)
        return copy_string(symbol, 1, buf, size);
    return __dem_print_vorn0(buf, size > INT_MAX ? INT_MAX : (int)size);
}

template <class demangler>
int demangle_with(const char *symbol, char *buf, unsigned size, bool no_return_type)
{
    int result = 0;
    bool accepted;
    {
        demangler d(__dem_default_fatal_func);
        __lcstring_var<200> out;
        d.no_return_type = no_return_type;
        DEM_ERROR e;
        // Each demangler keeps its own budget for the text it builds; this
        // limit backs them up, so that no symbol can make one call take
        // more heap than this for its text, whatever path it takes.
        try {
            lcstring_growth_limit limit(max_text_heap);
            e = d.full_demangle(symbol, out);
        } catch (const lcstring_limit_exceeded &) {
            e = DEM_TOO_HARD;
        }
        accepted = e == DEM_NO_ERROR || e == DEM_QUESTIONABLE;
        if (accepted)
            result = copy_string(out.text, 0, buf, size);
    }
    // The object and its output are gone before the symbol is copied.
    return accepted ? result : copy_through(symbol, buf, size);
}

int __cplus_demangle_assist(const char *symbol, char *buf, unsigned size, bool no_return_type)
{
    if (!buf || size == 0)
        return -1;
    if (!symbol || !*symbol) {
        buf[0] = '\0';
        return 1;
    }
    if ((symbol[0] == '$' && symbol[1] == 'p') ||
        (symbol[0] == '_' && symbol[1] == '_' && symbol[2] == '0'))
        return demangle_vorn0(symbol, buf, size);
    if (symbol[0] == '_' && symbol[1] == '_' && (symbol[2] == '1' || symbol[2] == '2'))
        return demangle_with<__vorn1_lib_demangler>(symbol, buf, size, no_return_type);
    if (symbol[0] == '_' && symbol[1] == 'Z')
        return demangle_with<__gnu3_lib_demangler>(symbol, buf, size, no_return_type);
    return copy_through(symbol, buf, size);
}

// The end of a call that a fatal error cut short: its one line (message,
// unless the fatal hook wrote it already), then the symbol itself under
// the copy rule with code 1, as for a rejected symbol.  Only the
// dispatcher's demanglers fail, so the arguments passed its checks.
int fatal_result(const char *message, const char *symbol, char *buf, unsigned size)
{
    if (message)
        dem_write_fatal_line(message);
    return copy_string(symbol, 1, buf, size);
}

// Both exports: the lock is held for the whole call; a fatal error (or a
// failed allocation) ends it with fatal_result.
int demangle_entry(const char *symbol, char *buf, size_t size, bool no_return_type)
{
    mutex_hold hold(&mutlock);
    unsigned n = size > UINT_MAX ? UINT_MAX : (unsigned)size;
    try {
        return __cplus_demangle_assist(symbol, buf, n, no_return_type);
    } catch (const dem_fatal_unwind &) {
        return fatal_result(nullptr, symbol, buf, n);
    } catch (const std::bad_alloc &) {
        return fatal_result("out of memory", symbol, buf, n);
    } catch (...) {
        return fatal_result("unexpected internal failure", symbol, buf, n);
    }
}

} // namespace

void dem_write_fatal_line(const char *message)
{
    std::fprintf(stderr, "demangle fatal internal error: %s\n", message);
}

void __dem_default_fatal_func(const char *message)
{
    dem_write_fatal_line(message);
    throw dem_fatal_unwind();
}

#define TARVIX_EXPORT __attribute__((visibility("default")))

extern "C" TARVIX_EXPORT int cplus_demangle(const char *sym, char *buf, size_t size)
{
    return demangle_entry(sym, buf, size, false);
}

extern "C" TARVIX_EXPORT int cplus_demangle_noret(const char *sym, char *buf, size_t size)
{
    return demangle_entry(sym, buf, size, true);
}
