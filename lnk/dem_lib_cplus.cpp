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
#include "dem_parts.h"
#include "itanium/itanium.h"
#include "lcstring.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <unistd.h>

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
    parts_recorder *parts = nullptr; // where the printer marks the parts, or null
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
    if (d.size > 0 && __dem_print_vorn0(d.buf, d.size > INT_MAX ? INT_MAX : (int)d.size, no_params, d.parts) == 0) {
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
    d.delivered = TARVIX_DEMANGLED;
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

struct parse_scratch;

// What a thread keeps between calls: its demangler of each class-based
// scheme, made at its first call of that scheme, the scratch of
// tarvix_parse, and the mark of a quiet call.  Plain pointers in one block
// of the thread's storage that needs no making: a call finds all of it
// with one look-up and no check of a first use.  What they point to is
// freed when the thread ends (thread_end_watch), and a context also after
// a call that left it large.
struct thread_state {
    thread_context<__vorn1_lib_demangler> *vorn1;
    thread_context<itanium::__gnu3_lib_demangler> *itanium;
    thread_context<__rust_lib_demangler> *rust;
    parse_scratch *parse;
    // The line of a fatal error is left out of the thread's call.
    bool quiet;
};

thread_local thread_state this_thread = {};

void release_thread_state(thread_state &s);

// Frees a thread's state when the thread ends; made by the first context
// or scratch the thread makes.
struct thread_end_watch {
    thread_end_watch() = default;
    thread_end_watch(const thread_end_watch &) = delete;
    thread_end_watch &operator=(const thread_end_watch &) = delete;
    ~thread_end_watch() { release_thread_state(this_thread); }
};

void watch_thread_end()
{
    static thread_local thread_end_watch watch;
}

// The object p points to, made when it is not yet.
template <class T>
T &made_once(T *&p)
{
    if (!p) {
        watch_thread_end();
        p = new T();
    }
    return *p;
}

// p's object freed, and p null.
template <class T>
void free_object(T *&p)
{
    T *old = p;
    p = nullptr;
    delete old;
}

template <class demangler>
class thread_demangler {
    static thread_context<demangler> *&context(thread_state &s);

public:
    static thread_context<demangler> &get(thread_state &s) { return made_once(context(s)); }
    // After a call: a context that keeps much heap is freed, and made anew
    // when next wanted.
    static void release_if_large(thread_state &s)
    {
        thread_context<demangler> *c = context(s);
        if (c && c->d.retained_heap() + lcstring_heap_held() > max_kept_heap)
            free_object(context(s));
    }
    // Also after a fatal error, which leaves it in the middle of a call.
    static void release(thread_state &s) { free_object(context(s)); }
};

template <>
thread_context<__vorn1_lib_demangler> *&thread_demangler<__vorn1_lib_demangler>::context(thread_state &s)
{
    return s.vorn1;
}

template <>
thread_context<itanium::__gnu3_lib_demangler> *&
thread_demangler<itanium::__gnu3_lib_demangler>::context(thread_state &s)
{
    return s.itanium;
}

template <>
thread_context<__rust_lib_demangler> *&thread_demangler<__rust_lib_demangler>::context(thread_state &s)
{
    return s.rust;
}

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
    thread_state &s = this_thread;
    thread_context<demangler> &c = thread_demangler<demangler>::get(s);
    c.d.no_return_type = flags & TARVIX_NO_RETURN_TYPE;
    c.d.no_params = flags & TARVIX_NO_PARAMS;
    c.d.parts = d.parts;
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
        thread_demangler<demangler>::release(s);
        throw;
    }
    note_read(c.d, d);
    tarvix_status result = e == DEM_NO_ERROR || e == DEM_QUESTIONABLE ? deliver(c.out.text, TARVIX_DEMANGLED, d)
                                                                      : deliver(symbol, refused, d);
    c.out.clear();
    thread_demangler<demangler>::release_if_large(s);
    return result;
}

// What a run of the Itanium engine into the caller's buffer delivered:
// its text, or the symbol refused.
tarvix_status delivered_by(DEM_ERROR e, size_t length, const char *symbol, tarvix_status refused, delivery &d)
{
    if (e != DEM_NO_ERROR && e != DEM_QUESTIONABLE)
        return deliver(symbol, refused, d);
    d.needed = length + 1;
    d.delivered = TARVIX_DEMANGLED;
    return length < d.size ? TARVIX_DEMANGLED : TARVIX_BUFFER_TOO_SMALL;
}

// The Itanium engine reads the symbol (as a whole name, or as
// what its other entry takes) and prints straight into the caller's
// buffer; the allocating form prints a second time into its block.
template <DEM_ERROR (itanium::__gnu3_lib_demangler::*read)(const char *, itanium::text_writer &) =
              &itanium::__gnu3_lib_demangler::full_demangle>
tarvix_status demangle_nodes(const char *symbol, unsigned flags, delivery &d, tarvix_status refused)
{
    thread_state &s = this_thread;
    thread_context<itanium::__gnu3_lib_demangler> &c = thread_demangler<itanium::__gnu3_lib_demangler>::get(s);
    c.d.no_return_type = flags & TARVIX_NO_RETURN_TYPE;
    c.d.no_params = flags & TARVIX_NO_PARAMS;
    c.d.simplify = flags & TARVIX_SIMPLIFY;
    c.d.parts = d.parts;
    itanium::text_writer w(d.allocate ? nullptr : d.buf, d.allocate ? 0 : d.size);
    tarvix_status result;
    try {
        DEM_ERROR e = (c.d.*read)(symbol, w);
        result = delivered_by(e, w.length(), symbol, refused, d);
        if (d.delivered == TARVIX_DEMANGLED) {
            if (d.allocate) {
                d.made = make_block(d.needed);
                result = d.made ? TARVIX_DEMANGLED : TARVIX_INTERNAL_ERROR;
                itanium::text_writer again(d.made, d.made ? d.needed : 0);
                c.d.parts = nullptr;
                if (d.made)
                    (c.d.*read)(symbol, again);
            }
        }
    } catch (...) {
        thread_demangler<itanium::__gnu3_lib_demangler>::release(s);
        throw;
    }
    thread_demangler<itanium::__gnu3_lib_demangler>::release_if_large(s);
    return result;
}

// A Rust symbol, read by the thread's Rust demangler.  False, with
// nothing delivered, for an "R" word that is no v0 symbol: that prefix
// alone is too weak to take the word for a mangled one.
bool demangle_rust(const char *symbol, unsigned flags, delivery &d, tarvix_status &result)
{
    thread_state &s = this_thread;
    thread_context<__rust_lib_demangler> &c = thread_demangler<__rust_lib_demangler>::get(s);
    c.d.verbose = flags & TARVIX_VERBOSE;
    c.d.parts = d.parts;
    DEM_ERROR e;
    try {
        e = c.d.full_demangle(symbol);
    } catch (...) {
        thread_demangler<__rust_lib_demangler>::release(s);
        throw;
    }
    const bool taken = e == DEM_NO_ERROR || symbol[0] != 'R';
    if (taken)
        result = e == DEM_NO_ERROR ? deliver(c.d.text(), c.d.text_length(), TARVIX_DEMANGLED, d)
                                   : deliver(symbol, TARVIX_REJECTED, d);
    thread_demangler<__rust_lib_demangler>::release_if_large(s);
    return taken;
}

// The scheme a symbol's first bytes name; Rust's only for the prefixed
// calls (rust), the two first exports keep reading legacy Rust symbols as
// Itanium ones and copying v0 ones.
// Inline in both its callers: it is on the path of every call.
__attribute__((always_inline)) inline tarvix_scheme scheme_of(const char *symbol, bool rust)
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

// Marks the thread's call quiet while it lasts; other calls leave the
// mark alone.
class quiet_scope {
    bool on;

public:
    explicit quiet_scope(bool quiet) : on(quiet)
    {
        if (on)
            this_thread.quiet = true;
    }
    ~quiet_scope()
    {
        if (on)
            this_thread.quiet = false;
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
    // Only the scratch call gives these.
    case TARVIX_SCRATCH_TOO_SMALL:
    case TARVIX_UNSUPPORTED_SCHEME: break;
    }
    return TARVIX_COPIED;
}

} // namespace

namespace {

// Bytes of text and marks a thread keeps for tarvix_parse between calls;
// after a larger name the rest is given back.
const size_t max_kept_parse = size_t(64) << 10;

// The text and marks of tarvix_parse, kept by a thread from call to call.
struct parse_scratch {
    parts_recorder marks;
    char *text = nullptr;
    size_t cap = 0;
    ~parse_scratch() { std::free(text); }
    // Room for n bytes of text.
    void reserve(size_t n)
    {
        void *p = std::realloc(text, n);
        if (!p)
            throw std::bad_alloc();
        text = static_cast<char *>(p);
        cap = n;
    }
    void trim()
    {
        marks.trim(max_kept_parse);
        if (cap > max_kept_parse) {
            std::free(text);
            text = nullptr;
            cap = 0;
        }
    }
};

// The room a first try at a name's text takes.
const size_t first_text_room = 1024;

void release_thread_state(thread_state &s)
{
    free_object(s.parse);
    thread_demangler<__vorn1_lib_demangler>::release(s);
    thread_demangler<itanium::__gnu3_lib_demangler>::release(s);
    thread_demangler<__rust_lib_demangler>::release(s);
}

} // namespace

void dem_release_thread_state()
{
    release_thread_state(this_thread);
}

namespace {

// The words the fatal line begins with.
const char fatal_line_start[] = "demangle fatal internal error: ";

// The room of the fatal line a call on scratch builds on its stack: more
// than its words, the engine's longest message and the newline take (a
// longer message would be cut).
const size_t fatal_line_room = 128;

} // namespace

void dem_write_fatal_line(const char *message)
{
    if (!this_thread.quiet)
        std::fprintf(stderr, "%s%s\n", fatal_line_start, message);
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

namespace {

// The text of symbol, its status and its marks into the thread's scratch;
// once more with room for the whole text when it did not fit.
tarvix_status parse_into_scratch(const char *symbol, unsigned flags, parse_scratch &c, size_t &length,
                                 tarvix_scheme &read_as)
{
    if (c.cap == 0)
        c.reserve(first_text_room);
    for (;;) {
        c.marks.reset();
        delivery d{c.text, buffer_size(c.text, c.cap), true, false, 0, nullptr, TARVIX_NOT_MANGLED};
        d.parts = &c.marks;
        tarvix_status st = demangle_entry(symbol, flags, true, d, read_as);
        if (st == TARVIX_BUFFER_TOO_SMALL && d.needed > c.cap) {
            c.reserve(d.needed);
            continue;
        }
        if (st == TARVIX_BUFFER_TOO_SMALL)
            st = d.delivered;
        if (st == TARVIX_DEMANGLED && c.marks.over())
            st = TARVIX_REJECTED;
        length = d.needed - 1;
        return st;
    }
}

} // namespace

extern "C" TARVIX_EXPORT tarvix_status tarvix_parse(const char *symbol, unsigned flags, void *memory, size_t size,
                                                    size_t *needed, tarvix_scheme *scheme, tarvix_parts **result)
{
    if (result)
        *result = nullptr;
    if (needed)
        *needed = 0;
    tarvix_scheme read_as = TARVIX_SCHEME_NONE;
    tarvix_status st;
    size_t length = 0, bytes = 0;
    tarvix_parts *made = nullptr;
    try {
        parse_scratch &c = made_once(this_thread.parse);
        st = parse_into_scratch(symbol, flags, c, length, read_as);
        if (st == TARVIX_DEMANGLED)
            st = dem_place_parts(c.marks, c.text, length, read_as, memory, size, bytes, made);
        c.trim();
    } catch (const std::bad_alloc &) {
        free_object(this_thread.parse);
        if (!(flags & TARVIX_QUIET))
            dem_write_fatal_line("out of memory");
        st = TARVIX_INTERNAL_ERROR;
    }
    if (needed && (st == TARVIX_DEMANGLED || st == TARVIX_BUFFER_TOO_SMALL))
        *needed = bytes;
    if (scheme)
        *scheme = read_as;
    if (result)
        *result = made;
    else
        tarvix_parts_free(made);
    return st;
}

extern "C" TARVIX_EXPORT const char *tarvix_version(void)
{
    return TARVIX_VERSION;
}

namespace {

// The fatal line of a call on scratch, in one write(2) of a line built on
// the stack: a signal handler may make no other call.
void write_fatal_line_signal_safe(const char *message)
{
    char line[fatal_line_room];
    size_t n = sizeof fatal_line_start - 1;
    std::memcpy(line, fatal_line_start, n);
    for (const char *m = message; *m && n < sizeof line - 1; ++m)
        line[n++] = *m;
    line[n++] = '\n';
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line, n);
}

// tarvix_demangle_scratch: the Itanium engine, and bare types, on the
// caller's scratch; the other schemes' demanglers take the heap or the
// lock, so their symbols are copied through.
tarvix_status scratch_entry(const char *symbol, unsigned flags, delivery &d, void *scratch, size_t scratch_size,
                            size_t &scratch_needed, tarvix_scheme &scheme)
{
    scheme = TARVIX_SCHEME_NONE;
    if (d.size == 0 && !d.measure)
        return TARVIX_BUFFER_TOO_SMALL;
    if (!symbol || !*symbol)
        return deliver("", TARVIX_NOT_MANGLED, d);
    scheme = scheme_of(symbol, true);
    // A word of the "R" form is a v0 symbol only when it demangles: that
    // takes Rust's demangler, so here it is a plain word.
    if (scheme == TARVIX_SCHEME_RUST && symbol[0] == 'R')
        scheme = TARVIX_SCHEME_NONE;
    if (scheme != TARVIX_SCHEME_ITANIUM && scheme != TARVIX_SCHEME_NONE)
        return deliver(symbol, TARVIX_UNSUPPORTED_SCHEME, d);
    if (scheme == TARVIX_SCHEME_NONE && !(flags & TARVIX_TYPE))
        return deliver(symbol, TARVIX_NOT_MANGLED, d);
    const bool whole_symbol = scheme == TARVIX_SCHEME_ITANIUM;
    const itanium::scratch_options o{whole_symbol, bool(flags & TARVIX_NO_RETURN_TYPE), bool(flags & TARVIX_NO_PARAMS),
                                     bool(flags & TARVIX_SIMPLIFY)};
    const itanium::scratch_run r = itanium::run_on_scratch(symbol, o, d.buf, d.size, scratch, scratch_size);
    scratch_needed = r.bound;
    // A run that ran out of a scratch of the bound's size is past the
    // library's own bounds.
    if (r.ran_out && scratch_size < r.bound)
        return deliver(symbol, TARVIX_SCRATCH_TOO_SMALL, d);
    if (r.fatal_message && !r.ran_out) {
        if (!(flags & TARVIX_QUIET))
            write_fatal_line_signal_safe(r.fatal_message);
        return deliver(symbol, TARVIX_INTERNAL_ERROR, d);
    }
    const tarvix_status st =
        delivered_by(r.result, r.length, symbol, whole_symbol ? TARVIX_REJECTED : TARVIX_NOT_MANGLED, d);
    if (!whole_symbol && d.delivered != TARVIX_NOT_MANGLED)
        scheme = TARVIX_SCHEME_ITANIUM;
    return st;
}

} // namespace

extern "C" TARVIX_EXPORT tarvix_status tarvix_demangle_scratch(const char *symbol, unsigned flags, char *buf,
                                                               size_t size, size_t *needed, void *scratch,
                                                               size_t scratch_size, size_t *scratch_needed,
                                                               tarvix_scheme *scheme)
{
    delivery d{buf, buffer_size(buf, size), needed != nullptr, false, 0, nullptr, TARVIX_NOT_MANGLED};
    size_t scratch_wanted = 0;
    tarvix_scheme read_as;
    const tarvix_status st = scratch_entry(symbol, flags, d, scratch, scratch_size, scratch_wanted, read_as);
    if (needed)
        *needed = d.needed;
    if (scratch_needed)
        *scratch_needed = scratch_wanted;
    if (scheme)
        *scheme = read_as;
    return st;
}
