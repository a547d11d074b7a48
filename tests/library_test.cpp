// The built shared library: what it exports and in which version nodes,
// read from its dynamic symbol table and version definitions.
#include "tarvix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs cmd through the shell and returns what it wrote to standard output. If popen fails the
// result is empty, and the exit status is dropped, so callers have to look for expected text in
// the output.
std::string command_output(const std::string &cmd)
{
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, p)) > 0)
            out.append(chunk, n);
        pclose(p);
    }
    return out;
}

// Splits at runs of whitespace, so no word is ever empty, but a blank line gives an empty vector:
// check the size before indexing.
std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string x; in >> x;)
        w.push_back(x);
    return w;
}

// Oldest first. The inheritance test takes entry i - 1 as the parent of entry i, so a new node
// goes at the end.
const char *const version_nodes[] = {"KWEL_1.1",   "KWEL_1.1.2", "KWEL_1.1.4", "KWEL_1.1.6",
                                     "KWEL_1.1.7", "KWEL_1.1.8", "KWEL_1.1.9", "KWEL_1.2.0",
                                     "KWEL_1.3.0", "KWEL_1.4.0", "KWEL_1.5.0"};
const size_t node_count = sizeof version_nodes / sizeof version_nodes[0];

TEST(library, defines_only_the_exports_at_their_nodes)
{
    std::string syms = command_output("readelf --dyn-syms -W " TARVIX_SHARED_LIB);
    ASSERT_NE(syms.find("Symbol table"), std::string::npos) << "readelf failed";
    std::set<std::string> nodes(std::begin(version_nodes), std::end(version_nodes));
    std::set<std::string> defined;
    std::istringstream in(syms);
    for (std::string line; std::getline(in, line);) {
        // Num: Value Size Type Bind Vis Ndx Name
        std::vector<std::string> w = words(line);
        // The size test comes first because w[6] and w[7] are read after it. Symbol rows start
        // with a number and a colon, such as "12:", which drops titles and blank lines. UND rows
        // are symbols the library imports.
        if (w.size() < 8 || w[0] == "Num:" || w[0].back() != ':' || w[6] == "UND")
            continue;
        // The linker marks each version node with an absolute symbol of its
        // own name; those are not symbols of the library.
        if (w[6] == "ABS" && nodes.count(w[7]))
            continue;
        // The name keeps its version suffix, so the comparison below checks the node as well as
        // the name.
        defined.insert(w[7]);
    }
    // Equality of whole sets: a missing export, an extra one, or one moved to another node each
    // fails.
    EXPECT_EQ(defined, (std::set<std::string>{"cplus_demangle@@KWEL_1.1", "cplus_demangle_noret@@KWEL_1.1",
                                              "tarvix_demangle@@KWEL_1.3.0", "tarvix_demangle_alloc@@KWEL_1.3.0",
                                              "tarvix_free@@KWEL_1.3.0", "tarvix_version@@KWEL_1.4.0",
                                              "tarvix_demangle_scratch@@KWEL_1.5.0",
                                              "tarvix_parse@@KWEL_1.5.0", "tarvix_parts_count@@KWEL_1.5.0",
                                              "tarvix_parts_free@@KWEL_1.5.0", "tarvix_parts_get@@KWEL_1.5.0",
                                              "tarvix_parts_is_ctor_dtor@@KWEL_1.5.0", "tarvix_parts_kind@@KWEL_1.5.0",
                                              "tarvix_parts_scheme@@KWEL_1.5.0", "tarvix_parts_special@@KWEL_1.5.0",
                                              "tarvix_parts_spans@@KWEL_1.5.0", "tarvix_parts_text@@KWEL_1.5.0"}));
}

TEST(library, version_nodes_each_inherit_their_predecessor)
{
    std::string v = command_output("readelf -V -W " TARVIX_SHARED_LIB);
    size_t defs = v.find("Version definition section");
    ASSERT_NE(defs, std::string::npos);
    // Without a needs section after this one, find gives npos and the count is huge; substr then
    // stops at the end of the text.
    std::istringstream in(v.substr(defs, v.find("Version needs section", defs) - defs));
    std::vector<std::string> names, parents;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = words(line);
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            if (w[i] == "Name:")
                names.push_back(w[i + 1]);
            // In "Parent 1: KWEL_1.1" the name is two words on. The resize pads with empty strings
            // for definitions that had no parent, so parents[i] belongs to names[i]: with three
            // names read, it leaves two entries and the push fills index 2.
            if (w[i] == "Parent" && i + 2 < w.size())
                parents.resize(names.size() - 1), parents.push_back(w[i + 2]);
        }
    }
    // One more than the nodes, because the first definition is the base one, named after the
    // soname.
    ASSERT_EQ(names.size(), node_count + 1) << v;
    EXPECT_EQ(names[0], "libtarvix.so.1");
    // Definitions at the end without a parent get an empty one, so the loop can index them.
    parents.resize(names.size());
    for (size_t i = 0; i < node_count; ++i) {
        EXPECT_EQ(names[i + 1], version_nodes[i]);
        EXPECT_EQ(parents[i + 1], i == 0 ? "" : version_nodes[i - 1]) << version_nodes[i];
    }
}

TEST(library, soname_and_version)
{
    std::string d = command_output("readelf -d -W " TARVIX_SHARED_LIB);
    EXPECT_NE(d.find("Library soname: [libtarvix.so.1]"), std::string::npos) << d;
    // The real file carries the whole version, which the call reports.
    std::string file = TARVIX_SHARED_LIB;
    // With no slash in the path, rfind gives npos, and adding 1 wraps to 0: the whole string is
    // the file name.
    EXPECT_EQ(file.substr(file.rfind('/') + 1), std::string("libtarvix.so.") + tarvix_version());
    EXPECT_STREQ(tarvix_version(), TARVIX_VERSION);
    EXPECT_EQ(std::string(TARVIX_VERSION), std::to_string(TARVIX_VERSION_MAJOR) + "." +
                                               std::to_string(TARVIX_VERSION_MINOR) + "." +
                                               std::to_string(TARVIX_VERSION_PATCH));
}

} // namespace
