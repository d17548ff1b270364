// What the Ada lookup makes of symbols' names: renamings, and the order of the overload menu.
#include "lang/ada/lookup.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// The symbol keeps the pointer it is given, so the tests pass string literals, or null for a
// symbol without a name.
symbol named(const char* name, address_class aclass)
{
    symbol made;
    made.name = name;
    made.aclass = aclass;
    made.language = language_number::ada;
    return made;
}

TEST(ada_lookup, renamings_are_read_from_the_names_of_objects)
{
    struct renaming_case {
        const char* name;
        address_class aclass;
        ada_renaming_kind kind;
        std::string_view renamed, expression;
    };
    // After "___XR" an optional letter gives the kind: none for an object, E for an exception, P
    // for a package, S for a subprogram. The entity runs from the next underscore to "___XE", and
    // what follows that is the expression: "x___XR_a___XEXA" gives "a" and "XA".
    const renaming_case cases[] = {
        {"pkg__x___XR_pkg__counter___XE", LOC_STATIC, ada_renaming_kind::object, "pkg__counter", ""},
        {"x___XR_a___XEXA", LOC_LOCAL, ada_renaming_kind::object, "a", "XA"},
        {"x___XR_table___XEXS3", LOC_COMPUTED, ada_renaming_kind::object, "table", "XS3"},
        {"e___XRE_pkg__oops___XE", LOC_STATIC, ada_renaming_kind::exception, "pkg__oops", ""},
        {"p___XRP_ada__text_io___XE", LOC_OPTIMIZED_OUT, ada_renaming_kind::package, "ada__text_io", ""},
        {"s___XRS_pkg__proc___XE", LOC_STATIC, ada_renaming_kind::subprogram, "pkg__proc", ""},
        {"x___XR_pkg__counter", LOC_STATIC, ada_renaming_kind::none, "", ""}, // no "___XE"
        {"x___XRQ_a___XE", LOC_STATIC, ada_renaming_kind::none, "", ""},      // no such kind
        {"x___XR____XE", LOC_STATIC, ada_renaming_kind::none, "", ""},        // "___XE" at the entity's start
        {"pkg__x", LOC_STATIC, ada_renaming_kind::none, "", ""},
        {"x___XR_a___XE", LOC_ARG, ada_renaming_kind::none, "", ""}, // not a class that renames
    };
    for (const renaming_case& c : cases) {
        const symbol sym = named(c.name, c.aclass);
        const ada_renaming found = ada_parse_renaming(&sym);
        EXPECT_EQ(found.kind, c.kind) << c.name;
        EXPECT_EQ(found.renamed, c.renamed) << c.name;
        EXPECT_EQ(found.expression, c.expression) << c.name;
    }
    // A null symbol is accepted and renames nothing.
    EXPECT_EQ(ada_parse_renaming(nullptr).kind, ada_renaming_kind::none);
}

TEST(ada_lookup, menu_order_compares_overload_numbers_as_numbers)
{
    const symbol f9 = named("pkg__f__9", LOC_BLOCK), f10 = named("pkg__f__10", LOC_BLOCK);
    const symbol f = named("pkg__f", LOC_BLOCK), g2 = named("pkg__g__2", LOC_BLOCK);
    const symbol d9 = named("pkg__f$9", LOC_BLOCK), d10 = named("pkg__f$10", LOC_BLOCK);
    const symbol unnamed = named(nullptr, LOC_BLOCK);
    // Compared as text, "10" would come before "9", because '1' is less than '9'. The number after
    // "__" or "$" is compared by value instead.
    EXPECT_TRUE(ada_encoded_name_before(&f9, &f10));
    EXPECT_FALSE(ada_encoded_name_before(&f10, &f9));
    EXPECT_TRUE(ada_encoded_name_before(&d9, &d10));
    EXPECT_TRUE(ada_encoded_name_before(&f, &f9));
    // Numbers decide only between equal names: f comes before g although 10 is greater than 2.
    EXPECT_TRUE(ada_encoded_name_before(&f10, &g2));
    // A symbol without a name sorts first, and the reverse question must answer false to keep the
    // order strict.
    EXPECT_TRUE(ada_encoded_name_before(&unnamed, &f));
    EXPECT_FALSE(ada_encoded_name_before(&f, &unnamed));
}

} // namespace
} // namespace kiv
