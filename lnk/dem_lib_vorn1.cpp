// The vorn1 demangler.  A symbol is "__1" or "__2" and one entity; the
// parsers print while they read, strictly left to right, and every type
// and name they finish goes into a table that later back-references index.
#include "dem_lib_vorn1.h"
#include "dem_parts.h"

#include "dem_spacing.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

typedef __vorn1_lib_demangler demangler;

// One more entity or type open; too deep a nesting is refused, so that no
// input needs more than a fixed amount of stack.
class nesting_level {
    demangler &d;

public:
    explicit nesting_level(demangler &owner) : d(owner) { ++d.depth; }
    ~nesting_level() { --d.depth; }
    bool too_deep() const
    {
        // The constructor has already counted this level, so depth equal to max_nesting still
        // passes and the next level is refused. The second test measures the real stack from the
        // frame address that full_demangle recorded, for frames larger than the count allows for.
        return d.depth > demangler::max_nesting || d.stack.exceeded((uintptr_t)__builtin_frame_address(0));
    }
};

namespace {

// The range test comes first because the cast keeps just the low byte: 0x141 would otherwise pass
// as 'A' (0x41).
bool is_ident_byte(uint32_t c) { return c < 128 && is_ident_char((char)c); }

// The length is tested before the eight bytes are compared. The bare word "operator" passes too,
// and parse_expression then prints the empty text behind it.
bool starts_with_operator(const __lcstring &s) { return s.length >= 8 && std::memcmp(s.text, "operator", 8) == 0; }

// ---------------------------------------------------------------- entities

enum entity_kind {
    ENT_NAME,       // a name
    ENT_TYPE,       // a type
    ENT_NUMBER,     // before, the number with spacing, after
    ENT_PLAIN,      // before, the number without spacing
    ENT_CHARACTER,  // a character literal
    ENT_CAST,       // "(" type before number
    ENT_WORD,       // before with spacing
    ENT_TOKEN,      // before, appended directly
    ENT_BINARY,     // operator and two entities
    ENT_UNARY       // operator and one entity
};

// The meaning of before depends on the kind: for ENT_NUMBER and ENT_PLAIN it goes in front of the
// number, for ENT_CAST it stands between the type and the number, and for ENT_WORD and ENT_TOKEN
// it is the whole output.
struct entity_code {
    char code;
    entity_kind kind;
    const char *before;
    const char *after;
};

// Encoded numbers carry no sign, so a negative literal has its own code with the minus in before.
// For "LC" the row for 'L' gives "-", the number C is 2, and after adds "L".
constexpr entity_code entity_codes[] = {
    {'c', ENT_NAME, "", ""},
    {'f', ENT_NAME, "", ""},
    {'n', ENT_NAME, "", ""},
    {'N', ENT_NAME, "", ""},
    {'C', ENT_TYPE, "", ""},
    {'F', ENT_TYPE, "", ""},
    {'i', ENT_NUMBER, "", ""},
    {'I', ENT_NUMBER, "-", ""},
    {'l', ENT_NUMBER, "", "L"},
    {'L', ENT_NUMBER, "-", "L"},
    {'u', ENT_NUMBER, "", "U"},
    {'U', ENT_NUMBER, "", "UL"},
    {'x', ENT_NUMBER, "", "LL"},
    {'X', ENT_NUMBER, "-", "LL"},
    {'V', ENT_NUMBER, "", "ULL"},
    {'h', ENT_NUMBER, "(short)", ""},
    {'H', ENT_NUMBER, "(short)-", ""},
    {'s', ENT_NUMBER, "(signed char)", ""},
    {'S', ENT_NUMBER, "(signed char)-", ""},
    {'W', ENT_NUMBER, "(unsigned char)", ""},
    {'v', ENT_NUMBER, "(unsigned short)", ""},
    {'w', ENT_NUMBER, "(wchar_t)", ""},
    {'t', ENT_NUMBER, "(wchar_t)-", ""},
    {'K', ENT_NUMBER, "(char)-", ""},
    {'k', ENT_CHARACTER, "", ""},
    {'e', ENT_CAST, ")", ""},
    {'E', ENT_CAST, ")-", ""},
    {'B', ENT_WORD, "true", ""},
    {'b', ENT_WORD, "false", ""},
    {'R', ENT_TOKEN, "nullptr", ""},
    {'T', ENT_PLAIN, "__expr_", ""},
    {'O', ENT_BINARY, "", ""},
    {'o', ENT_UNARY, "", ""},
};

// Together with entity_codes this covers every letter and digit and '_'. A letter given a row in
// the table must leave this string, though parse_entity looks in the table first.
const char reserved_entity_codes[] = "ADGJMPQYZ_adgjmpqryz0123456789";

// No row has a zero code, so the end of the symbol gives nullptr like an unknown byte, and
// parse_entity tells the two apart itself.
const entity_code *find_entity_code(char c)
{
    for (const entity_code &e : entity_codes)
        if (e.code == c)
            return &e;
    return nullptr;
}

// The test of c is needed because strchr also finds the terminating zero of set, which would make
// the end of the symbol look reserved.
bool is_reserved(const char *set, char c) { return c && std::strchr(set, c); }

// ---------------------------------------------------------------- operators

enum operator_kind { OP_TEXT, OP_CONSTRUCTOR, OP_DESTRUCTOR, OP_CONVERSION };

struct operator_code {
    const char *code;  // one byte, or two
    operator_kind kind;
    const char *text;
};

// Every OP_TEXT row must begin with the eight letters "operator": parse_expression checks for them
// and prints what follows. That is why the "ys" row has no space after the word, as its remainder
// has to be "sizeof ".
constexpr operator_code operator_codes[] = {
    {"a", OP_TEXT, "operator&"},         {"A", OP_TEXT, "operator&="},
    {"b", OP_TEXT, "operator<"},         {"B", OP_TEXT, "operator>="},
    {"c", OP_TEXT, "operator~"},         {"C", OP_TEXT, "operator!"},
    {"d", OP_TEXT, "operator-"},         {"D", OP_TEXT, "operator-="},
    {"e", OP_TEXT, "operator=="},        {"E", OP_TEXT, "operator!="},
    {"f", OP_TEXT, "operator()"},        {"F", OP_TEXT, "operator[]"},
    {"g", OP_TEXT, "operator,"},         {"G", OP_TEXT, "operator="},
    {"h", OP_TEXT, "operator>"},         {"H", OP_TEXT, "operator<="},
    {"i", OP_TEXT, "operator++"},        {"I", OP_TEXT, "operator--"},
    {"j", OP_TEXT, "operator&&"},        {"J", OP_TEXT, "operator||"},
    {"k", OP_TEXT, "operator delete"},   {"K", OP_TEXT, "operator delete[]"},
    {"l", OP_TEXT, "operator<<"},        {"L", OP_TEXT, "operator<<="},
    {"m", OP_TEXT, "operator%"},         {"M", OP_TEXT, "operator%="},
    {"n", OP_TEXT, "operator new"},      {"N", OP_TEXT, "operator new[]"},
    {"o", OP_TEXT, "operator|"},         {"O", OP_TEXT, "operator|="},
    {"p", OP_TEXT, "operator*"},         {"P", OP_TEXT, "operator*="},
    {"q", OP_TEXT, "operator/"},         {"Q", OP_TEXT, "operator/="},
    {"r", OP_TEXT, "operator>>"},        {"R", OP_TEXT, "operator>>="},
    {"s", OP_TEXT, "operator+"},         {"S", OP_TEXT, "operator+="},
    {"w", OP_TEXT, "operator->"},        {"W", OP_TEXT, "operator->*"},
    {"x", OP_TEXT, "operator^"},         {"X", OP_TEXT, "operator^="},
    {"V", OP_TEXT, "operator.*"},        {"ys", OP_TEXT, "operatorsizeof "},
    {"t", OP_CONSTRUCTOR, ""},           {"T", OP_DESTRUCTOR, "~"},
    {"v", OP_CONVERSION, "operator"},
};

const char reserved_operator_codes[] = "uUyzYZ_0123456789";

// The second byte is looked at after the first has matched a nonzero code, so the read goes no
// further than the terminator. A 'y' without 's' matches no row and is then found among the
// reserved codes.
const operator_code *find_operator_code(dem_cursor at)
{
    for (const operator_code &o : operator_codes)
        if (*at == o.code[0] && (!o.code[1] || at.peek(1) == o.code[1]))
            return &o;
    return nullptr;
}

// ---------------------------------------------------------------- types

// Indexes of the builtin records, in the order the object builds them.
enum builtin_index {
    // These values index builtin_types directly, so a new entry must go at the same place here and
    // in the constructor's list. BUILTIN_INT is 6 and has to meet the seventh initializer, "int";
    // a shift by one would print "long".
    BUILTIN_NULLPTR, BUILTIN_BOOL, BUILTIN_CHAR, BUILTIN_DOUBLE, BUILTIN_FLOAT,
    BUILTIN_SHORT, BUILTIN_INT, BUILTIN_LONG, BUILTIN_VOID, BUILTIN_WCHAR,
    BUILTIN_LONG_LONG, BUILTIN_UCHAR, BUILTIN_LONG_DOUBLE, BUILTIN_USHORT, BUILTIN_UNSIGNED,
    BUILTIN_ULONG, BUILTIN_SCHAR, BUILTIN_ULONG_LONG, BUILTIN_ELLIPSIS
};

enum type_kind {
    TYPE_BUILTIN,      // a shared builtin record
    TYPE_BACKREF,      // "0" to "8": a type built earlier
    TYPE_FAR_BACKREF,  // "9" and a number: a type built earlier
    TYPE_NAMED,        // a name
    TYPE_PLACEHOLDER,  // "__type_" and a number
    TYPE_POINTER,      // "p" and "r"
    TYPE_MEMBER,       // pointer to member: a class name and a type
    TYPE_QUALIFIED,    // const, volatile or both
    TYPE_ARRAY,        // no bound
    TYPE_SIZED_ARRAY,  // a number of elements
    TYPE_BOUND_ARRAY,  // an entity as bound
    TYPE_FUNCTION      // parameters, "_", return type
};

struct type_code {
    char code;
    type_kind kind;
    unsigned builtin;  // TYPE_BUILTIN only
};

// The backref rows carry no index, since parse_subtype computes it from the digit. 'F', 'M' and
// 'G' share one kind, and parse_function gets the code itself to tell 'G' from the other two.
constexpr type_code type_codes[] = {
    {'b', TYPE_BUILTIN, BUILTIN_BOOL},        {'c', TYPE_BUILTIN, BUILTIN_CHAR},
    {'d', TYPE_BUILTIN, BUILTIN_DOUBLE},      {'f', TYPE_BUILTIN, BUILTIN_FLOAT},
    {'h', TYPE_BUILTIN, BUILTIN_SHORT},       {'i', TYPE_BUILTIN, BUILTIN_INT},
    {'l', TYPE_BUILTIN, BUILTIN_LONG},        {'v', TYPE_BUILTIN, BUILTIN_VOID},
    {'w', TYPE_BUILTIN, BUILTIN_WCHAR},       {'x', TYPE_BUILTIN, BUILTIN_LONG_LONG},
    {'C', TYPE_BUILTIN, BUILTIN_UCHAR},       {'D', TYPE_BUILTIN, BUILTIN_LONG_DOUBLE},
    {'E', TYPE_BUILTIN, BUILTIN_ELLIPSIS},    {'H', TYPE_BUILTIN, BUILTIN_USHORT},
    {'I', TYPE_BUILTIN, BUILTIN_UNSIGNED},    {'L', TYPE_BUILTIN, BUILTIN_ULONG},
    {'P', TYPE_BUILTIN, BUILTIN_NULLPTR},     {'W', TYPE_BUILTIN, BUILTIN_SCHAR},
    {'X', TYPE_BUILTIN, BUILTIN_ULONG_LONG},
    {'0', TYPE_BACKREF, 0}, {'1', TYPE_BACKREF, 0}, {'2', TYPE_BACKREF, 0},
    {'3', TYPE_BACKREF, 0}, {'4', TYPE_BACKREF, 0}, {'5', TYPE_BACKREF, 0},
    {'6', TYPE_BACKREF, 0}, {'7', TYPE_BACKREF, 0}, {'8', TYPE_BACKREF, 0},
    {'9', TYPE_FAR_BACKREF, 0},
    {'N', TYPE_NAMED, 0},       {'n', TYPE_NAMED, 0},
    {'T', TYPE_PLACEHOLDER, 0},
    {'p', TYPE_POINTER, 0},     {'r', TYPE_POINTER, 0},
    {'m', TYPE_MEMBER, 0},
    {'k', TYPE_QUALIFIED, 0},   {'o', TYPE_QUALIFIED, 0},   {'K', TYPE_QUALIFIED, 0},
    {'A', TYPE_ARRAY, 0},       {'a', TYPE_SIZED_ARRAY, 0}, {'R', TYPE_BOUND_ARRAY, 0},
    {'F', TYPE_FUNCTION, 0},    {'M', TYPE_FUNCTION, 0},    {'G', TYPE_FUNCTION, 0},
};

// With the codes of type_codes this accounts for every letter, so a byte reported as unrecognized
// by parse_subtype is neither a letter, a digit nor '_'.
const char reserved_type_codes[] = "BJOQSUVYZegjqstuyz";

const type_code *find_type_code(char c)
{
    for (const type_code &t : type_codes)
        if (t.code == c)
            return &t;
    return nullptr;
}

// A qualifier: its word after a declarator, and the text it puts before a
// plain type (joined with spacing only for const).
struct qualifier {
    char code;
    const char *word;
    const char *plain;
    bool plain_spaced;
};

constexpr qualifier qualifiers[] = {
    {'k', "const", "const", true},
    {'o', "volatile", "volatile ", false},
    {'K', "volatile const", "volatile const ", false},
};

// parse_subtype calls this for TYPE_QUALIFIED codes, which are exactly k, o and K, so each finds
// its row. The last return gives the function a valid reference for any other argument.
const qualifier &find_qualifier(char c)
{
    for (const qualifier &q : qualifiers)
        if (q.code == c)
            return q;
    return qualifiers[0];
}

// UTF-8 of the full 31-bit range: the last code of each length and the
// marker of its first byte.
struct utf8_length {
    uint32_t last;
    unsigned char marker;
    unsigned bytes;
};

// The rows must stay in ascending order, because append_UTF8 takes the first whose last is not
// below the code. Codes under 128 need no row, as they are put out as one byte before the table is
// used.
constexpr utf8_length utf8_lengths[] = {
    {0x7FF, 0xC0, 2}, {0xFFFF, 0xE0, 3}, {0x1FFFFF, 0xF0, 4}, {0x3FFFFFF, 0xF8, 5}, {0x7FFFFFFF, 0xFC, 6},
};

} // namespace

// ---------------------------------------------------------------- object

demangler::__vorn1_lib_demangler(dem_fatal_func hook)
    : fatal(hook),
      builtin_types{type_info("std::nullptr_t"), type_info("bool"),          type_info("char"),
                    type_info("double"),         type_info("float"),         type_info("short"),
                    type_info("int"),            type_info("long"),          type_info("void"),
                    type_info("wchar_t"),        type_info("long long"),     type_info("unsigned char"),
                    type_info("long double"),    type_info("unsigned short"), type_info("unsigned"),
                    type_info("unsigned long"),  type_info("signed char"),   type_info("unsigned long long"),
                    type_info("...")}
{
}

demangler::~__vorn1_lib_demangler() = default;

uint64_t demangler::retained_heap() const
{
    return components.spilled_bytes() + types.spilled_bytes() + names.spilled_bytes();
}

// Callers count on this not coming back: allocate_type, for one, goes straight on to emplace after
// the test for a full table. Limits that end here bypass the error field and the DEM_ERROR result.
void demangler::fail(const char *message)
{
    fatal(message);
    std::abort(); // the hook never returns
}


// The order of calls here fixes the numbers that back-references use, so callers parse the inner
// type first and allocate afterwards. In "ppi" the builtin int takes no entry, the inner pointer
// becomes type 0 and the outer one type 1. Spare records keep text from earlier use, hence the
// clearing of all three texts.
demangler::type_info *demangler::allocate_type(decl_form_t f)
{
    if (type_info *t = types.next_spare()) {
        t->form = f;
        t->base.clear();
        t->decl_prefix.clear();
        t->decl_suffix.clear();
        return t;
    }
    if (types.full())
        fail("maximum number of types exceeded");
    return types.emplace(f);
}

// The comparison is made on the full 64 bits before the index is narrowed, so a huge number cannot
// wrap round to a valid entry. On failure the result is nullptr and the error is reported; callers
// test error before they touch the pointer.
demangler::type_info *demangler::lookup_type(uint64_t n)
{
    if (n < types.used)
        return types[(uint32_t)n];
    report_syntax_error();
    return nullptr;
}

// Lengths are compared first, so the budget is charged just for texts that are really compared.
// When the budget runs out the result is nullptr as for a text not found, so parse_subname tests
// error afterwards.
demangler::type_info *demangler::find_base_type(const __lcstring &text)
{
    for (uint32_t i = 0; i < types.used; ++i) {
        const __lcstring &b = types[i]->base;
        if (b.length != text.length)
            continue;
        if (!spend(b.length))
            return nullptr;
        if (std::memcmp(b.text, text.text, b.length) == 0)
            return types[i];
    }
    return nullptr;
}

// As with types, the order of allocation is the numbering. parse_subname calls this after a
// component's arguments and signature are read, so names inside template arguments get lower
// numbers than the name that holds them.
demangler::name_info *demangler::allocate_name()
{
    if (name_info *n = names.next_spare()) {
        n->component.clear();
        n->arguments.clear();
        n->full.clear();
        return n;
    }
    if (names.full())
        fail("maximum number of names exceeded");
    return names.emplace();
}

demangler::name_info *demangler::lookup_name(uint64_t n)
{
    if (n < names.used)
        return names[(uint32_t)n];
    report_syntax_error();
    return nullptr;
}

// The shared "void" record, also what a type that failed to parse gives.
demangler::type_info *demangler::void_type() { return &builtin_types[BUILTIN_VOID]; }

__lcstring *demangler::allocate_comp()
{
    if (__lcstring *c = components.next_spare()) {
        c->clear();
        return c;
    }
    if (components.full())
        fail("maximum number of components exceeded");
    return components.emplace();
}

// ---------------------------------------------------------------- text

// Back-references copy whole texts, so a short symbol could ask for text
// that doubles with every reference: every byte one call builds (and every
// byte it compares) is charged, and the call is refused once the budget
// is spent.  Nothing is appended after that.
bool demangler::spend(uint64_t n)
{
    // Storing text_budget + 1 makes the refusal permanent for this symbol: from then on even a
    // request for 0 bytes exceeds the budget. full_demangle sets the count back to 0.
    if (text_spent + n > text_budget) {
        text_spent = text_budget + 1;
        report_too_hard();
        return false;
    }
    text_spent += n;
    return true;
}

// When the budget refuses, nothing is appended and nothing is returned to say so. Code that goes
// on to use the text, as parse_subname does before it stores a name, has to test error.
void demangler::put(__lcstring &out, const char *s)
{
    size_t n = std::strlen(s);
    if (spend(n))
        out.append_bytes(s, (unsigned)n);
}

void demangler::put(__lcstring &out, const __lcstring &s)
{
    if (spend(s.length))
        out.append(s);
}

void demangler::put(__lcstring &out, char c)
{
    if (spend(1))
        out.append(c);
}

// The extra byte pays for a space that spacing may put in front of s. It is charged whether or not
// the space turns out to be needed.
void demangler::put_spaced(__lcstring &out, const char *s)
{
    if (spend(std::strlen(s) + 1))
        spacing(s, out);
}

void demangler::put_spaced(__lcstring &out, const __lcstring &s)
{
    if (spend(s.length + 1))
        spacing(s, out);
}

// The charge is flat: the largest 64-bit value, 18446744073709551615, has 20 digits, and one more
// byte covers a space.
void demangler::put_number(__lcstring &out, uint64_t value, bool with_spacing)
{
    if (spend(21))
        print_cardinal(value, out, with_spacing);
}

// This replaces the text of to, where the put functions append. If the budget refuses, to keeps
// what it had.
void demangler::copy_text(__lcstring &to, const __lcstring &from)
{
    if (spend(from.length))
        to = from;
}

// ---------------------------------------------------------------- entities

// <symbol> ::= __1 <entity> | __2 <entity>
DEM_ERROR demangler::full_demangle(const char *symbol, __lcstring &out)
{
    // All state of the previous symbol is reset here, since one object serves many calls. The
    // parsers below share cursor, error and the tables: each one reads from cursor, appends to the
    // text it is given and returns early once error is set, so what was printed before an error
    // stays in out.
    error = DEM_NO_ERROR;
    questionable = false;
    // Setting the counts to 0 makes old entries unreachable for back-references while their
    // records remain for reuse through next_spare.
    types.used = names.used = components.used = 0;
    texts.reset();
    stack.start((uintptr_t)__builtin_frame_address(0));
    depth = 0;
    text_spent = 0;
    name_bytes = 0;
    places = {};
    marking_params = false;
    param_marks = param_marks_end = 0;
    arg_marks = arg_marks_end = 0;
    // The tests run left to right and stop at the first mismatch, so a symbol shorter than three
    // bytes is not read past its terminator. When the prefix does not match, out is left as the
    // caller passed it.
    if (symbol[0] == '_' && symbol[1] == '_' && (symbol[2] == '1' || symbol[2] == '2')) {
        cursor = symbol + 3;
        out.clear();
        // The code is looked up before parse_entity moves the cursor. For a name, name_bytes
        // counts what was consumed from the start of the symbol, prefix included: "__1cDfoo_"
        // prints foo and gives 9. Bytes after the entity are left for the caller to judge by that
        // count.
        const entity_code *e = find_entity_code(*cursor);
        parse_entity(true, out);
        if (e && e->kind == ENT_NAME)
            name_bytes = (size_t)(cursor.at() - symbol);
    } else {
        report_syntax_error();
    }
    // A questionable reading is reported just when nothing worse happened, so a real error keeps
    // its own code.
    if (error == DEM_NO_ERROR && questionable)
        error = DEM_QUESTIONABLE;
    finalize_report();
    return error;
}

// <entity> ::= c|f|n|N <name> | C|F <type> | <literal code> <number>
//            | k <number> | e|E <number> <type> | B | b | R | T <number>
//            | O <operator> <entity> <entity> | o <operator> <entity>
void demangler::parse_entity(bool outermost, __lcstring &out)
{
    nesting_level level(*this);
    if (level.too_deep()) {
        report_too_hard();
        return;
    }
    char c = *cursor;
    const entity_code *e = find_entity_code(c);
    if (!e) {
        if (!c)
            report_syntax_error();
        else if (is_reserved(reserved_entity_codes, c))
            report_reserved_character();
        // Any other byte ends the entity unread and unreported.
        return;
    }
    ++cursor;
    switch (e->kind) {
    case ENT_NAME: parse_name(outermost, out); break;
    case ENT_TYPE: parse_type(out); break;
    case ENT_NUMBER:
        put(out, e->before);
        parse_cardinal(out, true);
        put(out, e->after);
        break;
    case ENT_PLAIN:
        put(out, e->before);
        parse_cardinal(out, false);
        break;
    case ENT_CHARACTER: parse_character(out); break;
    case ENT_CAST: {
        // The number precedes the type in the symbol but follows it in the output, so it is held
        // back until the type is printed. "eDi" reads 3, then int, and puts out "(", int, ")" and
        // 3.
        uint64_t n = eval_cardinal();
        if (error)
            return;
        put(out, '(');
        parse_type(out);
        if (error)
            return;
        put(out, e->before);
        put_number(out, n, true);
        break;
    }
    case ENT_WORD: put_spaced(out, e->before); break;
    case ENT_TOKEN: put(out, e->before); break;
    case ENT_BINARY: parse_expression(true, outermost, out); break;
    case ENT_UNARY: parse_expression(false, outermost, out); break;
    }
}

// <entity> ::= O <operator> <entity> <entity> | o <operator> <entity>
void demangler::parse_expression(bool binary, bool outermost, __lcstring &out)
{
    // This has to be looked at now, because parse_operator steps over the two bytes and leaves
    // just text behind.
    bool is_sizeof = !binary && *cursor == 'y' && cursor.peek(1) == 's';
    // It takes the place of the class name in parse_operator. A constructor or destructor code
    // then yields "UNEXPECTED" or "~UNEXPECTED", which fails the test for "operator" below and
    // becomes a syntax error.
    __lcstring_var<16> unexpected(texts, "UNEXPECTED");
    __lcstring_var<16> op(texts);
    parse_operator(unexpected, op);
    if (error)
        return;
    if (!starts_with_operator(op)) {
        report_syntax_error();
        return;
    }
    // The symbol has the operator first, the output wants it between the operands. "OsiBiC" reads
    // "operator+", prints 1, then the text after the first eight letters, "+", then 2. A unary
    // operator skips this step and so comes out in front.
    if (binary) {
        parse_entity(outermost, out);
        if (error)
            return;
    }
    put_spaced(out, op.text + 8);
    parse_entity(outermost, out);
    // sizeof of a type: the type's first code was reserved as an entity.
    if (!binary && is_sizeof && error == DEM_RESERVED_CHARACTER) {
        // parse_entity reports a reserved code without stepping over it, so the cursor still
        // stands on the type. In "oysd" the 'd' is no entity code, the error is withdrawn and
        // parse_type reads it as double.
        error = DEM_NO_ERROR;
        parse_type(out);
    }
}

// <entity> ::= k <number>
void demangler::parse_character(__lcstring &out)
{
    uint64_t n = eval_cardinal();
    // Values outside 32 to 125 are printed as a cast number, so 126 becomes "(char)" and 126.
    // "kcN" is 2 * 26 + 13 = 65 and prints 'A' in quotes; a quote or backslash gets a backslash in
    // front.
    if (n >= 32 && n <= 125) {
        put(out, '\'');
        if (n == '\'' || n == '\\')
            put(out, '\\');
        put(out, (char)n);
        put(out, '\'');
    } else {
        put(out, "(char)");
        put_number(out, n, true);
    }
}

// <name> ::= 0 <number> <component>* _ | <component>+ _
void demangler::parse_name(bool outermost, __lcstring &out)
{
    name_info *parent = nullptr;
    parent_t how = PARENT_NONE;
    if (*cursor == '0') {
        ++cursor;
        uint64_t k = eval_cardinal();
        // One test of error serves both calls: it catches a malformed number as well as a number
        // that names no entry, and past it parent is not null.
        parent = lookup_name(k);
        if (error)
            return;
        how = PARENT_REFERENCED;
    }
    // The result is null when no component was finished, as for a '_' right at the start. After an
    // error further on it is the last finished name, whose text is still printed below.
    name_info *n = parse_subname(parent, how, outermost);
    if (!n) {
        report_syntax_error();
        return;
    }
    // The marks are set before the text is appended, because out.length is still the position
    // where the name will begin.
    if (outermost && parts)
        mark_outermost(n, out.length);
    put(out, n->full);
}

// The outermost name's parts, its text n->full put at out's byte at.
void demangler::mark_outermost(const name_info *n, size_t at)
{
    // The positions in places count from the start of n->full, so each gets at added. Zero in
    // return_end means that no return type was printed.
    const name_places &p = places;
    parts->kind = p.function ? TARVIX_KIND_FUNCTION : TARVIX_KIND_DATA;
    parts->ctor_dtor = p.structor;
    if (p.return_end)
        parts->close(parts->open(TARVIX_PART_RETURN_TYPE, at, true), at + p.return_end);
    if (p.scoped)
        parts->close(parts->open(TARVIX_PART_SCOPE, at + p.scope_start, true), at + p.scope_end);
    parts->close(parts->open(TARVIX_PART_NAME, at + p.name_start, true), at + p.name_end);
    // These marks were set while the arguments were read into a text of their own, so they are
    // moved by the place that text took in the full name. Parameter marks are moved in the same
    // way below, from the start of the list.
    for (size_t i = arg_marks; i < arg_marks_end; ++i) {
        part_mark &m = (*parts)[i];
        m.start += at + p.args_start;
        m.end += at + p.args_start;
        m.own = 1;
    }
    // The list must lie wholly inside the stored name before its marks are moved there. Without a
    // printed signature there is no list to mark at all.
    if (!p.signature || p.params_start + params_length > n->full.length)
        return;
    const size_t list = at + p.params_start;
    parts->close(parts->open(TARVIX_PART_PARAMS, list, true), list + params_length);
    size_t quals_start = 0, quals_end = 0;
    for (size_t i = param_marks; i < param_marks_end; ++i) {
        part_mark &m = (*parts)[i];
        m.start += list;
        m.end += list;
        m.own = 1;
        if (m.part == TARVIX_PART_QUALIFIER) {
            // A quals_end of 0 means no qualifier was seen yet, so the first one sets the start
            // and later ones just extend the end. For "volatile const" the two words get one mark
            // around both.
            quals_start = quals_end ? quals_start : m.start;
            quals_end = m.end;
        }
    }
    if (quals_end)
        parts->close(parts->open(TARVIX_PART_QUALIFIERS, quals_start, true), quals_end);
}

// <type> ::= <builtin> | 0..8 | 9 <number> | N|n <name> | T <number> | ...
// Printed: base, decl_prefix, decl_suffix.
void demangler::parse_type(__lcstring &out)
{
    // A type's text is in three pieces because a declarator wraps round the name: parse_subname
    // puts the name between decl_prefix and decl_suffix. Here there is no name, so the pieces
    // simply follow one another.
    type_info *t = parse_subtype(FUNC_ORDINARY);
    if (error)
        return;
    put_spaced(out, t->base);
    put_spaced(out, t->decl_prefix);
    put_spaced(out, t->decl_suffix);
}

// <arguments> ::= <entity>* _
// mark: the list and each argument are marked where they stand in out.
void demangler::parse_arguments(__lcstring &out, bool mark)
{
    put_spaced(out, "<");
    // The list is opened after "<" and closed before ">", so its mark covers the arguments and
    // commas but not the brackets.
    const size_t list = mark ? parts->open(TARVIX_PART_TEMPLATE_ARGS, out.length) : no_mark;
    for (bool first = true; *cursor && *cursor != '_'; first = false) {
        if (!first)
            put(out, ',');
        const char *start = cursor.at();
        const size_t m = mark ? parts->open(TARVIX_PART_TEMPLATE_ARG, out.length) : no_mark;
        parse_entity(false, out);
        if (mark)
            parts->close(m, out.length);
        if (error)
            return;
        // An entity that reads nothing would leave the list going forever.
        if (cursor.at() == start) {
            report_syntax_error();
            return;
        }
    }
    if (*cursor == '_')
        ++cursor;
    else
        report_syntax_error();
    if (mark)
        parts->close(list, out.length);
    put_spaced(out, ">");
}

// <parameters> ::= <type>* _
// mark: each is marked where it stands in out.
void demangler::parse_parameters(__lcstring &out, bool mark)
{
    // This loop needs no test for a standstill like the one in parse_arguments, because
    // parse_subtype either steps over a code or reports an error. An empty list leaves out
    // unchanged, and parse_function then prints "()".
    for (bool first = true; *cursor && *cursor != '_'; first = false) {
        if (!first)
            put(out, ',');
        const size_t m = mark ? parts->open(TARVIX_PART_PARAM, out.length) : no_mark;
        parse_type(out);
        if (mark)
            parts->close(m, out.length);
        if (error)
            return;
    }
    if (*cursor == '_')
        ++cursor;
    else
        report_syntax_error();
}

// ---------------------------------------------------------------- numbers

// <number> ::= <lower>* <upper>   base 26, "a"/"A" is 0, the capital ends it
uint64_t demangler::eval_cardinal()
{
    // In "bC" the b gives 1 and the closing C adds 2 to 1 * 26, so the value is 28. Unsigned
    // arithmetic wraps past 64 bits. On a byte that is no letter the cursor stays on it and the
    // digits read so far are returned, so callers must look at error before they rely on the
    // value.
    uint64_t value = 0;
    for (;;) {
        char c = *cursor;
        if (is_lower(c)) {
            value = value * 26 + (uint64_t)(c - 'a');
            ++cursor;
        } else if (is_upper(c)) {
            ++cursor;
            return value * 26 + (uint64_t)(c - 'A');
        } else {
            if (!c || is_digit(c) || c == '_')
                report_syntax_error();
            else
                report_unrecognized_character();
            return value;
        }
    }
}

// <number> ::= <lower>* <upper>   printed in decimal
void demangler::parse_cardinal(__lcstring &out, bool with_spacing) { put_number(out, eval_cardinal(), with_spacing); }

// <qstring> ::= <number> <character>*   <character> ::= <plain byte> | Q <number>
void demangler::parse_qstring(bool identifier, __lcstring &out)
{
    // The count is of characters, not of bytes in the symbol: a 'Q' with its number is one.
    // "CaQiZ" has two, the letter a and code 8 * 26 + 25 = 233. A count of 0 gives empty text, and
    // one larger than the rest of the symbol stops at the terminator with a syntax error.
    uint64_t k = eval_cardinal();
    if (error || k == 0)
        return;
    for (uint64_t i = 0; i < k; ++i) {
        char c = *cursor;
        if (!c) {
            report_syntax_error();
            return;
        }
        ++cursor;
        // A literal Q has to be written in this form too, as "QdD" (3 * 26 + 3 = 81).
        if (c == 'Q') {
            uint64_t v = eval_cardinal();
            if (error)
                return;
            // The value must fit 32 bits before the casts below, which would otherwise turn it
            // into a different character.
            if (v > 0xFFFFFFFFu)
                fail("information lost in character quoting");
            // For text that must remain an identifier, such as the file in an anonymous location,
            // a quoted ASCII byte that cannot occur in one becomes '_'. Codes from 128 up are kept
            // and go out as UTF-8.
            if (identifier && !is_ident_byte((uint32_t)v) && v < 128)
                v = '_';
            append_UTF8(out, (uint32_t)v);
        } else {
            if (!is_ident_char(c))
                report_questionable();
            put(out, c);
        }
    }
}

// One ISO 10646 character, in UTF-8 up to six bytes long.
void demangler::append_UTF8(__lcstring &out, uint32_t code)
{
    if (code < 128) {
        put(out, (char)code);
        return;
    }
    // Besides refusing the code this bounds the search below: the last row ends at 0x7FFFFFFF, so
    // the loop stops inside the table.
    if (code > 0x7FFFFFFF)
        fail("ISO 10646 character out of range");
    const utf8_length *len = utf8_lengths;
    while (code > len->last)
        ++len;
    char bytes[6];
    // The bytes are filled from the back with six bits each, and what is left of code fits beside
    // the marker. For 233 the last byte is 0x80 | 0x29 = 0xA9, code becomes 3, and the first byte
    // is 0xC0 | 3 = 0xC3.
    for (unsigned i = len->bytes - 1; i > 0; --i) {
        bytes[i] = (char)(0x80 | (code & 0x3F));
        code >>= 6;
    }
    bytes[0] = (char)(len->marker | code);
    if (spend(len->bytes))
        out.append_bytes(bytes, len->bytes);
}

// <anon-location> ::= <number> <number> <qstring>   line, column, file
void demangler::parse_anon_location(__lcstring &out)
{
    put(out, "__anon_line_");
    parse_cardinal(out, false);
    put(out, "_col_");
    parse_cardinal(out, false);
    if (error)
        return;
    put(out, "_of_");
    parse_qstring(true, out);
}

// ---------------------------------------------------------------- names

// <component> ::= [1 <number>] <kind> [3 <arguments>] [4 <arguments>] [5 <number>] [6 <type>]
// Reads components up to the "_" that ends the name; each finished one
// becomes the parent of the next.
demangler::name_info *demangler::parse_subname(name_info *parent, parent_t how, bool outermost)
{
    // In "BABf6Fi_v_" the first round finishes A as name 0. The second enters A as type 0, reads f
    // and its signature, and builds void, A, "::", f and "(int)" as name 1; the last '_' returns
    // that one. On an error the parent built so far is returned, not the unfinished component.
    for (;;) {
        if (*cursor == '_') {
            ++cursor;
            return parent;
        }
        const bool marking = outermost && parts;
        bool local = false;
        uint64_t block = 0;
        // A '1' makes the component local to the name before it. Such a parent is a function scope
        // and not a class, so it skips the branch that enters the parent as a type.
        if (*cursor == '1') {
            ++cursor;
            block = eval_cardinal();
            if (error)
                return parent;
            local = true;
        } else if (how == PARENT_ENCLOSING || (how == PARENT_REFERENCED && !find_base_type(parent->full))) {
            // Every name that gets a further component is a type too.
            type_info *t = allocate_type(FORM_PLAIN);
            copy_text(t->base, parent->full);
        }
        if (error)
            return parent;

        __lcstring_var<30> comp(texts);
        func_form_t form = parse_component_kind(parent, comp);
        if (error)
            return parent;
        __lcstring_var<30> args(texts);
        // The marks of an earlier component's arguments are no part of
        // the name's.
        if (marking) {
            // The marks of every component are taken while it is read, since it is not yet known
            // whether it is the last. Each round drops those of the round before, so that the
            // final component's remain.
            for (size_t i = arg_marks; i < arg_marks_end; ++i)
                parts->drop(i);
            arg_marks = parts->size();
        }
        parse_component_arguments(args, marking);
        if (marking)
            arg_marks_end = parts->size();
        if (error)
            return parent;

        __lcstring_var<30> full(texts);
        type_info *sig = nullptr;
        bool is_function = false; // with its signature printed or not
        if (*cursor == '6') {
            ++cursor;
            // The marks of an earlier component's parameters are no
            // part of the name's.
            if (marking) {
                for (size_t i = param_marks; i < param_marks_end; ++i)
                    parts->drop(i);
                param_marks = param_marks_end = 0;
            }
            // The flag travels through parse_subtype to parse_function, which takes it for the
            // signature's own parameter list. It is cleared again afterwards because a signature
            // that is no function leaves it set.
            marking_params = marking;
            sig = parse_subtype(form);
            marking_params = false;
            if (error)
                return parent;
            is_function = sig->form == FORM_FUNCTION;
            // For a conversion parse_function has gathered the whole target type in base, so it
            // completes the name here: "operator" becomes "operator int".
            if (form == FUNC_CONVERSION)
                put_spaced(comp, sig->base);
            // Without parameters the outermost name ends with its last
            // component.
            if (no_params && outermost && *cursor == '_')
                sig = nullptr;
        }
        name_places p = {};
        p.structor = form == FUNC_CONSTRUCTOR || form == FUNC_DESTRUCTOR;
        p.function = is_function;
        const bool function = sig && sig->form == FORM_FUNCTION;
        if (sig) {
            // The other forms print no return type in front: constructors, destructors and
            // conversions have none to show, and FUNC_NO_RETURN_TYPE asks for none.
            if (form == FUNC_ORDINARY)
                put(full, sig->base);
            if (function)
                p.return_end = full.length;
            put_spaced(full, sig->decl_prefix);
        }
        if (parent) {
            p.scoped = true;
            p.scope_start = full.length;
            append_parent(parent, local, block, sig != nullptr, full);
            p.scope_end = full.length;
            put(full, "::");
        }
        p.name_start = full.length;
        if (sig)
            put_spaced(full, comp);
        else
            put(full, comp);
        p.name_end = full.length;
        put_spaced(full, args);
        // The start is counted back from the end because put_spaced may have put a space before
        // the arguments. params_start is found in the same way, plus 1 to step over the "(".
        p.args_start = full.length - args.length;
        if (sig) {
            put_spaced(full, sig->decl_suffix);
            // A function's suffix begins with its parameter list's "(".
            p.signature = function;
            p.params_start = full.length - sig->decl_suffix.length + 1;
        }
        if (error)
            return parent;
        if (marking) {
            // Parameter marks belong to text that was not printed when the signature was left out,
            // so they are dropped. places is overwritten for each component, and the last one's
            // values are those that mark_outermost sees.
            if (!function)
                for (size_t i = param_marks; i < param_marks_end; ++i)
                    parts->drop(i);
            places = p;
        }

        if (outermost) {
            __lcstring *entry = allocate_comp();
            put(*entry, comp);
            put_spaced(*entry, args);
        }
        name_info *n = allocate_name();
        // The component is kept apart from its template arguments so that parse_operator can name
        // a constructor after the class alone: within A<int> it is A, not A<int>.
        copy_text(n->full, full);
        copy_text(n->arguments, args);
        copy_text(n->component, comp);
        if (error)
            return parent;
        parent = n;
        how = PARENT_ENCLOSING;
    }
}

// <kind> ::= <qstring> | 2 <operator> | 7 <type> | 9a <anon-location> | 9u <qstring>
// Returns the function form for a signature that may follow.
demangler::func_form_t demangler::parse_component_kind(const name_info *parent, __lcstring &comp)
{
    func_form_t ordinary = no_return_type ? FUNC_NO_RETURN_TYPE : FUNC_ORDINARY;
    char c = *cursor;
    // A plain name needs no code of its own, because its length is a number and so begins with a
    // letter. The digits are left free for the other kinds.
    if (is_letter(c)) {
        parse_qstring(false, comp);
    } else if (c == '2') {
        ++cursor;
        __lcstring_var<2> none(texts);
        func_form_t form = parse_operator(parent ? (const __lcstring &)parent->component : none, comp);
        // A plain operator gives way to the no_return_type setting, while the constructor,
        // destructor and conversion forms must survive it, since the signature is built
        // differently for them.
        return form == FUNC_ORDINARY ? ordinary : form;
    } else if (c == '7') {
        ++cursor;
        parse_type(comp);
        // A type that is more than one identifier is put in parentheses so that a following "::"
        // applies to the whole. The two bytes are charged here because prepend and append do not
        // go through put.
        if (!error && !is_simple_ident(comp.text) && spend(2)) {
            comp.prepend("(");
            comp.append(')');
        }
    } else if (c == '9') {
        ++cursor;
        char k = *cursor;
        if (k == 'a') {
            ++cursor;
            parse_anon_location(comp);
        } else if (k == 'u') {
            ++cursor;
            parse_qstring(false, comp);
        } else if (!k) {
            report_syntax_error();
        } else if (is_ident_char(k)) {
            report_reserved_character();
        } else {
            report_unrecognized_character();
        }
    } else if (c == '8') {
        report_reserved_character();
    } else if (!c || (c >= '0' && c <= '6') || c == '_') {
        report_syntax_error();
    } else {
        report_unrecognized_character();
    }
    return ordinary;
}

// <component arguments> ::= [3 <arguments>] [4 <arguments>] [5 <number>]
// Template arguments, then the variant number of a constructor.  mark:
// the lists are the outermost name's, marked where they stand in args.
void demangler::parse_component_arguments(__lcstring &args, bool mark)
{
    // Both lists are optional and a name may have both, printed one after the other in this order.
    // A '3' after the '4' is not taken here; it is left to be read as the next component, where it
    // is a syntax error.
    for (char list : {'3', '4'}) {
        if (*cursor != list)
            continue;
        ++cursor;
        parse_arguments(args, mark);
        if (error)
            return;
    }
    if (*cursor == '5') {
        ++cursor;
        put(args, "#Nvariant ");
        parse_cardinal(args, true);
    }
}

// The enclosing name before "::": its full text, or for a local component
// "(" full ")" and the block number unless it is 0.
void demangler::append_parent(const name_info *parent, bool local, uint64_t block, bool spaced, __lcstring &full)
{
    // A local component of block 2 in void f() gets "(void f())#block 2", to which parse_subname
    // adds "::". Block 0 prints the parentheses alone.
    if (local)
        put(full, '(');
    if (spaced)
        put_spaced(full, parent->full);
    else
        put(full, parent->full);
    if (!local)
        return;
    put(full, ')');
    if (block != 0) {
        put(full, "#block ");
        put_number(full, block, true);
    }
}

// <operator> ::= <code> | ys | t | T | v
demangler::func_form_t demangler::parse_operator(const __lcstring &class_name, __lcstring &out)
{
    const operator_code *o = find_operator_code(cursor);
    if (!o) {
        // The cursor moves on past an unknown byte but stays on the terminator, so it cannot leave
        // the symbol. The text "operator?" goes out together with a reported error.
        if (!*cursor) {
            report_syntax_error();
        } else {
            if (is_reserved(reserved_operator_codes, *cursor))
                report_reserved_character();
            else
                report_unrecognized_character();
            ++cursor;
        }
        put(out, "operator?");
        return FUNC_ORDINARY;
    }
    cursor += std::strlen(o->code);
    switch (o->kind) {
    // With A as class_name the constructor gives "A" and the destructor "~A". parse_component_kind
    // passes an empty text when there is no parent.
    case OP_CONSTRUCTOR: put_spaced(out, class_name); return FUNC_CONSTRUCTOR;
    case OP_DESTRUCTOR:
        put(out, o->text);
        put(out, class_name);
        return FUNC_DESTRUCTOR;
    case OP_CONVERSION: put_spaced(out, o->text); return FUNC_CONVERSION;
    case OP_TEXT: break;
    }
    put_spaced(out, o->text);
    return FUNC_ORDINARY;
}

// ---------------------------------------------------------------- types

// <type> ::= <builtin> | 0..8 | 9 <number> | N|n <name> | T <number>
//          | p|r <type> | m <name> <type> | k|o|K <type> | A <type>
//          | a <number> <type> | R <entity> <type> | F|M|G <type>* _ <type>
demangler::type_info *demangler::parse_subtype(func_form_t form)
{
    nesting_level level(*this);
    if (level.too_deep()) {
        report_too_hard();
        // Every failure gives the void record, so the result is not null and callers may test
        // error alone. As a shared record it must not be written to; composite types copy its text
        // into a new entry.
        return void_type();
    }
    char c = *cursor;
    const type_code *tc = find_type_code(c);
    if (!tc) {
        if (!c || c == '_')
            report_syntax_error();
        else if (is_reserved(reserved_type_codes, c))
            report_reserved_character();
        else
            report_unrecognized_character();
        return void_type();
    }
    if (tc->kind == TYPE_BACKREF) {
        type_info *t = lookup_type((uint64_t)(c - '0'));
        ++cursor;
        return error ? void_type() : t;
    }
    ++cursor;
    switch (tc->kind) {
    case TYPE_BUILTIN: return &builtin_types[tc->builtin];
    case TYPE_BACKREF: break;
    case TYPE_FAR_BACKREF: {
        uint64_t k = eval_cardinal();
        // The numbers go on where the single digits end: "8" is type 8 and "9A" is type 9.
        type_info *t = lookup_type(k + 9);
        return error ? void_type() : t;
    }
    case TYPE_NAMED: {
        __lcstring_var<64> name(texts);
        parse_name(false, name);
        // Even a name that failed becomes a type, unless the symbol was
        // refused: the way back out of a refused depth enters nothing.
        if (error == DEM_TOO_HARD)
            return void_type();
        type_info *e = allocate_type(FORM_PLAIN);
        copy_text(e->base, name);
        return e;
    }
    case TYPE_PLACEHOLDER: {
        type_info *e = allocate_type(FORM_PLAIN);
        put(e->base, "__type_");
        parse_cardinal(e->base, false);
        return e;
    }
    case TYPE_POINTER: {
        type_info *t = parse_subtype(FUNC_ORDINARY);
        if (error)
            return void_type();
        bool pointer = c == 'p';
        type_info *e = allocate_type(pointer ? FORM_POINTER : FORM_REFERENCE);
        copy_text(e->base, t->base);
        copy_text(e->decl_prefix, t->decl_prefix);
        // A pointer to an array or a function needs parentheses, as the suffix would bind first.
        // For "paDi" the array has base int and suffix "[3]"; the pointer adds "(*" and puts ")"
        // before that suffix, giving int (*)[3]. A further pointer adds a plain "*" inside the
        // same parentheses, because its target has FORM_POINTER.
        if (t->form == FORM_PLAIN || t->form == FORM_POINTER) {
            put(e->decl_prefix, pointer ? "*" : "&");
        } else {
            put(e->decl_prefix, pointer ? "(*" : "(&");
            put(e->decl_suffix, ')');
        }
        put(e->decl_suffix, t->decl_suffix);
        return e;
    }
    case TYPE_MEMBER: {
        __lcstring_var<64> cls(texts);
        parse_name(false, cls);
        if (error)
            return void_type();
        type_info *t = parse_subtype(FUNC_ORDINARY);
        if (error)
            return void_type();
        // The result counts as a pointer, so another level adds "*" without new parentheses. For
        // "mBA_i" the base is int and the prefix "A::*".
        type_info *e = allocate_type(FORM_POINTER);
        copy_text(e->base, t->base);
        copy_text(e->decl_prefix, t->decl_prefix);
        bool wrap = t->form == FORM_ARRAY || t->form == FORM_FUNCTION;
        if (wrap)
            put(e->decl_prefix, '(');
        put(e->decl_prefix, cls);
        put(e->decl_prefix, "::*");
        if (wrap)
            put(e->decl_suffix, ')');
        put(e->decl_suffix, t->decl_suffix);
        return e;
    }
    case TYPE_QUALIFIED: {
        const qualifier &q = find_qualifier(c);
        // The outermost name's signature, not yet read: a function's
        // qualifiers are its own.
        const bool mark = marking_params;
        type_info *t = parse_subtype(form);
        if (error)
            return void_type();
        // The new entry has the inner type's form, so later declarators wrap it as they would the
        // unqualified type. Where the word goes depends on that form: "pki" has const in the base,
        // before int, and "kpi" has it in the prefix, after the "*".
        type_info *e = allocate_type(t->form);
        copy_text(e->decl_prefix, t->decl_prefix);
        copy_text(e->decl_suffix, t->decl_suffix);
        switch (t->form) {
        case FORM_PLAIN:
            put(e->base, q.plain);
            if (q.plain_spaced)
                put_spaced(e->base, t->base);
            else
                put(e->base, t->base);
            break;
        case FORM_REFERENCE: report_questionable(); [[fallthrough]];
        case FORM_POINTER:
            copy_text(e->base, t->base);
            put_spaced(e->decl_prefix, q.word);
            break;
        case FORM_ARRAY: report_questionable(); [[fallthrough]];
        case FORM_FUNCTION:
            copy_text(e->base, t->base);
            if (mark && t->form == FORM_FUNCTION)
                put_qualifier_marked(e->decl_suffix, q.word);
            else
                put_spaced(e->decl_suffix, q.word);
            break;
        }
        return e;
    }
    case TYPE_ARRAY:
    case TYPE_SIZED_ARRAY:
    case TYPE_BOUND_ARRAY: {
        // The bound comes before the element type in the symbol and after it in the output, so it
        // is kept here meanwhile. For TYPE_ARRAY bound stays empty and "[]" is printed.
        uint64_t size = 0;
        __lcstring_var<16> bound(texts);
        if (tc->kind == TYPE_SIZED_ARRAY)
            size = eval_cardinal();
        else if (tc->kind == TYPE_BOUND_ARRAY)
            parse_entity(false, bound);
        if (error)
            return void_type();
        type_info *t = parse_subtype(FUNC_ORDINARY);
        if (error)
            return void_type();
        type_info *e = allocate_type(FORM_ARRAY);
        copy_text(e->base, t->base);
        copy_text(e->decl_prefix, t->decl_prefix);
        copy_text(e->decl_suffix, t->decl_suffix);
        put(e->decl_suffix, '[');
        if (tc->kind == TYPE_SIZED_ARRAY)
            put_number(e->decl_suffix, size, true);
        else
            put(e->decl_suffix, bound);
        put(e->decl_suffix, ']');
        return e;
    }
    case TYPE_FUNCTION: return parse_function(c, form);
    }
    return void_type();
}

// The words of a qualifier of the outermost name's signature put at the
// end of its suffix (which begins with the parameter list's "("), each
// marked where it stands in the list, with the parameters' marks.
void demangler::put_qualifier_marked(__lcstring &suffix, const char *word)
{
    const size_t before = suffix.length, n = std::strlen(word);
    put_spaced(suffix, word);
    // Nothing was appended if the budget refused the word, and there would be no text to mark.
    if (error || suffix.length < before + n)
        return;
    const size_t end = suffix.length, start = end - n;
    for (size_t at = start; at < end;) {
        size_t stop = at;
        while (stop < end && suffix.text[stop] != ' ')
            ++stop;
        // Positions in the marks count from the byte after the "(" at index 0 of suffix, hence the
        // 1 taken off. "volatile const" is split at its space into two marks.
        parts->close(parts->open(TARVIX_PART_QUALIFIER, at - 1), stop - 1);
        at = stop + 1;
    }
    // Moving the end takes these marks into the range that mark_outermost shifts to their final
    // place.
    param_marks_end = parts->size();
}

// <type> ::= F|M|G <type>* _ <type>   parameters, then the return type
demangler::type_info *demangler::parse_function(char code, func_form_t form)
{
    __lcstring_var<64> params(texts);
    const bool mark = marking_params;
    // The flag must be off before the parameters are read, or a parameter that is itself a
    // function type would take over param_marks and params_length. The same holds for the return
    // type.
    marking_params = false;
    if (mark)
        param_marks = parts->size();
    parse_parameters(params, mark);
    if (mark) {
        param_marks_end = parts->size();
        params_length = params.length;
    }
    if (error)
        return void_type();
    type_info *r = parse_subtype(FUNC_ORDINARY);
    if (error)
        return void_type();
    bool extern_c = code == 'G';
    // A 'G' function with one of these forms is built as an ordinary one, with its return type,
    // and the symbol is marked questionable.
    if (extern_c && (form == FUNC_CONSTRUCTOR || form == FUNC_DESTRUCTOR || form == FUNC_CONVERSION)) {
        report_questionable();
        form = FUNC_ORDINARY;
    }
    type_info *e = allocate_type(FORM_FUNCTION);
    // A conversion's target type is part of its name, so all three pieces go into base and the
    // prefix stays empty. With FUNC_NO_RETURN_TYPE nothing of the return type is copied, though it
    // was parsed and its entries still count.
    if (form == FUNC_CONVERSION) {
        copy_text(e->base, r->base);
        put_spaced(e->base, r->decl_prefix);
        put_spaced(e->base, r->decl_suffix);
    } else if (form != FUNC_NO_RETURN_TYPE) {
        copy_text(e->base, r->base);
        copy_text(e->decl_prefix, r->decl_prefix);
    }
    put(e->decl_suffix, '(');
    put(e->decl_suffix, params);
    put(e->decl_suffix, extern_c ? ")extern\"C\"" : ")");
    // The return type's suffix belongs behind the parameters. For a function f taking int and
    // returning a pointer to int[3] the prefix is "(*" and the suffix "(int)" plus ")[3]", which
    // reads int (*f(int))[3] once the name stands between them.
    if (form != FUNC_CONVERSION && form != FUNC_NO_RETURN_TYPE)
        put(e->decl_suffix, r->decl_suffix);
    return e;
}
