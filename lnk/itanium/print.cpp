// The printer: every node kind printed in one place, types in three parts
// (the base, the declarator text before the name, the declarator text
// after it), template parameters resolved against the argument lists in
// force, packs expanded by an index.
#include "dem_spacing.h"
#include "itanium_private.h"


namespace itanium {

namespace {

struct cv_word {
    uint8_t bit;
    const char *word;
    uint8_t len;
};

// The cv-qualifier words in the order they follow a declarator or a
// parameter list; in front of a plain type each goes before the others.
constexpr cv_word cv_words[] = {
    {CV_CONST, "const", 5},
    {CV_VOLATILE, "volatile", 8},
    {CV_RESTRICT, "__restrict", 10},
};

} // namespace

// ---------------------------------------------------------------------
// The parts of the name, marked as they print.  A name (nested, local,
// or with template arguments) opens a frame where it begins; its last
// component is its base name, and what stands before that, up to the
// "::" in front of it, its scope.  A component that is itself such a
// name (A::B<int> in A::B<int>::f) marks into the frame of the name it
// is part of.

namespace {

// The "std::" in front of a standard abbreviation's name.
constexpr size_t std_prefix = 5;

// The kinds of name that open a frame, or mark into one.
bool opens_frame(kind k) { return k == kind::nested || k == kind::local || k == kind::template_id; }

// Whether a name's own parts can be marked: it is a name, not a type of
// another form.
bool is_name(const node *n)
{
    switch (n->k) {
    case kind::word:
    case kind::nested:
    case kind::local:
    case kind::template_id:
    case kind::abi_tag:
    case kind::structor:
    case kind::conversion:
    case kind::closure:
    case kind::unnamed:
    case kind::friend_name:
    case kind::in_module:
    case kind::binding: return true;
    default: return false;
    }
}

} // namespace

class engine::name_scope {
public:
    // A frame for n, or n marks into the frame of the name whose
    // component it is; entity: the frame of the entity's name.
    name_scope(engine &e, const node *n, bool entity = false) : eng(e)
    {
        if (!e.rec)
            return;
        if (!entity && e.component == n && e.frame) {
            e.component = nullptr;
            return;
        }
        const size_t at = e.w->length();
        f = {at, e.rec->open(TARVIX_PART_SCOPE, at, entity), no_mark, no_mark, nullptr, entity};
        outer = e.frame;
        e.frame = &f;
        pushed = true;
    }
    ~name_scope()
    {
        if (!pushed)
            return;
        eng.finish_frame(f);
        eng.frame = outer;
    }
    name_scope(const name_scope &) = delete;
    name_scope &operator=(const name_scope &) = delete;

private:
    engine &eng;
    name_frame f;       // set when pushed
    name_frame *outer;  // set when pushed
    bool pushed = false;
};

void engine::finish_frame(const name_frame &f)
{
    // The scope ends before the "::" in front of the base name.
    const size_t base = f.name != no_mark ? (*rec)[f.name].start : f.start;
    if (base >= f.start + 2)
        rec->close(f.scope, base - 2);
    else
        rec->drop(f.scope);
    if (f.entity && f.base) {
        const node *b = f.base;
        while (b->k == kind::abi_tag || b->k == kind::friend_name || b->k == kind::in_module)
            b = b->a;
        rec->ctor_dtor = b->k == kind::structor;
    }
}

// The entity, and what the symbol names, before the printing: its name's
// frame is the entity's, its encoding's parameters and its special
// name's words are its own.
void engine::find_entity(bool whole_symbol)
{
    entity_name = entity_enc = entity_special = nullptr;
    component = nullptr;
    frame = nullptr;
    if (!whole_symbol) {
        rec->kind = TARVIX_KIND_TYPE;
        return;
    }
    const node *t = top_encoding;
    switch (t->k) {
    case kind::encoding:
        rec->kind = TARVIX_KIND_FUNCTION;
        entity_enc = t;
        entity_name = t->a;
        return;
    case kind::special:
    case kind::vtable_in: {
        rec->kind = TARVIX_KIND_SPECIAL;
        rec->special = t->k == kind::vtable_in ? TARVIX_SPECIAL_CONSTRUCTION_VTABLE : (tarvix_special)t->ref;
        entity_special = t;
        const node *target = t->k == kind::vtable_in ? t->b : t->a;
        while (target->k == kind::requires_)
            target = target->a;
        if (target->k == kind::encoding)
            target = target->a;
        // A builtin type names nothing.
        entity_name = is_name(target) && (target->k != kind::word || names_a_type(target)) ? target : nullptr;
        return;
    }
    default:
        rec->kind = TARVIX_KIND_DATA;
        entity_name = t;
        return;
    }
}


// A word; one of the symbol's names (a class's, outside any name being
// printed) is marked as a name.
void engine::print_word(const node *n)
{
    // A standard abbreviation: "std", and its class's name up to its
    // arguments.
    if (rec && n->b && n->len > std_prefix && std::memcmp(n->text, "std::", std_prefix) == 0) {
        const char *args = static_cast<const char *>(std::memchr(n->text, '<', n->len));
        const size_t name_end = args ? (size_t)(args - n->text) : n->len;
        const size_t at = w->length();
        rec->close(rec->open(TARVIX_PART_SCOPE, at), at + std_prefix - 2);
        rec->close(rec->open(TARVIX_PART_NAME, at + std_prefix), at + name_end);
        out(n->text, n->len);
        return;
    }
    if (!rec || !names_a_type(n)) {
        out(n->text, n->len);
        return;
    }
    const size_t m = open_mark(TARVIX_PART_NAME, false);
    out(n->text, n->len);
    close_mark(m);
}

bool engine::names_a_type(const node *n) const
{
    return n->len && n->text >= st.first && n->text < st.end && !is_digit(n->text[0]);
}

inline void engine::open_base_name()
{
    // A later component takes the base name's place: the earlier one and
    // its template arguments are the scope's.
    rec->drop(frame->name);
    if (frame->args != no_mark && frame->entity)
        rec->disown_from(frame->args);
    frame->args = no_mark;
    frame->name = open_mark(TARVIX_PART_NAME, frame->entity);
}

void engine::mark_component(const node *c, bool base)
{
    if (!c) {
        print(c);
        return;
    }
    if (opens_frame(c->k) && frame) {
        component = c;
        print(c);
        component = nullptr;
        return;
    }
    const bool word = c->k == kind::word && !c->a;
    if (!base || !frame) {
        if (word)
            out(c->text, c->len);
        else
            print(c);
        // A base name's ABI tags are no part of it.
        if (c == tagged_base) {
            close_mark(frame->name);
            tagged_base = nullptr;
        }
        return;
    }
    open_base_name();
    const node *tagged = c;
    while (tagged->k == kind::abi_tag)
        tagged = tagged->a;
    tagged_base = tagged != c ? tagged : nullptr;
    if (word)
        out(c->text, c->len);
    else
        print(c);
    if (tagged_base || tagged == c)
        close_mark(frame->name);
    tagged_base = nullptr;
    // A standard abbreviation's text is its scope and its name (b), and
    // for some their arguments: "std::basic_string<char, ...>".
    if (word && c->b && c->len >= std_prefix + c->b->len) {
        (*rec)[frame->name].start += std_prefix;
        (*rec)[frame->name].end = (*rec)[frame->name].start + c->b->len;
    }
    frame->base = c;
}

void engine::print_short_name(const node *t, const char *prefix, size_t prefix_len, const char *stem, size_t stem_len)
{
    out("std::");
    if (!rec || !frame) {
        out(prefix, prefix_len);
        out(stem, stem_len);
        return;
    }
    open_base_name();
    out(prefix, prefix_len);
    out(stem, stem_len);
    close_mark(frame->name);
    frame->base = t;
}

void engine::print_entity(const node *n)
{
    name_scope name(*this, n, true);
    print_component(n, true);
}

bool engine::descend()
{
    if (w->full() || print_error)
        return false;
    if (++print_depth > max_depth || stack.exceeded((uintptr_t)__builtin_frame_address(0))) {
        --print_depth;
        print_error = true;
        return false;
    }
    if (print_depth > depth_peak)
        depth_peak = print_depth;
    return true;
}

bool engine::enter(const node *t)
{
    if (!descend())
        return false;
    // Words are shared by threads and hold nothing.
    if (t->k != kind::word)
        ++t->printing;
    // A closure's parameters are named while it prints.
    if (t->k == kind::closure)
        ++context;
    return true;
}

void engine::leave(const node *t)
{
    if (t->k != kind::word)
        --t->printing;
    if (t->k == kind::closure)
        ++context;
    --print_depth;
}

// The closure whose name prints the parameter t by its name, or null: a
// closure's own parameter while that closure's name prints, and a
// candidate of a local name's enclosing function or of another closure's
// signature read in a closure's signature, whose parameters are then the
// ones in force.
const node *engine::naming_closure(const node *t) const
{
    if ((t->flags & PARAM_CLOSURE) && t->b->printing)
        return t->b;
    // Reused in another closure's signature, it is that closure's own.
    if ((t->flags & (PARAM_FREE | PARAM_CLOSURE)) && in_force.size() &&
        in_force[in_force.size() - 1]->k == kind::closure)
        return in_force[in_force.size() - 1];
    return nullptr;
}

// The innermost argument list in force (a closure whose signature prints
// is none).
const node *engine::list_in_force() const
{
    for (size_t i = in_force.size(); i > 0; --i)
        if (in_force[i - 1]->k == kind::arg_list)
            return in_force[i - 1];
    return nullptr;
}

// The argument a template parameter stands for, or null when there is
// none; the element of a pack being expanded.  A forward reference stands
// for no node: it prints as a plain type, its argument's whole text
// (print_forward); into *via, when asked, the one that ends the chain.
const node *engine::resolve(const node *t, const node **via) const
{
    if (via)
        *via = nullptr;
    // A chain of parameters each naming the next is as long as the lists
    // nest; one that comes back to itself names nothing.
    for (unsigned steps = 0; t && t->k == kind::param; ++steps) {
        if (steps > max_depth)
            return nullptr;
        const node *list = t->a ? t->a : list_in_force();
        if (!t->a && !(t->flags & (PARAM_FREE | PARAM_CLOSURE)))
            list = nullptr;
        // While a closure's name prints, its parameter is named.
        if (naming_closure(t))
            list = nullptr;
        if (!list || t->n >= list->n)
            return nullptr;
        if (t->flags & PARAM_FORWARD) {
            if (via)
                *via = t;
            return nullptr;
        }
        const node *arg = list->items[t->n];
        if (arg->k == kind::pack && pack_index >= 0 && (uint32_t)pack_index < arg->n)
            arg = arg->items[pack_index];
        if (arg->printing || arg == t)
            return nullptr;
        t = arg;
    }
    return t;
}

// Whether the text of a type begins with a forward reference's.
bool engine::leads_with_forward(const node *t) const
{
    return (t->k == kind::param && (t->flags & PARAM_FORWARD)) || shape_of(t).forward_lead;
}

// A forward reference's text is made after the list it names, of its
// argument's whole text, as a plain type's; that text holds no forward
// reference of its own, which nothing reads again, and what follows it
// joins it as it joins a name ("b<a<int>>").  An argument whose text
// begins with one prints as the parameter: "__type_0".
void engine::print_forward(const node *f)
{
    const node *arg = f->a ? f->a->items[f->n] : nullptr;
    if (!arg || arg->k == kind::pack || inside_forward) {
        print_error = true;
        return;
    }
    if (leads_with_forward(arg)) {
        // It stands where the reference stood, joined to what is before
        // it without a blank: "const__type_0".
        join = JOIN_NONE;
        w->put("__type_", 7);
        print_number(f->n);
        return;
    }
    ++inside_forward;
    print_type(arg);
    --inside_forward;
    w->take_last_as('_');
}

const node_shape plain_shape = {};

// The shape of a node not yet derived in the context in force.
const node_shape &engine::derive_shape(const node *t) const
{
    // A node whose shape is being derived reaches itself only through a
    // parameter's argument: that path adds nothing.
    if (t->shaping || shape_depth >= max_depth || stack.exceeded((uintptr_t)__builtin_frame_address(0)))
        return plain_shape;
    t->shaping = true;
    ++shape_depth;
    node_shape s = {};
    switch (t->k) {
    case kind::qualified: {
        const node_shape &a = shape_of(t->a);
        s = a;
        // A reference that an argument stands for takes no cv-qualifiers.
        if (a.form == FORM_REFERENCE && a.from_param)
            break;
        s.lead = (uint8_t)(t->cv | a.lead);
        s.trail = (uint8_t)(t->cv | a.trail);
        // A plain type's new qualifiers print in front of it.
        s.forward_lead = !(a.form == FORM_PLAIN && (t->cv & ~a.lead)) && leads_with_forward(t->a);
        break;
    }
    case kind::declarator: {
        const node_shape &a = shape_of(t->a);
        if (t->ref != 'P' && a.form == FORM_REFERENCE && a.from_param) {
            // A reference to an argument that is one collapses into it.
            s = a;
            break;
        }
        s.form = t->ref == 'P' ? FORM_POINTER : FORM_REFERENCE;
        s.first = a.first;
        if (!s.first)
            s.first = a.is_array || (a.form >= FORM_REFERENCE && t->ref != 'P') ? '('
                      : a.form >= FORM_REFERENCE                                  ? ' '
                      : t->ref == 'P'                                             ? '*'
                                                                                  : '&';
        s.pack = a.pack;
        break;
    }
    case kind::function: {
        const node_shape &a = shape_of(t->a);
        s.form = FORM_FUNCTION;
        s.first = a.first;
        s.trail = t->cv;
        s.pack = a.pack;
        break;
    }
    case kind::array: {
        s = shape_of(t->a);
        s.is_array = true;
        s.first = ' ';
        break;
    }
    case kind::member: {
        const node_shape &m = shape_of(t->b);
        s.form = FORM_POINTER;
        s.first = m.first ? m.first : m.form == FORM_FUNCTION || m.is_array ? '(' : 'A';
        s.pack = m.pack ? m.pack : shape_of(t->a).pack;
        break;
    }
    case kind::vendor:
        // A qualifier of a function type is the function's, after its
        // parameters.
        if (t->a && shape_of(t->a).form == FORM_FUNCTION)
            s = shape_of(t->a);
        break;
    case kind::param: {
        const node *list = t->a ? t->a : list_in_force();
        if (list && !naming_closure(t) && t->n < list->n && list->items[t->n]->k == kind::pack)
            s.pack = list->items[t->n]->n + 1;
        const node *via;
        if (const node *r = resolve(t, &via)) {
            const uint32_t pack = s.pack;
            s = shape_of(r);
            s.pack = pack;
            s.from_param = true;
        } else {
            s.from_param = true;
        }
        s.forward_lead = via != nullptr || s.forward_lead;
        break;
    }
    case kind::suffixed:
        // A complex or imaginary type's text begins as its operand's.
        if (!t->b)
            s.lead = shape_of(t->a).lead;
        break;
    case kind::expansion: break;
    default:
        break;
    }
    // The first pack an expansion of the type runs over, in the order
    // its parts print.
    if (may_expand() && !s.pack && t->k != kind::expansion && t->k != kind::param) {
        if (t->a && t->k != kind::declarator && t->k != kind::qualified && t->k != kind::function &&
            t->k != kind::array)
            s.pack = shape_of(t->a).pack;
        if (!s.pack && t->b && t->k != kind::member)
            s.pack = shape_of(t->b).pack;
        for (uint32_t i = 0; !s.pack && t->items && i < t->n; ++i)
            s.pack = shape_of(t->items[i]).pack;
    }
    // What its text begins with, in the order print_base prints (no
    // forward reference read, nothing).
    switch (st.forward_refs ? t->k : kind::word) {
    case kind::declarator:
    case kind::function:
    case kind::array:
    case kind::suffixed:
    case kind::nested:
    case kind::local:
    case kind::template_id:
    case kind::abi_tag:
    case kind::in_module:
    case kind::friend_name:
    case kind::requires_: s.forward_lead = t->a && leads_with_forward(t->a); break;
    case kind::member: s.forward_lead = leads_with_forward(t->b); break;
    case kind::vendor: s.forward_lead = t->a && s.form == FORM_FUNCTION && leads_with_forward(t->a); break;
    case kind::qualified:
    case kind::param: break;
    default: s.forward_lead = false; break;
    }
    t->shaping = false;
    --shape_depth;
    t->shape = s;
    t->shape_gen = context;
    return t->shape;
}


namespace {

// Whether a node of this kind has declarator text before or after the
// name: the type kinds printed in three parts.
bool has_declarator_parts(kind k)
{
    switch (k) {
    case kind::qualified:
    case kind::declarator:
    case kind::function:
    case kind::array:
    case kind::member:
    case kind::param:
    case kind::expansion:
    case kind::vendor:
    case kind::suffixed:
    case kind::pack: return true;
    default: return false;
    }
}

} // namespace

// Whether a type is a pointer or reference to a type that is no
// declarator, or one to such a type with cv-qualifiers, or such a type
// with cv-qualifiers: a type of no declarator kind has the plain form
// wherever it prints (a pack or a forward reference in it changes other
// parts of its shape), so that the declarator text is the mark alone
// (none for the qualifiers, which print before the name).
bool engine::marks_only(const node *t) const
{
    if (t->k != kind::declarator && t->k != kind::qualified)
        return false;
    const node *inner = t->k == kind::declarator && t->a->k == kind::qualified ? t->a->a : t->a;
    return !has_declarator_parts(inner->k);
}

void engine::print_type(const node *t)
{
    if (!has_declarator_parts(t->k)) {
        print(t);
        return;
    }
    // A type named again, as a name is (print_guarded).
    if (reprint && t->named_again && reprinted(t))
        return;
    // Declarators of a pack named outside an expansion follow the whole
    // pack, and so do the qualifiers over them: they apply to its last
    // element, a reference collapsing with it (and the qualifiers over it
    // vanishing).
    if (pack_index < 0 && (t->k == kind::declarator || (t->k == kind::qualified && t->a->k == kind::declarator)) &&
        may_expand()) {
        const node *base = t->k == kind::qualified ? t->a : t;
        while (base->k == kind::declarator)
            base = base->a;
        const node *list = base->k == kind::param ? (base->a ? base->a : list_in_force()) : nullptr;
        if (list && !naming_closure(base) && base->n < list->n && list->items[base->n]->k == kind::pack &&
            list->items[base->n]->n > 0) {
            // Its elements may name the pack again: a level of the
            // printer's depth.
            if (!descend())
                return;
            const node *pack = list->items[base->n];
            const element_marks e = take_item(t);
            print_pack(pack, pack->n - 1, e.part, e.own);
            if (pack->n > 1)
                out(", ");
            set_pack_index((int)pack->n - 1);
            const size_t last = e.part != no_part ? open_mark((tarvix_part)e.part, e.own) : no_mark;
            print_type(t);
            if (last != no_mark)
                close_mark(last);
            set_pack_index(-1);
            --print_depth;
            return;
        }
    }
    if (!enter(t))
        return;
    const node *r = t->k == kind::param ? resolve(t) : nullptr;
    if (r) {
        // The argument's three parts, as print_base, print_prefix and
        // print_suffix print them for the parameter, resolved once.
        if (r->k == kind::pack) {
            const element_marks e = take_item(t);
            print_pack(r, r->n, e.part, e.own);
        } else if (!rec && !has_declarator_parts(r->k) && r->k != kind::closure) {
            // A name has no declarator text before or after it: it prints
            // whole, and again as it printed first.
            if (r->k != kind::word) {
                print_guarded(r);
            } else if (enter(r)) {
                print_node(r);
                leave(r);
            }
        } else {
            if (enter(r)) {
                print_base(r);
                leave(r);
            }
            join = JOIN_RULE;
            if (enter(r)) {
                print_prefix(r, 0);
                leave(r);
            }
            join = JOIN_RULE;
            if (enter(r)) {
                print_suffix(r);
                leave(r);
            }
        }
        join = JOIN_NONE;
    } else if (t->k == kind::pack) {
        const element_marks e = take_item(t);
        print_items(t->items, t->n, e.part, e.own);
    } else if (t->k == kind::expansion) {
        print_expansion(t);
    } else if (t->k == kind::param) {
        print_base(t);
    } else {
        print_base(t);
        if (!marks_only(t)) {
            join = JOIN_RULE;
            print_prefix(t, 0);
            join = JOIN_RULE;
            print_suffix(t);
        } else if (t->k == kind::declarator) {
            join = JOIN_RULE;
            if (t->ref == 'P')
                out("*");
            else if (t->ref == 'R')
                out("&");
            else
                out("&&");
        }
        join = JOIN_NONE;
    }
    leave(t);
    if (reprint && t->named_again)
        end_keeping(t);
}

void engine::print_base(const node *t)
{
    switch (t->k) {
    case kind::qualified: {
        if (form(t->a) == FORM_PLAIN) {
            const uint8_t have = leading_cv(t->a);
            bool any = false;
            for (int i = 2; i >= 0; --i)
                if ((t->cv & cv_words[i].bit) && !(have & cv_words[i].bit)) {
                    if (any)
                        join = JOIN_RULE;
                    out(cv_words[i].word, cv_words[i].len);
                    any = true;
                }
            if (any)
                join = JOIN_CV;
        }
        print_base(t->a);
        return;
    }
    case kind::declarator:
    case kind::array:
    case kind::suffixed:
        if (t->k == kind::suffixed) {
            print_type(t->a);
            if (t->b) {
                out(" ");
                out(t->text, t->len);
                print(t->b);
                out(")");
            } else {
                join = JOIN_RULE;
                out(t->text, t->len);
            }
            return;
        }
        print_base(t->a);
        return;
    case kind::function: print_base(t->a); return;
    case kind::member: print_base(t->b); return;
    case kind::vendor:
        if (t->a && form(t->a) == FORM_FUNCTION) {
            print_base(t->a);
            return;
        }
        out(t->text, t->len);
        if (t->b)
            print_args(t->b);
        if (t->a) {
            if (t->b)
                out(" ");
            // A blank also before "(": "foo (anonymous namespace)::X".
            join = JOIN_CV;
            print_type(t->a);
        }
        return;
    case kind::param: {
        const node *via;
        const node *r = resolve(t, &via);
        if (via) {
            print_forward(via);
            return;
        }
        if (const node *closure = r ? nullptr : naming_closure(t)) {
            const node *decls = closure->c;
            const uint32_t declared = decls ? decls->n : 0;
            if (t->n < declared) {
                print_decl_name(decls->items, t->n);
            } else {
                out("auto:");
                print_number(t->n - declared + 1);
            }
            return;
        }
        if (!r) {
            // An argument that names itself prints as its parameter.
            const node *list = t->a;
            if (list && t->n < list->n && list->items[t->n]->printing) {
                out("__type_");
                print_number(t->n);
                return;
            }
            print_error = true;
            return;
        }
        if (r->k == kind::pack) {
            print_pack(r, r->n);
            return;
        }
        if (!enter(r))
            return;
        print_base(r);
        leave(r);
        return;
    }
    case kind::pack: print_items(t->items, t->n); return;
    case kind::expansion: print_expansion(t); return;
    case kind::closure:
        // Its parameters are named while it prints (enter).
        print(t);
        return;
    default:
        // Most often a plain word: its text, with no call.
        if (t->k == kind::word && !t->a && !rec)
            out(t->text, t->len);
        else
            print_node(t);
        return;
    }
}

void engine::print_prefix(const node *t, char collapse)
{
    switch (t->k) {
    case kind::qualified: {
        print_prefix(t->a, collapse);
        const form_t f = form(t->a);
        if (f == FORM_POINTER || (f == FORM_REFERENCE && !from_param(t->a))) {
            if (f == FORM_REFERENCE)
                st.questionable = true;
            print_cv_beyond(t->cv, trailing_cv(t->a));
        }
        return;
    }
    case kind::declarator: {
        const node *a = t->a;
        const char code = collapse ? collapse : (char)t->ref;
        if (t->ref != 'P') {
            const node_shape &sa = shape_of(a);
            if (sa.form == FORM_REFERENCE && sa.from_param) {
                print_prefix(a, t->ref == 'R' ? 'R' : collapse);
                return;
            }
        }
        print_prefix(a, 0);
        const char *sym = code == 'P' ? "*" : code == 'R' ? "&" : "&&";
        const size_t sym_len = code == 'P' || code == 'R' ? 1 : 2;
        const node_shape &sa = shape_of(a);
        if (sa.is_array || (sa.form >= FORM_REFERENCE && t->ref != 'P')) {
            out("(");
            out(sym, sym_len);
        } else if (sa.form >= FORM_REFERENCE) {
            out(" (*");
        } else {
            out(sym, sym_len);
        }
        return;
    }
    case kind::function: print_prefix(t->a, 0); return;
    case kind::array:
        if (shape_of(t->a).first != ' ')
            out(" ");
        print_prefix(t->a, collapse);
        return;
    case kind::member: {
        print_prefix(t->b, 0);
        if (form(t->b) == FORM_FUNCTION || is_array(t->b))
            out("(");
        print_type(t->a);
        out("::*");
        return;
    }
    case kind::vendor:
        if (t->a && form(t->a) == FORM_FUNCTION)
            print_prefix(t->a, 0);
        return;
    case kind::param: {
        const node *r = resolve(t);
        if (!r || r->k == kind::pack || !enter(r))
            return;
        print_prefix(r, collapse);
        leave(r);
        return;
    }
    default: return;
    }
}

void engine::print_suffix(const node *t)
{
    switch (t->k) {
    case kind::qualified:
        print_suffix(t->a);
        if (form(t->a) == FORM_FUNCTION)
            print_cv_beyond(t->cv, trailing_cv(t->a));
        return;
    case kind::declarator: {
        const node *a = t->a;
        const node_shape &sa = shape_of(a);
        if (t->ref != 'P' && sa.form == FORM_REFERENCE && sa.from_param) {
            print_suffix(a);
            return;
        }
        if (sa.is_array || sa.form >= FORM_REFERENCE)
            out(")");
        print_suffix(a);
        return;
    }
    case kind::function: {
        out("(");
        const size_t list = rec ? open_mark(TARVIX_PART_PARAMS, false) : no_mark;
        if (t->flags & FN_EXTERN_C)
            print_items(t->items, t->n, rec ? TARVIX_PART_PARAM : no_part);
        else
            print_params(t->items, t->n);
        if (rec)
            close_mark(list);
        out(")");
        if (t->flags & FN_EXTERN_C)
            out("extern\"C\"");
        size_t all = no_mark;
        print_function_qualifiers(t->cv, t->ref, false, all);
        if (t->flags & 2) {
            const size_t q = begin_qualifier(false, all);
            out("transaction_safe");
            end_qualifier(q, all);
        }
        if (t->flags & 4) {
            const size_t q = begin_qualifier(false, all);
            out("noexcept");
            end_qualifier(q, all);
        } else if (t->flags & 8) {
            const size_t q = begin_qualifier(false, all);
            out("noexcept(");
            print(t->b);
            out(")");
            end_qualifier(q, all);
        } else if (t->flags & 16) {
            const size_t q = begin_qualifier(false, all);
            out("throw(");
            if (!is_lone_void(t->b->items, t->b->n))
                print_items(t->b->items, t->b->n);
            out(")");
            end_qualifier(q, all);
        }
        join = JOIN_RULE;
        print_suffix(t->a);
        return;
    }
    case kind::array:
        out("[");
        if (t->b)
            print(t->b);
        else if (t->len)
            print_literal_value(t);
        out("]");
        print_suffix(t->a);
        return;
    case kind::member:
        if (form(t->b) == FORM_FUNCTION || is_array(t->b))
            out(")");
        print_suffix(t->b);
        return;
    case kind::vendor:
        if (t->a && form(t->a) == FORM_FUNCTION) {
            print_suffix(t->a);
            if (w->last() == '>')
                out(" ");
            join = JOIN_RULE;
            out(t->text, t->len);
            if (t->b)
                print_args(t->b);
        }
        return;
    case kind::param: {
        const node *r = resolve(t);
        if (!r || r->k == kind::pack || !enter(r))
            return;
        print_suffix(r);
        leave(r);
        return;
    }
    default: return;
    }
}

// The words of the cv bits in cv that the declarator text does not end
// with already (have).
void engine::print_cv_beyond(uint8_t cv, uint8_t have)
{
    for (const cv_word &q : cv_words)
        if ((cv & q.bit) && !(have & q.bit)) {
            join = JOIN_RULE;
            out(q.word, q.len);
        }
}

// all: the mark of the qualifiers, opened at the first.
void engine::print_qualifier_words(uint8_t cv, uint8_t ref, bool own, size_t &all)
{
    for (const cv_word &q : cv_words)
        if (cv & q.bit) {
            const size_t m = begin_qualifier(own, all);
            out(q.word, q.len);
            end_qualifier(m, all);
        }
    if (ref) {
        const size_t m = begin_qualifier(own, all);
        out("&&", ref == REF_LVALUE ? 1 : 2);
        end_qualifier(m, all);
    }
}

size_t engine::open_qualifier(bool own, size_t &all)
{
    if (all == no_mark)
        all = open_mark(TARVIX_PART_QUALIFIERS, own);
    return open_mark(TARVIX_PART_QUALIFIER, own);
}

namespace {

// Whether an item prints nothing: an empty pack, or an expansion of one.
bool is_empty_item(const engine &e, const node *t)
{
    if (t->k == kind::pack)
        return t->n == 0 || (t->n == 1 && is_empty_item(e, t->items[0]));
    if (t->k == kind::param) {
        const node *r = e.resolve(t);
        return r && r->k == kind::pack && r->n == 0;
    }
    if (t->k == kind::expansion)
        return e.shape_of(t->a).pack == 1;
    if (t->k == kind::expression && (t->flags == X_PACK || t->flags == X_EXPANDED))
        return e.shape_of(t->a).pack == 1;
    return false;
}

} // namespace

// The first count elements of a pack a parameter names whole: the pack
// is printing meanwhile, so that an element that names it again is a
// cycle found at once (else every level of it printed the elements
// before it again, down to the depth bound).
void engine::print_pack(const node *pack, uint32_t count, int part, bool own)
{
    if (pack->printing) {
        print_error = true;
        return;
    }
    ++pack->printing;
    print_items(pack->items, count, part, own);
    --pack->printing;
}

void engine::print_items(const node *const *items, uint32_t count, int part, bool own)
{
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        const kind k = items[i]->k;
        if ((k == kind::pack || k == kind::param || k == kind::expansion) && is_empty_item(*this, items[i]))
            continue;
        if (any)
            out(", ");
        any = true;
        if (part == no_part) {
            print(items[i]);
            continue;
        }
        const size_t m = open_mark((tarvix_part)part, own);
        item_node = items[i];
        item_mark = m;
        print(items[i]);
        item_node = nullptr;
        close_mark(m);
    }
}

engine::element_marks engine::take_item(const node *t)
{
    if (t != item_node || item_mark == no_mark)
        return {no_part, false};
    const part_mark &m = (*rec)[item_mark];
    const element_marks e{(int)m.part, m.own != 0};
    rec->drop(item_mark);
    item_node = nullptr;
    return e;
}

void engine::print_expansion(const node *t)
{
    const uint32_t pack = shape_of(t->a).pack;
    if (!pack) {
        out("(");
        print_type(t->a);
        out(")...");
        return;
    }
    const element_marks e = take_item(t);
    const int outer = pack_index;
    for (uint32_t i = 0; i + 1 < pack; ++i) {
        if (i)
            out(", ");
        set_pack_index((int)i);
        const size_t m = e.part != no_part ? open_mark((tarvix_part)e.part, e.own) : no_mark;
        print_type(t->a);
        if (m != no_mark)
            close_mark(m);
    }
    set_pack_index(outer);
}

// What a parameter's item prints: void, nothing (an empty pack), or
// anything else; through template arguments, a pack of one and an
// expansion of a pack (an expansion of anything but a pack prints as one,
// "(void)...").
engine::item_text engine::text_of_item(const node *t) const
{
    bool expanded = false;
    for (unsigned step = 0; t && step < 4; ++step) {
        if (t->k == kind::param) {
            t = resolve(t);
        } else if (t->k == kind::expansion && !expanded) {
            expanded = true;
            t = t->a;
        } else if (t->k == kind::pack && t->n == 1) {
            expanded = false;
            t = t->items[0];
        } else {
            break;
        }
    }
    if (!t)
        return ITEM_OTHER;
    if (t->k == kind::pack && t->n == 0)
        return ITEM_NOTHING;
    return !expanded && t->k == kind::word && is_void_word(t) ? ITEM_VOID : ITEM_OTHER;
}

// Of a list of more than one item, whether one prints void and every
// other nothing.  Only an argument or an expansion prints nothing: one of
// its first two items is one.
__attribute__((noinline)) bool engine::is_void_among_empty(const node *const *items, uint32_t count) const
{
    if (!may_print_nothing(items[0]) && !may_print_nothing(items[1]))
        return false;
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        const item_text x = text_of_item(items[i]);
        if (x == ITEM_NOTHING)
            continue;
        if (found || x != ITEM_VOID)
            return false;
        found = true;
    }
    return found;
}

// Inline where a function's parameters print: most are none or a few.
__attribute__((always_inline)) inline void engine::print_params(const node *const *items, uint32_t count, bool own)
{
    // A lone void is no parameter.
    if (is_lone_void(items, count))
        return;
    print_items(items, count, rec ? TARVIX_PART_PARAM : no_part, own);
}

size_t engine::print_args(const node *list, bool own) { return print_args(list->items, list->n, own); }

size_t engine::print_args(const node *const *items, uint32_t count, bool own)
{
    join = JOIN_RULE;
    out("<");
    size_t m = no_mark;
    if (rec) {
        m = open_mark(TARVIX_PART_TEMPLATE_ARGS, own);
        print_items(items, count, TARVIX_PART_TEMPLATE_ARG, own);
        close_mark(m);
    } else {
        print_items(items, count);
    }
    join = JOIN_RULE;
    out(">");
    return m;
}

// A floating-point value, out of line: its text takes a frame of its own
// (the largest finite value of the widest format has 4,933 digits), which
// no recursive frame of the printer carries.
__attribute__((noinline)) void engine::print_float(unsigned format, const char *digits, uint32_t len)
{
    char text[4960];
    if (print_float_text(format, digits, len, text, sizeof text))
        out_text(text);
}

// A literal's value: its digits read modulo 2^64, "-" for n.
void engine::print_literal_value(const node *n)
{
    uint64_t v = 0;
    uint32_t i = 0;
    if (n->len && n->text[0] == 'n') {
        out("-");
        i = 1;
    }
    for (; i < n->len; ++i)
        v = v * 10 + (uint64_t)(n->text[i] - '0');
    join = JOIN_RULE;
    print_number(v);
    if (n->b) {
        // A complex literal of an integer type: its imaginary part as a
        // float's.
        out("+");
        print_float(0, n->b->text, n->b->len);
        out("i");
    }
}

// An expansion in an expression of a pack whose size is known: its
// pattern once per element, joined by commas, nothing for an empty pack;
// false, nothing printed, when no known pack is in the pattern.
bool engine::print_expanded(const node *pattern)
{
    const uint32_t pack = shape_of(pattern).pack;
    if (!pack)
        return false;
    const int outer = pack_index;
    for (uint32_t i = 0; i + 1 < pack; ++i) {
        if (i)
            out(", ");
        set_pack_index((int)i);
        print(pattern);
    }
    set_pack_index(outer);
    return true;
}

// An expression: each shape printed as the nearest form of a call.
void engine::print_expression(const node *n)
{
    switch ((expr_shape)n->flags) {
    case X_CALL:
        out("(");
        print(n->a);
        for (uint32_t i = 0; i < n->n; ++i) {
            if (is_empty_item(*this, n->items[i]))
                continue;
            out(", ");
            print(n->items[i]);
        }
        out(")()");
        return;
    case X_CONVERSION:
        join = JOIN_RULE;
        out("operator ");
        print_type(n->a);
        out("(");
        if (n->ref)
            print_items(n->items, n->n);
        else
            print(n->b);
        out(")");
        return;
    case X_INIT_LIST:
        if (n->a)
            print_type(n->a);
        out("{");
        print_items(n->items, n->n);
        out("}");
        return;
    case X_NEW:
        out(n->text, n->len);
        if (n->ref) {
            out("(");
            print_items(n->items, n->n);
            out(")");
        }
        join = JOIN_RULE;
        print_type(n->a);
        if (n->c) {
            out_text(n->c->flags == 1 ? "(" : "{");
            print_items(n->c->items, n->c->n);
            out_text(n->c->flags == 1 ? ")" : "}");
        }
        return;
    case X_PREFIX_CALL:
        out(n->text, n->len);
        print(n->a);
        out(")");
        return;
    case X_CAST:
        out(n->text, n->len);
        print_type(n->a);
        join = JOIN_RULE;
        out(">");
        out("(");
        print(n->b);
        out(")");
        return;
    case X_MEMBER:
        print(n->a);
        out(n->text, n->len);
        print(n->b);
        return;
    case X_PACK:
        if (print_expanded(n->a))
            return;
        out("(");
        print(n->a);
        out(")...");
        return;
    case X_FOLD:
        join = JOIN_RULE;
        out(n->text, n->len);
        if (n->ref == 'l') {
            out("(...,");
            print(n->a);
        } else if (n->ref == 'r') {
            out("(");
            print(n->a);
            out(",...");
        } else if (n->ref == 'L') {
            out("(");
            print(n->a);
            out(",...,");
            print(n->b);
        } else {
            out("(");
            print(n->a);
            out(",...,");
            print(n->b);
        }
        out(")");
        return;
    case X_WORD:
        if (n->ref == 'i') {
            out(".");
            print(n->a);
        } else if (n->ref == 'x' || n->ref == 'X') {
            out("[");
            print(n->a);
            if (n->b) {
                out(" ... ");
                print(n->b);
            }
            out("]");
        } else {
            out(n->text, n->len);
            if (n->a)
                print(n->a);
        }
        return;
    case X_OPERATOR:
    case X_LITERAL_OP:
        join = JOIN_RULE;
        out(n->text, n->len);
        if (n->a)
            print(n->a);
        out("(");
        for (uint32_t i = 0; i < n->n; ++i) {
            if (i)
                out(",");
            print(n->items[i]);
        }
        out(")");
        return;
    case X_FUNCTION_PARAM:
        // Each word goes in front of those before it.
        for (int i = 2; i >= 0; --i)
            if (n->cv & cv_words[i].bit) {
                out(cv_words[i].word, cv_words[i].len);
                out(" ");
            }
        if (n->ref) {
            out("this");
            return;
        }
        if (n->b) {
            uint64_t v = 0;
            for (uint32_t i = 0; i < n->b->len; ++i)
                v = v * 10 + (uint64_t)(n->b->text[i] - '0');
            out("__scope");
            print_number(v);
        }
        out("__param");
        print_number(n->n);
        return;
    case X_VENDOR:
        out(n->text, n->len);
        out("(");
        print_items(n->items, n->n);
        out(")");
        return;
    case X_SIZEOF_PACK:
        out(n->text, n->len);
        if (n->a)
            print(n->a);
        else
            print_items(n->items, n->n);
        out(")");
        return;
    case X_GLOBAL:
        out("::");
        print(n->a);
        return;
    case X_DESIGNATED:
        for (uint32_t i = 0; i < n->n; ++i)
            print(n->items[i]);
        out("=");
        print(n->a);
        return;
    case X_EXPANDED:
        if (print_expanded(n->a))
            return;
        print(n->a);
        out("...");
        return;
    }
}

void engine::print_number(uint64_t v)
{
    char digits[max_decimal_digits + 1];
    out(digits, decimal_digits(v, digits));
}

namespace {

// The name a constructor or destructor repeats: the last component of
// its class, without template arguments or ABI tags.
const node *last_name(const engine &e, const node *n)
{
    for (unsigned depth = 0; n && depth < max_depth; ++depth) {
        switch (n->k) {
        case kind::nested:
        case kind::local: n = n->b; continue;
        case kind::template_id:
        case kind::abi_tag:
        case kind::in_module: n = n->a; continue;
        case kind::param: n = e.resolve(n); continue;
        case kind::word:
            return n->b ? n->b : n;
        default: return n;
        }
    }
    return n;
}

} // namespace

void engine::print_encoding(const node *e, bool top_level, bool entity)
{
    if (e->c)
        push_list(e->c);
    const bool params = !(no_params && top_level) && !entity;
    const bool front_cv = entity || (e->flags & ENC_FRONT_CV);
    const bool own = e == entity_enc;
    if (e->b && !no_return_type && (params || entity)) {
        const size_t m = rec ? open_mark(TARVIX_PART_RETURN_TYPE, own) : no_mark;
        print_type(e->b);
        if (rec)
            close_mark(m);
        out(" ");
    }
    if (front_cv)
        // Each word goes in front of those before it.
        for (int i = 2; i >= 0; --i)
            if (e->cv & cv_words[i].bit) {
                out(cv_words[i].word, cv_words[i].len);
                out(" ");
            }
    print(e->a);
    if (params) {
        out("(");
        const size_t list = rec ? open_mark(TARVIX_PART_PARAMS, own) : no_mark;
        if (e->flags & ENC_THIS)
            out("this ");
        print_params(e->items, e->n, own);
        if (rec)
            close_mark(list);
        out(")");
        size_t all = no_mark;
        if (!front_cv)
            print_function_qualifiers(e->cv, e->ref, own, all);
    }
    if (e->c)
        pop_list();
}

__attribute__((noinline)) void engine::print_guarded(const node *n)
{
    if (!n) {
        print_error = true;
        return;
    }
    if (rec) {
        if (n == entity_name) {
            entity_name = nullptr;
            print_entity(n);
            return;
        }
        if (n->k == kind::word && !n->a) {
            print_word(n);
            return;
        }
    }
    if (has_declarator_parts(n->k)) {
        print_type(n);
        return;
    }
    // A name named again prints its kept bytes, or keeps them as it
    // prints (out of line: a plain print's frame stays as small).
    if (reprint && n->named_again && reprinted(n))
        return;
    if (!enter(n))
        return;
    // The commonest name, a nested one, goes to its loop at once.
    if (n->k == kind::nested && !rec)
        print_nested(n);
    else
        print_node(n);
    leave(n);
    if (reprint && n->named_again)
        end_keeping(n);
}

bool engine::has_fixed_text(const node *n, unsigned depth) const
{
    // Words may be shared by threads: nothing is kept in them.
    if (n->k == kind::word)
        return (!n->a || has_fixed_text(n->a, depth + 1)) && (!n->b || has_fixed_text(n->b, depth + 1));
    if (n->printed.fixed != FIXED_UNSEEN)
        return n->printed.fixed == FIXED_YES;
    // Not kept: a look from nearer may find it.
    if (depth >= max_fixed_look)
        return false;
    bool fixed = !(unfixed_kinds & kind_bit(n->k)) && !(n->k == kind::expression && is_pack_expression(n->flags));
    if (fixed) {
        fixed = (!n->a || has_fixed_text(n->a, depth + 1)) && (!n->b || has_fixed_text(n->b, depth + 1)) &&
                (!n->c || has_fixed_text(n->c, depth + 1));
        for (uint32_t i = 0; fixed && n->items && i < n->n; ++i)
            fixed = has_fixed_text(n->items[i], depth + 1);
    }
    n->printed.fixed = fixed ? FIXED_YES : FIXED_NO;
    return fixed;
}

// Its kept bytes again: true when it printed them; else, when none are
// kept yet, it begins to keep them.  Bytes kept by a first pass that only
// counted lie where this pass has not printed yet: there it prints them,
// at the same place, and later prints of it copy them.
__attribute__((noinline)) bool engine::reprinted(const node *n)
{
    const printed_text &p = n->printed;
    if (!p.len) {
        begin_keeping(n);
        return false;
    }
    if (join != JOIN_NONE || print_depth + p.height > max_depth || p.len > max_text - w->length() ||
        size_t(p.start) + p.len > w->length())
        return false;
    w->put_again(p.start, p.len, n->printed_last);
    return true;
}

// The text n prints now is kept when it is fixed.  While it prints, its
// printed_text holds where it began and the depth reached before it, and
// printed_last that it is being kept (4), whether a blank was decided
// where the text that holds it began (1) and whether that is where it
// begins too (2).
void engine::begin_keeping(const node *n)
{
    // With no unfixed node in the symbol, every text is fixed.
    if (st.unfixed && !has_fixed_text(n, 0))
        return;
    const size_t start = w->length();
    n->printed_last = (char)(4 | (kept_joined ? 1 : 0) | (kept_start == start ? 2 : 0));
    n->printed.start = start;
    n->printed.height = depth_peak;
    kept_start = start;
    kept_joined = false;
    depth_peak = print_depth;
}

// After it printed: kept, unless a blank was decided by the byte before
// it, a join is left pending, the print failed, or it ends at the text
// bound.
__attribute__((noinline)) void engine::end_keeping(const node *n)
{
    printed_text &p = n->printed;
    if (p.len || !(n->printed_last & 4))
        return;
    const bool joined = kept_joined;
    const unsigned height = depth_peak - print_depth;
    const unsigned outer_peak = p.height;
    // A later text may begin where this one began (and printed nothing).
    kept_joined = (n->printed_last & 1) || ((n->printed_last & 2) && joined);
    if (depth_peak < outer_peak)
        depth_peak = outer_peak;
    const size_t end = w->length();
    if (joined || join != JOIN_NONE || print_error || w->full() || end >= max_text || end == p.start) {
        p.start = 0;
        p.height = 0;
        n->printed_last = 0;
        return;
    }
    p.len = end - p.start;
    p.height = height;
    n->printed_last = w->last();
}

// A declared parameter's name: "$T", "$N" or "$TT", and its place among
// those of its name after the first.
void engine::print_decl_name(const node *const *decls, uint32_t index)
{
    const node *d = decls[index];
    out_text(d->text);
    if (d->len)
        print_number(d->len - 1);
}

// Declarations as declared: "typename $T", "int $N", "template<...> typename $TT".
void engine::print_decls(const node *const *decls, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const node *d = decls[i];
        if (i)
            out(", ");
        if (d->ref == 't') {
            out("template<");
            print_decls(d->items, d->n);
            out(">");
            if (d->b) {
                out(" requires ");
                print(d->b);
            }
            out(" ");
        }
        if (d->a)
            print(d->a);
        else
            out("typename");
        if (d->flags)
            out("...");
        out(" ");
        print_decl_name(decls, i);
    }
}

// A nested name: its components in one loop, however many.  Those of a
// name of up to five wait in a small array, a longer one's on the chain
// stack.
void engine::print_nested(const node *n)
{
    const node *near[4];
    unsigned k = 0;
    const node *m = n;
    while (m->k == kind::nested && k < 4) {
        near[k++] = m->b;
        m = m->a;
    }
    if (m->k != kind::nested) {
        print_component(m, false);
        // The short forms leave std's inline namespaces out of its names.
        const bool in_std = simplify && is_std(m);
        while (k) {
            const node *b = near[--k];
            if (in_std && is_inline_std(b))
                continue;
            print_scoped(b, k == 0);
        }
        return;
    }
    const size_t mark = chain.size();
    while (n->k == kind::nested) {
        chain.push(n->b);
        n = n->a;
    }
    print_component(n, false);
    const bool in_std = simplify && is_std(n);
    while (chain.size() > mark) {
        const node *b = chain[chain.size() - 1];
        chain.resize_down(chain.size() - 1);
        if (in_std && is_inline_std(b))
            continue;
        print_scoped(b, chain.size() == mark);
    }
}

// A nested name, a local one or one with template arguments: in the
// node's own print, with no call of its own.
__attribute__((always_inline)) inline void engine::print_name(const node *n)
{
    switch (n->k) {
    case kind::nested: print_nested(n); return;
    case kind::local:
        print(n->a);
        out("::");
        print_component(n->b, true);
        return;
    default: {
        if (simplify && print_short_form(n))
            return;
        print_component(n->a, true);
        const size_t args = print_args(n->b, frame && frame->entity);
        if (frame)
            frame->args = args;
        return;
    }
    }
}

__attribute__((noinline)) void engine::print_framed_name(const node *n)
{
    name_scope name(*this, n);
    print_name(n);
}

void engine::print_node(const node *n)
{
    switch (n->k) {
    case kind::word:
        if (!n->a) {
            print_word(n);
            break;
        }
        print(n->a);
        out(n->text, n->len);
        if (n->b) {
            print(n->b);
            out(")");
        }
        break;
    case kind::nested:
    case kind::local:
    case kind::template_id:
        // The frame of a name's parts out of line, so that the printer's
        // recursion through names takes no room for it.
        if (rec)
            print_framed_name(n);
        else
            print_name(n);
        break;
    case kind::arg_list: print_args(n); break;
    case kind::abi_tag:
        print_component(n->a, false);
        out("[abi:");
        out(n->text, n->len);
        out("]");
        break;
    case kind::structor:
        if (n->n)
            out("~");
        print_component(last_name(*this, n->a), false);
        break;
    case kind::conversion:
        out("operator ");
        print_type(n->a);
        break;
    case kind::closure:
        out("{lambda");
        if (n->c) {
            out("<");
            print_decls(n->c->items, n->c->n);
            out(">");
        }
        if (n->a) {
            out(" requires ");
            print(n->a);
        }
        // Its signature reads against its own parameters.
        push_list(n);
        out("(");
        {
            const size_t list = rec ? open_mark(TARVIX_PART_PARAMS, false) : no_mark;
            print_params(n->items, n->n);
            if (rec)
                close_mark(list);
        }
        out(")");
        if (n->b) {
            out(" requires ");
            print(n->b);
        }
        pop_list();
        out("#");
        print_number(n->len);
        out("}");
        break;
    case kind::unnamed:
        out("{unnamed type#");
        print_number(n->len);
        out("}");
        break;
    case kind::encoding: print_encoding(n, n == top_encoding, false); break;
    case kind::special:
        if (n->flags == 2) {
            out("param-");
            print_number(n->n);
            out("`");
            print(n->a);
            break;
        }
        {
            const bool own = n == entity_special;
            const size_t words = rec ? open_mark(TARVIX_PART_SPECIAL, own) : no_mark;
            if (n->flags == 1) {
                out("reference temporary #");
                print_number((uint64_t)n->len << 32 | n->n);
                out(" for ");
            } else {
                out(n->text, n->len);
            }
            // Each phrase ends in a blank, no part of its words.
            if (rec)
                rec->close(words, w->length() - 1);
            const size_t entity = rec ? open_mark(TARVIX_PART_ENTITY, own) : no_mark;
            print(n->a);
            if (rec)
                close_mark(entity);
        }
        break;
    case kind::module_name:
        if (n->a) {
            print(n->a);
            out_text(n->flags ? ":" : ".");
        }
        out(n->text, n->len);
        break;
    case kind::in_module:
        print_component(n->a, false);
        out("@");
        print(n->b);
        break;
    case kind::binding:
        out("[");
        print_items(n->items, n->n);
        out("]");
        break;
    case kind::friend_name:
        print_component(n->a, false);
        out("[friend]");
        break;
    case kind::requires_: {
        print(n->a);
        const node *inner = n->a;
        while (inner->k == kind::requires_)
            inner = inner->a;
        if (no_params && inner == top_encoding)
            break;
        out(" requires ");
        // Read against the arguments of the encoding it ends.
        const node *e = n->a;
        while (e->k == kind::requires_)
            e = e->a;
        const node *list = e->k == kind::encoding ? e->c : e->k == kind::template_id ? e->b : nullptr;
        if (list)
            push_list(list);
        print(n->b);
        if (list)
            pop_list();
        break;
    }
    case kind::vtable_in: {
        const bool own = n == entity_special;
        const size_t words = rec ? open_mark(TARVIX_PART_SPECIAL, own) : no_mark;
        out("construction vtable for");
        if (rec)
            close_mark(words);
        out(" ");
        const size_t entity = rec ? open_mark(TARVIX_PART_ENTITY, own) : no_mark;
        print(n->b);
        out("-in-");
        print(n->a);
        if (rec)
            close_mark(entity);
        break;
    }
    case kind::clone: {
        print(n->a);
        // One bracket per clone: each starts at a "." that a digit does
        // not follow, the numbers after it its own (".constprop.0").
        uint32_t start = 0;
        for (uint32_t i = 1; i <= n->len; ++i) {
            if (i < n->len && !(n->text[i] == '.' && !(i + 1 < n->len && n->text[i + 1] >= '0' &&
                                                      n->text[i + 1] <= '9')))
                continue;
            out(" [clone ");
            out(n->text + start, i - start);
            out("]");
            start = i;
        }
        break;
    }
    case kind::expression: print_expression(n); break;
    case kind::literal:
        if (n->flags == 3)
            break;
        if (n->flags == 2) {
            out("(");
            print_type(n->a);
            out(")");
            print_float(n->ref, n->text, n->len);
            if (n->b) {
                out("+");
                print_float(n->ref, n->b->text, n->b->len);
                out("i");
            }
            break;
        }
        if (n->flags == 1) {
            // An entity: its encoding without parameters, its qualifiers in
            // front.
            if (n->b->k == kind::encoding)
                print_encoding(n->b, false, true);
            else
                print(n->b);
        } else if (n->a && !n->cv) {
            out("(");
            print_type(n->a);
            out(")");
            print_literal_value(n);
        } else if (n->a) {
            print_literal_value(n);
        } else {
            out(n->text, n->len);
        }
        break;
    default: print_error = true; break;
    }
}

} // namespace itanium
