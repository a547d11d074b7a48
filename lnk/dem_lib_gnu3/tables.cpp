// The gnu3 demangler object: builtin records, the four bounded tables,
// the template-argument frames, error reports and the per-call reset.
#include "gnu3_private.h"

#include <cstdlib>
#include <new>

namespace gnu3 {

const char *const builtin_texts[B_COUNT] = {
    "bool", "char", "double", "float", "short", "int", "long", "void", "wchar_t", "long long",
    "unsigned char", "long double", "unsigned short", "unsigned int", "unsigned long",
    "signed char", "unsigned long long", "__int128", "unsigned __int128", "__float128",
    "_Decimal64", "_Decimal128", "_Decimal32", "half", "char32_t", "char16_t", "auto",
    "std::nullptr_t", "...", "char8_t", "decltype(auto)", "std::bfloat16_t"};

const cv_qualifier cv_qualifiers[3] = {
    {'K', &__gnu3_lib_demangler::type_qualifiers_t::is_const, "const"},
    {'V', &__gnu3_lib_demangler::type_qualifiers_t::is_volatile, "volatile"},
    {'r', &__gnu3_lib_demangler::type_qualifiers_t::is_restrict, "__restrict"}};

} // namespace gnu3

using namespace gnu3;

void __gnu3_lib_demangler::type_info::renew(decl_form_t f)
{
    base.rebind();
    decl_prefix.rebind();
    decl_suffix.rebind();
    trail.rebind();
    reset_marks(f);
}

void __gnu3_lib_demangler::type_info::reset(decl_form_t f)
{
    base.clear();
    decl_prefix.clear();
    decl_suffix.clear();
    trail.clear();
    reset_marks(f);
}

void __gnu3_lib_demangler::type_info::reset_marks(decl_form_t f)
{
    form = f;
    is_pack = false;
    is_array = false;
    from_param = false;
    first_elem = nullptr;
    next_elem = nullptr;
    trail_valid = false;
    expansion = false;
}

void __gnu3_lib_demangler::type_info::copy_from(const type_info &t)
{
    // The texts are shared, not copied: the first write to either side
    // gives it a block of its own.
    form = t.form;
    base.share(t.base);
    decl_prefix.share(t.decl_prefix);
    decl_suffix.share(t.decl_suffix);
    is_pack = t.is_pack;
    is_array = t.is_array;
    from_param = t.from_param;
    first_elem = t.first_elem;
    trail.share(t.trail);
    trail_valid = t.trail_valid;
    expansion = t.expansion;
}

__gnu3_lib_demangler::__gnu3_lib_demangler(dem_fatal_func hook)
    : no_return_type(false), no_params(false), last_component(texts), abi_tags(texts), fatal(hook),
      qualified_name_at(nullptr), has_forward_refs(false), made_markers(false), outermost_encoding(true),
      explicit_object(false), conversion_param(nullptr), in_trial_args(false), template_args(hook),
      in_bare_fn_type(false), in_pack_expansion(false), function_suffix_end(0), enclosing_scopes(0),
      closure_signature(false), closure_params(texts), in_name_args(false), head_requires(texts),
      closure_naming(false), pack_position(nullptr), builtins_built(0), nesting(0),
      text_built(0)
{
}

__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::builtin(unsigned index)
{
    static_assert(B_COUNT == builtin_count, "one place for every builtin record");
    static_assert(B_COUNT <= 32, "a bit of builtins_built for every builtin record");
    if (!(builtins_built >> index & 1)) {
        type_info *b = new (builtin_types[index]) type_info(builtin_arena);
        b->base = builtin_texts[index];
        builtins_built |= 1u << index;
    }
    return std::launder(reinterpret_cast<type_info *>(builtin_types[index]));
}

// The tables own their entries; the strings release their own buffers.
__gnu3_lib_demangler::~__gnu3_lib_demangler()
{
    for (unsigned i = 0; i < B_COUNT; ++i)
        if (builtins_built >> i & 1)
            std::launder(reinterpret_cast<type_info *>(builtin_types[i]))->~type_info();
}

uint64_t __gnu3_lib_demangler::retained_heap() const
{
    return components.spilled_bytes() + types.spilled_bytes() + temp_types.spilled_bytes() +
           arg_types.spilled_bytes() + template_args.frames.spilled_bytes();
}

void __gnu3_lib_demangler::fail(const char *message)
{
    fatal(message);
    std::abort(); // a fatal hook never returns
}

void __gnu3_lib_demangler::template_args_stack::fail(const char *message)
{
    fatal(message);
    std::abort();
}

// The next entry of a type table: an existing one is reset, a new one is
// created while fewer than 512 exist.
template <unsigned K>
__gnu3_lib_demangler::type_info *
__gnu3_lib_demangler::take_type(dem_table<type_info, K, table_size> &table, decl_form_t f)
{
    if (type_info *t = table.next_spare()) {
        t->renew(f);
        return t;
    }
    if (table.full())
        fail("maximum number of types exceeded");
    return table.emplace(texts, f);
}

__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::allocate_type(decl_form_t f)
{
    return take_type(types, f);
}

__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::allocate_type(const type_info *t)
{
    type_info *r = allocate_type(t->form);
    if (charge((uint64_t)t->base.length + t->decl_prefix.length + t->decl_suffix.length))
        r->copy_from(*t);
    return r;
}

__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::allocate_temp_type(decl_form_t f)
{
    return take_type(temp_types, f);
}

__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::allocate_arg_type(decl_form_t f)
{
    if (in_bare_fn_type)
        fail("cannot call allocate_arg_type in bare_fn_type");
    return take_type(arg_types, f);
}

__gnu3_lib_demangler::type_info *__gnu3_lib_demangler::lookup_type(uint64_t n)
{
    if (n < types.used)
        return types[(uint32_t)n];
    report_syntax_error();
    return nullptr;
}

__lcstring *__gnu3_lib_demangler::allocate_comp()
{
    if (arena_text *c = components.next_spare()) {
        c->rebind();
        return c;
    }
    if (components.full())
        fail("maximum number of components exceeded");
    return components.emplace(texts);
}

void __gnu3_lib_demangler::maybe_allocate_component(const __lcstring &name, bool store)
{
    if (name.empty())
        fail("allocating empty name component");
    if (!store)
        return;
    __lcstring *c = allocate_comp();
    // A component (and the last one) is read again only for the forward
    // references patched at the end: one without any keeps no text, and
    // only its length is charged.
    if (!abi_tags.empty()) {
        drop_abi_tag(last_component, name);
    } else if (has_byte(name, FWD_MARK)) {
        last_component = name;
    } else {
        last_component.clear();
        charge(name.length);
        return;
    }
    if (charge(last_component.length) && has_byte(last_component, FWD_MARK))
        *c = last_component;
}

// Template arguments after the last component; like the component itself
// they are read again only for the forward references patched at the end.
void __gnu3_lib_demangler::append_component_args(const char *args, unsigned length)
{
    if (components.used == 0)
        fail("Template args without template");
    if (length && std::memchr(args, FWD_MARK, length)) {
        __lcstring &c = *components[components.used - 1];
        append_space(args[0], c);
        c.append_bytes(args, length);
    }
}

// Frames: an open list's arguments start at the current end of arg_types;
// closing one cuts arg_types back to what the enclosing list had.
void __gnu3_lib_demangler::template_args_stack::open_atype_table_stk(uint32_t &arg_types_used)
{
    if (close_pending)
        close_atype_table_nodelay_stk(arg_types_used);
    if (frames.used > 0)
        frames[frames.used - 1]->saved_used = arg_types_used;
    atype_frame *f = frames.next_spare();
    if (!f) {
        if (frames.full())
            fail("maximum number of templates exceeded");
        f = frames.emplace();
    }
    f->first_arg = arg_types_used;
}

void __gnu3_lib_demangler::template_args_stack::close_atype_table_nodelay_stk(uint32_t &arg_types_used)
{
    close_pending = false;
    if (frames.used == 0)
        fail("no template to unstack");
    --frames.used;
    arg_types_used = frames.used == 0 ? 0 : frames[frames.used - 1]->saved_used;
}

// A close left pending is made before whatever comes next, also once
// closes are no longer deferred.
void __gnu3_lib_demangler::template_args_stack::close_atype_table_stk(uint32_t &arg_types_used)
{
    if (close_pending) {
        close_atype_table_nodelay_stk(arg_types_used);
        close_atype_table_nodelay_stk(arg_types_used);
    } else if (delay_close) {
        close_pending = true;
    } else {
        close_atype_table_nodelay_stk(arg_types_used);
    }
}

void __gnu3_lib_demangler::open_atype_table() { template_args.open_atype_table_stk(arg_types.used); }
void __gnu3_lib_demangler::close_atype_table_nodelay()
{
    template_args.close_atype_table_nodelay_stk(arg_types.used);
}
void __gnu3_lib_demangler::close_atype_table() { template_args.close_atype_table_stk(arg_types.used); }


// A text built straight into out, which was empty, is taken back when its
// production fails: out is left as that production found it.
void __gnu3_lib_demangler::take_back(const __lcstring &text, __lcstring &out)
{
    if (&text == &out)
        out.clear();
}

bool __gnu3_lib_demangler::skip(char c)
{
    if (*cursor == c) {
        ++cursor;
        return true;
    }
    report_syntax_error();
    return false;
}

// Text copied from one record into another is counted; a symbol whose
// copies would pass the budget (it asks for exponentially long text) is
// refused before the copy is made.
bool __gnu3_lib_demangler::charge(uint64_t bytes)
{
    text_built += bytes;
    if (text_built <= text_budget)
        return true;
    if (error != DEM_TOO_HARD)
        report_too_hard();
    return false;
}

void __gnu3_lib_demangler::reset_state()
{
    error = DEM_NO_ERROR;
    questionable = false;
    function_qualifiers = type_qualifiers_t();
    qualified_name_at = nullptr;
    has_forward_refs = false;
    made_markers = false;
    outermost_encoding = true;
    explicit_object = false;
    conversion_param = nullptr;
    in_trial_args = false;
    types.used = temp_types.used = arg_types.used = components.used = 0;
    template_args.frames.used = 0;
    template_args.close_pending = false;
    template_args.delay_close = false;
    in_bare_fn_type = false;
    in_pack_expansion = false;
    enclosing_scopes = 0;
    closure_signature = false;
    closure_naming = false;
    texts.reset();
    last_component.rebind();
    closure_params.rebind();
    in_name_args = false;
    head_requires.rebind();
    abi_tags.rebind();
    nesting = 0;
    text_built = 0;
    pack_position = nullptr;
}

void __gnu3_lib_demangler::epilogue()
{
    if (template_args.frames.used > 0)
        close_atype_table_nodelay();
}
