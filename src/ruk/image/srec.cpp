// Motorola S-records, plain ("srec") and behind a block of symbols ("symbolsrec").
//
// A record is 'S', a type digit, and in hexadecimal: the count of the bytes to come, an address, data and a checksum.
#include "ruk/image/srec.h"

#include "ruk/image/image.h"
#include "ruk/report.h"
#include "utility/byte_cursor.h"
#include "utility/text.h"

#include <algorithm>

namespace kiv {

unsigned ruk_srec_record_length = 16;
bool ruk_srec_force_s3 = false;

namespace {

constexpr size_t max_header_length = 40;
constexpr size_t max_record_count = 255;

// The data types 1 to 3 and their terminations 9 to 7 have addresses of two to four bytes.
constexpr int termination_type(int data_type)
{
    return 10 - data_type;
}

constexpr size_t address_size(int type)
{
    return type == 0 ? 2 : std::min(type, termination_type(type)) + 1;
}

class srec_scanner {
public:
    srec_scanner(ruk_file* file, std::string_view text) : file(file), text(text), rest(text), sections(file) {}

    bool scan();

private:
    bool fail_on(char c) const;
    bool more() const { return !rest.empty() || ruk_fail(ruk_error_type::file_truncated); }
    bool check_digits(std::string_view digits) const;
    bool scan_item();
    bool scan_symbols();
    bool scan_record();
    bool use_record(int type, byte count, std::string_view digits, size_t position);

    ruk_file* file;
    std::string_view text;
    std::string_view rest;
    hex_section_collector sections;
    int line = 1;
};

bool srec_scanner::fail_on(char c) const
{
    ruk_error_handler("%s:%d: Unexpected character `%s' in S-record file\n", ruk_display_name(file), line,
                      hex_character_name(c));
    return ruk_fail(ruk_error_type::bad_value);
}

bool srec_scanner::check_digits(std::string_view digits) const
{
    const auto bad = std::ranges::find_if_not(digits, is_hex_digit);
    return bad == digits.end() || fail_on(*bad);
}

bool srec_scanner::scan()
{
    while (!rest.empty())
        if (!scan_item())
            return false;
    return true;
}

bool srec_scanner::scan_item()
{
    switch (const char c = take_front(rest, 1).front()) {
    case '\r': return true;
    case '\n': ++line; return true;
    case 'S': return scan_record();
    case ' ': sections.end_section(); return scan_symbols();
    case '$': // the name of a module
        sections.end_section();
        take_front(rest, rest.find('\n'));
        return more();
    default: return fail_on(c);
    }
}

// Pairs of a name and a value, up to the end of the line.
bool srec_scanner::scan_symbols()
{
    for (take_while(rest, is_blank); more(); take_while(rest, is_blank)) {
        if (rest.front() == '\r' || rest.front() == '\n')
            return true;
        const std::string_view name = take_while(rest, [](char c) { return !is_space(c); });
        take_while(rest, is_blank);
        consume_prefix(rest, "$");
        const ruk_vma value = hex_value(take_while(rest, is_hex_digit));
        if (!more())
            break;
        if (!is_blank(rest.front()) && rest.front() != '\r' && rest.front() != '\n')
            return fail_on(rest.front());
        hex_add_symbol(file, name, ruk_absolute_section(), value, SYM_GLOBAL);
    }
    return false;
}

bool srec_scanner::scan_record()
{
    const size_t position = text.size() - rest.size() - 1;
    const std::string_view head = take_front(rest, 3);
    if (head.size() < 3)
        return more();
    if (!check_digits(head.substr(1)))
        return false;
    const auto count = static_cast<byte>(hex_value(head.substr(1)));
    const std::string_view digits = take_front(rest, 2 * count);
    if (digits.size() < 2u * count)
        return more();

    const int type = head[0] - '0';
    if (type == 0 || type == 5)
        sections.end_section();
    const bool has_address = (type >= 1 && type <= 3) || (type >= 7 && type <= 9);
    return !has_address || (check_digits(digits) && use_record(type, count, digits, position));
}

bool srec_scanner::use_record(int type, byte count, std::string_view digits, size_t position)
{
    const std::vector<byte> bytes = hex_decode(digits);
    if (count <= address_size(type))
        return ruk_fail(ruk_error_type::bad_value);
    if (static_cast<byte>(count + hex_byte_sum(bytes)) != 0xff) {
        ruk_error_handler("%s:%d: Bad checksum in S-record file\n", ruk_display_name(file), line);
        return ruk_fail(ruk_error_type::bad_value);
    }
    byte_cursor in(bytes, byte_order::big);
    const auto address = static_cast<ruk_vma>(in.unsigned_of_size(address_size(type)));
    if (type <= 3)
        return sections.add(address, in.bytes(in.remaining() - 1), position);
    file->start_address = address;
    rest = {};
    return true;
}

const ruk_target* read_file(ruk_file* file)
{
    const std::optional<std::string> text = hex_read_text(file);
    return text && hex_mkobject(file) && srec_scanner(file, *text).scan() ? file->target : nullptr;
}

const ruk_target* srec_object_p(ruk_file* file)
{
    const std::optional<std::string> start = hex_read_start(file, 4);
    if (!start)
        return nullptr;
    return start->front() == 'S' && hex_all_digits(start->substr(1)) ? read_file(file) : ruk_wrong_format_check(file);
}

const ruk_target* symbolsrec_object_p(ruk_file* file)
{
    const std::optional<std::string> start = hex_read_start(file, 2);
    if (!start)
        return nullptr;
    return *start == "$$" ? read_file(file) : ruk_wrong_format_check(file);
}

void append_record(std::string& text, int type, ruk_vma address, std::span<const byte> data)
{
    std::vector<byte> bytes = big_endian_bytes(address, address_size(type));
    bytes.insert(bytes.begin(), static_cast<byte>(bytes.size() + data.size() + 1));
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(static_cast<byte>(~hex_byte_sum(bytes)));
    text += {'S', static_cast<char>('0' + type)};
    hex_append(text, bytes);
    text += "\r\n";
}

// The narrowest that reaches every address of the file.
int choose_data_type(std::span<const image_chunk> chunks, ruk_vma start_address)
{
    uint64_t highest = start_address;
    for (const image_chunk& chunk : chunks)
        if (!chunk.bytes.empty())
            highest = std::max<uint64_t>(highest, chunk.address + chunk.bytes.size() - 1);
    return ruk_srec_force_s3 || highest > 0xffffff ? 3 : highest > 0xffff ? 2 : 1;
}

std::string record_text(const ruk_file* file)
{
    const std::vector<image_chunk> chunks = hex_output_chunks(file);
    const int type = choose_data_type(chunks, file->start_address);
    const size_t length = std::clamp<size_t>(ruk_srec_record_length, 1, max_record_count - address_size(type) - 1);
    std::string text;
    append_record(text, 0, 0, image_piece(bytes_of(file->filename), 0, max_header_length));
    for (const image_chunk& chunk : chunks)
        for (size_t done = 0; done < chunk.bytes.size(); done += length)
            append_record(text, type, chunk.address + static_cast<ruk_vma>(done),
                          image_piece(chunk.bytes, done, length));
    append_record(text, termination_type(type), file->start_address, {});
    return text;
}

std::string symbol_text(ruk_file* file)
{
    const ruk_symbol_table& symbols = file->readable() ? hex_data(file).symbols : file->outsymbols;
    if (symbols.empty())
        return "";
    std::string text = string_printf("$$ %s\r\n", file->filename);
    for (const ruk_symbol* symbol : symbols) {
        const ruk_section* section = symbol->section;
        const ruk_vma base =
            (section->output_section ? section->output_section : section)->lma + section->output_offset;
        if (!ruk_is_local_label(file, symbol) && !(symbol->flags & SYM_DEBUGGING))
            string_appendf(text, "  %s $%x\r\n", symbol->name, symbol->value + base);
    }
    return text + "$$ \r\n";
}

bool srec_write_object_contents(ruk_file* file)
{
    return hex_write_file(file, record_text(file));
}

bool symbolsrec_write_object_contents(ruk_file* file)
{
    return hex_write_file(file, symbol_text(file) + record_text(file));
}

constexpr ruk_target make_vector(const char* name, const ruk_target* (*check)(ruk_file*), bool (*write)(ruk_file*))
{
    return {
        .name = name,
        .flavour = ruk_flavour::srec,
        .object_flags = hex_object_flags,
        .section_flags = hex_section_flags,
        .check_format = {.object = check},
        .set_format = {.object = hex_mkobject},
        .write_contents = {.object = write},
        .get_section_contents = ruk_invalid_operation, // what was read is in memory; what was written is gone
        .set_section_contents = hex_set_section_contents,
        .set_arch_mach = hex_set_arch_mach,
        .symbols = {.canonicalize_symtab = hex_canonicalize_symtab, .print_symbol = hex_print_symbol},
    };
}

} // namespace

constexpr ruk_target ruk_srec_vector = make_vector("srec", srec_object_p, srec_write_object_contents);
constexpr ruk_target ruk_symbolsrec_vector =
    make_vector("symbolsrec", symbolsrec_object_p, symbolsrec_write_object_contents);

} // namespace kiv
