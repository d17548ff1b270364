// Trees made by hand, as the C++ name grammar makes them, and printed by the demangler's printer.
#include "utility/demangle/component.h"
#include "utility/demangle/itanium.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

using kind = component_kind;

std::string printed(const demangle_component& tree)
{
    // demangle_params is what brings the "(int)" into the text. A tree that cannot be printed
    // becomes "?", which matches none of the expected texts.
    return demangle_with_allocated_buffer(demangle_params | demangle_ansi, &tree).value_or("?");
}

TEST(demangle_fill, refusals_leave_the_component_alone)
{
    // The component starts with a kind and number that none of the calls below would write, so a
    // partial change shows.
    demangle_component name, untouched{.kind = kind::number, .number = 99}, component = untouched;
    ASSERT_TRUE(demangle_fill_name(name, "K"));
    const auto unchanged = [&] { return component.kind == kind::number && component.number == 99; };

    EXPECT_FALSE(demangle_fill_name(component, {"K", 0}));
    EXPECT_FALSE(demangle_fill_ctor(component, ctor_kind::none, &name));
    // 5 lies outside the kinds that are accepted, and the cast is how such a value gets in.
    EXPECT_FALSE(demangle_fill_ctor(component, static_cast<ctor_kind>(5), &name));
    EXPECT_FALSE(demangle_fill_ctor(component, ctor_kind::complete_object, nullptr));
    EXPECT_FALSE(demangle_fill_dtor(component, static_cast<dtor_kind>(5), &name));
    EXPECT_FALSE(demangle_fill_extended_operator(component, -1, &name));
    EXPECT_FALSE(demangle_fill_extended_operator(component, 1, nullptr));
    // A pointer has one child, so a second one is refused.
    EXPECT_FALSE(demangle_fill_component(component, kind::pointer, &name, &name));
    EXPECT_FALSE(demangle_fill_component(component, kind::rvalue_reference, &name, nullptr));
    // A name is made from text by demangle_fill_name, not from children.
    EXPECT_FALSE(demangle_fill_component(component, kind::name, &name, nullptr));
    EXPECT_FALSE(demangle_fill_builtin_type(component, ""));
    // Only whole names of types are known: "unsigned" is refused, though "unsigned int" is found
    // below.
    EXPECT_FALSE(demangle_fill_builtin_type(component, "unsigned"));
    // Operators are looked up by name and number of operands together, and "-" has no form with
    // three.
    EXPECT_FALSE(demangle_fill_operator(component, "-", 3));
    // The name must match to the last character: the table has "sizeof " with a blank at its end,
    // as the lookup further down shows.
    EXPECT_FALSE(demangle_fill_operator(component, "sizeof", 1));
    EXPECT_TRUE(unchanged());

    // A qualified name may be made with both children still null.
    EXPECT_TRUE(demangle_fill_component(component, kind::qualified_name, nullptr, nullptr));
}

TEST(demangle_fill, constructors_destructors_and_operators_print_as_the_demangler_prints_them)
{
    // The components point to one another and own nothing, so all of them must live until the tree
    // is printed. They are filled afresh for each row.
    demangle_component scope, member, qualified, function, arguments, type;
    ASSERT_TRUE(demangle_fill_name(scope, "K"));

    struct row {
        // Each fill gets the class name as its second argument, which the constructor, destructor
        // and conversion need and the plain operators ignore.
        bool (*fill)(demangle_component&, demangle_component*);
        const char* text;
    };
    const row rows[] = {
        {[](demangle_component& c, demangle_component* n) { return demangle_fill_ctor(c, ctor_kind::base_object, n); },
         "K::K(int)"},
        {[](demangle_component& c, demangle_component* n) { return demangle_fill_dtor(c, dtor_kind::deleting, n); },
         "K::~K(int)"},
        {[](demangle_component& c, demangle_component* n) { return demangle_fill_extended_operator(c, 2, n); },
         "K::operator K(int)"},
        {[](demangle_component& c, demangle_component*) { return demangle_fill_operator(c, "-", 1); },
         "K::operator-(int)"},
        {[](demangle_component& c, demangle_component*) { return demangle_fill_operator(c, "new", 3); },
         "K::operator new(int)"},
    };
    for (const row& each : rows) {
        ASSERT_TRUE(each.fill(member, &scope)) << each.text;
        ASSERT_TRUE(demangle_fill_component(qualified, kind::qualified_name, &scope, &member));
        ASSERT_TRUE(demangle_fill_builtin_type(type, "int"));
        ASSERT_TRUE(demangle_fill_component(arguments, kind::argument_list, &type, nullptr));
        // The first child, the return type, is null, so the text starts with K:: and not with a
        // type.
        ASSERT_TRUE(demangle_fill_component(function, kind::function_type, nullptr, &arguments));
        demangle_component typed;
        // The typed name joins the qualified name, K and its member, to the function type with its
        // one int argument.
        ASSERT_TRUE(demangle_fill_component(typed, kind::typed_name, &qualified, &function));
        EXPECT_EQ(printed(typed), each.text);
    }

    demangle_component op;
    ASSERT_TRUE(demangle_fill_operator(op, "-", 2));
    // The count of operands picks the entry: two give the subtraction, mi, where one would give
    // the negation.
    EXPECT_EQ(op.op->code, "mi");
    ASSERT_TRUE(demangle_fill_operator(op, "sizeof ", 1));
    // This is the sizeof that takes a type; the one for an expression has another code.
    EXPECT_EQ(op.op->code, "st");
    ASSERT_TRUE(demangle_fill_builtin_type(op, "unsigned int"));
    EXPECT_EQ(op.builtin->name, "unsigned int");
}

} // namespace
} // namespace kiv
