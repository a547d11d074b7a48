// The gnu3 demangler class.
#ifndef TARVIX_DEM_LIB_GNU3_H
#define TARVIX_DEM_LIB_GNU3_H

#include "dem_lib_cplus.h"
#include "lcstring.h"

class __gnu3_lib_demangler {
public:
    explicit __gnu3_lib_demangler(dem_fatal_func hook) : fatal(hook) {}
    bool no_return_type = false;
    DEM_ERROR full_demangle(const char *symbol, __lcstring &out);

private:
    dem_fatal_func fatal;
};

#endif
