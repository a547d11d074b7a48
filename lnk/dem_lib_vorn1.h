// The vorn1 demangler: recursive-descent parsers over the vorn1 scheme
// (symbols beginning "__1" or "__2") that print as they parse, with three
// bounded tables of 512 entries (types, names, components) that serve the
// scheme's back-references.
#ifndef TARVIX_DEM_LIB_VORN1_H
#define TARVIX_DEM_LIB_VORN1_H

#include "dem_cursor.h"
#include "dem_error.h"
#include "dem_report.h"
#include "dem_stack.h"
#include "dem_table.h"
#include "lcstring.h"

#include <cstdint>

class parts_recorder;

class __vorn1_lib_demangler : public dem_report {
public:
    explicit __vorn1_lib_demangler(dem_fatal_func hook);
    ~__vorn1_lib_demangler();
    __vorn1_lib_demangler(const __vorn1_lib_demangler &) = delete;
    __vorn1_lib_demangler &operator=(const __vorn1_lib_demangler &) = delete;

    // Set by the dispatcher: true for cplus_demangle_noret.
    bool no_return_type = false;
    // The outermost entity prints its name alone, without its type.
    bool no_params = false;
    // Where the outermost name's scope, base name, return type and
    // parameters are marked, or null.
    parts_recorder *parts = nullptr;

    // Demangles the whole symbol into out; 0 and 4 mean the text is good.
    DEM_ERROR full_demangle(const char *symbol, __lcstring &out);

    // After full_demangle: the bytes of the symbol read as one name, the
    // prefix and a name entity (every function and variable symbol is
    // one) up to where it ended; 0 when the entity is a literal, a type
    // or an expression, which name nothing of their own.  The text is
    // that of the entity alone: the bytes after it are not read.
    size_t name_length() const { return name_bytes; }

    // Heap bytes the object keeps between calls for its table entries.
    uint64_t retained_heap() const;

    enum decl_form_t { FORM_PLAIN = 0, FORM_POINTER = 1, FORM_REFERENCE = 2, FORM_ARRAY = 3, FORM_FUNCTION = 4 };
    enum func_form_t {
        FUNC_ORDINARY = 0,
        FUNC_CONSTRUCTOR = 1,
        FUNC_DESTRUCTOR = 2,
        FUNC_CONVERSION = 3,
        FUNC_NO_RETURN_TYPE = 4
    };
    enum parent_t { PARENT_NONE = 0, PARENT_REFERENCED = 1, PARENT_ENCLOSING = 2 };

    // One parsed type, printed as base, decl_prefix and decl_suffix joined
    // with the blank rule.
    struct type_info {
        decl_form_t form;
        __lcstring_var<60> base;
        __lcstring_var<60> decl_prefix;
        __lcstring_var<60> decl_suffix;
        explicit type_info(decl_form_t f) : form(f) {}
        explicit type_info(const char *s) : form(FORM_PLAIN), base(s) {}
    };

    // One name component and everything before it.
    struct name_info {
        __lcstring_var<30> component;
        __lcstring_var<60> arguments;
        __lcstring_var<120> full;
    };

    // Refusal bounds: counted nesting of entities and types, and the bytes
    // of text (built or compared) one call may spend.
    static const unsigned max_nesting = 600;
    static const uint64_t text_budget = uint64_t(32) << 20;

private:
    static const unsigned table_size = 512;
    static const unsigned builtin_count = 19;


    dem_fatal_func fatal;
    dem_cursor cursor;
    // Blocks for the scratch texts of one call that outgrow their stack bytes.
    text_arena texts;

    // Entries kept inside the object per table, enough for typical symbols.
    static const unsigned inline_components = 24;
    static const unsigned inline_types = 24;
    static const unsigned inline_names = 24;
    dem_table<__lcstring_var<80>, inline_components, table_size> components;
    dem_table<type_info, inline_types, table_size> types;
    type_info builtin_types[builtin_count];
    dem_table<name_info, inline_names, table_size> names;

    unsigned depth = 0;       // entities and types open right now
    dem_stack_budget stack;   // the stack this call may take
    uint64_t text_spent = 0;  // bytes charged against text_budget
    size_t name_bytes = 0;    // of name_length
    // Where the parts of the outermost name's last component stand in its
    // text, as it is put together.
    struct name_places {
        size_t return_end, scope_start, scope_end, name_start, name_end, args_start, params_start;
        bool scoped, signature, structor, function;
    };
    name_places places = {};
    // The parameters of the outermost name's signature are read next:
    // marked where they stand in their list, whose length params_length
    // is; marks param_marks to param_marks_end, its qualifiers' after
    // them.
    bool marking_params = false;
    size_t param_marks = 0, param_marks_end = 0, params_length = 0;
    // The marks of the outermost name's template arguments, where they
    // stand in its arguments' text.
    size_t arg_marks = 0, arg_marks_end = 0;
    void mark_outermost(const name_info *n, size_t at);
    void put_qualifier_marked(__lcstring &suffix, const char *word);

    friend class nesting_level;

    [[noreturn]] void fail(const char *message);

    // Tables.
    type_info *allocate_type(decl_form_t f);
    type_info *lookup_type(uint64_t n);
    type_info *find_base_type(const __lcstring &text);
    name_info *allocate_name();
    name_info *lookup_name(uint64_t n);
    __lcstring *allocate_comp();
    type_info *void_type();

    // Text, charged against the budget.
    bool spend(uint64_t n);
    void put(__lcstring &out, const char *s);
    void put(__lcstring &out, const __lcstring &s);
    void put(__lcstring &out, char c);
    void put_spaced(__lcstring &out, const char *s);
    void put_spaced(__lcstring &out, const __lcstring &s);
    void put_number(__lcstring &out, uint64_t value, bool with_spacing);
    void copy_text(__lcstring &to, const __lcstring &from);

    // Entities and lists.
    void parse_entity(bool outermost, __lcstring &out);
    void parse_expression(bool binary, bool outermost, __lcstring &out);
    void parse_character(__lcstring &out);
    void parse_name(bool outermost, __lcstring &out);
    void parse_type(__lcstring &out);
    void parse_arguments(__lcstring &out, bool mark);
    void parse_parameters(__lcstring &out, bool mark);

    // Numbers and quoted strings.
    uint64_t eval_cardinal();
    void parse_cardinal(__lcstring &out, bool with_spacing);
    void parse_qstring(bool identifier, __lcstring &out);
    void append_UTF8(__lcstring &out, uint32_t code);
    void parse_anon_location(__lcstring &out);

    // Names and operators.
    name_info *parse_subname(name_info *parent, parent_t how, bool outermost);
    func_form_t parse_component_kind(const name_info *parent, __lcstring &comp);
    void parse_component_arguments(__lcstring &args, bool mark);
    void append_parent(const name_info *parent, bool local, uint64_t block, bool spaced, __lcstring &full);
    func_form_t parse_operator(const __lcstring &class_name, __lcstring &out);

    // Types.
    type_info *parse_subtype(func_form_t form);
    type_info *parse_function(char code, func_form_t form);
};

#endif
