// What a case line cannot show of tarvix_demangle: the pointers that may
// be null, and the C++ helpers of tarvix.h.
#include "tarvix.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A symbol whose call ends in a fatal line.
const char fatal_symbol[] = "_ZC1Ev";

TEST(api, without_needed_a_missing_buffer_is_refused_before_any_work)
{
    testing::internal::CaptureStderr();
    tarvix_scheme scheme = TARVIX_SCHEME_VORN1;
    EXPECT_EQ(tarvix_demangle(fatal_symbol, nullptr, 64, 0, nullptr, &scheme), TARVIX_BUFFER_TOO_SMALL);
    char buf[4] = "xyz";
    EXPECT_EQ(tarvix_demangle(fatal_symbol, buf, 0, 0, nullptr, nullptr), TARVIX_BUFFER_TOO_SMALL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(scheme, TARVIX_SCHEME_NONE);
    EXPECT_EQ(std::string(buf), "xyz");
}

TEST(api, status_and_scheme_pointers_may_be_null)
{
    char buf[64];
    EXPECT_EQ(tarvix_demangle("_Z1fv", buf, sizeof buf, 0, nullptr, nullptr), TARVIX_DEMANGLED);
    EXPECT_EQ(std::string(buf), "f()");
    char *text = tarvix_demangle_alloc("_Z1fv", 0, nullptr, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "f()");
    tarvix_free(text);
    EXPECT_EQ(tarvix_demangle_alloc("main", 0, nullptr, nullptr), nullptr);
    tarvix_free(nullptr);
}

TEST(api, cpp_helpers)
{
    EXPECT_EQ(tarvix::demangle("_ZN1A1fEv"), "A::f()");
    EXPECT_EQ(tarvix::demangle("_Z1fIiEvT_", tarvix::no_params), "f<int>");
    EXPECT_EQ(tarvix::demangle("_Z1fIiEvT_", tarvix::no_return_type), "f<int>(int)");
    EXPECT_EQ(tarvix::demangle_type("PKc"), "const char*");
    EXPECT_EQ(tarvix::demangle_type("N1A1BE", tarvix::quiet), "A::B");
    EXPECT_EQ(tarvix::demangle("main"), std::nullopt);
    EXPECT_EQ(tarvix::demangle("_Z3fo"), std::nullopt);
    EXPECT_EQ(tarvix::demangle("PKc"), std::nullopt);
    EXPECT_EQ(tarvix::demangle(""), std::nullopt);
    // A view is read to its end, not to a NUL behind it.
    std::string_view part("_Z1fvXYZ", 5);
    EXPECT_EQ(tarvix::demangle(part), "f()");
    // A text far longer than the symbol: the second call has its size.
    EXPECT_EQ(tarvix::demangle("_Z1f3abc" + repeat("S_", 3000)), "f(abc" + repeat(", abc", 3000) + ")");
    testing::internal::CaptureStderr();
    EXPECT_EQ(tarvix::demangle(fatal_symbol, tarvix::quiet), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A name of more parts than the bound on marks is refused quietly, as one
// past the library's other bounds is; a little under it reads whole.  (A
// unit test: the symbols are of megabytes, too long for a case file,
// whose symbols other tests read at every prefix.)
TEST(api, parse_past_the_bound_on_parts_is_refused)
{
    // Each parameter a class name of its own: two marks.
    tarvix_parts *p = nullptr;
    testing::internal::CaptureStderr();
    const std::string over = "_Z1f3abc" + repeat("S_", 600000);
    char *text = tarvix_demangle_alloc(over.c_str(), 0, nullptr, nullptr);
    EXPECT_NE(text, nullptr) << "demangled: the bound is the parts'";
    tarvix_free(text);
    EXPECT_EQ(tarvix_parse(over.c_str(), 0, nullptr, 0, nullptr, nullptr, &p), TARVIX_REJECTED);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(tarvix_parse(("_Z1f3abc" + repeat("S_", 400000)).c_str(), 0, nullptr, 0, nullptr, nullptr, &p),
              TARVIX_DEMANGLED);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tarvix_parts_count(p, TARVIX_PART_PARAM), 400001u);
    tarvix_parts_free(p);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(api, cpp_parse)
{
    std::optional<tarvix::parts> p = tarvix::parse("_ZNK1A1BIiE1fIcEEPKcT_");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text(), "const char* A::B<int>::f<char>(char)const");
    EXPECT_EQ(p->kind(), TARVIX_KIND_FUNCTION);
    EXPECT_EQ(p->name(), "f");
    EXPECT_EQ(p->scope(), "A::B<int>");
    EXPECT_EQ(p->return_type(), "const char*");
    EXPECT_EQ(p->qualifiers(), "const");
    EXPECT_EQ(p->template_args(), std::vector<std::string_view>{"char"});
    EXPECT_EQ(p->params(), std::vector<std::string_view>{"char"});
    EXPECT_TRUE(p->has(TARVIX_PART_PARAMS));
    EXPECT_FALSE(p->has(TARVIX_PART_SPECIAL));
    EXPECT_EQ(p->spans().size(), 11u);
    // Moved, the result stays valid; the views point into it.
    tarvix::parts q = std::move(*p);
    EXPECT_EQ(q.name(), "f");
    EXPECT_EQ(tarvix::parse("main"), std::nullopt);
    EXPECT_EQ(tarvix::parse("_Z3fo"), std::nullopt);
    EXPECT_EQ(tarvix::parse("PKc", tarvix::type)->kind(), TARVIX_KIND_TYPE);
}

} // namespace
