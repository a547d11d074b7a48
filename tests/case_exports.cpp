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

#include "test_support.h"

#include <vector>

demangled demangle_text(const std::string &symbol, bool noret, size_t size)
{
    std::vector<char> buf(size);
    int st = (noret ? cplus_demangle_noret : cplus_demangle)(symbol.c_str(), buf.data(), size);
    return {st, std::string(buf.data())};
}
