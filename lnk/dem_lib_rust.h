// The Rust demangler: the v0 scheme ("_R", and the "__R" and "R" forms of
// other platforms), read by a recursive-descent parser that prints as it
// reads and prints a back-reference by copying the text its target printed
// before, or else by reading the target again; and the legacy scheme, an
// Itanium-shaped "_ZN ... E" path whose last component is the hash "h" +
// 16 hex digits, with "$..$" escapes.
#ifndef TARVIX_DEM_LIB_RUST_H
#define TARVIX_DEM_LIB_RUST_H

#include "dem_error.h"
#include "dem_spacing.h"
#include "dem_stack.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class parts_recorder;

class __rust_lib_demangler {
public:
    __rust_lib_demangler() = default;
    __rust_lib_demangler(const __rust_lib_demangler &) = delete;
    __rust_lib_demangler &operator=(const __rust_lib_demangler &) = delete;

    // Set by the dispatcher: the crate disambiguators of v0, the types of
    // its integer constants and the legacy hash are printed.
    bool verbose = false;
    // Where the path's name, scope and generic arguments are marked as
    // they print, or null.
    parts_recorder *parts = nullptr;

    // The bytes of a v0 prefix ("_R", "__R" or "R") before an upper-case
    // letter, the tag of the path that follows; 0 when there is none.
    // Inline: every prefixed call asks it.
    static unsigned v0_prefix(const char *symbol)
    {
        const unsigned n = symbol[0] == 'R' ? 1
                           : symbol[0] != '_' ? 0
                           : symbol[1] == 'R' ? 2
                           : symbol[1] == '_' && symbol[2] == 'R' ? 3 : 0;
        return n && is_upper(symbol[n]) ? n : 0;
    }
    // Whether a "_ZN" symbol is a legacy Rust path: components of known
    // escapes only, ending in the hash, then nothing or a "." suffix.
    static bool is_legacy(const char *symbol);

    // Demangles a symbol of either form into text(); DEM_NO_ERROR, or
    // DEM_SYNTAX_ERROR for a malformed one, DEM_TOO_HARD past a bound.
    DEM_ERROR full_demangle(const char *symbol);

    // The text of the last call that demangled, NUL-terminated.
    const char *text() const { return out.get(); }
    size_t text_length() const { return length; }

    // Heap bytes the object keeps between calls: the block of its text.
    uint64_t retained_heap() const { return capacity; }

    // Counted nesting of paths, types (those that are no paths),
    // constants and back-references: a 1 MiB stack holds more than 2,048
    // levels of every kind, and the stack budget stops a smaller one first.
    static const unsigned max_nesting = 8192;
    // The longest text: a back-reference prints its target again, so a
    // short symbol can name a text that doubles with every byte.
    static const uint32_t max_text = uint32_t(16) << 20;
    // Bytes read again through back-references.  A target can print
    // nothing (a crate of an empty name, a hidden disambiguator), so the
    // text bound alone does not stop a fan of references from taking
    // time quadratic in the symbol; real symbols read a few bytes again
    // for every byte they print.
    static const uint64_t max_reread = uint64_t(64) << 20;
    // The longest Punycode identifier decoded, in characters; a longer
    // one prints encoded, as "punycode{...}", which keeps the insertions
    // of the decoder constant per identifier.  Rust's own demangler has
    // the same bound and form.
    static const unsigned max_punycode_chars = 128;

private:
    struct identifier {
        const char *ascii;
        size_t ascii_length;
        const char *punycode; // null for a plain identifier
        size_t punycode_length;
        bool empty() const { return ascii_length == 0 && !punycode; }
    };

    // The first block of the text: enough for typical symbols.
    static const size_t first_capacity = 1024;

    const char *sym = nullptr; // the symbol after its prefix
    size_t pos = 0;            // the next byte read
    size_t end = 0;            // reading stops here: the symbol's end, or a back-reference's
    std::unique_ptr<char[]> out; // the text, capacity bytes; kept from call to call
    size_t capacity = 0;
    size_t length = 0;         // bytes of text so far
    bool printing = true;      // false while a part is read without its text
    unsigned depth = 0;        // counted levels open right now
    uint64_t bound_lifetimes = 0; // lifetimes bound by the binders around
    uint64_t reread = 0;       // bytes read again through back-references
    dem_stack_budget stack;

    // The texts of the paths, types and constants printed in this call, by
    // where they begin, copied when a back-reference prints the same
    // position again the same way: as a path in a value or not, as a type,
    // or as a constant in a value or not.  A text that names lifetimes
    // after the binders around it is not kept.  Entries of earlier calls
    // are told apart by their call number.
    enum printed_kind { PRINTED_PATH, PRINTED_VALUE_PATH, PRINTED_TYPE, PRINTED_CONST, PRINTED_VALUE_CONST,
                        PRINTED_NONE };
    struct printed_target {
        uint64_t call;      // the call that filled it; 0 for none
        size_t target;      // the target's position
        size_t stop;        // where its reading ended
        uint32_t start;     // its text in out (which max_text keeps short)
        uint32_t length;
        printed_kind kind;
    };
    // Enough for the parts of typical symbols; a target whose entry
    // another part took prints by reading it again.
    static const unsigned printed_targets = 128;
    printed_target printed[printed_targets] = {};
    uint64_t calls = 0;
    bool bound_names = false;  // a lifetime named by the binders around it was printed

    // Where a part began: its position, its text, and bound_names before it.
    struct part_start {
        size_t pos, text;
        bool names;
    };
    part_start begin_part()
    {
        part_start p{pos, length, bound_names};
        bound_names = false;
        return p;
    }
    void end_part(const part_start &p, printed_kind kind)
    {
        if (printing && !bound_names)
            printed[p.pos % printed_targets] =
                printed_target{calls, p.pos, pos, (uint32_t)p.text, (uint32_t)(length - p.text), kind};
        bound_names |= p.names;
    }

    friend class rust_level;

    [[noreturn]] void refuse();
    [[noreturn]] void too_hard();

    // Reading.
    char peek() const { return pos < end ? sym[pos] : '\0'; }
    bool eat(char c);
    char next();
    uint64_t parse_base62();
    uint64_t parse_opt_base62(char tag);
    uint64_t parse_disambiguator();
    void skip_disambiguator();
    size_t parse_decimal();
    identifier parse_undisambiguated_identifier();
    void parse_hex_nibbles(const char *&nibbles, size_t &count);

    // Printing.
    void put(const char *s, size_t n)
    {
        if (!printing)
            return;
        if (capacity - length <= n)
            grow(n);
        // Short pieces by two copies of fixed size that may overlap, with
        // no call and no byte read outside the piece.
        char *d = out.get() + length;
        if (n > 16)
            std::memcpy(d, s, n);
        else if (n >= 8) {
            std::memcpy(d, s, 8);
            std::memcpy(d + n - 8, s + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(d, s, 4);
            std::memcpy(d + n - 4, s + n - 4, 4);
        } else if (n > 0) {
            d[0] = s[0];
            d[n / 2] = s[n / 2];
            d[n - 1] = s[n - 1];
        }
        length += n;
    }
    // A word of the code, its length known where it is written.
    template <size_t N>
    void put(const char (&s)[N])
    {
        put(s, N - 1);
    }
    void put(char c) { put(&c, 1); }
    void grow(size_t n);
    void put_decimal(uint64_t value);
    void put_hex(uint64_t value);
    void put_utf8(uint32_t code);
    void put_escaped(uint32_t code, char quote);
    void put_identifier(const identifier &id);
    void put_punycode(const identifier &id);
    void put_lifetime(uint64_t index);

    // v0.
    void parse_v0_symbol(const char *inner);
    void parse_path(bool in_value);
    // The path being read is the symbol's own, not one inside it.
    bool top_path = false;
    // What f prints, marked as a part when marks are wanted.
    template <class F>
    void marked(int part, bool own, F f);
    void parse_generic_arg();
    void parse_lifetime();
    uint64_t parse_binder();
    void parse_type();
    void parse_fn_sig();
    void parse_dyn_bounds();
    bool parse_path_open_generics();
    void parse_dyn_trait();
    void parse_pattern();
    void parse_const(bool in_value);
    void parse_const_uint(char type);
    void parse_const_str();
    template <class F>
    void follow_backref(printed_kind kind, F f);

    // Legacy.
    void parse_legacy_symbol(const char *symbol);
    void decode_legacy(const char *p, size_t n);
};

#endif
