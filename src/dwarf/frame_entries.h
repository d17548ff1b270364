// The entries of .eh_frame and .debug_frame: an FDE for each function, and the CIEs that hold what FDEs have in common.
#pragma once

#include "common/basic_types.h"
#include "dwarf/sections.h"

namespace kiv {

// One of the two sections of one file.
struct call_frame_section {
    objfile* file;
    const dwarf2_section_info* contents;
    bool is_eh_frame;
    core_addr text_base = 0, data_base = 0; // what encoded addresses can be relative to
};

struct dwarf2_cie {
    const call_frame_section* section = nullptr;
    unsigned version = 0;
    std::string_view augmentation;
    ulongest code_alignment_factor = 0;
    longest data_alignment_factor = 0;
    int return_address_register = 0;
    unsigned address_size = 0;
    unsigned pointer_size = 0;
    unsigned encoding = 0; // of the addresses in its FDEs
    bool has_augmentation_data = false;
    bool is_signal_frame = false;
    byte_cursor instructions; // its offsets are section offsets
};

struct dwarf2_fde {
    const dwarf2_cie* cie = nullptr;
    core_addr initial_location = 0; // as linked
    core_addr address_range = 0;
    byte_cursor instructions;

    core_addr text_offset() const;
};

// The entry that covers the address in any object file of the current program space, or null.
const dwarf2_fde* dwarf2_frame_find_fde(core_addr pc);

// The offsets of the cursor must be section offsets.
core_addr read_encoded_value(byte_cursor& in, const dwarf2_cie& cie, unsigned encoding, core_addr function_base = 0);

} // namespace kiv
