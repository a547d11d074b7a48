// Joining tokens of demangled text: one rule decides whether a blank goes
// between the last byte written and the first byte of the next token.
#ifndef TARVIX_DEM_SPACING_H
#define TARVIX_DEM_SPACING_H

#include "lcstring.h"

#include <cstdint>

// Byte classes of mangled and demangled text: ASCII only; bytes 0x80 and
// above are none of them.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_letter(char c) { return is_lower(c) || is_upper(c); }
// A letter, a digit or "_": a byte of a plain identifier.
constexpr bool is_ident_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// blank_after[p][q] is true when a blank goes between the byte p just
// written and the byte q that comes next.
extern const bool (&blank_after)[256][256];

inline void append_space(char q, __lcstring &out)
{
    if (out.length != 0 && blank_after[(unsigned char)out.text[out.length - 1]][(unsigned char)q])
        out.append(' ');
}

void spacing(const char *s, __lcstring &out);

inline void spacing(const __lcstring &s, __lcstring &out)
{
    if (s.length == 0)
        return;
    append_space(s.text[0], out);
    out.append_bytes(s.text, s.length);
}
// The decimal digits of value into digits, NUL-terminated; their count.
// No C library call: the call for a signal handler prints numbers too.
constexpr size_t max_decimal_digits = 20; // of 2^64 - 1
size_t decimal_digits(uint64_t value, char (&digits)[max_decimal_digits + 1]);
void print_cardinal(uint64_t value, __lcstring &out, bool with_spacing);
bool is_simple_ident(const char *s);

#endif
