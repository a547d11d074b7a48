/* A C program built against the installed library through pkg-config. */
#include <stdio.h>
#include <string.h>
#include <tarvix.h>

/* Calls both exports on names that come back undemangled and exits 1 at the first wrong status or
   text. */
int main(void)
{
    char buf[64];
    int st = cplus_demangle("main", buf, sizeof buf);
    if (st != TARVIX_OK || strcmp(buf, "main") != 0) {
        fprintf(stderr, "main: status %d, text \"%s\"\n", st, buf);
        return 1;
    }
    /* A size of 4 leaves three characters and the terminator, though buf itself holds 64. */
    st = cplus_demangle_noret("my__var", buf, 4);
    if (st != TARVIX_TOO_SMALL || strcmp(buf, "my_") != 0) {
        fprintf(stderr, "my__var in 4 bytes: status %d, text \"%s\"\n", st, buf);
        return 1;
    }
    puts("ok");
    return 0;
}
