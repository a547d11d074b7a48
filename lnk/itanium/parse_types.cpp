// The parser's types, template arguments and parameters, literals and
// expressions, and the operator names.
#include "dem_spacing.h"
#include "itanium_private.h"

namespace itanium {


namespace {

constexpr operator_row operator_rows[] = {
    {"nw", "operator new", 3},      {"na", "operator new[]", 3},   {"dl", "operator delete", 1},
    {"da", "operator delete[]", 1}, {"ps", "operator+", 1},        {"ng", "operator-", 1},
    {"ad", "operator&", 1},         {"de", "operator*", 1},        {"co", "operator~", 1},
    {"pl", "operator+", 2},         {"mi", "operator-", 2},        {"ml", "operator*", 2},
    {"dv", "operator/", 2},         {"rm", "operator%", 2},        {"an", "operator&", 2},
    {"or", "operator|", 2},         {"eo", "operator^", 2},        {"aS", "operator=", 2},
    {"pL", "operator+=", 2},        {"mI", "operator-=", 2},       {"mL", "operator*=", 2},
    {"dV", "operator/=", 2},        {"rM", "operator%=", 2},       {"aN", "operator&=", 2},
    {"oR", "operator|=", 2},        {"eO", "operator^=", 2},       {"ls", "operator<<", 2},
    {"rs", "operator>>", 2},        {"lS", "operator<<=", 2},      {"rS", "operator>>=", 2},
    {"eq", "operator==", 2},        {"ne", "operator!=", 2},       {"lt", "operator<", 2},
    {"gt", "operator>", 2},         {"le", "operator<=", 2},       {"ge", "operator>=", 2},
    {"ss", "operator<=>", 2},       {"nt", "operator!", 1},        {"aa", "operator&&", 2},
    {"oo", "operator||", 2},        {"pp", "operator++", 1},       {"mm", "operator--", 1},
    {"cm", "operator,", 2},         {"pm", "operator->*", 2},      {"pt", "operator->", 2},
    {"cl", "operator()", 2},        {"ix", "operator[]", 2},       {"qu", "operator?", 3},
    {"aw", "operator co_await", 1}, {"st", "sizeof", 1},            {"sz", "sizeof", 1},
    {"at", "alignof", 1},           {"az", "alignof", 1},
};

// The node of productions that print nothing.
node fixed_word(const char *text)
{
    node n{};
    n.k = kind::word;
    n.text = text;
    n.len = (uint32_t)std::strlen(text);
    return n;
}

const node nothing = fixed_word("");

} // namespace

const operator_row *find_operator(char c0, char c1)
{
    for (const operator_row &r : operator_rows)
        if (r.code[0] == c0 && r.code[1] == c1)
            return &r;
    return nullptr;
}

// <operator-name> ::= nw | na | ... | cv <type> | li <source-name> | v <digit> <source-name>
const node *engine::parse_operator_name(name_role &role)
{
    const char c0 = peek(), c1 = peek(1);
    if (c0 == 'c' && c1 == 'v') {
        st.cur += 2;
        role = ROLE_CONVERSION;
        node *c = make(kind::conversion);
        if (!c)
            return nullptr;
        scoped_set<bool> conversion(st.in_conversion, true);
        scoped_set<size_t> no_list(st.building_mark, SIZE_MAX);
        c->a = parse_type();
        return c->a ? c : nullptr;
    }
    // A literal operator and a vendor's operator: their word, then the
    // source name.
    const bool literal = c0 == 'l' && c1 == 'i';
    if (literal || (c0 == 'v' && is_digit(c1))) {
        st.cur += 2;
        const node *s = parse_source_name();
        if (!s)
            return nullptr;
        node *w = make(kind::word);
        if (!w)
            return nullptr;
        w->a = literal ? make_word("operator\"\" ", 11) : make_word("operator ", 9);
        w->text = s->text;
        w->len = s->len;
        return w->a ? w : nullptr;
    }
    const operator_row *r = find_operator(c0, c1);
    if (!r)
        return syntax_error();
    st.cur += 2;
    return make_word(r->text);
}

namespace {

struct builtin_row {
    const char *code; // one letter, or D and a letter
    const char *text;
};

// <builtin-type>: code and text, one row a type.
constexpr builtin_row builtin_rows[] = {
    {"v", "void"},           {"w", "wchar_t"},          {"b", "bool"},
    {"c", "char"},           {"a", "signed char"},      {"h", "unsigned char"},
    {"s", "short"},          {"t", "unsigned short"},   {"i", "int"},
    {"j", "unsigned int"},   {"l", "long"},             {"m", "unsigned long"},
    {"x", "long long"},      {"y", "unsigned long long"}, {"n", "__int128"},
    {"o", "unsigned __int128"}, {"f", "float"},         {"d", "double"},
    {"e", "long double"},    {"g", "__float128"},       {"z", "..."},
    {"Dd", "_Decimal64"},    {"De", "_Decimal128"},     {"Df", "_Decimal32"},
    {"Dh", "half"},          {"Di", "char32_t"},        {"Ds", "char16_t"},
    {"Da", "auto"},          {"Dn", "std::nullptr_t"},  {"Du", "char8_t"},
    {"Dc", "decltype(auto)"},
};

constexpr unsigned builtin_count = sizeof builtin_rows / sizeof builtin_rows[0];

// The builtin nodes, shared by every thread: words are never marked while
// printed, so nothing writes them.
struct builtin_nodes {
    node rows[builtin_count];
    builtin_nodes()
    {
        for (unsigned i = 0; i < builtin_count; ++i) {
            rows[i].k = kind::word;
            rows[i].text = builtin_rows[i].text;
            rows[i].len = (uint32_t)std::strlen(builtin_rows[i].text);
        }
    }
};

const builtin_nodes builtin_table;

// The rows of builtin_rows by their letters: row + 1 for a one-letter
// code at [0][c], for a D code at [1][c]; 0 where there is none.
struct builtin_index_t {
    unsigned char row[2][256];
    constexpr builtin_index_t() : row()
    {
        for (unsigned i = 0; i < builtin_count; ++i) {
            const char *c = builtin_rows[i].code;
            if (c[1])
                row[1][(unsigned char)c[1]] = (unsigned char)(i + 1);
            else
                row[0][(unsigned char)c[0]] = (unsigned char)(i + 1);
        }
    }
};

constexpr builtin_index_t builtin_index;

} // namespace

const node *const void_type = &builtin_table.rows[builtin_index.row[0][(unsigned char)'v'] - 1];

// <builtin-type> ::= v | w | b | c | a | h | s | t | i | j | l | m | x | y | n | o | f | d | e | g | z
//                ::= Dd | De | Df | Dh | Di | Ds | Da | Dn | Du | Dc
const node *engine::parse_builtin_type()
{
    const char c0 = peek();
    const bool d = c0 == 'D';
    const unsigned r = builtin_index.row[d][(unsigned char)(d ? peek(1) : c0)];
    if (!r)
        return nullptr;
    st.cur += d ? 2 : 1;
    return &builtin_table.rows[r - 1];
}

// <type> ::= <builtin-type> | <qualified-type> | <function-type> | <class-enum-type> | <array-type>
//        ::= <pointer-to-member-type> | <template-param> | <template-template-param> <template-args>
//        ::= <decltype> | <substitution> | P <type> | R <type> | O <type> | C <type> | G <type>
//        ::= U <source-name> [<template-args>] <type> | u <source-name> | Dp <type> | Dv <number> _ <type>
const node *engine::parse_type()
{
    // A builtin, the commonest type, nests nothing and is no candidate:
    // it is read before the guard, within the same depth.
    if (st.depth < max_depth)
        if (const node *b = parse_builtin_type())
            return b;
    depth_guard guard(*this);
    if (!guard.ok)
        return nullptr;
    const char c = peek();
    node *r = nullptr;
    switch (c) {
    case 'K':
    case 'V':
    case 'r': {
        const node *q = parse_qualified_type();
        if (q)
            add_candidate(free_twin(q));
        return q;
    }
    case 'P':
    case 'R':
    case 'O': {
        ++st.cur;
        const node *t = parse_type();
        if (!t || !(r = make(kind::declarator)))
            return nullptr;
        r->ref = (uint8_t)c;
        r->a = t;
        break;
    }
    case 'F': {
        const node *f = parse_function_type(0);
        if (!f)
            return nullptr;
        add_candidate(f);
        return f;
    }
    case 'A': {
        return as_candidate(parse_array_type());
    }
    case 'M': {
        return as_candidate(parse_pointer_to_member_type());
    }
    case 'C':
    case 'G': {
        ++st.cur;
        const node *t = parse_type();
        if (!t || !(r = make(kind::suffixed)))
            return nullptr;
        r->a = t;
        r->text = c == 'C' ? "complex" : "imaginary";
        r->len = (uint32_t)std::strlen(r->text);
        break;
    }
    case 'U':
        if (peek(1) == 'l' || peek(1) == 't')
            goto class_type;
        [[fallthrough]];
    case 'u': {
        return as_candidate(parse_vendor_type());
    }
    case 'D': {
        const char d = peek(1);
        if (d == 'x' || d == 'o' || d == 'O' || d == 'w') {
            return as_candidate(parse_function_type(0));
        }
        if (d == 'F') {
            // <builtin-type> ::= DF <number> _ | DF <number> x | DF16b   (no candidates)
            st.cur += 2;
            const char *digits = st.cur;
            while (is_digit(peek()))
                ++st.cur;
            const size_t n = (size_t)(st.cur - digits);
            if (n == 2 && digits[0] == '1' && digits[1] == '6' && eat('b'))
                return make_word("std::bfloat16_t");
            if (n == 0 || n > 5 || digits[0] == '0' || (peek() != '_' && peek() != 'x'))
                return syntax_error();
            node *w = make(kind::word);
            if (!w || !(w->a = make_word("_Float", 6)))
                return nullptr;
            w->text = digits;
            w->len = (uint32_t)(peek() == 'x' ? n + 1 : n);
            ++st.cur;
            if (w->len > n) {
                // "x" follows the digits in the symbol as in the text.
                w->text = digits;
            }
            return w;
        }
        if (d == 'p') {
            st.cur += 2;
            const node *t = parse_type();
            if (!t || !(r = make(kind::expansion)))
                return nullptr;
            r->a = t;
            break;
        }
        if (d == 't' || d == 'T') {
            return as_candidate(parse_decltype());
        }
        if (d == 'v') {
            st.cur += 2;
            r = make(kind::suffixed);
            if (!r)
                return nullptr;
            if (is_digit(peek())) {
                const char *digits = st.cur;
                while (is_digit(peek()))
                    ++st.cur;
                r->b = make_word(digits, (size_t)(st.cur - digits));
            } else if (eat('_')) {
                r->b = parse_expression();
                if (r->b && r->b->k == kind::literal && r->b->a)
                    r->b = make_word(r->b->text, r->b->len);
            }
            if (!r->b || !eat('_'))
                return r->b ? syntax_error() : nullptr;
            r->a = parse_type();
            if (!r->a)
                return nullptr;
            r->text = "__vector(";
            r->len = 9;
            break;
        }
        if (d && d != 'x' && is_digit(peek(2))) {
            // D <vendor code> <source-name>
            st.cur += 2;
            return as_candidate(parse_source_name());
        }
        return syntax_error();
    }
    case 'T': {
        const node *p = parse_template_param();
        if (!p)
            return nullptr;
        add_candidate(free_param(p));
        if (peek() != 'I' || st.in_conversion)
            return p;
        if (!(r = template_id(p, parse_template_args())))
            return nullptr;
        break;
    }
    case 'S': {
        if (peek(1) == 't')
            goto class_type;
        const node *s = parse_substitution();
        if (!s)
            return nullptr;
        if (s->k == kind::module_name) {
            // A module's substitution begins the name of a class type.
            name_role role = ROLE_ORDINARY;
            const node *n = parse_unqualified_name(nullptr, role, s);
            if (!n)
                return nullptr;
            add_candidate(n);
            return n;
        }
        if (peek() != 'I')
            return s;
        if (!(r = template_id(s, parse_template_args())))
            return nullptr;
        break;
    }
    default:
    class_type: {
        // <class-enum-type> ::= <name>; its arguments are no function's.
        const node *outer = st.args;
        name_role role;
        bool has_args;
        uint8_t cv, ref;
        scoped_set<bool> inner(st.inner_name, true);
        const node *n = parse_name(role, has_args, cv, ref);
        st.args = outer;
        if (!n)
            return nullptr;
        // The qualifiers of a nested name that names a type are the
        // type's: one candidate, the qualified type.
        if (cv && !(n = qualified(n, cv)))
            return nullptr;
        // A local name that ends in a closure is a candidate already.
        if (!(n->k == kind::local && n->b->k == kind::closure))
            add_candidate(n);
        return n;
    }
    }
    add_candidate(free_twin(r));
    return r;
}

// <qualified-type> ::= <CV-qualifiers> <type>; <CV-qualifiers> ::= [r] [V] [K]
// The qualifiers of a function type are its own: one candidate.
const node *engine::parse_qualified_type()
{
    uint8_t cv = 0;
    for (;;) {
        if (eat('K'))
            cv |= CV_CONST;
        else if (eat('V'))
            cv |= CV_VOLATILE;
        else if (eat('r'))
            cv |= CV_RESTRICT;
        else
            break;
    }
    const char d = peek(1);
    if (peek() == 'F' || (peek() == 'D' && (d == 'x' || d == 'o' || d == 'O' || d == 'w')))
        return parse_function_type(cv);
    const node *t = parse_type();
    return t ? qualified(t, cv) : nullptr;
}

// t under the qualifiers cv.
const node *engine::qualified(const node *t, uint8_t cv)
{
    node *q = make(kind::qualified);
    if (!q)
        return nullptr;
    q->a = t;
    q->cv = cv;
    return q;
}

// <function-type> ::= [<CV-qualifiers>] [Dx] [<exception-clause>] F [Y] <bare-function-type> [<ref-qualifier>] E
// <exception-clause> ::= Do | DO <expression> E | Dw <type>+ E
const node *engine::parse_function_type(uint8_t cv)
{
    node *f = make(kind::function);
    if (!f)
        return nullptr;
    f->cv = cv;
    if (eat2("Dx"))
        f->flags |= 2;
    if (eat2("Do")) {
        f->flags |= 4;
    } else if (eat2("DO")) {
        f->flags |= 8;
        f->b = parse_expression();
        if (!f->b || !eat('E'))
            return f->b ? syntax_error() : nullptr;
    } else if (eat2("Dw")) {
        f->flags |= 16;
        const size_t mark = scratch.size();
        while (!eat('E')) {
            if (at_end())
                return syntax_error();
            const node *t = parse_type();
            if (!t)
                return nullptr;
            scratch.push(t);
        }
        if (scratch.size() == mark)
            return syntax_error();
        f->b = make_list(kind::pack, mark);
        if (!f->b)
            return nullptr;
    }
    if (!eat('F'))
        return syntax_error();
    if (eat('Y'))
        f->flags |= FN_EXTERN_C;
    f->a = parse_type();
    if (!f->a)
        return nullptr;
    const size_t mark = scratch.size();
    // The parameters may be none.
    if (peek() != 'E' && !read_bare_function_type())
        return nullptr;
    f->items = take_items(mark, f->n);
    if (eat('R'))
        f->ref = REF_LVALUE;
    else if (eat('O'))
        f->ref = REF_RVALUE;
    if (!eat('E'))
        return syntax_error();
    return f;
}

// <array-type> ::= A <positive dimension number> _ <element type> | A [<dimension expression>] _ <element type>
const node *engine::parse_array_type()
{
    ++st.cur;
    node *a = make(kind::array);
    if (!a)
        return nullptr;
    if (is_digit(peek())) {
        const char *digits = st.cur;
        while (is_digit(peek()))
            ++st.cur;
        a->text = digits;
        a->len = (uint32_t)(st.cur - digits);
    } else if (peek() != '_') {
        a->b = parse_expression();
        if (!a->b)
            return nullptr;
    }
    if (!eat('_'))
        return syntax_error();
    a->a = parse_type();
    return a->a ? a : nullptr;
}

// <pointer-to-member-type> ::= M <class type> <member type>
// The class type names a class: one with declarator text is malformed.
const node *engine::parse_pointer_to_member_type()
{
    ++st.cur;
    const node *cls = parse_type();
    if (!cls)
        return nullptr;
    const node *r = resolve(cls);
    if (r && (form(r) != FORM_PLAIN || is_array(r)))
        return syntax_error();
    const node *t = parse_type();
    if (!t)
        return nullptr;
    node *m = make(kind::member);
    if (!m)
        return nullptr;
    m->a = cls;
    m->b = t;
    return m;
}

// <type> ::= U <source-name> [<template-args>] <type> | u <source-name>
const node *engine::parse_vendor_type()
{
    const bool qualifier = peek() == 'U';
    ++st.cur;
    const node *name = parse_source_name();
    if (!name)
        return nullptr;
    node *v = make(kind::vendor);
    if (!v)
        return nullptr;
    v->text = name->text;
    v->len = name->len;
    if (!qualifier)
        return v;
    if (peek() == 'I') {
        v->b = parse_template_args();
        if (!v->b)
            return nullptr;
    }
    v->a = parse_type();
    return v->a ? v : nullptr;
}

// <template-args> ::= I <template-arg>+ E
const node *engine::parse_template_args()
{
    depth_guard guard(*this);
    if (!guard.ok)
        return nullptr;
    ++st.cur;
    const size_t mark = scratch.size();
    const node *clause = nullptr;
    scoped_set<size_t> building(st.building_mark, mark);
    scoped_set<size_t> built(st.building_count, 0);
    scoped_set<const node *> closed(st.open_list, nullptr);
    while (!eat('E')) {
        if (at_end() || peek() == '.')
            return syntax_error();
        if (peek() == 'Q') {
            clause = parse_requires_clause();
            if (!clause)
                return nullptr;
            if (peek() != 'E')
                return syntax_error();
            continue;
        }
        const node *a = parse_template_arg();
        if (!a)
            return nullptr;
        scratch.push(a);
        ++st.building_count;
    }
    node *l = make_list(kind::arg_list, mark);
    if (!l)
        return nullptr;
    if (clause) {
        // The clause of a name's own template head prints after its
        // parameters.
        st.head_requires = clause;
    }
    return l;
}

// <template-arg> ::= <type> | X <expression> E | <expr-primary> | J <template-arg>* E
const node *engine::parse_template_arg()
{
    depth_guard guard(*this);
    if (!guard.ok)
        return nullptr;
    // <template-arg> ::= <template-param-decl> <template-arg>   (the declaration prints not)
    while (peek() == 'T' && (peek(1) == 'y' || peek(1) == 'n' || peek(1) == 't' || peek(1) == 'p' || peek(1) == 'k')) {
        const size_t mark = scratch.size();
        const node *d = parse_template_param_decl(mark);
        scratch.resize_down(mark);
        if (!d)
            return nullptr;
    }
    switch (peek()) {
    case 'X': {
        ++st.cur;
        const node *e = parse_expression();
        if (!e || !eat('E'))
            return e ? syntax_error() : nullptr;
        return e;
    }
    case 'L': return parse_expr_primary();
    case 'J':
    case 'I': {
        ++st.cur;
        node *p = make(kind::pack);
        if (!p || !read_template_arg_items(p))
            return nullptr;
        st.packs = true;
        return p;
    }
    default: return parse_type();
    }
}

// <template-arg>* E: the items of x.  A pack's elements are no packs: a
// pack inside one stands for its own elements.
bool engine::read_template_arg_items(node *x)
{
    const size_t mark = scratch.size();
    while (!eat('E')) {
        if (at_end()) {
            syntax_error();
            return false;
        }
        const node *a = parse_template_arg();
        if (!a)
            return false;
        if (x->k == kind::pack && a->k == kind::pack) {
            for (uint32_t i = 0; i < a->n; ++i)
                scratch.push(a->items[i]);
            continue;
        }
        scratch.push(a);
    }
    x->items = take_items(mark, x->n);
    return true;
}

// <template-param> ::= T_ | T <number> _
// Read against the arguments in force; with none yet, it names one of a
// list that follows (a forward reference), resolved when printed.
const node *engine::parse_template_param()
{
    ++st.cur;
    st.params = true;
    uint64_t v = 0;
    if (!eat('_')) {
        if (!is_digit(peek()))
            return syntax_error();
        while (is_digit(peek())) {
            v = v * 10 + (uint64_t)(peek() - '0');
            if (v > (uint64_t)(st.end - st.first))
                return syntax_error();
            ++st.cur;
        }
        if (!eat('_'))
            return syntax_error();
        ++v;
    }
    // In a conversion operator's type a parameter names one of the
    // operator's own arguments, which follow (inside a list there, one of
    // that list, as below).
    if (st.in_conversion && st.building_mark == SIZE_MAX) {
        node *p = make(kind::param);
        if (!p)
            return nullptr;
        p->n = (uint32_t)v;
        p->ref = 1;
        p->flags = PARAM_FORWARD;
        st.forward_refs = true;
        forwards.push(p);
        return p;
    }
    if (st.closure && !st.args) {
        node *p = make(kind::param);
        if (!p)
            return nullptr;
        p->n = (uint32_t)v;
        p->flags = PARAM_CLOSURE;
        p->b = st.closure;
        st.closure_params = true;
        return p;
    }
    if (st.open_list && !st.in_signature) {
        if (v < st.open_list->n)
            return name_again(st.open_list->items[v]);
    }
    // Inside a list being read (not in a signature), a parameter names
    // an argument of that list read already, or one of a list to come.
    if (!st.in_signature && st.building_mark != SIZE_MAX) {
        if (v < st.building_count)
            return name_again(scratch[st.building_mark + (size_t)v]);
        node *p = make(kind::param);
        if (!p)
            return nullptr;
        p->n = (uint32_t)v;
        p->flags = PARAM_FORWARD;
        st.forward_refs = true;
        forwards.push(p);
        return p;
    }
    if (st.args && v >= st.args->n)
        return syntax_error();
    node *p = make(kind::param);
    if (!p)
        return nullptr;
    p->n = (uint32_t)v;
    p->a = st.args;
    if (st.args)
        name_again(st.args->items[v]);
    if (!st.args) {
        p->flags = PARAM_FORWARD;
        st.forward_refs = true;
        forwards.push(p);
    }
    return p;
}

// <template-param-decl> ::= Ty | Tk <name> [<template-args>] | Tn <type>
//                       ::= Tt <template-param-decl>* [Q <expression>] E | Tp <template-param-decl>
// The declarations of its list stand on the scratch stack from list_mark
// on: their kinds number the new one.
const node *engine::parse_template_param_decl(size_t list_mark)
{
    depth_guard guard(*this);
    if (!guard.ok)
        return nullptr;
    if (scratch.size() - list_mark >= max_declared_params)
        return too_hard();
    node *d = make(kind::param_decl);
    if (!d)
        return nullptr;
    ++st.cur;
    char c = peek();
    ++st.cur;
    if (c == 'p') {
        if (peek() != 'T' || peek(1) == 'p')
            return syntax_error();
        ++st.cur;
        c = peek();
        ++st.cur;
        d->flags = 1;
    }
    d->ref = (uint8_t)c;
    switch (c) {
    case 'y': break;
    case 'n':
        d->a = parse_type();
        if (!d->a)
            return nullptr;
        break;
    case 'k': {
        const node *outer = st.args;
        name_role role;
        bool has_args;
        uint8_t cv, ref;
        scoped_set<bool> inner(st.inner_name, true);
        d->a = parse_name(role, has_args, cv, ref);
        st.args = outer;
        if (!d->a)
            return nullptr;
        break;
    }
    case 't': {
        // Its own parameters are named in a scope of their own.
        const size_t mark = scratch.size();
        while (!eat('E')) {
            if (peek() == 'Q') {
                d->b = parse_requires_clause();
                if (!d->b)
                    return nullptr;
                continue;
            }
            if (peek() != 'T')
                return syntax_error();
            const node *inner = parse_template_param_decl(mark);
            if (!inner)
                return nullptr;
            scratch.push(inner);
        }
        d->items = take_items(mark, d->n);
        break;
    }
    default: return syntax_error();
    }
    // Its place among the declarations of its name.
    const char *name = c == 'n' ? "$N" : c == 't' ? "$TT" : "$T";
    uint32_t before = 0;
    for (size_t i = list_mark; i < scratch.size(); ++i) {
        const char k = (char)scratch[i]->ref;
        const char *other = k == 'n' ? "$N" : k == 't' ? "$TT" : "$T";
        if (std::strcmp(other, name) == 0)
            ++before;
    }
    d->len = before;
    d->text = name;
    return d;
}

// <requires-clause> ::= Q <expression>
const node *engine::parse_requires_clause()
{
    ++st.cur;
    return parse_expression();
}

// The candidate a template parameter makes: in a local name's enclosing
// function, the parameter itself, to read against the arguments in force
// where it is used again; elsewhere the node read.
const node *engine::free_param(const node *p)
{
    if (!st.enclosing || !p->a)
        return p;
    node *f = make(kind::param);
    if (!f)
        return p;
    f->n = p->n;
    f->flags = PARAM_FREE;
    f->c = p;
    return f;
}

// The candidate a type built on a template parameter makes (a
// declarator, cv-qualifiers, complex, imaginary, an expansion: "RKT_"):
// in a local name's enclosing function, where the candidate of the type
// it is built on is free (c the node it stands for), the same type built
// on that one, so that each parameter in it reads against the arguments
// in force where it is used again; elsewhere the node read.
const node *engine::free_twin(const node *t)
{
    if (!st.enclosing || !t->a || subs.size() == 0 || subs[subs.size() - 1]->c != t->a)
        return t;
    if (t->k != kind::declarator && t->k != kind::qualified && t->k != kind::suffixed && t->k != kind::expansion)
        return t;
    node *f = make(t->k);
    if (!f)
        return t;
    *f = *t;
    f->a = subs[subs.size() - 1];
    f->c = t;
    return f;
}

// <decltype> ::= Dt <expression> E | DT <expression> E
const node *engine::parse_decltype()
{
    st.cur += 2;
    const node *e = parse_expression();
    if (!e || !eat('E'))
        return e ? syntax_error() : nullptr;
    node *d = make(kind::word);
    if (!d)
        return nullptr;
    d->a = make_word("decltype(", 9);
    d->b = e;
    return d->a ? d : nullptr;
}

} // namespace itanium
