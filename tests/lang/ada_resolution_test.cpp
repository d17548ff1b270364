// How Ada's resolution chooses among overloaded functions and types, on types made by hand.
#include "support/debugger.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "lang/ada/lookup.h"
#include "lang/ada/resolve.h"
#include "lang/language.h"
#include "value/builtin_types.h"
#include "value/type_builders.h"
#include "value/value.h"

#include <deque>

namespace kiv {
namespace {

// Sets up Ada as the current language, with a few types and with functions that exist only as
// symbols, so that the resolution can be tested without a program to debug.
class ada_resolution : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        language_select(language_number::ada);
        integer = arch_integer_type(target_kivarch, 32, false, "integer");
        real = arch_float_type(target_kivarch, 32, "float",
                               arch_builtin_types(target_kivarch).builtin_float->float_formats());
        record = arch_composite_type(target_kivarch, "pkg__pair", TYPE_CODE_STRUCT);
        append_composite_type_field(record, "a", integer);
        // The enumeration has no literals of its own; a test that needs one adds a LOC_CONST
        // symbol of this type.
        color = arch_type(target_kivarch, TYPE_CODE_ENUM, 4, "pkg__color");
    }

    type* function(type* result, std::initializer_list<type*> parameters)
    {
        std::vector<type*> list(parameters);
        return lookup_function_type_with_arguments(result, list);
    }

    // The default class makes a function, whose type should come from function(). With LOC_CONST
    // and an enumeration type the candidate is a literal. No block is given.
    block_symbol candidate(const char* name, type* t, address_class aclass = LOC_BLOCK)
    {
        symbol& made = symbols.emplace_back();
        made.name = name;
        made.language = language_number::ada;
        made.domain = VAR_DOMAIN;
        made.aclass = aclass;
        made.type = t;
        return {&made, nullptr};
    }

    type* integer = nullptr;
    type* real = nullptr;
    type* record = nullptr;
    type* color = nullptr;
    // The candidates point at these symbols. A deque does not move its elements when it grows at
    // the end, as a vector would, so earlier candidates stay valid while more are made.
    std::deque<symbol> symbols;
};

TEST_F(ada_resolution, formal_parameters_accept_actuals_by_kind)
{
    type* int_pointer = lookup_pointer_type(integer);
    type* range = create_range_type(nullptr, integer, 1, 10);
    type* array = lookup_array_range_type(integer, 1, 4);
    struct accept_case {
        type* formal;
        type* actual;
        bool may_dereference;
        bool accepted;
    };
    // Integers, enumerations and ranges accept each other, but a real accepts only a real here. A
    // pointer formal takes a value of its target type only when may_dereference is set, and never
    // one of another type. References are looked through on both sides, whatever the flag says.
    const accept_case cases[] = {
        {integer, integer, true, true},
        {integer, color, true, true},
        {integer, range, true, true},
        {integer, real, true, false},
        {integer, record, true, false},
        {real, real, true, true},
        {real, integer, true, false},
        {record, record, true, true},
        {record, integer, true, false},
        {int_pointer, int_pointer, false, true},
        {int_pointer, integer, true, true},
        {int_pointer, integer, false, false},
        {int_pointer, lookup_pointer_type(real), true, false},
        {lookup_reference_type(integer), integer, false, true},
        {integer, lookup_reference_type(integer), false, true},
        {array, array, true, true},
        {array, integer, true, false},
    };
    for (const accept_case& c : cases)
        EXPECT_EQ(ada_formal_accepts(c.formal, c.actual, c.may_dereference), c.accepted)
            << c.formal->code() << " " << c.actual->code() << " " << c.may_dereference;
}

TEST_F(ada_resolution, functions_are_chosen_by_arguments_then_by_result)
{
    std::vector<block_symbol> twice = {candidate("pkg__twice", function(integer, {integer})),
                                       candidate("pkg__twice__2", function(real, {real}))};
    value* arguments[] = {allocate_value(real)};
    // Only the second candidate takes a real. The vector is cut down to the chosen function, so
    // the index returned is 0 and not the 1 it had before.
    ASSERT_EQ(ada_choose_function(twice, arguments, "twice", nullptr), 0);
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_STREQ(twice.front().sym->name, "pkg__twice__2");

    std::vector<block_symbol> none = {candidate("pkg__twice", function(integer, {integer}))};
    value* record_argument[] = {allocate_value(record)};
    // No candidate accepts a record, which gives -1 and not an error.
    EXPECT_EQ(ada_choose_function(none, record_argument, "twice", nullptr), -1);
    value* two_arguments[] = {allocate_value(integer), allocate_value(integer)};
    // Each argument would suit the parameter, but the function takes one and not two.
    EXPECT_EQ(ada_choose_function(none, two_arguments, "twice", nullptr), -1);

    // Without arguments the context decides; an enumeration literal counts as a function without parameters.
    std::vector<block_symbol> answer = {candidate("pkg__answer", function(integer, {})),
                                        candidate("pkg__answer__2", function(real, {})),
                                        candidate("pkg__answer__3", color, LOC_CONST)};
    // All three candidates can be used without arguments, so the expected type real picks the one
    // that returns it.
    ASSERT_EQ(ada_choose_function(answer, {}, "answer", real), 0);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_STREQ(answer.front().sym->name, "pkg__answer__2");

    std::vector<block_symbol> literal = {candidate("pkg__answer", function(integer, {})),
                                         candidate("pkg__answer__3", color, LOC_CONST)};
    // The literal has the type color itself and not a function type, so its own type is compared
    // with the context where a function's result would be.
    ASSERT_EQ(ada_choose_function(literal, {}, "answer", color), 0);
    EXPECT_STREQ(literal.front().sym->name, "pkg__answer__3");
}

TEST_F(ada_resolution, an_ambiguous_choice_follows_the_multiple_symbols_setting)
{
    // With this setting an ambiguous choice is an error, so the test does not wait for an answer
    // to a menu.
    command("set multiple-symbols cancel");
    std::vector<block_symbol> answer = {candidate("pkg__answer", function(integer, {})),
                                        candidate("pkg__answer__2", function(real, {}))};
    try {
        // With neither arguments nor an expected type, nothing separates the two functions.
        ada_choose_function(answer, {}, "answer", nullptr);
        // Reached only if the call returns, which has to count as a failure because the checks in
        // the handler would then be skipped.
        ADD_FAILURE() << "chose without asking";
    } catch (const error_exception& failure) {
        EXPECT_EQ(failure.message, "canceled because the command is ambiguous\nSee set/show multiple-symbol.");
    }
    // The heading with the name is printed before the choice is cancelled.
    EXPECT_EQ(printed(), "Multiple matches for answer\n");
}

TEST_F(ada_resolution, types_are_preferred_by_name_and_kind)
{
    type* unnamed = arch_composite_type(target_kivarch, "", TYPE_CODE_STRUCT);
    // The name is removed afterwards so that the type has a null name and not merely an empty one.
    unnamed->main_type->name = nullptr;
    // The "___XR" in its name makes this enumeration a renaming, which is preferred to a plain
    // type of the same kind.
    type* renaming = arch_type(target_kivarch, TYPE_CODE_ENUM, 4, "pkg__r___XR");
    type* void_type = arch_builtin_types(target_kivarch).builtin_void;
    // The question is whether the first type is better than the second. Any type beats a missing
    // one, a type other than void beats void, and a named type beats an unnamed one. Each pair
    // asked both ways must not answer true twice.
    EXPECT_TRUE(ada_prefer_type(integer, nullptr));
    EXPECT_FALSE(ada_prefer_type(nullptr, integer));
    EXPECT_TRUE(ada_prefer_type(integer, void_type));
    EXPECT_FALSE(ada_prefer_type(void_type, integer));
    EXPECT_TRUE(ada_prefer_type(record, unnamed));
    EXPECT_TRUE(ada_prefer_type(renaming, color));
    EXPECT_FALSE(ada_prefer_type(color, renaming));
    // Both types are named and neither is void or a renaming, so there is no reason to replace the
    // second.
    EXPECT_FALSE(ada_prefer_type(color, record));
}

} // namespace
} // namespace kiv
