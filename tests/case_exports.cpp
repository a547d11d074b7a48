#include "case_exports.h"

#include "tarvix.h"

int case_cplus_demangle(const char *symbol, char *buf, size_t size)
{
    return cplus_demangle(symbol, buf, size);
}

int case_cplus_demangle_noret(const char *symbol, char *buf, size_t size)
{
    return cplus_demangle_noret(symbol, buf, size);
}

int case_cfront(const char *, char *, size_t) { return 1; }
