#include "dem_lib_vorn1.h"

DEM_ERROR __vorn1_lib_demangler::full_demangle(const char *, __lcstring &) { return DEM_SYNTAX_ERROR; }
