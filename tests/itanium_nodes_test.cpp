// The Itanium engine on nodes against the text-building engine that the
// exports use today: on every case symbol and every symbol of the C++
// runtime library, read as a symbol and as a bare type, with and without
// return types and parameters, both give the same result and the same
// bytes, unless one of them meets a bound of its own (too hard, or a
// table of the text-building engine running full).  One difference is
// the engine on nodes' mend: a symbol malformed in its parameters
// (`_Z1fT_`, a template parameter with no list) is malformed whether or
// not they are printed, where the text-building engine accepts it when
// they are left out.
#include "case_files.h"
#include "dem_lib_gnu3.h"
#include "itanium/itanium.h"
#include "lcstring.h"
#include "runtime_symbols.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

[[noreturn]] void unwind(const char *) { throw dem_fatal_unwind(); }

// What one engine made of one input: its result, or that it met a bound.
struct reading {
    bool bounded = false;
    DEM_ERROR error = DEM_NO_ERROR;
    std::string text;
};

bool accepted(DEM_ERROR e) { return e == DEM_NO_ERROR || e == DEM_QUESTIONABLE; }

class engines {
    std::unique_ptr<__gnu3_lib_demangler> old_engine;
    std::unique_ptr<itanium::__gnu3_lib_demangler> node_engine;
    __lcstring_var<200> out;
    std::vector<char> buf = std::vector<char>(1 << 16);

public:
    reading by_text(const char *input, bool type, bool no_return_type, bool no_params)
    {
        if (!old_engine)
            old_engine.reset(new __gnu3_lib_demangler(unwind));
        old_engine->no_return_type = no_return_type;
        old_engine->no_params = no_params;
        reading r;
        try {
            r.error = type ? old_engine->type_demangle(input, out) : old_engine->full_demangle(input, out);
        } catch (const dem_fatal_unwind &) {
            old_engine.reset();
            r.bounded = true;
            return r;
        }
        r.bounded = r.error == DEM_TOO_HARD;
        if (accepted(r.error))
            r.text = out.c_str();
        out.clear();
        return r;
    }

    reading by_nodes(const char *input, bool type, bool no_return_type, bool no_params)
    {
        if (!node_engine)
            node_engine.reset(new itanium::__gnu3_lib_demangler(unwind));
        node_engine->no_return_type = no_return_type;
        node_engine->no_params = no_params;
        reading r;
        for (;;) {
            itanium::text_writer w(buf.data(), buf.size());
            try {
                r.error = type ? node_engine->type_demangle(input, w) : node_engine->full_demangle(input, w);
            } catch (const dem_fatal_unwind &) {
                node_engine.reset();
                r.bounded = true;
                return r;
            }
            r.bounded = r.error == DEM_TOO_HARD;
            if (!accepted(r.error))
                return r;
            if (w.length() < buf.size()) {
                r.text.assign(buf.data(), w.length());
                return r;
            }
            buf.resize(w.length() + 1);
        }
    }
};

TEST(ItaniumNodes, PrintsWhatTheTextBuildingEnginePrintsWithinBounds)
{
    std::vector<std::string> inputs = case_symbols();
    std::vector<std::string> runtime = runtime_symbols();
    inputs.insert(inputs.end(), runtime.begin(), runtime.end());
    engines e;
    size_t compared = 0;
    for (const std::string &input : inputs)
        for (int mode = 0; mode < 8; ++mode) {
            const bool type = mode & 4, no_return_type = mode & 1, no_params = mode & 2;
            if (type && (no_return_type || no_params))
                continue;
            reading a = e.by_text(input.c_str(), type, no_return_type, no_params);
            reading b = e.by_nodes(input.c_str(), type, no_return_type, no_params);
            if (a.bounded || b.bounded)
                continue;
            if (no_params && accepted(a.error) && !accepted(b.error) &&
                !accepted(e.by_text(input.c_str(), type, no_return_type, false).error))
                continue;
            ++compared;
            SCOPED_TRACE(input.substr(0, 200) + (type ? " as a type" : "") + (no_return_type ? " no return type" : "") +
                         (no_params ? " no params" : ""));
            ASSERT_EQ(accepted(a.error), accepted(b.error));
            ASSERT_EQ(a.text, b.text);
        }
    EXPECT_GT(compared, inputs.size());
}

} // namespace
