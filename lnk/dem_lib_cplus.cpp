// The two exports and the dispatcher: the scheme is chosen by the
// symbol's first bytes, the text is delivered under the truncation rule,
// and whatever no demangler accepts is copied through.
#include "tarvix.h"

#include "dem_lib_cfront.h"
#include "dem_lib_cplus.h"
#include "dem_lib_rust.h"
#include "dem_lib_vorn0.h"
#include "dem_lib_vorn1.h"
#include "dem_mutex.h"
#include "itanium/itanium.h"
#include "lcstring.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The read of a delivery when its scheme reads a name to the symbol's end
// or not at all.
const size_t whole_symbol = SIZE_MAX;

// The size of a caller's buffer as the delivery counts it: 0 for none.
unsigned buffer_size(const char *buf, size_t size) { return !buf ? 0u : size > UINT_MAX ? UINT_MAX : (unsigned)size; }

// Where the text of a call goes: the caller's buffer of size bytes (none
// when size is 0), or a block made for a demangled text (allocate).
struct delivery {
    char *buf;
    unsigned size;
    bool measure;  // the size that fits the text is wanted even when it does not
    bool allocate; // the allocating form
    size_t needed; // the text's length plus one, once delivered
    char *made;    // the block of the allocating form
    // What the text delivered is, whether or not it fitted.
    tarvix_status delivered;
    size_t read = whole_symbol; // the bytes of the symbol read as one link name
};

// A block of n bytes for the allocating form, or null after the fatal
// line of a failed allocation.
char *make_block(size_t n)
{
    char *p = static_cast<char *>(std::malloc(n));
    if (!p)
        dem_write_fatal_line("out of memory");
    return p;
}

// Delivers text and its status: into the buffer, whole, or cut to its
// first size - 1 bytes with TARVIX_BUFFER_TOO_SMALL; or, for the
// allocating form, a demangled text into a block of its own.
tarvix_status deliver(const char *text, size_t n, tarvix_status status, delivery &d)
{
    d.needed = n + 1;
    d.delivered = status;
    if (d.allocate) {
        if (status != TARVIX_DEMANGLED)
            return status;
        d.made = make_block(n + 1);
        if (!d.made)
            return TARVIX_INTERNAL_ERROR;
        std::memcpy(d.made, text, n + 1);
        return status;
    }
    if (n < d.size) {
        std::memcpy(d.buf, text, n + 1);
        return status;
    }
    if (d.size > 0) {
        std::memcpy(d.buf, text, d.size - 1);
        d.buf[d.size - 1] = '\0';
    }
    return TARVIX_BUFFER_TOO_SMALL;
}

// The same for a text of a length not yet known.
tarvix_status deliver(const char *text, tarvix_status status, delivery &d)
{
    return deliver(text, std::strlen(text), status, d);
}

// The longest vorn0 text the measuring print counts to.
const int max_vorn0_text = int(max_text_heap);

tarvix_status demangle_vorn0(const char *symbol, unsigned flags, delivery &d)
{
    mutex_hold hold(&mutlock);
    __dem_init_cfront(__dem_default_fatal_func);
    __dem_fatal = __dem_default_fatal_func;
    if (__dem_parse_vorn0(symbol) != 0)
        return deliver(symbol, TARVIX_REJECTED, d);
    const bool no_params = flags & TARVIX_NO_PARAMS;
    // Printed into the caller's buffer; measured first only when that is
    // not enough.
    if (d.size > 0 && __dem_print_vorn0(d.buf, d.size > INT_MAX ? INT_MAX : (int)d.size, no_params) == 0) {
        if (d.measure)
            d.needed = std::strlen(d.buf) + 1;
        return TARVIX_DEMANGLED;
    }
    if (!d.measure && !d.allocate)
        return TARVIX_BUFFER_TOO_SMALL;
    int n = __dem_measure_vorn0(max_vorn0_text, no_params);
    if (n < 0)
        return deliver(symbol, TARVIX_REJECTED, d);
    d.needed = (size_t)n + 1;
    if (!d.allocate)
        return TARVIX_BUFFER_TOO_SMALL;
    d.made = make_block(d.needed);
    if (!d.made)
        return TARVIX_INTERNAL_ERROR;
    __dem_print_vorn0(d.made, n + 1, no_params);
    return TARVIX_DEMANGLED;
}

// One demangler of a class-based scheme and its output string, made at a
// thread's first call and reused by its later ones; freed when the thread
// ends.
template <class demangler>
struct thread_context {
    demangler d{__dem_default_fatal_func};
    __lcstring_var<200> out;
};

// The Rust demangler takes no fatal hook (it has no fatal error) and
// keeps its text itself.
template <>
struct thread_context<__rust_lib_demangler> {
    __rust_lib_demangler d;
};

// The Itanium engine prints into the caller's buffer.
template <>
struct thread_context<itanium::__gnu3_lib_demangler> {
    itanium::__gnu3_lib_demangler d{__dem_default_fatal_func};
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

// What a demangler tells of the bytes it read as one link name: the
// schemes whose names end only at the symbol's end tell nothing.
template <class demangler>
void note_read(const demangler &, delivery &)
{
}

void note_read(const __vorn1_lib_demangler &v, delivery &d) { d.read = v.name_length(); }

// A class-based demangler reads the symbol, as a whole name or (read) as
// what its other entry takes.
template <class demangler, DEM_ERROR (demangler::*read)(const char *, __lcstring &) = &demangler::full_demangle>
tarvix_status demangle_with(const char *symbol, unsigned flags, delivery &d, tarvix_status refused)
{
    thread_context<demangler> &c = thread_demangler<demangler>::get();
    c.d.no_return_type = flags & TARVIX_NO_RETURN_TYPE;
    c.d.no_params = flags & TARVIX_NO_PARAMS;
    DEM_ERROR e;
    // Each demangler keeps its own budget for the text it builds; this
    // limit backs them up, so that no symbol can make one call take more
    // heap than this for its text, whatever path it takes.
    try {
        lcstring_growth_limit limit(max_text_heap);
        e = (c.d.*read)(symbol, c.out);
    } catch (const lcstring_limit_exceeded &) {
        e = DEM_TOO_HARD;
    } catch (...) {
        thread_demangler<demangler>::release();
        throw;
    }
    note_read(c.d, d);
    tarvix_status result = e == DEM_NO_ERROR || e == DEM_QUESTIONABLE ? deliver(c.out.text, TARVIX_DEMANGLED, d)
                                                                      : deliver(symbol, refused, d);
    c.out.clear();
    thread_demangler<demangler>::release_if_large();
    return result;
}

// The Itanium engine reads the symbol (as a whole name, or as
// what its other entry takes) and prints straight into the caller's
// buffer; the allocating form prints a second time into its block.
template <DEM_ERROR (itanium::__gnu3_lib_demangler::*read)(const char *, itanium::text_writer &) =
              &itanium::__gnu3_lib_demangler::full_demangle>
tarvix_status demangle_nodes(const char *symbol, unsigned flags, delivery &d, tarvix_status refused)
{
    thread_context<itanium::__gnu3_lib_demangler> &c = thread_demangler<itanium::__gnu3_lib_demangler>::get();
    c.d.no_return_type = flags & TARVIX_NO_RETURN_TYPE;
    c.d.no_params = flags & TARVIX_NO_PARAMS;
    itanium::text_writer w(d.allocate ? nullptr : d.buf, d.allocate ? 0 : d.size);
    tarvix_status result;
    try {
        DEM_ERROR e = (c.d.*read)(symbol, w);
        if (e != DEM_NO_ERROR && e != DEM_QUESTIONABLE) {
            result = deliver(symbol, refused, d);
        } else {
            d.needed = w.length() + 1;
            d.delivered = TARVIX_DEMANGLED;
            result = w.length() < d.size ? TARVIX_DEMANGLED : TARVIX_BUFFER_TOO_SMALL;
            if (d.allocate) {
                d.made = make_block(d.needed);
                result = d.made ? TARVIX_DEMANGLED : TARVIX_INTERNAL_ERROR;
                itanium::text_writer again(d.made, d.made ? d.needed : 0);
                if (d.made)
                    (c.d.*read)(symbol, again);
            }
        }
    } catch (...) {
        thread_demangler<itanium::__gnu3_lib_demangler>::release();
        throw;
    }
    thread_demangler<itanium::__gnu3_lib_demangler>::release_if_large();
    return result;
}

// A Rust symbol, read by the thread's Rust demangler.  False, with
// nothing delivered, for an "R" word that is no v0 symbol: that prefix
// alone is too weak to take the word for a mangled one.
bool demangle_rust(const char *symbol, unsigned flags, delivery &d, tarvix_status &result)
{
    thread_context<__rust_lib_demangler> &c = thread_demangler<__rust_lib_demangler>::get();
    c.d.verbose = flags & TARVIX_VERBOSE;
    DEM_ERROR e;
    try {
        e = c.d.full_demangle(symbol);
    } catch (...) {
        thread_demangler<__rust_lib_demangler>::release();
        throw;
    }
    const bool taken = e == DEM_NO_ERROR || symbol[0] != 'R';
    if (taken)
        result = e == DEM_NO_ERROR ? deliver(c.d.text(), c.d.text_length(), TARVIX_DEMANGLED, d)
                                   : deliver(symbol, TARVIX_REJECTED, d);
    thread_demangler<__rust_lib_demangler>::release_if_large();
    return taken;
}

// The scheme a symbol's first bytes name; Rust's only for the prefixed
// calls (rust), the two first exports keep reading legacy Rust symbols as
// Itanium ones and copying v0 ones.
tarvix_scheme scheme_of(const char *symbol, bool rust)
{
    if ((symbol[0] == '$' && symbol[1] == 'p') || (symbol[0] == '_' && symbol[1] == '_' && symbol[2] == '0'))
        return TARVIX_SCHEME_VORN0;
    if (symbol[0] == '_' && symbol[1] == '_' && (symbol[2] == '1' || symbol[2] == '2'))
        return TARVIX_SCHEME_VORN1;
    if (rust && __rust_lib_demangler::v0_prefix(symbol))
        return TARVIX_SCHEME_RUST;
    if (symbol[0] == '_' && symbol[1] == 'Z')
        return rust && __rust_lib_demangler::is_legacy(symbol) ? TARVIX_SCHEME_RUST : TARVIX_SCHEME_ITANIUM;
    return TARVIX_SCHEME_NONE;
}

tarvix_status dispatch(const char *symbol, unsigned flags, bool rust, delivery &d, tarvix_scheme &scheme)
{
    if (d.size == 0 && !d.measure && !d.allocate)
        return TARVIX_BUFFER_TOO_SMALL;
    if (!symbol || !*symbol)
        return deliver("", TARVIX_NOT_MANGLED, d);
    scheme = scheme_of(symbol, rust);
    tarvix_status st;
    switch (scheme) {
    case TARVIX_SCHEME_VORN0: return demangle_vorn0(symbol, flags, d);
    case TARVIX_SCHEME_VORN1: return demangle_with<__vorn1_lib_demangler>(symbol, flags, d, TARVIX_REJECTED);
    case TARVIX_SCHEME_ITANIUM: return demangle_nodes(symbol, flags, d, TARVIX_REJECTED);
    case TARVIX_SCHEME_RUST:
        if (demangle_rust(symbol, flags, d, st))
            return st;
        scheme = TARVIX_SCHEME_NONE;
        break;
    case TARVIX_SCHEME_NONE: break;
    }
    if (!(flags & TARVIX_TYPE))
        return deliver(symbol, TARVIX_NOT_MANGLED, d);
    // A word that is no whole type is taken for a plain word.
    // The scheme does not depend on whether the text fitted.
    st = demangle_nodes<&itanium::__gnu3_lib_demangler::type_demangle>(symbol, flags, d, TARVIX_NOT_MANGLED);
    if (d.delivered != TARVIX_NOT_MANGLED)
        scheme = TARVIX_SCHEME_ITANIUM;
    return st;
}

// The line of a fatal error is left out of a quiet call.
thread_local bool quiet_call = false;

// Marks the thread's call quiet while it lasts; other calls leave the
// mark alone.
class quiet_scope {
    bool on;

public:
    explicit quiet_scope(bool quiet) : on(quiet)
    {
        if (on)
            quiet_call = true;
    }
    ~quiet_scope()
    {
        if (on)
            quiet_call = false;
    }
    quiet_scope(const quiet_scope &) = delete;
    quiet_scope &operator=(const quiet_scope &) = delete;
};

// The end of a call that a fatal error cut short: its one line (message,
// unless the fatal hook wrote it already), then the symbol itself, as
// for a rejected symbol.  Only the dispatcher's demanglers fail, so the
// arguments passed its checks.
tarvix_status fatal_result(const char *message, const char *symbol, delivery &d)
{
    if (message)
        dem_write_fatal_line(message);
    return deliver(symbol, TARVIX_INTERNAL_ERROR, d);
}

// Every export: a fatal error (or a failed allocation) ends the call with
// fatal_result.
tarvix_status demangle_entry(const char *symbol, unsigned flags, bool rust, delivery &d, tarvix_scheme &scheme)
{
    // Only a quiet call marks its thread, for its length.
    quiet_scope quiet(flags & TARVIX_QUIET);
    scheme = TARVIX_SCHEME_NONE;
    try {
        return dispatch(symbol, flags, rust, d, scheme);
    } catch (const dem_fatal_unwind &) {
        return fatal_result(nullptr, symbol, d);
    } catch (const std::bad_alloc &) {
        return fatal_result("out of memory", symbol, d);
    } catch (...) {
        return fatal_result("unexpected internal failure", symbol, d);
    }
}

// The two first exports: the same call, and their own status codes.  A
// symbol copied through is 1 when it looks mangled (holds "__", or was
// refused by vorn0, or is null or empty), else 0.
int legacy_entry(const char *symbol, char *buf, size_t size, unsigned flags)
{
    delivery d{buf, buffer_size(buf, size), false, false, 0, nullptr, TARVIX_NOT_MANGLED};
    tarvix_scheme scheme;
    switch (demangle_entry(symbol, flags, false, d, scheme)) {
    case TARVIX_DEMANGLED: return TARVIX_OK;
    case TARVIX_BUFFER_TOO_SMALL: return TARVIX_TOO_SMALL;
    case TARVIX_NOT_MANGLED:
        if (!symbol || !*symbol)
            return TARVIX_COPIED;
        [[fallthrough]];
    case TARVIX_REJECTED:
        return scheme == TARVIX_SCHEME_VORN0 || std::strstr(symbol, "__") ? TARVIX_COPIED : TARVIX_OK;
    case TARVIX_INTERNAL_ERROR: break;
    }
    return TARVIX_COPIED;
}

} // namespace

void dem_release_thread_state()
{
    thread_demangler<__vorn1_lib_demangler>::release();
    thread_demangler<itanium::__gnu3_lib_demangler>::release();
    thread_demangler<__rust_lib_demangler>::release();
}

void dem_write_fatal_line(const char *message)
{
    if (!quiet_call)
        std::fprintf(stderr, "demangle fatal internal error: %s\n", message);
}

void __dem_default_fatal_func(const char *message)
{
    dem_write_fatal_line(message);
    throw dem_fatal_unwind();
}

namespace {

// The bytes of symbol its scheme read as one link name.
size_t bytes_read(const char *symbol, const delivery &d)
{
    return d.read != whole_symbol ? d.read : symbol ? std::strlen(symbol) : 0;
}

// tarvix_demangle, and the bytes read when read is not null.
tarvix_status buffer_entry(const char *symbol, char *buf, size_t size, unsigned flags, size_t *needed,
                           tarvix_scheme *scheme, size_t *read)
{
    delivery d{buf, buffer_size(buf, size), needed != nullptr, false, 0, nullptr, TARVIX_NOT_MANGLED};
    tarvix_scheme read_as;
    tarvix_status st = demangle_entry(symbol, flags, true, d, read_as);
    if (needed)
        *needed = d.needed;
    if (scheme)
        *scheme = read_as;
    if (read)
        *read = bytes_read(symbol, d);
    return st;
}

// tarvix_demangle_alloc, and the bytes read when read is not null.
char *alloc_entry(const char *symbol, unsigned flags, tarvix_status *status, tarvix_scheme *scheme, size_t *read)
{
    delivery d{nullptr, 0, false, true, 0, nullptr, TARVIX_NOT_MANGLED};
    tarvix_scheme read_as;
    tarvix_status st = demangle_entry(symbol, flags, true, d, read_as);
    if (status)
        *status = st;
    if (scheme)
        *scheme = read_as;
    if (read)
        *read = bytes_read(symbol, d);
    if (st == TARVIX_DEMANGLED)
        return d.made;
    std::free(d.made);
    return nullptr;
}

} // namespace

tarvix_status dem_demangle_word(const char *word, char *buf, size_t size, unsigned flags, size_t *needed,
                                tarvix_scheme *scheme, size_t *read)
{
    return buffer_entry(word, buf, size, flags, needed, scheme, read);
}

char *dem_demangle_word_alloc(const char *word, unsigned flags, tarvix_scheme *scheme, size_t *read)
{
    return alloc_entry(word, flags, nullptr, scheme, read);
}

#define TARVIX_EXPORT __attribute__((visibility("default")))

extern "C" TARVIX_EXPORT int cplus_demangle(const char *sym, char *buf, size_t size)
{
    return legacy_entry(sym, buf, size, 0);
}

extern "C" TARVIX_EXPORT int cplus_demangle_noret(const char *sym, char *buf, size_t size)
{
    return legacy_entry(sym, buf, size, TARVIX_NO_RETURN_TYPE);
}

extern "C" TARVIX_EXPORT tarvix_status tarvix_demangle(const char *symbol, char *buf, size_t size, unsigned flags,
                                                       size_t *needed, tarvix_scheme *scheme)
{
    return buffer_entry(symbol, buf, size, flags, needed, scheme, nullptr);
}

extern "C" TARVIX_EXPORT char *tarvix_demangle_alloc(const char *symbol, unsigned flags, tarvix_status *status,
                                                     tarvix_scheme *scheme)
{
    return alloc_entry(symbol, flags, status, scheme, nullptr);
}

extern "C" TARVIX_EXPORT void tarvix_free(char *text)
{
    std::free(text);
}

extern "C" TARVIX_EXPORT const char *tarvix_version(void)
{
    return TARVIX_VERSION;
}
