/* A program that links libbfd before this library: libbfd's own calls of
 * cplus_demangle (an export of its own, of another signature) reach its
 * own, and the program reaches this library by the prefixed names. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tarvix.h>

/* From bfd.h, which need not be installed: options 3 are DMGL_PARAMS and
 * DMGL_ANSI. */
char *bfd_demangle(void *abfd, const char *name, int options);

int main(void)
{
    int failed = 0;
    char *bfd_text = bfd_demangle(NULL, "_ZN1A1fEv", 3);
    if (!bfd_text || strcmp(bfd_text, "A::f()") != 0) {
        fprintf(stderr, "bfd_demangle: \"%s\"\n", bfd_text ? bfd_text : "(null)");
        failed = 1;
    }
    free(bfd_text);
    char buf[64];
    if (tarvix_demangle("_ZNK1A1fEv", buf, sizeof buf, 0, NULL, NULL) != TARVIX_DEMANGLED ||
        strcmp(buf, "A::f()const") != 0) {
        fprintf(stderr, "tarvix_demangle: \"%s\"\n", buf);
        failed = 1;
    }
    char *text = tarvix_demangle_alloc("PKc", TARVIX_TYPE, NULL, NULL);
    if (!text || strcmp(text, "const char*") != 0) {
        fprintf(stderr, "tarvix_demangle_alloc: \"%s\"\n", text ? text : "(null)");
        failed = 1;
    }
    tarvix_free(text);
    if (failed)
        return 1;
    puts("ok");
    return 0;
}
