// The formats that hold plain bytes: "binary", and "ppcboot", which has a boot record in front of them. Any file
// might be one of these, so they are recognised only when they have been named.
#include "ruk/image/image.h"
#include "ruk/report.h"
#include "utility/ascii.h"
#include "utility/byte_cursor.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr uint32_t raw_section_flags =
    image_loaded_flags | ruk_section::READONLY | ruk_section::CODE | ruk_section::DATA | ruk_section::ROM;
constexpr uint32_t raw_symbol_count = 3;

namespace boot_record {
constexpr size_t size = 1024;
constexpr size_t partitions = 446;
constexpr size_t partition_count = 4;
constexpr size_t partition_size = 16;
constexpr size_t first_partition_type = 450;
constexpr size_t marker = 510;
constexpr size_t fields = 512;
constexpr size_t name_size = 32;
constexpr byte powerpc_partition = 0x41;
} // namespace boot_record

struct raw_file_data : ruk_private_data {
    ruk_section* section = nullptr; // of a file that was read
    std::vector<byte> header = std::vector<byte>(boot_record::size);
};

raw_file_data& raw_data(const ruk_file* file)
{
    return static_cast<raw_file_data&>(*file->format_data);
}

bool raw_mkobject(ruk_file* file)
{
    file->format_data = std::make_unique<raw_file_data>();
    return true;
}

// Everything from START on becomes ".data".
bool make_data_section(ruk_file* file, ruk_position start, uint32_t flags)
{
    if (file->target_defaulted)
        return ruk_fail(ruk_error_type::wrong_format);
    const std::optional<ruk_file_status> status = ruk_stat(file);
    if (!status)
        return false;
    if (status->size < start)
        return ruk_fail(ruk_error_type::wrong_format);
    if (status->size - start > UINT32_MAX)
        return ruk_fail(ruk_error_type::file_too_big);
    ruk_section* section = ruk_make_section_with_flags(file, ".data", image_loaded_flags | flags);
    if (!section)
        return false;
    section->size = static_cast<uint32_t>(status->size - start);
    section->filepos = start;
    file->symcount = raw_symbol_count;
    raw_mkobject(file);
    raw_data(file).section = section;
    return true;
}

// "_binary_dump_bin_start" and so on, by which a program that has the file linked in finds it.
std::optional<ruk_symbol_table> raw_canonicalize_symtab(ruk_file* file)
{
    ruk_section* data = raw_data(file).section;
    if (!data)
        return ruk_symbol_table();
    auto make = [&](const char* suffix, ruk_section* section, ruk_vma value) {
        std::string name = string_printf("_%s_%s_%s", file->target_name(), file->filename, suffix);
        std::ranges::replace_if(
            name, [](char c) { return !is_alnum(c); }, '_');
        return file->memory.make<ruk_symbol>(ruk_symbol{.owner = file,
                                                        .name = ruk_copy_string(file, name),
                                                        .value = value,
                                                        .flags = SYM_GLOBAL,
                                                        .section = section});
    };
    return ruk_symbol_table{make("start", data, 0), make("end", data, data->size),
                            make("size", ruk_absolute_section(), data->size)};
}

// The lowest of the sections that count starts the file.
void lay_out(ruk_file* file, ruk_vma ruk_section::*address, bool (*counts)(const ruk_section*))
{
    if (std::exchange(file->output_has_begun, true))
        return;
    std::optional<ruk_vma> base;
    for (const ruk_section* section : file->sections)
        if (counts(section))
            base = std::min(base.value_or(UINT32_MAX), section->*address);
    for (ruk_section* section : file->sections)
        section->filepos = ruk_position{section->*address} - base.value_or(0);
}

const ruk_target* binary_object_p(ruk_file* file)
{
    return make_data_section(file, 0, ruk_section::DATA) ? file->target : nullptr;
}

bool binary_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data, ruk_position offset)
{
    lay_out(file, &ruk_section::lma, [](const ruk_section* each) {
        return each->has(ruk_section::HAS_CONTENTS | ruk_section::ALLOC) && !each->has(ruk_section::NEVER_LOAD) &&
               each->size != 0;
    });
    const bool is_loaded =
        (section->flags & (ruk_section::LOAD | ruk_section::ALLOC)) && !section->has(ruk_section::NEVER_LOAD);
    return !is_loaded || ruk_generic_set_section_contents(file, section, data, offset);
}

bool all_zero(std::span<const byte> bytes)
{
    return std::ranges::all_of(bytes, [](byte value) { return value == 0; });
}

const ruk_target* ppcboot_object_p(ruk_file* file)
{
    if (!make_data_section(file, boot_record::size, ruk_section::CODE | ruk_section::DATA))
        return nullptr;
    const std::span<byte> header = raw_data(file).header;
    if (!ruk_read_at(file, 0, header))
        return ruk_get_error() == ruk_error_type::system_call ? nullptr : ruk_wrong_format_check(file);
    if (!all_zero(header.first(boot_record::partitions)) ||
        load_u16(&header[boot_record::marker], byte_order::big) != 0x55aa ||
        header[boot_record::first_partition_type] != boot_record::powerpc_partition)
        return ruk_wrong_format_check(file);
    ruk_default_set_arch_mach(file, ruk_architecture::powerpc, 0);
    return file->target;
}

// No boot record is written.
bool ppcboot_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data, ruk_position offset)
{
    lay_out(file, &ruk_section::vma, ruk_generic_true);
    return ruk_generic_set_section_contents(file, section, data, offset);
}

bool ppcboot_set_arch_mach(ruk_file* file, ruk_architecture arch, uint32_t mach)
{
    return (arch == ruk_architecture::unknown || arch == ruk_architecture::powerpc) &&
           ruk_default_set_arch_mach(file, ruk_architecture::powerpc, mach);
}

uint32_t ppcboot_sizeof_headers(ruk_file*, ruk_link_info*)
{
    return boot_record::size;
}

std::string next_number(byte_cursor& in)
{
    const int32_t number = in.s32();
    return string_printf("0x%.8lx (%ld)", number, number);
}

std::string next_group(byte_cursor& in)
{
    const std::span<const byte> group = in.bytes(4);
    return string_printf("{ 0x%.2x, 0x%.2x, 0x%.2x, 0x%.2x }", group[0], group[1], group[2], group[3]);
}

bool ppcboot_print_header(ruk_file* file, std::string& text)
{
    byte_cursor in(raw_data(file).header, byte_order::little);
    in.seek(boot_record::fields);
    text += "\nppcboot header:\n";
    string_appendf(text, "Entry offset        = %s\n", next_number(in));
    string_appendf(text, "Length              = %s\n", next_number(in));
    if (const byte flags = in.u8())
        string_appendf(text, "Flag field          = 0x%.2x\n", flags);
    if (const byte system = in.u8())
        string_appendf(text, "OS_ID               = 0x%.2x\n", system);
    const std::string_view name = text_of(in.bytes(boot_record::name_size));
    string_appendf(text, "Partition name      = \"%s\"\n", name.substr(0, name.find('\0')));

    in.seek(boot_record::partitions);
    for (size_t i = 0; i < boot_record::partition_count; ++i) {
        byte_cursor partition = in.take(boot_record::partition_size);
        if (all_zero(partition.rest()))
            continue;
        string_appendf(text, "\nPartition[%d] start  = %s\n", i, next_group(partition));
        string_appendf(text, "Partition[%d] end    = %s\n", i, next_group(partition));
        string_appendf(text, "Partition[%d] sector = %s\n", i, next_number(partition));
        string_appendf(text, "Partition[%d] length = %s\n", i, next_number(partition));
    }
    text += "\n";
    return true;
}

} // namespace

constexpr ruk_target ruk_binary_vector = {
    .name = "binary",
    .object_flags = FILE_EXEC_P,
    .section_flags = raw_section_flags,
    .match_priority = 255,
    .check_format = {.object = binary_object_p},
    .set_format = {.object = raw_mkobject},
    .write_contents = {.object = ruk_generic_true},
    .set_section_contents = binary_set_section_contents,
    .symbols = {.canonicalize_symtab = raw_canonicalize_symtab},
};

constexpr ruk_target ruk_ppcboot_vector = {
    .name = "ppcboot",
    .byteorder = byte_order::big,
    .header_byteorder = byte_order::little,
    .object_flags = FILE_EXEC_P,
    .section_flags = raw_section_flags,
    .check_format = {.object = ppcboot_object_p},
    .set_format = {.object = raw_mkobject},
    .write_contents = {.object = ruk_generic_true},
    .set_section_contents = ppcboot_set_section_contents,
    .set_arch_mach = ppcboot_set_arch_mach,
    .private_data = {.print_private_file_data = ppcboot_print_header},
    .symbols = {.canonicalize_symtab = raw_canonicalize_symtab},
    .link = {.sizeof_headers = ppcboot_sizeof_headers},
};

} // namespace kiv
