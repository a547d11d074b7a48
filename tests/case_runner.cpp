// Runs the case files: one case a line, tab-separated,
//   export  symbol  size  status  text
// export: d (cplus_demangle), r (cplus_demangle_noret), b (both alike),
//         c (the cfront module, called directly);
// symbol: bytes with escapes \t \n \\ \xNN, \*N{text} for text repeated N
//         times, and (null) alone for a null pointer;
// size:   the buffer size, or null for a null buffer;
// status: -1, 0 or 1; or fatal, for the one fatal line on standard error,
//         whose message is then the text column; or nomem, for the fatal
//         line "out of memory" when any one of the call's heap allocations
//         fails (each is made to fail in turn; the text column stays empty);
// text:   the expected buffer contents, with the same escapes.
// Every call runs with a pre-filled buffer and a guard zone behind it that
// must stay as it was, the text must end in a NUL inside the buffer, and
// no heap block the call allocates may outlive it.  After a fatal line the
// buffer holds the symbol under the copy rule (1, or -1 and its first
// size - 1 bytes); that is checked at every size up to one past the
// symbol's length.
#include "case_exports.h"
#include "dem_lib_cplus.h"
#include "heap_control.h"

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
    bool nomem;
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
        c.nomem = f[3] == "nomem";
        c.fatal = f[3] == "fatal" || c.nomem;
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
        if (c.fatal && (c.null_symbol || c.symbol.empty() || c.null_buffer || c.size == 0)) {
            ADD_FAILURE() << where << ": a fatal case needs a symbol and a buffer";
            continue;
        }
        cases.push_back(c);
    }
    return cases;
}

const size_t guard = 64;

struct outcome {
    int status;
    std::string text; // up to the NUL; empty when nothing may be written
    bool failed;      // the allocation asked to fail did
};

// One call with a buffer of size bytes (none when null_buffer) pre-filled
// and followed by a guard zone; fail_at > 0 makes that heap allocation of
// the call fail.  Checks the guard zone, the NUL and the heap.
outcome call(const test_case &c, case_export fn, size_t size, unsigned fail_at = 0)
{
    std::vector<char> buf(size + guard, '\x5a');
    // The call starts without the state a thread keeps between calls, so
    // that every allocation it needs is made (and may fail) in the call;
    // once that state is freed again, nothing it allocated may remain.
    dem_release_thread_state();
    long blocks = live_blocks();
    fail_allocation(fail_at);
    int status = fn(c.null_symbol ? nullptr : c.symbol.c_str(), c.null_buffer ? nullptr : buf.data(),
                    c.null_buffer ? 0 : size);
    outcome o{status, "", allocation_failed()};
    fail_allocation(0);
    dem_release_thread_state();
    EXPECT_EQ(live_blocks(), blocks) << "heap blocks of the call outlive it";
    for (size_t i = size; i < buf.size(); ++i)
        if (buf[i] != '\x5a') {
            ADD_FAILURE() << "byte " << i << " written past the buffer";
            break;
        }
    if (c.null_buffer || size == 0) {
        EXPECT_EQ(buf[0], '\x5a') << "nothing may be written";
        return o;
    }
    const char *end = (const char *)std::memchr(buf.data(), '\0', size);
    if (end)
        o.text.assign(buf.data(), (size_t)(end - buf.data()));
    else
        ADD_FAILURE() << "no NUL inside the buffer";
    return o;
}

// After a fatal line the symbol is copied as a rejected one is.  False
// (and a failure added) when the outcome differs.
bool expect_fatal_copy(const test_case &c, const outcome &o, size_t size)
{
    bool fits = c.symbol.size() < size;
    std::string want = c.symbol.substr(0, fits ? c.symbol.size() : size - 1);
    if (o.status == (fits ? 1 : -1) && o.text == want)
        return true;
    ADD_FAILURE() << "size " << size << ": status " << o.status << ", text \"" << o.text.substr(0, 80) << "\"";
    return false;
}

// A fatal or nomem case: the call at the line's size, and, for an export,
// at the sizes up to one past the symbol's length (the cfront module's
// printer meets its fatal errors only with room to print); for nomem also
// with each later allocation failing in its turn, until the call makes no
// more.  One fatal line for each call that failed.
void run_fatal(const test_case &c, case_export fn, bool every_size)
{
    unsigned fail_at = c.nomem ? 1 : 0;
    size_t lines = 0;
    testing::internal::CaptureStderr();
    bool ok = expect_fatal_copy(c, call(c, fn, c.size, fail_at), c.size);
    ++lines;
    // Of a long symbol the first and the last sizes are enough: the cut
    // and the fit change only there.
    const size_t n = c.symbol.size();
    for (size_t size = 1; ok && every_size && size <= n + 1; ++size, ++lines) {
        if (size == 33 && n > 64)
            size = n - 31;
        ok = expect_fatal_copy(c, call(c, fn, size, fail_at), size);
    }
    for (unsigned n = 2; ok && c.nomem; ++n, ++lines) {
        outcome o = call(c, fn, c.size, n);
        if (!o.failed)
            break;
        ok = expect_fatal_copy(c, o, c.size);
    }
    std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "demangle fatal internal error: " + (c.nomem ? "out of memory" : c.text) + "\n";
    std::string want;
    for (size_t i = 0; i < lines; ++i)
        want += line;
    if (ok) {
        EXPECT_EQ(err, want);
    }
}

void run_one(const test_case &c, case_export fn, const char *label)
{
    SCOPED_TRACE(c.where + " (" + label + ")");
    if (c.fatal) {
        run_fatal(c, fn, fn != case_cfront);
        return;
    }
    testing::internal::CaptureStderr();
    outcome o = call(c, fn, c.size);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(o.status, c.status);
    if (!c.null_buffer && c.size != 0) {
        EXPECT_EQ(o.text, c.text);
    }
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
