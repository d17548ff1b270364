// The stabs definition parser on strings that the test program's compiler does not write.
#include "support/debugger.h"
#include "symread/stabs_reading.h"
#include "symtab/builder.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"
#include "value/type_lookup.h"

#include <cstring>
#include <memory>

namespace kiv {
namespace {

TEST(stabs_numbers, are_read_in_the_target_s_32_bits)
{
    // A width of 0 sets no limit. In the expected bits, 0 means that the value is good, a positive
    // number is the width of a number too large to return, and -1 means that the text is no valid
    // number. In the last two cases the value is 0.
    struct row {
        const char* text;
        char end;
        int width;
        longest value;
        int bits;
    };
    const row rows[] = {
        {"123;", ';', 0, 123, 0},
        {"-2147483648;", ';', 0, -2147483648LL, 0},
        {"0777;", ';', 0, 0777, 0},
        {"037777777777;", ';', 0, 0, 32},             // too large: only its width is told
        {"01777777777777777777777;", ';', 0, 0, 64},  // likewise for 64 bits
        {"0377;", ';', 8, -1, 0},                     // the top bit of an 8-bit octal is its sign
        {"01777;", ';', 8, 0, -1},                    // wider than the width
        {"4294967295;", ';', 0, 0, 32},               // an unsigned 4-byte bound
        {"99999999999;", ';', 0, 0, -1},
        {"12x", ';', 0, 0, -1},
    };
    for (const row& r : rows) {
        // The parser moves the pointer it is given, so it gets a copy and the row keeps its text
        // for the failure messages.
        const char* text = r.text;
        // No row expects 99, so a call that failed to set the width would show.
        int bits = 99;
        longest value = stabs_read_number(&text, r.end, &bits, r.width);
        EXPECT_EQ(bits, r.bits) << r.text;
        EXPECT_EQ(value, r.value) << r.text;
    }
}

// Gives each test an object file with an open symtab and two types to build on: 1 is int and 2 is
// char, both in file number 0. Strings in the tests refer to them by these numbers, so new types
// have to use other ones.
class stabs_definitions : public debugger_test {
protected:
    // The order matters: types and symbols need an object file, its reader data, an open symtab
    // and a started stabs file before the first definition is parsed. TearDown ends the stabs file
    // while the builder still exists.
    void SetUp() override
    {
        debugger_test::SetUp();
        file = allocate_objfile(symfile_ruk_open(KIV_TEST_PROGRAMS "/indirect.clang-O0"), objfile_reordered);
        dbx_make_reader(file);
        builder = std::make_unique<symtab_builder>(file);
        builder->start_symtab("made.c", "", 0x1000);
        stabs_start_file();
        define("int:t1=r1;-2147483648;2147483647;");
        define("char:t2=r2;0;127;");
    }

    void TearDown() override
    {
        stabs_end_file();
        builder.reset();
    }

    // The result is null when the string defines a type without naming a symbol, so callers that
    // expect a symbol check it before use.
    symbol* define(const char* text, int stab_type = N_LSYM)
    {
        return stabs_define_symbol(0, text, 0, stab_type, file);
    }

    // The slot is read afresh at each call. Comparing the results from before and after a
    // definition therefore tells whether the type object was replaced or filled in place.
    type* number(int n) { return *stabs_type_slot(0, n, file); }

    objfile* file = nullptr;
    std::unique_ptr<symtab_builder> builder;
};

TEST_F(stabs_definitions, ranges_stand_for_the_scalar_types)
{
    struct row {
        const char* text;
        type_code code;
        std::uint32_t length;
        bool is_unsigned;
    };
    // A range over its own number makes a new scalar, sized by its bounds: 0 to 65535 needs 2
    // bytes, and 0 to -1 stands for the full unsigned int. A positive lower bound with an upper
    // bound of 0 gives a floating type of that many bytes: 4;0 over int is a 4-byte float, while
    // 8;0 over itself is a complex number of two 8-byte parts. Bounds such as 2 and 10 over int
    // remain a true subrange, unsigned because nothing in it is negative.
    const row rows[] = {
        {"u:t10=r10;0;-1;", TYPE_CODE_INT, 4, true},
        {"sc:t11=r11;-128;127;", TYPE_CODE_INT, 1, false},
        {"f:t12=r1;4;0;", TYPE_CODE_FLT, 4, false},
        {"c:t13=r13;8;0;", TYPE_CODE_COMPLEX, 16, false},
        {"ull:t14=r14;0;01777777777777777777777;", TYPE_CODE_INT, 8, true},
        {"ll:t15=r15;01000000000000000000000;0777777777777777777777;", TYPE_CODE_INT, 8, false},
        {"ui:t16=r16;0;4294967295;", TYPE_CODE_INT, 4, true},
        {"us:t17=r17;0;65535;", TYPE_CODE_INT, 2, true},
        {"sub:t18=r1;2;10;", TYPE_CODE_RANGE, 4, true},
        {"v:t19=r19;0;0;", TYPE_CODE_VOID, 1, false},
        {"b:t20=@s8;-16;", TYPE_CODE_BOOL, 1, true}, // a built-in of its own size
    };
    for (const row& r : rows) {
        symbol* sym = define(r.text);
        ASSERT_TRUE(sym) << r.text;
        EXPECT_EQ(sym->type->code(), r.code) << r.text;
        EXPECT_EQ(sym->type->length, r.length) << r.text;
        EXPECT_EQ(sym->type->is_unsigned(), r.is_unsigned) << r.text;
        EXPECT_STREQ(sym->type->name(), sym->name) << r.text; // a nameless type takes the typedef's name
    }
    // A range from 0 to 127 leaves open whether the character is signed, so the type is marked as
    // having no stated sign.
    EXPECT_EQ(number(2)->has(TYPE_FLAG_NOSIGN), true); // the C char
}

TEST_F(stabs_definitions, a_nameless_definition_defines_its_type_alone)
{
    EXPECT_EQ(define(":t30=*2"), nullptr);
    EXPECT_EQ(number(30)->code(), TYPE_CODE_PTR);
    EXPECT_EQ(number(30)->target_type(), number(2));
    // A name made of a single space counts as no name.
    EXPECT_EQ(define(" :T31=s4a:1,0,32;;"), nullptr);
    EXPECT_EQ(number(31)->code(), TYPE_CODE_STRUCT);
    // A type that is defined as its own number is how stabs writes void.
    EXPECT_EQ(define("self:t32=32")->type->code(), TYPE_CODE_VOID);
}

TEST_F(stabs_definitions, a_type_used_before_its_definition_is_filled_in_place)
{
    symbol* pointer = define("p:t40=*41");
    // The reference from type 40 has put a placeholder into slot 41.
    type* early = number(41);
    EXPECT_EQ(early->code(), TYPE_CODE_UNDEF);
    define("node:T41=s8next:40,0,32;value:1,32,32;;");
    // The struct must be written into the placeholder itself, or the pointer made earlier would
    // keep pointing at an undefined type.
    EXPECT_EQ(number(41), early);
    EXPECT_EQ(pointer->type->target_type(), early);
    EXPECT_EQ(early->code(), TYPE_CODE_STRUCT);
    EXPECT_EQ(early->nfields(), 2);
    EXPECT_EQ(early->fields()[0].type, pointer->type);

    // A type made of itself has no end, and becomes the error type.
    EXPECT_EQ(define("loop:t42=*42")->type->target_type()->code(), TYPE_CODE_ERROR);
    EXPECT_EQ(define("cycle:t43=f43")->type->target_type()->code(), TYPE_CODE_ERROR);
}

TEST_F(stabs_definitions, constants_of_each_kind)
{
    define("colour:T50=ered:0,green:5,;");
    // The constant names its enumeration by number and then gives the value, here 5 in type 50.
    symbol* green = define("g:c=e50,5");
    EXPECT_EQ(green->aclass, LOC_CONST);
    EXPECT_EQ(green->type, number(50));
    EXPECT_EQ(green->constant, 5);
    EXPECT_EQ(number(50)->nfields(), 2);
    EXPECT_STREQ(number(50)->fields()[1].name, "green");

    // After C++ has read the literal, the stab holds a backslash before the inner quote. It keeps
    // that quote from ending the string and is dropped from the stored bytes.
    symbol* text = define("s:c=s'it\\'s'");
    ASSERT_EQ(text->aclass, LOC_CONST_BYTES);
    EXPECT_STREQ(reinterpret_cast<const char*>(text->constant_bytes), "it's");
    EXPECT_EQ(text->type->code(), TYPE_CODE_ARRAY);

    symbol* real = define("r:c=r2.5");
    ASSERT_EQ(real->aclass, LOC_CONST_BYTES);
    // 2.5 is 1.25 times 2, so the biased exponent is 1024 and the double starts with 0x4004. The
    // bytes are in the target's order, whatever the host's is.
    const byte big_endian_two_and_a_half[] = {0x40, 0x04, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(real->constant_bytes, big_endian_two_and_a_half, 8), 0);

    EXPECT_EQ(define("i:c=i-12")->constant, -12);
    // A string without its closing quote and a constant without any value still produce a symbol,
    // but one of the error type.
    EXPECT_EQ(define("bad:c=s'open")->type->code(), TYPE_CODE_ERROR);
    EXPECT_EQ(define("none:c")->type->code(), TYPE_CODE_ERROR);
}

TEST_F(stabs_definitions, members_are_bit_fields_only_when_narrower_than_their_type)
{
    // Each member gives its type, bit position and bit size. "whole" has 32 bits at 32, the full
    // width of int on a byte boundary, so it is an ordinary member with bit size 0. "three" is
    // narrower than int. "gone" has no bits at all and is ignored. "odd" is as wide as int but
    // starts at bit 4, so it must keep its bit size to be read correctly.
    type* t = define("bits:T60=s12whole:1,32,32;three:1,64,3;gone:1,0,0;odd:1,4,32;;")->type;
    ASSERT_EQ(t->nfields(), 4);
    EXPECT_EQ(t->fields()[0].bitsize, 0u);
    EXPECT_EQ(t->fields()[0].bitpos(), 32);
    EXPECT_EQ(t->fields()[1].bitsize, 3u);
    EXPECT_TRUE(t->field_is_ignored(2));
    EXPECT_EQ(t->fields()[3].bitsize, 32u); // not on a byte boundary

    // A second body leaves the first alone.
    define("bits:T60=s4other:1,0,32;;");
    // The second body, 4 bytes with one member, would have changed both the field count and the
    // length.
    EXPECT_EQ(t->nfields(), 4);
    EXPECT_EQ(t->length, 12u);
}

TEST_F(stabs_definitions, classes_have_bases_methods_and_a_virtual_table)
{
    command("set cp-abi zelk-v3"); // which knows destructors by their linkage names
    define("base:Tt70=s4b:1,0,32;;");
    // After the size of 12 comes one base class, public and not virtual, at offset 0 with type 70.
    // Then come the table pointer at bit 32 and the private member d at bit 64. Each method gives
    // its type, its linkage name and three characters: 1 for protected or 2 for public, B for
    // const or A for plain, and * for virtual or a full stop for an ordinary method. The closing
    // ~%71 says that the table pointer belongs to this class itself.
    type* t = define("derived:Tt71=s12!1,020,70;_vptr.derived:72=*1,32,32;d:/01,64,32;"
                     "derived::73=##1;:_ZN7derivedC1Ev;2A.74=##1;:_ZN7derivedD1Ev;2A.;"
                     "size::75=#71,1,76=*71,77=77;:_ZN7derived4sizeEv;1B*0;71;;"
                     "__pl::78=#71,71,76,71;:__pl__7derivedG7derived;2A.;~%71;")
                  ->type;
    ASSERT_EQ(t->code(), TYPE_CODE_STRUCT);
    EXPECT_EQ(t->n_baseclasses(), 1);
    EXPECT_STREQ(t->fields()[0].name, "base");
    // The base class takes up field 0, so the table pointer is field 1 and d is field 2.
    EXPECT_TRUE(t->field_is_private(2));
    EXPECT_EQ(t->main_type->vptr_fieldno, 1);

    // The destructor is taken out of the group of the constructors.
    ASSERT_EQ(t->method_groups().size(), 4u);
    EXPECT_STREQ(t->method_groups()[0].name, "~derived");
    EXPECT_STREQ(t->method_groups()[1].name, "derived");
    const fn_field& size = t->method_groups()[2].overloads[0];
    EXPECT_TRUE(size.is_virtual());
    EXPECT_TRUE(size.is_protected);
    EXPECT_TRUE(size.is_const);
    EXPECT_EQ(size.type->code(), TYPE_CODE_METHOD);
    EXPECT_STREQ(t->method_groups()[3].name, "operator+"); // spelled out from the old style
}

TEST_F(stabs_definitions, symbols_take_their_class_from_the_descriptor)
{
    struct row {
        const char* text;
        address_class aclass;
        bool is_argument;
    };
    // "local:1" has no descriptor letter: a digit straight after the colon begins the type and
    // means a local variable. Q is a letter the parser does not know, and it still yields a
    // symbol, a constant of the error type.
    const row rows[] = {
        {"local:1", LOC_LOCAL, false},  {"arg:p1", LOC_ARG, true},         {"reg:r1", LOC_REGISTER, false},
        {"regarg:R1", LOC_REGISTER, true}, {"ref:v1", LOC_REF_ARG, true},  {"stat:S1", LOC_STATIC, false},
        {"glob:G1", LOC_STATIC, false}, {"fn:F1", LOC_BLOCK, false},       {"odd:Q1", LOC_CONST, false},
    };
    for (const row& r : rows) {
        symbol* sym = define(r.text);
        ASSERT_TRUE(sym) << r.text;
        EXPECT_EQ(sym->aclass, r.aclass) << r.text;
        EXPECT_EQ(sym->is_argument, r.is_argument) << r.text;
    }
    // A global's address comes from the minimal symbols later: it stays unresolved when there is none.
    symbol* lost = define("no_such_global:G1");
    // Until this call the global counts as LOC_STATIC, as the row for "glob" shows. Binding looks
    // for its minimal symbol and marks it unresolved when the search fails.
    stabs_bind_file_globals(file);
    EXPECT_EQ(lost->aclass, LOC_UNRESOLVED);
    EXPECT_EQ(define("x:Q1")->type->code(), TYPE_CODE_ERROR);
}

} // namespace
} // namespace kiv
