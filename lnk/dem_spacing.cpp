// The blank rule: a blank goes between two tokens exactly when the last
// byte written and the next token's first byte would otherwise fuse into
// another token (two identifiers, "> >", "- >", "/ *" and the like); "$"
// counts as a letter, as in the names compilers give unnamed entities ("$_0").
#include "dem_spacing.h"

namespace {

struct blank_rule {
    const char *after;  // last bytes written
    const char *before; // first bytes of the next token that want a blank
};

#define ALNUM "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"

constexpr blank_rule blank_rules[] = {
    {ALNUM, ALNUM "_#$"},
    {"_#$", ALNUM},
    {"*", "="},
    {"/", "/*="},
    {"%", "=>:"},
    {":", ">"},
    {"+", "+="},
    {"-", "->="},
    {"<", "<=%:"},
    {">", ">="},
    {"=", "="},
    {"&", "&="},
    {"|", "|="},
    {"^", "="},
};

// blank_table[p][q] is true when a blank goes between p and q.
struct blank_table_t {
    bool cell[256][256];
    constexpr blank_table_t() : cell()
    {
        for (const blank_rule &r : blank_rules)
            for (const char *p = r.after; *p; ++p)
                for (const char *q = r.before; *q; ++q)
                    cell[(unsigned char)*p][(unsigned char)*q] = true;
    }
};

#undef ALNUM

constexpr blank_table_t blank_table;

} // namespace

const bool (&blank_after)[256][256] = blank_table.cell;

void spacing(const char *s, __lcstring &out)
{
    if (!*s)
        return;
    append_space(*s, out);
    out.append(s);
}


size_t decimal_digits(uint64_t value, char (&digits)[max_decimal_digits + 1])
{
    char reversed[max_decimal_digits];
    size_t n = 0;
    do {
        reversed[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    for (size_t i = 0; i < n; ++i)
        digits[i] = reversed[n - 1 - i];
    digits[n] = '\0';
    return n;
}

void print_cardinal(uint64_t value, __lcstring &out, bool with_spacing)
{
    char digits[max_decimal_digits + 1];
    decimal_digits(value, digits);
    if (with_spacing)
        spacing(digits, out);
    else
        out.append(digits);
}

bool is_simple_ident(const char *s)
{
    for (; *s; ++s)
        if (!is_ident_char(*s))
            return false;
    return true;
}
