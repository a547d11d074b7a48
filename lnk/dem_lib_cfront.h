// The cfront demangler, reached by a direct call only: a parser that
// builds records in an arena its caller supplies, and a printer that
// renders them into the caller's buffer.  All state is file-level; callers
// serialise every use.
#ifndef TARVIX_DEM_LIB_CFRONT_H
#define TARVIX_DEM_LIB_CFRONT_H

#include "dem_error.h"

#include <cstddef>
#include <cstdint>

// Bounds of the module.  Input that would pass one of them is refused:
// the parse returns -1; a text longer than CF_MAX_TEXT bytes prints as
// its first CF_MAX_TEXT bytes and -1.
enum {
    CF_MAX_SYMBOL = 9999,         // characters of one symbol
    CF_MAX_ARGS = 400,            // arguments of one list, repeats included
    CF_MAX_MODS = 120,            // modifier codes of one argument
    CF_MAX_DIMS = 100,            // array dimensions of one argument
    CF_MAX_MEMBER_CLASSES = 100,  // member classes of one argument
    CF_MAX_DEPTH = 64,            // arguments nested inside one another
    CF_STACK_SIZE = 200,          // saved cursors
    CF_MAX_TEXT = 16383           // bytes of any printed text, NUL excluded
};

// An arena that holds the records of any symbol a person would write.
const size_t CF_ARENA_SIZE = 1 << 20;

// Kinds of name, set at the end of a successful parse.
enum {
    CF_STI = 1,
    CF_STD = 2,
    CF_VTBL = 3,
    CF_PTBL = 4,
    CF_FUNC = 5,
    CF_MFUNC = 6,
    CF_SMFUNC = 7,
    CF_CMFUNC = 8,
    CF_CONV = 9,
    CF_CTOR = 10,
    CF_DTOR = 11,
    CF_DATA = 12,
    CF_MDATA = 13,
    CF_LOCAL = 14,
    CF_CLASS = 15,
    CF_TCLASS = 24
};

struct cf_arg;

// One component of a class name; a chain runs from the outermost.
struct cf_class {
    char *name;              // without the template part
    cf_arg *template_args;   // or none
    char *text;              // the component as encoded
    cf_class *next;          // the next inner component
};

// One argument or type.
struct cf_arg {
    char *mods;                 // modifier codes before the base, or none
    int *dims;                  // one per "A" in mods, or none
    cf_arg *func_args;          // base 'F': the parameters
    cf_arg *func_ret;           // base 'F': the return type
    cf_class *class_chain;      // base 'C': the class
    cf_class **member_classes;  // one per "M" in mods, then none; or none
    cf_arg *next;               // next argument of the list
    char *literal;              // text of a template value argument, or none
    char base;                  // 'C', 'F' or a simple type code
};

// A whole symbol.
struct cf_name {
    int kind;
    char *name;             // as written; none for class names
    char *vtbl_name;        // what follows a virtual table name's "__"
    cf_arg *conv_target;    // target type of a conversion operator
    cf_class *qualifier;    // the class the name belongs to, or the class named
    cf_arg *args;           // parameters of a function, else none
    int16_t level;          // number of a local name, else -1
    char sc;                // 'i', 'd', 'b', 'S', 'C' or 0
};

void __dem_init_cfront(dem_fatal_func hook);

// Parses symbol into *p, its records in the arena_size bytes at arena.
// 0 when it parsed, -1 when it was rejected or passed a bound.
int __dem_parse_cfront(const char *symbol, cf_name *p, char *arena, size_t arena_size);

// Prints *p into buf: 0 when the text and its NUL fit in size bytes and
// the text is at most CF_MAX_TEXT bytes; otherwise -1 with buf holding the
// text's first min(size - 1, CF_MAX_TEXT) bytes and a NUL.  A null record
// gives -1 and the empty text; a null buf or a size of 0 gives -1 and
// writes nothing.
int __dem_print_cfront(const cf_name *p, char *buf, size_t size);

#endif
