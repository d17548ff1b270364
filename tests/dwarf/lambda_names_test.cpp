// What the linkage names of a lambda's methods say of its class, without demangling them.
#include "dwarf/lambda_names.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(lambda_names, a_class_numbered_across_the_unit_is_found_before_the_method)
{
    struct row {
        const char* linkage;
        const char* member;
        const char* expected; // null for none
    };
    const row rows[] = {
        {"_ZZN12_GLOBAL__N_15twiceEiENK3$_0clB3tagEi", "cl", "$_0"},
        {"_ZZL6thriceiENK4$_12clERK6TaggedB3tag", "cl", "$_12"},
        {"_ZZL1fvEN3$_0C2ERKS_", "C", "$_0"},
        {"_ZZL1fvEN3$_0D2Ev", "D", "$_0"},
        {"_ZZL1fvEN3$_0D2Ev", "cl", nullptr},      // another member
        {"_ZZL1fvENK4$_0clEv", "cl", nullptr},     // a length that is not the name's
        {"_ZZL1fvENK2$_clEv", "cl", nullptr},      // no number
        {"_ZZL1fvENK3$_0clv", "cl", nullptr},      // no end after the member
        {"_ZZL1fvEN3$_0CERKS_", "C", nullptr},     // a constructor without its kind
        {"3$_0cl", "cl", nullptr},                 // the end of the text
        {"$_0clE", "cl", nullptr},                 // no length before it
        {"_ZZ1fvENKUlvE_clEv", "cl", nullptr},     // numbered among the lambdas of its scope
        {"_ZN1A3$_0clEv$_", "cl", "$_0"},          // a later "$_" that begins nothing
    };
    for (const row& each : rows) {
        const std::optional<std::string_view> found = lambda_class_in_linkage_name(each.linkage, each.member);
        if (each.expected)
            EXPECT_EQ(found, each.expected) << each.linkage;
        else
            EXPECT_EQ(found, std::nullopt) << each.linkage;
    }
}

} // namespace
} // namespace kiv
