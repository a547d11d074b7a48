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
#include <memory>
#include <new>

namespace {

// The vorn0 parser and printer keep their state at file level (shared with
// the cfront module): one call at a time goes through them.  The other
// schemes run on state of the calling thread and take no lock.
mutex_t mutlock = DEFAULTMUTEX;

// A child made by fork while another thread held the lock would find it
// held for ever: the lock is taken across fork and released on both sides.
void lock_for_fork() { mutex_lock(&mutlock); }
void unlock_after_fork() { mutex_unlock(&mutlock); }
[[maybe_unused]] const int fork_handlers = pthread_atfork(lock_for_fork, unlock_after_fork, unlock_after_fork);

// Heap bytes the strings of one class-based demangling may take in all.
const uint64_t max_text_heap = uint64_t(256) << 20;

// Heap bytes a thread's demangler may keep between calls; one that holds
// more after a call (a huge symbol made it so) is given back.
const uint64_t max_kept_heap = uint64_t(256) << 10;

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
    mutex_hold hold(&mutlock);
    __dem_init_cfront(__dem_default_fatal_func);
    __dem_fatal = __dem_default_fatal_func;
    if (__dem_parse_vorn0(symbol) != 0)
        return copy_string(symbol, 1, buf, size);
    return __dem_print_vorn0(buf, size > INT_MAX ? INT_MAX : (int)size);
}

// One demangler of a class-based scheme and its output string, made at a
// thread's first call and reused by its later ones; freed when the thread
// ends.
template <class demangler>
struct thread_context {
    demangler d{__dem_default_fatal_func};
    __lcstring_var<200> out;
};

template <class demangler>
class thread_demangler {
    static thread_local std::unique_ptr<thread_context<demangler>> context;

public:
    static thread_context<demangler> &get()
    {
        if (!context)
            context.reset(new thread_context<demangler>());
        return *context;
    }
    // After a call: a context that keeps much heap is freed, and made anew
    // when next wanted.
    static void release_if_large()
    {
        if (context && context->d.retained_heap() + lcstring_heap_held() > max_kept_heap)
            context.reset();
    }
    // Also after a fatal error, which leaves it in the middle of a call.
    static void release() { context.reset(); }
};

template <class demangler>
thread_local std::unique_ptr<thread_context<demangler>> thread_demangler<demangler>::context;

template <class demangler>
int demangle_with(const char *symbol, char *buf, unsigned size, bool no_return_type)
{
    thread_context<demangler> &c = thread_demangler<demangler>::get();
    c.d.no_return_type = no_return_type;
    DEM_ERROR e;
    // Each demangler keeps its own budget for the text it builds; this
    // limit backs them up, so that no symbol can make one call take more
    // heap than this for its text, whatever path it takes.
    try {
        lcstring_growth_limit limit(max_text_heap);
        e = c.d.full_demangle(symbol, c.out);
    } catch (const lcstring_limit_exceeded &) {
        e = DEM_TOO_HARD;
    } catch (...) {
        thread_demangler<demangler>::release();
        throw;
    }
    int result = e == DEM_NO_ERROR || e == DEM_QUESTIONABLE ? copy_string(c.out.text, 0, buf, size)
                                                            : copy_through(symbol, buf, size);
    c.out.clear();
    thread_demangler<demangler>::release_if_large();
    return result;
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

// Both exports: a fatal error (or a failed allocation) ends the call with
// fatal_result.
int demangle_entry(const char *symbol, char *buf, size_t size, bool no_return_type)
{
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

void dem_release_thread_state()
{
    thread_demangler<__vorn1_lib_demangler>::release();
    thread_demangler<__gnu3_lib_demangler>::release();
}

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
