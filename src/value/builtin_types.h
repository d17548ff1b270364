// The ready-made types of an architecture and of an object file. Each set is made on first use.
#pragma once

namespace kiv {

struct kivarch;
struct objfile;
struct type;

// For literals, registers, addresses and whatever else no debug information describes.
struct builtin_type_set {
    type* builtin_void;
    type* builtin_char;
    type* builtin_short;
    type* builtin_int;
    type* builtin_long;
    type* builtin_signed_char;
    type* builtin_unsigned_char;
    type* builtin_unsigned_short;
    type* builtin_unsigned_int;
    type* builtin_unsigned_long;
    type* builtin_float;
    type* builtin_double;
    type* builtin_long_double;
    type* builtin_complex;
    type* builtin_double_complex;
    type* builtin_string;
    type* builtin_bool;
    type* builtin_long_long;
    type* builtin_unsigned_long_long;
    type* builtin_decimal32;
    type* builtin_decimal64;
    type* builtin_decimal128;
    type* builtin_true_char;
    type* builtin_true_unsigned_char;
    type* builtin_int0;
    type* builtin_int8;
    type* builtin_uint8;
    type* builtin_int16;
    type* builtin_uint16;
    type* builtin_int32;
    type* builtin_uint32;
    type* builtin_int64;
    type* builtin_uint64;
    type* builtin_int128;
    type* builtin_uint128;
    type* builtin_char16;
    type* builtin_char32;
    type* builtin_data_pointer;
    type* builtin_function_pointer;
    type* builtin_function_returning_function_pointer;
    type* builtin_internal_function;
};

// For symbols without debug information, and as fallbacks where it is broken.
struct objfile_type_set {
    type* objfile_void;
    type* objfile_char;
    type* objfile_short;
    type* objfile_int;
    type* objfile_long;
    type* objfile_long_long;
    type* objfile_signed_char;
    type* objfile_unsigned_char;
    type* objfile_unsigned_short;
    type* objfile_unsigned_int;
    type* objfile_unsigned_long;
    type* objfile_unsigned_long_long;
    type* objfile_float;
    type* objfile_double;
    type* objfile_long_double;
    type* objfile_core_addr;
    type* objfile_unknown_type;
    type* nodebug_text_symbol;
    type* nodebug_text_indirect_function_symbol;
    type* nodebug_got_plt_symbol;
    type* nodebug_data_symbol;
    type* nodebug_unknown_symbol;
    type* nodebug_tls_symbol;
};

const builtin_type_set& arch_builtin_types(kivarch* arch);
const objfile_type_set& objfile_builtin_types(objfile* file);

} // namespace kiv
