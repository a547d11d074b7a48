// Expressions, operator names, literals and unresolved names.
#include "gnu3_private.h"

using namespace gnu3;

namespace {

struct operator_code {
    char first, second;
    const char *text;
    int arity;
};

const operator_code operators[] = {
    {'a', 'N', "operator&=", 2},  {'a', 'S', "operator=", 2},    {'a', 'a', "operator&&", 2},
    {'a', 'd', "operator&", 1},   {'a', 'n', "operator&", 2},    {'a', 't', "alignof", 1},
    {'a', 'w', "operator co_await", 1},
    {'a', 'z', "alignof", 1},     {'c', 'l', "operator()", 2},   {'c', 'm', "operator,", 2},
    {'c', 'o', "operator~", 1},   {'d', 'V', "operator/=", 2},   {'d', 'a', "operator delete[]", 1},
    {'d', 'e', "operator*", 1},   {'d', 'l', "operator delete", 1}, {'d', 'v', "operator/", 2},
    {'e', 'O', "operator^=", 2},  {'e', 'o', "operator^", 2},    {'e', 'q', "operator==", 2},
    {'g', 'e', "operator>=", 2},  {'g', 't', "operator>", 2},    {'i', 'x', "operator[]", 2},
    {'l', 'S', "operator<<=", 2}, {'l', 'e', "operator<=", 2},   {'l', 's', "operator<<", 2},
    {'l', 't', "operator<", 2},   {'m', 'I', "operator-=", 2},   {'m', 'L', "operator*=", 2},
    {'m', 'i', "operator-", 2},   {'m', 'l', "operator*", 2},    {'m', 'm', "operator--", 1},
    {'n', 'a', "operator new[]", 1}, {'n', 'e', "operator!=", 2}, {'n', 'g', "operator-", 1},
    {'n', 't', "operator!", 1},   {'n', 'w', "operator new", 1}, {'o', 'R', "operator|=", 2},
    {'o', 'o', "operator||", 2},  {'o', 'r', "operator|", 2},    {'p', 'L', "operator+=", 2},
    {'p', 'l', "operator+", 2},   {'p', 'm', "operator->*", 2},  {'p', 'p', "operator++", 2},
    {'p', 's', "operator+", 1},   {'p', 't', "operator->", 2},   {'r', 'M', "operator%=", 2},
    {'r', 'S', "operator>>=", 2}, {'r', 'm', "operator%", 2},    {'r', 's', "operator>>", 2},
    {'s', 's', "operator<=>", 2}, {'s', 't', "sizeof", 1},      {'s', 'z', "sizeof", 1},
};

const char operator_groups[] = "acdegilmnopqrsv";

// The expression forms whose operands are read by shape, not by arity.
enum expr_shape {
    X_CALL, X_CONVERSION, X_INIT_LIST, X_TYPED_INIT_LIST, X_NEW, X_DELETE, X_CAST, X_MEMBER,
    X_MEMBER_PTR, X_TYPE_CALL, X_EXPR_CALL, X_STEP, X_SIZEOF_PACK, X_SIZEOF_ARGS, X_PACK, X_FOLD,
    X_ARROW, X_THROW, X_RETHROW
};

struct expr_form {
    char first, second;
    expr_shape shape;
    const char *text;
};

const expr_form expr_forms[] = {
    {'c', 'l', X_CALL, ""},
    {'c', 'v', X_CONVERSION, ""},
    {'i', 'l', X_INIT_LIST, ""},
    {'t', 'l', X_TYPED_INIT_LIST, ""},
    {'n', 'w', X_NEW, "new"},
    {'n', 'a', X_NEW, "new"},
    {'d', 'l', X_DELETE, "delete"},
    {'d', 'a', X_DELETE, "delete[]"},
    {'d', 'c', X_CAST, "dynamic_cast<"},
    {'d', 't', X_MEMBER, "."},
    {'d', 's', X_MEMBER_PTR, ".*"},
    {'p', 'p', X_STEP, "operator++("},
    {'m', 'm', X_STEP, "operator--("},
    {'t', 'i', X_TYPE_CALL, "typeid("},
    {'t', 'e', X_EXPR_CALL, "typeid("},
    {'s', 'c', X_CAST, "static_cast<"},
    {'s', 't', X_TYPE_CALL, "sizeof("},
    {'s', 'Z', X_SIZEOF_PACK, "sizeof...("},
    {'s', 'P', X_SIZEOF_ARGS, "sizeof...("},
    {'s', 'p', X_PACK, ""},
    {'f', 'l', X_FOLD, ""},
    {'f', 'r', X_FOLD, ""},
    {'f', 'L', X_FOLD, ""},
    {'f', 'R', X_FOLD, ""},
    {'c', 'c', X_CAST, "const_cast<"},
    {'r', 'c', X_CAST, "reinterpret_cast<"},
    {'a', 't', X_TYPE_CALL, "alignof("},
    {'p', 't', X_ARROW, "->"},
    {'t', 'w', X_EXPR_CALL, "throw("},
    {'n', 'x', X_EXPR_CALL, "noexcept("},
    {'t', 'r', X_RETHROW, "throw "},
};

} // namespace

// <operator-name> ::= nw | na | dl | ... | cv <type> | li <source-name> | v <digit> <source-name>
int __gnu3_lib_demangler::parse_operator_with_arity(__lcstring &out, func_form_t &form, bool &literal)
{
    literal = false;
    char c0 = *cursor, c1 = cursor.peek(1);
    if (c0 == 'v' && is_digit(c1)) {
        cursor += 2;
        out.append("operator ");
        parse_qstring(false, out);
        return c1 - '0';
    }
    if (c0 == 'c' && c1 == 'v') {
        cursor += 2;
        spacing("operator ", out);
        template_args.delay_close = true;
        parse_type_new(out, false);
        form = FUNC_CONVERSION;
        return 1;
    }
    if (c0 == 'l' && c1 == 'i') {
        cursor += 2;
        spacing("operator\"\" ", out);
        parse_qstring(false, out);
        literal = true;
        return 1;
    }
    if (c0 == 'q') {
        ++cursor;
        if (c1 != 'u')
            report_unrecognized_character();
        if (*cursor)
            ++cursor;
        spacing("operator?", out);
        return 3;
    }
    for (const operator_code &op : operators)
        if (op.first == c0 && op.second == c1) {
            cursor += 2;
            spacing(op.text, out);
            return op.arity;
        }
    report_unrecognized_character();
    if (c0) {
        ++cursor;
        if (std::strchr(operator_groups, c0) && *cursor)
            ++cursor;
    }
    spacing("operator?", out);
    return 0;
}

// <expression> ::= <unary operator-name> <expression> | <binary operator-name> <expression> <expression>
//              ::= cl <expression>+ E | cv <type> <expression> | cv <type> _ <expression>* E
//              ::= [gs] nw <expression>* _ <type> E | [gs] nw <expression>* _ <type> <initializer>
//              ::= [gs] dl <expression> | dc <type> <expression> | st <type> | sZ <template-param>
//              ::= sp <expression> | il <braced-expression>* E | tl <type> <braced-expression>* E
//              ::= pp_ <expression> | mm_ <expression> | sP <template-arg>* E
//              ::= fl <binary operator-name> <expression> | fr <binary operator-name> <expression>
//              ::= fL <binary operator-name> <expression> <expression>
//              ::= fR <binary operator-name> <expression> <expression>
//              ::= u <source-name> <template-arg>* E | nx <expression>
//              ::= <template-param> | <function-param>
//              ::= <unresolved-name> | <expr-primary> | ...
void __gnu3_lib_demangler::parse_expression(__lcstring &out)
{
    depth_guard guard(*this, EXPRESSION_WEIGHT);
    if (!guard.ok)
        return;
    if (*cursor == 'g' && cursor.peek(1) == 's') {
        out.append("::");
        cursor += 2;
    }
    char c0 = *cursor, c1 = cursor.peek(1);
    const expr_form *x = nullptr;
    for (const expr_form &f : expr_forms)
        if (f.first == c0 && f.second == c1) {
            x = &f;
            break;
        }
    // No operator name starts with a digit: fL <number> p is a function parameter.
    if (x && x->shape == X_FOLD && is_digit(cursor.peek(2)))
        x = nullptr;
    if (x) {
        if (x->shape != X_CONVERSION)
            cursor += 2;
        switch (x->shape) {
        case X_CALL:
            out.append("(");
            parse_expression(out);
            while (*cursor && *cursor != 'E' && !error) {
                out.append(", ");
                parse_list_element(out, false);
            }
            if (error)
                return;
            skip('E');
            out.append(")()");
            return;
        case X_CONVERSION: {
            func_form_t form = FUNC_UNKNOWN;
            bool literal;
            parse_operator_with_arity(out, form, literal);
            if (error)
                return;
            out.append("(");
            if (*cursor == '_') {
                ++cursor;
                parse_expressions_list(out, 'E');
            } else {
                parse_expression(out);
            }
            out.append(")");
            return;
        }
        case X_INIT_LIST:
            out.append("{");
            parse_expressions_list(out, 'E', true);
            out.append("}");
            return;
        case X_TYPED_INIT_LIST:
            parse_type_new(out, false);
            if (error)
                return;
            out.append("{");
            parse_expressions_list(out, 'E', true);
            out.append("}");
            return;
        case X_NEW: {
            out.append(x->text);
            if (*cursor == '_') {
                ++cursor;
            } else {
                out.append("(");
                parse_expressions_list(out, '_');
                out.append(")");
            }
            if (error)
                return;
            arena_text type(texts);
            parse_type_new(type, false);
            if (error)
                return;
            spacing(type, out);
            if (*cursor == 'E') {
                ++cursor;
            } else if (*cursor == 'p' && cursor.peek(1) == 'i') {
                cursor += 2;
                out.append("(");
                parse_expressions_list(out, 'E');
                out.append(")");
            } else if (skip('i') && skip('l')) {
                out.append("{");
                parse_expressions_list(out, 'E', true);
                out.append("}");
            }
            return;
        }
        case X_DELETE:
            out.append(x->text);
            out.append("(");
            parse_expression(out);
            out.append(")");
            return;
        case X_CAST:
            out.append(x->text);
            parse_type_new(out, false);
            if (error)
                return;
            spacing(">", out);
            out.append("(");
            parse_expression(out);
            out.append(")");
            return;
        case X_MEMBER:
        case X_ARROW:
            parse_expression(out);
            if (error)
                return;
            out.append(x->text);
            parse_unresolved_name(out);
            return;
        case X_MEMBER_PTR:
            parse_expression(out);
            if (error)
                return;
            out.append(x->text);
            parse_expression(out);
            return;
        case X_STEP:
            // pp_ and mm_, the prefix forms, print as the postfix ones do
            if (*cursor == '_')
                ++cursor;
            // fall through
        case X_EXPR_CALL:
            out.append(x->text);
            parse_expression(out);
            out.append(")");
            return;
        case X_TYPE_CALL:
            out.append(x->text);
            parse_type_new(out, false);
            out.append(")");
            return;
        case X_SIZEOF_PACK:
            out.append(x->text);
            if (*cursor == 'T') {
                ++cursor;
                uint64_t n;
                type_info *a = parse_template_param(n);
                if (!a) {
                    report_syntax_error();
                    return;
                }
                print_argument_text(a, out);
            } else if (*cursor == 'f') {
                ++cursor;
                parse_function_param(out);
            } else {
                report_syntax_error();
                return;
            }
            out.append(")");
            return;
        case X_SIZEOF_ARGS:
            out.append(x->text);
            parse_argument_list(out);
            out.append(")");
            return;
        case X_PACK:
            out.append("(");
            parse_expression(out);
            out.append(")...");
            return;
        case X_FOLD: {
            // A fold prints as its operator's call with "..." for the
            // operand the expansion stands in: (... + x) is
            // operator+(...,x), (x + ... + y) is operator+(x,...,y).
            func_form_t form = FUNC_UNKNOWN;
            bool literal;
            if (parse_operator_with_arity(out, form, literal) != 2 || literal) {
                report_syntax_error();
                return;
            }
            if (error)
                return;
            out.append(c1 == 'l' ? "(...," : "(");
            parse_expression(out);
            if (error)
                return;
            if (c1 != 'l')
                out.append(",...");
            if (c1 == 'L' || c1 == 'R') {
                out.append(",");
                parse_expression(out);
                if (error)
                    return;
            }
            out.append(")");
            return;
        }
        case X_THROW:
        case X_RETHROW: out.append(x->text); return;
        }
        return;
    }
    if (c0 == 'T') {
        ++cursor;
        uint64_t n;
        type_info *a = parse_template_param(n);
        if (!a) {
            report_syntax_error();
            return;
        }
        print_argument_text(a, out);
        return;
    }
    if (c0 == 'f') {
        ++cursor;
        parse_function_param(out);
        return;
    }
    if (c0 == 'L') {
        ++cursor;
        parse_expr_primary(out);
        return;
    }
    if (c0 == 'u') {
        // a vendor's expression prints as a call of its name
        ++cursor;
        parse_qstring(false, out);
        if (error)
            return;
        out.append("(");
        parse_argument_list(out);
        out.append(")");
        return;
    }
    if (is_at_unresolved_name()) {
        parse_unresolved_name(out);
        return;
    }
    func_form_t form = FUNC_UNKNOWN;
    bool literal;
    int arity = parse_operator_with_arity(out, form, literal);
    out.append("(");
    if (!literal) {
        for (int i = 0; i < arity; ++i) {
            if (i)
                out.append(",");
            parse_expression(out);
            if (error)
                return;
        }
    } else {
        parse_expression(out);
        if (error)
            return;
        if (*cursor != 'E' && *cursor != '_') {
            out.append(",");
            parse_expression(out);
            if (error)
                return;
        }
    }
    out.append(")");
}

// <expression list> ::= <expression>* t   for the terminator t; printed separated by ", "
// <braced-expression list> ::= <braced-expression>* t   when braced
void __gnu3_lib_demangler::parse_expressions_list(__lcstring &out, char t, bool braced)
{
    while (*cursor != t && !error) {
        parse_list_element(out, braced);
        if (*cursor == t)
            break;
        out.append(", ");
    }
    skip(t);
}

// <braced-expression> ::= <expression> | di <field source-name> <braced-expression>
//                     ::= dx <index expression> <braced-expression>
//                     ::= dX <range begin expression> <range end expression> <braced-expression>
// Designators only when braced.  In a list a pack expansion sp <expression>
// prints its pattern and "...".
void __gnu3_lib_demangler::parse_list_element(__lcstring &out, bool braced)
{
    // a chain of designators shows one "=", before the value
    bool designated = false;
    while (braced && *cursor == 'd' && (cursor.peek(1) == 'i' || cursor.peek(1) == 'x' || cursor.peek(1) == 'X')) {
        char kind = cursor.peek(1);
        cursor += 2;
        if (kind == 'i') {
            out.append(".");
            parse_qstring(false, out);
        } else {
            out.append("[");
            parse_expression(out);
            if (kind == 'X' && !error) {
                out.append(" ... ");
                parse_expression(out);
            }
            out.append("]");
        }
        if (error)
            return;
        designated = true;
    }
    if (designated)
        out.append("=");
    if (*cursor == 's' && cursor.peek(1) == 'p') {
        cursor += 2;
        parse_expression(out);
        out.append("...");
        return;
    }
    parse_expression(out);
}

// <template-arg>* E   printed separated by ", ", the elements of a pack too
void __gnu3_lib_demangler::parse_argument_list(__lcstring &out)
{
    const unsigned start = out.length;
    while (*cursor && *cursor != 'E' && !error) {
        arena_text a(texts);
        type_info *kept = nullptr;
        parse_argument(a, kept);
        if (error)
            return;
        append_list_item(a, start, out);
    }
    skip('E');
}

namespace {

// <parameter number> ::= _ | <number> _   (fp_ is 0, fp0_ is 1)
void parameter_number(uint64_t n, __lcstring &s)
{
    s.append("__param");
    print_cardinal(n, s, false);
}

} // namespace

// <function-param> ::= fp <CV-qualifiers> _ | fp <CV-qualifiers> <number> _
//                  ::= fL <number> p <CV-qualifiers> [<number>] _ | fpT
void __gnu3_lib_demangler::parse_function_param(__lcstring &out)
{
    arena_text s(texts);
    if (*cursor == 'p' && cursor.peek(1) == 'T') {
        cursor += 2;
        s.append("this");
    } else if (*cursor == 'p' || *cursor == 'L') {
        if (*cursor == 'L') {
            ++cursor;
            s.append("__scope");
            parse_cardinal(s, false);
            if (!skip('p'))
                return;
        } else {
            ++cursor;
        }
        type_qualifiers_t q;
        parse_cv_qualifiers(q);
        uint64_t n = 0;
        if (*cursor == '_') {
            ++cursor;
        } else {
            n = eval_cardinal() + 1;
            skip('_');
        }
        parameter_number(n, s);
        add_qualifiers(q, s);
    } else {
        report_syntax_error();
        return;
    }
    out.append(s);
}

// <decltype> ::= Dt <expression> E | DT <expression> E   (Dt or DT already read)
void __gnu3_lib_demangler::parse_decltype(__lcstring &out)
{
    out.append("decltype(");
    parse_expression(out);
    out.append(")");
    skip('E');
}

namespace {

// The decimal types keep the float layout their literals have always been
// read with.
const float_format float_formats[] = {
    {"f", 8, 8, 23, false, "f"},        {"d", 16, 11, 52, false, ""},
    {"e", 20, 15, 64, true, "L"},       {"g", 32, 15, 112, false, ""},
    {"Dh", 4, 5, 10, false, ""},        {"Dd", 8, 8, 23, false, "f"},
    {"De", 8, 8, 23, false, "f"},       {"Df", 8, 8, 23, false, "f"},
    {"DF16b", 4, 8, 7, false, ""},      {"DF16_", 4, 5, 10, false, ""},
    {"DF32_", 8, 8, 23, false, ""},     {"DF64_", 16, 11, 52, false, ""},
    {"DF128_", 32, 15, 112, false, ""}, {"DF32x", 16, 11, 52, false, ""},
    {"DF64x", 20, 15, 64, true, ""},
};

} // namespace

const float_format *gnu3::float_format_at(dem_cursor p)
{
    for (const float_format &f : float_formats)
        if (p.looking_at(f.code))
            return &f;
    return nullptr;
}

// <expr-primary> ::= L <type> <value number> E | L <type> <value float> E
//                ::= L <type> <real-part float> _ <imag-part float> E | L _Z <encoding> E | L b 0 E | L b 1 E
//                ::= L Dn E | L Z <encoding> E   (the older form of an entity)
void __gnu3_lib_demangler::parse_expr_primary(__lcstring &out)
{
    if (*cursor == 'Z' || (*cursor == '_' && cursor.peek(1) == 'Z')) {
        cursor += *cursor == 'Z' ? 1 : 2;
        parse_encoding(false, out, true);
    } else if (*cursor == 'b') {
        ++cursor;
        out.append(*cursor == '0' ? "false" : "true");
        if (*cursor)
            ++cursor;
    } else {
        char k = *cursor;
        // a complex literal's parts have the layout of its element type
        dem_cursor element = cursor;
        if (k == 'C')
            ++element;
        const float_format *format = float_format_at(element);
        bool null_pointer = *cursor == 'D' && cursor.peek(1) == 'n';
        arena_text t(texts);
        parse_type_new(t, false);
        if (error)
            return;
        if (*cursor == 'E' && null_pointer) {
            out.append("nullptr");
        } else if (*cursor != 'E') {
            if (k == 'i') {
                parse_number(out);
            } else {
                out.append("(");
                out.append(t);
                out.append(")");
                if (format)
                    parse_float(*format, out);
                else
                    parse_number(out);
            }
            if (*cursor == '_') {
                ++cursor;
                out.append("+");
                parse_float(format ? *format : float_formats[0], out);
                out.append("i");
            }
        }
    }
    if (!error)
        skip('E');
}

// <simple-id> ::= <source-name> [<template-args>]
void __gnu3_lib_demangler::parse_simple_id(__lcstring &out)
{
    parse_qstring(false, out);
    if (!error && *cursor == 'I') {
        ++cursor;
        parse_template_args(out);
    }
}

// <base-unresolved-name> ::= <simple-id> | on <operator-name> [<template-args>]
//                        ::= dn <destructor-name> | <operator-name> [<template-args>]   (older, without on)
void __gnu3_lib_demangler::parse_base_unresolved_name(__lcstring &out)
{
    bool on = *cursor == 'o' && cursor.peek(1) == 'n', dn = *cursor == 'd' && cursor.peek(1) == 'n';
    if (on || (is_lower(*cursor) && !dn)) {
        if (on)
            cursor += 2;
        func_form_t form = FUNC_UNKNOWN;
        parse_operator(out, form);
        if (!error && *cursor == 'I') {
            ++cursor;
            parse_template_args(out);
        }
    } else if (*cursor == 'd' && cursor.peek(1) == 'n') {
        cursor += 2;
        out.append("~");
        if (is_at_unresolved_type())
            parse_unresolved_type(out);
        else
            parse_simple_id(out);
    } else {
        parse_simple_id(out);
    }
}

// <unresolved-name> ::= [gs] <base-unresolved-name> | sr <unresolved-type> <base-unresolved-name>
//                   ::= srN <unresolved-type> <simple-id>+ E <base-unresolved-name>
//                   ::= [gs] sr <simple-id>+ E <base-unresolved-name>
// and the older form sr <type> <unqualified-name>, whose type is a
// nested name N <prefix> E or a simple id.
void __gnu3_lib_demangler::parse_unresolved_name(__lcstring &out)
{
    if (*cursor == 'g' && cursor.peek(1) == 's') {
        cursor += 2;
        out.append("::");
    }
    if (!(*cursor == 's' && cursor.peek(1) == 'r')) {
        parse_base_unresolved_name(out);
        return;
    }
    cursor += 2;
    if (*cursor == 'N') {
        // Read as the nested type of the older form, each prefix a
        // candidate, as the compiler that still emits it counts them.
        // An unresolved type that ends in template arguments may be the
        // whole of that type; any other first component needs another.
        ++cursor;
        arena_text scope(texts);
        bool need_level = true, first = true;
        if (is_at_unresolved_type()) {
            parse_unresolved_type(scope);
            need_level = cursor.at()[-1] != 'E';
            first = false;
        }
        while (*cursor && (need_level || *cursor != 'E') && !error) {
            if (!first)
                scope.append("::");
            need_level = first;
            first = false;
            parse_qstring(false, scope);
            if (!error && *cursor == 'I') {
                enter_candidate(scope);
                ++cursor;
                parse_template_args(scope);
            }
            enter_candidate(scope);
        }
        if (error || !skip('E'))
            return;
        out.append(scope);
        out.append("::");
        parse_base_unresolved_name(out);
    } else if (is_at_unresolved_type()) {
        parse_unresolved_type(out);
        if (error)
            return;
        out.append("::");
        parse_base_unresolved_name(out);
    } else {
        // The list of simple ids ends in E, and a base name follows.  In
        // the older form one simple id is the type, and the member's name
        // follows it: a simple id, or an operator or destructor name.  Only
        // that type makes candidates, its name and its template-id, known
        // for one once the form is.
        const unsigned type_start = out.length;
        unsigned name_end = 0, type_end = 0, ids = 0;
        for (;;) {
            parse_qstring(false, out);
            if (!ids)
                name_end = out.length;
            if (!error && *cursor == 'I') {
                ++cursor;
                parse_template_args(out);
            }
            if (!ids)
                type_end = out.length;
            ++ids;
            if (error)
                return;
            bool at_end = *cursor == 'E';
            if (at_end) {
                char b0 = cursor.peek(1), b1 = cursor.peek(2);
                if (is_digit(b0) || ((b0 == 'o' || b0 == 'd') && b1 == 'n')) {
                    ++cursor;
                    out.append("::");
                    parse_base_unresolved_name(out);
                    return;
                }
            } else if (is_digit(*cursor)) {
                out.append("::");
                continue;
            }
            // the older form: a type and a simple id, or one operator name
            if (ids != 2 && !(ids == 1 && !at_end)) {
                report_syntax_error();
                return;
            }
            arena_text type(texts);
            type.append_bytes(out.text + type_start, name_end - type_start);
            enter_candidate(type);
            if (type_end != name_end) {
                type.append_bytes(out.text + name_end, type_end - name_end);
                enter_candidate(type);
            }
            if (ids == 1) {
                out.append("::");
                parse_base_unresolved_name(out);
            }
            return;
        }
    }
}

// <unresolved-type> ::= <template-param> [<template-args>] | <decltype> | <substitution>
void __gnu3_lib_demangler::parse_unresolved_type(__lcstring &out)
{
    if (*cursor == 'T') {
        ++cursor;
        uint64_t n;
        type_info *a = parse_template_param(n);
        if (!a) {
            report_syntax_error();
            return;
        }
        allocate_type(a);
        print_argument_text(a, out);
    } else if (*cursor == 'S' && cursor.peek(1) == 't') {
        cursor += 2;
        arena_text s(texts, "std::");
        parse_qstring(false, s);
        if (error)
            return;
        enter_candidate(s);
        if (*cursor == 'I') {
            ++cursor;
            parse_template_args(s);
        }
        enter_candidate(s);
        out.append(s);
    } else if (*cursor == 'S') {
        ++cursor;
        type_info *u = parse_substitution();
        if (*cursor == 'I') {
            ++cursor;
            arena_text v(texts);
            print_type_info(u, v, false);
            parse_template_args(v);
            enter_candidate(v);
            out.append(v);
        } else {
            print_type_info(u, out, false);
        }
    } else if (*cursor == 'D' && cursor.peek(1) == 't') {
        cursor += 2;
        arena_text d(texts);
        parse_decltype(d);
        spacing(d, out);
        enter_candidate(d);
    }
}

bool __gnu3_lib_demangler::is_at_unresolved_name() const
{
    char c0 = *cursor, c1 = cursor.peek(1);
    return is_digit(c0) || (c0 == 'o' && c1 == 'n') || (c0 == 'd' && c1 == 'n') ||
           (c0 == 'g' && c1 == 's') || (c0 == 's' && c1 == 'r');
}

bool __gnu3_lib_demangler::is_at_unresolved_type() const
{
    return *cursor == 'S' || *cursor == 'T' || (*cursor == 'D' && cursor.peek(1) == 't');
}
