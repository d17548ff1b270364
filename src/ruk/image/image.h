// What the formats that hold a bare memory image have in common.
#pragma once

#include "ruk/file.h"
#include "ruk/target.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

constexpr uint32_t image_loaded_flags = ruk_section::HAS_CONTENTS | ruk_section::LOAD | ruk_section::ALLOC;

// What the formats written as text claim to be able to hold.
constexpr uint32_t hex_object_flags = FILE_HAS_RELOC | FILE_EXEC_P | FILE_HAS_LINENO | FILE_HAS_DEBUG | FILE_HAS_SYMS |
                                      FILE_HAS_LOCALS | FILE_WP_TEXT | FILE_D_PAGED;
constexpr uint32_t hex_section_flags =
    image_loaded_flags | ruk_section::RELOC | ruk_section::CODE | ruk_section::DATA | ruk_section::ROM;

struct image_chunk {
    ruk_vma address;
    std::vector<byte> bytes;
};

// The private data of a file in a text format.
struct hex_file_data : ruk_private_data {
    std::vector<image_chunk> chunks; // to be written, by address
    ruk_symbol_table symbols;        // as read
    bool changed = false;
};

hex_file_data& hex_data(const ruk_file* file);

// Slots.
bool hex_mkobject(ruk_file* file);
bool hex_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data, ruk_position offset);
bool hex_set_arch_mach(ruk_file* file, ruk_architecture arch, uint32_t mach);
std::optional<ruk_symbol_table> hex_canonicalize_symtab(ruk_file* file);
std::string hex_print_symbol(ruk_file* file, const ruk_symbol* symbol, ruk_print_style style);

// Reading. A text is decoded once, when it is recognised, and its sections keep their bytes.
std::optional<std::string> hex_read_start(ruk_file* file, size_t count);
std::optional<std::string> hex_read_text(ruk_file* file);
bool hex_all_digits(std::string_view text);
uint32_t hex_value(std::string_view digits);
std::vector<byte> hex_decode(std::string_view digit_pairs);
std::string hex_character_name(char c); // for a message
void hex_add_symbol(ruk_file* file, std::string_view name, ruk_section* section, ruk_vma value, uint32_t flags);

// Gathers data records into the sections ".sec1", ".sec2" and so on, one for each run of adjoining records.
class hex_section_collector {
public:
    explicit hex_section_collector(ruk_file* file) : file(file) {}

    bool add(ruk_vma address, std::span<const byte> bytes, size_t record_position);
    void end_section() { current = nullptr; }

private:
    ruk_file* file;
    ruk_section* current = nullptr;
};

// Writing.
std::vector<image_chunk> hex_output_chunks(const ruk_file* file);
bool hex_write_file(ruk_file* file, std::string_view text);
void hex_append(std::string& text, std::span<const byte> bytes);
byte hex_byte_sum(std::span<const byte> bytes);
std::vector<byte> big_endian_bytes(uint32_t number, size_t count);

// The part of BYTES from OFFSET on, but no more than LIMIT.
std::span<const byte> image_piece(std::span<const byte> bytes, size_t offset, size_t limit);

} // namespace kiv
