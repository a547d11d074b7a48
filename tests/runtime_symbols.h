// The C++ symbols of the C++ runtime library this program runs with, as
// its dynamic symbol table lists them: real symbols for the tests and the
// benchmark.
#ifndef TARVIX_RUNTIME_SYMBOLS_H
#define TARVIX_RUNTIME_SYMBOLS_H

#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The path of the C++ runtime library this program runs with.
inline std::string runtime_library_path()
{
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libstdc++.so"))
                *static_cast<std::string *>(data) = info->dlpi_name;
            return 0;
        },
        &found);
    return found;
}

inline std::vector<std::string> runtime_symbols()
{
    std::vector<std::string> symbols;
    std::string lib = runtime_library_path();
    if (lib.empty())
        return symbols;
    std::string command = "nm -D --defined-only '" + lib + "' 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return symbols;
    char line[8192];
    while (std::fgets(line, sizeof line, p)) {
        char *sym = std::strrchr(line, ' ');
        sym = sym ? sym + 1 : line;
        sym[std::strcspn(sym, "@\n")] = '\0';
        if (sym[0] == '_' && sym[1] == 'Z')
            symbols.push_back(sym);
    }
    pclose(p);
    return symbols;
}

#endif
