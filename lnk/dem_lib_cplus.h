// The dispatcher's own declarations, beside the shared vocabulary of
// dem_error.h that the scheme demanglers include.
#ifndef TARVIX_DEM_LIB_CPLUS_H
#define TARVIX_DEM_LIB_CPLUS_H

#include "dem_error.h"
#include "tarvix.h"

// Frees the demanglers this thread keeps between calls; the next call
// makes them anew.
void dem_release_thread_state();

// tarvix_demangle for a word of text: *needed and *scheme as there (scheme
// may be null), and in *read the
// bytes of word that its scheme read as one link name.  That is the whole
// word for every scheme but vorn1, whose exports read a name entity and
// ignore what follows it ("__1cDfoo_XYZ" is "foo"), and whose literals,
// types and expressions name nothing ("__1b" is "false"): there it is
// where the name entity ended, or 0.
tarvix_status dem_demangle_word(const char *word, char *buf, size_t size, unsigned flags, size_t *needed,
                                tarvix_scheme *scheme, size_t *read);

// tarvix_demangle_alloc for a word of text, with *scheme and *read as above.
char *dem_demangle_word_alloc(const char *word, unsigned flags, tarvix_scheme *scheme, size_t *read);

#endif
