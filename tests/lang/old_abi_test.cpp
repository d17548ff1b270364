// The old C++ ABI, on types made by hand: no compiler of today lays classes out like this.
#include "support/debugger.h"

#include "arch/kivarch.h"
#include "lang/cxx/abi.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/type_builders.h"

namespace kiv {
namespace {

class old_abi : public debugger_test {
protected:
    static constexpr core_addr address = 0x1000;

    // struct Top { int t; };  struct Left : virtual Top { int l; };  struct Holder { int before; Left inner; };
    void SetUp() override
    {
        debugger_test::SetUp();
        type* integer = arch_builtin_types(target_kivarch).builtin_int;
        type* top = arch_composite_type(target_kivarch, "Top", TYPE_CODE_STRUCT);
        append_composite_type_field(top, "t", integer);

        left = arch_composite_type(target_kivarch, "Left", TYPE_CODE_STRUCT);
        append_composite_type_field_raw(left, "Top", top);
        append_composite_type_field_raw(left, "_vb$Top", lookup_pointer_type(top));
        append_composite_type_field_raw(left, "l", integer).set_bitpos(32);
        left->length = 12;
        cplus_struct& parts = allocate_cplus_struct_type(left);
        parts.n_baseclasses = 1;
        set_field_bit(left, parts.virtual_field_bits, 0);

        type* holder = arch_composite_type(target_kivarch, "Holder", TYPE_CODE_STRUCT);
        append_composite_type_field(holder, "before", integer);
        append_composite_type_field(holder, "inner", left);
        const byte bytes[] = {0, 0, 0, 1, 0, 0, 0x10, 0x0c, 0, 0, 0, 2, 0, 0, 0, 3};
        object = value_from_contents_and_address(holder, bytes, address);
    }

    type* left;
    value* object;
};

TEST_F(old_abi, finds_the_virtual_base_of_a_nested_object)
{
    EXPECT_EQ(baseclass_offset(left, 0, value_contents(object), 4, address, object), 8);
}

TEST_F(old_abi, a_base_whose_pointer_is_missing_is_unavailable)
{
    mark_value_bytes_unavailable(object, 4, 4);
    mem_file text;
    value_print(object, text, get_user_print_options());
    EXPECT_EQ(text.text(), "{before = 1, inner = {<Top> = <unavailable>, _vb$Top = <unavailable>, l = 2}}");
}

TEST_F(old_abi, recognises_its_names)
{
    EXPECT_TRUE(is_constructor_name("__3Foo") && is_constructor_name("__ct__3Foo"));
    EXPECT_TRUE(is_destructor_name("_$_3Foo") && is_destructor_name("__dt__3Foo"));
    EXPECT_TRUE(is_vtable_name("_vt$Foo") && is_vtable_name("__vt_Foo"));
    EXPECT_FALSE(is_vtable_name("_vtFoo") || is_constructor_name("__nw__3Foo") || is_destructor_name("_$3Foo"));
}

} // namespace
} // namespace kiv
