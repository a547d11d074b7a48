// The top of the gnu3 demangler: one symbol, its encoding, the special
// names, and the forward template-parameter references patched at the end.
#include "gnu3_private.h"

using namespace gnu3;

// <mangled-name> ::= _Z <encoding> [. <clone suffix>]*
DEM_ERROR __gnu3_lib_demangler::full_demangle(const char *symbol, __lcstring &out)
{
    reset_state();
    stack.start((uintptr_t)__builtin_frame_address(0));
    if (symbol[0] == '_' && symbol[1] == 'Z') {
        cursor = symbol + 2;
        out.clear();
        parse_encoding(true, out, no_params);
    } else {
        cursor = symbol;
        report_syntax_error();
    }
    return finish(out);
}

// <type>, alone
DEM_ERROR __gnu3_lib_demangler::type_demangle(const char *type, __lcstring &out)
{
    reset_state();
    stack.start((uintptr_t)__builtin_frame_address(0));
    cursor = type;
    out.clear();
    // As in the parameter list of a function's encoding.
    in_bare_fn_type = true;
    parse_type_new(out, false);
    return finish(out);
}

// The end of a parse: the whole input read, the forward references
// patched, no marker left in the text.
DEM_ERROR __gnu3_lib_demangler::finish(__lcstring &out)
{
    if (error == DEM_NO_ERROR) {
        if (questionable)
            error = DEM_QUESTIONABLE;
        if (*cursor)
            report_syntax_error();
    }
    if (has_forward_refs) {
        resolve_forward_refs(out);
        resolve_forward_refs(last_component);
        for (uint32_t i = 0; i < components.used; ++i)
            if (has_byte(*components[i], FWD_MARK))
                resolve_forward_refs(*components[i]);
    }
    epilogue();
    finalize_report();
    // A marker left in the text (one the patching could not resolve)
    // must not reach the caller.  Without any made, the text has none.
    if ((error == DEM_NO_ERROR || error == DEM_QUESTIONABLE) && made_markers && has_marker(out))
        report_syntax_error();
    return error;
}

// <encoding> ::= <name> <bare-function-type> [Q <requires-clause expression>] | <name> | <special-name>
void __gnu3_lib_demangler::parse_encoding(bool top_level, __lcstring &out, bool omit_parameters)
{
    depth_guard guard(*this, ENCODING_WEIGHT);
    if (!guard.ok)
        return;
    bool was_outermost = outermost_encoding;
    outermost_encoding = false;
    if (*cursor == 'G' || *cursor == 'T') {
        parse_special_name(out, was_outermost);
    } else {
        func_form_t kind = FUNC_UNKNOWN;
        bool opened = false;
        // Into an empty out the declaration is built where it ends up, the
        // parameters straight after their parenthesis.
        arena_text local(texts);
        __lcstring &name = out.empty() ? out : local;
        const bool qualified = top_level || cursor.at() == qualified_name_at;
        const bool outer_object = explicit_object;
        explicit_object = false;
        // The requires-clause of the name's own template head goes to the
        // end of head_requires, after those of enclosing encodings.
        const unsigned requires_mark = head_requires.length;
        const bool outer_name_args = in_name_args;
        in_name_args = true;
        parse_name_tmplargs_inscope(top_level, name, kind, opened);
        in_name_args = outer_name_args;
        const bool this_param = explicit_object;
        explicit_object = outer_object;
        if (error)
            return take_back(name, out);
        if (*cursor && *cursor != '.' && *cursor != 'E') {
            bool saved_bare = in_bare_fn_type;
            in_bare_fn_type = true;
            if (kind == FUNC_ORDINARY) {
                type_info *rt = parse_subtype();
                if (!rt) {
                    report_syntax_error();
                    in_bare_fn_type = saved_bare;
                    return take_back(name, out);
                }
                if (!no_return_type && !(omit_parameters && top_level)) {
                    arena_text r(texts);
                    print_type_info(rt, r, false);
                    r.append(' ');
                    name.prepend(r);
                }
            }
            const unsigned open = name.length;
            name.append('(');
            if (this_param)
                name.append("this ");
            const unsigned first = name.length;
            parse_function_parameters(name);
            // A trailing requires-clause is read with the parameters.
            arena_text requires_clause(texts);
            if (!error)
                parse_requires_clause(requires_clause);
            in_bare_fn_type = saved_bare;
            // An explicit object parameter is a parameter of its own.
            if (this_param && !error &&
                (name.length == first || (name.length == first + 4 && std::memcmp(name.text + first, "void", 4) == 0)))
                report_syntax_error();
            if (error)
                return take_back(name, out);
            // A conversion operator template's arguments are those its
            // type's forward references name, resolved at the end: its
            // list closes only when another list opens or closes.
            if (opened && !was_outermost && !saved_bare) {
                if (kind == FUNC_CONVERSION && !template_args.close_pending)
                    template_args.close_pending = true;
                else
                    close_atype_table();
            }
            const unsigned params = name.length - open - 1;
            if (omit_parameters) {
                name.truncate(open);
            } else {
                if (params == 0 || (params == 4 && std::memcmp(name.text + open + 1, "void", 4) == 0))
                    name.truncate(open + 1);
                name.append(')');
                if (qualified) {
                    for (const cv_qualifier &cv : cv_qualifiers)
                        if (function_qualifiers.*cv.flag)
                            spacing(cv.word, name);
                    if (function_qualifiers.is_lvalue_ref)
                        spacing("&", name);
                    if (function_qualifiers.is_rvalue_ref)
                        spacing("&&", name);
                }
                name.append_bytes(head_requires.text + requires_mark, head_requires.length - requires_mark);
                name.append(requires_clause);
            }
        } else if (!no_params || !top_level) {
            name.append_bytes(head_requires.text + requires_mark, head_requires.length - requires_mark);
        }
        head_requires.truncate(requires_mark);
        if (&name != &out)
            out.append(name);
    }
    if (*cursor == '.') {
        // The suffix is bytes of the symbol as they stand, marker bytes
        // and all.
        const unsigned suffix = out.length;
        out.append(cursor.at());
        cursor = cursor.at() + std::strlen(cursor.at());
        for (unsigned i = suffix; i < out.length; ++i)
            if (out.text[i] >= 1 && out.text[i] <= 3)
                made_markers = true;
    }
}

// Every forward marker (0x01 index _) becomes the text of its argument in
// the one template-argument list still open.
void __gnu3_lib_demangler::resolve_forward_refs(__lcstring &text)
{
    arena_text copy(texts, text);
    text.clear();
    const char *p = copy.text;
    while (*p) {
        if (*p != FWD_MARK) {
            const char *q = p;
            while (*q && *q != FWD_MARK)
                ++q;
            text.append_bytes(p, (unsigned)(q - p));
            p = q;
            continue;
        }
        ++p;
        uint64_t n = eval_cardinal(p);
        if (*p == '_')
            ++p;
        if (template_args.frames.used != 1 || n >= arg_types.used) {
            report_syntax_error();
            return;
        }
        type_info *a = lookup_arg_type(n);
        if (a->is_pack) {
            report_syntax_error();
            return;
        }
        if (a->base.text[0] == FWD_MARK) {
            text.append("__type_");
            print_cardinal(n, text, false);
        } else {
            // The blank rule sees the argument's own first byte.
            arena_text s(texts);
            print_type_info(a, s, false);
            join_text(s, text);
        }
        if (error == DEM_TOO_HARD)
            return;
    }
}

namespace {

// The special names with a fixed phrase and what follows it.
enum special_rest {
    REST_TYPE, REST_TLS_NAME, REST_NAME, REST_TEMPORARY, REST_THUNK, REST_COVARIANT,
    REST_CTOR_VTABLE, REST_CLONE, REST_MODULE, REST_ARGUMENT
};

struct special_name {
    const char *code; // two or three bytes
    unsigned consumed; // bytes stepped over before the rest
    const char *text;
    special_rest rest;
};

const special_name special_names[] = {
    {"TV", 2, "vtable for ", REST_TYPE},
    {"TT", 2, "VTT for ", REST_TYPE},
    {"TI", 2, "typeinfo for ", REST_TYPE},
    {"TS", 2, "typeinfo name for ", REST_TYPE},
    {"TC", 2, "construction vtable for ", REST_CTOR_VTABLE},
    {"TA", 2, "template parameter object for ", REST_ARGUMENT},
    {"TH", 2, "TLS init function for ", REST_TLS_NAME},
    {"TW", 2, "TLS wrapper function for ", REST_TLS_NAME},
    {"Th", 1, "non-virtual thunk to ", REST_THUNK},
    {"Tv", 1, "virtual thunk to ", REST_THUNK},
    {"Tc", 2, "covariant return thunk to ", REST_COVARIANT},
    {"GV", 2, "guard variable for ", REST_NAME},
    {"GR", 2, "reference temporary ", REST_TEMPORARY},
    {"GTt", 3, "transaction clone for ", REST_CLONE},
    {"GTn", 3, "non-transaction clone for ", REST_CLONE},
    {"GI", 2, "initializer for module ", REST_MODULE},
};

} // namespace

// <special-name> ::= TV <type> | TT <type> | TI <type> | TS <type>
//                ::= TC <type> <number> _ <type> | TH <name> | TW <name>
//                ::= T <call-offset> <encoding> | Tc <call-offset> <call-offset> <encoding>
//                ::= GV <name> | GR <name> [[<seq-id>] _] | GTt <encoding> | GTn <encoding>
//                ::= GI <module-name> | TA <template-arg>
// whole: the special name is the symbol's own encoding, so a clone's
// encoding is read as the symbol's.
void __gnu3_lib_demangler::parse_special_name(__lcstring &out, bool whole)
{
    const char *start = cursor.at();
    const special_name *s = nullptr;
    for (const special_name &row : special_names)
        if (row.code[0] == *cursor && row.code[1] == cursor.peek(1) && (!row.code[2] || row.code[2] == cursor.peek(2)))
            s = &row;
    if (!s) {
        ++cursor;
        report_syntax_error();
    } else {
        cursor += s->consumed;
        out.append(s->text);
        func_form_t kind = FUNC_UNKNOWN;
        bool args_open = false;
        switch (s->rest) {
        case REST_TYPE: parse_type_new(out, false); break;
        case REST_TLS_NAME: parse_name_tmplargs_inscope(false, out, kind, args_open); break;
        case REST_NAME: parse_name(true, out, kind); break;
        case REST_TEMPORARY: {
            // "reference temporary #1 for x": the number is the seq-id's
            // value, 0 for the first temporary.
            arena_text object(texts);
            parse_name(true, object, kind);
            if (error)
                break;
            if (*cursor == '_' || is_digit(*cursor) || is_upper(*cursor)) {
                out.append('#');
                print_cardinal(eval_seqid() - 1, out, false);
                out.append(' ');
            }
            out.append("for ");
            out.append(object);
            break;
        }
        case REST_COVARIANT:
            skip_thunk_offset();
            [[fallthrough]]; // the second offset, then the encoding
        case REST_THUNK:
            skip_thunk_offset();
            if (!error)
                parse_encoding(false, out, false);
            break;
        case REST_CTOR_VTABLE: {
            arena_text derived(texts);
            parse_type_new(derived, false);
            skip_thunk_offset();
            if (error)
                break;
            parse_type_new(out, false);
            out.append("-in-");
            out.append(derived);
            break;
        }
        case REST_CLONE:
            outermost_encoding = whole;
            parse_encoding(whole, out, false);
            break;
        case REST_ARGUMENT: {
            type_info *kept;
            parse_argument(out, kept);
            break;
        }
        case REST_MODULE: {
            arena_text module(texts);
            if (*cursor != 'W')
                report_syntax_error();
            else
                parse_module_name(module);
            if (!error)
                out.append_bytes(module.text + 1, module.length - 1);
            break;
        }
        }
    }
    arena_text whole_text(texts, "_Z");
    whole_text.append(start);
    maybe_allocate_component(whole_text, true);
}

// <call-offset> ::= h <nv-offset> _ | v <v-offset> _   (also <number> _)
void __gnu3_lib_demangler::skip_thunk_offset()
{
    char c = *cursor;
    if (is_digit(c)) {
        while (is_digit(*cursor))
            ++cursor;
        skip('_');
        return;
    }
    int parts = c == 'h' ? 1 : c == 'v' ? 2 : 0;
    if (!parts) {
        report_syntax_error();
        return;
    }
    ++cursor;
    for (int i = 0; i < parts; ++i) {
        while (*cursor && *cursor != '_')
            ++cursor;
        if (*cursor)
            ++cursor;
    }
}
