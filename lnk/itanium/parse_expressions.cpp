// The parser's expressions, literals, function parameters and unresolved
// names, and the values of floating-point literals.
#include "dem_spacing.h"
#include "itanium_private.h"

#include <cmath>
#include <cstdio>

namespace itanium {

namespace {

// The expressions read by shape, not by arity: code, shape, text.
struct expr_row {
    // Two characters and the terminating zero. The search in parse_expression compares only the
    // two characters, so a longer code would not fit here.
    char code[3];
    expr_shape shape;
    const char *text;
};

// Searched from the front before find_operator is asked, so a code listed here does not reach the
// operator table. The text is what the shape starts from; X_FOLD rows leave it empty because the
// operator read after the code supplies it.
constexpr expr_row expr_rows[] = {
    {"cl", X_CALL, ""},
    {"cv", X_CONVERSION, ""},
    {"il", X_INIT_LIST, ""},
    {"tl", X_INIT_LIST, ""},
    {"nw", X_NEW, "new"},
    {"na", X_NEW, "new"},
    {"dl", X_PREFIX_CALL, "delete("},
    {"da", X_PREFIX_CALL, "delete[]("},
    {"dc", X_CAST, "dynamic_cast<"},
    {"sc", X_CAST, "static_cast<"},
    {"cc", X_CAST, "const_cast<"},
    {"rc", X_CAST, "reinterpret_cast<"},
    {"dt", X_MEMBER, "."},
    {"pt", X_MEMBER, "->"},
    {"ds", X_MEMBER, ".*"},
    {"pp", X_PREFIX_CALL, "operator++("},
    {"mm", X_PREFIX_CALL, "operator--("},
    {"ti", X_PREFIX_CALL, "typeid("},
    {"te", X_PREFIX_CALL, "typeid("},
    {"st", X_PREFIX_CALL, "sizeof("},
    {"at", X_PREFIX_CALL, "alignof("},
    {"tw", X_PREFIX_CALL, "throw("},
    {"nx", X_PREFIX_CALL, "noexcept("},
    {"sZ", X_SIZEOF_PACK, "sizeof...("},
    {"sP", X_SIZEOF_PACK, "sizeof...("},
    {"sp", X_PACK, ""},
    {"fl", X_FOLD, ""},
    {"fr", X_FOLD, ""},
    {"fL", X_FOLD, ""},
    {"fR", X_FOLD, ""},
    {"tr", X_WORD, "throw "},
};

// The binary layout of a floating-point literal's type: its code, its
// hexadecimal digits, exponent and fraction widths, whether the fraction
// holds the integer bit (x87 extended), and the suffix of its value.  The
// decimal types keep the float layout their literals have always had.
struct float_format {
    const char *code;
    // In each row four times the digits equals one sign bit plus the two widths, as in d, 16 * 4 =
    // 1 + 11 + 52. print_float_text finds the sign and exponent by these widths, so a new row must
    // keep the sum.
    unsigned digits;
    unsigned exponent_bits;
    unsigned fraction_bits;
    bool explicit_integer_bit;
    const char *suffix;
};

// The index of a row is what a literal stores, and parse_expr_primary falls back on index 0 for an
// imaginary part without a format, so the first row must stay f. No code is the beginning of
// another, so the first match is the one match.
constexpr float_format float_formats[] = {
    {"f", 8, 8, 23, false, "f"},        {"d", 16, 11, 52, false, ""},
    {"e", 20, 15, 64, true, "L"},       {"g", 32, 15, 112, false, ""},
    {"Dh", 4, 5, 10, false, ""},        {"Dd", 8, 8, 23, false, "f"},
    {"De", 8, 8, 23, false, "f"},       {"Df", 8, 8, 23, false, "f"},
    {"DF16b", 4, 8, 7, false, ""},      {"DF16_", 4, 5, 10, false, ""},
    {"DF32_", 8, 8, 23, false, ""},     {"DF64_", 16, 11, 52, false, ""},
    {"DF128_", 32, 15, 112, false, ""}, {"DF32x", 16, 11, 52, false, ""},
    {"DF64x", 20, 15, 64, true, ""},
};

// Must fit in the eight bits of a literal's ref and stay beyond the last index of float_formats.
constexpr unsigned no_format = 0xff;

// x87 extended values may come padded to 96 or 128 bits with zeros in front.
constexpr unsigned padded_digits[] = {24, 32};

// Lower case only: a capital E ends the literal and must stop the scan over its digits.
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// Bits [pos, pos + len) of the 128-bit value hi:lo, len at most 64.
uint64_t bit_field(uint64_t hi, uint64_t lo, unsigned pos, unsigned len)
{
    // A field may straddle the two halves, so the low bits of hi are brought in above those of lo.
    // With pos 0 that would be a shift by 64, which is undefined, hence the inner test.
    uint64_t v = pos >= 64 ? hi >> (pos - 64) : (lo >> pos) | (pos ? hi << (64 - pos) : 0);
    // A mask for 64 bits would need a shift by 64, undefined as well, so a full-width field is
    // returned whole.
    return len >= 64 ? v : v & ((uint64_t(1) << len) - 1);
}

} // namespace

// Makes the node for a shape and returns null when make does. The parser's expression nodes come
// through here so that pack shapes mark st.unfixed; a node made directly with make would miss
// that. The text is kept by pointer, so it must outlive the node.
node *engine::make_expression(expr_shape shape, const char *text)
{
    node *x = make(kind::expression);
    if (x) {
        if (is_pack_expression(shape))
            st.unfixed = true;
        x->flags = shape;
        x->text = text;
        x->len = (uint32_t)std::strlen(text);
    }
    return x;
}

// <expression> ::= <unary operator-name> <expression> | <binary operator-name> <expression> <expression>
//              ::= <trinary operator-name> <expression> <expression> <expression>
//              ::= cl <expression>+ E | cv <type> <expression> | cv <type> _ <expression>* E
//              ::= [gs] nw <expression>* _ <type> [<initializer>] E | [gs] dl <expression>
//              ::= dc <type> <expression> | sc <type> <expression> | st <type> | sZ <template-param>
//              ::= sp <expression> | il <braced-expression>* E | tl <type> <braced-expression>* E
//              ::= fl <binary operator-name> <expression> | fL <binary operator-name> <expression> <expression>
//              ::= u <source-name> <template-arg>* E | <template-param> | <function-param>
//              ::= <unresolved-name> | <expr-primary>
const node *engine::parse_expression()
{
    // Operands are read by recursion, so nested input could otherwise exhaust the stack; past the
    // guard's limit the parse fails with null.
    depth_guard guard(*this);
    if (!guard.ok)
        return nullptr;
    // The prefix wraps whatever expression follows, so new, delete and names need no handling of
    // it in their own cases.
    if (peek() == 'g' && peek(1) == 's') {
        st.cur += 2;
        node *g = (make_expression(X_GLOBAL, ""));
        if (!g)
            return nullptr;
        g->a = parse_expression();
        return g->a ? g : nullptr;
    }
    const char c0 = peek(), c1 = peek(1);
    const expr_row *row = nullptr;
    for (const expr_row &r : expr_rows)
        if (r.code[0] == c0 && r.code[1] == c1) {
            row = &r;
            break;
        }
    // No operator name starts with a digit: fL <number> p is a function parameter.
    if (row && row->shape == X_FOLD && is_digit(peek(2)))
        row = nullptr;
    // A row fixes how the operands are read. Each case fills the node's a, b, c and items in the
    // order of the mangling and returns null as soon as an operand fails.
    if (row) {
        st.cur += 2;
        node *x = (make_expression(row->shape, row->text));
        if (!x)
            return nullptr;
        size_t count;
        switch (row->shape) {
        // The callee goes to a and the arguments to items. In clfp_fp0_E the callee is the
        // parameter with n 0, and the list holds one argument, the parameter with n 1.
        case X_CALL: {
            x->a = parse_expression();
            if (!x->a || !read_list('E', false, count, x->items))
                return nullptr;
            x->n = (uint32_t)count;
            return x;
        }
        case X_CONVERSION: {
            x->a = parse_type();
            if (!x->a)
                return nullptr;
            // Looks through qualifiers and declarators for a template-id beneath the target type.
            // Its argument list, if there is one, becomes st.open_list while the operands are
            // read; otherwise the current list stays in force. The setting must therefore be
            // declared before the operands are parsed.
            const node *ends = x->a;
            while (ends->k == kind::qualified || ends->k == kind::declarator)
                ends = ends->a;
            scoped_set<const node *> open(st.open_list, ends->k == kind::template_id ? ends->b : st.open_list);
            // An underscore announces a list of any length closed by E, and ref records that form;
            // without it there is exactly one operand, in b, and no E. So cvi_E has ref 1 and no
            // items, while cviLi1E has its literal in b.
            if (eat('_')) {
                if (!read_list('E', false, count, x->items))
                    return nullptr;
                x->n = (uint32_t)count;
                x->ref = 1;
            } else {
                x->b = parse_expression();
                if (!x->b)
                    return nullptr;
            }
            return x;
        }
        case X_INIT_LIST:
            // Only tl names a type; for il a is left unset, which tells the two apart later, as
            // both have the same shape.
            if (c0 == 't') {
                x->a = parse_type();
                if (!x->a)
                    return nullptr;
            }
            if (!read_list('E', true, count, x->items))
                return nullptr;
            x->n = (uint32_t)count;
            return x;
        case X_NEW: {
            // An underscore at once means no placement arguments. Otherwise at least one is read
            // before the underscore that ends them, so ref 1 goes with a nonempty list.
            if (!eat('_')) {
                if (!read_list('_', false, count, x->items))
                    return nullptr;
                x->n = (uint32_t)count;
                x->ref = 1;
            }
            x->a = parse_type();
            if (!x->a)
                return nullptr;
            // E straight after the type means no initializer, and c stays unset. An empty
            // initializer, as in nw_ipiE, still gets a list node with n 0, so the two forms remain
            // distinct.
            if (eat('E'))
                return x;
            const bool paren = peek() == 'p' && peek(1) == 'i';
            if (!paren && !(peek() == 'i' && peek(1) == 'l'))
                return syntax_error();
            st.cur += 2;
            const node *const *init;
            // The E that ends the initializer also ends the whole expression, so no second one is
            // eaten. Designators are allowed only in the il form.
            if (!read_list('E', !paren, count, init))
                return nullptr;
            node *list = make(kind::pack);
            if (!list)
                return nullptr;
            list->items = init;
            list->n = (uint32_t)count;
            // 1 marks an initializer in parentheses, 2 one in braces.
            list->flags = paren ? 1 : 2;
            x->c = list;
            return x;
        }
        case X_PREFIX_CALL:
            if ((c0 == 'p' && c1 == 'p') || (c0 == 'm' && c1 == 'm'))
                eat('_');
            // ti, st and at take a type; the other codes of this shape take an expression.
            x->a = (c1 == 'i' && c0 == 't') || (c0 == 's' && c1 == 't') || (c0 == 'a' && c1 == 't')
                       ? parse_type()
                       : parse_expression();
            return x->a ? x : nullptr;
        case X_CAST:
            x->a = parse_type();
            if (!x->a)
                return nullptr;
            x->b = parse_expression();
            return x->b ? x : nullptr;
        case X_MEMBER:
            x->a = parse_expression();
            if (!x->a)
                return nullptr;
            // After .* stands a value, the pointer to member, so ds reads an expression. After .
            // and -> stands a member's name.
            x->b = c1 == 's' ? parse_expression() : parse_unresolved_name();
            return x->b ? x : nullptr;
        case X_SIZEOF_PACK:
            // sP carries a list of template arguments, which go to the items, while sZ names one
            // parameter pack, either of a template or of a function, in a.
            if (c1 == 'P')
                return read_template_arg_items(x) ? x : nullptr;
            if (peek() == 'T')
                x->a = parse_template_param();
            else if (peek() == 'f')
                x->a = parse_function_param();
            else
                return syntax_error();
            return x->a ? x : nullptr;
        // Reached for sp outside a list; parse_list_element takes sp itself and makes an
        // X_EXPANDED node instead.
        case X_PACK:
            x->a = parse_expression();
            return x->a ? x : nullptr;
        case X_FOLD: {
            // The operator's code follows the fold's own. Only a binary operator can be folded, so
            // another arity is a syntax error.
            const operator_row *op = find_operator(peek(), peek(1));
            if (!op || op->arity != 2)
                return syntax_error();
            st.cur += 2;
            x->text = op->text;
            x->len = (uint32_t)std::strlen(op->text);
            // The second letter, l, r, L or R, is kept because the text now holds the operator and
            // nothing else in the node tells the direction. The capital letters have a second
            // operand, in b.
            x->ref = (uint8_t)c1;
            x->a = parse_expression();
            if (!x->a)
                return nullptr;
            if (c1 == 'L' || c1 == 'R') {
                x->b = parse_expression();
                if (!x->b)
                    return nullptr;
            }
            return x;
        }
        // Left for tr, a throw without an operand: its code is the whole expression.
        default: return x;
        }
    }
    if (c0 == 'T')
        return parse_template_param();
    if (c0 == 'f')
        return parse_function_param();
    if (c0 == 'L')
        return parse_expr_primary();
    if (c0 == 'u') {
        // A vendor's expression prints as a call of its name.
        ++st.cur;
        const node *name = parse_source_name();
        if (!name)
            return nullptr;
        node *x = (make_expression(X_VENDOR, ""));
        if (!x)
            return nullptr;
        // The name's text moves into the expression node, so a printer needs nothing from the name
        // node.
        x->text = name->text;
        x->len = name->len;
        return read_template_arg_items(x) ? x : nullptr;
    }
    // These beginnings belong to names and must be tested before the operator lookup below, which
    // would otherwise be given on, dn or sr.
    if (is_digit(c0) || (c0 == 'o' && c1 == 'n') || (c0 == 'd' && c1 == 'n') || (c0 == 's' && c1 == 'r'))
        return parse_unresolved_name();
    // An operator and its operands.
    unsigned arity;
    const char *text;
    bool literal = false;
    const node *vendor = nullptr;
    // The digit after v is the number of operands, and the name with its own length follows. In
    // v23foo the arity is 2 and the name is foo.
    if (c0 == 'v' && is_digit(c1)) {
        st.cur += 2;
        vendor = parse_source_name();
        if (!vendor)
            return nullptr;
        arity = (unsigned)(c1 - '0');
        text = "operator ";
    } else if (c0 == 'l' && c1 == 'i') {
        st.cur += 2;
        vendor = parse_source_name();
        if (!vendor)
            return nullptr;
        arity = 1;
        literal = true;
        text = "operator\"\" ";
    } else {
        const operator_row *op = find_operator(c0, c1);
        if (!op)
            return syntax_error();
        st.cur += 2;
        arity = op->arity;
        text = op->text;
    }
    node *x = (make_expression(literal ? X_LITERAL_OP : X_OPERATOR, text));
    if (!x)
        return nullptr;
    x->a = vendor;
    // Operands gather on scratch above mark, and take_items collects them from there. Since they
    // nest, this relies on each parse that succeeds leaving scratch as it found it.
    const size_t mark = scratch.size();
    for (unsigned i = 0; i < arity; ++i) {
        const node *e = parse_expression();
        if (!e)
            return nullptr;
        scratch.push(e);
    }
    // A literal operator has one operand or two. The second has no count in front, so it is
    // assumed unless the next character is one that closes or separates an enclosing construct.
    if (literal && peek() != 'E' && peek() != '_') {
        const node *e = parse_expression();
        if (!e)
            return nullptr;
        scratch.push(e);
    }
    x->items = take_items(mark, x->n);
    return x;
}

// <expression>* t, or <braced-expression>* t when braced; the items into
// the arena.
bool engine::read_list(char terminator, bool braced, size_t &count, const node *const *&items)
{
    // The terminator is tried before each element, so an empty list is valid and gives a count of
    // 0. Running out of input first is a syntax error; count and items are set only on success.
    const size_t mark = scratch.size();
    while (!eat(terminator)) {
        if (at_end()) {
            syntax_error();
            return false;
        }
        const node *e = parse_list_element(braced);
        if (!e)
            return false;
        scratch.push(e);
    }
    uint32_t n;
    items = take_items(mark, n);
    count = n;
    return true;
}

// <braced-expression> ::= <expression> | di <field source-name> <braced-expression>
//                     ::= dx <index expression> <braced-expression>
//                     ::= dX <range begin expression> <range end expression> <braced-expression>
// Designators only when braced; a pack expansion sp <expression> in a list
// prints its pattern and "...".
const node *engine::parse_list_element(bool braced)
{
    const size_t mark = scratch.size();
    // Designators may be chained before one value: di1adi1bLi1E yields two designator nodes, a and
    // b, and the literal 1.
    while (braced && peek() == 'd' && (peek(1) == 'i' || peek(1) == 'x' || peek(1) == 'X')) {
        const char k = peek(1);
        st.cur += 2;
        node *d = (make_expression(X_WORD, ""));
        if (!d)
            return nullptr;
        // The letter i, x or X tells a field, an index and a range apart, since all three share
        // the shape X_WORD.
        d->ref = (uint8_t)k;
        if (k == 'i') {
            d->a = parse_source_name();
        } else {
            d->a = parse_expression();
            if (d->a && k == 'X')
                d->b = parse_expression();
            if (d->a && k == 'X' && !d->b)
                return nullptr;
        }
        if (!d->a)
            return nullptr;
        scratch.push(d);
    }
    const node *value;
    if (peek() == 's' && peek(1) == 'p') {
        // Handled before parse_expression, which would read the same code as X_PACK, the shape for
        // a pack outside a list.
        st.cur += 2;
        node *x = (make_expression(X_EXPANDED, ""));
        if (!x || !(x->a = parse_expression()))
            return nullptr;
        value = x;
    } else {
        value = parse_expression();
    }
    if (!value)
        return nullptr;
    // Nothing was pushed, so there were no designators and the value needs no wrapper. Otherwise
    // the designators become the items of one node with the value in a.
    if (scratch.size() == mark)
        return value;
    node *x = (make_expression(X_DESIGNATED, ""));
    if (!x)
        return nullptr;
    x->items = take_items(mark, x->n);
    x->a = value;
    return x;
}

// <function-param> ::= fp <CV-qualifiers> _ | fp <CV-qualifiers> <number> _
//                  ::= fL <number> p <CV-qualifiers> [<number>] _ | fpT
const node *engine::parse_function_param()
{
    ++st.cur;
    node *x = (make_expression(X_FUNCTION_PARAM, ""));
    if (!x)
        return nullptr;
    // fpT is complete as it stands: no qualifiers, number or underscore follow. ref 1 tells it
    // from a numbered parameter, whose n would also be 0.
    if (peek() == 'p' && peek(1) == 'T') {
        st.cur += 2;
        x->text = "this";
        x->len = 4;
        x->ref = 1;
        return x;
    }
    if (eat('L')) {
        const char *digits = st.cur;
        while (is_digit(peek()))
            ++st.cur;
        // The nesting level is kept as the text of its digits, in b. Without an L, b stays unset.
        x->b = make_word(digits, (size_t)(st.cur - digits));
        if (!x->b || !eat('p'))
            return x->b ? syntax_error() : nullptr;
    } else if (!eat('p')) {
        return syntax_error();
    }
    for (;;) {
        if (eat('K'))
            x->cv |= CV_CONST;
        else if (eat('V'))
            x->cv |= CV_VOLATILE;
        else if (eat('r'))
            x->cv |= CV_RESTRICT;
        else
            break;
    }
    // The number in the mangling lags the position by one, the first parameter having none: fp_
    // gives n 0, fp0_ gives 1, fp1_ gives 2. A negative number is refused.
    uint64_t v = 0;
    if (!eat('_')) {
        bool neg;
        if (!read_number(v, neg) || neg || !eat('_'))
            return syntax_error();
        ++v;
    }
    x->n = (uint32_t)v;
    return x;
}

// <simple-id> ::= <source-name> [<template-args>]
const node *engine::parse_simple_id()
{
    // The name and its template-id are not added to the candidates here; a caller that needs them
    // there must do it.
    const node *n = parse_source_name();
    if (!n || peek() != 'I')
        return n;
    const node *t = template_id(n, parse_template_args());
    if (!t)
        return nullptr;
    return t;
}

// <base-unresolved-name> ::= <simple-id> | on <operator-name> [<template-args>]
//                        ::= dn <destructor-name> | <operator-name> [<template-args>]   (older, without on)
const node *engine::parse_base_unresolved_name()
{
    const bool on = peek() == 'o' && peek(1) == 'n', dn = peek() == 'd' && peek(1) == 'n';
    // dn is tested first because it begins with a lower-case letter too and would otherwise be
    // taken for an operator's code below.
    if (dn) {
        st.cur += 2;
        node *x = (make_expression(X_WORD, "~"));
        if (!x)
            return nullptr;
        // S, T and Dt begin a type given by substitution, template parameter or decltype; anything
        // else must be a plain name, with or without arguments.
        x->a = peek() == 'S' || peek() == 'T' || (peek() == 'D' && peek(1) == 't') ? parse_unresolved_type()
                                                                                    : parse_simple_id();
        return x->a ? x : nullptr;
    }
    // A lower-case letter begins an operator's code, which covers the older form without on. Names
    // begin with their length, a digit, and go on to parse_simple_id.
    if (on || is_lower(peek())) {
        if (on)
            st.cur += 2;
        name_role role;
        const node *op = parse_operator_name(role);
        if (!op || peek() != 'I')
            return op;
        const node *t = template_id(op, parse_template_args());
        if (!t)
            return nullptr;
        return t;
    }
    return parse_simple_id();
}

namespace {

// Puts name under scope. Without a scope the name is returned as it is, so a chain a, b, c becomes
// nested(nested(a, b), c) and a single name gets no nested node.
const node *joined(engine &e, const node *scope, const node *name)
{
    if (!scope)
        return name;
    node *n = e.make(kind::nested);
    if (n) {
        n->a = scope;
        n->b = name;
    }
    return n;
}

} // namespace

// <unresolved-name> ::= [gs] <base-unresolved-name> | sr <unresolved-type> <base-unresolved-name>
//                   ::= srN <unresolved-type> <simple-id>+ E <base-unresolved-name>
//                   ::= [gs] sr <simple-id>+ E <base-unresolved-name>
// and the older form sr <type> <unqualified-name>, whose type is a nested
// name N <prefix> E or a simple id.
const node *engine::parse_unresolved_name()
{
    if (!(peek() == 's' && peek(1) == 'r'))
        return parse_base_unresolved_name();
    st.cur += 2;
    if (eat('N')) {
        // Each prefix of the nested type a candidate.
        const node *scope = nullptr;
        // need_level forces another name to be read even if E comes next. Starting from a name,
        // two are required; starting from a type, one more is required unless the type's last
        // character was E, the end of its template arguments.
        bool need_level = true, first = true;
        if (peek() == 'S' || peek() == 'T' || (peek() == 'D' && peek(1) == 't')) {
            scope = parse_unresolved_type();
            if (!scope)
                return nullptr;
            need_level = st.cur[-1] != 'E';
            first = false;
        }
        while (!at_end() && (need_level || peek() != 'E')) {
            need_level = first;
            first = false;
            const node *id = parse_source_name();
            if (!id)
                return nullptr;
            scope = joined(*this, scope, id);
            if (!scope)
                return nullptr;
            if (peek() == 'I') {
                // The template's name must become a candidate before its arguments are parsed, as
                // they may add their own. In srN1A1BIiEE1c the order is A, A::B, A::B<int>.
                add_candidate(scope);
                const node *t = template_id(scope, parse_template_args());
                if (!t)
                    return nullptr;
                scope = t;
            }
            add_candidate(scope);
        }
        if (!eat('E'))
            return syntax_error();
        const node *base = parse_base_unresolved_name();
        return base ? joined(*this, scope, base) : nullptr;
    }
    if (peek() == 'S' || peek() == 'T' || (peek() == 'D' && peek(1) == 't')) {
        const node *type = parse_unresolved_type();
        if (!type)
            return nullptr;
        const node *base = parse_base_unresolved_name();
        return base ? joined(*this, type, base) : nullptr;
    }
    // Simple ids up to E and a base name; or, the older form, one simple
    // id as the type (which makes the candidates, its name and its
    // template-id) and the member's name after it.
    const node *scope = nullptr, *type_name = nullptr, *type_id = nullptr;
    unsigned ids = 0;
    // Where the type's name goes among the candidates: before those its
    // template arguments make.
    size_t name_mark = 0;
    for (;;) {
        const node *name = parse_source_name();
        if (!name)
            return nullptr;
        // Candidates are wanted only in the older form, which is recognised later, so the place
        // for the type's name is remembered before its arguments can add entries.
        if (!ids)
            name_mark = subs.size();
        const node *id = name;
        if (peek() == 'I') {
            const node *t = template_id(name, parse_template_args());
            if (!t)
                return nullptr;
            id = t;
        }
        if (!ids) {
            type_name = name;
            type_id = id;
        }
        ++ids;
        scope = joined(*this, scope, id);
        if (!scope)
            return nullptr;
        const bool end = peek() == 'E';
        // E followed by the start of a base name is the newer form, and no candidate is added for
        // its ids. Any other E belongs to an enclosing construct and is left unread.
        if (end) {
            const char b0 = peek(1), b1 = peek(2);
            if (is_digit(b0) || ((b0 == 'o' || b0 == 'd') && b1 == 'n')) {
                ++st.cur;
                const node *base = parse_base_unresolved_name();
                return base ? joined(*this, scope, base) : nullptr;
            }
        } else if (is_digit(peek())) {
            continue;
        }
        // The older form remains: either two ids, type and member, or one id with something other
        // than E after it, an operator's name. In sr1A1x the type is A and the result A::x. One id
        // before an E, or three and more, fit neither form.
        if (ids != 2 && !(ids == 1 && !end))
            return syntax_error();
        // Added at the end and then moved to the remembered place, so the name precedes what its
        // arguments added. The template-id follows as a candidate of its own, if the type has
        // arguments.
        add_candidate(type_name);
        subs.move_last_to(name_mark);
        if (type_id != type_name)
            add_candidate(type_id);
        if (ids == 1) {
            const node *base = parse_base_unresolved_name();
            return base ? joined(*this, scope, base) : nullptr;
        }
        return scope;
    }
}

// <unresolved-type> ::= <template-param> [<template-args>] | <decltype> | <substitution>
const node *engine::parse_unresolved_type()
{
    if (peek() == 'T') {
        return as_candidate(parse_template_param());
    }
    // St is a prefix and needs the name after it, so it is taken before the general case for S.
    // The std part is the shared node std_word, not a new one.
    if (eat2("St")) {
        const node *id = parse_source_name();
        if (!id)
            return nullptr;
        node *s = make(kind::nested);
        if (!s)
            return nullptr;
        s->a = &std_word;
        s->b = id;
        add_candidate(s);
        if (peek() != 'I') {
            add_candidate(s);
            return s;
        }
        const node *t = template_id(s, parse_template_args());
        if (!t)
            return nullptr;
        add_candidate(t);
        return t;
    }
    if (peek() == 'S') {
        const node *s = parse_substitution();
        // A substitution alone refers to an existing entry and is not added again; only a
        // template-id built on it is new.
        if (!s || peek() != 'I')
            return s;
        const node *t = template_id(s, parse_template_args());
        if (!t)
            return nullptr;
        add_candidate(t);
        return t;
    }
    return as_candidate(parse_decltype());
}

// <expr-primary> ::= L <type> <value number> E | L <type> <value float> E
//                ::= L <type> <real-part float> _ <imag-part float> E | L _Z <encoding> E
//                ::= L b 0 E | L b 1 E | L Dn E | LZ <encoding> E   (the older form of an entity)
const node *engine::parse_expr_primary()
{
    ++st.cur;
    node *l = make(kind::literal);
    if (!l)
        return nullptr;
    if (peek() == 'Z' || (peek() == '_' && peek(1) == 'Z')) {
        st.cur += peek() == 'Z' ? 1 : 2;
        // Marks the encoding as one nested in an expression for as long as it is read. flags 1
        // says that the literal is an entity, held in b.
        scoped_set<bool> inner(st.inner_name, true);
        const node *e = parse_encoding(false, true);
        if (!e || !eat('E'))
            return e ? syntax_error() : nullptr;
        l->b = e;
        l->flags = 1;
        return l;
    }
    if (peek() == 'b') {
        ++st.cur;
        l->text = peek() == '0' ? "false" : "true";
        l->len = (uint32_t)std::strlen(l->text);
        // Input cut off after Lb must not be stepped over; the missing E is then reported below.
        if (!at_end())
            ++st.cur;
        return eat('E') ? l : syntax_error();
    }
    const char k = peek();
    const bool null_pointer = k == 'D' && peek(1) == 'n';
    // A complex literal's parts have the layout of its element type.
    unsigned format = no_format;
    // Looked up before parse_type, which moves past the code being compared. For a complex type
    // the comparison starts one character later, so Cd finds the row of d.
    for (unsigned i = 0; i < sizeof float_formats / sizeof float_formats[0]; ++i) {
        const char *code = float_formats[i].code;
        const size_t n = std::strlen(code);
        const size_t at = k == 'C' ? 1 : 0;
        bool match = true;
        for (size_t j = 0; j < n && match; ++j)
            match = peek(at + j) == code[j];
        if (match) {
            format = i;
            break;
        }
    }
    l->a = parse_type();
    if (!l->a)
        return nullptr;
    // A type with no value. For Dn the type is dropped and the word nullptr stands alone; for
    // other types flags 3 records that the value is absent.
    if (peek() == 'E') {
        ++st.cur;
        if (null_pointer) {
            l->a = nullptr;
            l->text = "nullptr";
            l->len = 7;
        } else {
            l->flags = 3;
        }
        return l;
    }
    l->ref = (uint8_t)format;
    // Not a set of qualifiers here: it is 1 when the type's code begins with i.
    l->cv = k == 'i';
    const char *start = st.cur;
    if (format != no_format) {
        while (is_hex_digit(peek()))
            ++st.cur;
        l->flags = 2;
    } else {
        // The n of a negative number stays in the text, so Lin5E gives n5 and whoever prints it
        // must turn the n into a minus sign.
        eat('n');
        while (is_digit(peek()))
            ++st.cur;
    }
    l->text = start;
    l->len = (uint32_t)(st.cur - start);
    // Without an output buffer this only checks the number of digits, so a literal of the wrong
    // length fails while parsing and not while printing.
    if (format != no_format && !print_float_text(format, l->text, l->len, nullptr, 0))
        return syntax_error();
    if (eat('_')) {
        const char *imag = st.cur;
        while (is_hex_digit(peek()))
            ++st.cur;
        l->b = make_word(imag, (size_t)(st.cur - imag));
        // The imaginary part must fit the same format as the real part. Where the type has none,
        // it is checked as f and so needs eight digits.
        if (!l->b || !print_float_text(format == no_format ? 0 : format, imag, (uint32_t)(st.cur - imag), nullptr, 0))
            return l->b ? syntax_error() : nullptr;
    }
    return eat('E') ? l : syntax_error();
}

// The text of a floating-point value of the format given by its digits,
// into out of size bytes (none when size is 0); false when the digits
// are not the format's.
bool print_float_text(unsigned format_index, const char *p, uint32_t n, char *out, size_t size)
{
    // The index must be a row of float_formats; no_format is not accepted, and callers test for it
    // first.
    const float_format &format = float_formats[format_index];
    if (n > 32)
        return false;
    unsigned pad = 0;
    // For e, 24 digits give a pad of 4 and 32 digits a pad of 12. A digit other than 0 in the
    // padding resets pad, and the length test then fails.
    if (format.explicit_integer_bit)
        for (unsigned w : padded_digits)
            if (n == w)
                pad = w - format.digits;
    for (unsigned i = 0; i < pad; ++i)
        if (p[i] != '0')
            pad = 0;
    if (n != format.digits + pad)
        return false;
    if (!out)
        return true;
    p += pad;
    uint64_t hi = 0, lo = 0;
    for (unsigned i = 0; i < format.digits; ++i) {
        const char c = p[i];
        const unsigned d = is_digit(c) ? (unsigned)(c - '0') : (unsigned)(c - 'a' + 10);
        // The digits shift through hi:lo as one number, the top four bits of lo moving into hi.
        // Shorter formats end up right-aligned, so bit positions count from the last digit.
        hi = hi << 4 | lo >> 60;
        lo = lo << 4 | d;
    }
    const unsigned f = format.fraction_bits, e_bits = format.exponent_bits;
    // From the bottom up lie fraction, exponent and sign. For d, 3ff8000000000000 has exponent
    // 1023 and fraction 2^51; with the implied bit 2^52 the mantissa scaled by 2^-52 is 1.5,
    // printed as 1.500000.
    const uint64_t exponent = bit_field(hi, lo, f, e_bits);
    const bool negative = bit_field(hi, lo, f + e_bits, 1) != 0;
    const uint64_t frac_lo = bit_field(hi, lo, 0, f < 64 ? f : 64);
    const uint64_t frac_hi = f > 64 ? bit_field(hi, lo, 64, f - 64) : 0;
    // The fraction's bits below the binary point.
    const unsigned point = format.explicit_integer_bit ? f - 1 : f;
    // Half the exponent's range less one: 8 bits give 127, 11 bits give 1023.
    const long bias = (1L << (e_bits - 1)) - 1;
    long double mantissa = std::ldexp((long double)frac_hi, 64) + (long double)frac_lo;
    long double v;
    if (exponent == (uint64_t(1) << e_bits) - 1) {
        // With all exponent bits set, an empty fraction is infinity and any other is not a number.
        // The x87 integer bit is left out of the test, as it is set in an infinity too.
        const bool empty =
            format.explicit_integer_bit ? bit_field(hi, lo, 0, point) == 0 : frac_lo == 0 && frac_hi == 0;
        v = empty ? HUGE_VALL : std::nanl("");
    } else if (exponent == 0) {
        // Zero and subnormal values have no implied bit and use the scale of exponent 1. For f,
        // 00000001 is 2^(1 - 127 - 23), that is 2^-149.
        v = std::ldexp(mantissa, (int)(1 - bias - (long)point));
    } else {
        // The x87 fraction already contains its integer bit; adding one would count it twice.
        if (!format.explicit_integer_bit)
            mantissa += std::ldexp((long double)1, (int)point);
        v = std::ldexp(mantissa, (int)((long)exponent - bias - (long)point));
    }
    if (negative)
        v = -v;
    // Formats no wider than a double lose nothing in the conversion; wider ones are printed as
    // long double. snprintf cuts the text to size, which matters for large exponents, whose %Lf
    // text runs to thousands of digits.
    if (e_bits <= 11 && point <= 52)
        std::snprintf(out, size, "%f%s", (double)v, format.suffix);
    else
        std::snprintf(out, size, "%Lf%s", v, format.suffix);
    return true;
}

} // namespace itanium
