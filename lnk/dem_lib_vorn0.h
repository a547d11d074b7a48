// The vorn0 demangler: a parser that builds records in a fixed arena and
// a printer that writes them into the caller's buffer.
#ifndef TARVIX_DEM_LIB_VORN0_H
#define TARVIX_DEM_LIB_VORN0_H

#include "dem_error.h"

class parts_recorder;

extern dem_fatal_func __dem_fatal;

// 0 when the symbol parsed, non-zero when it was rejected.
int __dem_parse_vorn0(const char *symbol);
// Prints the last parse into buf: 0, or -1 when the text did not fit.
// no_params leaves out the parameter list of the top-level name and the
// qualifiers after it; parts, when not null, receives the marks of the
// top-level name's parts.
int __dem_print_vorn0(char *buf, int size, bool no_params = false, parts_recorder *parts = nullptr);
// The length of the text the last parse prints, or -1 when it is
// limit - 1 bytes or longer.
int __dem_measure_vorn0(int limit, bool no_params);

#endif
