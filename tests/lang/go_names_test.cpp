// The names of Go symbols: which are Go's, and how they are shown.
#include "lang/go/go_language.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(go_names, demangled_forms)
{
    const std::pair<const char*, const char*> cases[] = {
        {"go.main.Foo", "main.Foo"},
        {"go.mypkg.Get.N9_mypkg.Box", "mypkg.Box.Get"},
        {"go.mypkg.Get.pN9_mypkg.Box", "(*mypkg.Box).Get"},
        {"go.mypkg.Get.N8_mypkg.Box", "N8_mypkg.Box"}, // the count does not match: no receiver
        {"go.a.b.c.Put.pN5_b.Box", "(*b.Box).Put"},
        {"libgo_fmt.fmt.Println", "fmt.Println"},
        {"main.main", "main.main"},
        {"__go_init_main", "main.init"},
        {"go.mypkg.Get.N3_Box", ""}, // a receiver without a package
        {"go.main", ""},
        {"go.main.", ""},
        {"go.main..x", ""},
        {"go.main.f@plt", ""},
        {"main.Foo", ""},
        {"printf", ""},
    };
    for (const auto& [mangled, shown] : cases)
        EXPECT_EQ(go_demangle(mangled, {}).value_or(""), shown) << mangled;
}

TEST(go_names, parts_of_a_method)
{
    const auto unpacked = unpack_mangled_go_symbol("go.mypkg.Get.pN9_mypkg.Box");
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->package, "mypkg");
    EXPECT_EQ(unpacked->object, "Get");
    EXPECT_EQ(unpacked->method_type_package, "mypkg");
    EXPECT_EQ(unpacked->method_type_object, "Box");
    EXPECT_TRUE(unpacked->method_type_is_pointer);
}

} // namespace
} // namespace kiv
