// Object attributes: tagged facts that an object records about itself, such as how it passes floating-point values.
#pragma once

#include "ruk/elf/constants.h"
#include "ruk/types.h"

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kiv {

struct ruk_elf_obj_attr {
    enum : unsigned { has_integer = 1, has_string = 2, no_default = 4 };

    unsigned type = 0;
    uint32_t integer = 0;
    std::optional<std::string> string;
};

// A file has one value for each known tag, but may repeat the others.
constexpr uint32_t ruk_elf_known_attribute_count = 71;

using ruk_elf_vendor_attributes = std::multimap<uint32_t, ruk_elf_obj_attr>;
using ruk_elf_attributes = std::array<ruk_elf_vendor_attributes, 2>; // by vendor

// A known tag has one slot, which these set; each tag above the known ones is added again.
void ruk_elf_add_obj_attr_int(ruk_file* file, ruk_elf_attr_vendor vendor, uint32_t tag, uint32_t value);
void ruk_elf_add_obj_attr_string(ruk_file* file, ruk_elf_attr_vendor vendor, uint32_t tag, std::string_view string);
void ruk_elf_add_obj_attr_int_string(ruk_file* file, ruk_elf_attr_vendor vendor, uint32_t tag, uint32_t value,
                                     std::string_view string);

// Keeps whatever it could read of a damaged section.
void ruk_elf_parse_attributes(ruk_file* file, std::span<const byte> section);
// The size of the section to write; 0 when there is nothing to say.
uint32_t ruk_elf_obj_attr_size(const ruk_file* file);
// Fills CONTENTS, which has that size.
void ruk_elf_set_obj_attr_contents(const ruk_file* file, std::span<byte> contents);
std::vector<byte> ruk_elf_obj_attr_contents(const ruk_file* file);

// An input's attributes become the output's. A known tag without a string leaves the output's string as it was.
void ruk_elf_copy_obj_attributes(const ruk_file* input, ruk_file* output);
// Checks the compatibility tag, which all vendors share.
bool ruk_elf_merge_object_attributes(const ruk_file* input, const ruk_file* output);
// The processor's attributes of which its back end knows nothing: each is put to the back end of the file that has
// it, and the output keeps only those on which both files agree. False when a back end objects.
bool ruk_elf_merge_unknown_attribute(const ruk_file* input, ruk_file* output, uint32_t tag);
bool ruk_elf_merge_unknown_attribute_list(const ruk_file* input, ruk_file* output);
} // namespace kiv
