/* A C program built against the installed library: through pkg-config,
 * and in a C-only CMake project.  With the archive it needs the C++
 * runtime, which the fatal error below exercises (an exception thrown and
 * caught inside the library). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tarvix.h>

/* The library it runs with is the one of its header. */
static int expect_version(void)
{
    const char *v = tarvix_version();
    if (atoi(v) == TARVIX_VERSION_MAJOR && strcmp(v, TARVIX_VERSION) == 0)
        return 0;
    fprintf(stderr, "library version %s, header %s (major %d)\n", v, TARVIX_VERSION, TARVIX_VERSION_MAJOR);
    return 1;
}

static int expect(const char *sym, size_t size, int status, const char *text)
{
    char buf[64];
    int st = cplus_demangle(sym, buf, size);
    if (st == status && strcmp(buf, text) == 0)
        return 0;
    fprintf(stderr, "%s in %zu bytes: status %d, text \"%s\"\n", sym, size, st, buf);
    return 1;
}

/* The prefixed call: its status, scheme and text. */
static int expect_prefixed(const char *sym, unsigned flags, tarvix_status status, tarvix_scheme scheme,
                           const char *text)
{
    char buf[64];
    size_t needed = 0;
    tarvix_scheme read_as = TARVIX_SCHEME_NONE;
    tarvix_status st = tarvix_demangle(sym, buf, sizeof buf, flags, &needed, &read_as);
    if (st == status && read_as == scheme && strcmp(buf, text) == 0 && needed == strlen(text) + 1)
        return 0;
    fprintf(stderr, "%s with flags %u: status %d, scheme %d, text \"%s\"\n", sym, flags, st, read_as, buf);
    return 1;
}

int main(void)
{
    char *text = tarvix_demangle_alloc("_ZN1A1fEv", 0, NULL, NULL);
    int failed = expect_version() + (!text || strcmp(text, "A::f()") != 0);
    tarvix_free(text);
    failed += expect_prefixed("_ZN1A1fEv", 0, TARVIX_DEMANGLED, TARVIX_SCHEME_ITANIUM, "A::f()") +
              expect_prefixed("PKc", TARVIX_TYPE, TARVIX_DEMANGLED, TARVIX_SCHEME_ITANIUM, "const char*") +
              expect_prefixed("_Z1fIiEvT_", TARVIX_NO_PARAMS, TARVIX_DEMANGLED, TARVIX_SCHEME_ITANIUM, "f<int>") +
              expect_prefixed("main", 0, TARVIX_NOT_MANGLED, TARVIX_SCHEME_NONE, "main") +
              expect_prefixed("_ZC1Ev", TARVIX_QUIET, TARVIX_INTERNAL_ERROR, TARVIX_SCHEME_ITANIUM, "_ZC1Ev") +
              expect_prefixed("_RNvCs_5hello4rust", 0, TARVIX_DEMANGLED, TARVIX_SCHEME_RUST, "hello::rust") +
              expect_prefixed("_RNvCs_5hello4rust", TARVIX_VERBOSE, TARVIX_DEMANGLED, TARVIX_SCHEME_RUST,
                              "hello[1]::rust") +
              expect_prefixed("_ZN4main4main17he714a2e23ed7db23E", 0, TARVIX_DEMANGLED, TARVIX_SCHEME_RUST,
                              "main::main");
    failed += expect("main", 64, TARVIX_OK, "main") +
                 expect("_ZN1A1fEv", 64, TARVIX_OK, "A::f()") +
                 /* the first exports copy v0 and read legacy Rust as C++ */
                 expect("_RNvCs_5hello4rust", 64, TARVIX_OK, "_RNvCs_5hello4rust") +
                 expect("_ZN4main4main17he714a2e23ed7db23E", 64, TARVIX_OK, "main::main::he714a2e23ed7db23") +
                 expect("my__var", 4, TARVIX_TOO_SMALL, "my_") +
                 /* fatal: one line on standard error, the symbol copied */
                 expect("_ZC1Ev", 64, TARVIX_COPIED, "_ZC1Ev");
    if (failed)
        return 1;
    puts("ok");
    return 0;
}
