// Relocations: what kinds there are, and the arithmetic that puts their values into section contents.
#pragma once

#include "ruk/types.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

enum ruk_reloc_code : int; // in ruk/reloc_codes.h

enum class ruk_reloc_status { ok, overflow, out_of_range, go_on, not_supported, other, undefined, dangerous };

enum class ruk_overflow_kind { none, bit_field, is_signed, is_unsigned };

enum class ruk_reloc_size {
    negated_word = -2,
    negated_half = -1,
    byte = 0,
    half = 1,
    word = 2,
    nothing = 3,
    double_word = 4,
    quad_word = 8,
};

// The surroundings of a relocation that is being applied.
struct ruk_reloc_context {
    ruk_file* file;
    std::span<byte> data; // the section's contents
    ruk_section* input_section;
    ruk_file* output_file = nullptr; // given only when the output is itself relocatable
    std::string error_message = {};  // explains the status "dangerous"
};

// One kind of relocation.
struct ruk_reloc_howto {
    uint32_t type = 0; // the format's own number
    unsigned right_shift = 0;
    ruk_reloc_size size = ruk_reloc_size::byte;
    unsigned bit_size = 0;
    bool pc_relative = false;
    unsigned bit_position = 0;
    ruk_overflow_kind overflow = ruk_overflow_kind::none;
    // Runs first; any answer but go_on is final.
    ruk_reloc_status (*special_function)(ruk_reloc_entry& entry, ruk_reloc_context& context) = nullptr;
    const char* name = nullptr;
    bool partial_in_place = false; // a relocatable link leaves the addend in the contents
    uint32_t source_mask = 0;      // the bits of the field that hold an addend
    uint32_t destination_mask = 0; // the bits of the field that are replaced
    bool pc_relative_offset = false;
};

struct ruk_reloc_entry {
    ruk_symbol* symbol = nullptr; // the absolute section's own when the relocation names none
    ruk_vma address = 0;
    ruk_vma addend = 0;
    const ruk_reloc_howto* howto = nullptr;
};

// SYMBOLS is the file's table (or dynamic table). The entries are read once and belong to the file.
std::optional<std::span<ruk_reloc_entry>> ruk_canonicalize_reloc(ruk_file* file, ruk_section* section,
                                                                 std::span<ruk_symbol* const> symbols);
std::optional<std::vector<ruk_reloc_entry*>> ruk_canonicalize_dynamic_reloc(ruk_file* file,
                                                                            std::span<ruk_symbol* const> symbols);

const ruk_reloc_howto* ruk_reloc_type_lookup(ruk_file* file, ruk_reloc_code code);
const ruk_reloc_howto* ruk_reloc_name_lookup(ruk_file* file, std::string_view name);
const ruk_reloc_howto* ruk_default_reloc_type_lookup(ruk_file* file, ruk_reloc_code code);
const char* ruk_get_reloc_code_name(ruk_reloc_code code); // null for a code that is not in use

// The number of bytes that the kind touches.
unsigned ruk_get_reloc_size(const ruk_reloc_howto& howto);
ruk_reloc_status ruk_check_overflow(ruk_overflow_kind kind, unsigned bit_size, unsigned right_shift,
                                    unsigned address_bits, ruk_vma value);

// What ENTRY comes to in a final link, before it is shifted into its field.
ruk_vma ruk_final_reloc_value(const ruk_reloc_entry& entry, const ruk_section* input_section);

// Applies ENTRY to the contents. With an output file it adjusts the entry for that file; without, the entry is left
// as it is.
ruk_reloc_status ruk_perform_relocation(ruk_reloc_entry& entry, ruk_reloc_context& context);

// The same for the relocations of CONTEXT's file as it is written: the output is the file itself, and DATA holds the
// section's contents from DATA_OFFSET on. A special function sees that same DATA.
ruk_reloc_status ruk_install_relocation(ruk_reloc_entry& entry, ruk_reloc_context& context, ruk_vma data_offset);

// For the back ends' linkers, which work out the value themselves. FIELD starts at the place to change.
ruk_reloc_status ruk_relocate_contents(const ruk_reloc_howto& howto, const ruk_file* file, ruk_vma value,
                                       std::span<byte> field);
ruk_reloc_status ruk_final_link_relocate(const ruk_reloc_howto& howto, const ruk_reloc_context& context,
                                         ruk_vma address, ruk_vma value, ruk_vma addend);
ruk_reloc_status ruk_clear_contents(const ruk_reloc_howto& howto, const ruk_file* file, const ruk_section* section,
                                    std::span<byte> field);

} // namespace kiv
