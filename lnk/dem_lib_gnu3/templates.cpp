// Template arguments and parameters, function parameter lists, and the
// expansion of parameter markers and argument packs in type text.
#include "gnu3_private.h"

#include <iterator>
#include <utility>

using namespace gnu3;

namespace gnu3 {

void replace_pack_args_separator(const char *text, __lcstring &out)
{
    while (*text) {
        const char *sep = std::strchr(text, PACK_SEP);
        if (!sep) {
            out.append(text);
            return;
        }
        out.append_bytes(text, (unsigned)(sep - text));
        out.append(", ");
        text = sep + 1;
    }
}

} // namespace gnu3

// <template-args> ::= I <template-arg>+ E   (the I already read)
// Closed again unless in a function's own signature.
void __gnu3_lib_demangler::parse_template_args(__lcstring &out)
{
    bool opened = false;
    parse_template_args_keep_inscope(out, opened);
    if (opened && !in_bare_fn_type)
        close_atype_table();
}

// <template-args> ::= I <template-arg>* [Q <requires-clause expression>] E   (the I already read)
void __gnu3_lib_demangler::parse_template_args_keep_inscope(__lcstring &out, bool &opened)
{
    opened = true;
    if (!in_bare_fn_type)
        open_atype_table();
    spacing("<", out);
    if (!*cursor) {
        report_syntax_error();
        return;
    }
    if (*cursor == 'E' || *cursor == '.') {
        spacing(">", out);
        skip('E');
        return;
    }
    // An empty pack writes nothing, not even the separator before it, so
    // the separator goes only after a text already written.
    const unsigned start = out.length;
    // Lists inside the arguments are no name's own.
    const bool own = in_name_args;
    in_name_args = false;
    while (*cursor && *cursor != 'E' && *cursor != '.' && *cursor != 'Q') {
        skip_template_param_decls();
        bool pack = *cursor == 'I' || *cursor == 'J';
        arena_text a(texts);
        type_info *kept = nullptr;
        parse_argument(a, kept);
        if (!in_bare_fn_type)
            record_argument(allocate_arg_type(FORM_PLAIN), a, kept, pack);
        if (pack) {
            append_list_item(a, start, out);
        } else {
            if (out.length > start)
                out.append(", ");
            out.append(a);
        }
        if (error)
            return;
    }
    if (!*cursor) {
        report_syntax_error();
        return;
    }
    spacing(">", out);
    in_name_args = own;
    parse_requires_clause(own ? head_requires : out);
    if (!error)
        skip('E');
}

// The text of an argument as an item of a list that began at start in
// out: the elements of a pack separated by ", ", an empty pack no item.
void __gnu3_lib_demangler::append_list_item(const __lcstring &item, unsigned start, __lcstring &out)
{
    arena_text converted(texts);
    replace_pack_args_separator(item.text, converted);
    if (converted.empty())
        return;
    if (out.length > start)
        out.append(", ");
    out.append(converted);
}

// A type argument keeps its record, so that a parameter naming it can
// take declarators and qualifiers as the type itself would; any other
// argument is its text.
void __gnu3_lib_demangler::record_argument(type_info *r, const __lcstring &text, const type_info *kept,
                                           bool pack)
{
    if (!charge(text.length))
        return;
    if (kept && !pack && !kept->is_pack && !has_byte(kept->base, PARAM_MARK) &&
        !has_byte(kept->decl_prefix, PARAM_MARK) && !has_byte(kept->decl_suffix, PARAM_MARK)) {
        r->copy_from(*kept);
        r->from_param = false;
        r->first_elem = nullptr;
        r->trail.clear();
        r->trail_valid = false;
        return;
    }
    r->base = text;
    r->is_pack = pack;
    if (pack && kept)
        r->first_elem = kept->first_elem;
}

// <template-arg> ::= <type> | X <expression> E | <expr-primary> | J <template-arg>* E
//                ::= <template-param-decl> <template-arg>
void __gnu3_lib_demangler::parse_argument(__lcstring &out, type_info *&kept)
{
    depth_guard guard(*this, ARGUMENT_WEIGHT);
    kept = nullptr;
    if (!guard.ok)
        return;
    skip_template_param_decls();
    if (error)
        return;
    char c = *cursor;
    if (c == 'I' || c == 'J') {
        ++cursor;
        type_info *holder = allocate_temp_type(FORM_PLAIN);
        holder->is_pack = true;
        type_info *last = nullptr;
        bool first = true;
        while (*cursor && *cursor != 'E' && *cursor != '.') {
            if (!first) {
                out.append(PACK_SEP);
                made_markers = true;
            }
            first = false;
            arena_text e(texts);
            type_info *element = nullptr;
            parse_argument(e, element);
            if (charge(e.length))
                out.append(e);
            type_info *rec = allocate_temp_type(FORM_PLAIN);
            record_argument(rec, e, element, element && element->is_pack);
            rec->first_elem = nullptr;
            if (last)
                last->next_elem = rec;
            else
                holder->first_elem = rec;
            last = rec;
            if (error)
                break;
        }
        skip('E');
        kept = holder;
    } else if (c == 'L') {
        ++cursor;
        parse_expr_primary(out);
    } else if (c == 'X') {
        ++cursor;
        parse_expression(out);
        skip('E');
    } else {
        type_info *t = parse_subtype();
        if (!error && t) {
            print_type_info(t, out, false);
            kept = t;
        }
    }
}

// <bare-function-type> ::= <signature type>+   (up to E, ".", RE or OE)
void __gnu3_lib_demangler::parse_function_parameters(__lcstring &out)
{
    if (!*cursor || *cursor == '.' || *cursor == 'E' || *cursor == 'Q')
        return;
    // As in a template-argument list, an empty pack leaves no separator.
    // Each type prints straight after its separator; a failed one, or an
    // empty one with its separator, is taken back.
    const unsigned start = out.length;
    parse_type_new(out, false);
    if (error)
        return;
    // A function type's ref-qualifier (RE, OE) ends the list too: no type
    // starts with E.  So does a requires-clause.
    while (*cursor && *cursor != 'E' && *cursor != '.' && *cursor != 'Q' &&
           !((*cursor == 'R' || *cursor == 'O') && cursor.peek(1) == 'E')) {
        const unsigned before = out.length;
        if (before > start)
            out.append(", ");
        const unsigned at = out.length;
        parse_type_new(out, false);
        if (error || out.length == at)
            out.truncate(before);
        if (error)
            return;
    }
}

// <template-param> ::= T_ | T <number> _   (the T already read)
// In a closure's signature, a parameter of the closure itself: its marker,
// which the signature prints by the parameter's name, and which reads as
// the argument in force wherever a candidate made of it is used again.
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::parse_template_param(uint64_t &n)
{
    dem_cursor p = cursor;
    while (is_digit(*p))
        ++p;
    if (*p != '_')
        return nullptr;
    uint64_t k = 1;
    if (p.at() != cursor.at())
        k = eval_cardinal() + 2;
    cursor = p.at();
    ++cursor;
    if (closure_signature) {
        type_info *m = allocate_temp_type(FORM_PLAIN);
        append_param_marker(k, m->base);
        n = k;
        return m;
    }
    type_info *a = lookup_arg_type(k - 1);
    if (!a || error)
        return nullptr;
    n = k;
    return a;
}

// The marker of template parameter n (0x02 n _).
void __gnu3_lib_demangler::append_param_marker(uint64_t n, __lcstring &out)
{
    out.append(PARAM_MARK);
    made_markers = true;
    print_cardinal(n, out, false);
    out.append('_');
}

namespace {

// The kinds of a closure's declared template parameters, the word each
// declares and the name its parameters print by ("$T", "$T0", ...).
struct param_decl_kind {
    char code;
    const char *word;
    const char *name;
};

const param_decl_kind param_decl_kinds[] = {
    {'y', "typename", "$T"},
    {'k', nullptr, "$T"},
    {'n', nullptr, "$N"},
    {'t', "typename", "$TT"},
};

const param_decl_kind *find_param_decl_kind(char code)
{
    for (const param_decl_kind &k : param_decl_kinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

} // namespace

// The name of parameter n of the closure whose signature is read: a
// declared one by its kind and its place among those of that kind, an
// invented one "auto:" and its place among those.
void __gnu3_lib_demangler::print_closure_param(const __lcstring &kinds, uint64_t n, __lcstring &out)
{
    if (n == 0) {
        // a number that wrapped round
        report_syntax_error();
        return;
    }
    if (n > kinds.length) {
        out.append("auto:");
        print_cardinal(n - kinds.length, out, false);
        return;
    }
    const char *name = find_param_decl_kind(kinds.text[n - 1])->name;
    uint64_t before = 0;
    for (uint64_t i = 0; i + 1 < n; ++i)
        if (std::strcmp(find_param_decl_kind(kinds.text[i])->name, name) == 0)
            ++before;
    out.append(name);
    if (before)
        print_cardinal(before - 1, out, false);
}

// [Q <requires-clause expression>]   printed " requires " and the expression
void __gnu3_lib_demangler::parse_requires_clause(__lcstring &out)
{
    if (*cursor != 'Q')
        return;
    ++cursor;
    out.append(" requires ");
    parse_expression(out);
}

// <template-param-decl>* in front of a <template-arg>: the declarations of
// the parameters the argument is for, read but not printed (the argument
// prints as any other).
void __gnu3_lib_demangler::skip_template_param_decls()
{
    while (is_at_template_param_decl() && !error) {
        arena_text decl(texts), kinds(texts);
        ++cursor;
        parse_template_param_decl(decl, kinds);
    }
}

// Whether a <template-param-decl> starts at the cursor.
bool __gnu3_lib_demangler::is_at_template_param_decl() const
{
    return *cursor == 'T' && find_param_decl_kind(cursor.peek(1) == 'p' ? 'y' : cursor.peek(1));
}

// <template-param-decl> ::= Ty | Tk <name> [<template-args>] | Tn <type>
//                       ::= Tt <template-param-decl>* [Q <expression>] E | Tp <template-param-decl>
// (the T already read)  Printed as the declaration it stands for, the
// kind of its parameter noted in kinds.
void __gnu3_lib_demangler::parse_template_param_decl(__lcstring &out, __lcstring &kinds)
{
    depth_guard guard(*this, ARGUMENT_WEIGHT);
    if (!guard.ok)
        return;
    char c = *cursor;
    ++cursor;
    bool pack = c == 'p';
    if (pack) {
        if (*cursor != 'T' || cursor.peek(1) == 'p') {
            report_syntax_error();
            return;
        }
        ++cursor;
        c = *cursor;
        ++cursor;
    }
    const param_decl_kind *k = find_param_decl_kind(c);
    if (!k) {
        report_syntax_error();
        return;
    }
    if (kinds.length >= max_declared_params) {
        report_too_hard();
        return;
    }
    if (c == 't') {
        // Its own parameters are named in a scope of their own.
        arena_text inner(texts);
        out.append("template<");
        const unsigned start = out.length;
        while (*cursor == 'T' && !error) {
            if (out.length > start)
                out.append(", ");
            ++cursor;
            parse_template_param_decl(out, inner);
        }
        out.append('>');
        parse_requires_clause(out);
        if (error || !skip('E'))
            return;
        out.append(' ');
    }
    if (c == 'k') {
        func_form_t kind = FUNC_UNKNOWN;
        parse_name(false, out, kind);
    } else if (c == 'n') {
        parse_type_new(out, false);
    } else {
        out.append(k->word);
    }
    if (error)
        return;
    if (pack)
        out.append("...");
    out.append(' ');
    kinds.append(c);
    print_closure_param(kinds, kinds.length, out);
}

// Argument i of the innermost list, or a forward reference to it.
__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::lookup_arg_type(uint64_t i)
{
    if (template_args.frames.used > 0) {
        uint32_t first = template_args.frames[template_args.frames.used - 1]->first_arg;
        if (first <= arg_types.used && i < (uint64_t)(arg_types.used - first))
            return arg_types[first + i];
    }
    type_info *t = allocate_temp_type(FORM_PLAIN);
    t->base.append(FWD_MARK);
    made_markers = true;
    print_cardinal(i, t->base, false);
    t->base.append('_');
    has_forward_refs = true;
    return t;
}

bool __gnu3_lib_demangler::is_fwd_ref_tmpl_param(uint64_t n)
{
    if (n == 0)
        fail("Template parameter number found: 0; expected > 0");
    if (template_args.frames.used == 0)
        return true;
    uint32_t first = template_args.frames[template_args.frames.used - 1]->first_arg;
    return !(first <= arg_types.used && n - 1 < (uint64_t)(arg_types.used - first));
}

// After an argument's text is put in for a marker: the blank rule with
// the byte that follows, and references collapsed.
void __gnu3_lib_demangler::seam_step(__lcstring &out, const char *&p)
{
    if (*p)
        append_space(*p, out);
    const char *resume = p - 1;
    compact_refs(out, p, resume);
    p = resume + 1;
}

// Template-parameter markers (0x02 number _) become their arguments' text.
void __gnu3_lib_demangler::expand_reg_tmpl_params(bool pack_mode, const __lcstring &in, __lcstring &out)
{
    out.clear();
    const char *p = in.text;
    while (*p) {
        if (*p != PARAM_MARK) {
            const char *q = p;
            while (*q && *q != PARAM_MARK)
                ++q;
            out.append_bytes(p, (unsigned)(q - p));
            p = q;
            continue;
        }
        const char *marker = p++;
        uint64_t n = eval_cardinal(p);
        if (*p == '_')
            ++p;
        if (closure_signature && !closure_naming) {
            out.append_bytes(marker, (unsigned)(p - marker));
            continue;
        }
        if (closure_signature) {
            arena_text name(texts);
            print_closure_param(closure_params, n, name);
            spacing(name, out);
            seam_step(out, p);
            continue;
        }
        if (is_fwd_ref_tmpl_param(n)) {
            out.append(FWD_MARK);
            made_markers = true;
            print_cardinal(n - 1, out, false);
            out.append('_');
            has_forward_refs = true;
            continue;
        }
        type_info *a = lookup_arg_type(n - 1);
        if (!charge((uint64_t)a->base.length + a->decl_prefix.length + a->decl_suffix.length))
            return;
        if (!a->is_pack) {
            join_text(a->base, out);
            spacing(a->decl_prefix, out);
            spacing(a->decl_suffix, out);
            seam_step(out, p);
        } else if (pack_mode || in_pack_expansion) {
            out.append_bytes(marker, (unsigned)(p - marker));
        } else {
            arena_text s(texts);
            spacing(a->base, s);
            spacing(a->decl_prefix, s);
            spacing(a->decl_suffix, s);
            // An expansion of the pack alone, as a closure's signature
            // wrote it, "(" marker ")...": the elements.
            const bool expansion = out.length && out.text[out.length - 1] == '(' &&
                                   std::strncmp(p, ")...", 4) == 0;
            if (expansion) {
                out.truncate(out.length - 1);
                p += 4;
            }
            if (!s.empty())
                join_space(s.text[0], out);
            replace_pack_args_separator(s.text, out);
            seam_step(out, p);
        }
    }
}

// A pack-expansion pattern, once for every element of its pack.
void __gnu3_lib_demangler::expand_Dptype_to_lst(const __lcstring &in, __lcstring &out)
{
    uint64_t n = 0;
    for (const char *p = in.text; *p; ++p)
        if (*p == PARAM_MARK) {
            const char *q = p + 1;
            uint64_t m = eval_cardinal(q);
            if (n && m != n) {
                report_syntax_error();
                return;
            }
            n = m;
        }
    type_info *a = lookup_arg_type(n - 1);
    if (!a->is_pack)
        fail("referenced type_info must be args-pack");
    struct iteration_end {
        const char *&position;
        ~iteration_end() { position = nullptr; }
    } ending{pack_position};
    arena_text e(texts);
    get_next_pack_arg(e, true, a->base.text);
    bool first = true;
    while (!e.empty()) {
        // Every element copies the whole pattern.
        if (!charge(in.length))
            return;
        arena_text s(texts);
        const char *p = in.text;
        while (*p) {
            const char *mark = std::strchr(p, PARAM_MARK);
            if (!mark) {
                s.append(p);
                break;
            }
            s.append_bytes(p, (unsigned)(mark - p));
            p = mark + 1;
            eval_cardinal(p);
            if (*p == '_')
                ++p;
            if (!charge(e.length))
                return;
            join_text(e, s);
            seam_step(s, p);
        }
        if (!first)
            out.append(", ");
        out.append(s);
        first = false;
        get_next_pack_arg(e, false, nullptr);
    }
}

// The number of the parameter whose marker is the base of t, behind the
// qualifier words put in front of it, or 0 when the base is not that.
// Each word went in front of the ones before it, so they read in the
// table's reverse order.
uint64_t __gnu3_lib_demangler::lone_marker(const type_info *t)
{
    const char *p = t->base.text;
    for (const cv_qualifier *cv = std::end(cv_qualifiers); cv-- != std::begin(cv_qualifiers);)
        if (std::strncmp(p, cv->word, std::strlen(cv->word)) == 0) {
            p += std::strlen(cv->word);
            if (*p == ' ')
                ++p;
        }
    if (*p++ != PARAM_MARK)
        return 0;
    uint64_t n = eval_cardinal(p);
    if (p[0] != '_' || p[1])
        return 0;
    return n;
}

// The declarators and qualifiers that pattern applied to its parameter,
// applied to the record e, as a parameter naming e would apply them.
void __gnu3_lib_demangler::print_with_trail(const type_info *pattern, const type_info *e, __lcstring &out)
{
    type_info one(texts), other(texts);
    one.copy_from(*e);
    one.from_param = true;
    one.trail_valid = false;
    type_info *cur = &one, *next = &other;
    for (unsigned i = 0; i < pattern->trail.length; ++i) {
        char code = pattern->trail.text[i];
        if (code == 'P' || code == 'R' || code == 'O') {
            build_declarator(cur, code, next);
            std::swap(cur, next);
        } else {
            add_qualifier_to_type(cur, find_cv_qualifier(code)->word);
        }
    }
    print_type_info(cur, out, false);
}

// A pattern that is a pack parameter with declarators and qualifiers
// applied: each element's own record takes them, as a parameter naming a
// single argument would.
bool __gnu3_lib_demangler::expand_pack_records(const type_info *pattern, __lcstring &out)
{
    if (!pattern->trail_valid || !pattern->first_elem || !lone_marker(pattern))
        return false;
    bool first = true;
    for (const type_info *e = pattern->first_elem; e; e = e->next_elem) {
        arena_text s(texts);
        print_with_trail(pattern, e, s);
        if (s.empty())
            break;
        if (!first)
            out.append(", ");
        out.append(s);
        first = false;
    }
    return true;
}

// A parameter that a candidate names, with declarators and qualifiers
// applied, where it is printed: the argument in force there (or the name
// of a closure's own parameter in its signature) takes them as its own
// record.  False when there is none yet.
bool __gnu3_lib_demangler::print_param_record(const type_info *t, __lcstring &out)
{
    uint64_t n = lone_marker(t);
    if (!n)
        return false;
    if (closure_signature && !closure_naming)
        return false;
    if (closure_signature) {
        type_info named(texts);
        print_closure_param(closure_params, n, named.base);
        print_with_trail(t, &named, out);
        return true;
    }
    if (is_fwd_ref_tmpl_param(n))
        return false;
    const type_info *a = lookup_arg_type(n - 1);
    if (a->is_pack)
        return false;
    print_with_trail(t, a, out);
    return true;
}

// The next element of the pack being iterated, or empty at its end.
void __gnu3_lib_demangler::get_next_pack_arg(__lcstring &e, bool start, const char *text)
{
    e.clear();
    if (start) {
        if (pack_position)
            fail("Trying to use more than one args-pack iterator");
        pack_position = text;
    }
    if (!pack_position)
        return;
    const char *sep = std::strchr(pack_position, PACK_SEP);
    if (sep) {
        e.append_bytes(pack_position, (unsigned)(sep - pack_position));
        pack_position = sep + 1;
    } else {
        e.append(pack_position);
        pack_position = nullptr;
    }
}

// An argument's text as it reads in an expression: a pack's elements
// separated by ", ".
void __gnu3_lib_demangler::print_argument_text(const type_info *a, __lcstring &out)
{
    arena_text s(texts);
    print_type_info(a, s, false);
    replace_pack_args_separator(s.text, out);
}
