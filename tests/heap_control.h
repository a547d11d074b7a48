// The test binary's own operator new and delete, which count the blocks
// each thread holds and fail one allocation on demand; and, in a plain
// build, its own malloc, calloc and realloc, which count or refuse the
// allocations of a thread.
#ifndef TARVIX_HEAP_CONTROL_H
#define TARVIX_HEAP_CONTROL_H

#include <cstddef>

// The n-th allocation this thread makes from now on throws
// std::bad_alloc; 0 makes none fail.
void fail_allocation(unsigned n);
// Whether the failure asked for has happened; it disarms once it has.
bool allocation_failed();
// Blocks allocated by this thread and not yet freed by it.
long live_blocks();

// A sanitizer's runtime owns malloc: the C library's allocations are
// watched only in a plain build.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TARVIX_HEAP_WATCHED 1
#else
#define TARVIX_HEAP_WATCHED 0
#endif

// Bytes of the C library's blocks (their usable sizes) this thread
// allocated and did not free; read in a plain build only.
long live_heap_bytes();

// This thread's malloc, calloc and realloc calls are counted from
// count_allocations(true) on (the count starting at 0) until
// count_allocations(false).
void count_allocations(bool on);
size_t allocations_counted();
// While refused, each of them fails, and is counted as refused.
void refuse_allocations(bool on);
size_t allocations_refused();

#endif
