/* libtarvix: turns the mangled link names of C++ entities back into
 * readable declarations.
 *
 * Buffer contract of both calls: the text (demangled, or the symbol copied
 * through) is written into buf, at most size - 1 bytes followed by a NUL.
 * A text of size bytes or more is cut to size - 1 bytes and the call
 * returns TARVIX_TOO_SMALL.  A null buf or a size of 0 writes nothing and
 * returns TARVIX_TOO_SMALL.  A fatal internal error writes one line on
 * standard error; the symbol is then copied as a rejected one is
 * (TARVIX_COPIED, or TARVIX_TOO_SMALL and its cut copy).  Both calls are
 * safe to make from many threads at once; neither is async-signal-safe.
 */
#ifndef TARVIX_H
#define TARVIX_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
enum {
    TARVIX_TOO_SMALL = -1, /* null buffer, size 0, or the text did not fit */
    TARVIX_OK = 0,         /* demangled; or not mangled, without "__", copied */
    TARVIX_COPIED = 1      /* looked mangled but was copied through unchanged
                              (also after a fatal internal error), or null or
                              empty symbol */
};

/* Demangles sym into buf; functions print with their return types. */
int cplus_demangle(const char *sym, char *buf, size_t size);

/* The same, but the return types of functions are left out. */
int cplus_demangle_noret(const char *sym, char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
