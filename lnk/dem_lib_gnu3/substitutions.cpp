// Substitutions, the standard abbreviations, and the number readers.
#include "gnu3_private.h"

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
    report_unrecognized_character(__FILE__, __LINE__);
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
        report_syntax_error(__FILE__, __LINE__);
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
        report_unrecognized_character(__FILE__, __LINE__);
    return v + 2;
}

// <non-negative decimal integer> ::= <decimal digit>*   (none reads as 0)
uint64_t __gnu3_lib_demangler::eval_cardinal() { return eval_cardinal(cursor); }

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

// <float> ::= 8 lower-case hexadecimal digits, the bits of a float
void __gnu3_lib_demangler::parse_float(__lcstring &out)
{
    uint32_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        char c = *cursor;
        unsigned d;
        if (is_digit(c))
            d = (unsigned)(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = (unsigned)(c - 'a' + 10);
        else {
            report_syntax_error(__FILE__, __LINE__);
            return;
        }
        bits = bits << 4 | d;
        ++cursor;
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    char text[512];
    std::snprintf(text, sizeof text, "%ff", (double)f);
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
        report_syntax_error(__FILE__, __LINE__);
        return;
    }
    const char *start = cursor;
    bool other = false;
    for (uint64_t i = 0; i < n; ++i, ++cursor) {
        unsigned k = name_bytes.cls[(unsigned char)*cursor];
        if (k == NAME_IDENT)
            continue;
        if (k == NAME_STOP) {
            if (other)
                report_questionable(__FILE__, __LINE__);
            out.append_bytes(start, (unsigned)(cursor - start));
            report_syntax_error(__FILE__, __LINE__);
            return;
        }
        other = true;
    }
    if (other)
        report_questionable(__FILE__, __LINE__);
    out.append_bytes(start, (unsigned)(cursor - start));
}
