// What a COFF format tells a reader of its symbol table: where it is, the sizes of its entries, how a type word is
// packed, and how to take apart a symbol, an auxiliary entry and a line-number entry. A format keeps it as the file's
// format data.
#pragma once

#include "ruk/file.h"

#include <array>
#include <cstdint>
#include <span>

namespace kiv {

struct coff_internal_symbol {
    std::array<byte, 8> name{}; // inline, or four zeros and a string-table offset
    uint32_t value = 0;
    int16_t section_number = 0; // 0 undefined, -1 absolute, -2 debugging
    uint16_t type = 0;
    uint8_t storage_class = 0;
    uint8_t aux_count = 0;
    uint16_t flags = 0; // not in the file: on output, those of the file that the symbol came from
};

// The auxiliary entry in each of its uses; a reader takes the part that the symbol's class and type call for.
struct coff_internal_aux {
    int32_t tag_index = 0;        // of a structure, union or enumeration
    uint32_t size = 0;            // of the tagged type, or of a bit-field in bits
    uint16_t line = 0;            // of ".bf" and ".ef"
    uint32_t function_size = 0;
    uint32_t line_pointer = 0;    // file offset of the function's line numbers
    int32_t end_index = 0;        // of the entry after the structure or function
    std::array<uint16_t, 4> dimensions{};
    uint32_t section_length = 0;  // of a section symbol
    std::array<byte, 14> file_name{}; // inline, or four zeros and a string-table offset
    uint16_t tv_index = 0;
    // Of a section symbol, besides its length.
    uint16_t section_reloc_count = 0, section_line_count = 0;
    uint32_t checksum = 0;
    uint16_t associated_section = 0;
    uint8_t comdat_selection = 0;
    // Of a csect: the last auxiliary entry of an external or hidden symbol in XCOFF.
    uint32_t csect_length = 0; // of a label, the index of the symbol of the csect that holds it
    uint32_t parameter_hash = 0;
    uint16_t section_hash_index = 0;
    uint8_t symbol_type = 0; // the low three bits the csect's kind, the high five its alignment power
    uint8_t mapping_class = 0;
    uint32_t stab = 0;
    uint16_t section_stab = 0;
};

struct coff_internal_line {
    uint32_t address = 0; // the symbol index for the first entry of a function
    uint16_t line = 0;
};

struct ruk_coff_data : ruk_private_data {
    ruk_position symbol_table_position = 0;
    uint32_t symbol_size = 18, aux_size = 18, line_size = 6;
    uint32_t base_type_mask = 0xf, base_type_shift = 4;
    uint32_t derived_type_mask = 0x30, derived_type_shift = 2;
    void (*swap_symbol_in)(const ruk_file* file, std::span<const byte> bytes, coff_internal_symbol& symbol) = nullptr;
    void (*swap_aux_in)(const ruk_file* file, std::span<const byte> bytes, int type, int storage_class,
                        coff_internal_aux& aux) = nullptr;
    void (*swap_line_in)(const ruk_file* file, std::span<const byte> bytes, coff_internal_line& line) = nullptr;
};

// Null for a file of another kind.
inline const ruk_coff_data* ruk_coff_data_of(const ruk_file* file)
{
    return dynamic_cast<const ruk_coff_data*>(file->format_data.get());
}

} // namespace kiv
