// Replaces the global allocation functions of the test binary, the
// library's objects included.  The array forms are replaced too, so that
// a sanitizer's own array forms do not bypass these.
#include "heap_control.h"

#include <cstdlib>
#include <new>

namespace {

thread_local unsigned fail_countdown;
thread_local bool failed;
thread_local long live;

} // namespace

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
