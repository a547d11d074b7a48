// The test binary's own operator new and delete, which count the blocks
// each thread holds and fail one allocation on demand.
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

#endif
