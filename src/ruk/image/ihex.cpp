// Intel hex. A record is ':' and, in hexadecimal: a length, a 16-bit address, a type, data and a checksum. Records
// of their own set the bases that carry the addresses beyond 16 bits.
#include "ruk/image/image.h"
#include "ruk/report.h"
#include "utility/ascii.h"

#include <algorithm>

namespace kiv {

namespace {

enum record_type : byte {
    data_record,
    end_of_file,
    extended_segment_address,
    start_segment_address,
    extended_linear_address,
    start_linear_address,
};

constexpr size_t head_size = 4; // length, address and type
constexpr size_t data_per_record = 16;
constexpr ruk_vma offset_limit = 0x10000;
constexpr ruk_vma segment_limit = 0x100000;

class ihex_scanner {
public:
    ihex_scanner(ruk_file* file, std::string_view text) : file(file), text(text), sections(file) {}

    bool scan();

private:
    bool fail(std::string_view what) const
    {
        ruk_error_handler("%s:%u: %s", ruk_display_name(file), line, what);
        return ruk_fail(ruk_error_type::bad_value);
    }

    bool fail_on(char c) const
    {
        return fail(string_printf("unexpected character `%s' in Intel Hex file", hex_character_name(c)));
    }

    bool read_bytes(std::vector<byte>& record, size_t count);
    bool scan_record();
    bool use_address_record(byte type, std::span<const byte> data);

    ruk_file* file;
    std::string_view text;
    size_t next = 0;
    unsigned line = 1;
    hex_section_collector sections;
    ruk_vma segment_base = 0;
    ruk_vma linear_base = 0;
};

bool ihex_scanner::scan()
{
    while (next < text.size()) {
        const char c = text[next++];
        if (c == '\n')
            ++line;
        else if (c != '\r' && !(c == ':' ? scan_record() : fail_on(c)))
            return false;
    }
    return true;
}

bool ihex_scanner::read_bytes(std::vector<byte>& record, size_t count)
{
    const std::string_view digits = text.substr(next, 2 * count);
    if (digits.size() < 2 * count)
        return ruk_fail(ruk_error_type::file_truncated);
    if (const auto bad = std::ranges::find_if_not(digits, is_hex_digit); bad != digits.end())
        return fail_on(*bad);
    next += digits.size();
    std::ranges::copy(hex_decode(digits), std::back_inserter(record));
    return true;
}

bool ihex_scanner::scan_record()
{
    const size_t position = next - 1;
    std::vector<byte> record;
    if (!read_bytes(record, head_size) || !read_bytes(record, record[0] + 1))
        return false;
    if (const byte sum = hex_byte_sum(record); sum != 0)
        return fail(string_printf("bad checksum in Intel Hex file (expected %u, found %u)",
                                  static_cast<byte>(record.back() - sum), record.back()));

    const ruk_vma address = load_u16(&record[1], byte_order::big);
    const auto data = std::span(record).subspan(head_size, record[0]);
    switch (const byte type = record[3]) {
    case data_record: return data.empty() || sections.add(linear_base + segment_base + address, data, position);
    case end_of_file:
        if (file->start_address == 0)
            file->start_address = address;
        next = text.size();
        return true;
    default: sections.end_section(); return use_address_record(type, data);
    }
}

bool ihex_scanner::use_address_record(byte type, std::span<const byte> data)
{
    const auto value = static_cast<ruk_vma>(load_unsigned(data.data(), data.size(), byte_order::big));
    switch (type) {
    case extended_segment_address:
        segment_base = value << 4;
        return data.size() == 2 || fail("bad extended address record length in Intel Hex file");
    case start_segment_address:
        file->start_address += (value >> 16 << 4) + (value & 0xffff);
        return data.size() == 4 || fail("bad extended start address length in Intel Hex file");
    case extended_linear_address:
        linear_base = value << 16;
        return data.size() == 2 || fail("bad extended linear address record length in Intel Hex file");
    case start_linear_address:
        file->start_address = data.size() == 2 ? file->start_address + (value << 16) : value;
        return data.size() == 2 || data.size() == 4 ||
               fail("bad extended linear start address length in Intel Hex file");
    default: return fail(string_printf("unrecognized ihex type %u in Intel Hex file", type));
    }
}

const ruk_target* ihex_object_p(ruk_file* file)
{
    const std::optional<std::string> start = hex_read_start(file, 1 + 2 * head_size);
    if (!start && ruk_get_error() != ruk_error_type::file_truncated)
        return nullptr;
    if (!start || start->front() != ':' || !hex_all_digits(start->substr(1)) ||
        hex_value(start->substr(7)) > start_linear_address)
        return ruk_wrong_format_check(file);
    const std::optional<std::string> text = hex_read_text(file);
    return text && hex_mkobject(file) && ihex_scanner(file, *text).scan() ? file->target : nullptr;
}

class ihex_writer {
public:
    void add_chunk(const image_chunk& chunk);
    std::string finish(ruk_vma start_address);

private:
    void add_record(record_type type, ruk_vma address, std::span<const byte> data);
    void set_segment_base(ruk_vma base);
    void set_linear_base(ruk_vma base);
    void reach(ruk_vma address);

    std::string text;
    ruk_vma segment_base = 0;
    ruk_vma linear_base = 0;
};

void ihex_writer::add_record(record_type type, ruk_vma address, std::span<const byte> data)
{
    std::vector<byte> record = {static_cast<byte>(data.size()), static_cast<byte>(address >> 8),
                                static_cast<byte>(address), type};
    std::ranges::copy(data, std::back_inserter(record));
    record.push_back(static_cast<byte>(-hex_byte_sum(record)));
    text += ':';
    hex_append(text, record);
    text += "\r\n";
}

void ihex_writer::set_segment_base(ruk_vma base)
{
    if (std::exchange(segment_base, base) != base)
        add_record(extended_segment_address, 0, big_endian_bytes(base >> 4, 2));
}

void ihex_writer::set_linear_base(ruk_vma base)
{
    if (std::exchange(linear_base, base) != base)
        add_record(extended_linear_address, 0, big_endian_bytes(base >> 16, 2));
}

// Readers add both bases, so the one that is not in use has to be zero.
void ihex_writer::reach(ruk_vma address)
{
    const ruk_vma base = address - address % offset_limit;
    if (address < segment_limit) {
        set_linear_base(0);
        set_segment_base(base);
    } else {
        set_segment_base(0);
        set_linear_base(base);
    }
}

void ihex_writer::add_chunk(const image_chunk& chunk)
{
    for (size_t done = 0; done < chunk.bytes.size();) {
        const ruk_vma address = chunk.address + static_cast<ruk_vma>(done);
        const ruk_vma offset = address % offset_limit;
        const auto piece = image_piece(chunk.bytes, done, std::min<size_t>(data_per_record, offset_limit - offset));
        reach(address);
        add_record(data_record, offset, piece);
        done += piece.size();
    }
}

std::string ihex_writer::finish(ruk_vma start)
{
    if (start >= segment_limit)
        add_record(start_linear_address, 0, big_endian_bytes(start, 4));
    else if (start != 0)
        add_record(start_segment_address, 0, big_endian_bytes((start & 0xf0000) << 12 | (start & 0xffff), 4));
    add_record(end_of_file, 0, {});
    return std::move(text);
}

bool ihex_write_object_contents(ruk_file* file)
{
    ihex_writer writer;
    for (const image_chunk& chunk : hex_output_chunks(file))
        writer.add_chunk(chunk);
    return hex_write_file(file, writer.finish(file->start_address));
}

} // namespace

constexpr ruk_target ruk_ihex_vector = {
    .name = "ihex",
    .flavour = ruk_flavour::ihex,
    .section_flags = image_loaded_flags,
    .check_format = {.object = ihex_object_p},
    .set_format = {.object = hex_mkobject},
    .write_contents = {.object = ihex_write_object_contents},
    .get_section_contents = ruk_invalid_operation, // what was read is in memory; what was written is gone
    .set_section_contents = hex_set_section_contents,
    .set_arch_mach = hex_set_arch_mach,
    .symbols = {.canonicalize_symtab = ruk_generic_empty,
                .read_minisymbols = ruk_invalid_operation,
                .get_symbol_info = ruk_generic_none,
                .is_local_label_name = ruk_invalid_operation},
};

} // namespace kiv
