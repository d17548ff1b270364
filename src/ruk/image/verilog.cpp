// The text that Verilog's memory initialisation reads: an address line, then lines of bytes. It is only written.
#include "ruk/image/image.h"
#include "utility/format.h"

namespace kiv {

// Writes each chunk of the output as '@' and its address, then its bytes as pairs of hex digits,
// sixteen to a line. The text is built whole in memory and goes to the file in one call. A chunk
// of 20 bytes at 0x100 gives @00000100, a line of 16 bytes and one of 4.
static bool verilog_write_object_contents(ruk_file* file)
{
    constexpr size_t bytes_per_line = 16;
    std::string text;
    for (const image_chunk& chunk : hex_output_chunks(file)) {
        string_appendf(text, "@%08X\r\n", chunk.address);
        for (size_t done = 0; done < chunk.bytes.size(); done += bytes_per_line) {
            for (byte value : image_piece(chunk.bytes, done, bytes_per_line))
                string_appendf(text, "%02X ", value);
            text += "\r\n";
        }
    }
    return hex_write_file(file, text);
}

// No check_format is given, as the format is not read back. Contents go in through
// hex_set_section_contents, while asking for them again is an invalid operation.
constexpr ruk_target ruk_verilog_vector = {
    .name = "verilog",
    .flavour = ruk_flavour::verilog,
    .object_flags = hex_object_flags,
    .section_flags = hex_section_flags,
    .set_format = {.object = hex_mkobject},
    .write_contents = {.object = verilog_write_object_contents},
    .get_section_contents = ruk_invalid_operation,
    .set_section_contents = hex_set_section_contents,
    .set_arch_mach = hex_set_arch_mach,
    .symbols = {.read_minisymbols = ruk_invalid_operation,
                .get_symbol_info = ruk_generic_none,
                .is_local_label_name = ruk_invalid_operation},
    .link = {.get_relocated_section_contents = ruk_invalid_operation,
             .relax_section = ruk_invalid_operation,
             .link_hash_table_create = ruk_invalid_operation,
             .link_add_symbols = ruk_invalid_operation,
             .link_just_syms = ruk_generic_none,
             .final_link = ruk_invalid_operation},
};

} // namespace kiv
