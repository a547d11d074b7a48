// Joining tokens of demangled text: one rule decides whether a blank goes
// between the last byte written and the first byte of the next token.
#ifndef TARVIX_DEM_SPACING_H
#define TARVIX_DEM_SPACING_H

#include "lcstring.h"

#include <cstdint>

void append_space(char q, __lcstring &out);
void spacing(const char *s, __lcstring &out);
void spacing(const __lcstring &s, __lcstring &out);
void print_cardinal(uint64_t value, __lcstring &out, bool with_spacing);
bool is_simple_ident(const char *s);

#endif
