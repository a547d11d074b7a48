// The vorn0 printer: walks the records of the last accepted symbol and
// writes C++ declaration text straight into the caller's buffer.
#include "vorn0.h"

#include "dem_parts.h"

#include <cstring>

namespace vorn0 {

namespace {

char *__out_buffer;
int out_buf_size;
int __obx;
int err_code;
// The name printed without its parameter list and the qualifiers after
// it (the top-level one, when they are left out), or null.
const dem_name *cut_name;
// Where the parts are marked as they print, or null.
parts_recorder *marks;

// A part that begins at the next byte; own: the top-level name's.
size_t open_mark(tarvix_part part, bool own) { return marks ? marks->open(part, (size_t)__obx, own) : no_mark; }
void close_mark(size_t m)
{
    if (marks)
        marks->close(m, (size_t)__obx);
}

const dem_arg *fp_stack[fp_stack_size];
int fp_sk_top;

const unsigned arg_array_size = arg_array_entries * sizeof(dem_arg *);

struct builtin_row {
    char code;
    const char *text;
};

const builtin_row builtin_names[] = {
    {'v', "void"}, {'b', "bool"}, {'c', "char"}, {'s', "short"}, {'i', "int"},
    {'l', "long"}, {'f', "float"}, {'d', "double"}, {'D', "long double"},
    {'L', "long long"}, {'e', "..."}, {'G', "T"}, {'w', "wchar_t"},
};

// Appends count characters; once the text no longer fits with its NUL,
// err_code is -1 and nothing more is written.  Without a buffer the
// characters are only counted, up to the same bound.
void __put_characters(const char *p, int count)
{
    if (!__out_buffer) {
        if (err_code == 0 && count > out_buf_size - 1 - __obx)
            err_code = -1;
        else if (err_code == 0)
            __obx += count;
        return;
    }
    for (int i = 0; i < count && err_code == 0; ++i) {
        if (__obx < out_buf_size - 1)
            __out_buffer[__obx++] = p[i];
        else
            err_code = -1;
    }
}

void put(const char *s)
{
    __put_characters(s, (int)std::strlen(s));
}

void print_name(const dem_name *n);
void __print_class(const dem_class *c, int qualified);
void __print_arg(const dem_arg *a);

struct modifier_row {
    modifier_t bit;
    const char *text;
};

// Prefix modifiers, written before a type, in this order.
const modifier_row prefix_modifiers[] = {
    {MOD_CONST, "const "}, {MOD_SIGNED, "signed "}, {MOD_UNSIGNED, "unsigned "}, {MOD_VOLATILE, "volatile "},
};

// Postfix modifiers, written after a declarator or a member function.
const modifier_row postfix_modifiers[] = {
    {MOD_CONST, " const"}, {MOD_VOLATILE, " volatile"},
};

void print_modifier(modifier_t m)
{
    for (const modifier_row &row : prefix_modifiers)
        if (m & row.bit)
            put(row.text);
}

// own: the qualifiers of the top-level name.
void print_p_modifier(modifier_t m, bool own = false)
{
    size_t all = no_mark;
    for (const modifier_row &row : postfix_modifiers)
        if (m & row.bit) {
            if (all == no_mark)
                all = open_mark(TARVIX_PART_QUALIFIERS, own);
            const size_t word = open_mark(TARVIX_PART_QUALIFIER, own);
            put(row.text);
            close_mark(word);
            close_mark(all);
        }
}

void print_simple_type(char code)
{
    for (const builtin_row &row : builtin_names)
        if (row.code == code) {
            put(row.text);
            return;
        }
}

void print_thunk_info(const char *delta)
{
    if (!delta)
        return;
    put(" {thunk delta: ");
    put(delta);
    put("}");
}

// Fills array with the list's entries, a back-reference standing for the
// entry it names; a reference to no entry ends the list.
void flat_args(const dem_arg *list, const dem_arg **array, int &count)
{
    count = 0;
    for (const dem_arg *a = list; a; a = a->next) {
        if (a->kind == AK_BACKREF || a->kind == AK_REPEAT) {
            int i = a->link.index;
            if (i <= 0 || i > count)
                return;
            int times = a->kind == AK_BACKREF ? 1 : a->payload.count;
            for (int k = 0; k < times; ++k) {
                if (count == arg_array_entries)
                    return; // never after the parse's check
                array[count] = array[i - 1];
                ++count;
            }
        } else {
            if (count == arg_array_entries)
                return;
            array[count++] = a;
        }
    }
}

// list and element: the parts the list and each entry are.
void print_args(const dem_arg *list, const char *open, const char *close, tarvix_part list_part,
                tarvix_part element, bool own)
{
    if (err_code != 0)
        return;
    put(open);
    const size_t whole = open_mark(list_part, own);
    const dem_arg **array = static_cast<const dem_arg **>(allocate(arg_array_size));
    int count;
    flat_args(list, array, count);
    deallocate((int)((arg_array_entries - count) * sizeof(dem_arg *)));
    for (int i = 0; i < count && err_code == 0; ++i) {
        if (i > 0)
            put(", ");
        const size_t m = open_mark(element, own);
        __print_arg(array[i]);
        close_mark(m);
    }
    close_mark(whole);
    put(close);
}

void print_function_args(const dem_arg *list, bool own = false)
{
    print_args(list, "(", ")", TARVIX_PART_PARAMS, TARVIX_PART_PARAM, own);
}

void print_template_args(const dem_arg *list)
{
    print_args(list, "<", ">", TARVIX_PART_TEMPLATE_ARGS, TARVIX_PART_TEMPLATE_ARG, false);
}

void __print_class(const dem_class *c, int qualified)
{
    if (!c || err_code != 0)
        return;
    if (qualified && c->parent) {
        __print_class(c->parent, 1);
        put("::");
    }
    put(c->name);
    if (c->template_args)
        print_template_args(c->template_args);
}

// The function on top of fp_stack in declarator form; the ones of its
// own chain pending below it, down to base, nest inside its parentheses.
// Entries below base belong to an enclosing function type still printing.
void print_fp_arg(int with_return, int base)
{
    const dem_arg *t = fp_stack[--fp_sk_top];
    const dem_func *f = t->payload.func;
    if (with_return) {
        __print_arg(f->return_type);
        put(" ");
    }
    put("(");
    if (f->qualifier) {
        __print_class(f->qualifier, 1);
        put("::");
    }
    __print_arg(f->declarator_chain);
    if (fp_sk_top > base)
        print_fp_arg(0, base);
    put(")");
    print_function_args(f->args);
    print_p_modifier(t->modifier);
}

void print_function_type(const dem_arg *r)
{
    if (fp_sk_top == fp_stack_size) {
        err_code = -1; // never after the parse's check
        return;
    }
    int base = fp_sk_top;
    fp_stack[fp_sk_top++] = r;
    while (fp_stack[fp_sk_top - 1]->payload.func->return_type &&
           fp_stack[fp_sk_top - 1]->payload.func->return_type->kind == AK_FUNCTION) {
        if (fp_sk_top == fp_stack_size) {
            err_code = -1;
            return;
        }
        fp_stack[fp_sk_top] = fp_stack[fp_sk_top - 1]->payload.func->return_type;
        ++fp_sk_top;
    }
    print_fp_arg(1, base);
}

void __print_arg(const dem_arg *a)
{
    if (!a || err_code != 0)
        return;
    switch (a->kind) {
    case AK_SIMPLE:
        print_modifier(a->modifier);
        print_simple_type(a->payload.code);
        break;
    case AK_CLASS:
        print_modifier(a->modifier);
        __print_class(a->payload.cls, 1);
        break;
    case AK_FUNCTION:
        print_function_type(a);
        break;
    case AK_DECLARATOR:
        __print_arg(a->link.element);
        if (a->payload.decl == DECL_POINTER) {
            put("*");
        } else if (a->payload.decl == DECL_REFERENCE) {
            put("&");
        } else {
            put("[");
            if (a->dimension)
                put(a->dimension);
            put("]");
        }
        print_p_modifier(a->modifier);
        break;
    case AK_MEMBER_POINTER:
        __print_arg(a->payload.member->type);
        put(" ");
        __print_class(a->payload.member->qualifier, 1);
        put("::");
        break;
    case AK_VALUE:
        put(a->payload.text ? a->payload.text : "0");
        break;
    case AK_NAME:
        print_name(a->payload.name);
        break;
    default: // AK_REPEAT, AK_BACKREF, AK_CATEGORY print nothing
        break;
    }
}

// "static " and "A::" in front of a member's name.
void print_qualifier_prefix(const dem_name *n)
{
    if (!n->qualifier)
        return;
    if (n->modifier & MOD_STATIC)
        put("static ");
    const size_t scope = open_mark(TARVIX_PART_SCOPE, n == __result);
    __print_class(n->qualifier, 1);
    close_mark(scope);
    put("::");
}

// A function name's parameter list, and the qualifiers after it for a
// member, unless they are left out.
void print_params(const dem_name *n, bool modifiers)
{
    if (marks && n == __result)
        marks->kind = TARVIX_KIND_FUNCTION;
    if (n == cut_name)
        return;
    print_function_args(n->args, n == __result);
    if (modifiers)
        print_p_modifier(n->modifier, n == __result);
}

void print_name(const dem_name *n)
{
    if (!n || err_code != 0)
        return;
    const bool own = n == __result;
    switch (n->kind) {
    case NK_PLAIN:
    case NK_STATIC_CTOR:
    case NK_STATIC_DTOR: {
        print_qualifier_prefix(n);
        const size_t name = open_mark(TARVIX_PART_NAME, own);
        put(n->text);
        close_mark(name);
        if (n->args)
            print_params(n, n->qualifier != nullptr);
        print_thunk_info(n->thunk_delta_text);
        break;
    }
    case NK_OPERATOR:
    case NK_CONVERSION: {
        print_qualifier_prefix(n);
        const size_t name = open_mark(TARVIX_PART_NAME, own);
        put("operator ");
        if (n->kind == NK_CONVERSION)
            __print_arg(n->type);
        else
            put(n->text);
        close_mark(name);
        print_params(n, n->qualifier != nullptr);
        print_thunk_info(n->thunk_delta_text);
        break;
    }
    case NK_CTOR:
    case NK_DTOR: {
        const size_t scope = open_mark(TARVIX_PART_SCOPE, own);
        __print_class(n->qualifier, 1);
        close_mark(scope);
        put("::");
        // The class's name is the base name, and its template arguments
        // the entity's own.
        const size_t name = open_mark(TARVIX_PART_NAME, own);
        if (n->kind == NK_DTOR)
            put("~");
        const dem_class *c = err_code == 0 ? n->qualifier : nullptr;
        if (c)
            put(c->name);
        close_mark(name);
        if (c && c->template_args)
            print_args(c->template_args, "<", ">", TARVIX_PART_TEMPLATE_ARGS, TARVIX_PART_TEMPLATE_ARG, own);
        if (marks && own)
            marks->ctor_dtor = true;
        if (n->variant > 0) {
            put(" #Nvariant");
            __put_characters(reinterpret_cast<const char *>(&n->variant), 1);
        }
        print_params(n, true);
        print_thunk_info(n->thunk_delta_text);
        break;
    }
    case NK_METHOD:
        put(n->modifier & MOD_STATIC ? "+[" : "-[");
        __print_class(n->qualifier, 0);
        if (n->args) {
            put("(");
            put(n->args->payload.text);
            put(")");
        }
        put(" ");
        put(n->text);
        put("]");
        break;
    case NK_TYPE:
        if (n->qualifier) {
            __print_class(n->qualifier, 1);
            put("::");
        }
        __print_arg(n->type);
        break;
    }
}

void print_global_name(const dem_name *n)
{
    print_name(n);
    if (__out_buffer)
        __out_buffer[__obx] = '\0';
}

} // namespace

void reset_output()
{
    __out_buffer = nullptr;
    out_buf_size = 0;
    __obx = 0;
    err_code = 0;
    fp_sk_top = 0;
}

} // namespace vorn0

using namespace vorn0;

namespace {

// Prints the last parse into size bytes at buf, or only counts its bytes
// when buf is null.  The argument arrays a print takes from the arena go
// back to it at the end, so that a parse printed twice (into a buffer
// that proves too small, then counted) has the room of one print each
// time, whatever the buffer's size.
int print_vorn0(char *buf, int size, bool no_params, parts_recorder *parts)
{
    char *const arena_mark = mem_reservoir;
    marks = parts;
    if (marks)
        marks->reset();
    err_code = 0;
    __out_buffer = buf;
    out_buf_size = size;
    __obx = 0;
    fp_sk_top = 0;
    cut_name = no_params ? __result : nullptr;
    print_global_name(__result);
    fp_sk_top = 0;
    marks = nullptr;
    mem_reservoir = arena_mark;
    return err_code;
}

} // namespace

int __dem_print_vorn0(char *buf, int size, bool no_params, parts_recorder *parts)
{
    if (!buf || size <= 0)
        return -1;
    return print_vorn0(buf, size, no_params, parts);
}

int __dem_measure_vorn0(int limit, bool no_params)
{
    return print_vorn0(nullptr, limit, no_params, nullptr) == 0 ? __obx : -1;
}
