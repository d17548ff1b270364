// The byte layout of every XCOFF record, in both directions. Everything is big-endian.
#include "ruk/coff/xcoff.h"

#include "ruk/report.h"
#include "utility/byte_cursor.h"
#include "utility/format.h"

#include <algorithm>

namespace kiv {

namespace {

// The readers and writers below share this one constant, so the two directions cannot differ in
// byte order.
constexpr byte_order order = byte_order::big;

// Fills a record from front to back. The constructor clears the whole span first, so a writer that
// stops early leaves zeros rather than old bytes. Nothing here checks for the end: the caller must
// pass a span large enough for the record.
class byte_writer {
public:
    explicit byte_writer(std::span<byte> out) : out(out) { std::ranges::fill(out, 0); }
    void u8(uint8_t value) { out[at++] = value; }
    void u16(uint16_t value)
    {
        store_u16(&out[at], order, value);
        at += 2;
    }
    void u32(uint32_t value)
    {
        store_u32(&out[at], order, value);
        at += 4;
    }
    void bytes(std::span<const byte> from)
    {
        std::ranges::copy(from, out.begin() + at);
        at += from.size();
    }
    void skip(size_t count) { at += count; }

private:
    std::span<byte> out;
    size_t at = 0;
};

template <size_t N>
void read_bytes(byte_cursor& in, std::array<byte, N>& to)
{
    for (byte& each : to)
        each = in.u8();
}

// The csect entry is the last one: with a count of 2 it is index 1, and index 0 is laid out by the
// other rules.
bool is_csect(int storage_class, int index, int count)
{
    return xcoff_is_csect_class(static_cast<uint8_t>(storage_class)) && index == count - 1;
}

bool is_section_aux(int storage_class, int type)
{
    return (storage_class == C_STAT || storage_class == 106 || storage_class == 113) && type == 0;
}

// Chooses the meaning of eight bytes in a general auxiliary entry: a line pointer and an end
// index, or array dimensions. Reader and writer both ask here, so an entry goes out in the layout
// it came in with.
bool has_end_index(int type, int storage_class)
{
    return xcoff_is_function_type(static_cast<uint16_t>(type)) || storage_class == C_BLOCK || storage_class == C_FCN || storage_class == C_STRTAG ||
           storage_class == C_UNTAG || storage_class == C_ENTAG;
}

void read_file_header(std::span<const byte> bytes, coff_file_header& header)
{
    byte_cursor in(bytes, order);
    // Initializers in braces are evaluated from left to right, so each call takes the next field
    // of the record. Their order is the file layout and must not be changed on its own. The widths
    // add up to 20 bytes, the file_header_size of the table below.
    header = {.magic = in.u16(),
              .section_count = in.u16(),
              .time_stamp = in.u32(),
              .symbol_table_position = in.u32(),
              .symbol_count = in.u32(),
              .opt_header_size = in.u16(),
              .flags = in.u16()};
}

void write_file_header(const coff_file_header& header, std::span<byte> bytes)
{
    byte_writer out(bytes);
    out.u16(header.magic);
    out.u16(header.section_count);
    out.u32(header.time_stamp);
    out.u32(header.symbol_table_position);
    out.u32(header.symbol_count);
    out.u16(header.opt_header_size);
    out.u16(header.flags);
}

void read_opt_header(std::span<const byte> bytes, coff_opt_header& header)
{
    byte_cursor in(bytes, order);
    header.magic = in.u16();
    header.version = in.u16();
    header.text_size = in.u32();
    header.data_size = in.u32();
    header.bss_size = in.u32();
    header.entry = in.u32();
    header.text_start = in.u32();
    header.data_start = in.u32();
    header.toc = in.u32();
    header.entry_section = in.u16();
    header.text_section = in.u16();
    header.data_section = in.u16();
    header.toc_section = in.u16();
    header.loader_section = in.u16();
    header.bss_section = in.u16();
    header.text_align = in.u16();
    header.data_align = in.u16();
    header.module_type = in.u16();
    header.cpu_type = in.u16();
    header.max_stack = in.u32();
    header.max_data = in.u32();
}

// Two lengths are possible. The fields up to data_start fill 28 bytes, and a span shorter than 72
// ends there. In a full header the fields reach byte 60, and the last 12 bytes keep the zeros set
// by byte_writer.
void write_opt_header(const coff_opt_header& header, std::span<byte> bytes)
{
    byte_writer out(bytes);
    out.u16(header.magic);
    out.u16(header.version);
    out.u32(header.text_size);
    out.u32(header.data_size);
    out.u32(header.bss_size);
    out.u32(header.entry);
    out.u32(header.text_start);
    out.u32(header.data_start);
    if (bytes.size() < 72)
        return;
    out.u32(header.toc);
    out.u16(header.entry_section);
    out.u16(header.text_section);
    out.u16(header.data_section);
    out.u16(header.toc_section);
    out.u16(header.loader_section);
    out.u16(header.bss_section);
    out.u16(header.text_align);
    out.u16(header.data_align);
    out.u16(header.module_type);
    out.u16(header.cpu_type);
    out.u32(header.max_stack);
    out.u32(header.max_data);
}

// The name is read at its fixed width and may fill it without a terminating zero. The counts take
// 16 bits each and the flags 32, which ends the record at 40 bytes.
void read_section_header(std::span<const byte> bytes, coff_section_header& header)
{
    byte_cursor in(bytes, order);
    read_bytes(in, header.name);
    header.physical_address = in.u32();
    header.virtual_address = in.u32();
    header.size = in.u32();
    header.contents_position = in.u32();
    header.reloc_position = in.u32();
    header.line_position = in.u32();
    header.reloc_count = in.u16();
    header.line_count = in.u16();
    header.flags = in.u32();
}

// The counts have 16 bits: too many line numbers are only cut, too many relocations fail the write.
unsigned write_section_header(const ruk_file* file, const coff_section_header& header, std::span<byte> bytes)
{
    // The search stops at the end of the array, so a name that uses the full width is taken whole
    // without reading past it.
    const std::string name(reinterpret_cast<const char*>(header.name.data()),
                           std::ranges::find(header.name, 0) - header.name.begin());
    const std::string file_name = file ? ruk_display_name(file) : "";
    uint32_t line_count = header.line_count, reloc_count = header.reloc_count;
    // A count of 0x12345 is reported and written as 0xffff, and the call still succeeds, as line
    // numbers serve debugging alone.
    if (line_count > 0xffff) {
        ruk_error_handler("%s: warning: %s: line number overflow: 0x%x > 0xffff", file_name, name, line_count);
        line_count = 0xffff;
    }
    // Here the loss would matter, because relocations beyond the stored count could not be found
    // again. The error is set and the result becomes 0.
    const bool fits = reloc_count <= 0xffff;
    if (!fits) {
        ruk_error_handler("%s: %s: reloc overflow: 0x%x > 0xffff", file_name, name, reloc_count);
        ruk_set_error(ruk_error_type::file_truncated);
        reloc_count = 0xffff;
    }
    byte_writer out(bytes);
    out.bytes(header.name);
    out.u32(header.physical_address);
    out.u32(header.virtual_address);
    out.u32(header.size);
    out.u32(header.contents_position);
    out.u32(header.reloc_position);
    out.u32(header.line_position);
    out.u16(static_cast<uint16_t>(reloc_count));
    out.u16(static_cast<uint16_t>(line_count));
    out.u32(header.flags);
    // The result is the number of bytes written, with 0 for failure. After an overflow the span is
    // filled all the same, so the caller must go by the result and not by the bytes.
    return fits ? static_cast<unsigned>(bytes.size()) : 0;
}

// The name bytes are kept raw. The last byte tells how many auxiliary entries follow, which the
// readers of those entries need to find the csect one.
void read_symbol_entry(std::span<const byte> bytes, coff_internal_symbol& symbol)
{
    byte_cursor in(bytes, order);
    read_bytes(in, symbol.name);
    symbol.value = in.u32();
    symbol.section_number = in.s16();
    symbol.type = in.u16();
    symbol.storage_class = in.u8();
    symbol.aux_count = in.u8();
}

void write_symbol_entry(const coff_internal_symbol& symbol, std::span<byte> bytes)
{
    byte_writer out(bytes);
    out.bytes(symbol.name);
    out.u32(symbol.value);
    out.u16(static_cast<uint16_t>(symbol.section_number));
    out.u16(symbol.type);
    out.u8(symbol.storage_class);
    out.u8(symbol.aux_count);
}

// An auxiliary entry does not say what it holds, so its layout follows from the symbol's class and
// type and from its place among the entries. The tests run from special to general: file name,
// csect, section, then the common layout. Clearing aux first leaves the fields of the other
// layouts at zero.
void read_aux_entry(std::span<const byte> bytes, int type, int storage_class, int index, int count,
                    coff_internal_aux& aux)
{
    byte_cursor in(bytes, order);
    aux = {};
    if (storage_class == C_FILE) {
        // A long inline name runs on through the following entries, which the first one stands for.
        if (index == 0)
            read_bytes(in, aux.file_name);
        return;
    }
    // This must come before the section test, since position decides here: the last entry of a
    // csect class is a csect entry whatever the symbol's type. Its fields fill all 18 bytes.
    if (is_csect(storage_class, index, count)) {
        aux.csect_length = in.u32();
        aux.parameter_hash = in.u32();
        aux.section_hash_index = in.u16();
        aux.symbol_type = in.u8();
        aux.mapping_class = in.u8();
        aux.stab = in.u32();
        aux.section_stab = in.u16();
        return;
    }
    // Eight bytes are used here, and the rest of the entry is not read.
    if (is_section_aux(storage_class, type)) {
        aux.section_length = in.u32();
        aux.section_reloc_count = in.u16();
        aux.section_line_count = in.u16();
        return;
    }
    aux.tag_index = static_cast<int32_t>(in.u32());
    // The same four bytes hold either one 32-bit function size or a 16-bit line and a 16-bit size.
    // The test must match the one in write_aux_entry, or a copied entry would have its halves
    // mixed up.
    if (xcoff_is_function_type(static_cast<uint16_t>(type))) {
        aux.function_size = in.u32();
    } else {
        aux.line = in.u16();
        aux.size = in.u16();
    }
    // A function type always takes this branch, since has_end_index accepts it as well. The two
    // words cover bytes 8 to 15, which leaves tv_index at byte 16.
    if (has_end_index(type, storage_class)) {
        aux.line_pointer = in.u32();
        aux.end_index = static_cast<int32_t>(in.u32());
    } else {
        for (uint16_t& dimension : aux.dimensions)
            dimension = in.u16();
    }
    aux.tv_index = in.u16();
}

// Mirrors read_aux_entry test by test, so type, class, index and count must be the ones the entry
// was read with. A different index, for example, could turn a csect entry into a general one.
// Bytes that a shorter layout does not reach stay zero.
void write_aux_entry(const coff_internal_aux& aux, int type, int storage_class, int index, int count,
                     std::span<byte> bytes)
{
    byte_writer out(bytes);
    if (storage_class == C_FILE) {
        out.bytes(aux.file_name);
        return;
    }
    if (is_csect(storage_class, index, count)) {
        out.u32(aux.csect_length);
        out.u32(aux.parameter_hash);
        out.u16(aux.section_hash_index);
        out.u8(aux.symbol_type);
        out.u8(aux.mapping_class);
        out.u32(aux.stab);
        out.u16(aux.section_stab);
        return;
    }
    if (is_section_aux(storage_class, type)) {
        out.u32(aux.section_length);
        out.u16(aux.section_reloc_count);
        out.u16(aux.section_line_count);
        return;
    }
    out.u32(static_cast<uint32_t>(aux.tag_index));
    if (xcoff_is_function_type(static_cast<uint16_t>(type))) {
        out.u32(aux.function_size);
    } else {
        out.u16(aux.line);
        out.u16(static_cast<uint16_t>(aux.size));
    }
    if (has_end_index(type, storage_class)) {
        out.u32(aux.line_pointer);
        out.u32(static_cast<uint32_t>(aux.end_index));
    } else {
        for (uint16_t dimension : aux.dimensions)
            out.u16(dimension);
    }
    out.u16(aux.tv_index);
}

// Four bytes of address and two of line number make the 6-byte stride given in the table below.
void read_line_entry(std::span<const byte> bytes, coff_internal_line& line)
{
    byte_cursor in(bytes, order);
    line.address = in.u32();
    line.line = in.u16();
}

void write_line_entry(const coff_internal_line& line, std::span<byte> bytes)
{
    byte_writer out(bytes);
    out.u32(line.address);
    out.u16(line.line);
}

// The record is cleared first because the file supplies four fields, and whatever else the
// internal form holds must not keep values from an earlier use. Size and type are single bytes
// here, unlike the 16-bit type of a loader relocation.
void read_reloc_entry(std::span<const byte> bytes, coff_internal_reloc& reloc)
{
    byte_cursor in(bytes, order);
    reloc = {};
    reloc.address = in.u32();
    reloc.symbol_index = in.u32();
    reloc.size = in.u8();
    reloc.type = in.u8();
}

void write_reloc_entry(const coff_internal_reloc& reloc, std::span<byte> bytes)
{
    byte_writer out(bytes);
    out.u32(reloc.address);
    out.u32(reloc.symbol_index);
    out.u8(reloc.size);
    out.u8(static_cast<uint8_t>(reloc.type));
}

bool check_magic(const coff_file_header& header)
{
    return header.magic == 0x1DF || header.magic == 0x1DD || header.magic == 0x1D8;
}

// The top bit of the storage class decides: 0x7f keeps its name in the usual place, 0x80 and above
// have it in the debug section.
bool name_in_debug(const coff_internal_symbol& symbol)
{
    return (symbol.storage_class & 0x80) != 0;
}

// A label's csect length is the index of the csect that holds it.
bool link_csect_aux(std::span<coff_entry> table, const coff_entry& symbol, int aux_index, coff_entry& aux)
{
    const uint8_t storage_class = symbol.symbol.storage_class;
    if (!is_csect(storage_class, aux_index, symbol.symbol.aux_count))
        return false;
    if ((aux.aux.symbol_type & 7) == XTY_LD && aux.aux.csect_length < table.size())
        aux.fix_scnlen = true;
    return true;
}

// Adds nothing and returns false unless the entry is the csect one. The length is shown as an
// index for a label and as a value otherwise. symbol_type is split in two: 0x11 prints as typ 1
// and algn 2.
bool print_csect_aux(std::string& out, std::span<const coff_entry>, const coff_entry& symbol, const coff_entry& aux,
                     int index)
{
    if (!is_csect(symbol.symbol.storage_class, index, symbol.symbol.aux_count))
        return false;
    out += "AUX ";
    if ((aux.aux.symbol_type & 7) == XTY_LD)
        string_appendf(out, "indx %4u", aux.aux.csect_length);
    else
        string_appendf(out, "val %5u", aux.aux.csect_length);
    string_appendf(out, " prmhsh %u snhsh %u typ %d algn %d clss %u stb %u snstb %u", aux.aux.parameter_hash,
                   aux.aux.section_hash_index, aux.aux.symbol_type & 7, aux.aux.symbol_type >> 3,
                   aux.aux.mapping_class, aux.aux.stab, aux.aux.section_stab);
    return true;
}

} // namespace

// Declared here because the table below takes their addresses; the signatures must agree with the
// definitions.
bool xcoff_arch_from_header(ruk_file* file, const coff_file_header& header);
coff_private_data* xcoff_private_from_headers(ruk_file* file, const coff_file_header& header,
                                              const coff_opt_header* opt);
bool xcoff_section_flags(ruk_file* file, const coff_section_header& header, const char* name, ruk_section* section,
                         uint32_t* flags);
void xcoff_overflow_section(ruk_file* file, ruk_section* section, const coff_section_header& header);
bool xcoff_read_symbols(ruk_file* file);

// The one way to the functions above, which are local to this namespace block. The entry sizes
// must equal what the readers and writers step over: 20 for the file header, 40 for a section
// header, 18 for a symbol or auxiliary entry, 10 for a relocation and 6 for a line. A field added
// to a record therefore needs its size changed here too.
const ruk_coff_backend xcoff_backend = {
    .read_file_header = read_file_header,
    .read_opt_header = read_opt_header,
    .read_section_header = read_section_header,
    .read_symbol_entry = read_symbol_entry,
    .read_aux_entry = read_aux_entry,
    .read_line_entry = read_line_entry,
    .read_reloc_entry = read_reloc_entry,
    .write_file_header = write_file_header,
    .write_opt_header = write_opt_header,
    .write_section_header = write_section_header,
    .write_symbol_entry = write_symbol_entry,
    .write_aux_entry = write_aux_entry,
    .write_line_entry = write_line_entry,
    .write_reloc_entry = write_reloc_entry,
    .file_header_size = 20,
    .opt_header_size = 72,
    .section_header_size = 40,
    .symbol_entry_size = 18,
    .aux_entry_size = 18,
    .reloc_entry_size = 10,
    .line_entry_size = 6,
    .file_name_length = 14,
    .long_file_names = true,
    .long_section_names = false,
    .default_align_power = 3,
    .names_in_strings = false,
    .debug_name_prefix_size = 2,
    .check_file_header = check_magic,
    .set_arch_from_header = xcoff_arch_from_header,
    .make_private_from_headers = xcoff_private_from_headers,
    .section_flags_from_header = xcoff_section_flags,
    .set_section_alignment = xcoff_overflow_section,
    .read_symbol_table = xcoff_read_symbols,
    .name_in_debug_section = name_in_debug,
    .link_aux_entry = link_csect_aux,
    .print_aux_entry = print_csect_aux,
};

} // namespace kiv
