// Runs the case files: one case a line, tab-separated,
//   export  symbol  size  status  text
// export: d (cplus_demangle), r (cplus_demangle_noret), b (both alike),
//         c (the cfront module, called directly);
// symbol: bytes with escapes \t \n \\ \xNN, \*N{text} for text repeated N
//         times, and (null) alone for a null pointer;
// size:   the buffer size, or null for a null buffer;
// status: -1, 0 or 1; or fatal, for status 1 with the one fatal line on
//         standard error, whose message is then the text column;
// text:   the expected buffer contents, with the same escapes.
// Every call runs with a guard zone behind the buffer that must stay as it
// was, and the text must end in a NUL inside the buffer.
#include "case_exports.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct test_case {
    std::string where;
    char kind;
    bool null_symbol;
    std::string symbol;
    bool null_buffer;
    size_t size;
    bool fatal;
    int status;
    std::string text;
};

bool unescape(const std::string &in, std::string &out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i == in.size())
            return false;
        switch (in[i]) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            if (i + 2 >= in.size() || !isxdigit((unsigned char)in[i + 1]) || !isxdigit((unsigned char)in[i + 2]))
                return false;
            out += (char)std::stoi(in.substr(i + 1, 2), nullptr, 16);
            i += 2;
            break;
        }
        case '*': {
            size_t brace = in.find('{', i);
            size_t close = in.find('}', brace == std::string::npos ? i : brace);
            if (brace == std::string::npos || close == std::string::npos)
                return false;
            long n = std::stol(in.substr(i + 1, brace - i - 1));
            std::string piece;
            if (!unescape(in.substr(brace + 1, close - brace - 1), piece))
                return false;
            for (long k = 0; k < n; ++k)
                out += piece;
            i = close;
            break;
        }
        default: return false;
        }
    }
    return true;
}

std::vector<std::string> split_tabs(const std::string &line)
{
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string x;
    while (std::getline(ss, x, '\t'))
        f.push_back(x);
    if (!line.empty() && line.back() == '\t')
        f.push_back("");
    return f;
}

std::vector<test_case> read_cases(const std::string &path)
{
    std::vector<test_case> cases;
    std::ifstream in(path);
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string where = path + ":" + std::to_string(no);
        std::vector<std::string> f = split_tabs(line);
        if (f.size() == 4)
            f.push_back("");
        test_case c;
        c.where = where;
        if (f.size() != 5 || f[0].size() != 1 || !std::strchr("drbc", f[0][0])) {
            ADD_FAILURE() << where << ": malformed case line";
            continue;
        }
        c.kind = f[0][0];
        c.null_symbol = f[1] == "(null)";
        c.null_buffer = f[2] == "null";
        c.fatal = f[3] == "fatal";
        try {
            c.size = c.null_buffer ? 64 : std::stoul(f[2]);
            c.status = c.fatal ? 1 : std::stoi(f[3]);
            if (!unescape(f[1], c.symbol) || !unescape(f[4], c.text)) {
                ADD_FAILURE() << where << ": bad escape";
                continue;
            }
        } catch (const std::exception &) {
            ADD_FAILURE() << where << ": malformed number or escape";
            continue;
        }
        cases.push_back(c);
    }
    return cases;
}

const size_t guard = 64;

void run_one(const test_case &c, case_export fn, const char *label)
{
    std::vector<char> buf(c.size + guard, '\x5a');
    testing::internal::CaptureStderr();
    int status = fn(c.null_symbol ? nullptr : c.symbol.c_str(), c.null_buffer ? nullptr : buf.data(),
                    c.null_buffer ? 0 : c.size);
    std::string err = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(c.where + " (" + label + ")");
    EXPECT_EQ(status, c.status);
    for (size_t i = c.size; i < buf.size(); ++i)
        if (buf[i] != '\x5a') {
            ADD_FAILURE() << "byte " << i << " written past the buffer";
            break;
        }
    if (c.fatal) {
        EXPECT_EQ(err, "demangle fatal internal error: " + c.text + "\n");
        return;
    }
    EXPECT_EQ(err, "");
    if (c.null_buffer || c.size == 0) {
        EXPECT_EQ(buf[0], '\x5a') << "nothing may be written";
        return;
    }
    const char *end = (const char *)std::memchr(buf.data(), '\0', c.size);
    ASSERT_NE(end, nullptr) << "no NUL inside the buffer";
    EXPECT_EQ(std::string(buf.data(), (size_t)(end - buf.data())), c.text);
}

std::vector<std::string> case_files()
{
    std::vector<std::string> files;
    if (DIR *d = opendir(TARVIX_CASES_DIR)) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 6 && n.compare(n.size() - 6, 6, ".cases") == 0)
                files.push_back(n);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

class case_file : public testing::TestWithParam<std::string> {
};

TEST_P(case_file, every_case_holds)
{
    std::vector<test_case> cases = read_cases(std::string(TARVIX_CASES_DIR) + "/" + GetParam());
    ASSERT_FALSE(cases.empty());
    for (const test_case &c : cases) {
        switch (c.kind) {
        case 'd': run_one(c, case_cplus_demangle, "cplus_demangle"); break;
        case 'r': run_one(c, case_cplus_demangle_noret, "cplus_demangle_noret"); break;
        case 'b':
            run_one(c, case_cplus_demangle, "cplus_demangle");
            run_one(c, case_cplus_demangle_noret, "cplus_demangle_noret");
            break;
        case 'c': run_one(c, case_cfront, "cfront"); break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(files, case_file, testing::ValuesIn(case_files()),
                         [](const testing::TestParamInfo<std::string> &i) {
                             std::string n = i.param.substr(0, i.param.size() - 6);
                             for (char &ch : n)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return n;
                         });

} // namespace
