// The engine's entry: one call reads the whole input into nodes, then
// prints them once into the caller's buffer.
#include "itanium_private.h"

#include <cstdlib>
#include <new>

namespace itanium {

namespace {

struct builtin_row {
    const char *code; // one letter, or D and a letter
    const char *text;
};

// <builtin-type>: code and text, one row a type.
constexpr builtin_row builtin_rows[] = {
    {"v", "void"},           {"w", "wchar_t"},          {"b", "bool"},
    {"c", "char"},           {"a", "signed char"},      {"h", "unsigned char"},
    {"s", "short"},          {"t", "unsigned short"},   {"i", "int"},
    {"j", "unsigned int"},   {"l", "long"},             {"m", "unsigned long"},
    {"x", "long long"},      {"y", "unsigned long long"}, {"n", "__int128"},
    {"o", "unsigned __int128"}, {"f", "float"},         {"d", "double"},
    {"e", "long double"},    {"g", "__float128"},       {"z", "..."},
    {"Dd", "_Decimal64"},    {"De", "_Decimal128"},     {"Df", "_Decimal32"},
    {"Dh", "half"},          {"Di", "char32_t"},        {"Ds", "char16_t"},
    {"Da", "auto"},          {"Dn", "std::nullptr_t"},  {"Du", "char8_t"},
    {"Dc", "decltype(auto)"},
};

constexpr unsigned builtin_count = sizeof builtin_rows / sizeof builtin_rows[0];

// The builtin nodes, shared by every thread: words are never marked while
// printed, so nothing writes them.
struct builtin_nodes {
    node rows[builtin_count];
    builtin_nodes()
    {
        for (unsigned i = 0; i < builtin_count; ++i) {
            rows[i].k = kind::word;
            rows[i].text = builtin_rows[i].text;
            rows[i].len = (uint32_t)std::strlen(builtin_rows[i].text);
        }
    }
};

const builtin_nodes builtin_table;

// The rows of builtin_rows by their letters: row + 1 for a one-letter
// code at [0][c], for a D code at [1][c]; 0 where there is none.
struct builtin_index_t {
    unsigned char row[2][256];
    constexpr builtin_index_t() : row()
    {
        for (unsigned i = 0; i < builtin_count; ++i) {
            const char *c = builtin_rows[i].code;
            if (c[1])
                row[1][(unsigned char)c[1]] = (unsigned char)(i + 1);
            else
                row[0][(unsigned char)c[0]] = (unsigned char)(i + 1);
        }
    }
};

constexpr builtin_index_t builtin_index;

} // namespace

// <builtin-type> ::= v | w | b | c | a | h | s | t | i | j | l | m | x | y | n | o | f | d | e | g | z
//                ::= Dd | De | Df | Dh | Di | Ds | Da | Dn | Du | Dc
const node *engine::parse_builtin_type()
{
    const char c0 = peek();
    const bool d = c0 == 'D';
    const unsigned r = builtin_index.row[d][(unsigned char)(d ? peek(1) : c0)];
    if (!r)
        return nullptr;
    st.cur += d ? 2 : 1;
    return &builtin_table.rows[r - 1];
}

void engine::fail(const char *message)
{
    fatal(message);
    std::abort(); // a fatal hook never returns
}

const node *const *engine::take_items(size_t mark, uint32_t &count)
{
    count = (uint32_t)(scratch.size() - mark);
    const node **items = static_cast<const node **>(nodes.take(count * sizeof(const node *) + 1));
    for (uint32_t i = 0; i < count; ++i)
        items[i] = scratch[mark + i];
    scratch.resize_down(mark);
    return items;
}

DEM_ERROR engine::run(const char *input, bool whole_symbol, text_writer &out)
{
    st = parse_state();
    st.first = st.cur = input;
    const size_t length = std::strlen(input);
    st.end = input + length;
    st.max_nodes = nodes_per_byte * length + node_slack;
    subs.resize_down(0);
    scratch.resize_down(0);
    in_force.resize_down(0);
    forwards.resize_down(0);
    chain.resize_down(0);
    stack.start((uintptr_t)__builtin_frame_address(0));
    const node *root = whole_symbol ? parse_mangled_name() : parse_type();
    if (root && !at_end())
        syntax_error();
    // A forward reference no list resolved stands for nothing.
    if (root && forwards.size())
        syntax_error();
    if (!root || st.error == DEM_SYNTAX_ERROR || st.error == DEM_TOO_HARD) {
        after_call();
        return st.error ? st.error : DEM_SYNTAX_ERROR;
    }
    // A forward reference may refuse the symbol only as it prints: then
    // a first pass that only counts finds it, so that the caller's buffer
    // stays as it was.
    if (st.forward_refs) {
        text_writer counter(nullptr, 0);
        scoped_set<parts_recorder *> unmarked(rec, nullptr);
        print_root(root, whole_symbol, counter);
        if (print_error && !counter.full()) {
            after_call();
            return DEM_SYNTAX_ERROR;
        }
    }
    print_root(root, whole_symbol, out);
    DEM_ERROR result = st.questionable ? DEM_QUESTIONABLE : DEM_NO_ERROR;
    if (out.full())
        result = DEM_TOO_HARD;
    else if (print_error)
        result = DEM_SYNTAX_ERROR;
    out.terminate();
    after_call();
    return result;
}

void engine::print_root(const node *root, bool whole_symbol, text_writer &out)
{
    w = &out;
    print_depth = 0;
    print_error = false;
    join = JOIN_NONE;
    pack_index = -1;
    ++context;
    top_encoding = root;
    while (top_encoding->k == kind::clone || top_encoding->k == kind::requires_)
        top_encoding = top_encoding->a;
    if (rec)
        find_entity(whole_symbol);
    if (whole_symbol)
        print(root);
    else
        print_type(root);
    w = nullptr;
}

void engine::after_call()
{
    nodes.reset();
    subs.trim(max_kept_stack);
    scratch.trim(max_kept_stack);
    in_force.trim(max_kept_stack);
    forwards.trim(max_kept_stack);
    chain.trim(max_kept_stack);
}

__gnu3_lib_demangler::__gnu3_lib_demangler(dem_fatal_func hook) : e(new engine(hook)) {}

__gnu3_lib_demangler::~__gnu3_lib_demangler() { delete e; }

// <mangled-name> ::= _Z <encoding> [. <clone suffix>]*
DEM_ERROR __gnu3_lib_demangler::full_demangle(const char *symbol, text_writer &out)
{
    e->no_return_type = no_return_type;
    e->no_params = no_params;
    e->rec = parts;
    return e->run(symbol, true, out);
}

// <type>, alone
DEM_ERROR __gnu3_lib_demangler::type_demangle(const char *type, text_writer &out)
{
    e->no_return_type = no_return_type;
    e->no_params = no_params;
    e->rec = parts;
    return e->run(type, false, out);
}

uint64_t __gnu3_lib_demangler::retained_heap() const
{
    return e->nodes.held() + e->subs.held() + e->scratch.held() + e->in_force.held() + e->forwards.held() +
           e->chain.held();
}

} // namespace itanium
