/*
 * Refuses every symbol without writing output, so the dispatcher delivers the symbol itself.
 */
#include "dem_lib_gnu3.h"

DEM_ERROR __gnu3_lib_demangler::full_demangle(const char *, __lcstring &) { return DEM_SYNTAX_ERROR; }
