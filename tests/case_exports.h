// The entries a case line can name.
#ifndef TARVIX_CASE_EXPORTS_H
#define TARVIX_CASE_EXPORTS_H

#include <cstddef>

typedef int (*case_export)(const char *symbol, char *buf, size_t size);

int case_cplus_demangle(const char *symbol, char *buf, size_t size);
int case_cplus_demangle_noret(const char *symbol, char *buf, size_t size);
// The cfront module's parse and print entries, run as the filter runs them.
int case_cfront(const char *symbol, char *buf, size_t size);

#endif
