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
    run_result bad = filt("--bogus");
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.out.find("usage: tarvix-filt"), std::string::npos);
    EXPECT_EQ(filt("-q main").exit_status, 2);

    run_result help = filt("-h");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("--no-return-type"), std::string::npos);
    EXPECT_EQ(filt("--help").out, help.out);

    run_result ver = filt("-V");
    EXPECT_EQ(ver.exit_status, 0);
    EXPECT_EQ(ver.out.rfind("tarvix-filt ", 0), 0u);

    // After "--" every argument is a symbol, even one that looks like an option.
    EXPECT_EQ(filt("-- -r").out, "-r\n");
    EXPECT_EQ(filt("-r_ _main").out, "_main\n");
}

TEST(filt, demangles_words_and_arguments)
{
    EXPECT_EQ(filt("", "_Z3foov main\n").out, "foo() main\n");
    EXPECT_EQ(filt("", "0000 T _ZN1A1fEv\n0010 T __1cDfoo6Fi_v_").out,
              "0000 T A::f()\n0010 T void foo(int)");
    EXPECT_EQ(filt("-r", "__1cDfoo6Fi_v_(x)").out, "foo(int)(x)");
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
    // (a long name in the first of 65 nested argument lists).
    std::string fatal = "_Z1aI20000" + std::string(20000, 'x') + repeat("I1a", 63) + "Ii" + repeat("E", 65);
    EXPECT_EQ(filt("", fatal + " " + fatal + "\n").out,
              repeat("demangle fatal internal error: maximum number of templates exceeded\n", 2) + fatal + " " +
                  fatal + "\n");
    // A text longer than its word and than the first buffer, then a short
    // one: each shown whole.
    std::string wide = "_Z1f3abc" + repeat("S_", 3000);
    EXPECT_EQ(filt("", wide + " _Z3foov\n").out, "f(abc" + repeat(", abc", 3000) + ") foo()\n");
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
