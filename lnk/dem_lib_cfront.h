// The cfront demangler, reached by a direct call only.
#ifndef TARVIX_DEM_LIB_CFRONT_H
#define TARVIX_DEM_LIB_CFRONT_H

#include "dem_lib_cplus.h"

void __dem_init_cfront(dem_fatal_func hook);

#endif
