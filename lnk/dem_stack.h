// The stack one demangling call may take: a fixed bound below the call's
// first frame, or, on a thread whose stack ends sooner, what is left of it
// but a margin for the frames that run past the last check.  Both
// class-based demanglers check it at every recursive production, so that
// no symbol overflows the caller's stack, whatever its nesting.
#ifndef TARVIX_DEM_STACK_H
#define TARVIX_DEM_STACK_H

#include <cstdint>

class dem_stack_budget {
public:
    // The bound of a plain build; a sanitized build's frames are larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static const uintptr_t max_stack = uintptr_t(7680) << 10;
#else
    static const uintptr_t max_stack = uintptr_t(960) << 10;
#endif

    // At the start of a call, from its first frame.  The end of the
    // thread's stack is asked for once: an object serves one thread.
    void start(uintptr_t frame);
    // The lowest address of the stack the calls run on (0: not known, the
    // fixed bound alone), given instead of asked for: a signal handler may
    // not ask.
    void know_end(uintptr_t stack_end)
    {
        end = stack_end;
        end_known = true;
    }
    // Whether a production whose frame is here would pass the budget.
    bool exceeded(uintptr_t frame) const { return frame < floor; }

private:
    uintptr_t floor = 0;     // the lowest frame the call may take (the stack grows down)
    uintptr_t end = 0;       // the lowest address of the thread's stack, or 0
    bool end_known = false;
};

#endif
