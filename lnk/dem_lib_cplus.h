// The dispatcher's own declarations, beside the shared vocabulary of
// dem_error.h that the scheme demanglers include.
#ifndef TARVIX_DEM_LIB_CPLUS_H
#define TARVIX_DEM_LIB_CPLUS_H

#include "dem_error.h"

// Frees the demanglers this thread keeps between calls; the next call
// makes them anew.
void dem_release_thread_state();

#endif
