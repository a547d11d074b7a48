// Names: nested, local and unscoped names, their components, constructors
// and destructors, ABI tags, closure and unnamed types.
#include "gnu3_private.h"

using namespace gnu3;

// <name> ::= <nested-name> | <local-name> | <unscoped-name> | <unscoped-template-name> <template-args>
// A template-argument list it left open is closed again.
bool __gnu3_lib_demangler::parse_name(bool top_level, __lcstring &out, func_form_t &kind)
{
    bool args_open = false;
    bool r = parse_name_tmplargs_inscope(top_level, out, kind, args_open);
    if (args_open && !in_bare_fn_type)
        close_atype_table();
    return r;
}

void __gnu3_lib_demangler::enter_candidate(const __lcstring &text)
{
    type_info *t = allocate_type(FORM_PLAIN);
    if (charge(text.length))
        t->base = text;
}

// <name> ::= <nested-name> | <local-name> | <unscoped-name> | <unscoped-template-name> <template-args>
bool __gnu3_lib_demangler::parse_name_tmplargs_inscope(bool top_level, __lcstring &out,
                                                       func_form_t &kind, bool &args_open)
{
    depth_guard guard(*this, NAME_WEIGHT);
    if (!guard.ok)
        return false;
    if (*cursor == 'N')
        parse_nested_name(top_level, out, kind, args_open);
    else if (*cursor == 'Z')
        parse_local_name(top_level, out, kind, args_open);
    else
        return parse_unscoped_name(top_level, out, kind, args_open);
    return false;
}

// <nested-name> ::= N [<CV-qualifiers>] [<ref-qualifier>] <prefix> <unqualified-name> E
//               ::= N H <prefix> <unqualified-name> E   (explicit object parameter)
void __gnu3_lib_demangler::parse_nested_name(bool top_level, __lcstring &out, func_form_t &kind,
                                             bool &args_open)
{
    const bool of_encoding = top_level || cursor.at() == qualified_name_at;
    ++cursor;
    type_qualifiers_t q;
    if (*cursor == 'H') {
        ++cursor;
        explicit_object = true;
    } else {
        parse_cv_qualifiers(q);
        parse_ref_qualifiers(q);
    }
    // Into an empty out the name is built where it ends up; what a failed
    // one wrote there is taken back.
    arena_text local(texts), previous(texts), component(texts);
    __lcstring &name = out.empty() ? out : local;
    while (*cursor && *cursor != 'E' && *cursor != '.') {
        parse_one_prefix(name, previous, component, top_level, kind, args_open);
        if (error)
            return take_back(name, out);
        if (*cursor != 'I' && *cursor != 'E') {
            name.append("::");
            if (args_open && !in_bare_fn_type) {
                close_atype_table();
                args_open = false;
            }
        }
        previous.swap(component);
        component.clear();
    }
    if (!skip('E'))
        return take_back(name, out);
    if (of_encoding)
        function_qualifiers = q;
    else
        add_qualifiers(q, name);
    if (&name != &out)
        spacing(name, out);
}

// <local-name> ::= Z <encoding> E <entity name> [<discriminator>] | Z <encoding> E s [<discriminator>]
//              ::= Z <encoding> Ed [<number>] _ <entity name>
// The entity's own template-argument list stays open for its signature.
void __gnu3_lib_demangler::parse_local_name(bool top_level, __lcstring &out, func_form_t &kind,
                                            bool &args_open)
{
    // A local name that is an encoding's name passes the qualifiers of
    // its entity's nested name on to that encoding.
    const bool of_encoding = top_level || cursor.at() == qualified_name_at;
    ++cursor;
    // The enclosing function's qualifiers follow its parameters, also
    // when the local name is read as a type; they are not the entity's.
    const type_qualifiers_t saved = function_qualifiers;
    const char *saved_at = qualified_name_at;
    qualified_name_at = top_level ? nullptr : cursor.at();
    // The enclosing function's template arguments are its own, also when
    // the local name is read in a signature.
    const bool saved_bare = in_bare_fn_type, saved_signature = closure_signature;
    in_bare_fn_type = false;
    closure_signature = false;
    ++enclosing_scopes;
    parse_encoding(top_level, out, false);
    --enclosing_scopes;
    in_bare_fn_type = saved_bare;
    closure_signature = saved_signature;
    qualified_name_at = saved_at;
    function_qualifiers = saved;
    if (error || !skip('E'))
        return;
    if (*cursor == 's') {
        ++cursor;
        out.append("::string literal");
    } else if (*cursor == 'd') {
        ++cursor;
        out.append("::");
        out.append("param-");
        if (*cursor == '_')
            out.append("0");
        else
            parse_cardinal(out, false);
        out.append('`');
        if (!skip('_'))
            return;
        func_form_t local_kind = FUNC_UNKNOWN;
        if (of_encoding)
            qualified_name_at = cursor.at();
        parse_name(false, out, local_kind);
        qualified_name_at = saved_at;
    } else {
        arena_text entity(texts);
        if (of_encoding)
            qualified_name_at = cursor.at();
        parse_name_tmplargs_inscope(top_level, entity, kind, args_open);
        qualified_name_at = saved_at;
        if (error)
            return;
        out.append("::");
        out.append(entity);
    }
    skip_discriminator();
}

// <unscoped-name> ::= [St] [<module-name>] <unqualified-name>
// <unscoped-template-name> ::= <unscoped-name> | <substitution>
bool __gnu3_lib_demangler::parse_unscoped_name(bool top_level, __lcstring &out, func_form_t &kind,
                                               bool &args_open)
{
    char c = *cursor;
    arena_text piece(texts);
    bool is_std = false;
    bool result = false;
    if (c == 'S' && cursor.peek(1) == 't') {
        cursor += 2;
        is_std = true;
        maybe_allocate_component(arena_text(texts, "std"), top_level);
    }
    // A substitution names the template, or the module of the name that
    // follows.
    type_info *sub = nullptr;
    if (c == 'S' && !is_std) {
        ++cursor;
        bool std_flag;
        sub = parse_substitution(std_flag);
        if (!is_module(sub)) {
            print_type_info(sub, piece, false);
            if (std_flag) {
                maybe_allocate_component(arena_text(texts, "std"), top_level);
                is_std = true;
            }
        }
    }
    const __lcstring *module = sub && is_module(sub) ? &sub->base : nullptr;
    if (sub && !module) {
        // the substitution is the name
    } else if (*cursor == 'U' && cursor.peek(1) == 't') {
        parse_unqualified_name(nullptr, piece, kind, module);
        result = true;
    } else {
        parse_unqualified_name(nullptr, piece, kind, module);
        if (*cursor == 'I' && !error) {
            type_info *t = allocate_type(FORM_PLAIN);
            if (is_std)
                t->base = "std::";
            if (charge(piece.length))
                t->base.append(piece);
        }
    }
    if (*cursor == 'I' && !error) {
        // The arguments print straight after the name; a failure takes
        // both back.
        ++cursor;
        const unsigned start = out.length;
        if (is_std)
            out.append("std::");
        out.append(piece);
        const unsigned args = out.length;
        parse_template_args_keep_inscope(out, args_open);
        if (kind == FUNC_UNKNOWN)
            kind = FUNC_ORDINARY;
        if (error) {
            out.truncate(start);
            return false;
        }
        maybe_allocate_component(piece, top_level);
        if (top_level)
            append_component_args(out.text + args, out.length - args);
        return false;
    }
    if (error)
        return false;
    if (is_std)
        out.append("std::");
    out.append(piece);
    maybe_allocate_component(piece, top_level);
    return result;
}

// <prefix> ::= <prefix> [<module-name>] <unqualified-name> | <template-prefix> <template-args>
//          ::= <template-param> | <decltype> | <substitution>
void __gnu3_lib_demangler::parse_one_prefix(__lcstring &name, const arena_text &previous,
                                            arena_text &component, bool top_level,
                                            func_form_t &kind, bool &args_open)
{
    bool candidate = false;
    bool store = true;
    // A substitution of a module belongs to the name that follows it.
    const __lcstring *module = nullptr;
    if (*cursor == 'S') {
        ++cursor;
        bool std_flag;
        type_info *t = parse_substitution(std_flag);
        if (error)
            return;
        if (!is_module(t)) {
            print_type_info(t, component, false);
            if (std_flag) {
                maybe_allocate_component(arena_text(texts, "std"), top_level);
                spacing("std::", name);
            }
            spacing(component, name);
            maybe_allocate_component(component, top_level);
            return;
        }
        module = &t->base;
    }
    switch (module ? '\0' : *cursor) {
    case 'E': return;
    case 'I': {
        ++cursor;
        component.share(previous);
        // The arguments print straight into the name.
        const unsigned args = name.length;
        parse_template_args_keep_inscope(name, args_open);
        if (error) {
            name.truncate(args);
            return;
        }
        if (kind == FUNC_UNKNOWN && *cursor == 'E')
            kind = FUNC_ORDINARY;
        if (top_level)
            append_component_args(name.text + args, name.length - args);
        candidate = *cursor != 'E';
        store = false;
        break;
    }
    case 'T': {
        ++cursor;
        uint64_t n;
        type_info *t = parse_template_param(n);
        if (!t) {
            report_syntax_error();
            return;
        }
        print_type_info(t, component, false);
        spacing(component, name);
        if (enclosing_scopes && !t->is_pack && t->base.text[0] != FWD_MARK) {
            // In a local name's enclosing function the candidate is the
            // parameter, read against the arguments in force where it is
            // used again (as a template parameter read as a type).
            type_info *c = allocate_type(FORM_PLAIN);
            append_param_marker(n, c->base);
            c->trail_valid = true;
            break;
        }
        candidate = true;
        break;
    }
    default: {
        if (!module && *cursor == 'D' && cursor.peek(1) == 't') {
            cursor += 2;
            parse_decltype(component);
            if (error)
                return;
            spacing(component, name);
            candidate = true;
            break;
        }
        // An unnamed type is one candidate also as the last component: the
        // prefix it ends; a closure is a component as any.
        bool unnamed = *cursor == 'U' && cursor.peek(1) == 't';
        parse_unqualified_name(&previous, component, kind, module);
        if (error)
            return;
        if (*cursor == 'M')
            skip('M');
        if (equals(component, "(anonymous namespace)")) {
            questionable = false;
            store = *cursor == 'E';
        }
        spacing(component, name);
        candidate = *cursor != 'E' || unnamed;
        break;
    }
    }
    if (candidate)
        enter_candidate(name);
    maybe_allocate_component(component, store && top_level);
}

namespace {
const char anonymous_prefix[] = "_GLOBAL__N_";
}

// <unqualified-name> ::= [<module-name>] [F] <operator-name> [<abi-tags>]
//                    ::= <ctor-dtor-name> [<abi-tags>]
//                    ::= [<module-name>] [F] <source-name> [<abi-tags>]
//                    ::= [<module-name>] [F] L <source-name> [<discriminator>] [<abi-tags>]
//                    ::= <unnamed-type-name> | [<module-name>] DC <source-name>+ E
// scope is the class a constructor or destructor repeats (null outside a
// nested name); module is one a substitution named for this name, or null.
// The module follows the name ("f@m"), and a friend's name ends in "[friend]".
void __gnu3_lib_demangler::parse_unqualified_name(const __lcstring *scope, __lcstring &out,
                                                  func_form_t &kind, const __lcstring *module)
{
    if (*cursor == 'W') {
        arena_text owner(texts);
        if (module)
            owner = *module;
        parse_module_name(owner);
        if (error)
            return;
        return parse_unqualified_name(scope, out, kind, &owner);
    }
    // A friend is named by a source name or an operator.
    bool is_friend = false;
    if (*cursor == 'F' && scope && !scope->empty() &&
        (is_digit(cursor.peek(1)) || cursor.peek(1) == 'L' || is_lower(cursor.peek(1)))) {
        ++cursor;
        is_friend = true;
    }
    arena_text local(texts);
    __lcstring &text = out.empty() ? out : local;
    char c = *cursor;
    if (c >= 'a' && c <= 'z') {
        parse_operator(text, kind);
    } else if (c == 'D' && cursor.peek(1) == 'C') {
        parse_structured_binding(text);
    } else if (c == 'C' || c == 'D') {
        if (module)
            return report_syntax_error();
        kind = parse_ctor_dtor_name(scope, text);
    } else if (is_digit(c) || (c == 'L' && is_digit(cursor.peek(1)))) {
        if (c == 'L')
            ++cursor;
        parse_qstring(false, text);
        kind = FUNC_UNKNOWN;
        if (starts_with(text, anonymous_prefix))
            text = "(anonymous namespace)";
        if (c == 'L' && !error)
            skip_discriminator();
    } else if (c == 'U' && (cursor.peek(1) == 'l' || cursor.peek(1) == 't')) {
        // The closure or unnamed type writes into out itself, also when
        // it fails.
        parse_unnamed_type_name(out, scope != nullptr);
        if (error)
            return;
    } else {
        report_syntax_error();
        return;
    }
    if (error)
        return take_back(text, out);
    if (&text != &out)
        out.append(text);
    if (module)
        out.append(*module);
    while (*cursor == 'B' && !error)
        parse_abi_tag(out);
    if (is_friend)
        out.append("[friend]");
}

// <module-name> ::= <module-subname>+
// <module-subname> ::= W <source-name> | W P <source-name>
// Appended to out as "@a.b:c"; every longer module name is a candidate.
void __gnu3_lib_demangler::parse_module_name(__lcstring &out)
{
    while (*cursor == 'W' && !error) {
        ++cursor;
        char separator = '.';
        if (*cursor == 'P') {
            ++cursor;
            separator = ':';
        }
        out.append(out.empty() ? '@' : separator);
        parse_qstring(false, out);
        if (!error)
            enter_candidate(out);
    }
}

// DC <source-name>+ E   printed as "[a, b]"
void __gnu3_lib_demangler::parse_structured_binding(__lcstring &out)
{
    cursor += 2;
    out.append('[');
    for (;;) {
        parse_qstring(false, out);
        if (error || *cursor == 'E')
            break;
        out.append(", ");
    }
    if (skip('E'))
        out.append(']');
}

namespace {

// The name a constructor or destructor repeats: the last component of its
// class, without template arguments, ABI tags or module.
void append_class_name(const __lcstring *cls, __lcstring &out)
{
    if (!cls)
        return;
    const char *s = cls->text, *end = s + cls->length, *last = s;
    int depth = 0;
    for (const char *p = s; p < end; ++p) {
        char c = *p;
        if (c == '(' || c == '{' || c == '<')
            ++depth;
        else if ((c == ')' || c == '}' || c == '>') && depth > 0)
            --depth;
        else if (c == ':' && depth == 0 && p + 1 < end && p[1] == ':')
            last = ++p + 1;
    }
    const char *q = last;
    for (depth = 0; q < end; ++q) {
        char c = *q;
        if (c == '(' || c == '{')
            ++depth;
        else if ((c == ')' || c == '}') && depth > 0)
            --depth;
        else if (depth == 0 && (c == '<' || c == '[' || c == '@'))
            break;
    }
    out.append_bytes(last, (unsigned)(q - last));
}

} // namespace

// <ctor-dtor-name> ::= C1 | C2 | C3 | C4 | C5 | CI1 <base class type> | CI2 <base class type>
//                  ::= D0 | D1 | D2 | D4 | D5
// The name is that of the class, scope (none outside a nested name); an
// inheriting constructor, which has a class, takes the name of the base
// whose constructor it inherits.
__gnu3_lib_demangler::func_form_t __gnu3_lib_demangler::parse_ctor_dtor_name(const __lcstring *scope,
                                                                           __lcstring &out)
{
    char c = *cursor, d = cursor.peek(1);
    if (c == 'C' && d == 'I' && (cursor.peek(2) == '1' || cursor.peek(2) == '2') && scope && !scope->empty()) {
        cursor += 3;
        arena_text base(texts);
        parse_type_new(base, false);
        append_class_name(&base, out);
        return FUNC_CONSTRUCTOR;
    }
    if (c == 'C' && d >= '1' && d <= '5') {
        cursor += 2;
        append_class_name(scope, out);
        return FUNC_CONSTRUCTOR;
    }
    if (c == 'D' && (d == '0' || d == '1' || d == '2' || d == '4' || d == '5')) {
        cursor += 2;
        if (scope) {
            out.append('~');
            append_class_name(scope, out);
        }
        return FUNC_DESTRUCTOR;
    }
    report_unrecognized_character();
    ++cursor;
    if (*cursor)
        ++cursor;
    return FUNC_ORDINARY;
}

// <operator-name> ::= nw | na | dl | ... | cv <type> | li <source-name> | v <digit> <source-name>
// Its arity is not wanted here.  In a conversion operator's name a template
// parameter that is the type itself takes no template arguments: those
// that follow are the operator's own ("operator T*<int>"); and the closes
// of the lists are deferred only while its type is read.
void __gnu3_lib_demangler::parse_operator(__lcstring &out, func_form_t &kind)
{
    const char *outer = conversion_param;
    if (*cursor == 'c' && cursor.peek(1) == 'v') {
        dem_cursor p = cursor;
        p += 2;
        while (*p && std::strchr("PROKVr", *p))
            ++p;
        conversion_param = p.at();
    }
    const bool delay = template_args.delay_close;
    bool literal;
    parse_operator_with_arity(out, kind, literal);
    conversion_param = outer;
    template_args.delay_close = delay;
}

// <type> ::= <builtin-type> | <qualified-type> | <function-type> | <class-enum-type> | ...
// Printed at once.
void __gnu3_lib_demangler::parse_type_new(__lcstring &out, bool pack_mode)
{
    type_info *t = parse_subtype();
    if (!error && t)
        print_type_info(t, out, pack_mode);
}

// <abi-tag> ::= B <source-name>
void __gnu3_lib_demangler::parse_abi_tag(__lcstring &out)
{
    skip('B');
    arena_text tag(texts);
    parse_qstring(false, tag);
    if (error)
        return;
    if (!abi_tags.empty())
        abi_tags.append(',');
    abi_tags.append(tag);
    out.append("[abi:");
    out.append(tag);
    out.append("]");
}

void __gnu3_lib_demangler::drop_abi_tag(__lcstring &out, const __lcstring &in)
{
    // Every "[abi:...]" goes; one that is never closed, and all after it,
    // stays.
    out.clear();
    const char *p = in.text, *end = in.text + in.length;
    while (p < end) {
        const char *tag = (const char *)memmem(p, (size_t)(end - p), "[abi:", 5);
        const char *close = tag ? (const char *)std::memchr(tag + 5, ']', (size_t)(end - tag - 5)) : nullptr;
        if (!close) {
            out.append_bytes(p, (unsigned)(end - p));
            return;
        }
        out.append_bytes(p, (unsigned)(tag - p));
        p = close + 1;
    }
}

// <unnamed-type-name> ::= Ut [<nonnegative number>] _ | <closure-type-name>
// <closure-type-name> ::= Ul <lambda-sig> E [<nonnegative number>] _
void __gnu3_lib_demangler::parse_unnamed_type_name(__lcstring &out, bool in_prefix)
{
    arena_text text(texts);
    skip('U');
    bool numbered = true;
    const bool closure = *cursor == 'l';
    if (closure) {
        ++cursor;
        // <lambda-sig> ::= <template-param-decl>* [Q <expression>] <parameter type>+ [Q <expression>]
        // The signature's template parameters are the closure's own.
        const bool saved_signature = closure_signature;
        arena_text saved_params(texts);
        saved_params.swap(closure_params);
        closure_params.clear();
        closure_signature = true;
        text.append("{lambda");
        if (is_at_template_param_decl()) {
            text.append('<');
            while (is_at_template_param_decl() && !error) {
                if (!closure_params.empty())
                    text.append(", ");
                ++cursor;
                parse_template_param_decl(text, closure_params);
            }
            text.append('>');
        }
        if (!error)
            parse_requires_clause(text);
        text.append('(');
        if (*cursor == 'v')
            ++cursor;
        else if (!error)
            parse_function_parameters(text);
        text.append(")");
        if (!error)
            parse_requires_clause(text);
        if (!error && has_byte(text, PARAM_MARK)) {
            arena_text named(texts);
            closure_naming = true;
            expand_reg_tmpl_params(false, text, named);
            closure_naming = false;
            text.swap(named);
        }
        closure_signature = saved_signature;
        closure_params.swap(saved_params);
        if (error || !skip('E'))
            return;
        text.append("#");
    } else if (*cursor == 't') {
        ++cursor;
        text.append("{unnamed type");
        text.append("#");
    } else {
        report_syntax_error();
        numbered = false;
    }
    if (numbered) {
        uint64_t n = 1;
        if (*cursor != '_')
            n = eval_cardinal() + 2;
        print_cardinal(n, text, false);
        skip('_');
        text.append("}");
    }
    // An unnamed type is a candidate of its own (inside a nested name, the
    // prefix it ends stands there instead); a closure only as the name it
    // ends.
    if (!closure && !in_prefix)
        enter_candidate(text);
    out.append(text);
}

// <discriminator> ::= _ <digit>+ | __ <number> _   (when one is there)
void __gnu3_lib_demangler::skip_discriminator()
{
    if (*cursor != '_' || !(is_digit(cursor.peek(1)) || cursor.peek(1) == '_'))
        return;
    skip('_');
    if (*cursor != '_') {
        eval_cardinal();
    } else {
        skip('_');
        eval_cardinal();
        skip('_');
    }
}
