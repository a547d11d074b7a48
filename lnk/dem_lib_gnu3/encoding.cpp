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
        parse_encoding(true, out, false);
    } else {
        cursor = symbol;
        report_syntax_error(__FILE__, __LINE__);
    }
    if (error == DEM_NO_ERROR) {
        if (questionable)
            error = DEM_QUESTIONABLE;
        if (*cursor)
            report_syntax_error(__FILE__, __LINE__);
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
        report_syntax_error(__FILE__, __LINE__);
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
        parse_special_name(out);
    } else {
        func_form_t kind = FUNC_UNKNOWN;
        bool opened = false;
        // Into an empty out the declaration is built where it ends up, the
        // parameters straight after their parenthesis.
        arena_text local(texts);
        __lcstring &name = out.empty() ? out : local;
        const bool qualified = top_level || cursor == qualified_name_at;
        parse_name_tmplargs_inscope(top_level, name, kind, opened);
        if (error)
            return take_back(name, out);
        if (*cursor && *cursor != '.' && *cursor != 'E') {
            bool saved_bare = in_bare_fn_type;
            in_bare_fn_type = true;
            if (kind == FUNC_ORDINARY) {
                type_info *rt = parse_subtype();
                if (!rt) {
                    report_syntax_error(__FILE__, __LINE__);
                    in_bare_fn_type = saved_bare;
                    return take_back(name, out);
                }
                if (!no_return_type) {
                    arena_text r(texts);
                    print_type_info(rt, r, false);
                    r.append(' ');
                    name.prepend(r);
                }
            }
            const unsigned open = name.length;
            name.append('(');
            parse_function_parameters(name);
            // A trailing requires-clause is read with the parameters.
            arena_text requires_clause(texts);
            if (!error)
                parse_requires_clause(requires_clause);
            in_bare_fn_type = saved_bare;
            if (error)
                return take_back(name, out);
            if (opened && !was_outermost && !saved_bare)
                close_atype_table();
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
                name.append(requires_clause);
            }
        }
        if (&name != &out)
            out.append(name);
    }
    if (*cursor == '.') {
        // The suffix is bytes of the symbol as they stand, marker bytes
        // and all.
        const unsigned suffix = out.length;
        out.append(cursor);
        cursor += std::strlen(cursor);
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
            report_syntax_error(__FILE__, __LINE__);
            return;
        }
        type_info *a = lookup_arg_type(n);
        if (a->is_pack) {
            report_syntax_error(__FILE__, __LINE__);
            return;
        }
        if (a->base.text[0] == FWD_MARK) {
            text.append("__type_");
            print_cardinal(n, text, false);
        } else {
            print_type_info(a, text, false);
        }
        if (error == DEM_TOO_HARD)
            return;
    }
}

namespace {

// The special names with a fixed phrase and what follows it.
enum special_rest { REST_TYPE, REST_TLS_NAME, REST_NAME, REST_THUNK, REST_COVARIANT, REST_CTOR_VTABLE };

struct special_name {
    char first, second;
    unsigned consumed; // bytes stepped over before the rest
    const char *text;
    special_rest rest;
};

const special_name special_names[] = {
    {'T', 'V', 2, "vtable for ", REST_TYPE},
    {'T', 'T', 2, "VTT for ", REST_TYPE},
    {'T', 'I', 2, "typeinfo for ", REST_TYPE},
    {'T', 'S', 2, "typeinfo name for ", REST_TYPE},
    {'T', 'C', 2, "construction vtable for ", REST_CTOR_VTABLE},
    {'T', 'H', 2, "TLS init function for ", REST_TLS_NAME},
    {'T', 'W', 2, "TLS wrapper function for ", REST_TLS_NAME},
    {'T', 'h', 1, "non-virtual thunk to ", REST_THUNK},
    {'T', 'v', 1, "virtual thunk to ", REST_THUNK},
    {'T', 'c', 2, "covariant return thunk to ", REST_COVARIANT},
    {'G', 'V', 2, "guard variable for ", REST_NAME},
    {'G', 'R', 2, "reference temporary for ", REST_NAME},
};

} // namespace

// <special-name> ::= TV <type> | TT <type> | TI <type> | TS <type>
//                ::= TC <type> <number> _ <type> | TH <name> | TW <name>
//                ::= T <call-offset> <encoding> | Tc <call-offset> <call-offset> <encoding>
//                ::= GV <name> | GR <name>
void __gnu3_lib_demangler::parse_special_name(__lcstring &out)
{
    const char *start = cursor;
    const special_name *s = nullptr;
    for (const special_name &row : special_names)
        if (row.first == cursor[0] && row.second == cursor[1])
            s = &row;
    if (!s) {
        ++cursor;
        report_syntax_error(__FILE__, __LINE__);
    } else {
        cursor += s->consumed;
        out.append(s->text);
        func_form_t kind = FUNC_UNKNOWN;
        bool args_open = false;
        switch (s->rest) {
        case REST_TYPE: parse_type_new(out, false); break;
        case REST_TLS_NAME: parse_name_tmplargs_inscope(false, out, kind, args_open); break;
        case REST_NAME: parse_name(true, out, kind); break;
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
        }
    }
    arena_text whole(texts, "_Z");
    whole.append(start);
    maybe_allocate_component(whole, true);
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
        report_syntax_error(__FILE__, __LINE__);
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
