// The library's own line lookup, from DWARF 2 to 4 and from DWARF 1, checked against llvm-dwarfdump.
#include "ruk/fixture.h"

#include "ruk/line_lookup.h"
#include "ruk/symbol.h"
#include "utility/file_name.h"

#include <regex>

namespace kiv {
namespace {

class line_lookup : public ruk_test {
protected:
    static void make_dwarf_file(uint16_t version, uint8_t address_size, uint8_t line_range);
};

std::string describe(const ruk_line_result& found)
{
    if (!found)
        return "none";
    return string_printf("%s:%s:%u", found->file_name, found->function_name, found->line);
}

struct loaded {
    ruk_file_ptr file;
    ruk_symbol_table symbols;
};

loaded load(const std::string& name)
{
    ruk_file_ptr file = ruk_openr(name, "");
    if (!file || !ruk_check_format(file.get(), ruk_format::object))
        return {};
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
        const ruk_vma address = text->vma + fib->value + offset;
        const ruk_line_result found = ruk_find_nearest_line(in.file.get(), text, in.symbols, address - text->vma);
        ASSERT_TRUE(found) << offset;
        EXPECT_EQ(found->function_name, "fib");
        const std::string expected = dwarfdump_line(program, address);
        EXPECT_EQ(string_printf("%s:%u", file_base_name(found->file_name), found->line), expected) << offset;
        EXPECT_EQ(found->file_name, std::string(KIV_TEST_SOURCES) + "/programs/recursion.c");
    }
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
    for (int i = 0; i < 120; ++i) {
        EXPECT_EQ(describe(in.file->target->lines.find_line(in.file.get(), in.symbols, fib)), fib_line);
        EXPECT_EQ(describe(in.file->target->lines.find_line(in.file.get(), in.symbols, main_function)), main_line);
    }
}

// A unit of hand-made DWARF: the unit header's version and address size, and the line program's line range.
void line_lookup::make_dwarf_file(uint16_t version, uint8_t address_size, uint8_t line_range)
{
    const std::string info = string_printf("00000022%04x00000000%02x", version, address_size) +
                             "01" "00000000" "10001000" "10001020" // the unit, with its line program at 0
                             "02" "66756e00" "10001000" "10001010" // "fun"
                             "00";
    const std::string line = string_printf("00000031" "0002" "00000017" "01" "01" "fb" "%02x" "0a", line_range) +
                             "000101010100000001" "00" "612e6300" "000000" "00" // no directories; "a.c"
                             "00050210001000" "0302" "01" "0204" "0301" "01" "021c" "000101";
    ruk_test::make_elf("Sections:\n"
             "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Address: 0x10001000, Size: 0x20}\n"
             "  - {Name: .debug_abbrev, Type: SHT_PROGBITS, Content: '0111011006110112010000022e00030811011201000000'}\n"
             "  - {Name: .debug_info, Type: SHT_PROGBITS, Content: '" + info + "'}\n"
             "  - {Name: .debug_line, Type: SHT_PROGBITS, Content: '" + line + "'}\n",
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
    const row rows[] = {
        {4, 4, 14, "a.c:fun:4", ""},
        {2, 4, 14, "a.c:fun:4", ""},
        {4, 8, 14, "none",
         "Dwarf Error: found address size '8', this reader can not handle sizes greater than '4'.|"},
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
        ruk_line_cache cache;
        EXPECT_EQ(describe(ruk_dwarf2_find_nearest_line(file.get(), text, {}, 0x6, cache)), each.answer);
        EXPECT_EQ(messages, each.message);
        if (!each.message.empty()) {
            EXPECT_EQ(ruk_get_error(), ruk_error_type::bad_value);
        }
    }
}

} // namespace
} // namespace kiv
