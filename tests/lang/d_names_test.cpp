// The names of D symbols.
#include "lang/d/d_language.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Runs d_demangle over a table of mangled names and compares each result with its dotted form, an
// empty string standing for no result.
TEST(d_names, dotted_forms)
{
    // A length precedes each identifier, as in 4test3foo. In _D9abc the length 9 runs past the
    // three characters that follow, so there is no result.
    const std::pair<const char*, const char*> cases[] = {
        {"_Dmain", "D main"},
        {"_D4test3fooFiZv", "test.foo()"},
        {"_D4test1xi", "test.x()"},
        {"__Class_3std5stdio4FileZ", "std.stdio.File()"},
        {"__init_4test3BoxZ", "test.Box()"},
        {"__modctor_4testZ", "test()"},
        {"__ModuleInfo_4testZ", "test()"},
        {"__ModuleInfo_4test", ""}, // nothing after the identifiers
        {"_D0x", ""},
        {"_D9abc", ""},
        {"_D99999999999999999999abc", ""},
        {"_Dx", ""},
        {"_D", ""},
        {"main", ""},
    };
    for (const auto& [mangled, shown] : cases)
        EXPECT_EQ(d_demangle(mangled, {}).value_or(""), shown) << mangled;
}

} // namespace
} // namespace kiv
