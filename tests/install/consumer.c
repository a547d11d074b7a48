/* A C program built against the installed library: through pkg-config,
 * and in a C-only CMake project.  With the archive it needs the C++
 * runtime, which the fatal error below exercises (an exception thrown and
 * caught inside the library). */
#include <stdio.h>
#include <string.h>
#include <tarvix.h>

static int expect(const char *sym, size_t size, int status, const char *text)
{
    char buf[64];
    int st = cplus_demangle(sym, buf, size);
    if (st == status && strcmp(buf, text) == 0)
        return 0;
    fprintf(stderr, "%s in %zu bytes: status %d, text \"%s\"\n", sym, size, st, buf);
    return 1;
}

int main(void)
{
    int failed = expect("main", 64, TARVIX_OK, "main") +
                 expect("_ZN1A1fEv", 64, TARVIX_OK, "A::f()") +
                 expect("my__var", 4, TARVIX_TOO_SMALL, "my_") +
                 /* fatal: one line on standard error, the symbol copied */
                 expect("_ZC1Ev", 64, TARVIX_COPIED, "_ZC1Ev");
    if (failed)
        return 1;
    puts("ok");
    return 0;
}
