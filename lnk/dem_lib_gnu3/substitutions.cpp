// Substitutions, the standard abbreviations, and the number readers.
#include "gnu3_private.h"

#include <cmath>
#include <cstdio>

using namespace gnu3;

namespace {

struct abbreviation {
    char code;
    const char *text;
    bool is_std; // the caller prints "std::" in front
};

const abbreviation abbreviations[] = {
    {'t', "std", false},
    {'a', "allocator", true},
    {'b', "basic_string", true},
    {'s', "basic_string<char, std::char_traits<char>, std::allocator<char> >", true},
    {'i', "basic_istream<char, std::char_traits<char> >", true},
    {'o', "basic_ostream<char, std::char_traits<char> >", true},
    {'d', "basic_iostream<char, std::char_traits<char> >", true},
};

} // namespace

// <substitution> ::= S_ | S <seq-id> _ | St | Sa | Sb | Ss | Si | So | Sd   (the S already read)
//                ::= <abbreviation> <abi-tags>   (a candidate)
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_substitution(bool &is_std)
{
    is_std = false;
    char c = *cursor;
    if (c == '_' || is_digit(c) || (c >= 'A' && c <= 'Z')) {
        type_info *t = lookup_type(eval_seqid() - 1);
        return t ? t : builtin(B_VOID);
    }
    type_info *t = allocate_temp_type(FORM_PLAIN);
    for (const abbreviation &a : abbreviations)
        if (a.code == c) {
            ++cursor;
            t->base = a.text;
            is_std = a.is_std;
            if (*cursor == 'B') {
                while (*cursor == 'B' && !error)
                    parse_abi_tag(t->base);
                arena_text whole(texts, is_std ? "std::" : "");
                whole.append(t->base);
                enter_candidate(whole);
            }
            return t;
        }
    report_unrecognized_character();
    if (c)
        ++cursor;
    return t;
}

// <substitution> ::= S_ | S <seq-id> _ | St | Sa | Sb | Ss | Si | So | Sd   (the S already read)
// As a type: an abbreviation of std gets its "std::"; a module is none.
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_substitution()
{
    bool is_std;
    type_info *t = parse_substitution(is_std);
    if (is_module(t)) {
        report_syntax_error();
        return builtin(B_VOID);
    }
    if (is_std)
        t->base.prepend("std::");
    return t;
}

// <seq-id> ::= [0-9A-Z]+ _   (base 36; S_ is 1, S0_ is 2)
uint64_t __gnu3_lib_demangler::eval_seqid()
{
    if (*cursor == '_') {
        ++cursor;
        return 1;
    }
    uint64_t v = 0;
    for (;;) {
        char c = *cursor;
        if (is_digit(c))
            v = v * 36 + (uint64_t)(c - '0');
        else if (c >= 'A' && c <= 'Z')
            v = v * 36 + (uint64_t)(c - 'A' + 10);
        else
            break;
        ++cursor;
    }
    if (*cursor == '_')
        ++cursor;
    else
        report_unrecognized_character();
    return v + 2;
}

// <non-negative decimal integer> ::= <decimal digit>*   (none reads as 0)
uint64_t __gnu3_lib_demangler::eval_cardinal()
{
    const char *p = cursor.at();
    const uint64_t v = eval_cardinal(p);
    cursor = p;
    return v;
}

// <non-negative decimal integer> ::= <decimal digit>*   at p; wraps modulo 2^64
uint64_t __gnu3_lib_demangler::eval_cardinal(const char *&p)
{
    uint64_t v = 0;
    while (is_digit(*p))
        v = v * 10 + (uint64_t)(*p++ - '0');
    return v;
}

// <non-negative decimal integer> ::= <decimal digit>*   printed
void __gnu3_lib_demangler::parse_cardinal(__lcstring &out, bool with_spacing)
{
    print_cardinal(eval_cardinal(), out, with_spacing);
}

// <number> ::= [n] <non-negative decimal integer>
void __gnu3_lib_demangler::parse_number(__lcstring &out)
{
    if (*cursor == 'n') {
        out.append('-');
        ++cursor;
    }
    parse_cardinal(out, true);
}

namespace {

// Bits [pos, pos + len) of the 128-bit value hi:lo, len at most 64.
uint64_t bit_field(uint64_t hi, uint64_t lo, unsigned pos, unsigned len)
{
    uint64_t v = pos >= 64 ? hi >> (pos - 64) : (lo >> pos) | (pos ? hi << (64 - pos) : 0);
    return len >= 64 ? v : v & ((uint64_t(1) << len) - 1);
}

// x87 extended values may come padded to 96 or 128 bits with zeros in front.
const unsigned padded_digits[] = {24, 32};

} // namespace

// <float> ::= <lower-case hexadecimal digits>   the bits of the value, the
// most significant first, as many as the type's format has
void __gnu3_lib_demangler::parse_float(const float_format &format, __lcstring &out)
{
    unsigned n = 0;
    for (dem_cursor p = cursor; n <= 32 && (is_digit(*p) || (*p >= 'a' && *p <= 'f')); ++p)
        ++n;
    unsigned pad = 0;
    if (format.explicit_integer_bit)
        for (unsigned w : padded_digits)
            if (n == w)
                pad = w - format.digits;
    for (unsigned i = 0; i < pad; ++i)
        if (cursor.peek(i) != '0')
            pad = 0;
    if (n != format.digits + pad) {
        report_syntax_error();
        return;
    }
    cursor += pad;
    uint64_t hi = 0, lo = 0;
    for (unsigned i = 0; i < format.digits; ++i, ++cursor) {
        char c = *cursor;
        unsigned d = is_digit(c) ? (unsigned)(c - '0') : (unsigned)(c - 'a' + 10);
        hi = hi << 4 | lo >> 60;
        lo = lo << 4 | d;
    }
    const unsigned f = format.fraction_bits, e_bits = format.exponent_bits;
    const uint64_t exponent = bit_field(hi, lo, f, e_bits);
    const bool negative = bit_field(hi, lo, f + e_bits, 1) != 0;
    const uint64_t frac_lo = bit_field(hi, lo, 0, f < 64 ? f : 64);
    const uint64_t frac_hi = f > 64 ? bit_field(hi, lo, 64, f - 64) : 0;
    // the fraction's bits below the binary point
    const unsigned point = format.explicit_integer_bit ? f - 1 : f;
    const long bias = (1L << (e_bits - 1)) - 1;
    long double mantissa = std::ldexp((long double)frac_hi, 64) + (long double)frac_lo;
    long double v;
    if (exponent == (uint64_t(1) << e_bits) - 1) {
        const bool empty = format.explicit_integer_bit
                               ? bit_field(hi, lo, 0, point) == 0
                               : frac_lo == 0 && frac_hi == 0;
        v = empty ? HUGE_VALL : std::nanl("");
    } else if (exponent == 0) {
        v = std::ldexp(mantissa, (int)(1 - bias - (long)point));
    } else {
        if (!format.explicit_integer_bit)
            mantissa += std::ldexp((long double)1, (int)point);
        v = std::ldexp(mantissa, (int)((long)exponent - bias - (long)point));
    }
    if (negative)
        v = -v;
    // the largest finite value of the widest format has 4,933 digits
    char text[4960];
    if (e_bits <= 11 && point <= 52)
        std::snprintf(text, sizeof text, "%f%s", (double)v, format.suffix);
    else
        std::snprintf(text, sizeof text, "%Lf%s", v, format.suffix);
    out.append(text);
}

namespace {

// The bytes of a source name: those of a plain identifier, those that make
// it questionable, and the end of the input or a marker byte of this
// demangler's own, which no name can hold.
enum name_byte { NAME_IDENT, NAME_OTHER, NAME_STOP };

struct name_byte_table_t {
    unsigned char cls[256];
    constexpr name_byte_table_t() : cls()
    {
        for (unsigned c = 0; c < 256; ++c)
            cls[c] = c <= 3 ? NAME_STOP : is_ident_char((char)c) ? NAME_IDENT : NAME_OTHER;
    }
};

constexpr name_byte_table_t name_bytes;

} // namespace

// <source-name> ::= <positive length number> <identifier>
void __gnu3_lib_demangler::parse_qstring(bool, __lcstring &out)
{
    uint64_t n = eval_cardinal();
    if (error)
        return;
    if (n == 0) {
        report_syntax_error();
        return;
    }
    const char *start = cursor.at();
    bool other = false;
    for (uint64_t i = 0; i < n; ++i, ++cursor) {
        unsigned k = name_bytes.cls[(unsigned char)*cursor];
        if (k == NAME_IDENT)
            continue;
        if (k == NAME_STOP) {
            if (other)
                report_questionable();
            out.append_bytes(start, (unsigned)(cursor.at() - start));
            report_syntax_error();
            return;
        }
        other = true;
    }
    if (other)
        report_questionable();
    out.append_bytes(start, (unsigned)(cursor.at() - start));
}
