// Qualified variants, typedef resolution and the ranking of conversions.

#include "common/errors.h"
#include "value/debugger_fixture.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/type_ranking.h"

#include <limits>

namespace kiv {

// Builds the small types these tests need on the fixture's architecture.
struct types : debugger_fixture {
    // The target is written straight into the main type, so it may be null and set later, which a
    // circular typedef needs. The alias starts with length 0.
    type* typedef_of(type* target)
    {
        type* alias = arch_type(arch, TYPE_CODE_TYPEDEF, 0, "alias");
        alias->main_type->target_type = target;
        return alias;
    }

    // A base class takes the first field and is counted in n_baseclasses; without one that field
    // is an ordinary int. The base must be made before the class derived from it.
    type* class_named(std::string_view name, type* base = nullptr)
    {
        type* t = arch_type(arch, TYPE_CODE_STRUCT, 4, name);
        allocate_type_fields(t, 1)[0].type = base ? base : builtin.builtin_int;
        allocate_cplus_struct_type(t).n_baseclasses = base != nullptr;
        return t;
    }
};

TEST_F(types, typedefs_gather_qualifiers_and_the_outer_space_wins)
{
    // Const and the data space sit beneath two typedefs, and the code space is put on the outside.
    // Const must survive the walk, while the two spaces exclude each other.
    type* inner = make_type_with_address_space(make_cv_type(true, false, builtin.builtin_int), TYPE_FLAG_DATA_SPACE);
    type* outer = make_type_with_address_space(typedef_of(typedef_of(inner)), TYPE_FLAG_CODE_SPACE);
    type* resolved = check_typedef(outer);
    EXPECT_EQ(resolved->main_type, builtin.builtin_int->main_type);
    EXPECT_EQ(resolved->instance_flags, TYPE_FLAG_CONST | TYPE_FLAG_CODE_SPACE);
    // Resolving again must find the same variant, not make another, so that types can be compared
    // by pointer.
    EXPECT_EQ(check_typedef(outer), resolved);
    EXPECT_EQ(outer->length, 4u);
}

TEST_F(types, a_circular_typedef_resolves_to_nothing)
{
    // Neither typedef can be made with the other already in place, so the first starts without a
    // target and the loop is closed afterwards.
    type* first = typedef_of(nullptr);
    first->main_type->target_type = typedef_of(first);
    EXPECT_EQ(check_typedef(first)->code(), TYPE_CODE_UNDEF);
}

TEST_F(types, an_array_gets_its_length_once_its_element_is_complete)
{
    type* element = arch_type(arch, TYPE_CODE_INT, 0, "later");
    element->set_flags(TYPE_FLAG_STUB);
    type* array = lookup_array_range_type(element, 0, 9);
    // 0x40000000 elements of four bytes will need 2^32 bytes, one more than a 32-bit length can
    // hold.
    type* too_long = lookup_array_range_type(element, 0, 0x3fffffff);
    // Asking too early must not settle the length at 0 for good.
    EXPECT_EQ(check_typedef(array)->length, 0u);

    replace_type(element, builtin.builtin_int);
    // The length is asked for through a const variant, yet the array itself must have it
    // afterwards: 10 * 4 = 40.
    EXPECT_EQ(check_typedef(make_cv_type(true, false, array))->length, 40u);
    EXPECT_EQ(array->length, 40u);
    EXPECT_EQ(check_typedef(too_long)->length, 0u);
    EXPECT_TRUE(too_long->has(TYPE_FLAG_OVERSIZED));
    EXPECT_EQ(wide_integer_text(type_size(too_long)), "4294967296");
}

TEST_F(types, an_array_too_long_for_a_length_keeps_its_true_size)
{
    constexpr longest lowest = std::numeric_limits<longest>::min();
    constexpr longest highest = std::numeric_limits<longest>::max();
    // The third row is the longest array that fits, 0x3fffffff * 4 = 0xfffffffc; one element more
    // makes it oversized. An oversized type has length 0 and a flag, and its true size comes from
    // type_size.
    const struct {
        longest low, high;
        std::uint32_t length;
        bool oversized;
        const char* size;
    } cases[] = {
        {0, 9, 40, false, "40"},
        {5, 4, 0, false, "0"},
        {1, 0x3fffffff, 0xfffffffc, false, "4294967292"},
        {0, 0x3fffffff, 0, true, "4294967296"},
        {0, 0xfffffffe, 0, true, "17179869180"},
        {lowest, highest, 0, true, "73786976294838206464"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        type* array = lookup_array_range_type(builtin.builtin_int, c.low, c.high);
        EXPECT_EQ(check_typedef(array)->length, c.length);
        EXPECT_EQ(array->has(TYPE_FLAG_OVERSIZED), c.oversized);
        EXPECT_EQ(wide_integer_text(type_size(array)), c.size);
        // Length 0 alone does not tell an empty array from an oversized one, so the checked length
        // must throw for the second and return 0 for the first.
        if (c.oversized)
            EXPECT_THROW(checked_type_length(array), error_exception);
        else
            EXPECT_EQ(checked_type_length(array), c.length);
    }

    type* widest = lookup_array_range_type(builtin.builtin_int, lowest, highest);
    // Three rows of 2^66 bytes each. The size must be built from the row's true size, since its
    // length of 0 would make the whole look empty.
    type* rows = lookup_array_range_type(widest, 0, 2);
    EXPECT_TRUE(check_typedef(rows)->has(TYPE_FLAG_OVERSIZED));
    EXPECT_EQ(wide_integer_text(type_size(rows)), "221360928884514619392");
    // A set takes one bit for each index, so 2^64 indexes need 2^61 bytes.
    type* set = create_set_type(nullptr, widest->index_type());
    EXPECT_TRUE(set->has(TYPE_FLAG_OVERSIZED));
    EXPECT_EQ(wide_integer_text(type_size(set)), "2305843009213693952");
    // A high bound below the low one counts as empty, however far below. The full range has 2^64
    // members, one more than 64 bits can count.
    EXPECT_EQ(bounds_count({0, -2}), 0);
    EXPECT_EQ(bounds_count({highest, lowest}), 0);
    EXPECT_EQ(wide_integer_text(bounds_count({lowest, highest})), "18446744073709551616");
}

TEST_F(types, conversion_ranks)
{
    type* base = class_named("base");
    // Two steps lead from derived to base; they show up as the second number of the ranks {1, 2}
    // and {6, 2} below.
    type* derived = class_named("derived", class_named("middle", base));
    const struct {
        type *parameter, *argument;
        overload_rank rank;
    } cases[] = {
        {builtin.builtin_long, builtin.builtin_int, {1}},
        {builtin.builtin_unsigned_int, builtin.builtin_int, {2}},
        {builtin.builtin_short, builtin.builtin_int, {2}},
        {builtin.builtin_int, builtin.builtin_char, {1}},
        {builtin.builtin_signed_char, builtin.builtin_char, {2}},
        {builtin.builtin_double, builtin.builtin_float, {1}},
        {typedef_of(builtin.builtin_int), builtin.builtin_int, {0}},
        {lookup_pointer_type(base), lookup_pointer_type(derived), {1, 2}},
        {lookup_pointer_type(derived), lookup_pointer_type(base), {100}},
        {builtin.builtin_data_pointer, lookup_pointer_type(derived), {2}},
        {lookup_reference_type(base), lookup_reference_type(derived), {6, 2}},
        {builtin.builtin_bool, builtin.builtin_data_pointer, {3}},
        {builtin.builtin_int, builtin.builtin_data_pointer, {10}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(rank_one_type(row.parameter, row.argument, nullptr), row.rank) << "case " << &row - cases;

    // The value matters here, not just the type: an int that is 0 can serve as a null pointer with
    // rank 2, while a 1 cannot become a pointer.
    for (int number : {0, 1})
        EXPECT_EQ(rank_one_type(lookup_pointer_type(base), builtin.builtin_int,
                                value_from_longest(builtin.builtin_int, number)),
                  number ? incompatible_types : overload_rank{2});
}

// A physname that its reader has put off is worked out once, when first asked for; a copy works out the same.
// Contents left to be filled in are filled in once, by whatever asks first; a search for a definition needs none of
// them, and a fill that fails leaves them to be asked for again.
struct counted_fill : deferred_contents {
    type* filled = nullptr;
    // Mutable because the fill is handed its contents as const.
    mutable int calls = 0;
    bool fails = false;

    static void fill_in(const deferred_contents& contents)
    {
        const auto& deferred = static_cast<const counted_fill&>(contents);
        // Counted before the failure is raised, so failed attempts count too. Nothing has been
        // allocated by then, and the type is left as it was.
        ++deferred.calls;
        if (deferred.fails)
            throw_formatted_error("damaged");
        allocate_type_fields(deferred.filled, 2)[1].type = deferred.filled;
        allocate_cplus_struct_type(deferred.filled).n_baseclasses = 1;
    }
};

TEST_F(types, deferred_contents_are_filled_in_once_when_first_asked_for)
{
    type* structure = arch_type(arch, TYPE_CODE_STRUCT, 8, "later");
    counted_fill deferred;
    deferred.fill = counted_fill::fill_in;
    // Lets has_no_fields answer without a fill.
    deferred.has_fields = true;
    deferred.filled = structure;
    deferred.fails = true;
    structure->main_type->deferred = &deferred;
    // The variant shares its main type with the structure, so a fill asked for through either one
    // serves both.
    type* variant = make_cv_type(true, false, structure);

    EXPECT_FALSE(structure->has_no_fields());
    EXPECT_TRUE(variant->has_no_methods());
    EXPECT_EQ(check_typedef(variant), variant);
    EXPECT_EQ(deferred.calls, 0);

    EXPECT_THROW(variant->nfields(), error_exception);
    // The pointer stays after a failure, and that is what lets the next question try again.
    EXPECT_EQ(structure->main_type->deferred, &deferred);
    deferred.fails = false;
    EXPECT_EQ(variant->n_baseclasses(), 1);
    EXPECT_EQ(structure->nfields(), 2);
    EXPECT_EQ(structure->fields()[1].type, structure);
    EXPECT_EQ(structure->main_type->deferred, nullptr);
    // One call failed and one succeeded; the questions after that found the contents in place.
    EXPECT_EQ(deferred.calls, 2);
}

TEST(method_physnames, are_worked_out_once_when_first_asked_for)
{
    // Static, so that the lambda can reach them without a capture.
    static int calls = 0;
    static const char* answer = nullptr;
    const auto resolve = [](const void* data) {
        ++calls;
        // The data is only tested for null, to show that the pointer given to defer arrives here.
        return static_cast<const char*>(data) ? answer : nullptr;
    };
    struct {
        const char* given;
        const char* worked_out;
        const char* expected;
    } const cases[] = {
        {"", "geo::square::corners() const", "geo::square::corners() const"},
        {"", nullptr, ""}, // the reader could not work it out: it stays as it was
    };
    for (const auto& each : cases) {
        calls = 0;
        answer = each.worked_out;
        fn_field method{.physname = each.given};
        method.physname.defer(resolve, "unit");
        // Copied before anyone has asked, so the copy carries the put-off name and must work it
        // out for itself.
        const fn_field copy = method;
        EXPECT_EQ(calls, 0);
        EXPECT_STREQ(method.physname, each.expected);
        EXPECT_STREQ(method.physname.get(), each.expected);
        // Two questions make one call, even when the answer was null: a failure is not tried
        // again.
        EXPECT_EQ(calls, 1);
        EXPECT_STREQ(copy.physname, each.expected);
    }

    calls = 0;
    fn_field named{.physname = ""};
    named.physname.defer(resolve, "unit");
    named.physname = "set"; // a name given outright wins over one put off
    EXPECT_STREQ(named.physname, "set");
    // The assignment drops what was put off, so reading the name never reaches the resolver.
    EXPECT_EQ(calls, 0);
}

} // namespace kiv
