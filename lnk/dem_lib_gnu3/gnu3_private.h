// Shared by the files of the gnu3 demangler: the builtin records, the
// marker bytes of template parameters and packs, and the nesting guard.
#ifndef TARVIX_GNU3_PRIVATE_H
#define TARVIX_GNU3_PRIVATE_H

#include "dem_lib_gnu3.h"
#include "dem_spacing.h"

#include <cstring>

namespace gnu3 {

// Indices of the builtin records, in the order of their table.
enum builtin_index {
    B_BOOL, B_CHAR, B_DOUBLE, B_FLOAT, B_SHORT, B_INT, B_LONG, B_VOID, B_WCHAR_T, B_LONG_LONG,
    B_UCHAR, B_LONG_DOUBLE, B_USHORT, B_UINT, B_ULONG, B_SCHAR, B_ULONG_LONG, B_INT128,
    B_UINT128, B_FLOAT128, B_DECIMAL64, B_DECIMAL128, B_DECIMAL32, B_HALF, B_CHAR32_T,
    B_CHAR16_T, B_AUTO, B_NULLPTR_T, B_ELLIPSIS, B_CHAR8_T, B_DECLTYPE_AUTO, B_BFLOAT16, B_COUNT
};

extern const char *const builtin_texts[B_COUNT];

// The cv-qualifier codes, the flag each sets and the word it prints, in
// the order the words follow a function's parameters.
struct cv_qualifier {
    char code;
    bool __gnu3_lib_demangler::type_qualifiers_t::*flag;
    const char *word;
};

extern const cv_qualifier cv_qualifiers[3];

// The row of a cv-qualifier code, or null.
inline const cv_qualifier *find_cv_qualifier(char code)
{
    for (const cv_qualifier &q : cv_qualifiers)
        if (q.code == code)
            return &q;
    return nullptr;
}

// Whether out ends with a cv-qualifier word.
inline bool ends_with_cv_word(const __lcstring &out)
{
    for (const cv_qualifier &q : cv_qualifiers) {
        const unsigned n = (unsigned)std::strlen(q.word);
        if (out.length >= n && std::memcmp(out.text + out.length - n, q.word, n) == 0 &&
            (out.length == n || !is_ident_char(out.text[out.length - n - 1])))
            return true;
    }
    return false;
}

// The blank before a token that begins with next: the blank rule, and
// one between a cv-qualifier word and "(" too ("const (anonymous
// namespace)::X", which would else read as a call).
inline void join_space(char next, __lcstring &out)
{
    if (next == '(' && ends_with_cv_word(out))
        out.append(' ');
    else
        append_space(next, out);
}

// s appended to out, joined by join_space.
inline void join_text(const __lcstring &s, __lcstring &out)
{
    if (s.length == 0)
        return;
    join_space(s.text[0], out);
    out.append_bytes(s.text, s.length);
}

// Marker bytes inside type text; none may reach the caller.
const char FWD_MARK = '\x01';   // forward reference: 0x01 index _
const char PARAM_MARK = '\x02'; // template parameter: 0x02 number _
const char PACK_SEP = '\x03';   // between the elements of a pack

// Whether s is, or begins with, the literal text.
template <size_t N>
inline bool equals(const __lcstring &s, const char (&literal)[N])
{
    return s.length == N - 1 && std::memcmp(s.text, literal, N - 1) == 0;
}
template <size_t N>
inline bool starts_with(const __lcstring &s, const char (&literal)[N])
{
    return s.length >= N - 1 && std::memcmp(s.text, literal, N - 1) == 0;
}

inline bool has_byte(const __lcstring &s, char c) { return std::memchr(s.text, c, s.length) != nullptr; }
inline bool has_marker(const __lcstring &s)
{
    // Eight bytes at a time: a byte below 4 sets its high bit in the
    // difference (the text holds no NUL), then byte by byte.
    const uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    unsigned i = 0;
    for (; i + 8 <= s.length; i += 8) {
        uint64_t w;
        std::memcpy(&w, s.text + i, 8);
        if ((w - 4 * ones) & ~w & highs)
            break;
    }
    for (; i < s.length; ++i)
        if (s.text[i] >= 1 && s.text[i] <= 3)
            return true;
    return false;
}

// A substitution candidate that is a module name ("@m"), which only a
// name that follows it may take.
inline bool is_module(const __gnu3_lib_demangler::type_info *t) { return t->base.text[0] == '@'; }

void replace_pack_args_separator(const char *text, __lcstring &out);

// The binary layout of a floating-point literal's type: its hexadecimal
// digits, exponent and fraction widths, whether the fraction holds the
// integer bit (x87 extended), and the suffix its value prints with.
struct float_format {
    const char *code; // the type's code
    unsigned digits;
    unsigned exponent_bits;
    unsigned fraction_bits;
    bool explicit_integer_bit;
    const char *suffix;
};

// The format of the floating-point type whose code starts at p, or null.
const float_format *float_format_at(dem_cursor p);

} // namespace gnu3

// Counts open recursive productions; past the bound, or past the stack
// the parse may take, the input is refused.  A production that keeps more
// scratch text on the stack counts more.
class __gnu3_lib_demangler::depth_guard {
public:
    depth_guard(__gnu3_lib_demangler &d, unsigned w) : dem(d), weight(w)
    {
        dem.nesting += weight;
        ok = dem.nesting <= max_nesting && !dem.stack.exceeded((uintptr_t)__builtin_frame_address(0));
        if (!ok)
            dem.report_too_hard();
    }
    ~depth_guard() { dem.nesting -= weight; }
    bool ok;

private:
    __gnu3_lib_demangler &dem;
    unsigned weight;
};

// Weights of the productions that guard their depth.
const unsigned ENCODING_WEIGHT = 2;
const unsigned NAME_WEIGHT = 2;
const unsigned TYPE_WEIGHT = 1;
const unsigned ARGUMENT_WEIGHT = 1;
const unsigned EXPRESSION_WEIGHT = 1;

#endif
