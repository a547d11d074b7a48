// Compares two builds of the library on every input of the files given:
// both exports, with a null buffer and buffers of 0 bytes, of the fixed
// sizes, of a size the whole text fits in, of the exact fit (the text's
// length plus one) and of one byte less, each compared byte for byte (see
// diff_core.h).  Runs in a thread with a large stack.
//
//   compare [--raised=SO] [--shard=I/N] [--show=N] [--show_allowed=N]
//           [--save=FILE] [--stack_mib=N] [--max_input=N] [--strict_fatal]
//           REF.so NEW.so INPUT...
//
// INPUT: a file of inputs separated by NUL bytes when it holds one, else
// one input a line; or a directory, each file one input (up to its first
// NUL).  --raised: the reference built with raised bounds, which decides
// the ALLOWED differences; --shard: only inputs whose index modulo N is I;
// --save: appends each differing input to FILE, NUL-terminated;
// --strict_fatal: buffers after the same fatal error must agree too.
// Prints the first differing inputs, then one line
//   SUMMARY inputs=N calls=N identical=N allowed=N differing=N skipped=N fatal_buffer=N
// Exits 0 when nothing differs, 1 when something does, 2 on a usage error.
#include "diff_core.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

using namespace differential;

namespace {

struct options {
    std::string raised, save;
    unsigned shard = 0, shards = 1;
    unsigned long show = 20, show_allowed = 5;
    size_t stack_mib = 512;
    size_t max_input = 64u << 20;
    bool strict_fatal = false;
    std::string ref, neu;
    std::vector<std::string> inputs;
} opt;

const unsigned long max_saved = 100000;

bool read_file(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Every input of one INPUT argument, in order.
void read_inputs(const std::string &path, std::vector<std::string> &out)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        die("no such input:", path.c_str());
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        if (DIR *d = opendir(path.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        for (const std::string &n : names) {
            std::string data;
            if (read_file(path + "/" + n, data))
                out.push_back(data.substr(0, data.find('\0')));
        }
        return;
    }
    std::string data;
    if (!read_file(path, data))
        die("cannot read", path.c_str());
    char sep = data.find('\0') != std::string::npos ? '\0' : '\n';
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find(sep, pos);
        if (end == std::string::npos)
            end = data.size();
        if (end > pos || sep == '\0')
            out.push_back(data.substr(pos, end - pos));
        pos = end + 1;
    }
}

struct totals {
    unsigned long long inputs = 0, identical = 0, allowed = 0, differing = 0, skipped = 0, fatal_buffer = 0;
};

void *run(void *)
{
    build ref = load_build(opt.ref), neu = load_build(opt.neu);
    build raised;
    if (!opt.raised.empty())
        raised = load_build(opt.raised);
    std::vector<std::string> inputs;
    for (const std::string &p : opt.inputs)
        read_inputs(p, inputs);

    stderr_capture capture;
    capture.start();
    FILE *saved = opt.save.empty() ? nullptr : std::fopen(opt.save.c_str(), "ab");
    unsigned long saved_count = 0;

    comparer cmp(capture, {1, 2, 7, 64, 256, 4096, 65536}, 65536);
    cmp.strict_fatal = opt.strict_fatal;
    totals t;
    std::string text;
    auto one = [&](const char *sym, size_t length) {
        ++t.inputs;
        verdict v = cmp.compare_input(ref, neu, &raised, sym, text);
        std::string shown = sym ? "(" + std::to_string(length) + " bytes) " + escape(std::string(sym, length), 2000)
                                : std::string("(null)");
        if (v == IDENTICAL) {
            ++t.identical;
            return;
        }
        if (v == FATAL_BUFFER) {
            if (t.fatal_buffer++ < opt.show_allowed)
                std::printf("FATAL-BUFFER input %s\n%s", shown.c_str(), text.c_str());
            return;
        }
        if (v == ALLOWED) {
            if (t.allowed++ < opt.show_allowed)
                std::printf("ALLOWED input %s\n%s", shown.c_str(), text.c_str());
            return;
        }
        if (t.differing++ < opt.show)
            std::printf("DIFF input %s\n%s", shown.c_str(), text.c_str());
        if (saved && sym && saved_count++ < max_saved)
            std::fwrite(sym, 1, length + 1, saved);
        std::fflush(stdout);
    };
    if (opt.shard == 0)
        one(nullptr, 0);
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (i % opt.shards != opt.shard)
            continue;
        const std::string &s = inputs[i];
        if (s.size() > opt.max_input) {
            ++t.skipped;
            continue;
        }
        one(s.c_str(), s.size());
    }
    if (saved)
        std::fclose(saved);
    std::printf("SUMMARY inputs=%llu calls=%llu identical=%llu allowed=%llu differing=%llu skipped=%llu "
                "fatal_buffer=%llu\n",
                t.inputs, cmp.calls, t.identical, t.allowed, t.differing, t.skipped, t.fatal_buffer);
    std::fflush(stdout);
    std::exit(t.differing ? 1 : 0);
}

bool flag(const char *arg, const char *name, std::string &value)
{
    size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    value = arg + n + 1;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> positional;
    std::string v;
    for (int i = 1; i < argc; ++i) {
        if (flag(argv[i], "--raised", opt.raised) || flag(argv[i], "--save", opt.save))
            continue;
        if (flag(argv[i], "--shard", v)) {
            if (std::sscanf(v.c_str(), "%u/%u", &opt.shard, &opt.shards) != 2 || opt.shards == 0 ||
                opt.shard >= opt.shards)
                die("bad --shard", v.c_str());
        } else if (flag(argv[i], "--show", v))
            opt.show = std::strtoul(v.c_str(), nullptr, 10);
        else if (flag(argv[i], "--show_allowed", v))
            opt.show_allowed = std::strtoul(v.c_str(), nullptr, 10);
        else if (flag(argv[i], "--stack_mib", v))
            opt.stack_mib = std::strtoul(v.c_str(), nullptr, 10);
        else if (flag(argv[i], "--max_input", v))
            opt.max_input = std::strtoul(v.c_str(), nullptr, 10);
        else if (std::strcmp(argv[i], "--strict_fatal") == 0)
            opt.strict_fatal = true;
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            die("unknown option", argv[i]);
        else
            positional.push_back(argv[i]);
    }
    if (positional.size() < 3 || opt.stack_mib < 1 || opt.stack_mib > 4096) {
        std::fprintf(stderr, "usage: compare [--raised=SO] [--shard=I/N] [--show=N] [--show_allowed=N] "
                             "[--save=FILE] [--stack_mib=N] [--max_input=N] [--strict_fatal] REF.so NEW.so INPUT...\n");
        return 2;
    }
    opt.ref = positional[0];
    opt.neu = positional[1];
    opt.inputs.assign(positional.begin() + 2, positional.end());
    run_with_stack(opt.stack_mib << 20, run, nullptr);
    return 0;
}
