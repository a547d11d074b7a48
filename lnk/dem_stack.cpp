// The stack budget of one demangling call.
#include "dem_stack.h"

#include <pthread.h>
#include <signal.h>

void dem_stack_budget::start_anew(uintptr_t frame)
{
    probing = signal_stack && !asked;
    if (probing) {
        floor = frame > probe_stack ? frame - probe_stack : 0;
        return;
    }
    top = frame;
    if (!end_known) {
        // Set before the query, so a failed one is not repeated: end stays 0 and max_stack alone
        // bounds the call.
        end_known = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void *low;
            size_t size;
            if (pthread_attr_getstack(&attr, &low, &size) == 0)
                end = (uintptr_t)low;
            pthread_attr_destroy(&attr);
        }
    }
    const uintptr_t margin = 64 << 10;
    uintptr_t limit = max_stack;
    if (end && top > end) {
        uintptr_t left = top - end;
        // With 500 KiB left the limit is 436 KiB; with 64 KiB or less it is 0, and the floor is
        // the first frame itself.
        limit = left > margin ? left - margin : 0;
        if (limit > max_stack)
            limit = max_stack;
    }
    floor = top > limit ? top - limit : 0;
}

void dem_stack_budget::ask_signal_stack()
{
    stack_t ss;
    // Off the alternate stack, or when the call fails, end is 0 and start_anew falls back to
    // max_stack.
    end = sigaltstack(nullptr, &ss) == 0 && (ss.ss_flags & SS_ONSTACK) ? (uintptr_t)ss.ss_sp : 0;
    asked = true;
    top = 0; // the floor is made anew with this end

}
