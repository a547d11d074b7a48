// Shared by the files of the Itanium engine: its bounds, the
// node and its kinds, the arena the nodes live in, the parser's state and
// the engine that parses and prints.
#ifndef TARVIX_ITANIUM_PRIVATE_H
#define TARVIX_ITANIUM_PRIVATE_H

#include "dem_parts.h"
#include "dem_spacing.h"
#include "dem_stack.h"
#include "itanium.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace itanium {

// ---------------------------------------------------------------------
// Bounds.  Each fails cleanly: the symbol is refused as too hard.

// The longest text (max_text) is the writer's, in itanium.h.
// Nodes one symbol may make: a small multiple of its length (no byte of a
// symbol makes more than a few), so that the tree is linear in the input.
constexpr size_t nodes_per_byte = 3;
constexpr size_t node_slack = 64;
// Open recursive productions of the parser, and nested nodes the printer
// is inside: 2,048 levels of every construct take at most four guarded
// productions each.  The stack budget (dem_stack.h) backs it up, so that
// no input takes more than 1 MiB of stack.
constexpr unsigned max_depth = 4 * 2048 + 64;
// Heap bytes the arena keeps between calls; after a larger symbol the
// rest is given back.  With the stacks' (max_kept_stack each, five of
// them) it stays within what the dispatcher lets a thread's demangler keep
// (256 KiB), so that a thread keeps its engine after a large symbol.
constexpr size_t max_kept_arena = size_t(192) << 10;
// The size of one arena chunk: typical symbols fit in the first.
constexpr size_t arena_chunk = size_t(16) << 10;
// The largest chunk the arena takes (but for one node larger still).  A
// new chunk is twice what the arena holds, up to this: a large symbol
// takes a few blocks, each larger than all before it together, which the
// heap can keep for the next large call instead of giving them back to
// the system and taking them again page by page (which costs several
// times the work of the call).  The arena then holds less than three
// times what the nodes need, and less than this much more.
constexpr size_t max_arena_chunk = size_t(4) << 20;
// Template parameters one closure may declare.
constexpr unsigned max_declared_params = 256;
// A seq-id's value stops growing here: past every candidate a symbol can
// make, so that no digit string overflows it.
constexpr uint64_t max_seq_id = uint64_t(1) << 40;
// The nodes one comparison of a template argument with its default may
// visit: past them the argument is taken for no default and printed, so
// that the short forms cost at most this much per name printed.
constexpr unsigned max_default_compare = 256;
// The scheme's table of substitution candidates holds 16,384; a symbol
// that makes one more ends with the fatal error the scheme defines for a
// full table.
constexpr size_t max_candidates = 16384;
// The levels below a node that the printer looks at to find whether its
// text is fixed (printed_text): a node deeper than that is taken for not,
// so that the look costs each node once and a little stack.
constexpr unsigned max_fixed_look = 256;
// The capacity of each of its pointer stacks an engine keeps after a call.
constexpr size_t max_kept_stack = size_t(12) << 10;

// The writer's blank rule, inline where the printer joins its tokens.
void text_writer::space_before(char next)
{
    if (count != 0 && blank_after[(unsigned char)last_byte][(unsigned char)next])
        put(' ');
}

// ---------------------------------------------------------------------
// Nodes.

#define ITANIUM_NODE_KINDS(X)                                                                      \
    X(word)        /* a fixed word or a span of the symbol: text */                                \
    X(nested)      /* a "::" b */                                                                  \
    X(template_id) /* a b, b the argument list */                                                  \
    X(arg_list)    /* "<" items ">" */                                                             \
    X(pack)        /* the elements items of an argument pack */                                    \
    X(abi_tag)     /* a "[abi:" text "]" */                                                        \
    X(structor)    /* the last name of a, "~" in front when n */                                   \
    X(conversion)  /* "operator " a */                                                             \
    X(local)       /* a "::" b */                                                                  \
    X(closure)     /* "{lambda" [<c>] [a] "(" items ")" [b] "#" len "}" */                         \
    X(unnamed)     /* "{unnamed type#" len "}" */                                                  \
    X(qualified)   /* a with the cv-qualifiers cv */                                               \
    X(declarator)  /* a behind the declarator code (P, R or O) */                                  \
    X(function)    /* a "(" items ")" and the qualifiers; b an exception clause */                 \
    X(array)       /* a "[" b or text "]" */                                                       \
    X(member)      /* b a "::*" */                                                                 \
    X(param)       /* the template argument n of the list in force */                             \
    X(expansion)   /* a once per element of its pack */                                            \
    X(vendor)      /* text b a: a vendor qualifier and its arguments */                            \
    X(suffixed)    /* a text: complex, imaginary, a vector */                                      \
    X(encoding)    /* [b " "] a "(" items ")" qualifiers; c the arguments in force */             \
    X(special)     /* text a; flags 1: a reference temporary's n, 2: a parameter's scope; ref: */ \
                   /* which special name (tarvix_special) */                                       \
    X(vtable_in)   /* "construction vtable for " b "-in-" a */                                     \
    X(clone)       /* a, then " [clone " p "]" for each clone p of text */                        \
    X(literal)     /* "(" a ")" text, or text alone */                                             \
    X(expression)  /* an expression printed by its operator row */                                \
    X(module_name) /* [a "." or ":"] text: a module and its partition (flags) */                   \
    X(in_module)   /* a "@" b */                                                                   \
    X(binding)     /* "[" items "]" */                                                             \
    X(friend_name) /* a "[friend]" */                                                              \
    X(requires_)   /* a " requires " b */                                                          \
    X(param_decl)  /* a closure's template parameter as declared: kind ref, pack flags */

enum class kind : uint8_t {
#define ITANIUM_KIND_ENUM(k) k,
    ITANIUM_NODE_KINDS(ITANIUM_KIND_ENUM)
#undef ITANIUM_KIND_ENUM
};

// cv bits of a qualified node and a function's qualifiers.
enum cv_bits : uint8_t { CV_CONST = 1, CV_VOLATILE = 2, CV_RESTRICT = 4 };
// The ref-qualifier of a function.
enum ref_bits : uint8_t { REF_NONE = 0, REF_LVALUE = 1, REF_RVALUE = 2 };

// What the printer derives of a type (see engine::shape_of).
struct node_shape {
    uint32_t pack;     // the size + 1 of the pack an expansion of it runs over, or 0
    uint8_t form;      // form_t
    bool is_array;
    bool from_param;   // a template argument put in for its parameter
    char first;        // the first byte of its declarator text before the name
    uint8_t lead;      // the cv bits a plain type's text begins with
    uint8_t trail;     // the cv bits its declarator text ends with
    bool forward_lead; // its text begins with a forward reference's
};

// Whether a node's text is the same wherever it prints: none of its
// nodes is a template parameter, a pack, an expansion (of a type or in an
// expression, or sizeof...), a closure (whose parameters are named while
// it prints), a vendor qualifier (which reads the byte before it) or a
// requires-clause (which reads the symbol's own encoding).  Found when it
// first prints, for the nodes
// named again (node::named_again) and those in them.
enum text_fixity : uint8_t { FIXED_UNSEEN, FIXED_YES, FIXED_NO };

// Where a node with fixed text printed first, when its text began with
// no blank decided by the byte before it and left no join pending: a
// later print of it with no join pending is the same bytes again, where
// the levels it took stay within the printer's depth (len 0: none kept).
constexpr unsigned bits_for(uint64_t most) { return most ? 1 + bits_for(most >> 1) : 0; }
struct printed_text {
    // The offset of its first byte in the text, and its length: it is
    // kept only when it ends before the text bound.
    uint64_t start : bits_for(max_text - 1);
    uint64_t len : bits_for(max_text - 1);
    uint64_t height : bits_for(max_depth); // the levels of the printer's depth it took
    uint64_t fixed : 2;                    // text_fixity
};

struct node {
    kind k;
    uint8_t cv = 0;    // cv bits
    uint8_t ref = 0;   // ref bits, or a declarator's code
    uint8_t flags = 0; // per kind
    uint32_t n = 0;    // number of items, or a number
    const char *text = nullptr;
    uint32_t len = 0;
    // How many times the node is being printed now (a node with a
    // parameter in it may print inside itself where the parameter reads
    // otherwise there): a parameter whose argument is being printed would
    // print it inside itself, a cycle.
    mutable uint16_t printing = 0;
    mutable char printed_last = 0; // the last byte of printed
    mutable uint8_t shaping : 1;   // its shape is being derived
    // A substitution or a template parameter names it again: it may print
    // its first text again.
    mutable uint8_t named_again : 1;
    const node *a = nullptr;
    const node *b = nullptr;
    const node *c = nullptr;
    const node *const *items = nullptr;
    // Its shape for the printer's context numbered shape_gen (0: none).
    mutable uint32_t shape_gen = 0;
    mutable node_shape shape = {};
    mutable printed_text printed = {};
};
static_assert(sizeof(node) <= 80, "a node takes at most 80 bytes");

// flags of a param node: a candidate made of a parameter in a local
// name's enclosing function, read against the arguments in force where
// it is used again.
enum param_flags : uint8_t {
    PARAM_FREE = 1,
    // A parameter of the closure b, named while its name prints, read
    // against the call operator's arguments elsewhere.
    PARAM_CLOSURE = 2,
    // A forward reference: read before the list it names (a), its text
    // is made after that list's.
    PARAM_FORWARD = 4
};

// flags of a function node.
enum function_flags : uint8_t { FN_EXTERN_C = 1 };
// flags of an encoding node.
enum encoding_flags : uint8_t {
    ENC_THIS = 2,
    // A thunk's target: its qualifiers go in front of its name.
    ENC_FRONT_CV = 4
};

// ---------------------------------------------------------------------
// The arena: chunks kept from call to call, so that a warm call takes
// nothing from the heap.  It and the pointer stacks set their owner's
// flag grew when they take a chunk past the one in use or heap: until
// then a call leaves them as the last one did.

class arena {
public:
    explicit arena(bool &grew) : grew(grew) {}
    ~arena();
    arena(const arena &) = delete;
    arena &operator=(const arena &) = delete;

    // Bytes aligned for a node; the common case takes them from the
    // chunk in use without a call.
    void *take(size_t bytes)
    {
        bytes = (bytes + alignof(node) - 1) & ~(alignof(node) - 1);
        if ((size_t)(limit - next) < bytes)
            return take_new(bytes);
        // Not null: a chunk or the caller's memory is in use.
        if (!next)
            __builtin_unreachable();
        void *p = next;
        next += bytes;
        return p;
    }
    // Empty again; the chunks stay, but for those past max_kept_arena.
    void reset();
    // The same when no chunk was taken since the last reset: the one in
    // use, the first, from its start again.
    void rewind()
    {
        if (current)
            next = reinterpret_cast<char *>(current + 1);
    }
    size_t held() const { return held_bytes; }
    // The bytes of the caller's memory at memory (aligned for a node)
    // instead of chunks: past them take gives null and marks it run out.
    void use_fixed(void *memory, size_t bytes)
    {
        next = static_cast<char *>(memory);
        limit = next + bytes;
        fixed = true;
    }
    bool ran_out() const { return exhausted; }

private:
    struct chunk {
        chunk *next;
        size_t size;
    };
    chunk *first = nullptr;   // all chunks, the one in use among them
    chunk *current = nullptr;
    char *next = nullptr;     // the free bytes of current
    char *limit = nullptr;
    size_t held_bytes = 0;
    bool &grew;
    bool fixed = false;
    bool exhausted = false;
    chunk *grow(size_t bytes);
    void *take_new(size_t bytes);
    void use(chunk *c)
    {
        current = c;
        next = reinterpret_cast<char *>(c + 1);
        limit = next + c->size;
    }
};

// A growing array of pointers in the engine's keeping, reused from call
// to call: the substitution candidates, the scratch stack of the lists
// being read, the printer's argument lists.
template <class T>
class pointer_stack {
public:
    explicit pointer_stack(bool &grew) : grew(grew) {}
    ~pointer_stack()
    {
        if (!fixed)
            std::free(data);
    }
    pointer_stack(const pointer_stack &) = delete;
    pointer_stack &operator=(const pointer_stack &) = delete;
    void push(T *p)
    {
        if (used == cap && !grow())
            return;
        data[used++] = p;
    }
    // Its entries in n pointers of the caller's memory, which it never
    // frees nor outgrows: a push past them is dropped and marks it run out.
    void use_fixed(T **memory, size_t n)
    {
        data = memory;
        cap = n;
        fixed = true;
    }
    bool ran_out() const { return exhausted; }
    T *operator[](size_t i) const { return data[i]; }
    size_t size() const { return used; }
    void resize_down(size_t n) { used = n; }
    // The last item moved to index at, the items from there on one up.
    void move_last_to(size_t at)
    {
        T *p = data[used - 1];
        std::memmove(data + at + 1, data + at, (used - 1 - at) * sizeof(T *));
        data[at] = p;
    }
    size_t held() const { return cap * sizeof(T *); }
    // After a large call: the capacity past the kept bytes goes.
    void trim(size_t keep_bytes)
    {
        if (fixed || held() <= keep_bytes)
            return;
        std::free(data);
        data = nullptr;
        cap = 0;
        used = 0;
    }

private:
    T **data = nullptr;
    size_t used = 0;
    size_t cap = 0;
    bool &grew;
    bool fixed = false;
    bool exhausted = false;
    bool grow()
    {
        if (fixed) {
            exhausted = true;
            return false;
        }
        grew = true;
        const size_t n = cap ? cap * 2 : 64;
        void *p = std::realloc(data, n * sizeof(T *));
        if (!p)
            throw std::bad_alloc();
        data = static_cast<T **>(p);
        cap = n;
        return true;
    }
};

using node_stack = pointer_stack<const node>;

// ---------------------------------------------------------------------
// The parser's state: one struct, saved by value for a trial reading.

struct parse_state {
    const char *first = nullptr; // the input
    const char *end = nullptr;   // its NUL
    const char *cur = nullptr;
    size_t nodes = 0;
    size_t max_nodes = 0;
    unsigned depth = 0;
    DEM_ERROR error = DEM_NO_ERROR;
    bool questionable = false;
    // The template arguments in force for the parameters read now (null:
    // none yet: a parameter then names one of a list still to come).
    const node *args = nullptr;
    // A conversion operator's type is being read: a parameter there takes
    // no template arguments.
    bool in_conversion = false;
    // A nested name's components are being read.
    bool in_nested = false;
    // A name is being read that is not the symbol's own: a type's, a
    // template parameter's, a local entity's, a thunk's or a literal's
    // target.
    bool inner_name = false;
    // The nested name just read was N H ...: the function's first
    // parameter is its explicit object.
    bool explicit_object = false;
    // The requires-clause of the template head of the name being read.
    const node *head_requires = nullptr;
    // Local names whose enclosing function's encoding is being read.
    unsigned enclosing = 0;
    // The closure whose signature is being read: its parameters are its
    // own.
    const node *closure = nullptr;
    // The template-argument list being read outside a signature: where
    // its arguments stand on the scratch stack, and how many are read.  A
    // parameter there names one of them, or one of a list that follows.
    size_t building_mark = SIZE_MAX;
    size_t building_count = 0;
    // The argument list that ends the type of a conversion in an
    // expression: it stays the one a parameter names in the operands,
    // until another list opens.
    const node *open_list = nullptr;
    // A function's return type or parameters are being read: an entity
    // named in a literal there reads its parameters against the
    // function's arguments, not its own.
    bool in_signature = false;
    // A forward reference was read.
    bool forward_refs = false;
    // A parameter of a closure's signature was read: it resolves only as
    // it prints, against the arguments then in force, and may refuse the
    // symbol there.
    bool closure_params = false;
    // An argument pack was read, and a template parameter: only with
    // both may a type hold a pack that an expansion of it runs over.
    bool packs = false;
    bool params = false;
    // A node was made whose text may differ where it prints (unfixed):
    // without one every text of the symbol is fixed.
    bool unfixed = false;
};

// What a trial reading restores.
struct checkpoint {
    const char *cur;
    size_t subs;
    size_t nodes;
    const node *args;
};

// Sets a value for as long as it lives, and restores the old one.
template <class T>
class scoped_set {
public:
    scoped_set(T &where, T value) : ref(where), old(where) { ref = value; }
    ~scoped_set() { ref = old; }
    scoped_set(const scoped_set &) = delete;
    scoped_set &operator=(const scoped_set &) = delete;

private:
    T &ref;
    T old;
};

// <operator-name> rows: code, the text of the name or the operator, and
// its arity in an expression.
struct operator_row {
    char code[3];
    const char *text;
    unsigned char arity;
};

const operator_row *find_operator(char c0, char c1);

// The shapes of expressions: how each prints its operands.
enum expr_shape : uint8_t {
    X_CALL,          // "(" a [", " items] ")()"
    X_CONVERSION,    // "operator " a "(" b or items ")"
    X_INIT_LIST,     // [a] "{" items "}"
    X_NEW,           // text ["(" items ")"] a [c]
    X_PREFIX_CALL,   // text a ")": delete, ++, --, typeid, throw, noexcept, sizeof of a type
    X_CAST,          // text a ">(" b ")"
    X_MEMBER,        // a text b
    X_PACK,          // "(" a ")..."
    X_FOLD,          // text "(" ... ")"
    X_WORD,          // text
    X_OPERATOR,      // text "(" items joined by "," ")"
    X_LITERAL_OP,    // text "(" items joined by "," ")"
    X_FUNCTION_PARAM,// the cv words, ["__scope" n] "__param" ... or "this"
    X_VENDOR,        // text "(" items ")"
    X_SIZEOF_PACK,   // "sizeof...(" items or a ")"
    X_GLOBAL,        // "::" a
    X_DESIGNATED,    // the designators items, "=", a
    X_EXPANDED,      // a "..."
};

// The text of a floating-point literal's value in the format of the row
// format_index, into out of size bytes; false when the digits are not
// that format's (out may be null to check them only).
bool print_float_text(unsigned format_index, const char *p, uint32_t n, char *out, size_t size);

// Fixed words shared by every thread.
extern const node std_word;
// Whether a name is std, and whether it is one of the inline namespaces
// of std's implementations (__cxx11, __1), which the short forms leave
// out of std's names (std::__cxx11::list, std::filesystem::__cxx11::path).
bool is_std(const node *n);
bool is_inline_std(const node *n);
// The shape of a word: plain, and nothing before its name.
extern const node_shape plain_shape;
// The builtin void's node (<builtin-type> v), which every thread shares.
extern const node *const void_type;

// The kinds whose shape is more than plain without packs and forward
// references: the declarators, qualifiers and what may stand for them.
constexpr uint64_t kind_bit(kind k) { return uint64_t(1) << (unsigned)k; }
constexpr uint64_t shaped_kinds = kind_bit(kind::qualified) | kind_bit(kind::declarator) |
                                  kind_bit(kind::function) | kind_bit(kind::array) | kind_bit(kind::member) |
                                  kind_bit(kind::vendor) | kind_bit(kind::param) | kind_bit(kind::suffixed);
// The kinds whose text is not the same wherever they print (see
// text_fixity), and the expressions of a pack, which are not either.
constexpr uint64_t unfixed_kinds = kind_bit(kind::param) | kind_bit(kind::pack) | kind_bit(kind::expansion) |
                                   kind_bit(kind::closure) | kind_bit(kind::param_decl) | kind_bit(kind::vendor) |
                                   kind_bit(kind::requires_);
// The kinds that may stand for another type where they print: a
// template parameter, an expansion, a pack.
constexpr uint64_t stand_in_kinds = kind_bit(kind::param) | kind_bit(kind::expansion) | kind_bit(kind::pack);
constexpr bool is_pack_expression(uint8_t shape) { return shape == X_PACK || shape == X_EXPANDED || shape == X_SIZEOF_PACK; }

// The declarator form of a type as its printing sees it.
enum form_t : uint8_t { FORM_PLAIN, FORM_POINTER, FORM_REFERENCE, FORM_FUNCTION };

// What an unqualified name is: functions of these kinds take no return
// type.
enum name_role : uint8_t { ROLE_ORDINARY, ROLE_STRUCTOR, ROLE_CONVERSION };

// ---------------------------------------------------------------------
// The engine: the parser and the printer of one thread.

struct engine {
    explicit engine(dem_fatal_func hook) : fatal(hook) {}

    dem_fatal_func fatal;
    // The arena or a stack took a chunk or heap during the call: after it
    // they are trimmed, and held counted again.
    bool grew = false;
    // Heap bytes the arena and the stacks keep after the last call.
    uint64_t held = 0;
    arena nodes{grew};
    node_stack subs{grew};    // substitution candidates
    node_stack scratch{grew}; // the items of lists being read
    node_stack in_force{grew}; // the printer's stack of argument lists
    pointer_stack<node> forwards{grew}; // parameters naming a list to come
    parse_state st;
    dem_stack_budget stack;
    bool no_return_type = false;
    bool no_params = false;
    // The standard library's names in their short forms.
    bool simplify = false;

    DEM_ERROR run(const char *input, bool whole_symbol, text_writer &out);
    void after_call();

    // The checked cursor: the byte at cur + k, or NUL past the end.  The
    // cursor never passes the NUL, so the byte at it needs no check.
    char peek() const { return *st.cur; }
    char peek(size_t k) const
    {
        return (size_t)(st.end - st.cur) > k ? st.cur[k] : '\0';
    }
    bool at_end() const { return st.cur == st.end; }
    bool eat(char c)
    {
        if (peek() != c)
            return false;
        ++st.cur;
        return true;
    }
    bool eat2(const char *two)
    {
        if (peek() != two[0] || peek(1) != two[1])
            return false;
        st.cur += 2;
        return true;
    }
    checkpoint save() const { return {st.cur, subs.size(), st.nodes, st.args}; }
    void restore(const checkpoint &c)
    {
        st.cur = c.cur;
        subs.resize_down(c.subs);
        st.nodes = c.nodes;
        st.args = c.args;
    }
    std::nullptr_t syntax_error()
    {
        if (st.error == DEM_NO_ERROR)
            st.error = DEM_SYNTAX_ERROR;
        return nullptr;
    }
    std::nullptr_t too_hard()
    {
        st.error = DEM_TOO_HARD;
        return nullptr;
    }
    // The scheme's fatal error: the hook, which does not return; or, with
    // no hook (a run on the caller's scratch), the message kept and the
    // symbol refused as the parse unwinds.
    void fail(const char *message);
    const char *fatal_message = nullptr;

    // Nodes.
    node *make(kind k)
    {
        if (++st.nodes > st.max_nodes)
            return too_hard();
        void *p = nodes.take(sizeof(node));
        if (!p)
            return too_hard();
        node *n = new (p) node();
        n->k = k;
        if (unfixed_kinds & kind_bit(k))
            st.unfixed = true;
        return n;
    }
    node *make_word(const char *text, size_t len)
    {
        node *n = make(kind::word);
        if (n) {
            n->text = text;
            n->len = (uint32_t)len;
        }
        return n;
    }
    node *make_word(const char *text) { return make_word(text, std::strlen(text)); }
    // n, a new substitution candidate.
    void add_candidate(const node *n)
    {
        if (subs.size() == max_candidates) {
            fail("maximum number of types exceeded");
            return;
        }
        subs.push(n);
    }
    // n, named again by a substitution or a template parameter: it may
    // print its first text again (words may be shared by threads).
    const node *name_again(const node *n)
    {
        if (n->k != kind::word)
            n->named_again = 1;
        return n;
    }
    // n, made a substitution candidate unless it is null.
    const node *as_candidate(const node *n)
    {
        if (n)
            add_candidate(n);
        return n;
    }
    // A node of kind k holding the items of the scratch stack from mark
    // on.
    node *make_list(kind k, size_t mark)
    {
        node *l = make(k);
        if (l)
            l->items = take_items(mark, l->n);
        return l;
    }
    // name with its template-argument list args; null when either is.
    node *template_id(const node *name, const node *args)
    {
        if (!name || !args)
            return nullptr;
        node *t = make(kind::template_id);
        if (t) {
            t->a = name;
            t->b = args;
        }
        return t;
    }
    // The items of the scratch stack from mark on, into the arena.
    const node *const *take_items(size_t mark, uint32_t &count)
    {
        count = (uint32_t)(scratch.size() - mark);
        const node **items = static_cast<const node **>(nodes.take(count * sizeof(const node *) + 1));
        // The caller's scratch may run out.
        if (!items) {
            scratch.resize_down(mark);
            count = 0;
            too_hard();
            return nullptr;
        }
        for (uint32_t i = 0; i < count; ++i)
            items[i] = scratch[mark + i];
        scratch.resize_down(mark);
        return items;
    }

    // Guards the depth of a recursive production.
    class depth_guard {
    public:
        explicit depth_guard(engine &e) : eng(e)
        {
            ok = ++eng.st.depth <= max_depth && !eng.stack.exceeded((uintptr_t)__builtin_frame_address(0));
            if (!ok)
                eng.too_hard();
        }
        ~depth_guard() { --eng.st.depth; }
        depth_guard(const depth_guard &) = delete;
        depth_guard &operator=(const depth_guard &) = delete;
        bool ok;

    private:
        engine &eng;
    };

    // Parsing: every parse_ member returns a node, null for an error.
    const node *parse_mangled_name();
    const node *parse_encoding(bool top_level, bool entity = false, uint8_t flags = 0);
    const node *parse_special_name();
    bool read_call_offset();
    const node *parse_name(name_role &role, bool &has_args, uint8_t &cv, uint8_t &ref);
    const node *parse_nested_name(name_role &role, bool &has_args, uint8_t &cv, uint8_t &ref);
    const node *parse_local_name(name_role &role, bool &has_args, uint8_t &cv, uint8_t &ref);
    const node *parse_unscoped_name(name_role &role);
    const node *parse_unqualified_name(const node *scope, name_role &role, const node *module);
    const node *parse_module_name(const node *module);
    const node *parse_template_param_decl(size_t list_mark);
    const node *parse_requires_clause();
    const node *parse_source_name();
    // Its body, read where a nested name's components are (most of a
    // symbol's names) with no call.
    const node *read_source_name();
    // A source name and its ABI tags, read where an unscoped or nested
    // name's components are with no call.
    const node *read_tagged_source_name();
    const node *parse_operator_name(name_role &role);
    const node *parse_ctor_dtor_name(const node *scope);
    const node *parse_abi_tags(const node *name);
    const node *parse_unnamed_type_name();
    const node *parse_substitution();
    const node *parse_template_args();
    const node *parse_template_arg();
    const node *parse_template_param();
    bool read_template_arg_items(node *x);
    const node *free_param(const node *p);
    const node *free_twin(const node *t);
    bool resolve_forwards(size_t mark, const node *list);
    const node *parse_type();
    const node *parse_builtin_type();
    const node *parse_qualified_type();
    const node *qualified(const node *t, uint8_t cv);
    const node *parse_function_type(uint8_t cv);
    bool read_bare_function_type();
    const node *parse_array_type();
    const node *parse_pointer_to_member_type();
    const node *parse_vendor_type();
    const node *parse_decltype();
    const node *parse_expr_primary();
    const node *parse_expression();
    bool read_list(char terminator, bool braced, size_t &count, const node *const *&items);
    const node *parse_list_element(bool braced);
    const node *parse_function_param();
    const node *parse_unresolved_name();
    const node *parse_base_unresolved_name();
    const node *parse_unresolved_type();
    const node *parse_simple_id();
    node *make_expression(expr_shape shape, const char *text);
    void print_expression(const node *n);
    bool print_expanded(const node *pattern);
    bool read_number(uint64_t &value, bool &negative);
    bool read_seq_id(uint64_t &value, uint64_t most);
    bool skip_discriminator();

    // Printing.
    text_writer *w = nullptr;
    // The join pending before the next byte printed, and the element of
    // the pack being expanded.
    enum join_t : uint8_t { JOIN_NONE, JOIN_RULE, JOIN_CV };
    uint8_t join = JOIN_NONE;
    int pack_index = -1;
    // The symbol's own encoding: its parameters go only without no_params.
    const node *top_encoding = nullptr;
    // Bytes go into the writer where they are printed, with no call; a
    // pending join, the rarer case, takes one.
    __attribute__((always_inline)) void out(const char *s, size_t n)
    {
        if (n == 0)
            return;
        if (join != JOIN_NONE)
            out_join(s[0]);
        w->put(s, n);
    }
    // A literal's length is known where it is written.
    template <size_t N>
    void out(const char (&s)[N])
    {
        out(s, N - 1);
    }
    void out_text(const char *s) { out(s, std::strlen(s)); }
    // Every byte of the printer goes through out, the pending join first.
    __attribute__((noinline)) void out_join(char next)
    {
        // A blank decided at the first byte of a text being kept makes
        // it depend on the byte before it.
        if (w->length() == kept_start)
            kept_joined = true;
        if (join == JOIN_CV && next == '(')
            w->put(' ');
        else
            w->space_before(next);
        join = JOIN_NONE;
    }
    __attribute__((always_inline)) void print(const node *n)
    {
        // A plain word, the commonest node, holds nothing to guard (nor,
        // unless parts are marked, anything to mark): its bytes go out
        // where it is printed, with no call; every other node takes one.
        if (n && n->k == kind::word && !n->a && !rec)
            out(n->text, n->len);
        else
            print_guarded(n);
    }

    // Marking the parts as they print (tarvix_parse); null when no one
    // asks.
    parts_recorder *rec = nullptr;
    // The name of the entity the symbol names, until it prints; the
    // encoding whose parameters and the special name whose words are the
    // entity's own.
    const node *entity_name = nullptr;
    const node *entity_enc = nullptr;
    const node *entity_special = nullptr;
    // A name being printed whose parts are those of the name printing it
    // (a component of a nested name), until it prints.
    const node *component = nullptr;
    // The item of a list being marked (print_items), and its mark: a pack
    // in the item's place marks each of its elements as the item instead.
    const node *item_node = nullptr;
    size_t item_mark = no_mark;
    // How the elements of a pack in an item's place are marked: as the
    // item (part), or not at all (no_part).
    struct element_marks {
        int part;
        bool own;
    };
    // How the elements of a pack printed for t are marked: as the item
    // when t is the item being marked, whose own mark goes; else not.
    element_marks take_item(const node *t);
    // An expansion's elements, joined by ", ".
    void print_expansion(const node *t);
    // A name being printed: where it began, the marks of its scope, base
    // name and template arguments, its base name's node, and whether it
    // is the entity's.
    struct name_frame {
        size_t start;
        size_t scope;
        size_t name;
        size_t args;
        const node *base;
        bool entity;
    };
    name_frame *frame = nullptr;
    // The name inside the ABI tags of the base name being printed: the
    // base name ends with it.
    const node *tagged_base = nullptr;
    class name_scope;
    void find_entity(bool whole_symbol);
    void print_word(const node *n);
    bool names_a_type(const node *n) const;
    // A component of the name of the frame in force; base: its last, the
    // base name so far.
    void print_component(const node *c, bool base)
    {
        if (!rec)
            print(c);
        else if (c && (!base || !frame) && c->k == kind::word && !c->a && c != tagged_base)
            // A plain word that is no base name: nothing to mark.
            out(c->text, c->len);
        else
            mark_component(c, base);
    }
    void mark_component(const node *c, bool base);
    // "::" and a component after the first: a plain word, when no join
    // is pending and no parts are marked, in the same write.
    void print_scoped(const node *c, bool base)
    {
        if (!rec && join == JOIN_NONE && c->k == kind::word && !c->a && c->len) {
            w->put("::", 2, c->text, c->len);
            return;
        }
        out("::");
        print_component(c, base);
    }
    // The next component is the base name of the frame in force.
    void open_base_name();
    // A short form's "std::", prefix and stem; those two the base name of
    // t, the name in the frame in force.
    void print_short_name(const node *t, const char *prefix, size_t prefix_len, const char *stem, size_t stem_len);
    void print_entity(const node *n);
    void finish_frame(const name_frame &f);
    size_t open_mark(tarvix_part part, bool own) { return rec->open(part, w->length(), own); }
    void close_mark(size_t m) { rec->close(m, w->length()); }
    void print_guarded(const node *n);
    // Texts printed once are kept to print again (printed_text): only
    // when no parts are marked and no forward reference was read (a first
    // pass that only counts keeps them too for a closure's parameters).
    bool reprint = false;
    // The start of the text being kept, and whether a blank was decided
    // there.
    size_t kept_start = SIZE_MAX;
    bool kept_joined = false;
    // The deepest level of the printer's depth reached in the text being
    // kept.
    unsigned depth_peak = 0;
    bool reprinted(const node *n);
    void begin_keeping(const node *n);
    void end_keeping(const node *n);
    bool has_fixed_text(const node *n, unsigned depth) const;
    void print_node(const node *n);
    void print_decl_name(const node *const *decls, uint32_t index);
    void print_decls(const node *const *decls, uint32_t count);
    void print_nested(const node *n);
    void print_name(const node *n);
    void print_framed_name(const node *n);
    node_stack chain{grew}; // the components of a nested name being printed
    void print_type(const node *t);
    bool marks_only(const node *t) const;
    void print_base(const node *t);
    void print_prefix(const node *t, char collapse);
    void print_suffix(const node *t);
    // Items joined by ", "; each marked as a part when part is one (and
    // parts are marked).
    static constexpr int no_part = -1;
    void print_items(const node *const *items, uint32_t count, int part = no_part, bool own = false);
    void print_pack(const node *pack, uint32_t count, int part = no_part, bool own = false);
    void print_params(const node *const *items, uint32_t count, bool own = false);
    // Whether a list's text is void alone, as a parameter list of it is
    // none: one item that prints void, and empty packs.  The builtin (the
    // commonest) and every other word are told here, what may stand for
    // another type and longer lists are followed out of line.
    bool is_lone_void(const node *const *items, uint32_t count) const
    {
        if (count != 1)
            return count > 1 && is_void_among_empty(items, count);
        const node *t = items[0];
        if (t == void_type)
            return true;
        if (t->k == kind::word)
            return is_void_word(t);
        return (kind_bit(t->k) & stand_in_kinds) && text_of_item(t) == ITEM_VOID;
    }
    static bool is_void_word(const node *t)
    {
        return !t->a && t->len == 4 && std::memcmp(t->text, "void", 4) == 0;
    }
    enum item_text { ITEM_VOID, ITEM_NOTHING, ITEM_OTHER };
    item_text text_of_item(const node *t) const;
    static bool may_print_nothing(const node *t) { return t->k == kind::param || t->k == kind::expansion; }
    bool is_void_among_empty(const node *const *items, uint32_t count) const;
    // The mark of the list, or no_mark.
    size_t print_args(const node *list, bool own = false);
    size_t print_args(const node *const *items, uint32_t count, bool own = false);
    // The short forms of the standard library's names (simplify.cpp).
    bool print_short_form(const node *t);
    bool is_default_arg(uint8_t kind, const node *arg, const node *list) const;
    bool same_node(const node *x, const node *y, unsigned &budget) const;
    void print_encoding(const node *e, bool top_level, bool entity);
    // A function's qualifiers, most often none; all: the mark of the
    // qualifiers, opened at the first.
    void print_function_qualifiers(uint8_t cv, uint8_t ref, bool own, size_t &all)
    {
        if (cv | ref)
            print_qualifier_words(cv, ref, own, all);
    }
    void print_qualifier_words(uint8_t cv, uint8_t ref, bool own, size_t &all);
    void print_cv_beyond(uint8_t cv, uint8_t have);
    // A qualifier, after a blank when the rule wants one; its mark, and
    // all: the mark of the qualifiers, opened at the first.
    size_t begin_qualifier(bool own, size_t &all)
    {
        join = JOIN_RULE;
        return rec ? open_qualifier(own, all) : no_mark;
    }
    void end_qualifier(size_t mark, size_t &all)
    {
        if (rec) {
            close_mark(mark);
            close_mark(all);
        }
    }
    size_t open_qualifier(bool own, size_t &all);
    void print_number(uint64_t v);
    void print_literal_value(const node *n);
    void print_float(unsigned format, const char *digits, uint32_t len);
    const node *resolve(const node *t, const node **via = nullptr) const;
    bool leads_with_forward(const node *t) const;
    void print_root(const node *root, bool whole_symbol, text_writer &out);
    void print_forward(const node *f);
    const node *naming_closure(const node *t) const;
    const node *list_in_force() const;
    form_t form(const node *t) const { return (form_t)shape_of(t).form; }
    bool is_array(const node *t) const { return shape_of(t).is_array; }
    bool from_param(const node *t) const { return shape_of(t).from_param; }
    uint8_t leading_cv(const node *t) const { return shape_of(t).lead; }
    uint8_t trailing_cv(const node *t) const { return shape_of(t).trail; }
    // What the printer derives of a type: computed once per node for the
    // context in force (the argument lists, the pack element, the closures
    // being named), so that each is linear however deep the types nest.
    const node_shape &shape_of(const node *t) const
    {
        // Words are shared by threads, and plain; so is every other name
        // of a symbol with no pack and no forward reference.
        if (t->k == kind::word || (!(shaped_kinds & kind_bit(t->k)) && !may_expand() && !st.forward_refs))
            return plain_shape;
        if (t->shape_gen == context)
            return t->shape;
        return derive_shape(t);
    }
    const node_shape &derive_shape(const node *t) const;
    // Whether a type of this symbol may hold a pack to expand.
    bool may_expand() const { return st.packs && st.params; }
    // The printer's context: its number changes with every argument list
    // pushed or popped, pack element and closure being named.
    uint32_t context = 1;
    mutable unsigned shape_depth = 0;
    void push_list(const node *list)
    {
        in_force.push(list);
        ++context;
    }
    void pop_list()
    {
        // On the caller's scratch a push may have been dropped.
        if (in_force.size())
            in_force.resize_down(in_force.size() - 1);
        ++context;
    }
    void set_pack_index(int i)
    {
        pack_index = i;
        ++context;
    }
    // One level deeper: false, the print stopped, when the text is full,
    // the print failed or the depth or the stack budget is spent.
    bool descend();
    bool enter(const node *t);
    void leave(const node *t);
    unsigned print_depth = 0;
    bool print_error = false;
    // Arguments of forward references being printed: one holds no forward
    // reference of its own.
    unsigned inside_forward = 0;
};

} // namespace itanium

#endif
