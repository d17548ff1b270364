// The ".loader" section of an XCOFF executable or shared object, handed out as dynamic symbols and relocations.
#include "ruk/coff/xcoff_link.h"

#include "ruk/report.h"
#include "utility/byte_cursor.h"

#include <algorithm>

namespace kiv {

namespace {

// The raw bytes are kept next to the decoded header because the header's offsets count from the
// start of these contents.
struct loader_view {
    std::span<const byte> contents;
    xcoff_loader_header header;
};

// The section and its header, once the counts are known to fit inside it.
std::optional<loader_view> read_loader(ruk_file* file)
{
    if (!(file->flags & FILE_DYNAMIC))
        return ruk_fail_none(ruk_error_type::invalid_operation);
    ruk_section* loader = ruk_get_section_by_name(file, ".loader");
    if (!loader)
        return ruk_fail_none(ruk_error_type::no_symbols);
    const auto contents = ruk_get_full_section_contents(file, loader);
    if (!contents)
        return std::nullopt;
    if (contents->size() < xcoff_loader_header_size)
        return ruk_fail_none(ruk_error_type::bad_value);
    loader_view view{.contents = *contents, .header = xcoff_read_loader_header(*contents)};
    // The sums are made in 64 bits so that a huge count cannot wrap round and pass the test. With
    // the 32, 24 and 12 bytes that the header, symbol and relocation readers take, 2 symbols and 3
    // relocations need 32 + 48 + 36 = 116 bytes.
    const uint64_t symbols_end = xcoff_loader_header_size + uint64_t(view.header.symbol_count) * xcoff_loader_symbol_size;
    const uint64_t relocs_end = symbols_end + uint64_t(view.header.reloc_count) * xcoff_loader_reloc_size;
    if (relocs_end > contents->size())
        return ruk_fail_none(ruk_error_type::bad_value);
    return view;
}

} // namespace

// Reads eight words. The last two offsets are not stored in the header but derived, as the symbols
// follow the header and the relocations follow the symbols: 2 symbols put the relocations at 32 +
// 48 = 80. The counts are taken as they stand; read_loader checks them afterwards.
xcoff_loader_header xcoff_read_loader_header(std::span<const byte> bytes)
{
    byte_cursor in(bytes, byte_order::big);
    xcoff_loader_header header;
    header.version = in.u32();
    header.symbol_count = in.u32();
    header.reloc_count = in.u32();
    header.import_length = in.u32();
    header.import_count = in.u32();
    header.import_offset = in.u32();
    header.string_length = in.u32();
    header.string_offset = in.u32();
    header.symbol_offset = xcoff_loader_header_size;
    header.reloc_offset = xcoff_loader_header_size + header.symbol_count * xcoff_loader_symbol_size;
    return header;
}

// The fields are read in file order, 24 bytes in all. The name stays raw here, because its eight
// bytes may hold either characters or a string table offset.
xcoff_loader_symbol xcoff_read_loader_symbol(std::span<const byte> bytes)
{
    byte_cursor in(bytes, byte_order::big);
    xcoff_loader_symbol symbol;
    for (byte& each : symbol.name)
        each = in.u8();
    symbol.value = in.u32();
    symbol.section_number = in.s16();
    symbol.type = in.u8();
    symbol.mapping_class = in.u8();
    symbol.import_index = in.u32();
    symbol.parameter_check = in.u32();
    return symbol;
}

xcoff_loader_reloc xcoff_read_loader_reloc(std::span<const byte> bytes)
{
    byte_cursor in(bytes, byte_order::big);
    xcoff_loader_reloc reloc;
    reloc.address = in.u32();
    reloc.symbol_index = in.u32();
    reloc.type = in.u16();
    reloc.section_number = in.s16();
    return reloc;
}

// The derived symbol and relocation offsets are not written, since the reader works them out
// again. The span must hold 32 bytes.
void xcoff_write_loader_header(const xcoff_loader_header& header, std::span<byte> bytes)
{
    const uint32_t words[] = {header.version,      header.symbol_count,  header.reloc_count,
                              header.import_length, header.import_count, header.import_offset,
                              header.string_length, header.string_offset};
    for (size_t i = 0; i < std::size(words); ++i)
        store_u32(&bytes[4 * i], byte_order::big, words[i]);
}

// The fixed offsets mirror the read order of xcoff_read_loader_symbol and must change together
// with it. A negative section number keeps its bits through the cast: -1 is written as 0xffff and
// read back as -1.
void xcoff_write_loader_symbol(const xcoff_loader_symbol& symbol, std::span<byte> bytes)
{
    std::ranges::copy(symbol.name, bytes.begin());
    store_u32(&bytes[8], byte_order::big, symbol.value);
    store_u16(&bytes[12], byte_order::big, static_cast<uint16_t>(symbol.section_number));
    bytes[14] = symbol.type;
    bytes[15] = symbol.mapping_class;
    store_u32(&bytes[16], byte_order::big, symbol.import_index);
    store_u32(&bytes[20], byte_order::big, symbol.parameter_check);
}

void xcoff_write_loader_reloc(const xcoff_loader_reloc& reloc, std::span<byte> bytes)
{
    store_u32(&bytes[0], byte_order::big, reloc.address);
    store_u32(&bytes[4], byte_order::big, reloc.symbol_index);
    store_u16(&bytes[8], byte_order::big, reloc.type);
    store_u16(&bytes[10], byte_order::big, static_cast<uint16_t>(reloc.section_number));
}

// An inline name of eight bytes has no terminator; a long one lives in the string table behind its length.
std::string xcoff_loader_symbol_name(std::span<const byte> loader, const xcoff_loader_header& header,
                                     const xcoff_loader_symbol& symbol)
{
    // Four leading zero bytes mark a long name, whose offset is in the other four. Anything else
    // is an inline name, cut at its first zero or taken whole when all eight bytes are used.
    if (load_u32(symbol.name.data(), byte_order::big) != 0) {
        const auto end = std::find(symbol.name.begin(), symbol.name.end(), 0);
        return std::string(symbol.name.begin(), end);
    }
    // The offset counts from the string table and points past the two-byte length, so 2 names the
    // first string. The sum is 64-bit to keep it from wrapping. A missing table or an offset
    // beyond the section gives an empty name.
    const uint64_t at = uint64_t(header.string_offset) + load_u32(symbol.name.data() + 4, byte_order::big);
    if (header.string_offset == 0 || at >= loader.size())
        return {};
    const auto rest = loader.subspan(at);
    const auto end = std::find(rest.begin(), rest.end(), 0);
    return std::string(rest.begin(), end);
}

// The symbols are made in the file's memory and the returned table points at them, so the table
// must not outlive the file. Their order is that of the loader section, on which the relocation
// indexes depend.
std::optional<ruk_symbol_table> xcoff_canonicalize_dynamic_symtab(ruk_file* file)
{
    const std::optional<loader_view> loader = read_loader(file);
    if (!loader)
        return std::nullopt;
    const xcoff_loader_header& header = loader->header;
    std::span<coff_symbol> symbols = file->memory.make_array<coff_symbol>(header.symbol_count);
    ruk_symbol_table table;
    for (uint32_t i = 0; i < header.symbol_count; ++i) {
        const xcoff_loader_symbol entry = xcoff_read_loader_symbol(
            loader->contents.subspan(header.symbol_offset + i * xcoff_loader_symbol_size, xcoff_loader_symbol_size));
        coff_symbol& symbol = symbols[i];
        symbol.owner = file;
        if (load_u32(entry.name.data(), byte_order::big) != 0) {
            const size_t length = std::find(entry.name.begin(), entry.name.end(), 0) - entry.name.begin();
            symbol.name = file->memory.copy_string({reinterpret_cast<const char*>(entry.name.data()), length});
        } else {
            // The name lies in the string table, which must hold all of it.
            const uint64_t at = uint64_t(header.string_offset) + load_u32(entry.name.data() + 4, byte_order::big);
            const auto rest = at < loader->contents.size() ? loader->contents.subspan(at) : std::span<const byte>();
            const auto end = std::find(rest.begin(), rest.end(), 0);
            symbol.name = file->memory.copy_string({reinterpret_cast<const char*>(rest.data()), size_t(end - rest.begin())});
        }
        // Mapping class 7 overrides the section number and puts the symbol in the absolute
        // section.
        symbol.section = entry.mapping_class == 7 ? ruk_absolute_section()
                                                  : coff_section_by_number(file, entry.section_number);
        // Loader values are addresses, while a symbol's value counts from its section: 0x10000150
        // in a section at 0x10000100 becomes 0x50. The section must therefore be chosen first.
        symbol.value = entry.value - symbol.section->vma;
        // Bit 0x08 counts only together with 0x10: type 0x18 gives a weak symbol, 0x10 a global
        // one, and 0x08 alone sets no flag.
        if (entry.type & 0x10)
            symbol.flags = (entry.type & 0x08) ? SYM_WEAK : SYM_GLOBAL;
        table.push_back(&symbol);
    }
    // Set only once the whole table is built, so a failed read leaves the count as it was.
    file->dynsymcount = header.symbol_count;
    return table;
}

// The symbols must be those of xcoff_canonicalize_dynamic_symtab in unchanged order, because a
// relocation names its symbol by position. One bad index fails the whole call, and no partial
// table is returned.
std::optional<std::vector<ruk_reloc_entry*>> xcoff_canonicalize_dynamic_reloc(ruk_file* file,
                                                                            ruk_symbol_span symbols)
{
    const std::optional<loader_view> loader = read_loader(file);
    if (!loader)
        return std::nullopt;
    const xcoff_loader_header& header = loader->header;
    std::span<ruk_reloc_entry> entries = file->memory.make_array<ruk_reloc_entry>(header.reloc_count);
    std::vector<ruk_reloc_entry*> table;
    for (uint32_t i = 0; i < header.reloc_count; ++i) {
        const xcoff_loader_reloc entry = xcoff_read_loader_reloc(
            loader->contents.subspan(header.reloc_offset + i * xcoff_loader_reloc_size, xcoff_loader_reloc_size));
        ruk_reloc_entry& reloc = entries[i];
        // This must be tested first, or the value would fall through to the range check and be
        // refused as a bad index.
        if (entry.symbol_index == 0xffffffff) {
            reloc.symbol = ruk_absolute_section()->symbol; // relocated by no symbol
        } else if (entry.symbol_index < 3) {
            static constexpr const char* names[] = {".text", ".data", ".bss"};
            ruk_section* section = ruk_get_section_by_name(file, names[entry.symbol_index]);
            if (!section)
                return ruk_fail_none(ruk_error_type::bad_value);
            reloc.symbol = section->symbol;
        } else if (entry.symbol_index - 3 < symbols.size()) {
            reloc.symbol = symbols[entry.symbol_index - 3];
        } else {
            return ruk_fail_none(ruk_error_type::bad_value);
        }
        reloc.address = entry.address;
        reloc.addend = 0;
        reloc.howto = xcoff_dynamic_reloc_howto();
        table.push_back(&reloc);
    }
    return table;
}

} // namespace kiv
