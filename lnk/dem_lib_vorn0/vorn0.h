// Inside the vorn0 demangler: the records a parse builds in the arena, the
// lexer and parser state, the parse tables and the printer's entry.
#ifndef TARVIX_VORN0_PRIVATE_H
#define TARVIX_VORN0_PRIVATE_H

#include "dem_lib_vorn0.h"

namespace vorn0 {

// Modifier bits of a type, a declarator element or a member function.
typedef unsigned char modifier_t;
enum : modifier_t {
    MOD_SIGNED = 0x01,
    MOD_VOLATILE = 0x02,
    MOD_UNSIGNED = 0x04,
    MOD_CONST = 0x08,
    MOD_STATIC = 0x10,
};

enum name_kind {
    NK_PLAIN = 1000,
    NK_CTOR = 1001,
    NK_DTOR = 1002,
    NK_OPERATOR = 1003,
    NK_CONVERSION = 1004,
    NK_STATIC_CTOR = 1006,
    NK_STATIC_DTOR = 1007,
    NK_METHOD = 1008,
    NK_TYPE = 1009,
};

enum arg_kind {
    AK_SIMPLE = 0,
    AK_CLASS = 1,
    AK_FUNCTION = 2,
    AK_DECLARATOR = 3,
    AK_MEMBER_POINTER = 4,
    AK_REPEAT = 5,
    AK_BACKREF = 6,
    AK_VALUE = 7,
    AK_NAME = 8,
    AK_CATEGORY = 9,
};

// Declarator element kinds, kept in the payload of an AK_DECLARATOR.
enum { DECL_POINTER = 1, DECL_REFERENCE = 2, DECL_ARRAY = 3 };

struct dem_arg;
struct dem_class;
struct dem_func;
struct dem_member;
struct dem_name;

struct dem_name {
    int kind;
    dem_class *qualifier;
    const char *text;
    dem_arg *type;
    dem_arg *args;
    modifier_t modifier;
    const char *thunk_delta_text;
    signed char variant;
};

struct dem_class {
    dem_class *parent;
    const char *name;
    dem_arg *template_args;
};

struct dem_arg {
    int kind;
    union {
        char code;          // AK_SIMPLE
        dem_class *cls;     // AK_CLASS
        dem_func *func;     // AK_FUNCTION
        int decl;           // AK_DECLARATOR: DECL_POINTER, DECL_REFERENCE or DECL_ARRAY
        dem_member *member; // AK_MEMBER_POINTER
        int count;          // AK_REPEAT
        const char *text;   // AK_VALUE, AK_CATEGORY
        dem_name *name;     // AK_NAME
    } payload;
    union {
        dem_arg *element; // AK_DECLARATOR: the next element towards the base type
        int index;        // AK_REPEAT, AK_BACKREF: counted from 1
    } link;
    const char *dimension;
    modifier_t modifier;
    // Filled by the bound check after the parse: 0 before, else one more
    // than the most entries printing the record adds to fp_stack.
    unsigned char fp_height;
    dem_arg *next;
};

struct dem_func {
    dem_class *qualifier;
    dem_arg *args;
    dem_arg *return_type;
    dem_arg *declarator_chain;
};

struct dem_member {
    dem_class *qualifier;
    dem_arg *type;
};

// Arena (arena.cpp).
const unsigned name_buffer_size = 32768;
extern char __name_buffer[name_buffer_size];
extern char *mem_reservoir;
void *allocate(unsigned n);
void deallocate(int n);
char *convert_number(int n);

template <class record>
record *new_record()
{
    return static_cast<record *>(allocate(sizeof(record)));
}

// Lexer (parser.cpp).
const int identifier = 257;
int __dem_vorn0_yylex();
int __dem_vorn0_yyparse();
void __startup(const char *buffer, char *reservoir);

// The last accepted symbol; the printer reads it.
extern dem_name *__result;

// Printer (printer.cpp).
void reset_output();

// Bounds (bounds.cpp).
const int arg_array_entries = 300;
const int fp_stack_size = 10;
// Number of entries list flattens to, counted up to arg_array_entries + 1.
int flat_count(const dem_arg *list);
// False when printing the name would put more than fp_stack_size function
// types on fp_stack at once.
bool fp_stack_fits(dem_name *name);

// Parse tables (tables.cpp, written by make_tables.py).
enum parse_action {
    act_accept,
    act_nothing,
    act_pass,
    act_accept_form,
    act_reject_form,
    act_form_function,
    act_form_static_ctor,
    act_form_static_dtor,
    act_form_member_function,
    act_form_operator,
    act_form_member_operator,
    act_form_thunk,
    act_form_thunk_operator,
    act_form_method,
    act_form_data,
    act_form_member_data,
    act_form_type,
    act_number_letter,
    act_number_zero,
    act_length,
    act_simple_name,
    act_selector,
    act_category,
    act_qualifier_class,
    act_class_name,
    act_class_component,
    act_function_name,
    act_save_modifier,
    act_save_modifier_const,
    act_template_args,
    act_append_next,
    act_template_value,
    act_template_negative,
    act_template_name,
    act_value_number,
    act_value_identifier,
    act_thunk_negative,
    act_quals_const,
    act_quals_const_volatile,
    act_quals_volatile,
    act_quals_static,
    act_operator_code,
    act_conversion_code,
    act_repeat,
    act_back_reference,
    act_type,
    act_append_declarator,
    act_cv_const,
    act_cv_signed,
    act_cv_unsigned,
    act_cv_volatile,
    act_pointer,
    act_reference,
    act_array_number,
    act_array_identifier,
    act_simple_type,
    act_class_type,
    act_function_base,
    act_member_pointer,
    act_function_type,
    act_member_function_type,
};

struct operator_row {
    const char *code;
    const char *text;
};

struct rule_row {
    signed char lhs; // nonterminal number, -1 for the start rule
    signed char length;
    parse_action action;
    short arg; // act_operator_code: the row of operator_codes
};

struct action_row {
    short token;
    short move; // shift: the state; -1 accept; -2 - r: reduce by rule r
};

struct goto_row {
    short from;
    short to;
};

extern const operator_row operator_codes[];
extern const rule_row rules[];
extern const short default_reduction[];
extern const action_row actions[];
extern const int action_start[];
extern const goto_row gotos[];
extern const int goto_start[];

} // namespace vorn0

#endif
