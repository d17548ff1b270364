// Java's type signatures and the classes of its methods.
#include "common/errors.h"
#include "lang/java/java_language.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(java_names, signatures_shown_as_types)
{
    EXPECT_EQ(java_signature_to_display_name("[[I"), "int[][]");
    EXPECT_EQ(java_signature_to_display_name("[Ljava/lang/String;"), "java.lang.String[]");
    EXPECT_EQ(java_signature_to_display_name("Z"), "boolean");
    EXPECT_EQ(java_signature_to_display_name("Lpkg/Foo;"), "pkg.Foo");
    EXPECT_THROW(java_signature_to_display_name("[Q"), exception);
}

} // namespace
} // namespace kiv
