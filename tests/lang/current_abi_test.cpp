// The layout rules of the current C++ ABI that no compiler's output reaches: damaged virtual-base records and
// pointers to members that name nothing.
#include "support/debugger.h"

#include "arch/kivarch.h"
#include "lang/cxx/abi.h"
#include "value/builtin_types.h"
#include "value/type_builders.h"

namespace kiv {
namespace {

class current_abi : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        ASSERT_TRUE(switch_to_cp_abi("zelk-v3"));
        integer = arch_builtin_types(target_kivarch).builtin_int;
        owner = arch_composite_type(target_kivarch, "C", TYPE_CODE_STRUCT);
        append_composite_type_field(owner, "c", integer);
    }

    // struct D : virtual C { int d; }, whose record puts the slot of C's offset at POSITION.
    type* with_virtual_base_at(int position)
    {
        type* derived = arch_composite_type(target_kivarch, "D", TYPE_CODE_STRUCT);
        append_composite_type_field_raw(derived, "C", owner).set_bitpos(8 * position);
        append_composite_type_field_raw(derived, "d", integer).set_bitpos(32);
        derived->length = 8;
        cplus_struct& parts = allocate_cplus_struct_type(derived);
        parts.n_baseclasses = 1;
        set_field_bit(derived, parts.virtual_field_bits, 0);
        return derived;
    }

    // int (C::*)(), holding the two words.
    std::string method_pointer(std::uint32_t word, std::uint32_t adjustment)
    {
        type* method = make_stub_method_type(integer);
        smash_to_method_type(method, owner, integer, {}, false);
        const byte contents[] = {
            byte(word >> 24),       byte(word >> 16),       byte(word >> 8),       byte(word),
            byte(adjustment >> 24), byte(adjustment >> 16), byte(adjustment >> 8), byte(adjustment)};
        mem_file text;
        cp_abi_print_method_ptr(contents, lookup_methodptr_type(method), text);
        return text.take();
    }

    type* integer = nullptr;
    type* owner = nullptr;
};

TEST_F(current_abi, a_virtual_base_slot_must_lie_below_the_table_and_on_a_word)
{
    const struct {
        int position;
        const char* error;
    } cases[] = {
        {-6, "Expected a negative vbase offset (old compiler?)"}, // above the offset to top, misaligned as well
        {-8, "Expected a negative vbase offset (old compiler?)"},
        {-14, "Misaligned vbase offset."},
    };
    const byte contents[8] = {};
    for (const auto& [position, error] : cases) {
        try {
            baseclass_offset(with_virtual_base_at(position), 0, contents, 0, 0x1000, nullptr);
            ADD_FAILURE() << position << " was accepted";
        } catch (const error_exception& failure) {
            EXPECT_EQ(failure.message, error) << position;
        }
    }
}

TEST_F(current_abi, a_pointer_to_a_method_that_the_class_lacks)
{
    EXPECT_EQ(method_pointer(0, 0), "NULL");
    EXPECT_EQ(method_pointer(5, 0), "&virtual table offset 4");
    EXPECT_EQ(method_pointer(5, 8), "&virtual table offset 4, this adjustment 8");
    EXPECT_TRUE(method_pointer(0x1000, -8).ends_with(") 0x1000, this adjustment -8"));
}

} // namespace
} // namespace kiv
