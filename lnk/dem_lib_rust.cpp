// The Rust demangler.  v0 is read by one recursive descent that prints as
// it reads; a back-reference copies the text its target printed before in
// the same way, or else reads the target again, as far as the reference
// itself at most, so that no reference reaches itself.  While a part
// prints nothing (the path of an impl, the instantiating crate) its
// back-references are not followed.
#include "dem_lib_rust.h"
#include "dem_parts.h"

#include "dem_spacing.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Thrown where a symbol is refused; full_demangle catches it.
struct rust_refusal {
    DEM_ERROR error;
};

// The basic types of v0, by their letters.
struct basic_type_row {
    char code;
    const char *text;
    unsigned char length;
};

constexpr basic_type_row basic_types[] = {
    {'a', "i8", 2},    {'b', "bool", 4}, {'c', "char", 4},  {'d', "f64", 3}, {'e', "str", 3},  {'f', "f32", 3},
    {'h', "u8", 2},    {'i', "isize", 5}, {'j', "usize", 5}, {'l', "i32", 3}, {'m', "u32", 3},  {'n', "i128", 4},
    {'o', "u128", 4},  {'p', "_", 1},    {'s', "i16", 3},   {'t', "u16", 3}, {'u', "()", 2},   {'v', "...", 3},
    {'x', "i64", 3},   {'y', "u64", 3},  {'z', "!", 1},
};

// The row of each lower-case letter in basic_types, or -1.
struct basic_type_index {
    signed char row[26];
    constexpr basic_type_index() : row()
    {
        for (signed char &r : row)
            r = -1;
        for (unsigned i = 0; i < sizeof basic_types / sizeof basic_types[0]; ++i)
            row[basic_types[i].code - 'a'] = (signed char)i;
    }
};

constexpr basic_type_index basic_type_of;

const basic_type_row *basic_type(char c)
{
    return is_lower(c) && basic_type_of.row[c - 'a'] >= 0 ? &basic_types[basic_type_of.row[c - 'a']] : nullptr;
}

// The tags of the types that are neither basic types nor paths.
constexpr char type_tags[] = "RQPOASTFDWB";

// Byte classes of v0 by table: the value of a base-62 digit (or -1),
// whether a byte may stand in an identifier, and whether it is one of the
// type_tags.
struct byte_classes {
    signed char base62[256];
    bool ident[256];
    bool type_tag[256];
    constexpr byte_classes() : base62(), ident(), type_tag()
    {
        for (const char *t = type_tags; *t; ++t)
            type_tag[(unsigned char)*t] = true;
        for (unsigned c = 0; c < 256; ++c) {
            const char b = (char)c;
            base62[c] = is_digit(b) ? (signed char)(c - '0')
                        : is_lower(b) ? (signed char)(c - 'a' + 10)
                        : is_upper(b) ? (signed char)(c - 'A' + 36)
                                      : (signed char)-1;
            ident[c] = is_ident_char(b);
        }
    }
};

constexpr byte_classes byte_class;

// The length of the run of letters, digits and "_" that begins s (n
// bytes long), sixteen bytes at a time where the processor can.
size_t ident_run(const char *s, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    // The bytes of the 16 at p that are no such byte, one bit each.
    auto bad_bytes = [](const char *p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Each range moved to the bottom of the signed bytes, so that one
        // compare tells it: the letters of either case by their lower case,
        // then the digits.
        const __m128i letter = _mm_add_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8((char)(0x80 - 'a')));
        const __m128i digit = _mm_add_epi8(v, _mm_set1_epi8((char)(0x80 - '0')));
        const __m128i ok = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(letter, _mm_set1_epi8((char)(-128 + 26))),
                                                     _mm_cmplt_epi8(digit, _mm_set1_epi8((char)(-128 + 10)))),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
        return ~(unsigned)_mm_movemask_epi8(ok) & 0xffff;
    };
    for (; i + 16 <= n; i += 16)
        if (const unsigned bad = bad_bytes(s + i))
            return i + (size_t)__builtin_ctz(bad);
    // The last bytes within the 16 that end the run, of which those
    // before i are known good.
    if (i < n && n >= 16) {
        const unsigned bad = bad_bytes(s + n - 16);
        return bad ? n - 16 + (size_t)__builtin_ctz(bad) : n;
    }
#endif
    while (i < n && byte_class.ident[(unsigned char)s[i]])
        ++i;
    return i;
}

// The digits of the largest disambiguator, in base 62: its number plus
// two (one for the "s", one for a number of digits) fits in 64 bits.
struct largest_disambiguator {
    static const unsigned digits = 11;
    signed char digit[digits];
    constexpr largest_disambiguator() : digit()
    {
        uint64_t v = UINT64_MAX - 2;
        for (unsigned i = digits; i-- > 0; v /= 62)
            digit[i] = (signed char)(v % 62);
    }
};

constexpr largest_disambiguator largest_dis;

// The letters of the integer types a constant may have.
bool is_unsigned_type(char c) { return c && std::strchr("htmyoj", c); }
bool is_signed_type(char c) { return c && std::strchr("aslxni", c); }

// Special namespaces of v0 with names of their own; other upper-case
// letters print as themselves.
struct namespace_row {
    char code;
    const char *name;
};

const namespace_row special_namespaces[] = {
    {'C', "closure"},
    {'S', "shim"},
};

// The escapes of legacy components, "$" + code + "$".
struct legacy_escape_row {
    const char *code;
    char text;
};

const legacy_escape_row legacy_escapes[] = {
    {"SP", '@'}, {"BP", '*'}, {"RF", '&'}, {"LT", '<'}, {"GT", '>'}, {"LP", '('}, {"RP", ')'}, {"C", ','},
};

// The Rust compiler writes hashes of 16 hex digits drawn at random; one
// of fewer than this many distinct digits is taken for a C++ name.
const unsigned min_hash_digits = 5;

// Code points Rust's printers escape in character and string constants
// ("\u{..}"): the main ranges of control, format, private-use, surrogate
// and unassigned code points.
struct code_range {
    uint32_t first, last;
};

const code_range unprintable_codes[] = {
    {0x0000, 0x001f},   {0x007f, 0x009f},   {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},
    {0x06dd, 0x06dd},   {0x070f, 0x070f},   {0x180e, 0x180e},   {0x200b, 0x200f},   {0x2028, 0x202e},
    {0x2060, 0x206f},   {0xd800, 0xf8ff},   {0xfeff, 0xfeff},   {0xfff0, 0xfffb},   {0xfffe, 0xffff},
    {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0x323b0, 0xe00ff}, {0xe01f0, 0x10ffff},
};

// Combining marks (grapheme extenders): escaped as well, since they would
// join the quote before them.
const code_range combining_codes[] = {
    {0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x0610, 0x061a}, {0x064b, 0x065f},
    {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff}, {0x20d0, 0x20ff}, {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f},
    {0xe0100, 0xe01ef},
};

template <size_t N>
bool in_ranges(const code_range (&ranges)[N], uint32_t c)
{
    for (const code_range &r : ranges)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

// A Unicode scalar value: no surrogate, nothing past U+10FFFF.
bool is_scalar(uint64_t c) { return c <= 0x10ffff && (c < 0xd800 || c > 0xdfff); }

bool is_control(uint32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// The UTF-8 bytes of a scalar value into b; their count.
unsigned utf8_encode(uint32_t c, char *b)
{
    if (c < 0x80) {
        b[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        b[0] = (char)(0xc0 | (c >> 6));
        b[1] = (char)(0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000) {
        b[0] = (char)(0xe0 | (c >> 12));
        b[1] = (char)(0x80 | ((c >> 6) & 0x3f));
        b[2] = (char)(0x80 | (c & 0x3f));
        return 3;
    }
    b[0] = (char)(0xf0 | (c >> 18));
    b[1] = (char)(0x80 | ((c >> 12) & 0x3f));
    b[2] = (char)(0x80 | ((c >> 6) & 0x3f));
    b[3] = (char)(0x80 | (c & 0x3f));
    return 4;
}

int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}


// The next scalar value of the UTF-8 bytes at b (n of them left), with
// the count of its bytes; false for a malformed sequence.
bool utf8_decode(const unsigned char *b, size_t n, uint32_t &c, unsigned &k)
{
    if (b[0] < 0x80) {
        c = b[0];
        k = 1;
        return true;
    }
    if (b[0] >= 0xc2 && b[0] <= 0xdf)
        k = 2, c = b[0] & 0x1f;
    else if (b[0] >= 0xe0 && b[0] <= 0xef)
        k = 3, c = b[0] & 0x0f;
    else if (b[0] >= 0xf0 && b[0] <= 0xf4)
        k = 4, c = b[0] & 0x07;
    else
        return false;
    if (n < k)
        return false;
    for (unsigned i = 1; i < k; ++i) {
        if ((b[i] & 0xc0) != 0x80)
            return false;
        c = (c << 6) | (b[i] & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    return c >= least[k] && is_scalar(c);
}

// ---------------------------------------------------------------- legacy

// The value of a "$u" escape ("u" + the code point in lower-case hex)
// between its "$"s, or -1.
int64_t unicode_escape(const char *code, size_t n)
{
    // "u" and at most the 6 hex digits of U+10FFFF.
    if (n < 2 || n > 7 || code[0] != 'u')
        return -1;
    uint32_t c = 0;
    for (size_t i = 1; i < n; ++i) {
        int v = hex_value(code[i]);
        if (v < 0)
            return -1;
        c = c << 4 | (uint32_t)v;
    }
    return is_scalar(c) && !is_control(c) ? (int64_t)c : -1;
}

// Whether a legacy component holds only bytes a Rust path has.
bool legacy_component_ok(const char *p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!is_ident_char(p[i]) && p[i] != '$' && p[i] != '.')
            return false;
    return true;
}

bool is_legacy_hash(const char *p, size_t n)
{
    if (n != 17 || p[0] != 'h')
        return false;
    unsigned seen = 0;
    for (size_t i = 1; i < n; ++i) {
        int v = hex_value(p[i]);
        if (v < 0)
            return false;
        seen |= 1u << v;
    }
    return (unsigned)__builtin_popcount(seen) >= min_hash_digits;
}

// <legacy-symbol> ::= _ZN {<decimal-number> <bytes>}+ E [. <suffix>]
// Calls part(bytes, length) for each component, in order; rest is left
// after the "E".  False when the symbol (whose NUL is at end) has no such
// shape or part says so.
template <class F>
bool walk_legacy(const char *symbol, const char *end, F part, const char *&rest)
{
    if (std::strncmp(symbol, "_ZN", 3) != 0)
        return false;
    const char *p = symbol + 3;
    do {
        if (!is_digit(*p) || *p == '0')
            return false;
        size_t n = 0;
        for (; is_digit(*p); ++p) {
            n = n * 10 + (size_t)(*p - '0');
            if (n > __rust_lib_demangler::max_text)
                return false;
        }
        if ((size_t)(end - p) < n || !part(p, n))
            return false;
        p += n;
    } while (*p != 'E');
    rest = p + 1;
    return true;
}

} // namespace

// The stack budget is asked at every this many levels: the few frames in
// between take far less than the margin the budget leaves.
const unsigned stack_check_levels = 8;

// A counted level of nesting, refused past the bound or the stack budget.
class rust_level {
    __rust_lib_demangler &d;

public:
    explicit rust_level(__rust_lib_demangler &owner) : d(owner)
    {
        if (++d.depth > __rust_lib_demangler::max_nesting ||
            (d.depth % stack_check_levels == 0 && d.stack.exceeded((uintptr_t)__builtin_frame_address(0))))
            d.too_hard();
    }
    ~rust_level() { --d.depth; }
    rust_level(const rust_level &) = delete;
    rust_level &operator=(const rust_level &) = delete;
};

bool __rust_lib_demangler::is_legacy(const char *symbol)
{
    // The first component's length, before the symbol's is counted.
    if (std::strncmp(symbol, "_ZN", 3) != 0 || !is_digit(symbol[3]) || symbol[3] == '0')
        return false;
    // The shape first, from the components' lengths alone (most "_ZN"
    // symbols are C++ names that part from it within a few components);
    // the components' bytes only for a symbol of that shape.
    const char *end = symbol + std::strlen(symbol);
    const char *last = nullptr;
    size_t last_length = 0, parts = 0;
    const char *rest = nullptr;
    auto shape = [&](const char *p, size_t n) {
        last = p;
        last_length = n;
        ++parts;
        return true;
    };
    if (!walk_legacy(symbol, end, shape, rest) || parts < 2 || !is_legacy_hash(last, last_length) ||
        (*rest != '\0' && *rest != '.'))
        return false;
    return walk_legacy(symbol, end, legacy_component_ok, rest);
}

DEM_ERROR __rust_lib_demangler::full_demangle(const char *symbol)
{
    if (!out) {
        out.reset(new char[first_capacity]);
        capacity = first_capacity;
    }
    length = 0;
    ++calls;
    bound_names = false;
    printing = true;
    depth = 0;
    bound_lifetimes = 0;
    reread = 0;
    stack.start((uintptr_t)__builtin_frame_address(0));
    try {
        if (unsigned n = v0_prefix(symbol))
            parse_v0_symbol(symbol + n);
        else
            parse_legacy_symbol(symbol);
    } catch (const rust_refusal &r) {
        length = 0;
        out[0] = '\0';
        return r.error;
    }
    // Every put leaves a byte free after the text.
    out[length] = '\0';
    return DEM_NO_ERROR;
}

void __rust_lib_demangler::refuse() { throw rust_refusal{DEM_SYNTAX_ERROR}; }

void __rust_lib_demangler::too_hard() { throw rust_refusal{DEM_TOO_HARD}; }

// ---------------------------------------------------------------- reading

bool __rust_lib_demangler::eat(char c)
{
    if (peek() != c)
        return false;
    ++pos;
    return true;
}

char __rust_lib_demangler::next()
{
    char c = peek();
    if (!c)
        refuse();
    ++pos;
    return c;
}

// <base-62-number> ::= {<0-9a-zA-Z>} _
uint64_t __rust_lib_demangler::parse_base62()
{
    const char *p = sym + pos, *stop = sym + end;
    if (p < stop && *p == '_') {
        ++pos;
        return 0;
    }
    while (p < stop && *p == '0')
        ++p;
    // 21 digits of base 62 fit in 128 bits; a number of more does not fit
    // in 64 even then.
    const char *first = p;
    unsigned __int128 x = 0;
    for (int d; p < stop && (d = byte_class.base62[(unsigned char)*p]) >= 0 && p - first < 21; ++p)
        x = x * 62 + (unsigned)d;
    if (p == stop || *p != '_' || x >= UINT64_MAX)
        refuse();
    pos = (size_t)(p + 1 - sym);
    return (uint64_t)x + 1;
}

// [<tag> <base-62-number>]
// 0 when absent, the number plus one else.
uint64_t __rust_lib_demangler::parse_opt_base62(char tag)
{
    if (!eat(tag))
        return 0;
    uint64_t x = parse_base62();
    if (x == UINT64_MAX)
        refuse();
    return x + 1;
}

// <disambiguator> ::= s <base-62-number>
uint64_t __rust_lib_demangler::parse_disambiguator() { return parse_opt_base62('s'); }

// <disambiguator> ::= s <base-62-number>, its value not wanted: the same
// numbers are refused as parse_disambiguator refuses, by comparing their
// digits with the largest's instead of computing them.
inline void __rust_lib_demangler::skip_disambiguator()
{
    if (!eat('s'))
        return;
    const char *first = sym + pos, *stop = sym + end;
    while (first < stop && *first == '0')
        ++first;
    // What lies before the "_" is letters and digits: the "_" is looked
    // for among the digits of the largest number and one byte more.
    const size_t left = (size_t)(stop - first);
    const size_t limit = left < largest_dis.digits + 1 ? left : largest_dis.digits + 1;
    size_t n = 0;
#if defined(__SSE2__)
    if (left >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first));
        const unsigned under = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
        n = under ? (size_t)__builtin_ctz(under) : limit;
    } else
#endif
        while (n < limit && first[n] != '_')
            ++n;
    if (n >= limit)
        refuse();
    if (n == largest_dis.digits)
        for (unsigned i = 0; i < largest_dis.digits; ++i) {
            const signed char d = byte_class.base62[(unsigned char)first[i]];
            if (d != largest_dis.digit[i]) {
                if (d > largest_dis.digit[i])
                    refuse();
                break;
            }
        }
    pos = (size_t)(first + n + 1 - sym);
}

// <decimal-number> ::= 0 | <1-9> {<0-9>}
// A number past the bytes left is refused, before it can overflow.
size_t __rust_lib_demangler::parse_decimal()
{
    const char *p = sym + pos, *stop = sym + end;
    if (p == stop || !is_digit(*p))
        refuse();
    size_t n = (size_t)(*p++ - '0');
    if (n != 0)
        for (; p < stop && is_digit(*p); ++p) {
            n = n * 10 + (size_t)(*p - '0');
            if (n > end)
                refuse();
        }
    pos = (size_t)(p - sym);
    return n;
}

// <undisambiguated-identifier> ::= [u] <decimal-number> [_] <bytes>
__attribute__((always_inline)) inline __rust_lib_demangler::identifier __rust_lib_demangler::parse_undisambiguated_identifier()
{
    const bool punycode = eat('u');
    const size_t n = parse_decimal();
    eat('_');
    if (n > end - pos)
        refuse();
    const char *p = sym + pos;
    pos += n;
    if (!punycode)
        return identifier{p, n, nullptr, 0};
    // The basic characters, "_", then the encoded insertions; without a
    // "_", insertions only.
    size_t cut = n;
    while (cut > 0 && p[cut - 1] != '_')
        --cut;
    if (cut == n)
        refuse();
    return cut ? identifier{p, cut - 1, p + cut, n - cut} : identifier{p, 0, p, n};
}

// <const-data> ::= {<0-9a-f>} _
void __rust_lib_demangler::parse_hex_nibbles(const char *&nibbles, size_t &count)
{
    const size_t start = pos;
    while (!eat('_')) {
        if (hex_value(peek()) < 0)
            refuse();
        ++pos;
    }
    nibbles = sym + start;
    count = pos - 1 - start;
}

// ---------------------------------------------------------------- printing

// A block for the text and n bytes more, and a byte after them; the text
// stays within max_text bytes.
void __rust_lib_demangler::grow(size_t n)
{
    if (n > max_text - length)
        too_hard();
    size_t c = capacity * 2 > length + n + 1 ? capacity * 2 : length + n + 1;
    if (c > (size_t)max_text + 1)
        c = (size_t)max_text + 1;
    std::unique_ptr<char[]> block(new char[c]);
    std::memcpy(block.get(), out.get(), length);
    out = std::move(block);
    capacity = c;
}

void __rust_lib_demangler::put_decimal(uint64_t value)
{
    // The 20 digits of the largest 64-bit number at most.
    char digits[20];
    size_t n = 0;
    do {
        digits[sizeof digits - ++n] = (char)('0' + value % 10);
        value /= 10;
    } while (value && n < sizeof digits);
    put(digits + sizeof digits - n, n);
}

void __rust_lib_demangler::put_hex(uint64_t value)
{
    char digits[16];
    size_t n = 0;
    do {
        digits[sizeof digits - ++n] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value && n < sizeof digits);
    put(digits + sizeof digits - n, n);
}

void __rust_lib_demangler::put_utf8(uint32_t code)
{
    char b[4];
    put(b, utf8_encode(code, b));
}

// A character of a constant as Rust's debug form writes it between quote
// characters.
void __rust_lib_demangler::put_escaped(uint32_t code, char quote)
{
    const char *escape = code == 0       ? "\\0"
                         : code == '\t'  ? "\\t"
                         : code == '\r'  ? "\\r"
                         : code == '\n'  ? "\\n"
                         : code == '\\'  ? "\\\\"
                         : code == '\''  ? (quote == '\'' ? "\\'" : nullptr)
                         : code == '"'   ? (quote == '"' ? "\\\"" : nullptr)
                                         : nullptr;
    if (escape) {
        put(escape, std::strlen(escape));
    } else if (in_ranges(unprintable_codes, code) || in_ranges(combining_codes, code)) {
        put("\\u{");
        put_hex(code);
        put('}');
    } else {
        put_utf8(code);
    }
}

void __rust_lib_demangler::put_identifier(const identifier &id)
{
    if (!printing)
        return;
    if (!id.punycode)
        put(id.ascii, id.ascii_length);
    else
        put_punycode(id);
}

// The decoding of RFC 3492 over the basic characters and the insertions
// of a Punycode identifier.
__attribute__((noinline)) void __rust_lib_demangler::put_punycode(const identifier &id)
{
    const uint64_t base = 36, t_min = 1, t_max = 26, skew = 38;
    uint32_t chars[max_punycode_chars];
    uint64_t length = 0;
    for (size_t i = 0; i < id.ascii_length; ++i, ++length)
        if (length < max_punycode_chars)
            chars[length] = (unsigned char)id.ascii[i];
    uint64_t damp = 700, bias = 72, i = 0, n = 0x80;
    const char *p = id.punycode, *stop = id.punycode + id.punycode_length;
    while (p < stop) {
        // One delta, a variable-length number of base 36.
        uint64_t delta = 0, w = 1;
        for (uint64_t k = base;; k += base) {
            if (p == stop)
                refuse();
            const char c = *p++;
            const uint64_t d = is_lower(c) ? (uint64_t)(c - 'a') : is_digit(c) ? (uint64_t)(c - '0' + 26) : base;
            if (d == base)
                refuse();
            uint64_t dw;
            if (__builtin_mul_overflow(d, w, &dw) || __builtin_add_overflow(delta, dw, &delta))
                refuse();
            const uint64_t t = k <= bias ? t_min : k - bias >= t_max ? t_max : k - bias;
            if (d < t)
                break;
            if (__builtin_mul_overflow(w, base - t, &w))
                refuse();
        }
        ++length;
        if (__builtin_add_overflow(i, delta, &i) || __builtin_add_overflow(n, i / length, &n))
            refuse();
        i %= length;
        if (!is_scalar(n))
            refuse();
        if (length <= max_punycode_chars) {
            std::memmove(chars + i + 1, chars + i, (size_t)(length - 1 - i) * sizeof chars[0]);
            chars[i] = (uint32_t)n;
        }
        ++i;
        // Bias adaptation.
        delta /= damp;
        damp = 2;
        delta += delta / length;
        uint64_t k = 0;
        while (delta > ((base - t_min) * t_max) / 2) {
            delta /= base - t_min;
            k += base;
        }
        bias = k + ((base - t_min + 1) * delta) / (delta + skew);
    }
    if (length <= max_punycode_chars) {
        for (uint64_t j = 0; j < length; ++j)
            put_utf8(chars[j]);
        return;
    }
    put("punycode{");
    if (id.ascii_length) {
        put(id.ascii, id.ascii_length);
        put('-');
    }
    put(id.punycode, id.punycode_length);
    put('}');
}

// Lifetime 0 is "'_"; lifetime i the i-th innermost of those bound around
// it: 'a for the outermost, then 'b, ..., and '_26 on after 'z.
void __rust_lib_demangler::put_lifetime(uint64_t index)
{
    if (!printing)
        return;
    put('\'');
    if (index == 0) {
        put('_');
        return;
    }
    if (index > bound_lifetimes)
        refuse();
    bound_names = true;
    const uint64_t n = bound_lifetimes - index;
    if (n < 26) {
        put((char)('a' + n));
    } else {
        put('_');
        put_decimal(n);
    }
}

// ---------------------------------------------------------------- v0

// Elements up to "E", sep between them; their count.
#define RUST_LIST(sep, element)          \
    [&] {                                \
        unsigned count_ = 0;             \
        while (!eat('E')) {              \
            if (count_++)                \
                put(sep);                \
            element;                     \
        }                                \
        return count_;                   \
    }()

// <symbol-name> ::= _R [<decimal-number>] <path> [<instantiating-crate>] [<vendor-specific-suffix>]
// (a version number is for later versions, which are not read)
void __rust_lib_demangler::parse_v0_symbol(const char *inner)
{
    sym = inner;
    pos = 0;
    // Every byte before a suffix is a letter, a digit or "_": checked here
    // once, so that identifiers need no check where they are read, and a
    // base-62 number ends at the first "_".
    const size_t n = std::strlen(inner);
    const size_t i = ident_run(inner, n);
    if (i < n && inner[i] != '.' && inner[i] != '$')
        refuse();
    end = i;
    top_path = parts != nullptr;
    parse_path(true);
    // <instantiating-crate> ::= <path>
    if (is_upper(peek())) {
        printing = false;
        parse_path(false);
        printing = true;
    }
    // <vendor-specific-suffix> ::= (. | $) <suffix>, printed as written
    if (pos < end)
        refuse();
    put(sym + end, n - end);
}

// <backref> ::= B <base-62-number>
// The 'B' is read; f reads the target, which lies before it.
template <class F>
void __rust_lib_demangler::follow_backref(printed_kind kind, F f)
{
    const size_t at = pos - 1;
    const uint64_t target = parse_base62();
    if (target >= at)
        refuse();
    if (!printing)
        return;
    rust_level level(*this);
    printed_target &kept = printed[target % printed_targets];
    // Read again, the target would end where it did: within the bytes
    // before this reference, or refused.
    const bool same_kind = kept.kind == kind || (kind == PRINTED_TYPE && kept.kind == PRINTED_PATH);
    if (kind != PRINTED_NONE && kept.call == calls && kept.target == target && same_kind && kept.stop <= at) {
        if (capacity - length <= kept.length)
            grow(kept.length);
        std::memcpy(out.get() + length, out.get() + kept.start, kept.length);
        length += kept.length;
        return;
    }
    const size_t back = pos, back_end = end;
    pos = (size_t)target;
    end = at;
    f();
    reread += pos - (size_t)target;
    if (reread > max_reread)
        too_hard();
    pos = back;
    end = back_end;
}

// <path> ::= C <identifier>
//          | M <impl-path> <type>
//          | X <impl-path> <type> <path>
//          | Y <type> <path>
//          | N <namespace> <path> <identifier>
//          | I <path> {<generic-arg>} E
//          | <backref>
// <identifier> ::= [<disambiguator>] <undisambiguated-identifier>
// <impl-path> ::= [<disambiguator>] <path>
template <class F>
void __rust_lib_demangler::marked(int part, bool own, F f)
{
    if (!parts || !printing || part == part_none) {
        f();
        return;
    }
    const size_t m = parts->open((tarvix_part)part, length, own);
    f();
    parts->close(m, length);
}

void __rust_lib_demangler::parse_path(bool in_value)
{
    rust_level level(*this);
    const part_start part = begin_part();
    const char tag = next();
    // The symbol's own path: its last identifier is the name, the path
    // before it the scope, and the generic arguments after them its own.
    const bool top = top_path;
    top_path = false;
    switch (tag) {
    case 'C': {
        uint64_t dis = 0;
        if (verbose && printing)
            dis = parse_disambiguator();
        else
            skip_disambiguator();
        const identifier crate = parse_undisambiguated_identifier();
        marked(top ? (int)TARVIX_PART_NAME : part_none, true, [&] { put_identifier(crate); });
        if (dis) {
            put('[');
            put_hex(dis);
            put(']');
        }
        break;
    }
    case 'N': {
        // <namespace> ::= <A-Z> | <a-z>
        const char ns = next();
        if (!is_letter(ns))
            refuse();
        marked(top ? (int)TARVIX_PART_SCOPE : part_none, true, [&] { parse_path(in_value); });
        uint64_t dis = 0;
        if (is_upper(ns) && printing)
            dis = parse_disambiguator();
        else
            skip_disambiguator();
        const identifier name = parse_undisambiguated_identifier();
        // A name prints after "::", but an empty one of a lower-case
        // namespace prints nothing.
        const size_t named = top && parts && printing && (is_upper(ns) || !name.empty())
                                 ? parts->open(TARVIX_PART_NAME, length, true)
                                 : no_mark;
        if (is_upper(ns)) {
            put("::{");
            const char *word = nullptr;
            for (const namespace_row &r : special_namespaces)
                if (r.code == ns)
                    word = r.name;
            if (word)
                put(word, std::strlen(word));
            else
                put(ns);
            if (!name.empty()) {
                put(':');
                put_identifier(name);
            }
            put('#');
            put_decimal(dis);
            put('}');
        } else if (!name.empty()) {
            put("::");
            put_identifier(name);
        }
        if (named != no_mark) {
            // The "::" in front is no part of the name.
            (*parts)[named].start += 2;
            parts->close(named, length);
        }
        break;
    }
    case 'M':
    case 'X': {
        // The impl's own path prints nothing.
        skip_disambiguator();
        const bool was = printing;
        printing = false;
        parse_path(false);
        printing = was;
    }
        [[fallthrough]];
    case 'Y':
        put('<');
        parse_type();
        if (tag != 'M') {
            put(" as ");
            parse_path(false);
        }
        put('>');
        break;
    case 'I':
        top_path = top;
        parse_path(in_value);
        if (in_value)
            put("::<");
        else
            put('<');
        marked(top ? (int)TARVIX_PART_TEMPLATE_ARGS : part_none, true, [&] {
            RUST_LIST(", ", marked(top ? (int)TARVIX_PART_TEMPLATE_ARG : part_none, true, [&] { parse_generic_arg(); }));
        });
        put('>');
        break;
    case 'B':
        follow_backref(in_value ? PRINTED_VALUE_PATH : PRINTED_PATH, [&] {
            top_path = top;
            parse_path(in_value);
        });
        break;
    default: refuse();
    }
    end_part(part, in_value ? PRINTED_VALUE_PATH : PRINTED_PATH);
}

// <generic-arg> ::= <lifetime> | <type> | K <const>
void __rust_lib_demangler::parse_generic_arg()
{
    if (peek() == 'L')
        parse_lifetime();
    else if (eat('K'))
        parse_const(false);
    else
        parse_type();
}

// <lifetime> ::= L <base-62-number>
void __rust_lib_demangler::parse_lifetime()
{
    if (!eat('L'))
        refuse();
    put_lifetime(parse_base62());
}

// <binder> ::= G <base-62-number>
// Prints "for<'a, ...> " and binds the lifetimes for what follows; their
// count, for the caller to unbind.
uint64_t __rust_lib_demangler::parse_binder()
{
    const uint64_t n = parse_opt_base62('G');
    // A binder binds only lifetimes its type names, each with at least a
    // byte of what follows: one that binds more is malformed (and would
    // print megabytes of names from a few bytes).
    if (n > end - pos)
        refuse();
    if (!printing || n == 0)
        return 0;
    put("for<");
    for (uint64_t i = 0; i < n; ++i) {
        if (i)
            put(", ");
        ++bound_lifetimes;
        put_lifetime(1);
    }
    put("> ");
    return n;
}

// <type> ::= <basic-type>
//          | <path>
//          | A <type> <const>
//          | S <type>
//          | R [<lifetime>] <type>
//          | Q [<lifetime>] <type>
//          | P <type>
//          | O <type>
//          | T {<type>} E
//          | F <fn-sig>
//          | D <dyn-bounds> <lifetime>
//          | W <type> <pattern>
//          | <backref>
void __rust_lib_demangler::parse_type()
{
    const char tag = peek();
    if (const basic_type_row *basic = basic_type(tag)) {
        ++pos;
        put(basic->text, basic->length);
        return;
    }
    // A path: its text is kept as a path's, which a type's
    // back-reference copies as well.
    if (!byte_class.type_tag[(unsigned char)tag]) {
        parse_path(false);
        return;
    }
    rust_level level(*this);
    const part_start part = begin_part();
    ++pos;
    switch (tag) {
    case 'R':
    case 'Q':
        put('&');
        if (eat('L')) {
            const uint64_t lifetime = parse_base62();
            if (lifetime) {
                put_lifetime(lifetime);
                put(' ');
            }
        }
        if (tag == 'Q')
            put("mut ");
        parse_type();
        break;
    case 'P':
    case 'O':
        if (tag == 'P')
            put("*const ");
        else
            put("*mut ");
        parse_type();
        break;
    case 'A':
    case 'S':
        put('[');
        parse_type();
        if (tag == 'A') {
            put("; ");
            parse_const(true);
        }
        put(']');
        break;
    case 'T':
        put('(');
        if (RUST_LIST(", ", parse_type()) == 1)
            put(',');
        put(')');
        break;
    case 'F': parse_fn_sig(); break;
    case 'D': {
        put("dyn ");
        parse_dyn_bounds();
        if (!eat('L'))
            refuse();
        const uint64_t lifetime = parse_base62();
        if (lifetime) {
            put(" + ");
            put_lifetime(lifetime);
        }
        break;
    }
    case 'W':
        parse_type();
        put(" is ");
        parse_pattern();
        break;
    case 'B': follow_backref(PRINTED_TYPE, [&] { parse_type(); }); break;
    }
    end_part(part, PRINTED_TYPE);
}

// <fn-sig> ::= [<binder>] [U] [K <abi>] {<type>} E <type>
// <abi> ::= C | <undisambiguated-identifier>
void __rust_lib_demangler::parse_fn_sig()
{
    const uint64_t bound = parse_binder();
    const bool is_unsafe = eat('U');
    identifier abi{"C", 1, nullptr, 0};
    const bool extern_abi = eat('K');
    if (extern_abi && !eat('C')) {
        abi = parse_undisambiguated_identifier();
        if (abi.ascii_length == 0 || abi.punycode)
            refuse();
    }
    if (is_unsafe)
        put("unsafe ");
    if (extern_abi) {
        // The "-" of an ABI's name is written "_".
        put("extern \"");
        for (size_t i = 0; i < abi.ascii_length; ++i)
            put(abi.ascii[i] == '_' ? '-' : abi.ascii[i]);
        put("\" ");
    }
    put("fn(");
    RUST_LIST(", ", parse_type());
    put(')');
    if (!eat('u')) {
        put(" -> ");
        parse_type();
    }
    bound_lifetimes -= bound;
}

// <dyn-bounds> ::= [<binder>] {<dyn-trait>} E
void __rust_lib_demangler::parse_dyn_bounds()
{
    const uint64_t bound = parse_binder();
    RUST_LIST(" + ", parse_dyn_trait());
    bound_lifetimes -= bound;
}

// <path> ::= I <path> {<generic-arg>} E | <backref> | <path>
// Its generic arguments left open for the bindings of a trait object;
// whether they are.
bool __rust_lib_demangler::parse_path_open_generics()
{
    if (eat('B')) {
        bool open = false;
        follow_backref(PRINTED_NONE, [&] { open = parse_path_open_generics(); });
        return open;
    }
    if (eat('I')) {
        rust_level level(*this);
        parse_path(false);
        put('<');
        RUST_LIST(", ", parse_generic_arg());
        return true;
    }
    parse_path(false);
    return false;
}

// <dyn-trait> ::= <path> {<dyn-trait-assoc-binding>}
// <dyn-trait-assoc-binding> ::= p <undisambiguated-identifier> <type>
void __rust_lib_demangler::parse_dyn_trait()
{
    bool open = parse_path_open_generics();
    while (eat('p')) {
        if (open)
            put(", ");
        else
            put('<');
        open = true;
        put_identifier(parse_undisambiguated_identifier());
        put(" = ");
        if (eat('K'))
            parse_const(false);
        else
            parse_type();
    }
    if (open)
        put('>');
}

// <pattern> ::= R <const> <const> | O <pattern> {<pattern>} E | N
void __rust_lib_demangler::parse_pattern()
{
    rust_level level(*this);
    switch (next()) {
    case 'R':
        parse_const(false);
        put("..=");
        parse_const(false);
        break;
    case 'O':
        parse_pattern();
        while (!eat('E')) {
            put(" | ");
            parse_pattern();
        }
        break;
    case 'N': put("!null"); break;
    default: refuse();
    }
}

// <const> ::= <type> <const-data>
//           | p
//           | R <const> | Q <const>
//           | A {<const>} E
//           | T {<const>} E
//           | V <path> (U | T {<const>} E | S {[<disambiguator>] <undisambiguated-identifier> <const>} E)
//           | <backref>
// Inside another constant (in_value), or as an array's length, none but
// a literal needs braces around it.
void __rust_lib_demangler::parse_const(bool in_value)
{
    rust_level level(*this);
    const part_start part = begin_part();
    const char tag = next();
    bool braced = false;
    auto open_brace = [&] {
        if (!in_value) {
            braced = true;
            put('{');
        }
    };
    if (is_unsigned_type(tag)) {
        parse_const_uint(tag);
        return;
    }
    if (is_signed_type(tag)) {
        if (eat('n'))
            put('-');
        parse_const_uint(tag);
        return;
    }
    switch (tag) {
    case 'p': put('_'); break;
    case 'b':
    case 'c': {
        const char *nibbles;
        size_t count;
        parse_hex_nibbles(nibbles, count);
        while (count && *nibbles == '0')
            ++nibbles, --count;
        uint64_t value = 0;
        for (size_t i = 0; i < count && count <= 8; ++i)
            value = value << 4 | (uint64_t)hex_value(nibbles[i]);
        if (tag == 'b') {
            if (count > 1 || value > 1)
                refuse();
            if (value)
                put("true");
            else
                put("false");
        } else {
            if (count > 8 || !is_scalar(value))
                refuse();
            put('\'');
            put_escaped((uint32_t)value, '\'');
            put('\'');
        }
        break;
    }
    case 'e':
        // A string constant has the type &str: its target is *"...".
        open_brace();
        put('*');
        parse_const_str();
        break;
    case 'R':
    case 'Q':
        if (tag == 'R' && eat('e')) {
            parse_const_str();
            break;
        }
        open_brace();
        if (tag == 'R')
            put('&');
        else
            put("&mut ");
        parse_const(true);
        break;
    case 'A':
        open_brace();
        put('[');
        RUST_LIST(", ", parse_const(true));
        put(']');
        break;
    case 'T':
        open_brace();
        put('(');
        if (RUST_LIST(", ", parse_const(true)) == 1)
            put(',');
        put(')');
        break;
    case 'V':
        open_brace();
        parse_path(true);
        switch (next()) {
        case 'U': break;
        case 'T':
            put('(');
            RUST_LIST(", ", parse_const(true));
            put(')');
            break;
        case 'S':
            put(" { ");
            RUST_LIST(", ", {
                skip_disambiguator();
                put_identifier(parse_undisambiguated_identifier());
                put(": ");
                parse_const(true);
            });
            put(" }");
            break;
        default: refuse();
        }
        break;
    case 'B': follow_backref(in_value ? PRINTED_VALUE_CONST : PRINTED_CONST, [&] { parse_const(in_value); }); break;
    default: refuse();
    }
    if (braced)
        put('}');
    end_part(part, in_value ? PRINTED_VALUE_CONST : PRINTED_CONST);
}

// <const-data> ::= {<0-9a-f>} _   (of an integer type)
// The value in decimal, or, past 64 bits, its hex digits as written
// after "0x"; its type after it in the verbose form.
void __rust_lib_demangler::parse_const_uint(char type)
{
    const char *nibbles;
    size_t count;
    parse_hex_nibbles(nibbles, count);
    const char *digits = nibbles;
    size_t significant = count;
    while (significant && *digits == '0')
        ++digits, --significant;
    if (significant <= 16) {
        uint64_t value = 0;
        for (size_t i = 0; i < significant; ++i)
            value = value << 4 | (uint64_t)hex_value(digits[i]);
        put_decimal(value);
    } else {
        put("0x");
        put(nibbles, count);
    }
    if (verbose) {
        const basic_type_row *name = basic_type(type);
        put(name->text, name->length);
    }
}

// <const-data> ::= {<0-9a-f> <0-9a-f>} _   (of str)
// The UTF-8 bytes as pairs of hex digits, printed between double quotes.
void __rust_lib_demangler::parse_const_str()
{
    const char *nibbles;
    size_t count;
    parse_hex_nibbles(nibbles, count);
    if (count % 2)
        refuse();
    put('"');
    unsigned char bytes[4];
    size_t held = 0;
    for (size_t i = 0; i < count || held;) {
        while (held < 4 && i < count) {
            bytes[held++] = (unsigned char)(hex_value(nibbles[i]) << 4 | hex_value(nibbles[i + 1]));
            i += 2;
        }
        uint32_t c;
        unsigned k;
        if (!utf8_decode(bytes, held, c, k))
            refuse();
        put_escaped(c, '"');
        std::memmove(bytes, bytes + k, held - k);
        held -= k;
    }
    put('"');
}

#undef RUST_LIST

// ---------------------------------------------------------------- legacy

// <legacy-symbol> ::= _ZN {<decimal-number> <bytes>}+ E [. <suffix>]
// The components joined with "::", the hash last only when verbose, the
// suffix as written.
void __rust_lib_demangler::parse_legacy_symbol(const char *symbol)
{
    // A component prints at most as many bytes as it takes, and "::"
    // takes the place of a length of one digit at least.
    if (std::strlen(symbol) > max_text / 2)
        too_hard();
    if (!is_legacy(symbol))
        refuse();
    size_t components = 0;
    // Where the last two components printed: the name is the one before
    // the hash.
    size_t name_start = 0, name_end = 0, last_start = 0, last_end = 0;
    auto print = [&](const char *p, size_t n) {
        if (components++)
            put("::");
        name_start = last_start;
        name_end = last_end;
        last_start = length;
        decode_legacy(p, n);
        last_end = length;
        return true;
    };
    const char *rest = nullptr;
    walk_legacy(symbol, symbol + std::strlen(symbol), print, rest);
    if (parts) {
        if (name_start >= 2)
            parts->close(parts->open(TARVIX_PART_SCOPE, 0, true), name_start - 2);
        parts->close(parts->open(TARVIX_PART_NAME, name_start, true), name_end);
    }
    // The hash prints as written, "::" and 17 bytes at the end.
    if (!verbose)
        length -= 19;
    put(rest, std::strlen(rest));
}

// One legacy component, its escapes decoded.  From an escape of no known
// meaning on, the component prints as written.
void __rust_lib_demangler::decode_legacy(const char *p, size_t n)
{
    // A leading "_" only makes the component start like an identifier.
    if (n >= 2 && p[0] == '_' && p[1] == '$')
        ++p, --n;
    while (n) {
        size_t k = 1;
        if (*p == '$') {
            const char *close = static_cast<const char *>(std::memchr(p + 1, '$', n - 1));
            const size_t code = close ? (size_t)(close - p) - 1 : 0;
            char text[4];
            unsigned bytes = 0;
            for (const legacy_escape_row &e : legacy_escapes)
                if (close && std::strlen(e.code) == code && std::memcmp(e.code, p + 1, code) == 0) {
                    text[0] = e.text;
                    bytes = 1;
                }
            int64_t c = close && !bytes ? unicode_escape(p + 1, code) : -1;
            if (c >= 0)
                bytes = utf8_encode((uint32_t)c, text);
            if (!bytes)
                break;
            put(text, bytes);
            k = code + 2;
        } else if (*p == '.') {
            // ".." is "::"; one "." stands for itself.
            if (n >= 2 && p[1] == '.') {
                put("::");
                k = 2;
            } else {
                put('.');
            }
        } else {
            while (k < n && p[k] != '$' && p[k] != '.')
                ++k;
            put(p, k);
        }
        p += k;
        n -= k;
    }
    put(p, n);
}
