// The parts of Itanium names from tarvix_parse against those of LLVM's
// ItaniumPartialDemangler (libLLVMDemangle.a), in structure: over a list
// of _Z symbols, for each function both read, the base name, the scope
// (LLVM's declaration context), the parameters and the return type (LLVM
// gives these of functions only).  Each pair is equal, or equal once a
// known difference of spelling is taken away, each in turn: blanks, the
// standard abbreviations ("std::string" is LLVM's,
// "std::basic_string<char, ...>" this library's), where "const" stands
// ("const char*" against "char const*"; "volatile" too), the spelling of integer literals
// ("(unsigned long)250" against "250ul"); the rest are sorted into the
// classes below, and the first few of each shown.
//
//   compare_parts FILE [--examples=N] [--limit=N]
// FILE "-" is the defined _Z symbols of the C++ runtime library.
#include "tarvix.h"

#include "runtime_symbols.h"

#include <llvm/Demangle/Demangle.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// One of LLVM's getters: its text into the reused buffer, or "(none)".
struct llvm_text {
    char *buf = nullptr;
    size_t size = 0;
    template <class F>
    std::string operator()(F get)
    {
        size_t n = size;
        char *out = get(buf, &n);
        if (!out)
            return "(none)";
        buf = out;
        size = size > n ? size : n;
        return std::string(out);
    }
};

std::string part(const tarvix_parts *p, tarvix_part k)
{
    const tarvix_span s = tarvix_parts_get(p, k, 0);
    return s.text ? std::string(s.text, s.length) : "(none)";
}

// The parameters as LLVM gives them: the list with its parentheses.
std::string params(const tarvix_parts *p)
{
    const tarvix_span s = tarvix_parts_get(p, TARVIX_PART_PARAMS, 0);
    return s.text ? "(" + std::string(s.text, s.length) + ")" : "(none)";
}

std::string without_blanks(const std::string &s)
{
    std::string out;
    for (char c : s)
        if (c != ' ')
            out += c;
    return out;
}

// LLVM's short spellings of the standard abbreviations, as this library
// writes them (blanks left out).
const struct {
    const char *llvm;
    const char *ours;
} abbreviation_rows[] = {
    {"std::string", "std::basic_string<char,std::char_traits<char>,std::allocator<char>>"},
    {"std::istream", "std::basic_istream<char,std::char_traits<char>>"},
    {"std::ostream", "std::basic_ostream<char,std::char_traits<char>>"},
    {"std::iostream", "std::basic_iostream<char,std::char_traits<char>>"},
};

std::string expanded(std::string s)
{
    s = without_blanks(s);
    for (const auto &r : abbreviation_rows)
        for (size_t at = 0; (at = s.find(r.llvm, at)) != std::string::npos;) {
            // "std::string_view" and the like are other names.
            const char next = s[at + std::strlen(r.llvm)];
            if (std::isalnum((unsigned char)next) || next == '_') {
                at += std::strlen(r.llvm);
                continue;
            }
            s.replace(at, std::strlen(r.llvm), r.ours);
            at += std::strlen(r.ours);
        }
    return s;
}

// Without the words "const" and "volatile".
std::string without_const(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        size_t skip = 0;
        for (const char *w : {"const", "volatile"}) {
            const size_t n = std::strlen(w);
            if (s.compare(i, n, w) == 0 && (i == 0 || (!std::isalnum((unsigned char)s[i - 1]) && s[i - 1] != '_')) &&
                !std::isalnum((unsigned char)s[i + n]) && s[i + n] != '_')
                skip = n;
        }
        if (skip)
            i += skip - 1;
        else
            out += s[i];
    }
    return out;
}

// Integer literals as digits alone: "(unsigned long)250" and "250ul" both
// "250" (s has no blanks).
std::string plain_literals(const std::string &s)
{
    static const char *const casts[] = {"(unsignedlonglong)", "(longlong)", "(unsignedlong)", "(long)",
                                        "(unsignedint)",      "(int)",      "(unsignedshort)", "(short)",
                                        "(unsignedchar)",     "(signedchar)", "(char)",       "(bool)"};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool cast = false;
        for (const char *c : casts) {
            const size_t n = std::strlen(c);
            if (s.compare(i, n, c) == 0 && i + n < s.size() && (std::isdigit((unsigned char)s[i + n]) || s[i + n] == '-')) {
                i += n;
                cast = true;
                break;
            }
        }
        if (cast)
            continue;
        out += s[i];
        if (std::isdigit((unsigned char)s[i]) && (i == 0 || !std::isalpha((unsigned char)s[i - 1]))) {
            ++i;
            while (i < s.size() && std::isdigit((unsigned char)s[i]))
                out += s[i++];
            while (i < s.size() && (s[i] == 'u' || s[i] == 'l'))
                ++i;
            continue;
        }
        ++i;
    }
    return out;
}

// The class of a difference, by what the two texts hold.
const char *difference_class(const std::string &ours, const std::string &theirs)
{
    if (ours == "(none)" || theirs == "(none)")
        return "one gives none";
    if (ours.find("[abi:") != std::string::npos || theirs.find("[abi:") != std::string::npos)
        return "ABI tags";
    if (ours.find("{lambda") != std::string::npos || theirs.find("'lambda") != std::string::npos)
        return "closures";
    if (ours.find("...") != std::string::npos || theirs.find("...") != std::string::npos)
        return "packs and their expansions";
    if (ours.find("(anonymous") != std::string::npos || theirs.find("(anonymous") != std::string::npos)
        return "anonymous namespaces";
    if (ours.find("decltype") != std::string::npos || theirs.find("decltype") != std::string::npos ||
        ours.find("sizeof") != std::string::npos || theirs.find("sizeof") != std::string::npos)
        return "expressions";
    if (ours.find("operator") != std::string::npos || theirs.find("operator") != std::string::npos)
        return "operator names";
    if (ours.find('(') != std::string::npos || theirs.find('(') != std::string::npos ||
        ours.find('[') != std::string::npos || theirs.find('[') != std::string::npos)
        return "declarators: function and array types, literals";
    return "other";
}

// The known differences of spelling, each taken away after those before it.
const char *const spelling_names[] = {"equal", "blanks", "abbreviations", "cv placement", "integer literals"};
const unsigned spellings = sizeof spelling_names / sizeof spelling_names[0];

// Which spelling makes the two the same, or spellings for none.
unsigned spelling_of(const std::string &a, const std::string &b)
{
    if (a == b)
        return 0;
    std::string x = without_blanks(a), y = without_blanks(b);
    if (x == y)
        return 1;
    x = expanded(x);
    y = expanded(y);
    if (x == y)
        return 2;
    // The words are told apart by the blanks between them.
    x = expanded(without_const(a));
    y = expanded(without_const(b));
    if (x == y)
        return 3;
    return plain_literals(x) == plain_literals(y) ? 4 : spellings;
}

struct tally {
    size_t by_spelling[spellings] = {};
    size_t different = 0;
    std::map<std::string, std::vector<std::string>> classes;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: compare_parts FILE [--examples=N] [--limit=N]\n");
        return 2;
    }
    size_t examples = 3, limit = SIZE_MAX;
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--examples=", 11) == 0)
            examples = std::strtoul(argv[i] + 11, nullptr, 10);
        else if (std::strncmp(argv[i], "--limit=", 8) == 0)
            limit = std::strtoul(argv[i] + 8, nullptr, 10);
    }
    std::vector<std::string> symbols;
    if (std::strcmp(argv[1], "-") == 0) {
        symbols = runtime_symbols();
    } else {
        std::ifstream in(argv[1]);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 2;
        }
        for (std::string line; std::getline(in, line);)
            symbols.push_back(line);
    }
    const char *const part_names[] = {"base name", "scope", "parameters", "return type"};
    tally tallies[4];
    size_t read = 0, both = 0, data = 0, only_ours = 0, only_theirs = 0, neither = 0, kinds_differ = 0, special = 0;
    llvm::ItaniumPartialDemangler d;
    llvm_text base, context, parameters, ret;
    for (const std::string &sym : symbols) {
        if (read == limit)
            break;
        if (sym.compare(0, 2, "_Z") != 0)
            continue;
        ++read;
        tarvix_parts *p = nullptr;
        const bool ours = tarvix_parse(sym.c_str(), TARVIX_QUIET, nullptr, 0, nullptr, nullptr, &p) == TARVIX_DEMANGLED &&
                          tarvix_parts_scheme(p) == TARVIX_SCHEME_ITANIUM;
        const bool theirs = !d.partialDemangle(sym.c_str());
        if (!ours || !theirs) {
            only_ours += ours && !theirs;
            only_theirs += theirs && !ours;
            neither += !ours && !theirs;
            tarvix_parts_free(p);
            continue;
        }
        const tarvix_kind k = tarvix_parts_kind(p);
        if (k == TARVIX_KIND_SPECIAL || d.isSpecialName()) {
            special += k == TARVIX_KIND_SPECIAL && d.isSpecialName();
            kinds_differ += (k == TARVIX_KIND_SPECIAL) != d.isSpecialName();
            tarvix_parts_free(p);
            continue;
        }
        if ((k == TARVIX_KIND_FUNCTION) != d.isFunction()) {
            ++kinds_differ;
            tarvix_parts_free(p);
            continue;
        }
        if (k != TARVIX_KIND_FUNCTION) {
            ++data;
            tarvix_parts_free(p);
            continue;
        }
        ++both;
        const bool fn = true;
        const std::string mine[4] = {part(p, TARVIX_PART_NAME), part(p, TARVIX_PART_SCOPE),
                                     fn ? params(p) : "(none)", fn ? part(p, TARVIX_PART_RETURN_TYPE) : "(none)"};
        std::string peer[4] = {base([&](char *b, size_t *n) { return d.getFunctionBaseName(b, n); }),
                               context([&](char *b, size_t *n) { return d.getFunctionDeclContextName(b, n); }),
                               fn ? parameters([&](char *b, size_t *n) { return d.getFunctionParameters(b, n); })
                                  : "(none)",
                               fn ? ret([&](char *b, size_t *n) { return d.getFunctionReturnType(b, n); }) : "(none)"};
        // LLVM has no scope at namespace scope, and no return type where
        // there is none to print.
        if (mine[1] == "(none)" && peer[1].empty())
            peer[1] = "(none)";
        if (mine[3] == "(none)" && peer[3].empty())
            peer[3] = "(none)";
        for (int i = 0; i < 4; ++i) {
            tally &t = tallies[i];
            const unsigned same = spelling_of(mine[i], peer[i]);
            if (same < spellings) {
                ++t.by_spelling[same];
            } else {
                ++t.different;
                std::vector<std::string> &v = t.classes[difference_class(mine[i], peer[i])];
                v.push_back(sym + "\n        ours: " + mine[i] + "\n        LLVM: " + peer[i]);
            }
        }
        tarvix_parts_free(p);
    }
    std::printf("%zu _Z symbols: %zu functions read by both, %zu data and %zu special names read by both "
                "(LLVM gives no parts of these), %zu read as another kind, %zu by this library alone, %zu by "
                "LLVM alone, %zu by neither\n",
                read, both, data, special, kinds_differ, only_ours, only_theirs, neither);
    for (int i = 0; i < 4; ++i) {
        const tally &t = tallies[i];
        std::printf("\n%s:", part_names[i]);
        for (unsigned k = 0; k < spellings; ++k)
            std::printf(" %zu %s%s", t.by_spelling[k], k ? "but for " : "", spelling_names[k]);
        std::printf(", %zu different\n", t.different);
        for (const auto &c : t.classes) {
            std::printf("  %-48s %zu\n", c.first.c_str(), c.second.size());
            for (size_t k = 0; k < c.second.size() && k < examples; ++k)
                std::printf("      %s\n", c.second[k].c_str());
        }
    }
    std::free(base.buf);
    std::free(context.buf);
    std::free(parameters.buf);
    std::free(ret.buf);
    return 0;
}
