// The ready-made types of architectures and object files.

#include "value/builtin_types.h"

#include "arch/kivarch.h"
#include "common/data_key.h"
#include "symtab/objfile.h"
#include "value/type_builders.h"

namespace kiv {

namespace {

const data_key<kivarch, builtin_type_set> arch_types_key;
const data_key<objfile, objfile_type_set> objfile_types_key;

builtin_type_set make_builtin_type_set(kivarch* arch)
{
    auto signed_type = [arch](int bits, std::string_view name) { return arch_integer_type(arch, bits, false, name); };
    auto unsigned_type = [arch](int bits, std::string_view name) { return arch_integer_type(arch, bits, true, name); };

    builtin_type_set set{};
    set.builtin_void = arch_type(arch, TYPE_CODE_VOID, 1, "void");
    set.builtin_char = arch_integer_type(arch, 8, !kivarch_char_signed(arch), "char");
    set.builtin_signed_char = signed_type(8, "signed char");
    set.builtin_unsigned_char = unsigned_type(8, "unsigned char");
    set.builtin_short = signed_type(kivarch_short_bit(arch), "short");
    set.builtin_unsigned_short = unsigned_type(kivarch_short_bit(arch), "unsigned short");
    set.builtin_int = signed_type(kivarch_int_bit(arch), "int");
    set.builtin_unsigned_int = unsigned_type(kivarch_int_bit(arch), "unsigned int");
    set.builtin_long = signed_type(kivarch_long_bit(arch), "long");
    set.builtin_unsigned_long = unsigned_type(kivarch_long_bit(arch), "unsigned long");
    set.builtin_long_long = signed_type(kivarch_long_long_bit(arch), "long long");
    set.builtin_unsigned_long_long = unsigned_type(kivarch_long_long_bit(arch), "unsigned long long");

    set.builtin_float = arch_float_type(arch, kivarch_float_bit(arch), "float", kivarch_float_format(arch));
    set.builtin_double = arch_float_type(arch, kivarch_double_bit(arch), "double", kivarch_double_format(arch));
    set.builtin_long_double =
        arch_float_type(arch, kivarch_long_double_bit(arch), "long double", kivarch_long_double_format(arch));
    set.builtin_complex = arch_complex_type(arch, "complex", set.builtin_float);
    set.builtin_double_complex = arch_complex_type(arch, "double complex", set.builtin_double);
    set.builtin_string = arch_type(arch, TYPE_CODE_STRING, 1, "string");
    set.builtin_bool = arch_type(arch, TYPE_CODE_BOOL, 1, "bool");
    set.builtin_decimal32 = arch_type(arch, TYPE_CODE_DECFLOAT, 4, "_Decimal32");
    set.builtin_decimal64 = arch_type(arch, TYPE_CODE_DECFLOAT, 8, "_Decimal64");
    set.builtin_decimal128 = arch_type(arch, TYPE_CODE_DECFLOAT, 16, "_Decimal128");
    set.builtin_true_char = arch_character_type(arch, 8, false, "true character");
    set.builtin_true_unsigned_char = arch_character_type(arch, 8, true, "true character");

    set.builtin_int0 = signed_type(0, "int0_t");
    set.builtin_int8 = signed_type(8, "int8_t");
    set.builtin_uint8 = unsigned_type(8, "uint8_t");
    set.builtin_int16 = signed_type(16, "int16_t");
    set.builtin_uint16 = unsigned_type(16, "uint16_t");
    set.builtin_int32 = signed_type(32, "int32_t");
    set.builtin_uint32 = unsigned_type(32, "uint32_t");
    set.builtin_int64 = signed_type(64, "int64_t");
    set.builtin_uint64 = unsigned_type(64, "uint64_t");
    set.builtin_int128 = signed_type(128, "int128_t");
    set.builtin_uint128 = unsigned_type(128, "uint128_t");
    set.builtin_int8->instance_flags |= TYPE_NOTTEXT;
    set.builtin_uint8->instance_flags |= TYPE_NOTTEXT;
    set.builtin_char16 = signed_type(16, "char16_t");
    set.builtin_char32 = signed_type(32, "char32_t");

    set.builtin_data_pointer = lookup_pointer_type(set.builtin_void);
    set.builtin_function_pointer = lookup_pointer_type(lookup_function_type(set.builtin_void));
    set.builtin_function_returning_function_pointer = lookup_function_type(set.builtin_function_pointer);
    set.builtin_internal_function = arch_type(arch, TYPE_CODE_INTERNAL_FUNCTION, 0, "<internal function>");
    return set;
}

objfile_type_set make_objfile_type_set(objfile* file)
{
    kivarch* arch = objfile_arch(file);
    auto integer = [file](int bits, std::string_view name, unsigned flags = 0) {
        return init_type(TYPE_CODE_INT, bits / 8, flags, name, file);
    };
    auto floating = [file](int bits, std::string_view name, const floatformat_pair* formats) {
        type* t = init_type(TYPE_CODE_FLT, bits / 8, 0, name, file);
        t->main_type->type_specific = formats;
        return t;
    };
    auto derived = [file](type_code code, int length, std::string_view name, type* target, unsigned flags = 0) {
        type* t = init_type(code, length, flags, name, file);
        t->main_type->target_type = target;
        return t;
    };

    objfile_type_set set{};
    set.objfile_void = init_type(TYPE_CODE_VOID, 1, 0, "void", file);
    set.objfile_char = integer(8, "char", kivarch_char_signed(arch) ? 0u : TYPE_FLAG_UNSIGNED);
    set.objfile_signed_char = integer(8, "signed char");
    set.objfile_unsigned_char = integer(8, "unsigned char", TYPE_FLAG_UNSIGNED);
    set.objfile_short = integer(kivarch_short_bit(arch), "short");
    set.objfile_unsigned_short = integer(kivarch_short_bit(arch), "unsigned short", TYPE_FLAG_UNSIGNED);
    set.objfile_int = integer(kivarch_int_bit(arch), "int");
    set.objfile_unsigned_int = integer(kivarch_int_bit(arch), "unsigned int", TYPE_FLAG_UNSIGNED);
    set.objfile_long = integer(kivarch_long_bit(arch), "long");
    set.objfile_unsigned_long = integer(kivarch_long_bit(arch), "unsigned long", TYPE_FLAG_UNSIGNED);
    set.objfile_long_long = integer(kivarch_long_long_bit(arch), "long long");
    set.objfile_unsigned_long_long = integer(kivarch_long_long_bit(arch), "unsigned long long", TYPE_FLAG_UNSIGNED);
    set.objfile_float = floating(kivarch_float_bit(arch), "float", kivarch_float_format(arch));
    set.objfile_double = floating(kivarch_double_bit(arch), "double", kivarch_double_format(arch));
    set.objfile_long_double = floating(kivarch_long_double_bit(arch), "long double", kivarch_long_double_format(arch));
    set.objfile_unknown_type = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", file);

    set.nodebug_text_symbol = derived(TYPE_CODE_FUNC, 1, "<text variable, no debug info>", set.objfile_int);
    set.nodebug_text_indirect_function_symbol =
        derived(TYPE_CODE_FUNC, 1, "<text zelk-indirect-function variable, no debug info>", set.nodebug_text_symbol,
                TYPE_FLAG_INDIRECT_FUNCTION);
    set.nodebug_got_plt_symbol = derived(TYPE_CODE_PTR, kivarch_addr_bit(arch) / 8,
                                         "<text from jump slot in .got.plt, no debug info>", set.nodebug_text_symbol);
    set.nodebug_data_symbol = integer(kivarch_int_bit(arch), "<data variable, no debug info>");
    set.nodebug_unknown_symbol = integer(8, "<variable (not text or data), no debug info>");
    set.nodebug_tls_symbol = integer(kivarch_int_bit(arch), "<thread local variable, no debug info>");
    set.objfile_core_addr = integer(kivarch_addr_bit(arch), "__CORE_ADDR", TYPE_FLAG_UNSIGNED);
    return set;
}

} // namespace

const builtin_type_set& arch_builtin_types(kivarch* arch)
{
    if (const builtin_type_set* set = arch_types_key.get(arch))
        return *set;
    return arch_types_key.emplace(arch, make_builtin_type_set(arch));
}

const objfile_type_set& objfile_builtin_types(objfile* file)
{
    if (const objfile_type_set* set = objfile_types_key.get(file))
        return *set;
    return objfile_types_key.emplace(file, make_objfile_type_set(file));
}

} // namespace kiv
