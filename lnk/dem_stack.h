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
    // thread's stack is asked for once: an object serves one thread.  A
    // call from the frame of the last one has its floor (top is set only
    // where a floor is made from it, and no probe is wanted from then on).
    void start(uintptr_t frame)
    {
        hit = false;
        if (frame == top)
            return;
        start_anew(frame);
    }
    // For calls that may run in a signal handler, which may not ask the
    // thread's stack: the stack is the alternate signal stack when the
    // call runs on one (sigaltstack says), else the fixed bound alone.
    // Asking is a system call: a call takes probe_stack below its first
    // frame without it, and one that would go deeper (passed_probe) is
    // made again after ask_signal_stack.  No symbol of a Linux system's
    // libraries goes that deep.
    void use_signal_stack()
    {
        signal_stack = end_known = true;
        top = 0;
    }
    static const uintptr_t probe_stack = uintptr_t(8) << 10;
    bool passed_probe() const { return probing && hit; }
    void ask_signal_stack();
    // Whether a production whose frame is here would pass the budget.
    bool exceeded(uintptr_t frame) const
    {
        if (frame >= floor)
            return false;
        hit = true;
        return true;
    }

private:
    void start_anew(uintptr_t frame);
    uintptr_t top = 0;       // the first frame of the last call: a call from there has its floor
    uintptr_t floor = 0;     // the lowest frame the call may take (the stack grows down)
    uintptr_t end = 0;       // the lowest address of the thread's stack, or 0
    bool end_known = false;
    bool signal_stack = false;
    bool asked = false;      // the signal stack was asked
    bool probing = false;    // floor is the probe's
    mutable bool hit = false; // a production passed the floor
};

#endif
