// Types: every type code into a record of three texts, the substitution
// candidates they make, and the printing of a record.
#include "gnu3_private.h"

using namespace gnu3;

namespace {

struct builtin_code {
    const char *code;
    builtin_index index;
};

constexpr builtin_code builtin_codes[] = {
    {"v", B_VOID},        {"w", B_WCHAR_T},     {"b", B_BOOL},          {"c", B_CHAR},
    {"a", B_SCHAR},       {"h", B_UCHAR},       {"s", B_SHORT},         {"t", B_USHORT},
    {"i", B_INT},         {"j", B_UINT},        {"l", B_LONG},          {"m", B_ULONG},
    {"x", B_LONG_LONG},   {"y", B_ULONG_LONG},  {"n", B_INT128},        {"o", B_UINT128},
    {"f", B_FLOAT},       {"d", B_DOUBLE},      {"e", B_LONG_DOUBLE},   {"g", B_FLOAT128},
    {"z", B_ELLIPSIS},    {"Dd", B_DECIMAL64},  {"De", B_DECIMAL128},   {"Df", B_DECIMAL32},
    {"Dh", B_HALF},       {"Di", B_CHAR32_T},   {"Ds", B_CHAR16_T},     {"Da", B_AUTO},
    {"Dn", B_NULLPTR_T},  {"Du", B_CHAR8_T},    {"Dc", B_DECLTYPE_AUTO},
};

// The rows of builtin_codes by their letters: row + 1 for a one-letter
// code at [0][c], for a D code at [1][c]; 0 where there is none.
struct builtin_index_t {
    unsigned char row[2][256];
    constexpr builtin_index_t() : row()
    {
        for (unsigned i = 0; i < sizeof builtin_codes / sizeof builtin_codes[0]; ++i) {
            const char *c = builtin_codes[i].code;
            if (c[1])
                row[1][(unsigned char)c[1]] = (unsigned char)(i + 1);
            else
                row[0][(unsigned char)c[0]] = (unsigned char)(i + 1);
        }
    }
};

constexpr builtin_index_t builtin_index_of;

// The builtin code at p, or null.
const builtin_code *find_builtin(dem_cursor p)
{
    unsigned r = *p == 'D' ? builtin_index_of.row[1][(unsigned char)p.peek(1)]
                           : builtin_index_of.row[0][(unsigned char)*p];
    return r ? &builtin_codes[r - 1] : nullptr;
}

// The qualifier words that a text already carries at its top level: the
// leading words of a plain type's base, the trailing words of a
// declarator after its last '*', '&' or ')'.
// The declarator codes: the symbol each writes and the form it gives.
struct declarator_code {
    char code;
    const char *symbol;
    __gnu3_lib_demangler::decl_form_t form;
};

const declarator_code declarator_codes[] = {
    {'P', "*", __gnu3_lib_demangler::FORM_POINTER},
    {'R', "&", __gnu3_lib_demangler::FORM_REFERENCE},
    {'O', "&&", __gnu3_lib_demangler::FORM_REFERENCE}};

// The row of P, R or O.
const declarator_code &find_declarator(char code)
{
    for (const declarator_code &d : declarator_codes)
        if (d.code == code)
            return d;
    return declarator_codes[2];
}

bool is_cv_word(const char *s, size_t len)
{
    for (const cv_qualifier &cv : cv_qualifiers)
        if (std::strlen(cv.word) == len && std::strncmp(s, cv.word, len) == 0)
            return true;
    return false;
}

bool has_leading_word(const char *s, const char *q)
{
    size_t n = std::strlen(q);
    while (*s) {
        const char *end = std::strchr(s, ' ');
        if (!end)
            return false; // the last word is the type's own name
        size_t len = (size_t)(end - s);
        if (len == n && std::strncmp(s, q, n) == 0)
            return true;
        if (!is_cv_word(s, len))
            return false;
        s = end + 1;
    }
    return false;
}

bool has_trailing_word(const __lcstring &s, const char *q)
{
    const char *start = s.text;
    for (const char *p = s.text; *p; ++p)
        if (*p == '*' || *p == '&' || *p == ')')
            start = p + 1;
    size_t n = std::strlen(q);
    const char *p = start;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char *end = p;
        while (*end && *end != ' ')
            ++end;
        if ((size_t)(end - p) == n && std::strncmp(p, q, n) == 0)
            return true;
        p = end;
    }
    return false;
}

const __gnu3_lib_demangler::type_qualifiers_t no_qualifiers;

// Whether Dx or an exception clause, in front of a function
// type, starts at p.
bool is_at_function_clause(dem_cursor p)
{
    const char c = p.peek(1);
    return *p == 'D' && (c == 'x' || c == 'o' || c == 'O' || c == 'w');
}

} // namespace

// <type> ::= <builtin-type> | <qualified-type> | <function-type> | <class-enum-type> | ...
// A syntax error when there is none.
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_subtype()
{
    bool close = false;
    type_info *t = parse_subtype_intrnl(close);
    if (!t)
        report_syntax_error();
    return t;
}

// <CV-qualifiers> ::= [r] [V] [K]   (any order and number here)
void __gnu3_lib_demangler::parse_cv_qualifiers(type_qualifiers_t &q)
{
    q = type_qualifiers_t();
    while (const cv_qualifier *cv = find_cv_qualifier(*cursor)) {
        q.*cv->flag = true;
        ++cursor;
    }
}

// <ref-qualifier> ::= R | O
void __gnu3_lib_demangler::parse_ref_qualifiers(type_qualifiers_t &q)
{
    if (*cursor == 'O') {
        ++cursor;
        q.is_rvalue_ref = true;
    } else if (*cursor == 'R') {
        ++cursor;
        q.is_lvalue_ref = true;
    }
}

// P, R or O applied to t, into a new record (a candidate, or a scratch
// one).  The declarator goes in parentheses around a function or an
// array; a reference to a template argument that is a reference
// collapses.
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::apply_declarator(const type_info *t, char code,
                                                                      bool candidate)
{
    decl_form_t form = code == 'P' || t->form != FORM_REFERENCE || !t->from_param
                           ? find_declarator(code).form
                           : t->form;
    type_info *r = candidate ? allocate_type(form) : allocate_temp_type(form);
    build_declarator(t, code, r);
    return r;
}

void __gnu3_lib_demangler::build_declarator(const type_info *t, char code, type_info *r)
{
    if (!charge((uint64_t)t->base.length + t->decl_prefix.length + t->decl_suffix.length))
        return;
    if (code != 'P' && t->form == FORM_REFERENCE && t->from_param) {
        r->copy_from(*t);
        const char *last = std::strrchr(r->decl_prefix.text, '&');
        if (code == 'R' && last && last > r->decl_prefix.text && last[-1] == '&') {
            arena_text rest(texts, last + 1);
            r->decl_prefix.truncate((unsigned)(last - r->decl_prefix.text));
            r->decl_prefix.append(rest);
        }
    } else {
        const declarator_code &d = find_declarator(code);
        const char *symbol = d.symbol;
        r->reset(d.form);
        r->base.share(t->base);
        r->decl_prefix = t->decl_prefix;
        if (t->is_array || (t->form >= FORM_REFERENCE && code != 'P')) {
            r->decl_prefix.append('(');
            r->decl_prefix.append(symbol);
            r->decl_suffix = ")";
            r->decl_suffix.append(t->decl_suffix);
        } else if (t->form >= FORM_REFERENCE) {
            r->decl_prefix.append(" (*");
            r->decl_suffix = ")";
            r->decl_suffix.append(t->decl_suffix);
        } else {
            r->decl_prefix.append(symbol);
            r->decl_suffix.share(t->decl_suffix);
        }
        r->first_elem = t->first_elem;
        r->trail.share(t->trail);
        r->trail_valid = t->trail_valid;
    }
    if (r->trail_valid)
        r->trail.append(code);
}

// [Dx] [<exception-clause>]   in front of a function type's F
// <exception-clause> ::= Do | DO <expression> E | Dw <type>+ E
// Their words, in the base of a scratch record.  Out of line: its frame is
// gone before the function type it qualifies is read.
__attribute__((noinline)) __gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_exception_clause()
{
    type_info *clause = allocate_temp_type(FORM_PLAIN);
    if (cursor.peek(1) == 'x') {
        cursor += 2;
        clause->base = "transaction_safe";
    }
    if (*cursor == 'D' && (cursor.peek(1) == 'o' || cursor.peek(1) == 'O' || cursor.peek(1) == 'w')) {
        char code = cursor.peek(1);
        cursor += 2;
        spacing(code == 'w' ? "throw(" : "noexcept", clause->base);
        if (code == 'O') {
            clause->base.append('(');
            parse_expression(clause->base);
        } else if (code == 'w') {
            if (*cursor == 'E')
                report_syntax_error();
            else
                parse_function_parameters(clause->base);
        }
        if (code != 'o' && !error && skip('E'))
            clause->base.append(')');
    }
    return clause;
}

// <function-type> ::= [<CV-qualifiers>] [Dx] [<exception-clause>] F [Y] <bare-function-type> [<ref-qualifier>] E
// The words of Dx and the exception clause go after those that
// parse_function_type writes.  While the function type is read, this
// frame holds no more than the record of the words.
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_function_type_with_clauses(type_qualifiers_t q)
{
    const type_info *clause = parse_exception_clause();
    return error ? builtin(B_VOID) : append_exception_clause(parse_function_type(q), clause);
}

// The words of clause after the qualifiers of the function type r, before
// its return type's declarator (out of line, as above).
__attribute__((noinline)) __gnu3_lib_demangler::type_info *
__gnu3_lib_demangler::append_exception_clause(type_info *r, const type_info *clause)
{
    if (!r || error || !charge((uint64_t)clause->base.length + r->decl_suffix.length))
        return r;
    arena_text tail(texts, r->decl_suffix.text + function_suffix_end);
    r->decl_suffix.truncate(function_suffix_end);
    spacing(clause->base, r->decl_suffix);
    r->decl_suffix.append(tail);
    return r;
}

// <function-type> ::= [<CV-qualifiers>] F [Y] <bare-function-type> [<ref-qualifier>] E
// The cv-qualifiers (read by the caller) and the ref-qualifier follow the
// parameter list, in this order, before the return type's declarator.
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_function_type(type_qualifiers_t q)
{
    if (!skip('F'))
        return builtin(B_VOID);
    bool extern_c = false;
    if (*cursor == 'Y') {
        ++cursor;
        extern_c = true;
    }
    type_info *t = parse_subtype();
    if (error)
        return builtin(B_VOID);
    arena_text p(texts);
    parse_function_parameters(p);
    if (error)
        return builtin(B_VOID);
    parse_ref_qualifiers(q);
    if (!t || !skip('E'))
        return nullptr;
    type_info *r = allocate_type(FORM_FUNCTION);
    if (!charge((uint64_t)t->base.length + t->decl_prefix.length + t->decl_suffix.length + p.length))
        return r;
    r->base = t->base;
    r->decl_prefix = t->decl_prefix;
    r->decl_suffix = "(";
    if (extern_c) {
        r->decl_suffix.append(p);
        r->decl_suffix.append(")extern\"C\"");
    } else if (equals(p, "void")) {
        r->decl_suffix.append(")");
    } else {
        r->decl_suffix.append(p);
        r->decl_suffix.append(")");
    }
    add_function_qualifiers(r, q);
    function_suffix_end = r->decl_suffix.length;
    r->decl_suffix.append(t->decl_suffix);
    return r;
}

// The cv-qualifiers and the ref-qualifier of a function type after its
// parameter list.
void __gnu3_lib_demangler::add_function_qualifiers(type_info *r, type_qualifiers_t q)
{
    for (const cv_qualifier &cv : cv_qualifiers)
        if (q.*cv.flag)
            add_qualifier_to_type(r, cv.word);
    if (q.is_lvalue_ref || q.is_rvalue_ref)
        spacing(q.is_lvalue_ref ? "&" : "&&", r->decl_suffix);
}

// <vector-type> ::= Dv <number> _ <type> | Dv _ <expression> _ <type>
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_vector_type()
{
    cursor += 2;
    arena_text dim(texts);
    if (is_digit(*cursor)) {
        print_cardinal(eval_cardinal(), dim, false);
    } else if (*cursor == '_') {
        ++cursor;
        parse_expression(dim);
    } else {
        report_syntax_error();
    }
    if (error || !skip('_'))
        return builtin(B_VOID);
    arena_text s(texts);
    parse_type_new(s, false);
    if (error)
        return builtin(B_VOID);
    s.append(" __vector(");
    s.append(dim);
    s.append(")");
    type_info *r = allocate_type(FORM_PLAIN);
    r->base.swap(s);
    return r;
}

// <type> ::= <builtin-type> | <qualified-type> | <function-type> | <class-enum-type>
//        ::= <array-type> | <pointer-to-member-type> | <template-param>
//        ::= <template-template-param> <template-args> | <decltype> | <substitution>
//        ::= P <type> | R <type> | O <type> | C <type> | G <type> | U <source-name> <type>
//        ::= u <source-name> | Dp <type> | Dv <dimension> _ <type>
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_subtype_intrnl(bool &close)
{
    depth_guard guard(*this, TYPE_WEIGHT);
    if (!guard.ok)
        return nullptr;
    char c = *cursor;
    if (const builtin_code *b = find_builtin(cursor)) {
        cursor += b->code[1] ? 2 : 1;
        return builtin(b->index);
    }
    switch (c) {
    case 'P':
    case 'R':
    case 'O': {
        ++cursor;
        type_info *t = parse_subtype_intrnl(close);
        if (!t)
            return nullptr;
        if (error)
            return builtin(B_VOID);
        return apply_declarator(t, c, true);
    }
    case 'K':
    case 'V':
    case 'r': {
        type_qualifiers_t q;
        parse_cv_qualifiers(q);
        // The qualifiers of a function type qualify its "this": the
        // qualified function type is the one candidate.
        if (*cursor == 'F')
            return parse_function_type(q);
        if (is_at_function_clause(cursor))
            return parse_function_type_with_clauses(q);
        type_info *t = parse_subtype_intrnl(close);
        if (!t)
            return nullptr;
        if (error)
            return builtin(B_VOID);
        type_info *r = allocate_type(t);
        for (const cv_qualifier &cv : cv_qualifiers)
            if (q.*cv.flag)
                add_qualifier_to_type(r, cv.word);
        if (r->trail_valid)
            for (const cv_qualifier &cv : cv_qualifiers)
                if (q.*cv.flag)
                    r->trail.append(cv.code);
        return r;
    }
    case 'M': return parse_pointer_to_member_type();
    case 'A': return parse_array_type();
    case 'F': return parse_function_type(no_qualifiers);
    case 'C':
    case 'G': return parse_complex_type(c);
    case 'U':
        if (cursor.peek(1) == 'l' || cursor.peek(1) == 't')
            return parse_subtype_name();
        return parse_vendor_type(c);
    case 'u': return parse_vendor_type(c);
    case 'D':
        if (is_at_function_clause(cursor))
            return parse_function_type_with_clauses(no_qualifiers);
        return cursor.peek(1) == 'F' ? parse_float_type() : parse_D_type();
    case 'T': return parse_template_param_type();
    case 'S':
        if (cursor.peek(1) != 't')
            return parse_substitution_type();
        return parse_subtype_name();
    default: return parse_subtype_name();
    }
}

// <pointer-to-member-type> ::= M <class type> <member type>
// The class type names a class: one with declarator text of its own (a
// pointer, reference, array, function or pointer to member) is malformed.
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_pointer_to_member_type()
{
    ++cursor;
    type_info *c = parse_subtype();
    if (error || !c)
        return builtin(B_VOID);
    if (c->form != FORM_PLAIN || c->is_array || !c->decl_prefix.empty() || !c->decl_suffix.empty()) {
        report_syntax_error();
        return builtin(B_VOID);
    }
    arena_text cls(texts);
    print_type_info(c, cls, false);
    type_info *t = parse_subtype();
    if (!t)
        return nullptr;
    type_info *r = allocate_type(FORM_POINTER);
    if (!charge((uint64_t)t->base.length + t->decl_prefix.length + t->decl_suffix.length + cls.length))
        return r;
    r->base = t->base;
    r->decl_prefix = t->decl_prefix;
    if (t->form == FORM_FUNCTION || t->is_array) {
        r->decl_prefix.append('(');
        r->decl_prefix.append(cls);
        r->decl_prefix.append("::*");
        r->decl_suffix = ")";
        r->decl_suffix.append(t->decl_suffix);
    } else {
        r->decl_prefix.append(cls);
        r->decl_prefix.append("::*");
        r->decl_suffix = t->decl_suffix;
    }
    return r;
}

// <array-type> ::= A <positive dimension number> _ <element type> | A [<dimension expression>] _ <element type>
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_array_type()
{
    ++cursor;
    arena_text d(texts);
    if (is_digit(*cursor))
        print_cardinal(eval_cardinal(), d, false);
    else if (*cursor != '_')
        parse_expression(d);
    if (error || !skip('_'))
        return builtin(B_VOID);
    type_info *t = parse_subtype();
    if (!t || error)
        return builtin(B_VOID);
    type_info *r = allocate_type(t);
    arena_text dim(texts, "[");
    dim.append(d);
    dim.append("]");
    r->decl_suffix.prepend(dim);
    if (r->decl_prefix.empty() || r->decl_prefix.text[0] != ' ')
        r->decl_prefix.prepend(" ");
    r->is_array = true;
    r->trail_valid = false;
    return r;
}

// <type> ::= C <type> | G <type>   (complex and imaginary)
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_complex_type(char c)
{
    ++cursor;
    arena_text s(texts);
    parse_type_new(s, false);
    if (error)
        return builtin(B_VOID);
    spacing(c == 'C' ? "complex" : "imaginary", s);
    type_info *r = allocate_type(FORM_PLAIN);
    r->base.swap(s);
    return r;
}

// <type> ::= U <source-name> [<template-args>] <type> | u <source-name>   (vendor qualifier and vendor type)
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_vendor_type(char c)
{
    ++cursor;
    arena_text s(texts);
    parse_qstring(false, s);
    // A blank before the qualified type also after the arguments' closing
    // ">" and before "(anonymous namespace)".
    bool args = c == 'U' && !error && *cursor == 'I';
    if (args) {
        ++cursor;
        parse_template_args(s);
    }
    if (error)
        return builtin(B_VOID);
    if (c == 'U') {
        type_info *t = parse_subtype();
        if (error || !t)
            return builtin(B_VOID);
        if (t->form == FORM_FUNCTION) {
            // A qualifier of a function type (a calling convention) goes
            // after its parameter list, as its cv-qualifiers do; a blank
            // also after another one's arguments.
            type_info *r = allocate_type(t);
            if (!charge(s.length))
                return r;
            arena_text &after = r->decl_suffix;
            if (!after.empty() && after.text[after.length - 1] == '>')
                after.append(' ');
            spacing(s, after);
            return r;
        }
        arena_text qualified(texts);
        print_type_info(t, qualified, false);
        if (!qualified.empty() && (args || qualified.text[0] == '('))
            s.append(' ');
        spacing(qualified, s);
    }
    type_info *r = allocate_type(FORM_PLAIN);
    r->base.swap(s);
    return r;
}

// <decltype> ::= Dt <expression> E | DT <expression> E; <type> ::= Dp <type> | Dv ... | D <vendor code> <source-name>
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_D_type()
{
    char d = cursor.peek(1);
    arena_text s(texts);
    if (d == 'T' || d == 't') {
        cursor += 2;
        parse_decltype(s);
    } else if (d == 'p') {
        cursor += 2;
        bool saved = in_pack_expansion;
        in_pack_expansion = true;
        type_info *t = parse_subtype();
        in_pack_expansion = saved;
        if (!error && t && closure_signature) {
            // Its pack is the call operator's: expanded where it prints.
            type_info *r = allocate_type(FORM_PLAIN);
            print_type_info(t, r->base, false);
            r->expansion = true;
            return r;
        }
        in_pack_expansion = true;
        if (!error && t && !expand_pack_records(t, s))
            print_type_info(t, s, true);
        in_pack_expansion = saved;
    } else if (d == 'v') {
        return parse_vector_type();
    } else {
        cursor += d ? 2 : 1;
        parse_qstring(false, s);
    }
    if (error)
        return builtin(B_VOID);
    type_info *r = allocate_type(FORM_PLAIN);
    r->base.swap(s);
    return r;
}

// <builtin-type> ::= DF <number> _ | DF <number> x | DF16b   (_FloatN, _FloatNx, std::bfloat16_t)
// Like every builtin type, no substitution candidate.
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_float_type()
{
    cursor += 2;
    // The n digits read, all of them bytes before the cursor.
    const char *digits = cursor.at();
    while (is_digit(*cursor))
        ++cursor;
    const unsigned n = (unsigned)(cursor.at() - digits);
    if (n == 2 && digits[0] == '1' && digits[1] == '6' && *cursor == 'b') {
        ++cursor;
        return builtin(B_BFLOAT16);
    }
    // A width has at most max_float_digits digits and no leading zero.
    const unsigned max_float_digits = 5;
    if (n == 0 || n > max_float_digits || digits[0] == '0' || (*cursor != '_' && *cursor != 'x')) {
        report_syntax_error();
        return builtin(B_VOID);
    }
    type_info *r = allocate_temp_type(FORM_PLAIN);
    r->base = "_Float";
    r->base.append_bytes(digits, n);
    if (*cursor == 'x')
        r->base.append('x');
    ++cursor;
    return r;
}

// <template-param> ::= T_ | T <number> _; <template-template-param> <template-args>
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_template_param_type()
{
    const bool takes_args = cursor.at() != conversion_param;
    ++cursor;
    uint64_t n;
    type_info *a = parse_template_param(n);
    if (!a)
        return nullptr;
    type_info *r;
    if (closure_signature) {
        // The closure's own parameter: declarators and qualifiers apply to
        // whatever it reads as.
        r = allocate_type(a);
        r->trail_valid = true;
    } else if (!a->is_pack && a->base.text[0] != FWD_MARK && enclosing_scopes) {
        // Read in a local name's enclosing function: the argument prints
        // here, and the candidate is the parameter, to read against the
        // arguments in force where it is used again.
        type_info *c = allocate_type(FORM_PLAIN);
        append_param_marker(n, c->base);
        c->trail_valid = true;
        r = allocate_temp_type(a->form);
        r->copy_from(*a);
        r->from_param = true;
    } else if (!a->is_pack && a->base.text[0] != FWD_MARK) {
        // The argument's own record takes the parameter's place, so
        // that declarators and qualifiers apply to its structure.
        r = allocate_type(a);
        r->from_param = true;
    } else {
        r = allocate_type(FORM_PLAIN);
        append_param_marker(n, r->base);
        r->is_pack = a->is_pack;
        if (a->is_pack && a->first_elem) {
            r->first_elem = a->first_elem;
            r->trail_valid = true;
        }
    }
    if (*cursor != 'I')
        return r;
    if (takes_args)
        return with_template_args(a);
    // The type of a conversion operator's name: the arguments that follow
    // are the operator's own, unless a second list follows them, which
    // makes them the template template parameter's.  They are read, and
    // taken back, with a syntax error they met, when no second list
    // follows (a refusal for size or depth stands).  One such trial at a
    // time: inside it the arguments are the operator's, so that nested
    // trials cannot multiply.
    if (error || in_trial_args)
        return r;
    const char *at = cursor.at();
    const uint32_t types_used = types.used, temp_used = temp_types.used, args_used = arg_types.used;
    const uint32_t frames_used = template_args.frames.used;
    const bool pending = template_args.close_pending, was_questionable = questionable;
    in_trial_args = true;
    type_info *t = with_template_args(a);
    in_trial_args = false;
    if (error == DEM_TOO_HARD || (!error && *cursor == 'I'))
        return t;
    error = DEM_NO_ERROR;
    questionable = was_questionable;
    cursor = at;
    types.used = types_used;
    temp_types.used = temp_used;
    arg_types.used = args_used;
    template_args.frames.used = frames_used;
    template_args.close_pending = pending;
    return r;
}

// <type> ::= <substitution> [<template-args>]   (the S already read)
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_substitution_type()
{
    // A module's substitution begins the <name> of a class type.
    const char *at = cursor.at();
    ++cursor;
    bool is_std;
    type_info *t = parse_substitution(is_std);
    if (is_module(t)) {
        cursor = at;
        return parse_subtype_name();
    }
    if (is_std)
        t->base.prepend("std::");
    return *cursor == 'I' ? with_template_args(t) : t;
}

// <template-args> after a template's type: a new record, that type's with
// the arguments appended to its base.
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::with_template_args(const type_info *t)
{
    ++cursor;
    arena_text s(texts);
    parse_template_args(s);
    if (error)
        return builtin(B_VOID);
    type_info *r = allocate_type(t);
    r->trail_valid = false;
    if (charge(s.length))
        r->base.append(s);
    return r;
}

// <class-enum-type> ::= <name>
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_subtype_name()
{
    arena_text s(texts);
    func_form_t kind = FUNC_UNKNOWN;
    bool entered = parse_name(false, s, kind);
    if (error)
        return nullptr;
    if (!entered) {
        type_info *t = allocate_type(FORM_PLAIN);
        t->base.swap(s);
        return t;
    }
    if (s.empty())
        return nullptr;
    type_info *t = allocate_temp_type(FORM_PLAIN);
    t->base.swap(s);
    return t;
}

// A record's text: base, decl_prefix and decl_suffix joined by the blank
// rule, template parameters put in; in pack mode a pack expansion.
void __gnu3_lib_demangler::print_type_info(const type_info *t, __lcstring &out, bool pack_mode)
{
    if (!charge((uint64_t)t->base.length + t->decl_prefix.length + t->decl_suffix.length))
        return;
    if (t->expansion) {
        // In the closure's signature "(pattern)...", elsewhere the pattern
        // once for every element of its pack.
        type_info pattern(texts);
        pattern.copy_from(*t);
        pattern.expansion = false;
        if (closure_signature)
            out.append('(');
        print_type_info(&pattern, out, !closure_signature);
        if (closure_signature)
            out.append(")...");
        return;
    }
    if (!has_byte(t->base, PARAM_MARK) && !has_byte(t->decl_prefix, PARAM_MARK) &&
        !has_byte(t->decl_suffix, PARAM_MARK)) {
        // The three texts join by the blank rule where they end up.
        if (pack_mode)
            out.append("(");
        bool first = true;
        for (const __lcstring *part : {&t->base, &t->decl_prefix, &t->decl_suffix}) {
            if (part->empty())
                continue;
            if (first)
                out.append(*part);
            else
                spacing(*part, out);
            first = false;
        }
        if (pack_mode)
            out.append(")...");
        return;
    }
    // A parameter with declarators and qualifiers, named by a candidate
    // that is read where other arguments are in force.
    if (!pack_mode && t->trail_valid && !t->first_elem && !t->is_pack && print_param_record(t, out))
        return;
    arena_text x(texts);
    spacing(t->base, x);
    spacing(t->decl_prefix, x);
    spacing(t->decl_suffix, x);
    arena_text y(texts);
    expand_reg_tmpl_params(pack_mode, x, y);
    if (!pack_mode) {
        out.append(y);
    } else if (!has_byte(y, PARAM_MARK)) {
        out.append("(");
        out.append(y);
        out.append(")...");
    } else {
        expand_Dptype_to_lst(y, out);
    }
}

// One qualifier keyword into the right text of t; one that t already
// carries at its top level is not written twice.
void __gnu3_lib_demangler::add_qualifier_to_type(type_info *t, const char *q)
{
    switch (t->form) {
    case FORM_PLAIN:
        if (!has_leading_word(t->base.text, q)) {
            arena_text s(texts, q);
            join_text(t->base, s);
            t->base.swap(s);
        }
        break;
    case FORM_REFERENCE:
        report_questionable();
        [[fallthrough]];
    case FORM_POINTER:
        if (!has_trailing_word(t->decl_prefix, q))
            spacing(q, t->decl_prefix);
        break;
    case FORM_FUNCTION:
        if (!has_trailing_word(t->decl_suffix, q))
            spacing(q, t->decl_suffix);
        break;
    }
}

void __gnu3_lib_demangler::add_qualifiers(type_qualifiers_t q, __lcstring &s)
{
    // Each word goes in front of those before it.
    for (const cv_qualifier &cv : cv_qualifiers)
        if (q.*cv.flag) {
            arena_text word(texts, cv.word);
            word.append(' ');
            s.prepend(word);
        }
}

// A reference at the end of s meets one at the start of next: & and &
// give &, & and && give &, && and & give &, && and && give &&.
void __gnu3_lib_demangler::compact_refs(__lcstring &s, const char *next, const char *&resume)
{
    if (s.empty())
        return;
    unsigned i = s.length - 1;
    if (s.text[i] == ' ') {
        if (i == 0)
            return;
        --i;
    }
    if (s.text[i] != '&' || !*next)
        return;
    const char *n = next;
    if (*n == ' ') {
        ++n;
        if (!*n)
            return;
    }
    if (i == 0 || *n != '&')
        return;
    if (s.text[i - 1] == '&') {
        s.truncate(i - 1);
    } else {
        resume = n[1] == '&' ? n + 1 : n;
        s.truncate(i + 1);
    }
}
