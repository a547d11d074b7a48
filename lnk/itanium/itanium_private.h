// Shared by the files of the Itanium engine: its bounds, the
// node and its kinds, the arena the nodes live in, the parser's state and
// the engine that parses and prints.
#ifndef TARVIX_ITANIUM_PRIVATE_H
#define TARVIX_ITANIUM_PRIVATE_H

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
// Template parameters one closure may declare.
constexpr unsigned max_declared_params = 256;
// A seq-id's value stops growing here: past every candidate a symbol can
// make, so that no digit string overflows it.
constexpr uint64_t max_seq_id = uint64_t(1) << 40;
// The scheme's table of substitution candidates holds 16,384; a symbol
// that makes one more ends with the fatal error the scheme defines for a
// full table.
constexpr size_t max_candidates = 16384;
// The capacity of each of its pointer stacks an engine keeps after a call.
constexpr size_t max_kept_stack = size_t(12) << 10;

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
    X(special)     /* text a; flags 1: a reference temporary's n, 2: a parameter's scope */      \
    X(vtable_in)   /* "construction vtable for " b "-in-" a */                                     \
    X(clone)       /* a text */                                                                    \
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
    uint8_t form;      // form_t
    bool is_array;
    bool from_param;   // a template argument put in for its parameter
    char first;        // the first byte of its declarator text before the name
    uint8_t lead;      // the cv bits a plain type's text begins with
    uint8_t trail;     // the cv bits its declarator text ends with
    uint32_t pack;     // the size + 1 of the pack an expansion of it runs over, or 0
    bool forward_lead; // its text begins with a forward reference's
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
    const node *a = nullptr;
    const node *b = nullptr;
    const node *c = nullptr;
    const node *const *items = nullptr;
    // Its shape for the printer's context numbered shape_gen (0: none).
    mutable uint32_t shape_gen = 0;
    mutable node_shape shape = {};
    mutable bool shaping = false; // its shape is being derived
};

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
// nothing from the heap.

class arena {
public:
    arena() = default;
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
        void *p = next;
        next += bytes;
        return p;
    }
    // Empty again; the chunks stay, but for those past max_kept_arena.
    void reset();
    size_t held() const { return held_bytes; }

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
    pointer_stack() = default;
    ~pointer_stack() { std::free(data); }
    pointer_stack(const pointer_stack &) = delete;
    pointer_stack &operator=(const pointer_stack &) = delete;
    void push(T *p)
    {
        if (used == cap)
            grow();
        data[used++] = p;
    }
    T *operator[](size_t i) const { return data[i]; }
    size_t size() const { return used; }
    void resize_down(size_t n) { used = n; }
    size_t held() const { return cap * sizeof(T *); }
    // After a large call: the capacity past the kept bytes goes.
    void trim(size_t keep_bytes)
    {
        if (held() <= keep_bytes)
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
    void grow()
    {
        const size_t n = cap ? cap * 2 : 64;
        void *p = std::realloc(data, n * sizeof(T *));
        if (!p)
            throw std::bad_alloc();
        data = static_cast<T **>(p);
        cap = n;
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
// The shape of a word: plain, and nothing before its name.
extern const node_shape plain_shape;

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
    arena nodes;
    node_stack subs;    // substitution candidates
    node_stack scratch; // the items of lists being read
    node_stack in_force; // the printer's stack of argument lists
    pointer_stack<node> forwards; // parameters naming a list to come
    parse_state st;
    dem_stack_budget stack;
    bool no_return_type = false;
    bool no_params = false;

    DEM_ERROR run(const char *input, bool whole_symbol, text_writer &out);
    void after_call();

    // The checked cursor: the byte at cur + k, or NUL past the end.
    char peek(size_t k = 0) const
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
    [[noreturn]] void fail(const char *message);

    // Nodes.
    node *make(kind k)
    {
        if (++st.nodes > st.max_nodes)
            return too_hard();
        node *n = new (nodes.take(sizeof(node))) node();
        n->k = k;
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
        if (subs.size() == max_candidates)
            fail("maximum number of types exceeded");
        subs.push(n);
    }
    // n, made a substitution candidate unless it is null.
    const node *as_candidate(const node *n)
    {
        if (n)
            add_candidate(n);
        return n;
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
    const node *const *take_items(size_t mark, uint32_t &count);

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
    const node *parse_operator_name(name_role &role);
    const node *parse_ctor_dtor_name(const node *scope);
    const node *parse_abi_tags(const node *name);
    const node *parse_unnamed_type_name();
    const node *parse_substitution();
    const node *parse_template_args();
    const node *parse_template_arg();
    const node *parse_template_param();
    const node *free_param(const node *p);
    bool resolve_forwards(size_t mark, const node *list);
    const node *parse_type();
    const node *parse_builtin_type();
    const node *parse_qualified_type();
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
    bool read_number(uint64_t &value, bool &negative);
    bool read_seq_id(uint64_t &value);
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
    void out(const char *s, size_t n)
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
    void out_join(char next);
    void print(const node *n)
    {
        // A plain word, the commonest node, holds nothing to guard.
        if (n && n->k == kind::word && !n->a)
            out(n->text, n->len);
        else
            print_guarded(n);
    }
    void print_guarded(const node *n);
    void print_node(const node *n);
    void print_decl_name(const node *const *decls, uint32_t index);
    void print_decls(const node *const *decls, uint32_t count);
    void print_nested(const node *n);
    node_stack chain; // the components of a nested name being printed
    void print_type(const node *t);
    void print_base(const node *t);
    void print_prefix(const node *t, char collapse);
    void print_suffix(const node *t);
    void print_items(const node *const *items, uint32_t count, const char *sep);
    void print_params(const node *const *items, uint32_t count);
    void print_args(const node *list);
    void print_encoding(const node *e, bool top_level, bool entity);
    void print_function_qualifiers(uint8_t cv, uint8_t ref);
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
        // Words are shared by threads, and plain.
        if (t->k == kind::word)
            return plain_shape;
        if (t->shape_gen == context)
            return t->shape;
        return derive_shape(t);
    }
    const node_shape &derive_shape(const node *t) const;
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
