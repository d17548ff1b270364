// The printable names of DWARF codes.
#include "utility/dwarf_constants.h"

namespace kiv {

#define NAME_OF_CODE(name, code)                                                                                       \
    case code: return #name;

const char* dwarf_tag_name(std::uint32_t tag)
{
    switch (tag) {
#define DWARF_TAG NAME_OF_CODE
#include "utility/dwarf_codes.def"
    default: return nullptr;
    }
}

const char* dwarf_form_name(std::uint32_t form)
{
    switch (form) {
#define DWARF_FORM NAME_OF_CODE
#include "utility/dwarf_codes.def"
    default: return nullptr;
    }
}

const char* dwarf_attribute_name(std::uint32_t attribute)
{
    switch (attribute) {
#define DWARF_ATTRIBUTE NAME_OF_CODE
#include "utility/dwarf_codes.def"
    default: return nullptr;
    }
}

const char* dwarf_op_name(std::uint32_t op)
{
    switch (op) {
#define DWARF_OP(name, code, ...) NAME_OF_CODE(name, code)
#include "utility/dwarf_codes.def"
    default: return nullptr;
    }
}

const char* dwarf_type_encoding_name(std::uint32_t encoding)
{
    switch (encoding) {
#define DWARF_ENCODING NAME_OF_CODE
#include "utility/dwarf_codes.def"
    default: return nullptr;
    }
}

const char* dwarf_cfa_name(std::uint32_t instruction)
{
    switch (instruction) {
#define DWARF_CFA NAME_OF_CODE
#include "utility/dwarf_codes.def"
    default: return nullptr;
    }
}

} // namespace kiv
