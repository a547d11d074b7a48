// The cfront demangler.  The parser reads a symbol through a character
// cursor with a stack of saved cursors and builds plain records in the
// caller's arena; the printer renders them.  Every buffer has a bound:
// the parser refuses input that would pass one, and every printed piece
// is kept to one limit, so a text that passes it keeps its exact first
// bytes and the print says -1.
#include "dem_lib_cfront.h"

#include "dem_cursor.h"
#include "dem_spacing.h"
#include "lcstring.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// ---------------------------------------------------------------------
// Characters

// c is one of the codes in set; NUL never is.
bool one_of(char c, const char *set) { return c && std::strchr(set, c); }

// ---------------------------------------------------------------------
// File-level state, set up by every parse.

dem_fatal_func _fatal = __dem_default_fatal_func;

// The cursor: cc is the current character, base points at the next one,
// baselen counts the characters still left in the segment.
char cc;
const char *base = "";
int baselen;

// Saved cursors; sp is -1 when none is saved.
const char *stackp[CF_STACK_SIZE];
int stackl[CF_STACK_SIZE];
char stackc[CF_STACK_SIZE];
int sp = -1;

char *spbase;  // next free byte of the arena
char *spend;   // the arena's end
int waserror;  // a sub-parse failed
int depth;     // getarg calls open
cf_arg *last_arg;

[[noreturn]] void fatal(const char *message)
{
    _fatal(message);
    // A hook must not return; if one does, nothing sane can follow.
    std::abort();
}

// Marks the parse failed; returns none for the caller to pass up.
std::nullptr_t reject()
{
    waserror = 1;
    return nullptr;
}

// ---------------------------------------------------------------------
// Cursor

// Moves to the next character.  A segment yields its characters, then
// zeros; a NUL inside it ends it too, and nothing past the NUL is read.
// baselen stops at -2, so -1 after a read means the segment was used up
// exactly.
void advance()
{
    if (baselen > 0 && *base) {
        cc = *base++;
        --baselen;
    } else {
        cc = 0;
        if (baselen <= 0 && baselen > -2)
            --baselen;
    }
}

// The character i places after cc, or 0 past the segment's end.
char peek(int i)
{
    if (!cc)
        return 0;
    for (int k = 0; k < i; ++k)
        if (k >= baselen || !base[k])
            return 0;
    return i ? base[i - 1] : cc;
}

// Where cc was read from (the end of the text once cc is 0).
const char *here() { return cc ? base - 1 : base; }

void push(const char *text, int len)
{
    if (!text || !*text || len < 1)
        fatal("bad argument to push()");
    if (sp + 1 >= CF_STACK_SIZE)
        fatal("overflow of stack in push()");
    ++sp;
    stackp[sp] = base;
    stackl[sp] = baselen;
    stackc[sp] = cc;
    cc = text[0];
    base = text + 1;
    baselen = len - 1;
}

void pop()
{
    if (sp < 0)
        fatal("bad argument to pop()");
    base = stackp[sp];
    baselen = stackl[sp];
    cc = stackc[sp];
    --sp;
}

// ---------------------------------------------------------------------
// Arena

// n bytes at the next multiple of 8, or none (and the parse fails) when
// the arena has no room left.
void *gs(size_t n)
{
    if (n == 0)
        fatal("bad argument to gs()");
    uintptr_t at = ((uintptr_t)spbase + 7) & ~(uintptr_t)7;
    uintptr_t end = (uintptr_t)spend;
    if (at > end || n > end - at)
        return reject();
    spbase = (char *)(at + n);
    return (void *)at;
}

// The n bytes at s and a NUL, in the arena.
char *copy(const char *s, size_t n)
{
    if (!s || n == 0)
        fatal("bad argument to copy()");
    char *t = (char *)gs(n + 1);
    if (!t)
        return nullptr;
    std::memcpy(t, s, n);
    t[n] = '\0';
    return t;
}

char *copy(const char *s)
{
    if (!s)
        fatal("bad argument to copy()");
    return copy(s, std::strlen(s));
}

cf_arg *arg_copy(const cf_arg *a)
{
    if (!a)
        fatal("bad argument to arg_copy()");
    cf_arg *r = (cf_arg *)gs(sizeof *r);
    if (!r)
        return nullptr;
    *r = *a;
    r->next = nullptr;
    return r;
}

// ---------------------------------------------------------------------
// Printed text

// The limit every piece of one print shares, and whether any piece lost
// bytes at it.
struct cf_bound {
    size_t limit;
    bool cut;
};

// A piece of printed text, never longer than its bound's limit.  Since
// every piece ends up whole in the final text, a piece that loses bytes
// means the final text is longer than the limit too, and the pieces still
// hold the final text's first limit bytes.
class cf_text {
public:
    explicit cf_text(cf_bound &b) : bound(b) {}

    cf_bound &bound;

    void add(const char *s, size_t n)
    {
        size_t room = bound.limit - s_.length;
        if (n > room) {
            n = room;
            bound.cut = true;
        }
        if (n)
            s_.append_bytes(s, (unsigned)n);
    }
    void add(const char *s) { add(s, std::strlen(s)); }
    void add(char c) { add(&c, 1); }
    void add(const cf_text &t) { add(t.c_str(), t.size()); }

    void front(const char *s)
    {
        size_t n = std::strlen(s);
        if (n > bound.limit)
            n = bound.limit;
        s_.prepend_bytes(s, (unsigned)n);
        if (s_.length > bound.limit) {
            s_.length = (uint32_t)bound.limit;
            s_.text[s_.length] = '\0';
            bound.cut = true;
        }
    }
    void front(const cf_text &t) { front(t.c_str()); }

    void clear() { s_.clear(); }
    const char *c_str() const { return s_.text; }
    size_t size() const { return s_.length; }
    bool empty() const { return s_.length == 0; }
    bool full() const { return s_.length >= bound.limit; }
    char first() const { return s_.text[0]; }
    char last() const { return s_.last(); }

private:
    __lcstring_var<64> s_;
};

void __dem_printcl(const cf_class *c, cf_text &out);
void __dem_printarglist(const cf_arg *a, cf_text &out);
void __dem_printarg(const cf_arg *a, cf_text &out);
void __dem_printfunc(const cf_name *p, cf_text &out);

// Appends the text print makes of x.  Every such piece is non-empty, so
// when out is already full it cannot show and only counts as cut.
template <class T>
void add_piece(cf_text &out, void (*print)(const T *, cf_text &), const T *x)
{
    if (out.full()) {
        out.bound.cut = true;
        return;
    }
    cf_text piece(out.bound);
    print(x, piece);
    out.add(piece);
}

// ---------------------------------------------------------------------
// Parser

cf_arg *getarglist();
cf_class *getclass();

// <count> ::= <digit> [<digit> [<digit>]]
// -1 when no digit is there.
int getcount()
{
    if (!is_digit(cc))
        return -1;
    int n = cc - '0';
    advance();
    for (int k = 0; k < 2 && is_digit(cc); ++k) {
        n = n * 10 + (cc - '0');
        advance();
    }
    return n;
}

// <component> ::= <name char>{len}
// <name char> ::= <letter> | <digit> | _
// with the template part: <name> __pt__ <count> _ <arg>...
cf_class *getcomponent(int len)
{
    char *text = (char *)gs((size_t)len + 1);
    if (!text)
        return nullptr;
    for (int i = 0; i < len; ++i) {
        if (!is_ident_char(cc))
            return reject();
        text[i] = cc;
        advance();
    }
    text[len] = '\0';
    cf_class *c = (cf_class *)gs(sizeof *c);
    if (!c)
        return nullptr;
    *c = cf_class{text, nullptr, text, nullptr};

    const char *pt = std::strstr(text, "__pt");
    if (!pt)
        return c;
    if (pt == text || pt[4] != '_' || pt[5] != '_')
        return reject();
    c->name = copy(text, (size_t)(pt - text));
    if (!c->name)
        return nullptr;
    const char *q = pt + 6;
    if (!is_digit(*q))
        return reject();
    int v = *q++ - '0';
    for (int k = 0; k < 2 && is_digit(*q); ++k)
        v = v * 10 + (*q++ - '0');
    // The "_" counts in v; at least one character follows it.
    if (v < 2 || *q != '_' || !q[1])
        return reject();
    push(q + 1, v - 1);
    cf_arg *list = getarglist();
    bool exact = !waserror && cc == 0 && baselen == -1;
    pop();
    if (!exact)
        return reject();
    c->template_args = list;
    return c;
}

// <class> ::= [<digit>{1,3}] Q <digit> _ <count> <component> ...
//           | <count> <component>
cf_class *getclass()
{
    if (is_digit(cc)) {
        int k = 1;
        while (k < 3 && is_digit(peek(k)))
            ++k;
        if (peek(k) == 'Q' && is_digit(peek(k + 1)) && peek(k + 2) == '_')
            while (k--)
                advance();
    }
    int n = 1;
    if (cc == 'Q') {
        advance();
        if (cc < '1' || cc > '9')
            return reject();
        n = cc - '0';
        advance();
        if (cc != '_')
            return reject();
        advance();
    }
    cf_class *head = nullptr, **tail = &head;
    for (int i = 0; i < n; ++i) {
        int len = getcount();
        if (len < 1)
            return reject();
        cf_class *c = getcomponent(len);
        if (!c)
            return nullptr;
        *tail = c;
        tail = &c->next;
    }
    return head;
}

// <chars> ::= <name char>{n}
// Appends them to t.
bool getchars(int n, cf_text &t)
{
    const char *start = here();
    for (int i = 0; i < n; ++i) {
        if (!is_ident_char(cc)) {
            reject();
            return false;
        }
        advance();
    }
    t.add(start, (size_t)n);
    return true;
}

// <value> ::= <name char>{n} | <name char>* __ <class>
// n = 0 is the value "0".  A class after "__" prints first: "A::x".
bool getvalue(int n, cf_text &t)
{
    if (n == 0) {
        t.add('0');
        return true;
    }
    const char *start = here();
    cf_text chars(t.bound);
    if (!getchars(n, chars))
        return false;
    const char *sep = std::strstr(chars.c_str(), "__");
    if (!sep) {
        t.add(chars);
        return true;
    }
    size_t before = (size_t)(sep - chars.c_str());
    int rest = n - (int)before - 2;
    if (rest < 1) {
        reject();
        return false;
    }
    push(start + before + 2, rest);
    cf_class *c = getclass();
    pop();
    if (!c)
        return false;
    cf_text cl(t.bound);
    __dem_printcl(c, cl);
    t.add(cl);
    t.add("::");
    t.add(start, before);
    return true;
}

// <short count> ::= <digit> [<digit>]; -1 when no digit stands here.
// After L a second digit counts only with a "_" behind it, which is read
// too; without one the first digit alone is the count.
int get_short_count(bool after_l)
{
    if (!is_digit(cc))
        return -1;
    int n = cc - '0';
    bool two = is_digit(peek(1)) && (!after_l || peek(2) == '_');
    advance();
    if (two) {
        n = n * 10 + (cc - '0');
        advance();
        if (after_l)
            advance();
    }
    return n;
}

// <literal> ::= L <digit> [n] <chars> | L <digit> <digit> _ [n] <chars>
//             | L M <text to a second _> <count> <value>
//             | 0 | <digit> [<digit>] <value>
char *getliteral()
{
    cf_bound bound = {CF_MAX_TEXT, false};
    cf_text t(bound);
    if (cc == 'L' && peek(1) != 'M') {
        advance();
        int n = get_short_count(true);
        if (n < 0)
            return reject();
        if (n > 0 && cc == 'n') {
            t.add('-');
            --n;
            advance();
        }
        if (!getchars(n, t))
            return nullptr;
    } else if (cc == 'L') {
        advance();
        advance();
        for (int seen = 0; seen < 2; advance()) {
            if (!cc)
                return reject();
            if (cc == '_')
                ++seen;
        }
        int n = getcount();
        if (n < 0)
            return reject();
        if (!getvalue(n, t))
            return nullptr;
    } else if (cc == '0') {
        t.add('0');
        advance();
    } else {
        int n = get_short_count(false);
        if (n < 0)
            return reject();
        if (!getvalue(n, t))
            return nullptr;
    }
    if (bound.cut)
        return reject();
    return copy(t.c_str(), t.size());
}

// Counts the getarg calls open, so nesting has a fixed limit.
struct depth_guard {
    bool ok;
    depth_guard() : ok(++depth <= CF_MAX_DEPTH) {}
    ~depth_guard() { --depth; }
};

// <arg> ::= T <digit> | N <digit> <digit>
//         | [X] <modifier>* <base> [<literal>]
// <modifier> ::= C | P | R | S | U | V | A <digit>+ _ | M <class>
// <base> ::= <class> | F <arg>* _ <arg> | G | c | d | e | f | i | l | r | s | v
// last is the index of the list's last argument read, args the list so
// far and repeat its repeat counter (both none outside a list).  None at
// the end of a list, or with waserror set on failure.
cf_arg *getarg(int last, cf_arg **args, int *repeat)
{
    if (repeat && *repeat > 0) {
        --*repeat;
        return arg_copy(last_arg);
    }
    depth_guard guard;
    if (!guard.ok)
        return reject();

    char mods[CF_MAX_MODS];
    int nmods = 0;
    int dims[CF_MAX_DIMS];
    int ndims = 0;
    cf_class *mcls[CF_MAX_MEMBER_CLASSES];
    int nmcls = 0;
    bool value = false;
    cf_arg a = {};
    for (;;) {
        char c = cc;
        if (is_digit(c) || c == 'Q') {
            a.class_chain = getclass();
            if (!a.class_chain)
                return nullptr;
            a.base = 'C';
            break;
        }
        if (one_of(c, "ACMPRSUV")) {
            if (nmods == CF_MAX_MODS)
                return reject();
            mods[nmods++] = c;
            advance();
            if (c == 'A') {
                if (!is_digit(cc))
                    return reject();
                long b = 0;
                for (; is_digit(cc); advance())
                    if ((b = b * 10 + (cc - '0')) > INT_MAX)
                        return reject();
                if (cc != '_' || ndims == CF_MAX_DIMS)
                    return reject();
                advance();
                dims[ndims++] = (int)b;
            } else if (c == 'M') {
                if (nmcls == CF_MAX_MEMBER_CLASSES)
                    return reject();
                if (!(mcls[nmcls++] = getclass()))
                    return nullptr;
            }
            continue;
        }
        if (c == 'F') {
            advance();
            a.func_args = getarglist();
            if (waserror)
                return nullptr;
            if (cc != '_')
                return reject();
            advance();
            a.func_ret = getarg(-1, nullptr, nullptr);
            if (!a.func_ret)
                return reject();
            a.base = 'F';
            break;
        }
        if (one_of(c, "Gcdefilrsv")) {
            a.base = c;
            advance();
            break;
        }
        if (c == 'X') {
            value = true;
            advance();
            continue;
        }
        if (c == 'T' || c == 'N') {
            advance();
            int k = 1;
            if (c == 'N') {
                if (!is_digit(cc))
                    return reject();
                k = cc - '0';
                advance();
            }
            int d = cc - '0';
            if (!is_digit(cc) || k < 1 || d < 1 || !args || d > last + 1)
                return reject();
            advance();
            *repeat = k - 1;
            return last_arg = arg_copy(args[d - 1]);
        }
        // Any other character ends the list.
        return nullptr;
    }

    if (value && !(a.literal = getliteral()))
        return nullptr;
    if (nmods && !(a.mods = copy(mods, (size_t)nmods)))
        return nullptr;
    if (ndims) {
        if (!(a.dims = (int *)gs(ndims * sizeof(int))))
            return nullptr;
        std::memcpy(a.dims, dims, ndims * sizeof(int));
    }
    if (nmcls) {
        if (!(a.member_classes = (cf_class **)gs((nmcls + 1) * sizeof(cf_class *))))
            return nullptr;
        std::memcpy(a.member_classes, mcls, nmcls * sizeof(cf_class *));
        a.member_classes[nmcls] = nullptr;
    }
    cf_arg *r = (cf_arg *)gs(sizeof *r);
    if (!r)
        return nullptr;
    *r = a;
    return last_arg = r;
}

// <arg-list> ::= <arg>*
// The head of the list, or none (an empty list, or waserror set).
cf_arg *getarglist()
{
    cf_arg *args[CF_MAX_ARGS];
    int last = -1;
    int repeat = 0;
    cf_arg *head = nullptr, **tail = &head;
    while (cf_arg *a = getarg(last, args, &repeat)) {
        if (last + 1 == CF_MAX_ARGS)
            return reject();
        args[++last] = a;
        *tail = a;
        tail = &a->next;
    }
    return waserror ? nullptr : head;
}

// Sets the kind from what the parse found: sc first, then level, then
// the absence of args, then the absence of a conversion target.
void classify(cf_name *p)
{
    switch (p->sc) {
    case 'C': p->kind = CF_CMFUNC; return;
    case 'S': p->kind = CF_SMFUNC; return;
    case 'b': p->kind = CF_PTBL; return;
    case 'd': p->kind = CF_STD; return;
    case 'i': p->kind = CF_STI; return;
    case 0: break;
    default: fatal("bad type set for p->sc");
    }
    if (p->level != -1)
        p->kind = CF_LOCAL;
    else if (!p->args) {
        if (!p->name && !p->qualifier)
            fatal("cannot characterize type of input");
        if (!p->name)
            p->kind = p->qualifier->template_args ? CF_TCLASS : CF_CLASS;
        else if (!p->qualifier)
            p->kind = CF_DATA;
        else if (!std::strcmp(p->name, "__vtbl"))
            p->kind = CF_VTBL;
        else
            p->kind = CF_MDATA;
    } else if (!p->conv_target) {
        if (!p->qualifier)
            p->kind = CF_FUNC;
        else if (!std::strcmp(p->name, "__ct"))
            p->kind = CF_CTOR;
        else if (!std::strcmp(p->name, "__dt"))
            p->kind = CF_DTOR;
        else
            p->kind = CF_MFUNC;
    } else
        p->kind = CF_CONV;
}

// Static initialisation, destruction and virtual-table-pointer tables:
// the name is cut after the first of these found, searched in this order,
// keeping all but the last "_".
const char *const file_suffixes[] = {"_cc_", "_c_", "_C_", "_cxx_", "_h_"};

struct static_prefix {
    const char *text;
    size_t length;
};

const static_prefix static_prefixes[] = {
    {"__sti__", 7},
    {"__std__", 7},
    {"__ptbl_vec__", 12},
};

// <static> ::= __sti__ <file> | __std__ <file> | __ptbl_vec__ <file>
// 1 when s is none of them.
int parse_static(const char *s, cf_name *p)
{
    for (const static_prefix &pre : static_prefixes) {
        if (!begins_with(s, pre.text))
            continue;
        p->sc = s[4];
        const char *rest = s + pre.length;
        while (*rest == '_')
            ++rest;
        size_t n = std::strlen(rest);
        for (const char *suffix : file_suffixes)
            if (const char *f = std::strstr(rest, suffix)) {
                n = (size_t)(f - rest) + std::strlen(suffix) - 1;
                break;
            }
        return (p->name = copy(rest, n)) ? 0 : -1;
    }
    return 1;
}

// <function or data> ::= <name> [__ <class> | __ pt__F <count> <chars> __]
//                        [[S | C] F <arg>*]
// <name> ::= (<letter> | _) <name char>*, ended by "__" not followed by "_";
//            "__op" is followed at once by the target type
int parse_function(cf_name *p)
{
    const char *start = here();
    if (!is_letter(cc) && cc != '_')
        return -1;
    advance();
    for (;;) {
        if (!p->conv_target && here() - start == 4 && !std::memcmp(start, "__op", 4)) {
            p->conv_target = getarg(-1, nullptr, nullptr);
            if (!p->conv_target)
                return -1;
        }
        if (!is_ident_char(cc) || (cc == '_' && peek(1) == '_' && peek(2) != '_'))
            break;
        advance();
    }
    if (!(p->name = copy(start, (size_t)(here() - start))))
        return -1;
    if (cc == '_') {
        advance();
        advance();
    }
    if (is_digit(cc) || cc == 'Q') {
        if (!(p->qualifier = getclass()))
            return -1;
    } else if (cc == 'p' && peek(1) == 't' && peek(2) == '_' && peek(3) == '_' && peek(4) == 'F') {
        for (int k = 0; k < 5; ++k)
            advance();
        int n = getcount();
        if (n < 0)
            return -1;
        for (int k = 0; k < n; ++k, advance())
            if (!cc)
                return -1;
        if (cc != '_' || peek(1) != '_')
            return -1;
        advance();
        advance();
    }
    bool vtbl = !std::strcmp(p->name, "__vtbl");
    if (vtbl && cc == '_' && peek(1) == '_' && peek(2)) {
        if (!(p->vtbl_name = copy(here() + 2)))
            return -1;
        return 0;
    }
    if ((cc == 'S' || cc == 'C') && peek(1) == 'F') {
        p->sc = cc;
        advance();
    }
    if (cc == 'F') {
        advance();
        p->args = getarglist();
        if (waserror)
            return -1;
    }
    // Trailing text is allowed after a virtual table's name only.
    return cc && !vtbl ? -1 : 0;
}

// <symbol> ::= __ <digit>+ <name char>+      a local name
//            | __rt ...                        data, taken whole
//            | <static>
//            | <name> __pt__ ... | <name> ___pt__ ...   a template class
//            | __Q <digit> _ ...               a qualified class
//            | <function or data>
int parse_symbol(const char *s, cf_name *p)
{
    if (s[0] == '_' && s[1] == '_' && is_digit(s[2])) {
        const char *q = s + 2;
        int level = 0;
        for (; is_digit(*q); ++q)
            if ((level = level * 10 + (*q - '0')) > INT16_MAX)
                level = INT16_MAX;
        if (*q) {
            p->level = (int16_t)level;
            return (p->name = copy(q)) ? 0 : -1;
        }
    }
    if (begins_with(s, "__rt")) {
        p->kind = CF_DATA;
        return (p->name = copy(s)) ? 0 : -1;
    }
    int r = parse_static(s, p);
    if (r != 1)
        return r;

    push(s, CF_MAX_SYMBOL);
    const char *u = std::strstr(s, "__");
    if (u && (begins_with(u, "__pt__") || begins_with(u, "___pt__")))
        return (p->qualifier = getcomponent((int)std::strlen(s))) ? 0 : -1;
    if (s[0] == '_' && s[1] == '_' && s[2] == 'Q' && is_digit(s[3]) && s[4] == '_') {
        advance();
        advance();
        return (p->qualifier = getclass()) ? 0 : -1;
    }
    return parse_function(p);
}

// ---------------------------------------------------------------------
// Printer

struct op_name {
    const char *code;
    const char *text;
};

const op_name __op_names[] = {
    {"__pp", "operator++"},  {"__as", "operator="},   {"__vc", "operator[]"},
    {"__nw", "operator new"}, {"__dl", "operator delete"}, {"__rf", "operator->"},
    {"__ml", "operator*"},   {"__mm", "operator--"},  {"__oo", "operator||"},
    {"__md", "operator%"},   {"__mi", "operator-"},   {"__rs", "operator>>"},
    {"__ne", "operator!="},  {"__gt", "operator>"},   {"__ge", "operator>="},
    {"__or", "operator|"},   {"__aa", "operator&&"},  {"__nt", "operator!"},
    {"__apl", "operator+="}, {"__amu", "operator*="}, {"__amd", "operator%="},
    {"__ars", "operator>>="}, {"__aor", "operator|="}, {"__cm", "operator,"},
    {"__dv", "operator/"},   {"__pl", "operator+"},   {"__ls", "operator<<"},
    {"__eq", "operator=="},  {"__lt", "operator<"},   {"__le", "operator<="},
    {"__ad", "operator&"},   {"__er", "operator^"},   {"__co", "operator~"},
    {"__ami", "operator-="}, {"__adv", "operator/="}, {"__als", "operator<<="},
    {"__aad", "operator&="}, {"__aer", "operator^="}, {"__rm", "operator->*"},
    {"__cl", "operator()"},  {nullptr, nullptr},
};

struct base_name {
    char code;
    const char *text;
};

const base_name base_names[] = {
    {'G', "T"},     {'c', "char"}, {'d', "double"}, {'e', "..."},         {'f', "float"},
    {'i', "int"},   {'l', "long"}, {'r', "long double"}, {'s', "short"}, {'v', "void"},
};

// What follows the chain's last "::" outside angle brackets.
const char *last_component(const char *s)
{
    const char *l = s;
    int angle = 0;
    for (const char *q = s; *q; ++q) {
        if (*q == '<')
            ++angle;
        else if (*q == '>')
            --angle;
        else if (angle == 0 && q[0] == ':' && q[1] == ':')
            l = q + 2;
    }
    return l;
}

void __dem_printcl(const cf_class *c, cf_text &out)
{
    if (!c)
        fatal("bad argument to __dem_printcl()");
    out.clear();
    for (bool first = true; c; c = c->next, first = false) {
        if (!first)
            out.add("::");
        out.add(c->name);
        if (!c->template_args)
            continue;
        if (out.last() == '<')
            out.add(' ');
        out.add('<');
        add_piece(out, __dem_printarglist, c->template_args);
        if (out.last() == '>')
            out.add(' ');
        out.add('>');
    }
}

void __dem_printarglist(const cf_arg *a, cf_text &out)
{
    if (!a)
        fatal("bad argument to __dem_printarglist()");
    out.clear();
    if (a->base == 'v' && !a->mods) {
        const cf_arg *n = a->next;
        out.add(n && !n->next && n->base == 'e' ? "..." : "void");
        return;
    }
    for (bool first = true; a; a = a->next, first = false) {
        if (!first)
            out.add(a->base == 'e' ? ' ' : ',');
        add_piece(out, __dem_printarg, a);
        if (out.full() && a->next) {
            out.bound.cut = true;
            return;
        }
    }
}

// " " when d begins with a letter, a digit or "_", else nothing.
void space_before_name(cf_text &d)
{
    if (is_ident_char(d.first()))
        d.front(" ");
}

// The declarator: the modifier codes applied in order to an empty text.
void declarator(const cf_arg *a, const char *mods, cf_text &d)
{
    int di = 0, mi = 0;
    for (const char *m = mods; *m; ++m) {
        switch (*m) {
        case 'A': {
            __lcstring_var<24> dim;
            dim.append('[');
            print_cardinal((uint64_t)a->dims[di++], dim, false);
            dim.append(']');
            if (!d.empty() && d.first() != '(' && d.first() != '[') {
                d.front("(");
                d.add(')');
            }
            d.add(dim.text);
            break;
        }
        case 'C':
            if (m[1] == 'P' || m[1] == 'R') {
                space_before_name(d);
                d.front(m[1] == 'P' ? " *const" : " &const");
                ++m;
            } else if (m[1] == 'M') {
                space_before_name(d);
                d.front("::*const");
                cf_text mc(d.bound);
                __dem_printcl(a->member_classes[mi++], mc);
                d.front(mc);
                ++m;
            }
            break;
        case 'M': {
            d.front("::*");
            cf_text mc(d.bound);
            __dem_printcl(a->member_classes[mi++], mc);
            d.front(mc);
            break;
        }
        case 'P': d.front("*"); break;
        case 'R': d.front("&"); break;
        case 'S':
        case 'U': break;
        default: fatal("bad value in modifier list");
        }
    }
}

bool literal_is_number(const char *s) { return is_digit(s[0]) || s[0] == '-'; }

void __dem_printarg(const cf_arg *a, cf_text &out)
{
    if (!a)
        fatal("bad argument to __dem_printarg()");
    out.clear();
    const char *mods = a->mods ? a->mods : "";
    if (a->literal && !literal_is_number(a->literal)) {
        // The type is not printed, but its modifiers must still be valid.
        if (std::strchr(mods, 'V'))
            fatal("bad value in modifier list");
        out.add('&');
        out.add(a->literal);
        return;
    }

    const base_name *simple = nullptr;
    if (a->base != 'C' && a->base != 'F') {
        for (const base_name &b : base_names)
            if (b.code == a->base)
                simple = &b;
        if (!simple)
            fatal("bad base type in __dem_printarg()");
    }
    bool is_const = false, is_unsigned = false;
    for (const char *m = mods; *m; ++m) {
        if (*m == 'C' && !one_of(m[1], "PRM") && !(m[1] == '\0' && a->base == 'F'))
            is_const = true;
        if (*m == 'U')
            is_unsigned = true;
    }
    cf_text d(out.bound);
    declarator(a, mods, d);

    if (is_const)
        out.add("const ");
    if (is_unsigned)
        out.add("unsigned ");
    if (a->base == 'F') {
        add_piece(out, __dem_printarg, (const cf_arg *)a->func_ret);
        out.add(" (");
        const char *dp = d.c_str();
        size_t dn = d.size();
        if (dn && dp[0] == ' ') {
            ++dp;
            --dn;
        }
        if (dn) {
            out.add(dp, dn);
            out.add(")(");
        }
        add_piece(out, __dem_printarglist, (const cf_arg *)a->func_args);
        out.add(')');
        if (*mods && mods[std::strlen(mods) - 1] == 'C')
            out.add(" const");
    } else {
        if (simple)
            out.add(simple->text);
        else
            add_piece(out, __dem_printcl, (const cf_class *)a->class_chain);
        if (d.first() == '(' || is_ident_char(d.first()))
            out.add(' ');
        out.add(d);
    }
    if (a->literal) {
        out.front("(");
        out.add(')');
        out.add(a->literal);
    }
}

void __dem_printfunc(const cf_name *p, cf_text &out)
{
    if (!p || !p->name)
        fatal("bad argument to __dem_printfunc()");
    out.clear();
    if (!std::strncmp(p->name, "__op", 4) && p->conv_target) {
        out.add("operator ");
        add_piece(out, __dem_printarg, (const cf_arg *)p->conv_target);
        return;
    }
    for (const op_name *o = __op_names; o->code; ++o)
        if (!std::strcmp(o->code, p->name)) {
            out.add(o->text);
            return;
        }
    out.add(p->name);
}

int __dem_print(const cf_name *p, cf_text &out)
{
    out.clear();
    if (!p)
        return -1;
    if (!p->name && p->qualifier) {
        __dem_printcl(p->qualifier, out);
        return 0;
    }
    if (p->sc == 'i' || p->sc == 'd') {
        out.add(p->name);
        out.add(":__st");
        out.add(p->sc);
        return 0;
    }
    if (p->sc == 'b') {
        out.add(p->name);
        out.add(":__ptbl_vec");
        return 0;
    }
    cf_text chain(out.bound);
    if (p->qualifier) {
        __dem_printcl(p->qualifier, chain);
        out.add(chain);
        out.add("::");
    }
    if (p->name && !std::strcmp(p->name, "__ct"))
        out.add(last_component(chain.c_str()));
    else if (p->name && !std::strcmp(p->name, "__dt")) {
        out.add('~');
        out.add(last_component(chain.c_str()));
    } else
        add_piece(out, __dem_printfunc, p);
    if (p->args) {
        out.add('(');
        add_piece(out, __dem_printarglist, (const cf_arg *)p->args);
        out.add(')');
    }
    if (p->sc == 'C')
        out.add(" const");
    return 0;
}

} // namespace

void __dem_init_cfront(dem_fatal_func hook) { _fatal = hook; }

int __dem_parse_cfront(const char *symbol, cf_name *p, char *arena, size_t arena_size)
{
    if (!symbol || !p || !arena || !*symbol)
        return -1;
    if (strnlen(symbol, CF_MAX_SYMBOL + 1) > CF_MAX_SYMBOL)
        return -1;
    *p = cf_name();
    p->level = -1;
    spbase = arena;
    spend = arena + arena_size;
    sp = -1;
    waserror = 0;
    depth = 0;
    last_arg = nullptr;
    cc = 0;
    base = "";
    baselen = 0;
    int r = parse_symbol(symbol, p);
    if (r == 0 && waserror)
        r = -1;
    if (r == 0 && !p->kind)
        classify(p);
    return r;
}

int __dem_print_cfront(const cf_name *p, char *buf, size_t size)
{
    if (!buf || size == 0)
        return -1;
    cf_bound bound = {size - 1 < CF_MAX_TEXT ? size - 1 : (size_t)CF_MAX_TEXT, false};
    cf_text out(bound);
    int r = __dem_print(p, out);
    std::memcpy(buf, out.c_str(), out.size() + 1);
    return r != 0 || bound.cut ? -1 : 0;
}
