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

// Depths are kept up to one beyond the limit; more makes no difference.
const int too_deep = fp_stack_size + 1;

unsigned char cap(int depth)
{
    return (unsigned char)(depth > too_deep ? too_deep : depth);
}

const fp_effect no_effect = {true, false, 0, 0};

// The effect of printing first and then second.  Once first has printed a
// function type the stack is empty, so second starts from nothing pending.
fp_effect then(fp_effect first, fp_effect second)
{
    if (!first.empties)
        return second;
    int after = second.rise > second.peak ? second.rise : second.peak;
    fp_effect e = first;
    if (after > e.peak)
        e.peak = cap(after);
    return e;
}

// The deepest fp_stack gets when e is printed with pending entries below.
int depth_at(fp_effect e, int pending)
{
    if (!e.empties)
        return pending;
    return pending + e.rise > e.peak ? pending + e.rise : e.peak;
}

fp_effect arg_effect(dem_arg *a);

// Printing the entries of a flattened list.  A repeated entry adds
// nothing: the first time it printed it went at least as deep.
fp_effect list_effect(dem_arg *list)
{
    fp_effect e = no_effect;
    int count = 0;
    for (dem_arg *a = list; a && count <= arg_array_entries; a = a->next) {
        if (a->kind == AK_BACKREF || a->kind == AK_REPEAT) {
            if (a->link.index <= 0 || a->link.index > count)
                break;
            int times = a->kind == AK_BACKREF ? 1 : a->payload.count;
            count += times > arg_array_entries ? arg_array_entries + 1 : times;
        } else {
            e = then(e, arg_effect(a));
            ++count;
        }
    }
    return e;
}

// A class printed with its enclosing classes.
fp_effect class_effect(dem_class *c)
{
    if (!c)
        return no_effect;
    return then(class_effect(c->parent), list_effect(c->template_args));
}

// A function type R and the function types it returns are pushed
// together (c entries); the last pushed prints its return type with the
// others still pending, each popped one prints its class with those below
// it pending, and every parameter list prints from an empty stack.
fp_effect function_effect(dem_arg *r)
{
    int c = 1;
    dem_arg *top = r;
    while (top->payload.func->return_type && top->payload.func->return_type->kind == AK_FUNCTION) {
        top = top->payload.func->return_type;
        if (++c > fp_stack_size)
            return {true, true, too_deep, 0};
    }
    int rise = c;
    int peak = 0;
    // The return type of the last pushed, c - 1 entries pending.
    fp_effect ret = arg_effect(top->payload.func->return_type);
    if (ret.empties) {
        rise = ret.rise + c - 1 > rise ? ret.rise + c - 1 : rise;
        peak = ret.peak;
    }
    // Each entry k (1 outermost) prints its class with k - 1 below it; the
    // last pushed one after its return type, so from an empty stack when
    // that printed a function type.
    int k = c;
    for (dem_arg *t = top;; --k) {
        fp_effect q = class_effect(t->payload.func->qualifier);
        if (k == c && ret.empties) {
            int d = depth_at(q, 0);
            peak = d > peak ? d : peak;
        } else if (q.empties) {
            rise = q.rise + k - 1 > rise ? q.rise + k - 1 : rise;
            peak = q.peak > peak ? q.peak : peak;
        }
        int d = depth_at(list_effect(t->payload.func->args), 0);
        peak = d > peak ? d : peak;
        if (t == r)
            break;
        // the entry pushed before t is the one whose return type t is
        dem_arg *below = r;
        while (below->payload.func->return_type != t)
            below = below->payload.func->return_type;
        t = below;
    }
    fp_effect e = {true, true, cap(rise), cap(peak)};
    return e;
}

fp_effect name_effect(dem_name *n);

fp_effect arg_effect(dem_arg *a)
{
    if (!a)
        return no_effect;
    if (a->effect.known)
        return a->effect;
    fp_effect e = no_effect;
    switch (a->kind) {
    case AK_CLASS:
        e = class_effect(a->payload.cls);
        break;
    case AK_FUNCTION:
        e = function_effect(a);
        break;
    case AK_DECLARATOR:
        e = arg_effect(a->link.element);
        break;
    case AK_MEMBER_POINTER:
        e = then(arg_effect(a->payload.member->type), class_effect(a->payload.member->qualifier));
        break;
    case AK_NAME:
        e = name_effect(a->payload.name);
        break;
    default:
        break;
    }
    e.known = true;
    a->effect = e;
    return e;
}

// In the order print_name prints the parts of each kind of name.
fp_effect name_effect(dem_name *n)
{
    if (!n)
        return no_effect;
    fp_effect args = n->args ? list_effect(n->args) : no_effect;
    switch (n->kind) {
    case NK_PLAIN:
    case NK_STATIC_CTOR:
    case NK_STATIC_DTOR:
    case NK_OPERATOR:
        return then(class_effect(n->qualifier), args);
    case NK_CONVERSION:
        return then(class_effect(n->qualifier), then(arg_effect(n->type), args));
    case NK_CTOR:
    case NK_DTOR: {
        dem_arg *targs = n->qualifier ? n->qualifier->template_args : nullptr;
        return then(class_effect(n->qualifier), then(list_effect(targs), args));
    }
    case NK_METHOD:
        return list_effect(n->qualifier ? n->qualifier->template_args : nullptr);
    case NK_TYPE:
        return then(class_effect(n->qualifier), arg_effect(n->type));
    }
    return no_effect;
}

} // namespace

bool fp_stack_fits(dem_name *name)
{
    return depth_at(name_effect(name), 0) <= fp_stack_size;
}

} // namespace vorn0
