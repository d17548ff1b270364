// Tektronix extended hex. A record is '%', a length, a type, a checksum and its data. Data records fill a sparse
// memory; symbol records name sections of it and symbols in those. A field starts with its own length in one digit.
#include "ruk/image/image.h"
#include "ruk/report.h"
#include "utility/text.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace kiv {

namespace {

// Turns the text of a hex file into bytes at addresses, sections and symbols, and writes these
// back as text. For reading, tekhex_object_p looks at the start of the file, creates an empty
// memory and lets read_records pass data and symbol records to their readers. Contents are not
// kept by section: reading and writing both go through one map of blocks by address, held in the
// file's format_data, so tekhex_mkobject has to run before any of it is touched. Writing collects
// blocks, sections and symbols, in that order, into one string that goes to the file at the end.
constexpr char symbol_record = '3';
constexpr char data_record = '6';
constexpr char section_item = '1';
// The length 07 counts five characters of head and two of data. The checksum 10 is the hex sum of
// 0, 7, 8, 1 and 0, and the data 10 is what number_field gives for zero.
constexpr std::string_view termination_line = "%0781010\n";
constexpr size_t head_length = 5; // length, type and checksum
constexpr size_t max_field_length = 16;

// Blocks are what a record holds; those that were never given a byte are not written.
constexpr ruk_vma block_size = 32;
constexpr ruk_vma page_size = 0x2000;

struct tekhex_file_data : hex_file_data {
    using block = std::array<byte, block_size>;

    // Records fill their blocks in order, so the last block found is nearly always the next one wanted.
    void store(ruk_vma address, byte value)
    {
        const ruk_vma base = address - address % block_size;
        if (!last_block || last_base != base) {
            // A block that is new to the map starts out as zeros, so bytes that no record gives
            // read as zero.
            last_block = &blocks[base];
            last_base = base;
        }
        (*last_block)[address % block_size] = value;
    }

    std::map<ruk_vma, block> blocks;

private:
    block* last_block = nullptr; // nodes of the map stay where they are
    ruk_vma last_base = 0;
};

tekhex_file_data& tekhex_data(const ruk_file* file)
{
    return static_cast<tekhex_file_data&>(*file->format_data);
}

bool tekhex_mkobject(ruk_file* file)
{
    file->format_data = std::make_unique<tekhex_file_data>();
    return true;
}

// The fields of one record. Once one is malformed, the others are empty.
class field_reader {
public:
    explicit field_reader(std::string_view text) : rest(text) {}

    // A failed record is at its end too, so loops run until at_end() and ask ok() afterwards.
    bool ok() const { return sound; }
    bool at_end() const { return rest.empty(); }
    char character() { return char_at(take(1)); }
    uint32_t digits(size_t count) { return checked_value(take(count)); }
    // The field 41220 gives 0x1220: the 4 is the length, the rest the digits.
    ruk_vma number() { return checked_value(name()); }

    std::string_view name()
    {
        const size_t length = digits(1);
        return take(length == 0 ? max_field_length : length);
    }

private:
    // Emptying rest is what ends the callers' loops; without it they would go on through a
    // malformed record.
    void fail()
    {
        sound = false;
        rest = {};
    }

    std::string_view take(size_t count)
    {
        if (count > rest.size())
            fail();
        return take_front(rest, count);
    }

    uint32_t checked_value(std::string_view text)
    {
        if (!hex_all_digits(text))
            fail();
        return hex_value(text);
    }

    std::string_view rest;
    bool sound = true;
};

// The fields 41000 and 0AFF put 0x0A at 0x1000 and 0xFF at 0x1001. A single digit left at the end
// fails the record.
bool read_data_record(ruk_file* file, field_reader in)
{
    for (ruk_vma address = in.number(); !in.at_end(); ++address)
        tekhex_data(file).store(address, static_cast<byte>(in.digits(2)));
    return in.ok();
}

bool read_symbol_record(ruk_file* file, field_reader in)
{
    const std::string_view section_name = in.name();
    ruk_section* section = in.ok() ? ruk_make_section_old_way(file, section_name) : nullptr;
    while (section && !in.at_end()) {
        const char kind = in.character();
        // An item for a section without an owner falls through to the refusal below, since 1 is
        // not among the symbol kinds.
        if (kind == section_item && section->owner) {
            section->vma = section->lma = in.number();
            // The record gives the end, not the size: 41000 and 41080 make 0x80 bytes. The vma
            // must be set by then.
            section->size = in.number() - section->vma;
            section->flags = image_loaded_flags;
        } else if (std::string_view("0234678").find(kind) != std::string_view::npos) {
            // Taken before the call, because the order in which arguments are evaluated is not
            // fixed and the name stands before the value. The record's value is absolute and the
            // symbol's relative to the vma known so far, so sections are written ahead of symbols.
            const std::string_view name = in.name();
            hex_add_symbol(file, name, section, in.number() - section->vma, kind <= '4' ? SYM_GLOBAL : SYM_LOCAL);
        } else {
            return false;
        }
    }
    return section && in.ok();
}

// The checksums are not compared.
bool read_records(ruk_file* file, std::string_view text)
{
    for (size_t start = text.find('%'); start != text.npos; start = text.find('%')) {
        text.remove_prefix(start + 1);
        if (text.size() < head_length)
            return ruk_fail(ruk_error_type::file_truncated);
        // Reading stops here without an error, and what earlier records gave is kept.
        if (!hex_all_digits(text.substr(0, 2)))
            break;
        const size_t length = hex_value(text.substr(0, 2));
        if (length < head_length)
            return false;
        if (length > text.size())
            return ruk_fail(ruk_error_type::file_truncated);
        const field_reader fields(text.substr(head_length, length - head_length));
        // Records of other types, the termination line among them, are passed over.
        if ((text[2] == data_record && !read_data_record(file, fields)) ||
            (text[2] == symbol_record && !read_symbol_record(file, fields)))
            return false;
        // The whole record goes, so a '%' inside a name is not taken for the start of another.
        text.remove_prefix(length);
    }
    return true;
}

const ruk_target* tekhex_object_p(ruk_file* file)
{
    const std::optional<std::string> start = hex_read_start(file, 4);
    if (!start || start->front() != '%' || !hex_all_digits(start->substr(1)))
        return nullptr;
    const std::optional<std::string> text = hex_read_text(file);
    return text && tekhex_mkobject(file) && read_records(file, *text) ? file->target : nullptr;
}

bool occupies_memory(const ruk_section* section)
{
    return (section->flags & (ruk_section::LOAD | ruk_section::ALLOC)) || ruk_fail(ruk_error_type::invalid_operation);
}

bool tekhex_get_section_contents(ruk_file* file, ruk_section* section, std::span<byte> buffer, ruk_position offset)
{
    if (!occupies_memory(section))
        return false;
    const auto& blocks = tekhex_data(file).blocks;
    // Goes block by block, as a range may cross several and some may be absent. Ten bytes from
    // 0x101C take four from the block at 0x1000 and six from the one at 0x1020.
    for (ruk_vma address = section->vma + static_cast<ruk_vma>(offset); !buffer.empty();) {
        const ruk_vma within = address % block_size;
        const auto count = static_cast<ruk_vma>(std::min<size_t>(block_size - within, buffer.size()));
        if (const auto found = blocks.find(address - within); found != blocks.end())
            std::copy_n(found->second.begin() + within, count, buffer.begin());
        else
            std::fill_n(buffer.begin(), count, 0);
        buffer = buffer.subspan(count);
        address += count;
    }
    return true;
}

bool tekhex_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data, ruk_position offset)
{
    if (!occupies_memory(section))
        return false;
    tekhex_file_data& memory = tekhex_data(file);
    memory.changed = true;
    for (ruk_vma address = section->vma + static_cast<ruk_vma>(offset); byte value : data)
        memory.store(address++, value);
    return true;
}

// The value is the place in the alphabet: 0 for '0', 10 for 'A', 36 for '$', 40 for 'a'. Other
// characters add nothing to the sum.
unsigned checksum_value(char c)
{
    constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ$%._abcdefghijklmnopqrstuvwxyz";
    const size_t place = alphabet.find(c);
    return place == alphabet.npos ? 0 : static_cast<unsigned>(place);
}

// The sum covers length, type and data, but not the '%' or itself. Two digits of length allow 250
// characters of data; a block with its address stays far below that.
void append_record(std::string& text, char type, const std::string& data)
{
    const std::string head = string_printf("%02X%c", data.size() + head_length, type);
    unsigned sum = 0;
    for (char c : head + data)
        sum += checksum_value(c);
    string_appendf(text, "%%%s%02X%s\n", head, sum & 0xff, data);
}

// The name main becomes 4main. Sixteen characters get the digit 0 and longer names are cut to
// sixteen. An empty name becomes $, since a length of 0 would be read as sixteen.
std::string name_field(std::string_view name)
{
    name = name.empty() ? "$" : name.substr(0, max_field_length);
    return string_printf("%X%s", name.size() % max_field_length, name);
}

std::string number_field(ruk_vma number)
{
    return name_field(string_printf("%X", number));
}

// Pages go out from the highest down, the blocks of each upwards. What is left out reads as zero.
void append_data(std::string& text, const tekhex_file_data& memory)
{
    std::vector<ruk_vma> addresses;
    for (const auto& [address, block] : memory.blocks)
        if (block != tekhex_file_data::block{})
            addresses.push_back(address);
    // The map yields addresses upwards and a stable sort keeps that order within a page: 0, 0x20
    // and 0x2000 go out as 0x2000, 0, 0x20.
    std::ranges::stable_sort(addresses, std::greater(), [](ruk_vma address) { return address / page_size; });
    for (ruk_vma address : addresses) {
        std::string data = number_field(address);
        hex_append(data, memory.blocks.at(address));
        append_record(text, data_record, data);
    }
}

// 0 for a class that the format has no digit for.
char kind_digit(char letter)
{
    // Capitals give digits up to 4 and small letters 6 to 8, the split by which read_symbol_record
    // tells global from local.
    switch (letter) {
    case 'A': return '2';
    case 'T': return '3';
    case 'B':
    case 'D':
    case 'O': return '4';
    case 'a': return '6';
    case 't': return '7';
    case 'b':
    case 'd':
    case 'o': return '8';
    default: return 0;
    }
}

bool tekhex_write_object_contents(ruk_file* file)
{
    std::string text;
    append_data(text, tekhex_data(file));
    for (const ruk_section* section : file->sections)
        append_record(text, symbol_record,
                      name_field(section->name) + section_item + number_field(section->vma) +
                          number_field(section->vma + section->size));
    for (const ruk_symbol* symbol : file->readable() ? hex_data(file).symbols : file->outsymbols) {
        const ruk_symbol_info_record info = ruk_symbol_info(symbol);
        // The text has not gone to the file yet, so refusing here writes none of it.
        if (info.type == 'C' || info.type == 'U')
            return ruk_fail(ruk_error_type::wrong_format);
        if (const char kind = kind_digit(info.type))
            append_record(text, symbol_record,
                          name_field(symbol->section->name) + kind + name_field(info.name) + number_field(info.value));
    }
    return hex_write_file(file, text += termination_line);
}

std::string tekhex_print_symbol(ruk_file* file, const ruk_symbol* symbol, ruk_print_style style)
{
    return style == ruk_print_style::more ? "" : hex_print_symbol(file, symbol, style);
}

} // namespace

constexpr ruk_target ruk_tekhex_vector = {
    .name = "tekhex",
    .flavour = ruk_flavour::tekhex,
    .object_flags = hex_object_flags,
    .section_flags = hex_section_flags,
    .check_format = {.object = tekhex_object_p},
    .set_format = {.object = tekhex_mkobject},
    .write_contents = {.object = tekhex_write_object_contents},
    .get_section_contents = tekhex_get_section_contents,
    .set_section_contents = tekhex_set_section_contents,
    .symbols = {.canonicalize_symtab = hex_canonicalize_symtab, .print_symbol = tekhex_print_symbol},
};

} // namespace kiv
