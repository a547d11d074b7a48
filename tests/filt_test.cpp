// tarvix-filt as a user runs it: arguments, standard input, options.
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

struct run_result {
    int exit_status;
    std::string out;
};

// Runs the filter through the shell with the given arguments and input.
run_result filt(const std::string &args, const std::string &input = "")
{
    char in_path[] = "/tmp/tarvix_filt_inXXXXXX";
    int fd = mkstemp(in_path);
    {
        std::ofstream f(in_path, std::ios::binary);
        f << input;
    }
    std::string cmd = std::string(TARVIX_FILT) + " " + args + " <" + in_path + " 2>&1";
    run_result r{-1, ""};
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, p)) > 0)
            r.out.append(chunk, n);
        int st = pclose(p);
        r.exit_status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    close(fd);
    unlink(in_path);
    return r;
}

TEST(filt, arguments_print_one_line_each)
{
    run_result r = filt("main my__var '$q'");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "main\nmy__var\n$q\n");
}

TEST(filt, standard_input_keeps_words_that_do_not_demangle)
{
    const std::string text = "0000000000001810 T main\n  my__var, a.b $q\t(x)\n\nno newline";
    run_result r = filt("", text);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, text);
}

TEST(filt, words_straddling_reads_are_whole)
{
    // Far more than one read's worth, with words across every boundary.
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += "main_" + std::to_string(i) + " x.y$z__w\n";
    run_result r = filt("-_", text);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, text);
}

TEST(filt, options)
{
    // A wrong option: one line of reason, the usage, status 1.
    const char *const wrong[][2] = {
        {"--bogus", "tarvix-filt: unknown option --bogus\n"},
        {"-q main", "tarvix-filt: unknown option -q\n"},
        {"-s", "tarvix-filt: option -s needs an argument\n"},
        {"--format", "tarvix-filt: option --format needs an argument\n"},
        {"--format=gnu", "tarvix-filt: unknown demangling format 'gnu'\n"},
        // formats of other languages, which c++filt names
        {"--format=java _Z1fv", "tarvix-filt: demangling format 'java' is not supported\n"},
        {"-s gnat", "tarvix-filt: demangling format 'gnat' is not supported\n"},
        {"-sdlang", "tarvix-filt: demangling format 'dlang' is not supported\n"},
        {"--types=1", "tarvix-filt: option --types takes no argument\n"},
    };
    for (const auto &w : wrong) {
        run_result bad = filt(w[0]);
        EXPECT_EQ(bad.exit_status, 1) << w[0];
        EXPECT_EQ(bad.out.substr(0, bad.out.find('\n') + 1), w[1]);
        EXPECT_EQ(bad.out.substr(bad.out.find('\n') + 1).rfind("usage: tarvix-filt", 0), 0u) << bad.out;
    }

    run_result help = filt("-h");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("--no-return-type"), std::string::npos);
    EXPECT_EQ(filt("--help").out, help.out);

    run_result ver = filt("-V");
    EXPECT_EQ(ver.exit_status, 0);
    EXPECT_EQ(ver.out.rfind("tarvix-filt ", 0), 0u);
    EXPECT_EQ(filt("-v").out, ver.out);
    EXPECT_EQ(filt("--version").out, ver.out);

    // After "--" every argument is a symbol, even one that looks like an option.
    EXPECT_EQ(filt("-- -r").out, "-r\n");
    EXPECT_EQ(filt("-e_ _main").out, "_main\n");
}

// Every option, through arguments and standard input alike.
TEST(filt, each_option)
{
    const struct {
        const char *args;
        const char *input;
        const char *out;
    } rows[] = {
        {"-p _Z1fIiEvT_ _ZNK1A1fEv __1cDfoo6Fi_v_ __0fBABfiK", "", "f<int>\nA::f\nfoo\nA::f\n"},
        {"--no-params", "_ZN1AC1Ev x\n", "A::A x\n"},
        // a clone suffix is read with the word, one bracket per clone
        {"", "call _Z1fv.cold.1, _Z1fv.constprop.0.isra.0)\n", "call f() [clone .cold.1], f() [clone .constprop.0] [clone .isra.0])\n"},
        {"-p _Z1fIiEvT_.isra.0", "", "f<int> [clone .isra.0]\n"},
        {"-e _Z1fIiEvT_ __1cDfoo6Fi_v_", "", "f<int>(int)\nfoo(int)\n"},
        {"--no-return-type", "__1cDfoo6Fi_v_(x)", "foo(int)(x)"},
        // bare types only with -t; symbols still demangle, other words stay
        {"-t i PKc St6vectorIiSaIiEE _Z1fv main", "", "int\nconst char*\nstd::vector<int, std::allocator<int> >\nf()\nmain\n"},
        {"i PKc", "", "i\nPKc\n"},
        {"--types", "typeid: N1A1BE, FivE iv\n", "typeid: A::B, int() iv\n"},
        {"-pt _Z1fIiEvT_ A10_i", "", "f<int>\nint [10]\n"},
        // the standard library's names short, in words and types alike
        {"--simplify -t _ZNSt6vectorIiSaIiEE9push_backERKi PKSo", "x _Z1fSs\n",
         "std::vector<int>::push_back(const int&)\nconst std::ostream*\n"},
        {"--simplify", "x _Z1fSs\n", "x f(std::string)\n"},
        {"-_ __Z3foov _main", "", "foo()\n_main\n"},
        {"--strip-underscore", "__Z3foov\n", "foo()\n"},
        {"-_ -n __Z3foov _Z3foov", "", "__Z3foov\nfoo()\n"},
        {"--no-strip-underscore", "_Z3foov\n", "foo()\n"},
        // formats: only the schemes chosen; cfront alone by its module
        {"-s auto _Z1fv __1cDfoo6Fi_v_ __0FBfi", "", "f()\nvoid foo(int)\nf(int)\n"},
        {"-s gnu-v3 _Z1fv __1cDfoo6Fi_v_ __0FBfi", "", "f()\n__1cDfoo6Fi_v_\n__0FBfi\n"},
        {"-svorn1 _Z1fv __1cDfoo6Fi_v_ __0FBfi", "", "_Z1fv\nvoid foo(int)\n__0FBfi\n"},
        {"--format=vorn0 _Z1fv __1cDfoo6Fi_v_ __0FBfi", "", "_Z1fv\n__1cDfoo6Fi_v_\nf(int)\n"},
        {"--format vorn0 -t i", "", "i\n"},
        {"--format=gnu-v3 -t", "i __0FBfi\n", "int __0FBfi\n"},
        {"-s cfront f__1AFi _Z1fv", "", "A::f(int)\n_Z1fv\n"},
        {"--cfront", "f__1AFi\n", "A::f(int)\n"},
        {"-s none _Z1fv __1cDfoo6Fi_v_ __0FBfi", "", "_Z1fv\n__1cDfoo6Fi_v_\n__0FBfi\n"},
        {"--format=none -t", "_Z1fv PKc\n", "_Z1fv PKc\n"},
        // Rust: read by default and with -s rust, v0 and legacy; the
        // details shown unless -i; gnu-v3 leaves Rust's words alone
        {"_RNvCs_5hello4rust _ZN4main4main17he714a2e23ed7db23E", "",
         "hello[1]::rust\nmain::main::he714a2e23ed7db23\n"},
        {"-i", "_RNvCs_5hello4rust(_ZN4main4main17he714a2e23ed7db23E) RAII\n", "hello::rust(main::main) RAII\n"},
        {"--no-verbose -s rust _RINvC1a1fKj7b_E _Z1fv __RNvC1a4main", "", "a::f::<123>\n_Z1fv\na::main\n"},
        {"--format=rust _RINvC1a1fKj7b_E __1cDfoo6Fi_v_", "", "a::f::<123usize>\n__1cDfoo6Fi_v_\n"},
        {"-s gnu-v3 _RNvC1a4main _ZN4main4main17he714a2e23ed7db23E _Z1fv", "",
         "_RNvC1a4main\n_ZN4main4main17he714a2e23ed7db23E\nf()\n"},
        // accepted for c++filt's sake, and without effect on C++
        {"-i -r -R _Z1fv", "", "f()\n"},
        {"--no-verbose --no-recurse-limit --recurse-limit", "_Z1fv\n", "f()\n"},
    };
    for (const auto &row : rows) {
        run_result r = filt(row.args, row.input);
        EXPECT_EQ(r.exit_status, 0) << row.args;
        EXPECT_EQ(r.out, row.out) << row.args;
    }
}

// --color: base names bold and scopes cyan, by the parts of each text;
// none but when asked for, or with auto on a terminal (a pipe here).
TEST(filt, color)
{
    const struct {
        const char *args;
        const char *input;
        const char *out;
    } rows[] = {
        {"--color=always _ZN1A1fEv main", "", "\033[36mA\033[0m::\033[1mf\033[0m()\nmain\n"},
        {"--color", "x _Z1fN1A1BE\n", "x \033[1mf\033[0m(\033[36mA\033[0m::\033[1mB\033[0m)\n"},
        // a name inside a scope is the scope's colour
        {"--color=always _ZN1AIN1B1CEE1fEv", "", "\033[36mA<\033[0m\033[36mB\033[0m\033[36m::\033[0m\033[36mC\033[0m\033[36m>\033[0m::\033[1mf\033[0m()\n"},
        {"--color=always -p _RNvCs_5hello4rust", "", "\033[36mhello[1]\033[0m::\033[1mrust\033[0m\n"},
        {"--color=never _ZN1A1fEv", "", "A::f()\n"},
        {"--color=auto _ZN1A1fEv", "", "A::f()\n"},
        {"_ZN1A1fEv", "", "A::f()\n"},
    };
    for (const auto &row : rows) {
        run_result r = filt(row.args, row.input);
        EXPECT_EQ(r.exit_status, 0) << row.args;
        EXPECT_EQ(r.out, row.out) << row.args;
    }
    run_result wrong = filt("--color=sometimes _Z1fv");
    EXPECT_EQ(wrong.exit_status, 1);
    EXPECT_EQ(wrong.out.rfind("tarvix-filt: unknown --color value 'sometimes'\n", 0), 0u) << wrong.out;
}

// "@file" reads options and symbols from a file, quoted or not, files
// inside files too; a file that cannot be read is a symbol.
TEST(filt, options_from_files)
{
    char inner[] = "/tmp/tarvix_filt_atXXXXXX";
    char outer[] = "/tmp/tarvix_filt_atXXXXXX";
    close(mkstemp(inner));
    close(mkstemp(outer));
    std::ofstream(inner) << "-t 'PKc' \"_Z1fIiEvT_\"\n i\\ \n";
    std::ofstream(outer) << "-p @" << inner << "\n";
    EXPECT_EQ(filt(std::string("@") + outer + " @/nonexistent/file").out, "const char*\nf<int>\ni \n@/nonexistent/file\n");
    // A file that names itself nests without end: refused.
    std::ofstream(inner) << "@" << inner << "\n";
    run_result loop = filt(std::string("@") + inner);
    EXPECT_EQ(loop.exit_status, 1);
    EXPECT_EQ(loop.out.rfind("tarvix-filt: @file: files nested too deep\n", 0), 0u) << loop.out;
    unlink(inner);
    unlink(outer);
}

// The options of --help are those of the manual page, spelled alike.
TEST(filt, help_lists_the_options_of_the_manual_page)
{
    std::set<std::string> in_help, in_page;
    std::istringstream help(filt("--help").out);
    const std::regex option("(^|[ ,])(--?[A-Za-z_][-A-Za-z]*|-_|@FILE)");
    for (std::string line; std::getline(help, line);) {
        // The option column: from the indent to the blanks before the text.
        size_t from = line.find_first_not_of(' ');
        if (from < 2 || from == std::string::npos || (line[from] != '-' && line[from] != '@'))
            continue;
        std::string names = line.substr(from, line.find("  ", from) - from);
        for (std::sregex_iterator m(names.begin(), names.end(), option), end; m != end; ++m)
            in_help.insert((*m)[2]);
    }
    std::ifstream page(TARVIX_MAN_FILT);
    std::string line;
    bool in_options = false, after_tp = false;
    while (std::getline(page, line)) {
        if (line.rfind(".SH", 0) == 0)
            in_options = line == ".SH OPTIONS";
        if (in_options && after_tp) {
            // ".BR \-p \", \" \-\-no\-params" and the like, with roff escapes
            std::string plain;
            for (size_t i = 0; i < line.size(); ++i) {
                if (line.compare(i, 2, "\\-") == 0)
                    plain += '-', ++i;
                else if (line.compare(i, 4, "\\fI") == 0 || line.compare(i, 4, "\\fR") == 0 ||
                         line.compare(i, 4, "\\fB") == 0)
                    i += 3;
                else if (line.compare(i, 2, "@ ") == 0)
                    plain += '@', ++i;
                else if (line[i] != '"')
                    plain += line[i];
            }
            for (std::sregex_iterator m(plain.begin(), plain.end(), option), end; m != end; ++m)
                in_page.insert((*m)[2]);
        }
        after_tp = line == ".TP";
    }
    EXPECT_FALSE(in_help.empty());
    EXPECT_EQ(in_help, in_page);
}

// A word is replaced only when its scheme reads all of it as one name,
// with a '.' before it or not; arguments and standard input alike.
TEST(filt, a_word_is_replaced_only_when_read_whole)
{
    const struct {
        const char *args;
        const char *in;
        const char *out;
    } rows[] = {
        // prose that a vorn1 entity begins: what follows is not read, and
        // literals name nothing
        {"", "__1bar __1b __1Bogus __1iF __1cDfoo_XYZ\n", "__1bar __1b __1Bogus __1iF __1cDfoo_XYZ\n"},
        {"", "__1cDfoo_ (__1cDfoo6Fi_v_)\n", "foo (void foo(int))\n"},
        {"", "_Z1fv_ _Z3fo __0FBfix\n", "_Z1fv_ _Z3fo __0FBfix\n"},
        // a '.' in front stays in front of the text
        {"", "._Z1fv, .__1cDfoo6Fi_v_ .__0FBfi\n", ".f(), .void foo(int) .f(int)\n"},
        {"", ". .. ._ .main ._Z3fo .__1bar\n", ". .. ._ .main ._Z3fo .__1bar\n"},
        {"._Z1fv ..._Z1fv", "", ".f()\n..._Z1fv\n"},
        {"-_ .__Z1fv ._Z1fv", "", ".f()\n._Z1fv\n"},
        {"-p ._Z1fIiEvT_", "", ".f<int>\n"},
        {"--cfront .f__1AFi", "", ".A::f(int)\n"},
    };
    for (const auto &row : rows) {
        run_result r = filt(row.args, row.in);
        EXPECT_EQ(r.exit_status, 0) << row.args << row.in;
        EXPECT_EQ(r.out, row.out) << row.args << row.in;
    }
}

TEST(filt, demangles_words_and_arguments)
{
    EXPECT_EQ(filt("", "_Z3foov main\n").out, "foo() main\n");
    EXPECT_EQ(filt("", "0000 T _ZN1A1fEv\n0010 T __1cDfoo6Fi_v_").out,
              "0000 T A::f()\n0010 T void foo(int)");
    EXPECT_EQ(filt("_Z1fIiEvT_ --no-return-type _Z1fIiEvT_").out, "f<int>(int)\nf<int>(int)\n");
    // One leading underscore is dropped first; a word that then does not
    // demangle is printed as it came.
    EXPECT_EQ(filt("-_ __Z3foov _main ___0FBfi __0FBfi").out, "foo()\n_main\nf(int)\n__0FBfi\n");
    // Text longer than the first buffer is not cut.
    std::string longname(10000, 'x');
    std::string sym = "_Z" + std::to_string(longname.size()) + longname + "v";
    EXPECT_EQ(filt("", sym + "\n").out, longname + "()\n");
}

// A fatal word writes its line once for every call of the library, so
// the lines count the calls.
TEST(filt, a_word_is_demangled_again_only_for_a_text_longer_than_itself)
{
    // Copied through: the first call holds the whole word, however long
    // (a long name, then a nested name of template arguments alone).
    std::string fatal = "_Z1f20000" + std::string(20000, 'x') + "NIiEE";
    EXPECT_EQ(filt("", fatal + " " + fatal + "\n").out,
              repeat("demangle fatal internal error: allocating empty name component\n", 2) + fatal + " " +
                  fatal + "\n");
    // A text longer than its word and than the first buffer, then a short
    // one: each shown whole.
    std::string wide = "_Z1f3abc" + repeat("S_", 3000);
    EXPECT_EQ(filt("", wide + " _Z3foov\n").out, "f(abc" + repeat(", abc", 3000) + ") foo()\n");
}

// A word longer than several reads is held whole until its end, the
// bytes around it as they were.
TEST(filt, a_word_longer_than_a_read_is_read_whole)
{
    std::string wide = "_Z1f3abc" + repeat("S_", 100000);
    std::string plain(300000, 'x');
    EXPECT_EQ(filt("", "<" + wide + "> " + plain + " _Z3foov\n" + wide).out,
              "<f(abc" + repeat(", abc", 100000) + ")> " + plain + " foo()\nf(abc" + repeat(", abc", 100000) + ")");
}

// How the filter's standard output is broken.
enum broken_output { to_dev_full, closed, reader_gone };

struct spawned {
    int wait_status;
    std::string err;
};

// Runs the filter with one argument (none when arg is empty) and input on
// standard input, its standard output broken as asked and SIGPIPE ignored
// or not; collects its standard error.
spawned run_broken(const char *arg, const std::string &input, broken_output out, bool ignore_sigpipe)
{
    char in_path[] = "/tmp/tarvix_filt_inXXXXXX";
    int in = mkstemp(in_path);
    std::ofstream(in_path, std::ios::binary) << input;
    unlink(in_path);
    int err[2], pipe_out[2];
    if (pipe(err) != 0 || pipe(pipe_out) != 0)
        return {-1, "pipe failed"};
    close(pipe_out[0]); // no reader, before the filter starts
    int full = open("/dev/full", O_WRONLY);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
        dup2(in, 0);
        dup2(err[1], 2);
        if (out == closed)
            close(1);
        else
            dup2(out == to_dev_full ? full : pipe_out[1], 1);
        execl(TARVIX_FILT, TARVIX_FILT, *arg ? arg : nullptr, (char *)nullptr);
        _exit(127);
    }
    close(in);
    close(full);
    close(pipe_out[1]);
    close(err[1]);
    spawned r{-1, ""};
    char chunk[4096];
    ssize_t n;
    while ((n = read(err[0], chunk, sizeof chunk)) > 0)
        r.err.append(chunk, (size_t)n);
    close(err[0]);
    waitpid(pid, &r.wait_status, 0);
    return r;
}

TEST(filt, a_failed_write_is_reported_and_exits_1)
{
    const struct {
        broken_output out;
        int error;
    } outputs[] = {{to_dev_full, ENOSPC}, {closed, EBADF}, {reader_gone, EPIPE}};
    // Arguments, standard input, and the help text.
    const char *const args[] = {"_Z1fv", "", "-h"};
    for (const auto &o : outputs)
        for (const char *arg : args) {
            SCOPED_TRACE(std::string("error ") + std::strerror(o.error) + ", argument \"" + arg + "\"");
            spawned r = run_broken(arg, "_Z1fv main\n", o.out, true);
            ASSERT_TRUE(WIFEXITED(r.wait_status));
            EXPECT_EQ(WEXITSTATUS(r.wait_status), 1);
            EXPECT_EQ(r.err, std::string("tarvix-filt: write error: ") + std::strerror(o.error) + "\n");
        }
    // With SIGPIPE at its default, a broken pipe ends the filter by the signal.
    spawned r = run_broken("", "_Z1fv\n", reader_gone, false);
    ASSERT_TRUE(WIFSIGNALED(r.wait_status));
    EXPECT_EQ(WTERMSIG(r.wait_status), SIGPIPE);
    EXPECT_EQ(r.err, "");
}

TEST(filt, cfront_mode)
{
    run_result args = filt("--cfront f__1AFi A__pt__13_10B__pt__2_i A__pt__6_XiL15 main");
    EXPECT_EQ(args.exit_status, 0);
    EXPECT_EQ(args.out, "A::f(int)\nA<B<int> >\nA<(int)5>\nmain\n");
    EXPECT_EQ(filt("--cfront", "x f__1AFi, y\n").out, "x A::f(int), y\n");
    // A fatal error prints its one line and leaves the word as it stands;
    // the next word still demangles.
    EXPECT_EQ(filt("--cfront f__FVi f__1AFi").out,
              "demangle fatal internal error: bad value in modifier list\nf__FVi\nA::f(int)\n");
}

} // namespace
