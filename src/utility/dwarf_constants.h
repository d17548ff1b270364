// The numeric codes of the DWARF format, and their printable names.
#pragma once

#include <cstdint>

namespace kiv {

enum dwarf_tag : std::uint32_t {
#define DWARF_TAG(name, code) name = code,
#include "utility/dwarf_codes.def"
    DW_TAG_atomic_type = 0x47, // from DWARF 5: understood, but it has no printable name
};

enum dwarf_form : std::uint32_t {
#define DWARF_FORM(name, code) name = code,
#include "utility/dwarf_codes.def"
};

enum dwarf_attribute : std::uint32_t {
#define DWARF_ATTRIBUTE(name, code) name = code,
#include "utility/dwarf_codes.def"
    // From DWARF 5, and written by compilers into earlier versions too: understood, but without printable names.
    DW_AT_reference = 0x77,        // a method qualified "&"
    DW_AT_rvalue_reference = 0x78, // a method qualified "&&"
};

enum dwarf_op : std::uint8_t {
#define DWARF_OP(name, code, ...) name = code,
#include "utility/dwarf_codes.def"
};

enum dwarf_type_encoding : std::uint8_t {
#define DWARF_ENCODING(name, code) name = code,
#include "utility/dwarf_codes.def"
};

enum dwarf_cfa : std::uint8_t {
#define DWARF_CFA(name, code) name = code,
#include "utility/dwarf_codes.def"
};

// Each gives the identifier of a code, or null for a code that has none.
const char* dwarf_tag_name(std::uint32_t tag);
const char* dwarf_form_name(std::uint32_t form);
const char* dwarf_attribute_name(std::uint32_t attribute);
const char* dwarf_op_name(std::uint32_t op);
const char* dwarf_type_encoding_name(std::uint32_t encoding);
const char* dwarf_cfa_name(std::uint32_t instruction);

enum dwarf_language : std::uint16_t {
    DW_LANG_C89 = 0x01,
    DW_LANG_C = 0x02,
    DW_LANG_Ada83 = 0x03,
    DW_LANG_C_plus_plus = 0x04,
    DW_LANG_Fortran77 = 0x07,
    DW_LANG_Fortran90 = 0x08,
    DW_LANG_Pascal83 = 0x09,
    DW_LANG_Modula2 = 0x0a,
    DW_LANG_Java = 0x0b,
    DW_LANG_C99 = 0x0c,
    DW_LANG_Ada95 = 0x0d,
    DW_LANG_Fortran95 = 0x0e,
    DW_LANG_ObjC = 0x10,
    DW_LANG_D = 0x13,
    DW_LANG_Go = 0x16,
    DW_LANG_C_plus_plus_03 = 0x19,
    DW_LANG_C_plus_plus_11 = 0x1a,
    DW_LANG_C11 = 0x1d,
    DW_LANG_C_plus_plus_14 = 0x21,
    DW_LANG_Mips_Assembler = 0x8001,
};

enum dwarf_calling_convention : std::uint8_t {
    DW_CC_normal = 0x01,
    DW_CC_program = 0x02,
    DW_CC_nocall = 0x03,
    DW_CC_KIV_IBM_OpenCL = 0xff, // our own mark for functions compiled by IBM's OpenCL compiler
};

enum dwarf_inlining : std::uint8_t {
    DW_INL_not_inlined = 0,
    DW_INL_inlined = 1,
    DW_INL_declared_not_inlined = 2,
    DW_INL_declared_inlined = 3,
};

enum dwarf_array_ordering : std::uint8_t { DW_ORD_row_major = 0, DW_ORD_col_major = 1 };

enum dwarf_accessibility : std::uint8_t { DW_ACCESS_public = 1, DW_ACCESS_protected = 2, DW_ACCESS_private = 3 };

enum dwarf_virtuality : std::uint8_t {
    DW_VIRTUALITY_none = 0,
    DW_VIRTUALITY_virtual = 1,
    DW_VIRTUALITY_pure_virtual = 2,
};

enum dwarf_line_opcode : std::uint8_t {
    DW_LNS_extended_op = 0,
    DW_LNS_copy = 1,
    DW_LNS_advance_pc = 2,
    DW_LNS_advance_line = 3,
    DW_LNS_set_file = 4,
    DW_LNS_set_column = 5,
    DW_LNS_negate_stmt = 6,
    DW_LNS_set_basic_block = 7,
    DW_LNS_const_add_pc = 8,
    DW_LNS_fixed_advance_pc = 9,
};

enum dwarf_line_extended_opcode : std::uint8_t {
    DW_LNE_end_sequence = 1,
    DW_LNE_set_address = 2,
    DW_LNE_define_file = 3,
    DW_LNE_set_discriminator = 4,
};

// The record codes of .debug_macinfo and .debug_macro, which agree where both have a record.
enum dwarf_macro_code : std::uint8_t {
    DW_MACRO_end = 0,
    DW_MACRO_GNU_define = 1,
    DW_MACRO_GNU_undef = 2,
    DW_MACRO_GNU_start_file = 3,
    DW_MACRO_GNU_end_file = 4,
    DW_MACRO_GNU_define_indirect = 5,
    DW_MACRO_GNU_undef_indirect = 6,
    DW_MACRO_GNU_transparent_include = 7,
    DW_MACINFO_vendor_ext = 0xff,
};

// The kinds of entry in the location lists of split units.
enum dwarf_split_location_entry : std::uint8_t {
    DW_LLE_GNU_end_of_list = 0,
    DW_LLE_GNU_base_address = 1,
    DW_LLE_GNU_start_end = 2,
    DW_LLE_GNU_start_length = 3,
};

// Pointer encodings of call-frame sections: a format in the low four bits, a base in the next three.
enum dwarf_pointer_encoding : std::uint8_t {
    DW_EH_PE_absptr = 0x00,
    DW_EH_PE_uleb128 = 0x01,
    DW_EH_PE_udata2 = 0x02,
    DW_EH_PE_udata4 = 0x03,
    DW_EH_PE_udata8 = 0x04,
    DW_EH_PE_signed = 0x08,
    DW_EH_PE_sleb128 = 0x09,
    DW_EH_PE_sdata2 = 0x0a,
    DW_EH_PE_sdata4 = 0x0b,
    DW_EH_PE_sdata8 = 0x0c,
    DW_EH_PE_pcrel = 0x10,
    DW_EH_PE_textrel = 0x20,
    DW_EH_PE_datarel = 0x30,
    DW_EH_PE_funcrel = 0x40,
    DW_EH_PE_aligned = 0x50,
    DW_EH_PE_indirect = 0x80,
    DW_EH_PE_omit = 0xff,
};

} // namespace kiv
