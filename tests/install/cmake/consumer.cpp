// A C++ program built against the installed library through find_package,
// with the exports and the helpers of the header.
#include <tarvix.h>

#include <cstdio>
#include <cstring>

int main()
{
    char buf[64];
    int st = cplus_demangle("my__var", buf, sizeof buf);
    if (st != TARVIX_COPIED || std::strcmp(buf, "my__var") != 0) {
        std::fprintf(stderr, "my__var: status %d, text \"%s\"\n", st, buf);
        return 1;
    }
    st = cplus_demangle_noret("main", buf, sizeof buf);
    if (st != TARVIX_OK || std::strcmp(buf, "main") != 0) {
        std::fprintf(stderr, "main: status %d, text \"%s\"\n", st, buf);
        return 1;
    }
    if (tarvix::demangle("_ZN1A1fEv") != "A::f()" || tarvix::demangle_type("PKc") != "const char*" ||
        tarvix::demangle("_Z1fIiEvT_", tarvix::no_params) != "f<int>" || tarvix::demangle("main")) {
        std::fputs("the helpers of tarvix.h do not give their texts\n", stderr);
        return 1;
    }
    std::puts("ok");
    return 0;
}
