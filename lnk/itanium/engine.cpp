// The engine's entry: one call reads the whole input into nodes, then
// prints them once into the caller's buffer.
#include "itanium_private.h"

#include <cstdlib>

namespace itanium {

void engine::fail(const char *message)
{
    if (fatal) {
        fatal(message);
        std::abort(); // a fatal hook never returns
    }
    // No node can be made from here on: the parse ends with nulls.
    if (!fatal_message)
        fatal_message = message;
    st.error = DEM_TOO_HARD;
    st.max_nodes = 0;
}

namespace {

// The state a call starts from, copied whole: a few wide moves.
const parse_state fresh_state{};

} // namespace

// Inline in run, its one caller: it is on the path of every call.
__attribute__((always_inline)) inline void engine::print_root(const node *root, bool whole_symbol, text_writer &out)
{
    w = &out;
    print_depth = 0;
    print_error = false;
    join = JOIN_NONE;
    pack_index = -1;
    ++context;
    reprint = !rec && !st.forward_refs;
    kept_start = SIZE_MAX;
    kept_joined = false;
    top_encoding = root;
    while (top_encoding->k == kind::clone || top_encoding->k == kind::requires_)
        top_encoding = top_encoding->a;
    if (rec)
        find_entity(whole_symbol);
    if (!whole_symbol) {
        print_type(root);
    } else if (root->k == kind::encoding) {
        // A function's encoding, the commonest root, at the first level of
        // the printer's depth: nothing names it, and nothing printed
        // before it can have spent the text or the stack, so it needs no
        // guard.
        print_depth = 1;
        print_encoding(root, true, false);
    } else {
        print(root);
    }
    w = nullptr;
}

DEM_ERROR engine::run(const char *input, bool whole_symbol, text_writer &out)
{
    st = fresh_state;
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
    // A forward reference or a closure's parameter may refuse the symbol
    // only as it prints: then a first pass that only counts finds it, so
    // that the caller's buffer stays as it was.
    if (st.forward_refs || st.closure_params) {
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

void engine::after_call()
{
    // The common case: the call fitted in what the last one left.
    if (!grew) {
        nodes.rewind();
        return;
    }
    grew = false;
    nodes.reset();
    subs.trim(max_kept_stack);
    scratch.trim(max_kept_stack);
    in_force.trim(max_kept_stack);
    forwards.trim(max_kept_stack);
    chain.trim(max_kept_stack);
    held = nodes.held() + subs.held() + scratch.held() + in_force.held() + forwards.held() + chain.held();
}

__gnu3_lib_demangler::__gnu3_lib_demangler(dem_fatal_func hook) : e(new engine(hook)) {}

__gnu3_lib_demangler::~__gnu3_lib_demangler() { delete e; }

DEM_ERROR __gnu3_lib_demangler::read(const char *input, bool whole_symbol, text_writer &out)
{
    e->no_return_type = no_return_type;
    e->no_params = no_params;
    e->simplify = simplify;
    e->rec = parts;
    const DEM_ERROR result = e->run(input, whole_symbol, out);
    kept = e->held;
    return result;
}

// <mangled-name> ::= _Z <encoding> [. <clone suffix>]*
DEM_ERROR __gnu3_lib_demangler::full_demangle(const char *symbol, text_writer &out)
{
    return read(symbol, true, out);
}

// <type>, alone
DEM_ERROR __gnu3_lib_demangler::type_demangle(const char *type, text_writer &out) { return read(type, false, out); }

} // namespace itanium
