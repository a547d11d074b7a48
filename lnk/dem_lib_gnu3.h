// The Itanium (gnu3) demangler class: recursive-descent parsers that print
// as they parse, four bounded tables and a stack of template-argument
// frames.  The members are defined in the files of lnk/dem_lib_gnu3/.
#ifndef TARVIX_DEM_LIB_GNU3_H
#define TARVIX_DEM_LIB_GNU3_H

#include "dem_cursor.h"
#include "dem_error.h"
#include "dem_report.h"
#include "dem_stack.h"
#include "dem_table.h"
#include "lcstring.h"

#include <cstdint>

namespace gnu3 {
struct float_format;
}

class __gnu3_lib_demangler : public dem_report {
    // Entries of each table, and open template-argument lists: twice what
    // the nesting bound lets a symbol reach, so that a deep symbol is
    // refused at that bound before it meets a table's limit.
    static const unsigned table_size = 16384;

public:
    enum decl_form_t { FORM_PLAIN = 0, FORM_POINTER = 1, FORM_REFERENCE = 2, FORM_FUNCTION = 4 };
    enum func_form_t {
        FUNC_ORDINARY = 0,
        FUNC_CONSTRUCTOR = 1,
        FUNC_DESTRUCTOR = 2,
        FUNC_CONVERSION = 3,
        FUNC_UNKNOWN = 4
    };

    struct type_qualifiers_t {
        bool is_const;
        bool is_volatile;
        bool is_restrict;
        bool is_lvalue_ref;
        bool is_rvalue_ref;
        type_qualifiers_t()
            : is_const(false), is_volatile(false), is_restrict(false), is_lvalue_ref(false),
              is_rvalue_ref(false)
        {
        }
    };

    // One parsed type: base, decl_prefix and decl_suffix print in this order.
    struct type_info {
        decl_form_t form;
        arena_text base;
        arena_text decl_prefix;
        arena_text decl_suffix;
        bool is_pack;
        // An array keeps the form of its element; a declarator applied to
        // it needs parentheses ("int (*)[10]").
        bool is_array;
        // The type is a template argument put in place of its parameter:
        // a reference applied to a reference collapses.
        bool from_param;
        // A pack argument keeps its elements as records of their own
        // (first_elem, chained by next_elem, all in temp_types).
        type_info *first_elem;
        type_info *next_elem;
        // A type built on a pack parameter keeps the declarators applied
        // to it, one code each ('P', 'R', 'O', 'K', 'V', 'r'), so that a
        // pack expansion can apply them to every element.
        arena_text trail;
        bool trail_valid;
        // A pack expansion read in a closure's signature: base is its
        // pattern, expanded against the arguments in force where it prints.
        bool expansion;

        explicit type_info(text_arena &a, decl_form_t f = FORM_PLAIN)
            : base(a), decl_prefix(a), decl_suffix(a), trail(a)
        {
            reset(f);
        }
        type_info(const type_info &) = delete;
        // Empty again, with the texts it has.
        void reset(decl_form_t f);
        // Empty again, with new texts: for a record kept from an earlier call.
        void renew(decl_form_t f);
        void copy_from(const type_info &t);

    private:
        // The form and the flags of an empty record.
        void reset_marks(decl_form_t f);
    };

    struct atype_frame {
        uint32_t first_arg = 0;
        uint32_t saved_used = 0;
    };

    class template_args_stack {
    public:
        explicit template_args_stack(dem_fatal_func hook) : fatal(hook) {}
        template_args_stack(const template_args_stack &) = delete;
        template_args_stack &operator=(const template_args_stack &) = delete;
        bool delay_close = false;
        // One frame per open list: frames.used is the nesting of lists.
        static const unsigned inline_frames = 8;
        dem_table<atype_frame, inline_frames, table_size> frames;
        bool close_pending = false;
        dem_fatal_func fatal;

        void open_atype_table_stk(uint32_t &arg_types_used);
        void close_atype_table_nodelay_stk(uint32_t &arg_types_used);
        void close_atype_table_stk(uint32_t &arg_types_used);
        [[noreturn]] void fail(const char *message);
    };

    explicit __gnu3_lib_demangler(dem_fatal_func hook);
    ~__gnu3_lib_demangler();
    __gnu3_lib_demangler(const __gnu3_lib_demangler &) = delete;
    __gnu3_lib_demangler &operator=(const __gnu3_lib_demangler &) = delete;

    bool no_return_type;
    // The outermost function prints its name alone: no return type, no
    // parameter list, no qualifiers after it.
    bool no_params;
    DEM_ERROR full_demangle(const char *symbol, __lcstring &out);
    // One <type> as the whole input (a type's own encoding, as typeid
    // names it), printed as a function parameter's type prints.
    DEM_ERROR type_demangle(const char *type, __lcstring &out);

    // Heap bytes the object keeps between calls for its table entries.
    uint64_t retained_heap() const;


    // Nesting and text limits (exposed for the tests).  The weighted
    // nesting lets every recursive production reach 2,048 levels; the
    // stack budget (dem_stack.h) keeps every input inside 1 MiB.
    static const unsigned max_nesting = 8448;
    static const uint64_t text_budget = uint64_t(128) << 20;
    // Template parameters one list of a closure (or of a template
    // template parameter in it) may declare.
    static const unsigned max_declared_params = 256;

private:
    class depth_guard;
    friend class depth_guard;

    // The texts of one call, and those of the builtin records, made once.
    text_arena texts;
    text_arena builtin_arena;
    arena_text last_component;
    arena_text abi_tags;
    dem_fatal_func fatal;
    dem_cursor cursor;
    type_qualifiers_t function_qualifiers;
    // Where the name of a local name's enclosing function starts when the
    // local name is not the symbol's own: its nested name keeps its
    // qualifiers for after the parameters, as the symbol's own does.
    const char *qualified_name_at;
    bool has_forward_refs;
    bool made_markers; // a marker byte was written in this call
    bool outermost_encoding;
    // The encoding's nested name was N H ...: its first parameter is the
    // explicit object.
    bool explicit_object;
    // Where the type of a conversion operator's name (under its
    // declarators) begins: a template parameter there takes no arguments.
    const char *conversion_param;
    // Template arguments after such a parameter are being read on trial.
    bool in_trial_args;
    // The four tables; entries kept inside the object per table are
    // enough for typical symbols.
    static const unsigned inline_components = 8;
    static const unsigned inline_types = 20;
    static const unsigned inline_temp_types = 4;
    static const unsigned inline_arg_types = 8;
    dem_table<arena_text, inline_components, table_size> components;
    dem_table<type_info, inline_types, table_size> types;
    dem_table<type_info, inline_temp_types, table_size> temp_types;
    dem_table<type_info, inline_arg_types, table_size> arg_types;
    template_args_stack template_args;
    bool in_bare_fn_type;
    bool in_pack_expansion;
    // Where, in the decl_suffix of the function type parse_function_type
    // made last, its parameter list and qualifiers end and its return
    // type's declarator begins.
    unsigned function_suffix_end;
    // Local names whose enclosing function's encoding is being read.
    unsigned enclosing_scopes;
    // A closure's signature is being read: its template parameters are
    // its own, declared (one kind code each in closure_params) or
    // invented.
    bool closure_signature;
    arena_text closure_params;
    // The template-argument list of an encoding's own name is being read:
    // its requires-clause (in head_requires) prints after the function's
    // parameters, where the trailing one stands.
    bool in_name_args;
    arena_text head_requires;
    // The closure's signature is read with its parameters' markers in
    // place (so that the candidates made there read, where they are used
    // again, against the arguments in force there); they are named in
    // one pass over the closure's name at its end.
    bool closure_naming;
    // The pack get_next_pack_arg iterates: its next element, or null.
    const char *pack_position;
    // The builtin records, each built in its place the first time it is
    // wanted (bit i of builtins_built) and destroyed with the object.
    static const unsigned builtin_count = 32;
    alignas(type_info) unsigned char builtin_types[builtin_count][sizeof(type_info)];
    uint32_t builtins_built;
    unsigned nesting;      // open recursive productions
    dem_stack_budget stack; // the stack this call may take
    uint64_t text_built;   // bytes of text copied in this call

    // Object, tables, frames.
    [[noreturn]] void fail(const char *message);
    template <unsigned K>
    type_info *take_type(dem_table<type_info, K, table_size> &table, decl_form_t f);
    type_info *allocate_type(decl_form_t f);
    type_info *allocate_type(const type_info *t);
    type_info *allocate_temp_type(decl_form_t f);
    type_info *allocate_arg_type(decl_form_t f);
    type_info *lookup_type(uint64_t n);
    __lcstring *allocate_comp();
    void maybe_allocate_component(const __lcstring &name, bool store);
    void append_component_args(const char *args, unsigned length);
    void open_atype_table();
    void close_atype_table_nodelay();
    void close_atype_table();
    bool skip(char c);
    void take_back(const __lcstring &text, __lcstring &out);
    void reset_state();
    void epilogue();
    DEM_ERROR finish(__lcstring &out);
    bool charge(uint64_t bytes);
    type_info *builtin(unsigned index);

    // Encoding, top level, special names.
    void parse_encoding(bool top_level, __lcstring &out, bool omit_parameters);
    void resolve_forward_refs(__lcstring &text);
    void parse_special_name(__lcstring &out, bool whole);
    void skip_thunk_offset();

    // Names.
    bool parse_name(bool top_level, __lcstring &out, func_form_t &kind);
    bool parse_name_tmplargs_inscope(bool top_level, __lcstring &out, func_form_t &kind,
                                     bool &args_open);
    void parse_nested_name(bool top_level, __lcstring &out, func_form_t &kind, bool &args_open);
    void parse_local_name(bool top_level, __lcstring &out, func_form_t &kind, bool &args_open);
    bool parse_unscoped_name(bool top_level, __lcstring &out, func_form_t &kind, bool &args_open);
    void parse_one_prefix(__lcstring &name, const arena_text &previous, arena_text &component,
                          bool top_level, func_form_t &kind, bool &args_open);
    void parse_unqualified_name(const __lcstring *scope, __lcstring &out, func_form_t &kind,
                                const __lcstring *module);
    void parse_module_name(__lcstring &out);
    void parse_structured_binding(__lcstring &out);
    func_form_t parse_ctor_dtor_name(const __lcstring *scope, __lcstring &out);
    void parse_operator(__lcstring &out, func_form_t &kind);
    void parse_type_new(__lcstring &out, bool pack_mode);
    void parse_abi_tag(__lcstring &out);
    void drop_abi_tag(__lcstring &out, const __lcstring &in);
    void parse_unnamed_type_name(__lcstring &out, bool in_prefix);
    void skip_discriminator();
    void enter_candidate(const __lcstring &text);

    // Substitutions and numbers.
    type_info *parse_substitution(bool &is_std);
    type_info *parse_substitution();
    uint64_t eval_seqid();
    uint64_t eval_cardinal();
    uint64_t eval_cardinal(const char *&p);
    void parse_cardinal(__lcstring &out, bool with_spacing);
    void parse_number(__lcstring &out);
    void parse_float(const gnu3::float_format &format, __lcstring &out);
    void parse_qstring(bool, __lcstring &out);

    // Types and their printing.
    type_info *parse_subtype();
    type_info *parse_subtype_intrnl(bool &close);
    type_info *parse_subtype_name();
    type_info *parse_exception_clause();
    type_info *parse_function_type_with_clauses(type_qualifiers_t q);
    type_info *append_exception_clause(type_info *r, const type_info *clause);
    type_info *parse_function_type(type_qualifiers_t q);
    type_info *parse_vector_type();
    type_info *parse_pointer_to_member_type();
    type_info *parse_array_type();
    type_info *parse_complex_type(char c);
    type_info *parse_vendor_type(char c);
    type_info *parse_D_type();
    type_info *parse_float_type();
    type_info *parse_template_param_type();
    type_info *parse_substitution_type();
    type_info *with_template_args(const type_info *t);
    type_info *apply_declarator(const type_info *t, char code, bool candidate);
    void build_declarator(const type_info *t, char code, type_info *r);
    void parse_cv_qualifiers(type_qualifiers_t &q);
    void parse_ref_qualifiers(type_qualifiers_t &q);
    void print_type_info(const type_info *t, __lcstring &out, bool pack_mode);
    void add_qualifier_to_type(type_info *t, const char *q);
    void add_function_qualifiers(type_info *r, type_qualifiers_t q);
    void add_qualifiers(type_qualifiers_t q, __lcstring &s);
    void compact_refs(__lcstring &s, const char *next, const char *&resume);

    // Template arguments, parameters and packs.
    void parse_template_args(__lcstring &out);
    void parse_template_args_keep_inscope(__lcstring &out, bool &opened);
    void parse_argument(__lcstring &out, type_info *&kept);
    void record_argument(type_info *r, const __lcstring &text, const type_info *kept, bool pack);
    void parse_function_parameters(__lcstring &out);
    type_info *parse_template_param(uint64_t &n);
    void append_param_marker(uint64_t n, __lcstring &out);
    void parse_template_param_decl(__lcstring &out, __lcstring &kinds);
    bool is_at_template_param_decl() const;
    void skip_template_param_decls();
    void parse_requires_clause(__lcstring &out);
    void print_closure_param(const __lcstring &kinds, uint64_t n, __lcstring &out);
    type_info *lookup_arg_type(uint64_t i);
    bool is_fwd_ref_tmpl_param(uint64_t n);
    void expand_reg_tmpl_params(bool pack_mode, const __lcstring &in, __lcstring &out);
    void seam_step(__lcstring &out, const char *&p);
    void expand_Dptype_to_lst(const __lcstring &in, __lcstring &out);
    uint64_t lone_marker(const type_info *t);
    void print_with_trail(const type_info *pattern, const type_info *e, __lcstring &out);
    bool expand_pack_records(const type_info *pattern, __lcstring &out);
    bool print_param_record(const type_info *t, __lcstring &out);
    void get_next_pack_arg(__lcstring &e, bool start, const char *text);
    void print_argument_text(const type_info *a, __lcstring &out);
    void append_list_item(const __lcstring &item, unsigned start, __lcstring &out);

    // Expressions, literals, unresolved names.
    void parse_expression(__lcstring &out);
    void parse_expressions_list(__lcstring &out, char t, bool braced = false);
    void parse_list_element(__lcstring &out, bool braced);
    void parse_argument_list(__lcstring &out);
    int parse_operator_with_arity(__lcstring &out, func_form_t &form, bool &literal);
    void parse_function_param(__lcstring &out);
    void parse_decltype(__lcstring &out);
    void parse_expr_primary(__lcstring &out);
    void parse_simple_id(__lcstring &out);
    void parse_unresolved_name(__lcstring &out);
    void parse_base_unresolved_name(__lcstring &out);
    void parse_unresolved_type(__lcstring &out);
    bool is_at_unresolved_name() const;
    bool is_at_unresolved_type() const;
};

#endif
