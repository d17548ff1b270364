// The library's own line lookup, from DWARF 2 to 4 and from DWARF 1, checked against llvm-dwarfdump.
#include "ruk/fixture.h"

#include "ruk/elf/dwarf1_entry.h"
#include "ruk/line_lookup.h"
#include "ruk/symbol.h"
#include "utility/file_name.h"

#include <regex>

namespace kiv {
namespace {

class line_lookup : public ruk_test {
protected:
    // The result is left as made.elf in the current directory, where the next call replaces it, so
    // a test opens and checks one variant before it makes another.
    static void make_dwarf_file(uint16_t version, uint8_t address_size, uint8_t line_range);
};

// Flattens a result so that file, function and line are compared at once. A result without a
// function name leaves the middle field empty, as in "a.c::4".
std::string describe(const ruk_line_result& found)
{
    if (!found)
        return "none";
    return string_printf("%s:%s:%u", found->file_name, found->function_name, found->line);
}

// Members are destroyed in reverse order, so the symbol table goes before the file it was read
// from. An empty file pointer means that loading failed.
struct loaded {
    ruk_file_ptr file;
    ruk_symbol_table symbols;
};

loaded load(const std::string& name)
{
    ruk_file_ptr file = ruk_openr(name, "");
    if (!file || !ruk_check_format(file.get(), ruk_format::object))
        return {};
    // The symbols are read while the local pointer still owns the file, as the return moves it
    // away. A failed read becomes an empty table and shows up later as a symbol that symbol_named
    // cannot find.
    std::optional<ruk_symbol_table> symbols = ruk_canonicalize_symtab(file.get());
    return {std::move(file), symbols.value_or(ruk_symbol_table{})};
}

const ruk_symbol* symbol_named(const loaded& in, std::string_view name)
{
    for (const ruk_symbol* symbol : in.symbols)
        if (name == symbol->name)
            return symbol;
    return nullptr;
}

// What llvm-dwarfdump says of the line at ADDRESS: "file:line".
std::string dwarfdump_line(const std::string& name, ruk_vma address)
{
    const std::string output = run_tool(string_printf("llvm-dwarfdump --lookup=0x%x %s", address, name));
    std::smatch match;
    // No match gives "none", which never equals a "file:line" answer, so a failure of the tool
    // fails the comparison.
    if (!std::regex_search(output, match, std::regex("Line info: file '([^']*)', line ([0-9]+)")))
        return "none";
    return match[1].str() + ":" + match[2].str();
}

TEST_F(line_lookup, an_address_in_a_function_gives_its_file_function_and_line)
{
    const std::string program = KIV_TEST_PROGRAMS "/recursion.clang-O0";
    const loaded in = load(program);
    ASSERT_TRUE(in.file) << ruk_error_message();
    const ruk_symbol* fib = symbol_named(in, "fib");
    ASSERT_TRUE(fib);
    ruk_section* text = fib->section;
    for (ruk_vma offset : {ruk_vma{0}, ruk_vma{0x10}, ruk_vma{0x30}, ruk_vma{0x60}}) {
        // A symbol's value counts from the start of its section, so the section's vma is added for
        // llvm-dwarfdump, which takes a full address, and taken off again for the library's
        // lookup, which takes an offset.
        const ruk_vma address = text->vma + fib->value + offset;
        const ruk_line_result found = ruk_find_nearest_line(in.file.get(), text, in.symbols, address - text->vma);
        ASSERT_TRUE(found) << offset;
        EXPECT_EQ(found->function_name, "fib");
        const std::string expected = dwarfdump_line(program, address);
        EXPECT_EQ(string_printf("%s:%u", file_base_name(found->file_name), found->line), expected) << offset;
        EXPECT_EQ(found->file_name, std::string(KIV_TEST_SOURCES) + "/programs/recursion.c");
    }
    // A lookup by symbol gives the line where fib is declared, not that of an instruction, and no
    // function name, hence the two colons in a row.
    const ruk_line_result declared = in.file->target->lines.find_line(in.file.get(), in.symbols, fib);
    EXPECT_EQ(describe(declared), std::string(KIV_TEST_SOURCES) + "/programs/recursion.c::3");
    EXPECT_FALSE(in.file->target->lines.find_inliner_info(in.file.get()));
}

TEST_F(line_lookup, sections_of_an_unlinked_object_are_told_apart)
{
    write_file("two.c", "int first(int n)\n{\n    return n + 1;\n}\n\nint second(int n)\n{\n    return n * 2;\n}\n");
    ASSERT_EQ(std::system("clang --target=powerpc-unknown-eabi -gdwarf-4 -O0 -ffunction-sections -c two.c"), 0);
    const loaded in = load("two.o");
    ASSERT_TRUE(in.file) << ruk_error_message();
    ruk_section* first = section(in.file, ".text.first");
    ruk_section* second = section(in.file, ".text.second");
    ASSERT_TRUE(first && second);
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(describe(ruk_find_nearest_line(in.file.get(), first, in.symbols, 0x14)), here + "/two.c:first:3");
    EXPECT_EQ(describe(ruk_find_nearest_line(in.file.get(), second, in.symbols, 0x14)), here + "/two.c:second:8");
    EXPECT_EQ(first->vma, 0u);
    EXPECT_EQ(second->vma, 0u);
}

TEST_F(line_lookup, the_symbol_query_builds_its_tables_after_a_hundred_questions)
{
    const std::string program = KIV_TEST_PROGRAMS "/recursion.clang-O0";
    const loaded in = load(program);
    ASSERT_TRUE(in.file);
    const ruk_symbol* fib = symbol_named(in, "fib");
    const ruk_symbol* main_function = symbol_named(in, "main");
    ASSERT_TRUE(fib && main_function);
    const std::string fib_line = describe(in.file->target->lines.find_line(in.file.get(), in.symbols, fib));
    const std::string main_line = describe(in.file->target->lines.find_line(in.file.get(), in.symbols, main_function));
    // Two questions a round make 240, so the answers given before the tables exist are compared
    // with those given after.
    for (int i = 0; i < 120; ++i) {
        EXPECT_EQ(describe(in.file->target->lines.find_line(in.file.get(), in.symbols, fib)), fib_line);
        EXPECT_EQ(describe(in.file->target->lines.find_line(in.file.get(), in.symbols, main_function)), main_line);
    }
}

// Once the tables are built they hold the units read so far; a symbol of a later unit is still found in it.
TEST_F(line_lookup, the_tables_leave_the_units_not_yet_read_to_be_searched)
{
    write_file("u1.c", "int f1(void)\n{\n    return 1;\n}\n");
    write_file("u2.c", "int v2 = 2;\n\nint f2(void)\n{\n    return v2;\n}\n");
    ASSERT_EQ(std::system("clang --target=powerpc-unknown-eabi -gdwarf-2 -O0 -c u1.c u2.c && "
                          "ld.lld -r u1.o u2.o -o both.o"),
              0);
    const std::string here = std::filesystem::current_path().string();
    // The counts lie just below, at and above a hundred: after 99 questions about f1, the one
    // about f2 is the hundredth; after 100 it is the hundred and first.
    for (int before : {99, 100, 150}) {
        // Loading afresh gives each count a new file, with no questions asked and no units read.
        const loaded in = load("both.o");
        ASSERT_TRUE(in.file) << ruk_error_message();
        const ruk_symbol* f1 = symbol_named(in, "f1");
        const ruk_symbol* f2 = symbol_named(in, "f2");
        const ruk_symbol* v2 = symbol_named(in, "v2");
        ASSERT_TRUE(f1 && f2 && v2);
        for (int i = 0; i < before; ++i)
            ASSERT_EQ(describe(in.file->target->lines.find_line(in.file.get(), in.symbols, f1)), here + "/u1.c::1");
        EXPECT_EQ(describe(in.file->target->lines.find_line(in.file.get(), in.symbols, f2)), here + "/u2.c::3")
            << before;
        EXPECT_EQ(describe(in.file->target->lines.find_line(in.file.get(), in.symbols, v2)), here + "/u2.c::1")
            << before;
        EXPECT_EQ(describe(in.file->target->lines.find_line(in.file.get(), in.symbols, f1)), here + "/u1.c::1");
    }
}

// A unit of hand-made DWARF: the unit header's version and address size, and the line program's line range.
void line_lookup::make_dwarf_file(uint16_t version, uint8_t address_size, uint8_t line_range)
{
    // The rows of the damage test differ here only in the header. The addresses that follow stay
    // four bytes wide even when address_size is 8, and the padded formats keep the text the same
    // length.
    const std::string info = string_printf("00000022%04x00000000%02x", version, address_size) +
                             "01"
                             "00000000"
                             "10001000"
                             "10001020" // the unit, with its line program at 0
                             "02"
                             "66756e00"
                             "10001000"
                             "10001010" // "fun"
                             "00";
    const std::string line = string_printf("00000031"
                                           "0002"
                                           "00000017"
                                           "01"
                                           "01"
                                           "fb"
                                           "%02x"
                                           "0a",
                                           line_range) +
                             "000101010100000001"
                             "00"
                             "612e6300"
                             "000000"
                             "00" // no directories; "a.c"
                             "00050210001000"
                             "0302"
                             "01"
                             "0204"
                             "0301"
                             "01"
                             "021c"
                             "000101";
    // The address and size of .text match the unit's range above, and the big-endian encoding
    // matches the byte order of the hex text, so a change to one needs the same change to the
    // other.
    ruk_test::make_elf(
        "Sections:\n"
        "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Address: 0x10001000, Size: 0x20}\n"
        "  - {Name: .debug_abbrev, Type: SHT_PROGBITS, Content: '0111011006110112010000022e00030811011201000000'}\n"
        "  - {Name: .debug_info, Type: SHT_PROGBITS, Content: '" +
            info +
            "'}\n"
            "  - {Name: .debug_line, Type: SHT_PROGBITS, Content: '" +
            line + "'}\n",
        "Type: ET_EXEC, Data: ELFDATA2MSB");
}

TEST_F(line_lookup, hand_made_units_and_their_damage)
{
    struct row {
        uint16_t version;
        uint8_t address_size;
        uint8_t line_range;
        std::string answer;
        std::string message;
    };
    // The first two rows differ in version alone and give the same answer; each of the others
    // changes one field of the first row. A line range of zero cannot work because special opcodes
    // are divided by it.
    const row rows[] = {
        {4, 4, 14, "a.c:fun:4", ""},
        {2, 4, 14, "a.c:fun:4", ""},
        {4, 8, 14, "none", "Dwarf Error: found address size '8', this reader can not handle sizes greater than '4'.|"},
        {5, 4, 14, "none",
         "Dwarf Error: found dwarf version '5', this reader only handles version 2, 3 and 4 information.|"},
        {4, 4, 0, "none", "Dwarf Error: mangled line number section.|"},
    };
    for (const row& each : rows) {
        SCOPED_TRACE(each.answer + each.message);
        make_dwarf_file(each.version, each.address_size, each.line_range);
        messages.clear();
        const ruk_file_ptr file = open("made.elf");
        ASSERT_TRUE(file) << ruk_error_message();
        ruk_section* text = section(file, ".text");
        // A new cache for each row, so that nothing read from the previous made.elf can answer for
        // this one.
        ruk_line_cache cache;
        // Offset 0x6 is address 0x10001006, inside "fun", which ends at 0x10001010. The symbol
        // table passed is empty, so the name has to come from the debug data.
        EXPECT_EQ(describe(ruk_dwarf2_find_nearest_line(file.get(), text, {}, 0x6, cache)), each.answer);
        EXPECT_EQ(messages, each.message);
        if (!each.message.empty()) {
            EXPECT_EQ(ruk_get_error(), ruk_error_type::bad_value);
        }
    }
}

// Entries of DWARF 1, big-endian, with their lengths filled in.
class dwarf1_builder {
public:
    // Starts an entry; its length is filled in by end_entry.
    dwarf1_builder& entry(uint16_t tag)
    {
        // An offset is kept, not a pointer, because the string may move its storage as it grows.
        starts.push_back(bytes.size());
        word(0);
        half(tag);
        return *this;
    }
    dwarf1_builder& end_entry()
    {
        // The entry started last is ended first, so entries can nest. An entry must still be open,
        // as back() on an empty vector is undefined.
        const size_t start = starts.back();
        starts.pop_back();
        // The length counts its own four bytes, which is why padding, a bare length word, has
        // length 4.
        store_u32(reinterpret_cast<byte*>(bytes.data() + start), byte_order::big,
                  static_cast<uint32_t>(bytes.size() - start));
        return *this;
    }
    dwarf1_builder& padding()
    {
        word(4);
        return *this;
    }
    dwarf1_builder& attribute(uint16_t code, uint32_t value)
    {
        half(code);
        word(value);
        return *this;
    }
    // Appending a C string leaves out its final zero, so that is added by hand. With the code,
    // "a.c" takes 2 + 3 + 1 = 6 bytes.
    dwarf1_builder& name(const char* text)
    {
        half(0x0038);
        bytes += text;
        bytes += '\0';
        return *this;
    }
    void half(uint16_t value)
    {
        bytes += static_cast<char>(value >> 8);
        bytes += static_cast<char>(value);
    }
    void word(uint32_t value)
    {
        half(static_cast<uint16_t>(value >> 16));
        half(static_cast<uint16_t>(value));
    }
    size_t size() const { return bytes.size(); }
    std::string hex() const { return ruk_test_hex(bytes); }

    static std::string ruk_test_hex(std::string_view text)
    {
        std::string out;
        // Unsigned, so that a byte of 0x80 or more prints as two digits and is not sign-extended.
        for (unsigned char c : text)
            string_appendf(out, "%02x", c);
        return out;
    }

    std::string bytes;

private:
    std::vector<size_t> starts;
};

TEST_F(line_lookup, a_hand_made_debug_and_line_pair_gives_file_function_and_line)
{
    dwarf1_builder debug;
    // Siblings are worked out by hand. This entry is 6 bytes of length and tag plus six attributes
    // of 6 bytes, 42 in all; "fun" adds 30 and ends at 72, where the padding starts; "b.c" starts
    // at 76.
    debug.entry(0x0011).attribute(0x0012, 76).name("a.c").attribute(0x0111, 0x1000).attribute(0x0121, 0x1020);
    debug.attribute(0x0106, 0).attribute(0x0116, 0x1234).end_entry();
    debug.entry(0x0006).attribute(0x0012, 72).name("fun").attribute(0x0111, 0x1000).attribute(0x0121, 0x1010);
    debug.end_entry().padding();
    ASSERT_EQ(debug.size(), 76u);
    // The last entry ends exactly where the section does.
    debug.entry(0x0011).name("b.c").attribute(0x0111, 0x2000).attribute(0x0121, 0x2010).attribute(0x0106, 38);
    debug.end_entry();

    dwarf1_builder line;
    // A table is its length, a base address and rows of ten bytes: 8 + 3 * 10 = 38. The second
    // table therefore starts at 38, the value "b.c" gives for attribute 0x0106.
    line.word(38), line.word(0x1000);
    for (auto [number, offset] : {std::pair(3, 0), std::pair(4, 8), std::pair(5, 0x20)})
        line.word(number), line.half(0), line.word(offset);
    line.word(28), line.word(0x2000);
    for (auto [number, offset] : {std::pair(7, 0), std::pair(8, 0x10)})
        line.word(number), line.half(0), line.word(offset);

    make_elf("Sections:\n"
             "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Address: 0x1000, Size: 0x2000}\n"
             "  - {Name: .debug, Type: SHT_PROGBITS, Content: '" +
                 debug.hex() +
                 "'}\n"
                 "  - {Name: .line, Type: SHT_PROGBITS, Content: '" +
                 line.hex() + "'}\n",
             "Type: ET_EXEC, Data: ELFDATA2MSB");
    const ruk_file_ptr file = open("made.elf");
    ASSERT_TRUE(file) << ruk_error_message();
    ruk_section* text = section(file, ".text");
    ruk_line_cache cache;
    const std::pair<ruk_vma, const char*> cases[] = {
        {0x100a, "a.c:fun:4"}, {0x1018, "a.c::4"}, {0x2004, "b.c::7"},
        {0x1004, "a.c:fun:3"}, {0x3000, "none"},   {0x2010, "none"},
    };
    for (auto [address, expected] : cases) {
        EXPECT_EQ(describe(ruk_dwarf1_find_nearest_line(file.get(), text, {}, address - 0x1000, cache)), expected)
            << std::hex << address;
    }
}

TEST_F(line_lookup, a_sibling_that_points_back_ends_the_scan)
{
    dwarf1_builder debug;
    // The padding puts the entry at offset 4, so its sibling, 4, is the entry itself. The address
    // asked for, 0x3000, is outside "a.c", so the scan has to move on, and following that sibling
    // would never end.
    debug.padding();
    debug.entry(0x0011).attribute(0x0012, 4).name("a.c").attribute(0x0111, 0x1000).attribute(0x0121, 0x1020);
    debug.end_entry().padding();
    make_elf("Sections:\n"
             "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Address: 0x1000, Size: 0x2000}\n"
             "  - {Name: .debug, Type: SHT_PROGBITS, Content: '" +
                 debug.hex() + "'}\n",
             "Type: ET_EXEC, Data: ELFDATA2MSB");
    const ruk_file_ptr file = open("made.elf");
    ASSERT_TRUE(file);
    ruk_line_cache cache;
    EXPECT_EQ(describe(ruk_dwarf1_find_nearest_line(file.get(), section(file, ".text"), {}, 0x2000, cache)), "none");
}

TEST_F(line_lookup, dwarf1_entries_skip_what_they_do_not_know)
{
    dwarf1_builder debug;
    // The code 0x0009 has no value after it, so the parser must go on with the very next bytes to
    // find the names. Of two names the later one stays.
    debug.entry(0x0011).attribute(0x0116, 0x1234).half(0x0009);
    debug.name("first").name("second").end_entry();
    // This entry claims five bytes, too few for a length word and a whole tag, so its tag is
    // expected to read as 0.
    debug.word(5), debug.half(0), debug.bytes += '\0';
    const std::span<const byte> bytes(reinterpret_cast<const byte*>(debug.bytes.data()), debug.bytes.size());
    const ruk_file_ptr model = ruk_openw("model", "elf32-powerpc");
    ruk_dwarf1_entry entry;
    ASSERT_TRUE(ruk_dwarf1_parse_die(model.get(), entry, bytes, 0));
    EXPECT_EQ(entry.tag, 0x11);
    EXPECT_EQ(entry.low_pc, 0u);
    EXPECT_STREQ(entry.name, "second");
    // Saved because the next parse overwrites the entry; it is the offset where the short entry
    // begins.
    const size_t second = entry.entry_length;
    ASSERT_TRUE(ruk_dwarf1_parse_die(model.get(), entry, bytes, second));
    EXPECT_EQ(entry.tag, 0);
    EXPECT_EQ(entry.entry_length, 5u);
    // Five bytes after that offset hold the whole short entry; with four, its length runs past the
    // end of the data and the parse must fail.
    EXPECT_TRUE(ruk_dwarf1_parse_die(model.get(), entry, bytes.first(second + 5), second));
    EXPECT_FALSE(ruk_dwarf1_parse_die(model.get(), entry, bytes.first(second + 4), second));
}

} // namespace
} // namespace kiv
