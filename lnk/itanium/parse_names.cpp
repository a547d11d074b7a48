// The parser's top and its names: encodings, special names, nested, local
// and unscoped names, their components, substitutions and numbers.
#include "dem_spacing.h"
#include "itanium_private.h"

namespace itanium {

namespace {

// The standard abbreviations: code, text, the name a constructor or
// destructor of it repeats, and its short form (simplify), if any.
struct abbreviation_row {
    char code;
    const char *text;
    const char *structor;
    const char *short_form;
};

constexpr abbreviation_row abbreviation_rows[] = {
    {'a', "std::allocator", "allocator", nullptr},
    {'b', "std::basic_string", "basic_string", nullptr},
    {'s', "std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "basic_string", "std::string"},
    {'i', "std::basic_istream<char, std::char_traits<char> >", "basic_istream", "std::istream"},
    {'o', "std::basic_ostream<char, std::char_traits<char> >", "basic_ostream", "std::ostream"},
    {'d', "std::basic_iostream<char, std::char_traits<char> >", "basic_iostream", "std::iostream"},
};

constexpr unsigned abbreviation_count = sizeof abbreviation_rows / sizeof abbreviation_rows[0];

// Their nodes, shared by every thread (words are never written): the
// text, with the structor's name as b; and the same with the short form
// for the text, which a symbol read for the short forms takes.
struct abbreviation_nodes {
    node names[abbreviation_count];
    node rows[abbreviation_count];
    node short_rows[abbreviation_count];
    abbreviation_nodes()
    {
        for (unsigned i = 0; i < abbreviation_count; ++i) {
            names[i].k = rows[i].k = kind::word;
            names[i].text = abbreviation_rows[i].structor;
            names[i].len = (uint32_t)std::strlen(names[i].text);
            rows[i].text = abbreviation_rows[i].text;
            rows[i].len = (uint32_t)std::strlen(rows[i].text);
            rows[i].b = &names[i];
            short_rows[i] = rows[i];
            if (const char *s = abbreviation_rows[i].short_form) {
                short_rows[i].text = s;
                short_rows[i].len = (uint32_t)std::strlen(s);
            }
        }
    }
};

const abbreviation_nodes abbreviations;

// Fixed words.
node fixed_word(const char *text)
{
    node n{};
    n.k = kind::word;
    n.text = text;
    n.len = (uint32_t)std::strlen(text);
    return n;
}

const node anonymous_namespace = fixed_word("(anonymous namespace)");
const node string_literal = fixed_word("string literal");

// The bytes of a source name, as bits.
enum name_byte : unsigned char { NAME_IDENT = 0, NAME_OTHER = 1, NAME_STOP = 2 };

struct name_byte_table_t {
    unsigned char cls[256];
    constexpr name_byte_table_t() : cls()
    {
        for (unsigned c = 0; c < 256; ++c)
            cls[c] = c <= 3 ? NAME_STOP : is_ident_char((char)c) ? NAME_IDENT : NAME_OTHER;
    }
};

constexpr name_byte_table_t name_bytes;

// The classes of the n bytes at p, n > 0, joined: eight a step, table
// lookups with no branch between them; the last step of a name of eight
// bytes or more overlaps the one before it, a shorter name takes its
// bytes one each.  The steps end at a control byte (which refuses the
// name): a loop of no fixed count stays the few instructions it is.
inline unsigned char eight_classes(const unsigned char *p)
{
    const unsigned char *cls = name_bytes.cls;
    return (unsigned char)(cls[p[0]] | cls[p[1]] | cls[p[2]] | cls[p[3]] | cls[p[4]] | cls[p[5]] | cls[p[6]] |
                           cls[p[7]]);
}

inline unsigned char name_classes(const unsigned char *p, size_t n)
{
    if (n >= 8) {
        const unsigned char *const last = p + n - 8;
        unsigned char seen = 0;
        for (; p < last && !(seen & NAME_STOP); p += 8)
            seen |= eight_classes(p);
        return (unsigned char)(seen | eight_classes(last));
    }
    const unsigned char *cls = name_bytes.cls;
    unsigned char seen = 0;
    switch (n) {
    case 7: seen |= cls[p[6]]; [[fallthrough]];
    case 6: seen |= cls[p[5]]; [[fallthrough]];
    case 5: seen |= cls[p[4]]; [[fallthrough]];
    case 4: seen |= cls[p[3]]; [[fallthrough]];
    case 3: seen |= cls[p[2]]; [[fallthrough]];
    case 2: seen |= cls[p[1]]; [[fallthrough]];
    default: seen |= cls[p[0]];
    }
    return seen;
}

// What follows a special name's code: a <type>, a <name> read as the
// symbol's own, or a <name> read as one inside another (a TLS function's:
// an empty component in it is named so, and an anonymous namespace's
// arguments refuse it quietly, as this library always read them).
enum special_rest : unsigned char { REST_TYPE, REST_NAME, REST_INNER_NAME };

// The phrases of special names with one <type> or <name> after them.
struct special_row {
    const char *code;
    const char *phrase;
    special_rest rest;
    tarvix_special which;
};

constexpr special_row special_rows[] = {
    {"TV", "vtable for ", REST_TYPE, TARVIX_SPECIAL_VTABLE},
    {"TT", "VTT for ", REST_TYPE, TARVIX_SPECIAL_VTT},
    {"TI", "typeinfo for ", REST_TYPE, TARVIX_SPECIAL_TYPEINFO},
    {"TS", "typeinfo name for ", REST_TYPE, TARVIX_SPECIAL_TYPEINFO_NAME},
    {"TH", "TLS init function for ", REST_INNER_NAME, TARVIX_SPECIAL_TLS_INIT},
    {"TW", "TLS wrapper function for ", REST_INNER_NAME, TARVIX_SPECIAL_TLS_WRAPPER},
    {"GV", "guard variable for ", REST_NAME, TARVIX_SPECIAL_GUARD_VARIABLE},
};

} // namespace

const node std_word = fixed_word("std");

// <mangled-name> ::= _Z <encoding> [. <clone suffix>]*
const node *engine::parse_mangled_name()
{
    if (!eat2("_Z"))
        return syntax_error();
    const node *e = parse_encoding(true);
    if (!e)
        return nullptr;
    if (peek() == '.') {
        node *c = make(kind::clone);
        if (!c)
            return nullptr;
        c->a = e;
        c->text = st.cur;
        c->len = (uint32_t)(st.end - st.cur);
        // The control bytes 1 to 3 are refused in it, as in identifiers.
        for (uint32_t i = 0; i < c->len; ++i)
            if (c->text[i] >= 1 && c->text[i] <= 3)
                return syntax_error();
        st.cur = st.end;
        return c;
    }
    return e;
}

// <encoding> ::= <name> <bare-function-type> | <name> | <special-name>
// flags go to the encoding node of a function (ENC_FRONT_CV for a
// thunk's target).
const node *engine::parse_encoding(bool top_level, bool entity, uint8_t flags)
{
    depth_guard guard(*this);
    if (!guard.ok)
        return nullptr;
    if (peek() == 'G' || (peek() == 'T' && peek(1) != '_' && !is_digit(peek(1))))
        return parse_special_name();
    const node *outer_args = st.args;
    name_role role = ROLE_ORDINARY;
    bool has_args = false;
    uint8_t cv = 0, ref = 0;
    const node *outer_requires = st.head_requires;
    st.head_requires = nullptr;
    st.explicit_object = false;
    const size_t forward_mark = forwards.size();
    const node *name = parse_name(role, has_args, cv, ref);
    // The forward references made in the name are to its own arguments.
    if (name && has_args && !resolve_forwards(forward_mark, st.args))
        return nullptr;
    const bool explicit_object = st.explicit_object;
    st.explicit_object = false;
    const node *head = st.head_requires;
    st.head_requires = outer_requires;
    if (!name)
        return nullptr;
    // With no function arguments to read against, its own.
    if (entity && st.in_signature && outer_args) {
        st.args = outer_args;
        has_args = false;
    }
    const char c = peek();
    if (at_end() || c == '.' || c == 'E') {
        if (!top_level)
            st.args = outer_args;
        if (explicit_object)
            return syntax_error();
        if (head && !(no_params && top_level)) {
            node *r = make(kind::requires_);
            if (!r)
                return nullptr;
            r->a = name;
            r->b = head;
            return r;
        }
        return name;
    }
    node *e = make(kind::encoding);
    if (!e)
        return nullptr;
    e->a = name;
    e->c = has_args ? st.args : nullptr;
    e->cv = cv;
    e->ref = ref;
    e->flags = flags;
    scoped_set<bool> signature(st.in_signature, true);
    if ((has_args || (entity && e->a->k == kind::template_id)) && role == ROLE_ORDINARY) {
        e->b = parse_type();
        if (!e->b)
            return nullptr;
    }
    const size_t mark = scratch.size();
    // After a return type the parameters may be none.
    if (!(e->b && (at_end() || peek() == '.' || peek() == 'E')) && !read_bare_function_type())
        return nullptr;
    e->items = take_items(mark, e->n);
    if (explicit_object) {
        if (e->n == 0 || (e->n == 1 && e->items[0]->k == kind::word && e->items[0]->len == 4 &&
                          std::memcmp(e->items[0]->text, "void", 4) == 0))
            return syntax_error();
        e->flags |= ENC_THIS;
    }
    // The clause of the name's template head, then a trailing one.
    const node *trailing = nullptr;
    if (peek() == 'Q') {
        trailing = parse_requires_clause();
        if (!trailing)
            return nullptr;
    }
    if (!top_level)
        st.args = outer_args;
    if (head || trailing) {
        node *r = make(kind::requires_);
        if (!r)
            return nullptr;
        r->a = e;
        r->b = head ? head : trailing;
        if (head && trailing) {
            node *r2 = make(kind::requires_);
            if (!r2)
                return nullptr;
            r2->a = r;
            r2->b = trailing;
            return r2;
        }
        return r;
    }
    return e;
}

// The forward references from mark on name arguments of list.
bool engine::resolve_forwards(size_t mark, const node *list)
{
    for (size_t i = mark; i < forwards.size(); ++i) {
        node *p = forwards[i];
        // A conversion operator's type names no pack.
        if (p->n >= list->n || (p->ref && list->items[p->n]->k == kind::pack)) {
            syntax_error();
            return false;
        }
        p->a = list;
    }
    forwards.resize_down(mark);
    return true;
}

// <bare-function-type> ::= <signature type>+
// The types onto the scratch stack; true when all of them were read.  A
// ref-qualifier (RE, OE) or a requires-clause ends the list too.
bool engine::read_bare_function_type()
{
    const char c = peek();
    if (at_end() || c == '.' || c == 'E') {
        syntax_error();
        return false;
    }
    do {
        const node *t = parse_type();
        if (!t)
            return false;
        scratch.push(t);
    } while (!at_end() && peek() != 'E' && peek() != '.' && peek() != 'Q' &&
             !((peek() == 'R' || peek() == 'O') && peek(1) == 'E'));
    return true;
}

// <call-offset> ::= h <nv-offset> _ | v <v-offset> _   (also <number> _)
// <nv-offset> ::= <number>; <v-offset> ::= <number> _ <number>
// Each offset is whatever stands before its "_", as this library has
// always read them; a bare number ends at its "_".
bool engine::read_call_offset()
{
    if (is_digit(peek())) {
        while (is_digit(peek()))
            ++st.cur;
        if (!eat('_')) {
            syntax_error();
            return false;
        }
        return true;
    }
    const int parts = peek() == 'h' ? 1 : peek() == 'v' ? 2 : 0;
    if (!parts) {
        syntax_error();
        return false;
    }
    ++st.cur;
    for (int i = 0; i < parts; ++i) {
        while (!at_end() && peek() != '_')
            ++st.cur;
        eat('_');
    }
    return true;
}

// <special-name> ::= TV <type> | TT <type> | TI <type> | TS <type> | TH <name> | TW <name>
//                ::= GV <name> | T <call-offset> <encoding> | Tc <call-offset> <call-offset> <encoding>
//                ::= TC <type> <number> _ <type> | GR <name> [<seq-id>] _ | GTt <encoding> | GTn <encoding>
const node *engine::parse_special_name()
{
    for (const special_row &r : special_rows)
        if (peek() == r.code[0] && peek(1) == r.code[1]) {
            st.cur += 2;
            node *s = make(kind::special);
            if (!s)
                return nullptr;
            s->text = r.phrase;
            s->len = (uint32_t)std::strlen(r.phrase);
            s->ref = r.which;
            if (r.rest == REST_TYPE) {
                s->a = parse_type();
            } else {
                name_role role;
                bool has_args;
                uint8_t cv, ref;
                scoped_set<bool> inner(st.inner_name, st.inner_name || r.rest == REST_INNER_NAME);
                s->a = parse_name(role, has_args, cv, ref);
            }
            return s->a ? s : nullptr;
        }
    const char *phrase = nullptr;
    tarvix_special which = TARVIX_SPECIAL_THUNK;
    if (peek() == 'T' && peek(1) == 'c') {
        st.cur += 2;
        if (!read_call_offset() || !read_call_offset())
            return nullptr;
        phrase = "covariant return thunk to ";
        which = TARVIX_SPECIAL_COVARIANT_THUNK;
    } else if (peek() == 'T' && (peek(1) == 'h' || peek(1) == 'v')) {
        phrase = peek(1) == 'h' ? "non-virtual thunk to " : "virtual thunk to ";
        which = peek(1) == 'h' ? TARVIX_SPECIAL_THUNK : TARVIX_SPECIAL_VIRTUAL_THUNK;
        ++st.cur;
        if (!read_call_offset())
            return nullptr;
    } else if (peek() == 'T' && peek(1) == 'C') {
        st.cur += 2;
        const node *derived = parse_type();
        if (!derived)
            return nullptr;
        uint64_t v;
        bool neg;
        if (!read_number(v, neg) || neg || !eat('_'))
            return syntax_error();
        const node *base = parse_type();
        if (!base)
            return nullptr;
        node *s = make(kind::vtable_in);
        if (!s)
            return nullptr;
        s->a = derived;
        s->b = base;
        return s;
    } else if (peek() == 'G' && peek(1) == 'T' && (peek(2) == 't' || peek(2) == 'n')) {
        phrase = peek(2) == 't' ? "transaction clone for " : "non-transaction clone for ";
        st.cur += 3;
        node *s = make(kind::special);
        if (!s)
            return nullptr;
        s->text = phrase;
        s->len = (uint32_t)std::strlen(phrase);
        s->ref = TARVIX_SPECIAL_TRANSACTION_CLONE;
        s->a = parse_encoding(true);
        return s->a ? s : nullptr;
    } else if (peek() == 'T' && peek(1) == 'A') {
        st.cur += 2;
        node *s = make(kind::special);
        if (!s)
            return nullptr;
        s->text = "template parameter object for ";
        s->len = (uint32_t)std::strlen(s->text);
        s->ref = TARVIX_SPECIAL_TEMPLATE_PARAM_OBJECT;
        s->a = parse_template_arg();
        if (s->a && s->a->k == kind::pack)
            return syntax_error();
        return s->a ? s : nullptr;
    } else if (peek() == 'G' && peek(1) == 'I') {
        st.cur += 2;
        if (peek() != 'W')
            return syntax_error();
        node *s = make(kind::special);
        if (!s)
            return nullptr;
        s->text = "initializer for module ";
        s->len = (uint32_t)std::strlen(s->text);
        s->ref = TARVIX_SPECIAL_MODULE_INIT;
        s->a = parse_module_name(nullptr);
        return s->a ? s : nullptr;
    } else if (peek() == 'G' && peek(1) == 'R') {
        st.cur += 2;
        name_role role;
        bool has_args;
        uint8_t cv, ref;
        const node *name = parse_name(role, has_args, cv, ref);
        if (!name)
            return nullptr;
        node *s = make(kind::special);
        if (!s)
            return nullptr;
        s->text = "reference temporary for ";
        s->len = (uint32_t)std::strlen(s->text);
        s->ref = TARVIX_SPECIAL_REFERENCE_TEMPORARY;
        s->a = name;
        if (!at_end() && peek() != '.') {
            // Its number is all of the seq-id's (modulo 2^64): n holds
            // the low half, len the high one.
            uint64_t v = 0;
            if (!eat('_')) {
                if (!(read_seq_id(v, UINT64_MAX) && eat('_')))
                    return syntax_error();
                ++v;
            }
            s->flags = 1;
            s->n = (uint32_t)v;
            s->len = (uint32_t)(v >> 32);
        }
        return s;
    } else {
        return syntax_error();
    }
    node *s = make(kind::special);
    if (!s)
        return nullptr;
    s->text = phrase;
    s->len = (uint32_t)std::strlen(phrase);
    s->ref = which;
    scoped_set<bool> inner(st.inner_name, true);
    s->a = parse_encoding(false, false, ENC_FRONT_CV);
    return s->a ? s : nullptr;
}

// <name> ::= <nested-name> | <local-name> | <unscoped-name> | <unscoped-template-name> <template-args>
// role tells what the last unqualified name is; has_args whether the
// name ends in template arguments, which are then in force.
const node *engine::parse_name(name_role &role, bool &has_args, uint8_t &cv, uint8_t &ref)
{
    depth_guard guard(*this);
    if (!guard.ok)
        return nullptr;
    role = ROLE_ORDINARY;
    has_args = false;
    cv = ref = 0;
    if (peek() == 'N')
        return parse_nested_name(role, has_args, cv, ref);
    if (peek() == 'Z')
        return parse_local_name(role, has_args, cv, ref);
    const node *n;
    if (peek() == 'S' && peek(1) != 't') {
        const bool abbreviation = is_lower(peek(1));
        n = parse_substitution();
        if (!n)
            return nullptr;
        // A standard abbreviation names an entity of its own.
        if (peek() != 'I')
            return abbreviation ? n : syntax_error();
    } else {
        n = parse_unscoped_name(role);
        if (!n)
            return nullptr;
        if (peek() != 'I')
            return n;
        add_candidate(n);
    }
    const node *t = template_id(n, parse_template_args());
    if (!t)
        return nullptr;
    st.args = t->b;
    has_args = true;
    return t;
}

// <unscoped-name> ::= <unqualified-name> | St <unqualified-name>
// Inline in parse_name, its one caller.
__attribute__((always_inline)) inline const node *engine::parse_unscoped_name(name_role &role)
{
    if (is_digit(peek()))
        return read_tagged_source_name();
    if (eat2("St")) {
        const node *u = parse_unqualified_name(nullptr, role, nullptr);
        if (!u)
            return nullptr;
        node *n = make(kind::nested);
        if (!n)
            return nullptr;
        n->a = &std_word;
        n->b = u;
        return n;
    }
    return parse_unqualified_name(nullptr, role, nullptr);
}

// <nested-name> ::= N [<CV-qualifiers>] [<ref-qualifier>] <prefix> <unqualified-name> E
//               ::= N [<CV-qualifiers>] [<ref-qualifier>] <template-prefix> <template-args> E
const node *engine::parse_nested_name(name_role &role, bool &has_args, uint8_t &cv, uint8_t &ref)
{
    ++st.cur;
    scoped_set<bool> nested(st.in_nested, true);
    st.explicit_object = eat('H');
    for (;;) {
        if (st.explicit_object)
            break;
        if (eat('K'))
            cv |= CV_CONST;
        else if (eat('V'))
            cv |= CV_VOLATILE;
        else if (eat('r'))
            cv |= CV_RESTRICT;
        else
            break;
    }
    if (st.explicit_object) {
    } else if (eat('R')) {
        ref = REF_LVALUE;
    } else if (eat('O')) {
        ref = REF_RVALUE;
    }
    const node *so_far = nullptr;
    const node *outer_args = st.args;
    const node *last_args = nullptr;
    bool after_member = false;
    // The candidate the last component made: it is one only when another
    // component follows (the whole name is no candidate of its own here:
    // a type adds it).
    const node *pending = nullptr;
    while (!eat('E')) {
        if (at_end())
            return syntax_error();
        if (pending)
            add_candidate(pending);
        pending = nullptr;
        has_args = false;
        const node *part;
        const node *module = nullptr;
        if (is_digit(peek())) {
            after_member = false;
            role = ROLE_ORDINARY;
            part = read_tagged_source_name();
            if (!part)
                return nullptr;
            goto component;
        }
        if (peek() == 'I') {
            const node *args = parse_template_args();
            if (!args)
                return nullptr;
            // A whole list that follows no template cannot stand: in an
            // inner name it leaves an empty component.  After an
            // anonymous namespace there it is a malformed name, refused
            // as one.
            if (so_far == &anonymous_namespace && st.inner_name)
                return syntax_error();
            if (!so_far || so_far == &anonymous_namespace)
                fail(st.inner_name ? "allocating empty name component" : "Template args without template");
            node *t = make(kind::template_id);
            if (!t)
                return nullptr;
            t->a = so_far;
            t->b = args;
            so_far = t;
            last_args = args;
            st.args = args;
            has_args = true;
            pending = so_far;
            continue;
        }
        if (peek() == 'S' && !so_far) {
            if (eat2("St")) {
                so_far = &std_word;
                continue;
            }
            part = parse_substitution();
            if (!part)
                return nullptr;
            if (part->k == kind::module_name) {
                role = ROLE_ORDINARY;
                part = parse_unqualified_name(nullptr, role, part);
                if (!part)
                    return nullptr;
                so_far = part;
                pending = so_far;
                continue;
            }
            so_far = part;
            continue;
        }
        if (peek() == 'T' && !so_far) {
            part = parse_template_param();
            if (!part)
                return nullptr;
            so_far = part;
            pending = free_param(part);
            continue;
        }
        if (peek() == 'D' && (peek(1) == 't' || peek(1) == 'T') && !so_far) {
            part = parse_decltype();
            if (!part)
                return nullptr;
            so_far = part;
            pending = so_far;
            continue;
        }
        // <data-member-prefix> ::= <member source-name> M   (once)
        if (so_far && peek() == 'M') {
            const node *last = so_far->k == kind::nested ? so_far->b : so_far;
            if (last->k != kind::word || after_member || peek(1) == 'M')
                return syntax_error();
            ++st.cur;
            after_member = true;
            continue;
        }
        after_member = false;
        if (peek() == 'S' && so_far) {
            // A module's substitution names the module of the name after
            // it; any other is a component.
            module = parse_substitution();
            if (!module)
                return nullptr;
            if (module->k != kind::module_name) {
                node *n = make(kind::nested);
                if (!n)
                    return nullptr;
                n->a = so_far;
                n->b = module;
                so_far = n;
                pending = so_far;
                continue;
            }
        }
        role = ROLE_ORDINARY;
        part = parse_unqualified_name(so_far, role, module);
        if (!part)
            return nullptr;
    component:
        if (so_far) {
            node *n = make(kind::nested);
            if (!n)
                return nullptr;
            n->a = so_far;
            n->b = part;
            so_far = n;
        } else {
            so_far = part;
        }
        pending = so_far;
    }
    // A nested name names at least one component: an empty one names
    // nothing, and would print as nothing or as an empty item of a list.
    if (!so_far)
        return syntax_error();
    // An unnamed type keeps its place.  A name that ends in a component
    // that made no candidate (a substitution) gives up the one before it.
    const node *last = so_far->k == kind::nested ? so_far->b : so_far;
    if (last->k == kind::unnamed) {
        if (pending)
            add_candidate(pending);
    } else if (!pending && subs.size() > 0) {
        subs.resize_down(subs.size() - 1);
    }
    if (!has_args)
        st.args = last_args ? last_args : outer_args;
    return so_far;
}

// <local-name> ::= Z <function encoding> E <entity name> [<discriminator>]
//              ::= Z <function encoding> E s [<discriminator>]
//              ::= Z <function encoding> Ed [<parameter number>] _ <entity name>
const node *engine::parse_local_name(name_role &role, bool &has_args, uint8_t &cv, uint8_t &ref)
{
    ++st.cur;
    ++st.enclosing;
    const node *enc = parse_encoding(false);
    --st.enclosing;
    if (!enc || !eat('E'))
        return enc ? syntax_error() : nullptr;
    node *l = make(kind::local);
    if (!l)
        return nullptr;
    l->a = enc;
    if (eat('s')) {
        l->b = &string_literal;
        skip_discriminator();
        return l;
    }
    if (eat('d')) {
        uint64_t v = 0;
        bool neg = false;
        const bool numbered = peek() != '_';
        if (numbered && (!read_number(v, neg) || neg))
            return syntax_error();
        if (!eat('_'))
            return syntax_error();
        scoped_set<bool> inner(st.inner_name, true);
        const node *entity = parse_name(role, has_args, cv, ref);
        if (!entity)
            return nullptr;
        node *d = make(kind::special);
        if (!d)
            return nullptr;
        // Numbered from the last parameter: d_ is the last (0), d0_ the
        // one before it (1).
        d->flags = 2;
        d->n = numbered ? (uint32_t)(v + 1) : 0;
        d->a = entity;
        l->b = d;
        return l;
    }
    scoped_set<bool> inner(st.inner_name, true);
    const node *entity = parse_name(role, has_args, cv, ref);
    if (!entity)
        return nullptr;
    l->b = entity;
    skip_discriminator();
    // A closure is a candidate as the local name it ends.
    if (entity->k == kind::closure)
        add_candidate(l);
    return l;
}

// <discriminator> ::= _ <digit> | __ <number> _   (when one is there; a
// lone "_" is none)
bool engine::skip_discriminator()
{
    if (peek() != '_')
        return true;
    if (is_digit(peek(1))) {
        st.cur += 2;
        return true;
    }
    if (peek(1) == '_' && is_digit(peek(2))) {
        const checkpoint c = save();
        st.cur += 2;
        while (is_digit(peek()))
            ++st.cur;
        if (eat('_'))
            return true;
        restore(c);
    }
    return true;
}

// <unqualified-name> ::= [<module-name>] [F] <operator-name> [<abi-tags>] | <ctor-dtor-name> [<abi-tags>]
//                    ::= [<module-name>] [F] <source-name> [<abi-tags>]
//                    ::= [<module-name>] [F] L <source-name> [<discriminator>] [<abi-tags>]
//                    ::= <unnamed-type-name> [<abi-tags>] | [<module-name>] DC <source-name>+ E
// module is one a substitution named for this name, or null.
const node *engine::parse_unqualified_name(const node *scope, name_role &role, const node *module)
{
    if (peek() == 'W') {
        module = parse_module_name(module);
        if (!module)
            return nullptr;
    }
    const bool is_friend = eat('F');
    if (is_friend && !scope)
        return syntax_error();
    const node *n;
    const char c = peek();
    if (is_digit(c)) {
        n = parse_source_name();
    } else if (c == 'D' && peek(1) == 'C') {
        st.cur += 2;
        const size_t mark = scratch.size();
        while (!eat('E')) {
            const node *part = parse_source_name();
            if (!part)
                return nullptr;
            scratch.push(part);
        }
        if (scratch.size() == mark)
            return syntax_error();
        n = make_list(kind::binding, mark);
        if (!n)
            return nullptr;
    } else if ((c == 'C' && (is_digit(peek(1)) || peek(1) == 'I')) || (c == 'D' && is_digit(peek(1)))) {
        if (module || is_friend)
            return syntax_error();
        n = parse_ctor_dtor_name(scope);
        role = ROLE_STRUCTOR;
    } else if (c == 'U' && (peek(1) == 't' || peek(1) == 'l')) {
        n = parse_unnamed_type_name();
    } else if (c == 'L') {
        ++st.cur;
        n = parse_source_name();
        if (n)
            skip_discriminator();
    } else if (is_lower(c)) {
        n = parse_operator_name(role);
    } else {
        return syntax_error();
    }
    if (!n)
        return nullptr;
    if (module) {
        node *m = make(kind::in_module);
        if (!m)
            return nullptr;
        m->a = n;
        m->b = module;
        n = m;
    }
    if (peek() == 'B')
        n = parse_abi_tags(n);
    if (n && is_friend) {
        node *f = make(kind::friend_name);
        if (!f)
            return nullptr;
        f->a = n;
        n = f;
    }
    return n;
}

// <module-name> ::= <module-subname>+; <module-subname> ::= W <source-name> | W P <source-name>
// Every longer module name is a candidate.
const node *engine::parse_module_name(const node *module)
{
    while (eat('W')) {
        const bool partition = eat('P');
        const node *name = parse_source_name();
        if (!name)
            return nullptr;
        node *m = make(kind::module_name);
        if (!m)
            return nullptr;
        m->a = module;
        m->text = name->text;
        m->len = name->len;
        m->flags = partition;
        module = m;
        add_candidate(m);
    }
    return module;
}

// <abi-tags> ::= <abi-tag>*; <abi-tag> ::= B <source-name>
const node *engine::parse_abi_tags(const node *name)
{
    while (peek() == 'B') {
        ++st.cur;
        const node *tag = parse_source_name();
        if (!tag)
            return nullptr;
        node *t = make(kind::abi_tag);
        if (!t)
            return nullptr;
        t->a = name;
        t->text = tag->text;
        t->len = tag->len;
        name = t;
    }
    return name;
}

// <source-name> ::= <positive length number> <identifier>
__attribute__((always_inline)) inline const node *engine::read_source_name()
{
    // The input's NUL ends the digits.  Two cannot overflow: a longer
    // length is checked as it grows, so that no digit string overflows it.
    const char *p = st.cur;
    if (!is_digit(*p))
        return syntax_error();
    uint64_t n = (uint64_t)(*p++ - '0');
    if (is_digit(*p)) {
        n = n * 10 + (uint64_t)(*p++ - '0');
        const uint64_t most = (uint64_t)(st.end - st.first);
        for (; is_digit(*p); ++p) {
            n = n * 10 + (uint64_t)(*p - '0');
            if (n > most)
                return syntax_error();
        }
    }
    if (n == 0 || n > (uint64_t)(st.end - p))
        return syntax_error();
    // No identifier holds one of the control bytes 1 to 3 (this library
    // has always refused them there); any other byte but a letter, digit
    // or "_" makes the name questionable.
    const char *const start = p, *const stop = p + n;
    if (const unsigned char seen = name_classes(reinterpret_cast<const unsigned char *>(start), (size_t)n)) {
        if (seen & NAME_STOP)
            return syntax_error();
        st.questionable = true;
    }
    st.cur = stop;
    if (n >= 11 && std::memcmp(start, "_GLOBAL__N_", 11) == 0)
        return &anonymous_namespace;
    return make_word(start, (size_t)n);
}

// <source-name> ::= <positive length number> <identifier>
const node *engine::parse_source_name() { return read_source_name(); }

// The commonest unqualified name, a source name and its ABI tags, read
// as parse_unqualified_name reads one that begins with a digit.
__attribute__((always_inline)) inline const node *engine::read_tagged_source_name()
{
    const node *n = read_source_name();
    if (n && peek() == 'B')
        n = parse_abi_tags(n);
    return n;
}

// <ctor-dtor-name> ::= C1 | C2 | C3 | C4 | C5 | CI1 <base class type> | CI2 <base class type>
//                  ::= D0 | D1 | D2 | D4 | D5
const node *engine::parse_ctor_dtor_name(const node *scope)
{
    const char c = peek(), v = peek(1);
    // Outside a nested name a constructor or destructor has no class: a
    // whole one of them cannot stand.  Its template arguments are read
    // first, so that a list that is malformed itself refuses the symbol
    // quietly, as this library always has; tags there are refused too.
    if (!scope) {
        const bool variant = c == 'C' ? v >= '1' && v <= '5' : v == '0' || v == '1' || v == '2' || v == '4' || v == '5';
        if (!variant || st.in_nested)
            return syntax_error();
        st.cur += 2;
        // Tags on a name that is none are a malformed name.
        if (peek() == 'B')
            return syntax_error();
        if (peek() == 'I' && !parse_template_args())
            return nullptr;
        fail("allocating empty name component");
        return nullptr;
    }
    node *s = make(kind::structor);
    if (!s)
        return nullptr;
    s->a = scope;
    if (c == 'C') {
        if (v == 'I' && (peek(2) == '1' || peek(2) == '2')) {
            st.cur += 3;
            const node *base = parse_type();
            if (!base)
                return nullptr;
            s->a = base;
            return s;
        }
        if (v < '1' || v > '5')
            return syntax_error();
    } else {
        if (v != '0' && v != '1' && v != '2' && v != '4' && v != '5')
            return syntax_error();
        s->n = 1;
    }
    st.cur += 2;
    return s;
}

// <unnamed-type-name> ::= Ut [<nonnegative number>] _ | Ul <lambda-sig> E [<nonnegative number>] _
const node *engine::parse_unnamed_type_name()
{
    const bool closure = peek(1) == 'l';
    st.cur += 2;
    node *u = make(closure ? kind::closure : kind::unnamed);
    if (!u)
        return nullptr;
    if (closure) {
        // <lambda-sig> ::= <template-param-decl>* [Q <expression>] <parameter type>+ [Q <expression>]
        // The signature's template parameters are the closure's own.
        scoped_set<const node *> own(st.closure, u);
        scoped_set<const node *> none(st.args, nullptr);
        scoped_set<size_t> no_list(st.building_mark, SIZE_MAX);
        const size_t decls = scratch.size();
        while (peek() == 'T' && (peek(1) == 'y' || peek(1) == 'n' || peek(1) == 't' || peek(1) == 'p' || peek(1) == 'k')) {
            const node *d = parse_template_param_decl(decls);
            if (!d)
                return nullptr;
            scratch.push(d);
        }
        if (scratch.size() > decls) {
            u->c = make_list(kind::pack, decls);
            if (!u->c)
                return nullptr;
        }
        if (peek() == 'Q' && !(u->a = parse_requires_clause()))
            return nullptr;
        const size_t mark = scratch.size();
        if (peek() == 'v' && (peek(1) == 'E' || peek(1) == 'Q')) {
            ++st.cur;
        } else {
            while (peek() != 'E' && peek() != 'Q') {
                if (at_end())
                    return syntax_error();
                const node *t = parse_type();
                if (!t)
                    return nullptr;
                scratch.push(t);
            }
        }
        u->items = take_items(mark, u->n);
        if (peek() == 'Q' && !(u->b = parse_requires_clause()))
            return nullptr;
        if (!eat('E'))
            return syntax_error();
    }
    uint64_t v = 0;
    if (!eat('_')) {
        bool neg;
        if (!read_number(v, neg) || neg || !eat('_'))
            return syntax_error();
        ++v;
    }
    // The number of the closure or unnamed type, from 1.
    u->len = (uint32_t)(v + 1);
    return u;
}

// <substitution> ::= S_ | S <seq-id> _ | Sa | Sb | Ss | Si | So | Sd
// An abbreviation followed by ABI tags is a candidate as tagged.
const node *engine::parse_substitution()
{
    ++st.cur;
    const char c = peek();
    if (c == '_' || is_digit(c) || is_upper(c)) {
        uint64_t v = 0;
        if (c != '_') {
            if (!read_seq_id(v, max_seq_id))
                return syntax_error();
            ++v;
        }
        if (!eat('_') || v >= subs.size())
            return syntax_error();
        return name_again(subs[(size_t)v]);
    }
    for (unsigned i = 0; i < abbreviation_count; ++i)
        if (abbreviation_rows[i].code == c) {
            ++st.cur;
            const node *a = simplify ? &abbreviations.short_rows[i] : &abbreviations.rows[i];
            if (peek() == 'B') {
                a = parse_abi_tags(a);
                if (a)
                    add_candidate(a);
            }
            return a;
        }
    return syntax_error();
}

// <seq-id> ::= <0-9A-Z>+   (base 36)
// Its value stops growing at most (it wraps modulo 2^64 when most is
// UINT64_MAX).
bool engine::read_seq_id(uint64_t &value, uint64_t most)
{
    value = 0;
    if (!is_digit(peek()) && !is_upper(peek()))
        return false;
    while (is_digit(peek()) || is_upper(peek())) {
        const char c = peek();
        value = value * 36 + (uint64_t)(is_digit(c) ? c - '0' : c - 'A' + 10);
        // Past any candidate: no more digits can bring it back.
        if (value > most)
            value = most;
        ++st.cur;
    }
    return true;
}

// <number> ::= [n] <non-negative decimal integer>   (wraps modulo 2^64)
bool engine::read_number(uint64_t &value, bool &negative)
{
    negative = eat('n');
    value = 0;
    if (!is_digit(peek()))
        return false;
    while (is_digit(peek())) {
        value = value * 10 + (uint64_t)(peek() - '0');
        ++st.cur;
    }
    return true;
}

} // namespace itanium
