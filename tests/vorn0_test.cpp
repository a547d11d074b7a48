// vorn0 symbols a case line cannot show: deep nesting on a small stack,
// and the time a symbol with exponentially long text takes to print.
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

const size_t one_mib = 1 << 20;

TEST(vorn0, two_hundred_levels_of_templates_on_a_small_stack)
{
    demangled d{};
    ASSERT_TRUE(run_with_stack(one_mib, [&] {
        d = demangle_text("__0T" + repeat("6BA7", 200) + "i" + repeat("_", 200));
    }));
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.text, repeat("A<", 200) + "int" + repeat(">", 200));
}

TEST(vorn0, a_long_number_nests_the_parse_stacks_not_the_native_stack)
{
    demangled d{};
    ASSERT_TRUE(run_with_stack(one_mib, [&] {
        d = demangle_text("__0FBfA" + repeat("0", 65000) + "Ai");
    }));
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.text, "f(int[3380000])");
}

// Every way of nesting records, as deep as the arena allows and beyond:
// on a 1 MiB stack each call prints, or refuses the symbol, or ends in
// the fatal line once the arena is exhausted.
TEST(vorn0, every_kind_of_nesting_fits_a_small_stack)
{
    struct shape {
        const char *what;
        const char *open;
        const char *level;
        const char *leaf;
        const char *close;
    };
    const shape shapes[] = {
        {"templates", "__0T", "6BA7", "i", "_"},
        {"declarators", "__0T", "P", "i", ""},
        {"parameter functions", "__0FBf", "PF", "v", "_v"},
        {"returned functions", "__0FBf", "PFi_", "v", ""},
        {"enclosing classes", "__0d", "5BA", "BABx", ""},
        {"names in template arguments", "", "__0dBA74", "__0dBABx", "__Bx"},
        {"member pointers", "__0T", "MBAD", "i", ""},
        {"member function types", "__0T", "MBAF", "v", "_v"},
    };
    for (const shape &s : shapes)
        for (int depth : {50, 100, 200, 400, 800, 1600, 3200}) {
            std::string sym = s.open + repeat(s.level, depth) + s.leaf + repeat(s.close, depth);
            demangled d{};
            testing::internal::CaptureStderr();
            ASSERT_TRUE(run_with_stack(one_mib, [&] { d = demangle_text(sym); }));
            std::string err = testing::internal::GetCapturedStderr();
            SCOPED_TRACE(std::string(s.what) + " " + std::to_string(depth));
            if (d.status == 0) {
                EXPECT_FALSE(d.text.empty());
            } else {
                EXPECT_EQ(d.status, 1);
                if (!err.empty()) {
                    EXPECT_EQ(err, "demangle fatal internal error: internal demangling buffer is too small\n");
                }
            }
        }
}

// A class whose template arguments repeat the class below it 52 times,
// six levels deep: its text would hold about 52^6 leaves.
std::string exponential_symbol(const std::string &leaf, int levels)
{
    std::string x = leaf;
    for (int k = 0; k < levels; ++k)
        x = "6BA7" + x + "NzB_";
    return "__0FBf" + x;
}

TEST(vorn0, exponentially_long_text_stops_when_the_buffer_is_full)
{
    // The last leaf is a class named by 20000 characters ("0" * 384 and
    // "g" is 20000), so its repetitions cost output rather than arena.
    const std::string leaves[] = {"i", "PFi_v", "6" + repeat("0", 384) + "g" + repeat("x", 20000)};
    for (const std::string &leaf : leaves)
        for (size_t size : {size_t(64), size_t(4096), size_t(1) << 16, size_t(1) << 20}) {
            std::string sym = exponential_symbol(leaf, 6);
            testing::internal::CaptureStderr();
            auto start = std::chrono::steady_clock::now();
            demangled d = demangle_text(sym, false, size);
            auto took = std::chrono::steady_clock::now() - start;
            testing::internal::GetCapturedStderr();
            SCOPED_TRACE(leaf.substr(0, 8) + " into " + std::to_string(size));
            EXPECT_TRUE(d.status == -1 || d.status == 1) << d.status;
            // Walking the whole text would take years; stopping at a full
            // buffer takes milliseconds.  The bound only catches the walk.
            double ms = std::chrono::duration<double, std::milli>(took).count();
            EXPECT_LT(ms, 1000.0);
        }
}

} // namespace
