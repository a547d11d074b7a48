// The two fixed arrays of the printer, checked when a symbol is parsed so
// that a symbol that would overrun them is refused as a whole: an
// argument list flattens to at most 300 entries, and printing never has
// more than 10 function types pending on fp_stack.
#include "vorn0.h"

namespace vorn0 {

int flat_count(const dem_arg *list)
{
    int count = 0;
    for (const dem_arg *a = list; a && count <= arg_array_entries; a = a->next) {
        if (a->kind == AK_BACKREF || a->kind == AK_REPEAT) {
            int i = a->link.index;
            if (i <= 0 || i > count)
                break;
            int times = a->kind == AK_BACKREF ? 1 : a->payload.count;
            if (times > arg_array_entries + 1 - count)
                times = arg_array_entries + 1 - count;
            count += times;
        } else {
            ++count;
        }
    }
    return count;
}

namespace {

// The height of a piece of text is the most entries printing it adds to
// fp_stack above those already pending; it does not depend on how many
// are pending.  Heights are kept up to one beyond the limit.
const int too_deep = fp_stack_size + 1;

int higher(int a, int b)
{
    return a > b ? a : b;
}

int arg_height(dem_arg *a);

// The entries of a flattened list.  A repeated entry adds nothing: it
// stands for an entry already counted.
int list_height(dem_arg *list)
{
    int h = 0;
    int count = 0;
    for (dem_arg *a = list; a && count <= arg_array_entries && h < too_deep; a = a->next) {
        if (a->kind == AK_BACKREF || a->kind == AK_REPEAT) {
            if (a->link.index <= 0 || a->link.index > count)
                break;
            int times = a->kind == AK_BACKREF ? 1 : a->payload.count;
            count += times > arg_array_entries ? arg_array_entries + 1 : times;
        } else {
            h = higher(h, arg_height(a));
            ++count;
        }
    }
    return h;
}

// A class printed with its enclosing classes.
int class_height(dem_class *c)
{
    if (!c)
        return 0;
    return higher(class_height(c->parent), list_height(c->template_args));
}

// A function type R and the function types it returns are pushed together
// (c entries, R the lowest).  The k-th from the bottom prints its class
// and declarator chain with k - 1 of them still pending, the top one its
// return type with c - 1; every parameter list prints once the whole
// chain is popped.
int function_height(dem_arg *r)
{
    int c = 1;
    dem_arg *top = r;
    while (top->payload.func->return_type && top->payload.func->return_type->kind == AK_FUNCTION) {
        top = top->payload.func->return_type;
        if (++c > fp_stack_size)
            return too_deep;
    }
    int h = c;
    int k = 1;
    for (dem_arg *t = r;; t = t->payload.func->return_type, ++k) {
        const dem_func *f = t->payload.func;
        h = higher(h, k - 1 + class_height(f->qualifier));
        h = higher(h, k - 1 + arg_height(f->declarator_chain));
        h = higher(h, list_height(f->args));
        if (t == top)
            break;
    }
    h = higher(h, c - 1 + arg_height(top->payload.func->return_type));
    return h > too_deep ? too_deep : h;
}

int name_height(dem_name *n);

// Memoised in the record, so a record printed again through
// back-references is counted once.
int arg_height(dem_arg *a)
{
    if (!a)
        return 0;
    if (a->fp_height != 0)
        return a->fp_height - 1;
    int h = 0;
    switch (a->kind) {
    case AK_CLASS:
        h = class_height(a->payload.cls);
        break;
    case AK_FUNCTION:
        h = function_height(a);
        break;
    case AK_DECLARATOR:
        h = arg_height(a->link.element);
        break;
    case AK_MEMBER_POINTER:
        h = higher(arg_height(a->payload.member->type), class_height(a->payload.member->qualifier));
        break;
    case AK_NAME:
        h = name_height(a->payload.name);
        break;
    default:
        break;
    }
    a->fp_height = (unsigned char)(h + 1);
    return h;
}

// The parts print_name prints for each kind of name.
int name_height(dem_name *n)
{
    if (!n)
        return 0;
    switch (n->kind) {
    case NK_PLAIN:
    case NK_STATIC_CTOR:
    case NK_STATIC_DTOR:
    case NK_OPERATOR:
    case NK_CTOR:
    case NK_DTOR:
        return higher(class_height(n->qualifier), list_height(n->args));
    case NK_CONVERSION:
        return higher(class_height(n->qualifier), higher(arg_height(n->type), list_height(n->args)));
    case NK_METHOD:
        return list_height(n->qualifier ? n->qualifier->template_args : nullptr);
    case NK_TYPE:
        return higher(class_height(n->qualifier), arg_height(n->type));
    }
    return 0;
}

} // namespace

bool fp_stack_fits(dem_name *name)
{
    return name_height(name) <= fp_stack_size;
}

} // namespace vorn0
