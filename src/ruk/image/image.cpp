// The code that the text formats for memory images share.
#include "ruk/image/image.h"

#include "ruk/report.h"
#include "utility/ascii.h"
#include "utility/byte_cursor.h"

#include <algorithm>
#include <numeric>

namespace kiv {

hex_file_data& hex_data(const ruk_file* file)
{
    return static_cast<hex_file_data&>(*file->format_data);
}

bool hex_mkobject(ruk_file* file)
{
    file->format_data = std::make_unique<hex_file_data>();
    return true;
}

bool hex_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data, ruk_position offset)
{
    if (data.empty() || !section->has(ruk_section::ALLOC | ruk_section::LOAD))
        return true;
    hex_data(file).changed = true;
    std::vector<image_chunk>& chunks = hex_data(file).chunks;
    const ruk_vma address = section->lma + static_cast<ruk_vma>(offset);
    const bool goes_last = chunks.empty() || address >= chunks.back().address;
    const auto place = goes_last ? chunks.end() : std::ranges::lower_bound(chunks, address, {}, &image_chunk::address);
    chunks.insert(place, {address, {data.begin(), data.end()}});
    return true;
}

bool hex_set_arch_mach(ruk_file* file, ruk_architecture arch, uint32_t mach)
{
    if (arch != ruk_architecture::unknown)
        return ruk_default_set_arch_mach(file, arch, mach);
    ruk_set_arch_info(file, &ruk_unknown_arch);
    return true;
}

std::optional<ruk_symbol_table> hex_canonicalize_symtab(ruk_file* file)
{
    return hex_data(file).symbols;
}

std::string hex_print_symbol(ruk_file*, const ruk_symbol* symbol, ruk_print_style style)
{
    if (style == ruk_print_style::name)
        return symbol->name;
    return string_printf("%s %-5s %s", ruk_print_symbol_vandf(symbol), symbol->section->name, symbol->name);
}

std::optional<std::string> hex_read_start(ruk_file* file, size_t count)
{
    const std::optional<std::vector<byte>> bytes = ruk_read_block(file, 0, count);
    return bytes ? std::optional<std::string>(text_of(*bytes)) : std::nullopt;
}

std::optional<std::string> hex_read_text(ruk_file* file)
{
    if (!ruk_seek(file, 0))
        return std::nullopt;
    const ruk_error_type earlier_error = ruk_get_error();
    std::string text;
    std::vector<byte> block(1 << 16);
    while (const int64_t count = ruk_read(file, block)) {
        if (count < 0)
            return std::nullopt;
        text += text_of(block).substr(0, count);
    }
    ruk_set_error(earlier_error); // running into the end was no failure
    return text;
}

bool hex_all_digits(std::string_view text)
{
    return std::ranges::all_of(text, is_hex_digit);
}

uint32_t hex_value(std::string_view digits)
{
    uint32_t value = 0;
    for (char digit : digits)
        value = value << 4 | digit_value(digit);
    return value;
}

std::vector<byte> hex_decode(std::string_view digit_pairs)
{
    std::vector<byte> bytes(digit_pairs.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<byte>(hex_value(digit_pairs.substr(2 * i, 2)));
    return bytes;
}

std::string hex_character_name(char c)
{
    return is_print(c) ? std::string(1, c) : string_printf("\\%03o", static_cast<byte>(c));
}

void hex_add_symbol(ruk_file* file, std::string_view name, ruk_section* section, ruk_vma value, uint32_t flags)
{
    hex_data(file).symbols.push_back(file->memory.make<ruk_symbol>(ruk_symbol{
        .owner = file, .name = ruk_copy_string(file, name), .value = value, .flags = flags, .section = section}));
    ++file->symcount;
    file->flags |= FILE_HAS_SYMS;
}

bool hex_section_collector::add(ruk_vma address, std::span<const byte> bytes, size_t record_position)
{
    if (!current || current->vma + current->size != address) {
        current =
            ruk_make_section_with_flags(file, string_printf(".sec%d", file->section_count() + 1), image_loaded_flags);
        if (!current)
            return false;
        current->vma = current->lma = address;
        current->filepos = static_cast<ruk_position>(record_position);
    }
    current->contents.insert(current->contents.end(), bytes.begin(), bytes.end());
    current->size = static_cast<uint32_t>(current->contents.size());
    return true;
}

void hex_append(std::string& text, std::span<const byte> bytes)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    for (byte b : bytes)
        text += {digits[b >> 4], digits[b & 0xf]};
}

byte hex_byte_sum(std::span<const byte> bytes)
{
    return static_cast<byte>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

std::vector<byte> big_endian_bytes(uint32_t number, size_t count)
{
    std::vector<byte> bytes(count);
    store_unsigned(bytes.data(), count, byte_order::big, number);
    return bytes;
}

std::span<const byte> image_piece(std::span<const byte> bytes, size_t offset, size_t limit)
{
    return bytes.subspan(offset, std::min(limit, bytes.size() - offset));
}

// A file that was read and is open for update is written anew from its sections, which hold any changes.
std::vector<image_chunk> hex_output_chunks(const ruk_file* file)
{
    if (!file->readable())
        return std::move(hex_data(file).chunks);
    std::vector<image_chunk> chunks;
    for (const ruk_section* section : file->sections)
        chunks.push_back({section->lma, section->contents});
    std::ranges::stable_sort(chunks, {}, &image_chunk::address);
    return chunks;
}

bool hex_write_file(ruk_file* file, std::string_view text)
{
    if (!file->readable())
        return ruk_seek(file, 0) && ruk_write_text(file, text);
    if (!hex_data(file).changed)
        return true;
    // The stream cannot be cut short, so empty lines cover what is left of the old text.
    std::string padded(text);
    padded.resize(std::max<size_t>(padded.size(), ruk_get_size(file)), '\n');
    return ruk_seek(file, 0) && ruk_write_text(file, padded);
}

} // namespace kiv
