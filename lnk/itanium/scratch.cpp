// The engine on the caller's scratch: one carving of it into the engine,
// the node arena and the five pointer stacks.
#include "itanium_private.h"

#include <new>

namespace itanium {

namespace {

// The alignment every share of the scratch starts at.
constexpr size_t share_align = alignof(engine) > alignof(node) ? alignof(engine) : alignof(node);

constexpr size_t round_up(size_t n) { return (n + share_align - 1) & ~(share_align - 1); }

// The engine's pointer stacks, all carved alike.
constexpr unsigned stack_count = 5;

// An input past this many bytes makes the bound overflow: its scratch is
// said to be the largest size there is.
constexpr size_t max_bounded_length = SIZE_MAX / 1024;

// The most entries each stack can hold for an input of length bytes:
// every node, and every list item (each read takes at least one byte).
size_t stack_entries(size_t length) { return nodes_per_byte * length + node_slack + length; }

// The most arena bytes: the nodes, and the item arrays of the lists, each
// one pointer per item and at most one alignment step more.
size_t arena_bytes(size_t length)
{
    const size_t nodes = nodes_per_byte * length + node_slack;
    return nodes * round_up(sizeof(node)) + stack_entries(length) * (sizeof(const node *) + alignof(node));
}

} // namespace

size_t scratch_bound(size_t length)
{
    if (length > max_bounded_length)
        return SIZE_MAX;
    return share_align + round_up(sizeof(engine)) + round_up(arena_bytes(length)) +
           stack_count * round_up(stack_entries(length) * sizeof(const node *));
}

namespace {

// One run on the scratch; asked: where the signal stack ends is asked
// first.
scratch_run run_once(const char *input, const scratch_options &o, char *buf, size_t size, void *scratch,
                     size_t scratch_size, bool asked, bool &passed_probe)
{
    scratch_run r;
    passed_probe = false;
    const size_t length = std::strlen(input);
    r.bound = scratch_bound(length);
    // The engine first, at the first aligned byte.
    const uintptr_t base = reinterpret_cast<uintptr_t>(scratch);
    const uintptr_t start = (base + share_align - 1) & ~uintptr_t(share_align - 1);
    const size_t engine_share = round_up(sizeof(engine));
    if (!scratch || scratch_size < (start - base) + engine_share) {
        r.result = DEM_TOO_HARD;
        r.ran_out = true;
        return r;
    }
    char *p = reinterpret_cast<char *>(start);
    size_t left = scratch_size - (start - base) - engine_share;
    engine *e = new (p) engine(nullptr);
    p += engine_share;
    // Each stack its full share when the scratch holds the bound, else
    // the same fraction of it as the scratch is of the bound; the arena
    // the rest.
    const size_t want = length > max_bounded_length ? SIZE_MAX : stack_entries(length);
    size_t entries = want;
    if (scratch_size < r.bound)
        entries = (size_t)((unsigned __int128)want * scratch_size / r.bound);
    const size_t stack_share = round_up(entries * sizeof(const node *));
    if (left < stack_count * stack_share) {
        entries = 0;
    } else {
        node_stack *stacks[] = {&e->subs, &e->scratch, &e->in_force, &e->chain};
        for (node_stack *s : stacks) {
            s->use_fixed(reinterpret_cast<const node **>(p), entries);
            p += stack_share;
        }
        e->forwards.use_fixed(reinterpret_cast<node **>(p), entries);
        p += stack_share;
        left -= stack_count * stack_share;
    }
    e->nodes.use_fixed(p, entries ? left : 0);
    e->no_return_type = o.no_return_type;
    e->no_params = o.no_params;
    e->simplify = o.simplify;
    e->stack.use_signal_stack();
    if (asked)
        e->stack.ask_signal_stack();
    text_writer out(buf, size);
    r.result = entries ? e->run(input, o.whole_symbol, out) : DEM_TOO_HARD;
    r.length = out.length();
    r.ran_out = !entries || e->nodes.ran_out() || e->subs.ran_out() || e->scratch.ran_out() ||
                e->in_force.ran_out() || e->chain.ran_out() || e->forwards.ran_out();
    r.fatal_message = e->fatal_message;
    if (r.ran_out)
        r.result = DEM_TOO_HARD;
    passed_probe = e->stack.passed_probe();
    e->~engine();
    return r;
}

} // namespace

scratch_run run_on_scratch(const char *input, const scratch_options &o, char *buf, size_t size, void *scratch,
                           size_t scratch_size)
{
    bool passed_probe;
    scratch_run r = run_once(input, o, buf, size, scratch, scratch_size, false, passed_probe);
    // Deeper than the probe: again, with the stack's end asked.
    if (passed_probe)
        r = run_once(input, o, buf, size, scratch, scratch_size, true, passed_probe);
    return r;
}

} // namespace itanium
