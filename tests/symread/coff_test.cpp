// The COFF reader, through a test format: no format of the object-file library has COFF symbols. Its tables are
// made here, in the usual layout of 18-byte symbols and 6-byte line numbers, little-endian as a PE file has them.
#include "ruk/coff_symbols.h"
#include "ruk/format.h"
#include "ruk/section.h"
#include "ruk/target.h"
#include "support/debugger.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/source_position.h"
#include "symtab/symbol_file.h"
#include "value/type.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kiv {
namespace {

// Builds COFF and PE images byte by byte and checks what the symbol reader makes of them. Each
// test fills a buffer and has the file-level section list, symbol table position and symbol count
// set to match it. The fixture's load then opens the buffer, and the format check calls recognize,
// which turns those variables into sections and hands the reader the three swap routines. The
// variables must therefore be set before load, and they keep their values from one test to the
// next. Lookups of symbols, types, lines and minimal symbols then show the result.
class image {
public:
    std::size_t size() const { return bytes_.size(); }
    // Grows the image with zero bytes up to OFFSET but never shortens it, so a writer can go back
    // to fill a gap without losing what lies beyond.
    void at(std::size_t offset) { bytes_.resize(std::max(bytes_.size(), offset)); cursor_ = offset; }
    image& u8(unsigned v) { return put(v, 1); }
    image& u16(unsigned v) { return put(v, 2); }
    image& u32(std::uint32_t v) { return put(v, 4); }
    // Cuts S at WIDTH or fills up with zeros, so a fixed field keeps its size: "_counter" takes
    // all 8 bytes of a name and leaves no terminator.
    image& text(std::string_view s, std::size_t width)
    {
        for (std::size_t i = 0; i < width; ++i)
            u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
        return *this;
    }
    std::vector<byte> take() { return bytes_; }

private:
    // Writes the low COUNT bytes of V, lowest first, over what is there or past the end: 0x1004 in
    // four bytes becomes 04 10 00 00. The cursor moves on, so chained calls lay down field after
    // field.
    image& put(std::uint64_t v, int count)
    {
        if (bytes_.size() < cursor_ + count)
            bytes_.resize(cursor_ + count);
        for (int i = 0; i < count; ++i)
            bytes_[cursor_++] = static_cast<byte>(v >> (8 * i));
        return *this;
    }
    std::vector<byte> bytes_;
    std::size_t cursor_ = 0;
};

std::uint32_t le32(std::span<const byte> b, std::size_t at)
{
    return load_u32(b.data() + at, byte_order::little);
}

void swap_symbol(const ruk_file*, std::span<const byte> b, coff_internal_symbol& s)
{
    std::memcpy(s.name.data(), b.data(), 8);
    s.value = le32(b, 8);
    // Signed, because negative section numbers have meanings of their own: the -2 that entry
    // writes as 0xfffe must come back as -2, not 65534.
    s.section_number = static_cast<std::int16_t>(load_u16(b.data() + 12, byte_order::little));
    s.type = load_u16(b.data() + 14, byte_order::little);
    s.storage_class = b[16];
    s.aux_count = b[17];
}

// Decodes the same bytes in several ways at once. The fields overlap, and the reader must take
// those that suit the symbol: for "_area" the word at 4 is the function size 0x20, while for
// "shape" the upper half of that word, at 6, is the size 8.
void swap_aux(const ruk_file*, std::span<const byte> b, int, int storage_class, coff_internal_aux& a)
{
    std::memcpy(a.file_name.data(), b.data(), 14);
    a.tag_index = static_cast<std::int32_t>(le32(b, 0));
    a.size = load_u16(b.data() + 6, byte_order::little);
    a.line = load_u16(b.data() + 4, byte_order::little);
    a.function_size = le32(b, 4);
    a.line_pointer = le32(b, 8);
    a.end_index = static_cast<std::int32_t>(le32(b, 12));
    a.section_length = le32(b, 0);
    if (storage_class == 101) // ".bf" and ".ef" keep their line at offset 4
        a.function_size = 0;
}

void swap_line(const ruk_file*, std::span<const byte> b, coff_internal_line& l)
{
    l.address = le32(b, 0);
    l.line = load_u16(b.data() + 4, byte_order::little);
}

// The target index is the number by which symbol entries name the section, so it must agree with
// the section passed to entry.
struct section_spec {
    const char* name;
    std::uint32_t flags;
    core_addr vma;
    std::uint32_t size;
    int target_index;
    ruk_position line_filepos = 0;
    std::uint32_t line_count = 0;
};

// What the test format's recognition makes of the file.
std::vector<section_spec> sections_to_make;
ruk_position symbol_table_at = 0;
std::uint32_t symbol_count = 0;

// Accepts a file without looking at its bytes, so damaged contents still get as far as the reader.
const ruk_target* recognize(ruk_file* file)
{
    for (const section_spec& spec : sections_to_make) {
        ruk_section* s = ruk_make_section_with_flags(file, spec.name, spec.flags);
        s->vma = s->lma = spec.vma;
        s->size = spec.size;
        s->target_index = spec.target_index;
        s->line_filepos = spec.line_filepos;
        s->lineno_count = spec.line_count;
    }
    file->symcount = symbol_count;
    auto data = std::make_unique<ruk_coff_data>();
    data->symbol_table_position = symbol_table_at;
    data->swap_symbol_in = swap_symbol;
    data->swap_aux_in = swap_aux;
    data->swap_line_in = swap_line;
    file->format_data = std::move(data);
    return file->target;
}

constexpr ruk_target test_coff_target = {.name = "coff-test-little",
                                         .flavour = ruk_flavour::coff,
                                         .byteorder = byte_order::little,
                                         .header_byteorder = byte_order::little,
                                         .symbol_leading_char = '_',
                                         .check_format = {.object = recognize}};

// Differs from test_coff_target in the name alone, so the name is all that the target itself can
// tell of a PE file.
constexpr ruk_target test_pe_target = {.name = "pe-i386",
                                       .flavour = ruk_flavour::coff,
                                       .byteorder = byte_order::little,
                                       .header_byteorder = byte_order::little,
                                       .symbol_leading_char = '_',
                                       .check_format = {.object = recognize}};

constexpr std::uint32_t code = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE | ruk_section::HAS_CONTENTS;
constexpr std::uint32_t data = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::DATA | ruk_section::HAS_CONTENTS;

// One symbol entry.
void entry(image& out, std::string_view name, std::uint32_t value, int section, unsigned type, int storage_class,
           int aux_count)
{
    out.text(name, 8).u32(value).u16(static_cast<std::uint16_t>(section)).u16(type).u8(storage_class).u8(aux_count);
}

// A file of one function with a line table, a static, a structure and a global after the file's range.
std::vector<byte> shapes_object()
{
    // Four line entries of 6 bytes end at 0x98, before the symbols begin. Symbol indexes count
    // auxiliary entries too: "_area" is 2, "shape" 11, ".text" 17 and "_globl" 19.
    const std::uint32_t symbols_at = 0x100, lines_at = 0x80;
    image out;
    out.at(lines_at);
    // The function's own entry, then three lines relative to its first.
    out.u32(2).u16(0).u32(0x1004).u16(2).u32(0x1010).u16(3).u32(0x1018).u16(4);
    out.at(symbols_at);
    // The value 19 is the index of "_globl", where the symbols of this file end.
    entry(out, ".file", 19, -2, 0, 103, 1);
    out.text("src/shapes.c", 18);
    entry(out, "_area", 0x1000, 1, 0x24, 2, 1); // a function returning int
    // The size 0x20 puts the function's end at 0x1020, and the line pointer leads to the
    // function's own entry in the line table.
    out.u32(0).u32(0x20).u32(lines_at).u32(19).u16(0);
    entry(out, ".bf", 0x1000, 1, 0, 101, 1);
    out.u32(0).u16(10).u16(0).u32(0).u32(0).u16(0);
    entry(out, "side", 8, -1, 4, 9, 0);
    entry(out, "result", 0xfffffffc, -1, 4, 1, 0);
    entry(out, ".ef", 0x101c, 1, 0, 101, 1);
    out.u32(0).u16(4).u16(0).u32(0).u32(0).u16(0);
    entry(out, "_counter", 0x2000, 2, 4, 3, 0);
    entry(out, "shape", 0, -2, 8, 10, 1);
    // The structure is 8 bytes long, and 17 is the index just past its ".eos" and the auxiliary
    // entry of that.
    out.u32(0).u16(0).u16(8).u32(0).u32(17).u16(0);
    entry(out, "width", 0, -1, 4, 8, 0);
    entry(out, "height", 4, -1, 4, 8, 0);
    entry(out, ".eos", 8, -1, 0, 102, 1);
    out.u32(11).u16(0).u16(8).u32(0).u32(0).u16(0);
    entry(out, ".text", 0x1000, 1, 0, 3, 1);
    out.u32(0x40).u32(0).u32(0).u32(0).u16(0);
    entry(out, "_globl", 0x2004, 2, 4, 2, 0); // after the last file's range
    out.u32(4); // an empty string table

    sections_to_make = {{".text", code, 0x1000, 0x40, 1, lines_at, 4}, {".data", data, 0x2000, 0x10, 2}};
    symbol_table_at = symbols_at;
    // 13 symbols and 7 auxiliary entries. Adding one above changes this count and shifts the
    // indexes of those after it.
    symbol_count = 20;
    return out.take();
}

class coff_reading : public debugger_test {
protected:
    objfile* load(std::vector<byte> bytes, const ruk_target* format = &test_coff_target)
    {
        ruk_file_ptr file = ruk_open_memory("shapes.dll", format, std::move(bytes));
        // An ASSERT_ macro returns without a value, so it cannot stand in a function that returns
        // a pointer.
        EXPECT_TRUE(ruk_check_format(file.get(), ruk_format::object));
        return symbol_file_add(kiv_ruk_ref(std::move(file)), 0, {}, 0);
    }

};

TEST_F(coff_reading, functions_get_blocks_and_lines_and_files_their_symtabs)
{
    objfile* file = load(shapes_object());
    ASSERT_TRUE(file);

    symbol* area = lookup_symbol("area", nullptr, VAR_DOMAIN).sym;
    ASSERT_TRUE(area);
    ASSERT_EQ(area->aclass, LOC_BLOCK);
    EXPECT_EQ(area->function_block->start, 0x1000u);
    EXPECT_EQ(area->function_block->end, 0x1020u);
    // The directory in "src/shapes.c" is not expected in the symtab's name.
    EXPECT_STREQ(area->symtab->filename, "shapes.c");
    symbol* side = lookup_symbol("side", area->function_block, VAR_DOMAIN).sym;
    ASSERT_TRUE(side);
    EXPECT_EQ(side->aclass, LOC_ARG);
    EXPECT_EQ(side->constant, 8);
    symbol* result = lookup_symbol("result", area->function_block, VAR_DOMAIN).sym;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->aclass, LOC_LOCAL);
    // The table holds 0xfffffffc, which has to be taken as a signed 32-bit offset.
    EXPECT_EQ(result->constant, -4);

    const std::pair<core_addr, int> lines[] = {{0x1004, 11}, {0x1010, 12}, {0x1018, 13}};
    for (auto [pc, line] : lines)
        EXPECT_EQ(find_pc_line(pc, false).line, line) << pc;

    symbol* shape = lookup_symbol("shape", nullptr, STRUCT_DOMAIN).sym;
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->type->code(), TYPE_CODE_STRUCT);
    EXPECT_EQ(shape->type->length, 8u);
    ASSERT_EQ(shape->type->nfields(), 2);
    EXPECT_STREQ(shape->type->fields()[1].name, "height");
    EXPECT_EQ(shape->type->fields()[1].bitpos(), 32);

    symbol* counter = lookup_symbol("counter", area->function_block, VAR_DOMAIN).sym;
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->aclass, LOC_STATIC);
    EXPECT_EQ(counter->address, 0x2000u);

    // The format's leading character is not part of the names.
    minimal_symbol* text = lookup_minimal_symbol("area");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind, minsym_text);
    symbol* global = lookup_symbol("globl", nullptr, VAR_DOMAIN).sym;
    ASSERT_TRUE(global);
    EXPECT_STREQ(global->symtab->filename, "_globals_");
    ASSERT_TRUE(lookup_minimal_symbol("globl"));
    EXPECT_EQ(lookup_minimal_symbol("globl")->kind, minsym_data);
}

TEST_F(coff_reading, a_pe_file_without_symbols_names_its_exports)
{
    const std::uint32_t header = 0x40, optional_size = 0xe0;
    image out;
    out.at(0x3c);
    out.u32(header);
    out.at(header);
    out.text("PE", 4).u16(0x14c).u16(2);
    out.at(header + 20);
    out.u16(optional_size);
    // The optional header starts 24 bytes after the signature's start. The number of directories
    // lies 92 bytes into it, followed by the export directory's address and size.
    out.at(header + 24 + 92);
    out.u32(16).u32(0x2000).u32(0x400); // the export directory claims more than its section holds
    out.at(header + 24 + optional_size);
    out.text(".text", 8).u32(0x1000).u32(0x1000).u32(0x200).u32(0x400).u32(0).u32(0).u32(0).u32(0);
    out.text(".edata", 8).u32(0x200).u32(0x2000).u32(0x200).u32(0x600).u32(0).u32(0).u32(0).u32(0);
    // An address in ".edata" becomes a file offset by taking off 0x2000 and adding 0x600, so the
    // names at 0x2080 are written at 0x680.
    const std::uint32_t directory = 0x600;
    out.at(directory + 12);
    out.u32(0x2040);
    out.at(directory + 24);
    out.u32(3).u32(0x2050).u32(0x2060).u32(0x2070);
    out.at(directory + 0x40);
    out.text("shapes.dll", 12);
    out.at(directory + 0x50);
    out.u32(0x1010).u32(0x1020).u32(0x2100); // the last lies in ".edata"
    out.at(directory + 0x60);
    out.u32(0x2080).u32(0x2090).u32(0x20a0);
    out.at(directory + 0x70);
    // Each name finds its address through this table: "area" takes slot 1 and so 0x1020,
    // "perimeter" slot 0 and so 0x1010. A reader that used the name's own position would swap the
    // two.
    out.u16(1).u16(0).u16(2); // not in ascending order
    out.at(directory + 0x80);
    out.text("area", 16).text("perimeter", 16).text("table", 16);
    // Fills the file up to 0x800, the end of the 0x200 bytes that ".edata" declares.
    out.at(directory + 0x200);

    // The image base in the header is left zero, so the expected addresses rest on these sections:
    // 0x1020 is 0x20 into ".text" and becomes 0x401020.
    sections_to_make = {{".text", code, 0x401000, 0x1000, 1}, {".edata", data, 0x402000, 0x200, 2}};
    symbol_table_at = 0;
    symbol_count = 0;
    ASSERT_TRUE(load(out.take(), &test_pe_target));

    const std::pair<const char*, core_addr> exports[] = {
        {"shapes!area", 0x401020}, {"area", 0x401020}, {"shapes!perimeter", 0x401010}, {"perimeter", 0x401010}};
    for (auto [name, address] : exports) {
        minimal_symbol* sym = lookup_minimal_symbol(name);
        ASSERT_TRUE(sym) << name;
        EXPECT_EQ(sym->address, address) << name;
        EXPECT_EQ(sym->kind, minsym_text) << name;
    }
    // The address of "table", 0x2100, is outside ".text", and no symbol is expected under either
    // form of the name.
    EXPECT_FALSE(lookup_minimal_symbol("table"));
    EXPECT_FALSE(lookup_minimal_symbol("shapes!table"));
}

TEST_F(coff_reading, damaged_tables_are_errors_or_complaints)
{
    // This one call also sets the variables that recognize reads. They stay right for all the
    // rounds, since only the bytes are changed.
    const std::vector<byte> good = shapes_object();
    // A fixed seed gives the same damage in each run, so a failing round can be repeated.
    std::mt19937 chance(25);
    for (int round = 0; round < 400; ++round) {
        std::vector<byte> bytes = good;
        const int changes = 1 + static_cast<int>(chance() % 6);
        for (int i = 0; i < changes; ++i) {
            // Only zero filler lies before the line table at 0x80, so changes there would be
            // wasted.
            const std::size_t at = 0x80 + chance() % (bytes.size() - 0x80);
            // About a third of the changes write 0xff, which tends to give huge counts and offsets
            // or negative indexes.
            bytes[at] = chance() % 3 == 0 ? static_cast<byte>(0xff) : static_cast<byte>(chance());
        }
        // An error is an acceptable answer to damage. A crash or an exception of another type
        // still fails the test.
        try {
            if (objfile* file = load(bytes)) {
                command("info functions");
                command("info types");
                command("info line area");
                command("ptype struct shape");
                // Keeps this round's symbols from answering the commands of the next.
                free_objfile(file);
            }
        } catch (const error_exception&) {
        }
    }
}

} // namespace
} // namespace kiv
