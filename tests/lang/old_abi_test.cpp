// The old C++ ABI, on types made by hand: no compiler of today lays classes out like this.
#include "support/debugger.h"

#include "arch/kivarch.h"
#include "lang/cxx/abi.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "symtab/builder.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/type_builders.h"

namespace kiv {
namespace {

// Builds types, values and symbols by hand in the shape the old ABI gives them, then asks the ABI
// code to read them. The first fixture makes an object with a virtual base reached through a
// pointer stored in the object. The second makes an object file with a symbol for Derived, so that
// the name of a table symbol can lead from a Base value to the type of the whole object. The byte
// arrays are big-endian with four-byte integers and pointers, and the expected offsets depend on
// that.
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
        // The raw form leaves layout to the caller, which is why the position of l and the length
        // are set by hand. The 12 bytes are the base pointer, l and the Top that follows them.
        append_composite_type_field_raw(left, "Top", top);
        append_composite_type_field_raw(left, "_vb$Top", lookup_pointer_type(top));
        append_composite_type_field_raw(left, "l", integer).set_bitpos(32);
        left->length = 12;
        cplus_struct& parts = allocate_cplus_struct_type(left);
        // This makes the first field, Top, a base class instead of a member; the bit set next
        // marks that base as virtual.
        parts.n_baseclasses = 1;
        set_field_bit(left, parts.virtual_field_bits, 0);

        type* holder = arch_composite_type(target_kivarch, "Holder", TYPE_CODE_STRUCT);
        append_composite_type_field(holder, "before", integer);
        append_composite_type_field(holder, "inner", left);
        // In order: before = 1, the pointer 0x100c, l = 2, and t = 3 at offset 12, which is where
        // the pointer leads from address 0x1000.
        const byte bytes[] = {0, 0, 0, 1, 0, 0, 0x10, 0x0c, 0, 0, 0, 2, 0, 0, 0, 3};
        object = value_from_contents_and_address(holder, bytes, address);
    }

    type* left;
    value* object;
};

TEST_F(old_abi, finds_the_virtual_base_of_a_nested_object)
{
    // Left starts 4 bytes into the object, at 0x1004, and its pointer holds 0x100c, so the base
    // lies 0x100c - 0x1004 = 8 bytes from the start of Left, not of Holder.
    EXPECT_EQ(baseclass_offset(left, 0, value_contents(object), 4, address, object), 8);
}

TEST_F(old_abi, a_base_whose_pointer_is_missing_is_unavailable)
{
    // Bytes 4 to 7 are the base pointer. Without it Top cannot be located, though its own bytes
    // are present, while l at offset 8 still prints.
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
    // Near misses: a missing separator after _vt or _$, and __nw__, which has the shape of __ct__
    // but names another function.
    EXPECT_FALSE(is_vtable_name("_vtFoo") || is_constructor_name("__nw__3Foo") || is_destructor_name("_$3Foo"));
}

// struct Base { void** _vptr$Base; int b; };  struct Derived : Base { int d; };  a Base that lies in a Derived.
class old_abi_tables : public debugger_test {
protected:
    static constexpr core_addr table = 0x200;

    void SetUp() override
    {
        debugger_test::SetUp();
        ruk_file_ptr object = ruk_create("made.o", symfile_ruk_open(KIV_TEST_PROGRAMS "/places.clang-O0").get());
        ruk_section* text = ruk_make_section_with_flags(object.get(), ".text", ruk_section::ALLOC | ruk_section::CODE);
        text->size = 0x1000;
        // Ownership of the object moves into the objfile here, so the section has to be made and
        // sized before this call.
        file = allocate_objfile(kiv_ruk_ref(std::move(object)), objfile_reordered);

        type* integer = arch_builtin_types(target_kivarch).builtin_int;
        base = arch_composite_type(target_kivarch, "Base", TYPE_CODE_STRUCT);
        append_composite_type_field(base, "_vptr$Base",
                                    lookup_pointer_type(arch_builtin_types(target_kivarch).builtin_data_pointer));
        append_composite_type_field(base, "b", integer);
        // Field 0 of Base holds the table pointer, and Base itself is the class that introduces
        // it.
        base->main_type->vptr_fieldno = 0;
        base->main_type->vptr_basetype = base;

        derived = arch_composite_type(target_kivarch, "Derived", TYPE_CODE_STRUCT);
        append_composite_type_field(derived, "Base", base);
        append_composite_type_field(derived, "d", integer);
        allocate_cplus_struct_type(derived).n_baseclasses = 1;

        symtab_builder builder(file);
        builder.start_symtab("made.cc", "", 0);
        // The symbol lives in the objfile's own storage. Derived is the one class given a symbol,
        // so it is the one that a table name can be resolved to.
        symbol* tag = file->objfile_obstack.make<symbol>();
        tag->language = language_number::cplus;
        symbol_set_names(tag, "Derived", true, file);
        tag->domain = STRUCT_DOMAIN;
        tag->aclass = LOC_TYPEDEF;
        tag->type = derived;
        add_symbol_to_list(tag, builder.global_symbols);
        builder.end_symtab(0x1000, 0);
    }

    // What the ABI makes of a Base whose table pointer points at a symbol of that name.
    runtime_type_info real_type(std::string_view table_name)
    {
        minimal_symbol_collection collection(file);
        collection.record_minimal_symbol_full(table_name, true, table, minsym_data, 0, nullptr);
        // The recorded symbol can be found by address only once it is installed, so this comes
        // before the value is examined.
        collection.install_minimal_symbols();
        // The first four bytes spell 0x00000200, the address of the symbol just recorded; the last
        // four are b = 1. As table is a constant, its parts may be narrowed to bytes inside the
        // braces.
        const byte bytes[] = {0, 0, table >> 8, table & 0xff, 0, 0, 0, 1};
        return cp_abi_rtti_type(value_from_contents_and_address(base, bytes, 0x1000));
    }

    objfile* file = nullptr;
    type* base = nullptr;
    type* derived = nullptr;
};

TEST_F(old_abi_tables, the_table_names_the_class_of_the_object)
{
    // The value is typed as Base, so Derived can come only from the symbol's name, where 7 is the
    // length of the class name.
    const runtime_type_info real = real_type("_vt$7Derived");
    EXPECT_EQ(real.type, derived);
    EXPECT_TRUE(real.full);
}

TEST_F(old_abi_tables, a_symbol_of_the_class_that_is_no_table_gives_none)
{
    EXPECT_EQ(real_type("__ti7Derived").type, nullptr);
}

TEST_F(old_abi_tables, a_table_of_an_unknown_class_gives_none)
{
    EXPECT_EQ(real_type("_vt$4Else").type, nullptr);
    // The warning appears during the call above, so the output is looked at after it.
    EXPECT_TRUE(printed().ends_with("warning: RTTI symbol not found for class 'Else'\n"));
}

} // namespace
} // namespace kiv
