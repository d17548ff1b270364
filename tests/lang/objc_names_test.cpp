// The names of Objective-C methods: as stored, and as written.
#include "lang/objc/objc_language.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Checks both directions for method names: objc_demangle turns a stored symbol into the bracketed
// form, and split_method_name takes a written form apart into kind, class, category and selector.
TEST(objc_names, stored_names_become_method_names)
{
    // After _i_Foo, a second underscore says there is no category, and later ones become colons:
    // _bar_baz_ gives bar:baz:. An underscore that begins the selector stays, as in _init.
    const std::pair<const char*, const char*> cases[] = {
        {"_i_Foo__bar_baz_", "-[Foo bar:baz:]"},
        {"_c_Foo_Cat_new", "+[Foo(Cat) new]"},
        {"_i_Foo__bar", "-[Foo bar]"},
        {"_i___Priv__x_", "-[__Priv x:]"},
        {"_i_Foo___init", "-[Foo _init]"},
        {"_i_Foo_bar", ""}, // a category without its end
        {"_i_Foo", ""},
        {"_i___", ""},
        {"_x_Foo__bar", ""},
        {"main", ""},
    };
    for (const auto& [mangled, shown] : cases)
        EXPECT_EQ(objc_demangle(mangled, {}).value_or(""), shown) << mangled;
}

TEST(objc_names, method_names_are_taken_apart)
{
    objc_method_name method;
    std::string_view text = "'+[Foo (Cat) bar: baz:]' rest";
    // The count covers the quotes and the blank after them, so the rest starts right at the next
    // word.
    const auto consumed = split_method_name(text, method);
    ASSERT_TRUE(consumed);
    EXPECT_EQ(text.substr(*consumed), "rest");
    EXPECT_EQ(method.kind, '+');
    EXPECT_EQ(method.class_name, "Foo");
    EXPECT_EQ(method.category, "Cat");
    EXPECT_EQ(method.selector, "bar:baz:");

    // The same object is filled again, so the category Cat from the first name must be cleared.
    ASSERT_TRUE(split_method_name("[Foo bar]", method));
    EXPECT_EQ(method.kind, 0);
    EXPECT_FALSE(method.category);

    for (const char* wrong : {"-[Foo]", "-[Foobar:]", "-[Foo bar", "-Foo bar]", "'-[Foo bar]", "-[Foo bar!]"})
        EXPECT_FALSE(split_method_name(wrong, method)) << wrong;
}

} // namespace
} // namespace kiv
