// Replaces the global allocation functions of the test binary, the
// library's objects included.  The array forms are replaced too, so that
// a sanitizer's own array forms do not bypass these.
#include "heap_control.h"

#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

thread_local unsigned fail_countdown;
thread_local bool failed;
thread_local long live;
thread_local bool counting;
thread_local size_t counted;
thread_local bool refusing;
thread_local size_t refused;

} // namespace

void count_allocations(bool on)
{
    counting = on;
    if (on)
        counted = 0;
}

size_t allocations_counted() { return counted; }

void refuse_allocations(bool on)
{
    refusing = on;
    if (on)
        refused = 0;
}

size_t allocations_refused() { return refused; }

#if TARVIX_HEAP_WATCHED
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);

namespace {

// Whether this allocation may go ahead: counted, or refused.
bool allowed()
{
    if (counting)
        ++counted;
    if (refusing)
        ++refused;
    return !refusing;
}

thread_local long live_bytes;

// p, a block just made, counted as live.
void *made(void *p)
{
    if (p)
        live_bytes += (long)malloc_usable_size(p);
    return p;
}

} // namespace

extern "C" void *malloc(size_t n) { return allowed() ? made(__libc_malloc(n)) : nullptr; }
extern "C" void *calloc(size_t n, size_t m) { return allowed() ? made(__libc_calloc(n, m)) : nullptr; }
extern "C" void *realloc(void *p, size_t n)
{
    if (!allowed())
        return nullptr;
    const long old = p ? (long)malloc_usable_size(p) : 0;
    void *q = __libc_realloc(p, n);
    // A failed realloc leaves the old block; realloc(p, 0) may free it.
    if (q || (p && n == 0))
        live_bytes -= old;
    return made(q);
}
extern "C" void free(void *p)
{
    if (p)
        live_bytes -= (long)malloc_usable_size(p);
    __libc_free(p);
}

long live_heap_bytes() { return live_bytes; }
#else
long live_heap_bytes() { return 0; }
#endif

void fail_allocation(unsigned n)
{
    fail_countdown = n;
    failed = false;
}

bool allocation_failed() { return failed; }

long live_blocks() { return live; }

void *operator new(std::size_t n)
{
    if (fail_countdown != 0 && --fail_countdown == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    ++live;
    return p;
}

void operator delete(void *p) noexcept
{
    if (!p)
        return;
    --live;
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept { operator delete(p); }

void *operator new[](std::size_t n) { return operator new(n); }

void operator delete[](void *p) noexcept { operator delete(p); }

void operator delete[](void *p, std::size_t) noexcept { operator delete(p); }
