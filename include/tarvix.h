/* libtarvix: turns the mangled link names of C++ entities back into
 * readable declarations.
 *
 * Buffer contract of cplus_demangle and cplus_demangle_noret: the text
 * (demangled, or the symbol copied through) is written into buf, at most
 * size - 1 bytes followed by a NUL.  A text of size bytes or more is cut
 * to size - 1 bytes and the call returns TARVIX_TOO_SMALL.  A null buf or
 * a size of 0 writes nothing and returns TARVIX_TOO_SMALL.  A fatal
 * internal error writes one line on standard error; the symbol is then
 * copied as a rejected one is (TARVIX_COPIED, or TARVIX_TOO_SMALL and its
 * cut copy).  Every call is safe to make from many threads at once; none
 * is async-signal-safe.
 *
 * Limits, one rule for each kind.  A demangler's table running full (more
 * types, names, components or open template-argument lists than it
 * holds), the vorn0 record arena or the cfront cursor stack running out,
 * a character code out of range and an impossible internal state are
 * fatal internal errors, as the schemes define them; so is a failed
 * allocation.  The bounds of this library's own (the nesting a call may
 * reach, the stack it may take, the heap its texts may hold, the text an
 * Itanium call may build, the parameters one closure may declare) reject
 * the symbol quietly: it is copied as a malformed one is, with no line on
 * standard error (TARVIX_REJECTED from tarvix_demangle).  The symbol is
 * read up to its NUL and never past it.
 */
#ifndef TARVIX_H
#define TARVIX_H

#include <stddef.h>

/* The version of this header; tarvix_version() gives the library's. */
#define TARVIX_VERSION_MAJOR 1
#define TARVIX_VERSION_MINOR 5
#define TARVIX_VERSION_PATCH 0
#define TARVIX_VERSION "1.5.0"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
enum {
    TARVIX_TOO_SMALL = -1, /* null buffer, size 0, or the text did not fit */
    TARVIX_OK = 0,         /* demangled; or not mangled, without "__", copied */
    TARVIX_COPIED = 1      /* looked mangled but was copied through unchanged
                              (also after a fatal internal error), or null or
                              empty symbol */
};

/* Demangles sym into buf; functions print with their return types. */
int cplus_demangle(const char *sym, char *buf, size_t size);

/* The same, but the return types of functions are left out. */
int cplus_demangle_noret(const char *sym, char *buf, size_t size);

/* The calls below (symbol version KWEL_1.3.0) say exactly what happened,
 * take options, read bare types and can allocate the text. */

/* What tarvix_demangle did; each status means one thing. */
typedef enum tarvix_status {
    TARVIX_DEMANGLED = 0,        /* buf holds the demangled text */
    TARVIX_NOT_MANGLED = 1,      /* no scheme's name (or a null or empty
                                    symbol): buf holds it unchanged */
    TARVIX_REJECTED = 2,         /* read as a scheme's name, but malformed
                                    or past one of the library's own
                                    bounds (nesting, stack, heap, text):
                                    buf holds the symbol unchanged */
    TARVIX_BUFFER_TOO_SMALL = 3, /* the text did not fit: buf holds its
                                    first size - 1 bytes (nothing for a
                                    null buf or a size of 0); *needed is the
                                    size that fits it */
    TARVIX_INTERNAL_ERROR = 4,   /* a fatal internal error (a full table,
                                    an impossible state) or a failed
                                    allocation: buf holds the symbol
                                    unchanged */
    TARVIX_SCRATCH_TOO_SMALL = 5, /* tarvix_demangle_scratch only (since
                                    1.5.0): the scratch ran out before the
                                    symbol was read and printed; buf holds
                                    the symbol unchanged, *scratch_needed
                                    a size that is enough */
    TARVIX_UNSUPPORTED_SCHEME = 6 /* tarvix_demangle_scratch only (since
                                    1.5.0): a vorn0, vorn1 or Rust symbol,
                                    whose demanglers take the heap or a
                                    lock; buf holds the symbol unchanged */
} tarvix_status;

/* The scheme a symbol was read as. */
typedef enum tarvix_scheme {
    TARVIX_SCHEME_NONE = 0,    /* not mangled */
    TARVIX_SCHEME_ITANIUM = 1, /* "_Z", and bare types */
    TARVIX_SCHEME_VORN0 = 2,   /* "__0", "$p" */
    TARVIX_SCHEME_VORN1 = 3,   /* "__1", "__2" */
    TARVIX_SCHEME_RUST = 4     /* Rust: v0 ("_R", also "__R" and "R"), and
                                  legacy "_ZN...E" paths ending in the hash
                                  "17h" + 16 hex digits (since 1.4.0) */
} tarvix_scheme;

/* Options of tarvix_demangle, or-ed together; other bits are ignored. */
enum {
    TARVIX_NO_RETURN_TYPE = 1u << 0, /* functions without their return types */
    TARVIX_NO_PARAMS = 1u << 1,      /* the name alone: no parameter list,
                                        return type or qualifiers after it */
    TARVIX_TYPE = 1u << 2,           /* a symbol of no scheme is read as one
                                        Itanium <type> ("PKc": "const char*") */
    TARVIX_QUIET = 1u << 3,          /* no line on standard error after a
                                        fatal internal error */
    TARVIX_VERBOSE = 1u << 4,        /* Rust: the crate disambiguators
                                        ("core[1a2b3c4d5e6f7a8b]"), the types
                                        of integer constants and the legacy
                                        hash ("::h0123456789abcdef") are
                                        shown (since 1.4.0) */
    TARVIX_SIMPLIFY = 1u << 5        /* Itanium: the standard library's
                                        names in their short forms
                                        ("std::string", "std::vector<int>",
                                        "std::ostream", "std::unique_ptr<T>");
                                        a default argument left out only
                                        where it is exactly the default
                                        (since 1.5.0) */
};

/* Demangles symbol into buf (size bytes) under the options in flags.  The
 * text and its NUL are written whole, or, for TARVIX_BUFFER_TOO_SMALL, cut
 * to size - 1 bytes; nothing is written outside buf[0 .. size-1], nor
 * anything at all for a null buf or a size of 0.  needed, when not null,
 * receives the size that fits the text (its length plus one), so a second
 * call with that size does not return TARVIX_BUFFER_TOO_SMALL; scheme,
 * when not null, receives the scheme the symbol was read as.  With a null
 * needed and no buffer the call returns TARVIX_BUFFER_TOO_SMALL at once. */
tarvix_status tarvix_demangle(const char *symbol, char *buf, size_t size, unsigned flags,
                              size_t *needed, tarvix_scheme *scheme);

/* The same into a block made with malloc: the demangled text, or null
 * when the symbol is not demangled (*status, when status is not null, says
 * why; TARVIX_INTERNAL_ERROR when the block could not be had).  Free the
 * text with tarvix_free. */
char *tarvix_demangle_alloc(const char *symbol, unsigned flags, tarvix_status *status,
                            tarvix_scheme *scheme);

/* Frees a text of tarvix_demangle_alloc; null is allowed. */
void tarvix_free(char *text);

/* tarvix_demangle for a signal handler (symbol version KWEL_1.5.0): it
 * takes no heap, no lock and no thread-local state, and writes nothing but
 * buf and scratch (and, after a fatal internal error without TARVIX_QUIET,
 * its one line on standard error by one write(2)), so that a crash handler
 * may call it.  The engine, its nodes and its stacks are carved from the
 * caller's scratch (scratch_size bytes, any alignment); buf, size, flags,
 * *needed and *scheme are as for tarvix_demangle.
 *
 * Itanium symbols and, with TARVIX_TYPE, bare types are read, into the
 * same bytes and status tarvix_demangle gives.  vorn0, vorn1 and Rust
 * symbols, whose demanglers take the heap or a lock, are copied into buf
 * with TARVIX_UNSUPPORTED_SCHEME (*scheme says which), so that a crash
 * handler still has a text to print; a word of Rust's "R" form (no "_")
 * is taken for a plain word.  When the scratch runs out the symbol is
 * copied with TARVIX_SCRATCH_TOO_SMALL; as for every copy, one that does
 * not fit buf gives TARVIX_BUFFER_TOO_SMALL instead.
 *
 * scratch_needed, when not null, receives for every symbol the engine
 * reads the scratch that is always enough for it: an upper bound from its
 * length alone, about 460 bytes a byte and 9 KiB more.  Most symbols take
 * far less, and a call with less succeeds whenever what the symbol takes
 * fits.  Over the 124,913 Itanium symbols of the 1,206 shared libraries
 * of a Linux system, the least scratch that is enough is 1.9 KiB at the
 * median, 6.4 KiB at the 99th percentile and 18.1 KiB at most (the bound
 * the call gives: 37 KiB, 120 KiB and 481 KiB); a static block of 64 KiB
 * reads every one of them.
 *
 * The stack taken is at most that of tarvix_demangle (960 KiB below the
 * call).  On an alternate signal stack (sigaltstack) it is what is left
 * of that stack but 64 KiB: a symbol nesting deeper than that allows is
 * rejected.  Where the stack ends is asked (by one sigaltstack call) only
 * when a call goes more than 8 KiB deep, so the alternate stack should
 * hold at least 16 KiB more than the handler's own frames take.  One
 * thing goes through the C library: the value of a floating-point
 * literal (a template argument of a floating type) is formatted by
 * snprintf, which glibc runs without a lock and, but for values of more
 * than a thousand digits (near the largest of long double), without the
 * heap; those take up to some 30 KiB more of the stack, or, on a thread
 * whose own stack is small, a block of the heap. */
tarvix_status tarvix_demangle_scratch(const char *symbol, unsigned flags, char *buf, size_t size, size_t *needed,
                                      void *scratch, size_t scratch_size, size_t *scratch_needed,
                                      tarvix_scheme *scheme);

/* The version of the library loaded, "MAJOR.MINOR.PATCH" (symbol version
 * KWEL_1.4.0): TARVIX_VERSION of the header it was built with. */
const char *tarvix_version(void);

/* The calls below (symbol version KWEL_1.5.0) give the parts of a
 * demangled name: where its base name, scope, template arguments,
 * parameters, return type and qualifiers stand in the text. */

/* What a symbol names. */
typedef enum tarvix_kind {
    TARVIX_KIND_FUNCTION = 0, /* a function: it has parameters */
    TARVIX_KIND_DATA = 1,     /* a variable or static member, or a name alone */
    TARVIX_KIND_SPECIAL = 2,  /* a special name for an entity (a vtable, a
                                 thunk, ...): tarvix_parts_special says which */
    TARVIX_KIND_TYPE = 3      /* a bare type, read under TARVIX_TYPE */
} tarvix_kind;

/* Which special name. */
typedef enum tarvix_special {
    TARVIX_SPECIAL_NONE = 0,                /* no special name */
    TARVIX_SPECIAL_VTABLE = 1,              /* "vtable for" */
    TARVIX_SPECIAL_VTT = 2,                 /* "VTT for" */
    TARVIX_SPECIAL_CONSTRUCTION_VTABLE = 3, /* "construction vtable for" */
    TARVIX_SPECIAL_TYPEINFO = 4,            /* "typeinfo for" */
    TARVIX_SPECIAL_TYPEINFO_NAME = 5,       /* "typeinfo name for" */
    TARVIX_SPECIAL_GUARD_VARIABLE = 6,      /* "guard variable for" */
    TARVIX_SPECIAL_TLS_INIT = 7,            /* "TLS init function for" */
    TARVIX_SPECIAL_TLS_WRAPPER = 8,         /* "TLS wrapper function for" */
    TARVIX_SPECIAL_THUNK = 9,               /* "non-virtual thunk to" */
    TARVIX_SPECIAL_VIRTUAL_THUNK = 10,      /* "virtual thunk to" */
    TARVIX_SPECIAL_COVARIANT_THUNK = 11,    /* "covariant return thunk to" */
    TARVIX_SPECIAL_REFERENCE_TEMPORARY = 12,/* "reference temporary #N for" */
    TARVIX_SPECIAL_TRANSACTION_CLONE = 13,  /* "transaction clone for",
                                               "non-transaction clone for" */
    TARVIX_SPECIAL_TEMPLATE_PARAM_OBJECT = 14, /* "template parameter object for" */
    TARVIX_SPECIAL_MODULE_INIT = 15,        /* "initializer for module" */
    TARVIX_SPECIAL_OTHER = 16               /* another scheme's special name
                                               (vorn1's, vorn0's) */
} tarvix_special;

/* The parts of a name.  Those of the entity the symbol names itself are
 * its own; the same parts inside them (a template argument inside a
 * parameter, the name of a parameter's class) are nested. */
typedef enum tarvix_part {
    TARVIX_PART_NAME = 0,          /* the base name: "f", "operator+", "~A" */
    TARVIX_PART_SCOPE = 1,         /* what encloses it: "A::B<int>" */
    TARVIX_PART_TEMPLATE_ARGS = 2, /* the template arguments, between "<" and ">" */
    TARVIX_PART_TEMPLATE_ARG = 3,  /* one template argument */
    TARVIX_PART_PARAMS = 4,        /* the parameters, between "(" and ")" */
    TARVIX_PART_PARAM = 5,         /* one parameter */
    TARVIX_PART_RETURN_TYPE = 6,   /* a function's return type */
    TARVIX_PART_QUALIFIERS = 7,    /* the qualifiers after the parameters */
    TARVIX_PART_QUALIFIER = 8,     /* one of them: "const", "&&", "noexcept" */
    TARVIX_PART_SPECIAL = 9,       /* the words of a special name: "vtable for" */
    TARVIX_PART_ENTITY = 10        /* the entity a special name is for */
} tarvix_part;

/* A part of the text: its first byte and its length (the bytes are not
 * followed by a NUL, but the text is).  Text null and length 0 for a part
 * the name has not. */
typedef struct tarvix_span {
    const char *text;
    size_t length;
} tarvix_span;

/* A part's place in the text: bytes start to end - 1. */
typedef struct tarvix_part_span {
    tarvix_part part;
    int own;      /* 1: the entity's own part; 0: nested in another */
    size_t start;
    size_t end;
} tarvix_part_span;

/* The result of tarvix_parse: opaque, read through the calls below. */
typedef struct tarvix_parts tarvix_parts;

/* Demangles symbol under flags (as tarvix_demangle does) and finds its
 * parts.  With a null memory the result is made with malloc (size is
 * not read); free it with tarvix_parts_free.  Else it is placed in memory
 * (size bytes, any alignment), which the caller keeps while it reads the
 * result and then reuses; TARVIX_BUFFER_TOO_SMALL when it does not fit.
 * needed, when not null, receives the bytes of memory the result takes
 * (for TARVIX_DEMANGLED and TARVIX_BUFFER_TOO_SMALL; else 0); scheme, when
 * not null, the scheme the symbol was read as.  *result, when result is
 * not null, receives the result for TARVIX_DEMANGLED, else null; the
 * other statuses mean what they mean for tarvix_demangle.  The result's text is the same bytes tarvix_demangle
 * gives with the same flags. */
tarvix_status tarvix_parse(const char *symbol, unsigned flags, void *memory, size_t size, size_t *needed,
                           tarvix_scheme *scheme, tarvix_parts **result);

/* Frees a result made with malloc; null, and a result placed in the
 * caller's memory, are allowed and left alone. */
void tarvix_parts_free(tarvix_parts *parts);

/* The whole demangled text, NUL-terminated. */
tarvix_span tarvix_parts_text(const tarvix_parts *parts);
tarvix_scheme tarvix_parts_scheme(const tarvix_parts *parts);
tarvix_kind tarvix_parts_kind(const tarvix_parts *parts);
/* TARVIX_SPECIAL_NONE unless the kind is TARVIX_KIND_SPECIAL. */
tarvix_special tarvix_parts_special(const tarvix_parts *parts);
/* 1 when the base name is a constructor's or a destructor's. */
int tarvix_parts_is_ctor_dtor(const tarvix_parts *parts);

/* How many of the entity's own parts of a kind there are: 0 or 1 for the
 * name, scope, lists, return type, special words and entity (a function's
 * parameter list is there, of length 0, when it has no parameters; none
 * is there where the flags left it out), each one for the others. */
size_t tarvix_parts_count(const tarvix_parts *parts, tarvix_part part);
/* The index-th of them, in text order; {null, 0} past the last. */
tarvix_span tarvix_parts_get(const tarvix_parts *parts, tarvix_part part, size_t index);

/* Every part in the text, own and nested, in text order (a part before
 * those inside it); parts of no bytes are left out.  *count receives
 * their number. */
const tarvix_part_span *tarvix_parts_spans(const tarvix_parts *parts, size_t *count);

#ifdef __cplusplus
}

#if __cplusplus >= 201703L
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/* Header-only C++ helpers over the calls above (C++17 and later). */
namespace tarvix {

/* The options of tarvix_demangle, as flags. */
enum options : unsigned {
    none = 0,
    no_return_type = TARVIX_NO_RETURN_TYPE,
    no_params = TARVIX_NO_PARAMS,
    type = TARVIX_TYPE,
    quiet = TARVIX_QUIET,
    verbose = TARVIX_VERBOSE,
    simplify = TARVIX_SIMPLIFY
};

inline options operator|(options a, options b) { return options(unsigned(a) | unsigned(b)); }

/* The demangled text of symbol, or nothing when it is not demangled.  A
 * symbol holding a NUL byte is read up to it. */
inline std::optional<std::string> demangle(std::string_view symbol, options opts = none)
{
    std::string sym(symbol);
    std::string text(sym.size() * 2 + 64, '\0');
    size_t needed = 0;
    tarvix_status st = tarvix_demangle(sym.c_str(), &text[0], text.size(), opts, &needed, nullptr);
    if (st == TARVIX_BUFFER_TOO_SMALL) {
        text.assign(needed, '\0');
        st = tarvix_demangle(sym.c_str(), &text[0], text.size(), opts, &needed, nullptr);
    }
    if (st != TARVIX_DEMANGLED)
        return std::nullopt;
    text.resize(needed - 1);
    return text;
}

/* The text of one bare Itanium type ("PKc": "const char*"), or nothing. */
inline std::optional<std::string> demangle_type(std::string_view type, options opts = none)
{
    return demangle(type, opts | tarvix::type);
}

/* The parts of a demangled name (tarvix_parse), owning its result. */
class parts {
public:
    explicit parts(tarvix_parts *p) : result(p) {}
    std::string_view text() const { return view(tarvix_parts_text(get())); }
    tarvix_scheme scheme() const { return tarvix_parts_scheme(get()); }
    tarvix_kind kind() const { return tarvix_parts_kind(get()); }
    tarvix_special special() const { return tarvix_parts_special(get()); }
    bool is_ctor_or_dtor() const { return tarvix_parts_is_ctor_dtor(get()) != 0; }
    /* Whether the entity has a part of this kind. */
    bool has(tarvix_part part) const { return tarvix_parts_count(get(), part) != 0; }
    /* The entity's own part of a kind (the first, for the repeated ones);
     * empty when it has none. */
    std::string_view operator[](tarvix_part part) const { return view(tarvix_parts_get(get(), part, 0)); }
    /* Each of the entity's own parts of a kind, in text order. */
    std::vector<std::string_view> all(tarvix_part part) const
    {
        std::vector<std::string_view> v(tarvix_parts_count(get(), part));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = view(tarvix_parts_get(get(), part, i));
        return v;
    }
    std::string_view name() const { return (*this)[TARVIX_PART_NAME]; }
    std::string_view scope() const { return (*this)[TARVIX_PART_SCOPE]; }
    std::string_view return_type() const { return (*this)[TARVIX_PART_RETURN_TYPE]; }
    std::string_view qualifiers() const { return (*this)[TARVIX_PART_QUALIFIERS]; }
    std::vector<std::string_view> template_args() const { return all(TARVIX_PART_TEMPLATE_ARG); }
    std::vector<std::string_view> params() const { return all(TARVIX_PART_PARAM); }
    /* Every part in the text, own and nested, in text order. */
    std::vector<tarvix_part_span> spans() const
    {
        size_t n = 0;
        const tarvix_part_span *s = tarvix_parts_spans(get(), &n);
        return std::vector<tarvix_part_span>(s, s + n);
    }
    /* The C result, for the calls above. */
    const tarvix_parts *get() const { return result.get(); }

private:
    struct release {
        void operator()(tarvix_parts *p) const { tarvix_parts_free(p); }
    };
    std::unique_ptr<tarvix_parts, release> result;
    static std::string_view view(tarvix_span s) { return s.text ? std::string_view(s.text, s.length) : std::string_view(); }
};

/* The parts of symbol demangled under opts, or nothing when it is not
 * demangled.  A symbol holding a NUL byte is read up to it. */
inline std::optional<parts> parse(std::string_view symbol, options opts = none)
{
    std::string sym(symbol);
    tarvix_parts *p = nullptr;
    if (tarvix_parse(sym.c_str(), opts, nullptr, 0, nullptr, nullptr, &p) != TARVIX_DEMANGLED)
        return std::nullopt;
    return parts(p);
}

} // namespace tarvix
#endif
#endif

#endif
