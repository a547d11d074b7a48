#include "dem_lib_cfront.h"

static dem_fatal_func cfront_fatal;

void __dem_init_cfront(dem_fatal_func hook) { cfront_fatal = hook; }
