// The short forms of the standard library's names, printed under
// simplify: the strings and streams of the character types by their
// typedef names ("std::string", "std::wostream"), a template's trailing
// arguments left out where each is exactly its default
// ("std::vector<int>", "std::map<int, char>"), and std's inline
// namespaces left out of its names.  The printer makes them of the nodes
// as the symbol made them; only the abbreviations (Ss, Si, So, Sd) are
// read as nodes of their short forms.
#include "itanium_private.h"

namespace itanium {

namespace {

// A fixed text and its length, known where it is written.
struct fixed_text {
    const char *text;
    uint32_t len;
    template <size_t N>
    constexpr fixed_text(const char (&s)[N]) : text(s), len(N - 1)
    {
    }
    constexpr fixed_text(std::nullptr_t) : text(nullptr), len(0) {}
    bool is(const char *s, uint32_t n) const { return n == len && std::memcmp(s, text, n) == 0; }
};

// What a default template argument is, made of the arguments before it
// (A0 the first, A1 the second).
enum default_kind : uint8_t {
    D_TRAITS,         // std::char_traits<A0>
    D_ALLOCATOR,      // std::allocator<A0>
    D_PAIR_ALLOCATOR, // std::allocator<std::pair<A0 const, A1> >
    D_LESS,           // std::less<A0>
    D_HASH,           // std::hash<A0>
    D_EQUAL_TO,       // std::equal_to<A0>
    D_DELETE,         // std::default_delete<A0>
    D_DEQUE,          // std::deque<A0>, its allocator the default
    D_VECTOR,         // std::vector<A0>, its allocator the default
};

// The most defaults a template of the table has: the unordered
// containers' hasher, key comparison and allocator.
constexpr unsigned max_defaults = 3;

// A template of std with defaults: its name, the arguments that have
// none, the defaults of those after them in order, and, for the strings
// and streams, the stem of the typedef names of its character types
// (char_types of the rows of char_type_rows have one).
struct std_template_row {
    fixed_text name;
    uint8_t required;
    uint8_t default_count;
    uint8_t defaults[max_defaults];
    uint8_t char_types;
    fixed_text stem;
};

constexpr uint8_t all_char_types = 5;    // char, wchar_t, char8_t, char16_t, char32_t
constexpr uint8_t stream_char_types = 2; // char, wchar_t

constexpr std_template_row std_template_rows[] = {
    {"basic_string", 1, 2, {D_TRAITS, D_ALLOCATOR}, all_char_types, "string"},
    {"basic_string_view", 1, 1, {D_TRAITS}, all_char_types, "string_view"},
    {"basic_ios", 1, 1, {D_TRAITS}, stream_char_types, "ios"},
    {"basic_streambuf", 1, 1, {D_TRAITS}, stream_char_types, "streambuf"},
    {"basic_istream", 1, 1, {D_TRAITS}, stream_char_types, "istream"},
    {"basic_ostream", 1, 1, {D_TRAITS}, stream_char_types, "ostream"},
    {"basic_iostream", 1, 1, {D_TRAITS}, stream_char_types, "iostream"},
    {"basic_filebuf", 1, 1, {D_TRAITS}, stream_char_types, "filebuf"},
    {"basic_ifstream", 1, 1, {D_TRAITS}, stream_char_types, "ifstream"},
    {"basic_ofstream", 1, 1, {D_TRAITS}, stream_char_types, "ofstream"},
    {"basic_fstream", 1, 1, {D_TRAITS}, stream_char_types, "fstream"},
    {"basic_stringbuf", 1, 2, {D_TRAITS, D_ALLOCATOR}, stream_char_types, "stringbuf"},
    {"basic_istringstream", 1, 2, {D_TRAITS, D_ALLOCATOR}, stream_char_types, "istringstream"},
    {"basic_ostringstream", 1, 2, {D_TRAITS, D_ALLOCATOR}, stream_char_types, "ostringstream"},
    {"basic_stringstream", 1, 2, {D_TRAITS, D_ALLOCATOR}, stream_char_types, "stringstream"},
    {"basic_syncbuf", 1, 2, {D_TRAITS, D_ALLOCATOR}, stream_char_types, "syncbuf"},
    {"basic_osyncstream", 1, 2, {D_TRAITS, D_ALLOCATOR}, stream_char_types, "osyncstream"},
    {"vector", 1, 1, {D_ALLOCATOR}, 0, nullptr},
    {"deque", 1, 1, {D_ALLOCATOR}, 0, nullptr},
    {"list", 1, 1, {D_ALLOCATOR}, 0, nullptr},
    {"forward_list", 1, 1, {D_ALLOCATOR}, 0, nullptr},
    {"set", 1, 2, {D_LESS, D_ALLOCATOR}, 0, nullptr},
    {"multiset", 1, 2, {D_LESS, D_ALLOCATOR}, 0, nullptr},
    {"map", 2, 2, {D_LESS, D_PAIR_ALLOCATOR}, 0, nullptr},
    {"multimap", 2, 2, {D_LESS, D_PAIR_ALLOCATOR}, 0, nullptr},
    {"unordered_set", 1, 3, {D_HASH, D_EQUAL_TO, D_ALLOCATOR}, 0, nullptr},
    {"unordered_multiset", 1, 3, {D_HASH, D_EQUAL_TO, D_ALLOCATOR}, 0, nullptr},
    {"unordered_map", 2, 3, {D_HASH, D_EQUAL_TO, D_PAIR_ALLOCATOR}, 0, nullptr},
    {"unordered_multimap", 2, 3, {D_HASH, D_EQUAL_TO, D_PAIR_ALLOCATOR}, 0, nullptr},
    {"stack", 1, 1, {D_DEQUE}, 0, nullptr},
    {"queue", 1, 1, {D_DEQUE}, 0, nullptr},
    {"priority_queue", 1, 2, {D_VECTOR, D_LESS}, 0, nullptr},
    {"unique_ptr", 1, 1, {D_DELETE}, 0, nullptr},
};

// The templates a default names, by default_kind, and how many arguments
// each has.
struct default_template_row {
    fixed_text name;
    uint32_t args;
};

constexpr default_template_row default_templates[] = {
    {"char_traits", 1}, {"allocator", 1}, {"allocator", 1}, {"less", 1}, {"hash", 1},
    {"equal_to", 1},    {"default_delete", 1}, {"deque", 2}, {"vector", 2},
};

// The character types and the prefix of their typedef names.
struct char_type_row {
    fixed_text type;
    fixed_text prefix;
};

constexpr char_type_row char_type_rows[] = {
    {"char", ""}, {"wchar_t", "w"}, {"char8_t", "u8"}, {"char16_t", "u16"}, {"char32_t", "u32"},
};

bool is_word(const node *n, const fixed_text &t) { return n->k == kind::word && !n->a && t.is(n->text, n->len); }

// The name of a template of std (std::X, std::__cxx11::X, std::__1::X,
// or the abbreviations std::allocator and std::basic_string), or false.
bool std_template_name(const node *n, const char *&text, uint32_t &len)
{
    if (n->k == kind::word && !n->a && n->len > 5 && std::memcmp(n->text, "std::", 5) == 0) {
        text = n->text + 5;
        len = n->len - 5;
        return true;
    }
    if (n->k != kind::nested || n->b->k != kind::word || n->b->a)
        return false;
    const node *scope = n->a;
    if (scope->k == kind::nested && is_inline_std(scope->b))
        scope = scope->a;
    if (!is_std(scope))
        return false;
    text = n->b->text;
    len = n->b->len;
    return true;
}

// t, or the argument it stands for when it is a template parameter.
const node *argument(const engine &e, const node *t)
{
    if (!t || t->k != kind::param)
        return t;
    const node *r = e.resolve(t);
    return r ? r : t;
}

// The argument list of t when t is the template name of std with count
// arguments, or null.
const node *std_args(const engine &e, const node *t, const fixed_text &name, uint32_t count)
{
    t = argument(e, t);
    const char *text;
    uint32_t len;
    if (t->k != kind::template_id || t->b->k != kind::arg_list || t->b->n != count ||
        !std_template_name(t->a, text, len))
        return nullptr;
    return name.is(text, len) ? t->b : nullptr;
}

} // namespace

bool is_std(const node *n) { return n == &std_word || is_word(n, "std"); }

bool is_inline_std(const node *n) { return is_word(n, "__cxx11") || is_word(n, "__1"); }

// Whether x and y are the same type: the same node, or alike node by node
// (a template parameter as its argument), within max_default_compare nodes
// and the stack budget.
bool engine::same_node(const node *x, const node *y, unsigned &budget) const
{
    x = argument(*this, x);
    y = argument(*this, y);
    if (x == y)
        return true;
    if (!x || !y || budget == 0 || stack.exceeded((uintptr_t)__builtin_frame_address(0)))
        return false;
    --budget;
    if (x->k != y->k || x->cv != y->cv || x->ref != y->ref || x->flags != y->flags || x->n != y->n ||
        x->len != y->len || (x->items == nullptr) != (y->items == nullptr))
        return false;
    if (x->text != y->text && (!x->text || !y->text || std::memcmp(x->text, y->text, x->len) != 0))
        return false;
    if (!same_node(x->a, y->a, budget) || !same_node(x->b, y->b, budget) || !same_node(x->c, y->c, budget))
        return false;
    for (uint32_t i = 0; x->items && i < x->n; ++i)
        if (!same_node(x->items[i], y->items[i], budget))
            return false;
    return true;
}

// Whether arg is the default of its kind for the arguments of list.
bool engine::is_default_arg(uint8_t kind_of_default, const node *arg, const node *list) const
{
    const default_template_row &t = default_templates[kind_of_default];
    const node *args = std_args(*this, arg, t.name, t.args);
    if (!args)
        return false;
    unsigned budget = max_default_compare;
    // A container's own allocator is its default for its element.
    if (kind_of_default == D_DEQUE || kind_of_default == D_VECTOR)
        return same_node(args->items[0], list->items[0], budget) && is_default_arg(D_ALLOCATOR, args->items[1], args);
    if (kind_of_default != D_PAIR_ALLOCATOR)
        return same_node(args->items[0], list->items[0], budget);
    const node *pair = std_args(*this, args->items[0], fixed_text("pair"), 2);
    if (!pair || list->n < 2)
        return false;
    const node *key = argument(*this, pair->items[0]);
    return key->k == kind::qualified && key->cv == CV_CONST && same_node(key->a, list->items[0], budget) &&
           same_node(pair->items[1], list->items[1], budget);
}

// A template of std printed short: false, nothing printed, when it has no
// short form.
bool engine::print_short_form(const node *t)
{
    const char *name;
    uint32_t len;
    const node *list = t->b;
    if (list->k != kind::arg_list || !std_template_name(t->a, name, len))
        return false;
    const std_template_row *row = nullptr;
    for (const std_template_row &r : std_template_rows)
        if (r.name.is(name, len)) {
            row = &r;
            break;
        }
    if (!row || list->n < row->required || list->n > row->required + row->default_count)
        return false;
    uint32_t keep = list->n;
    while (keep > row->required && is_default_arg(row->defaults[keep - row->required - 1], list->items[keep - 1], list))
        --keep;
    if (keep == row->required && row->char_types) {
        const node *c = argument(*this, list->items[0]);
        for (unsigned i = 0; i < row->char_types; ++i)
            if (is_word(c, char_type_rows[i].type)) {
                print_short_name(t, char_type_rows[i].prefix.text, char_type_rows[i].prefix.len, row->stem.text,
                                 row->stem.len);
                return true;
            }
    }
    if (keep == list->n)
        return false;
    print_component(t->a, true);
    const size_t args = print_args(list->items, keep, frame && frame->entity);
    if (frame)
        frame->args = args;
    return true;
}

} // namespace itanium
