/*
 * Builds small PowerPC ELF files with clang, lld, llvm-mc or a textual description, opens them
 * through the ruk calls and compares what comes back with fixed values or with the output of
 * LLVM's own tools. Inputs are written under reused names such as made.elf and two.o, so a test
 * creates its file before it opens it, and a second make_elf replaces the first. Failures are
 * checked as well as successes: the error text follows a refused call, and diagnostics gather in
 * messages, with a bar after each. Later tests cover the lifetime of mapped bytes, writing, and
 * reading of damaged input.
 */
#include "ruk/fixture.h"

#include "ruk/archive.h"
#include "ruk/core_file.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/output.h"
#include "ruk/elf/recognize.h"
#include "ruk/elf/symbols.h"
#include "ruk/mapping.h"
#include "ruk/ppc/ppc_elf.h"
#include "ruk/reloc_codes.h"
#include "ruk/report.h"
#include "support/page_map.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <unistd.h>
#include <zlib.h>

namespace kiv {
namespace {

// Header fields for a big-endian executable; tests that need a different type, byte order or extra
// field pass their own text, or append to this one.
constexpr const char* executable = "Type: ET_EXEC, Data: ELFDATA2MSB";

// The helpers use ASSERT, which returns from the helper alone. A test whose compiler run failed
// therefore goes on, with the failure recorded, until a check of its own stops it.
class elf : public ruk_test {
protected:
    static void compile_object()
    {
        // Each function is here for what it leaves in the object: the inline one gets a group and
        // a section of its own, the reference to outside needs a relocation against an undefined
        // symbol, and second ends .text, which the line lookup relies on.
        write_file("two.cpp", "inline int twice(int n) { return 2 * n; }\n"
                              "extern int outside; static int inside = 3;\n"
                              "int first() { return outside + inside; }\n"
                              "int second(int n) { return twice(n); }\n");
        ASSERT_EQ(std::system("clang --target=powerpc-unknown-eabi -gdwarf-4 -c two.cpp"), 0);
    }

    static void link_shared_object()
    {
        write_file("lib.c", "int puts(const char*); int greet(void) { return puts(\"\"); } int hidden;\n");
        // Only greet is exported, under version V1. The variable hidden becomes local, so the
        // dynamic symbol table is left with greet and the imported puts.
        write_file("lib.map", "V1 { global: greet; local: *; };\n");
        // -s removes the static symbol table, which leaves the dynamic one as the only source of
        // names, and the fixed build ID gives the test a known value to compare.
        ASSERT_EQ(std::system("clang --target=powerpc-unknown-linux -fPIC -c lib.c && "
                              "ld.lld -shared -s --build-id=0x1234abcd --version-script=lib.map lib.o -o lib.so"),
                  0);
    }

    // Asks for everything that a debugger might.
    static void read_everything(ruk_file* file)
    {
        // A table that cannot be read becomes an empty one, so damage in one place does not keep
        // the later calls from running. Results are dropped throughout, because the point is that
        // the calls return at all.
        const ruk_symbol_table symbols = ruk_canonicalize_symtab(file).value_or(ruk_symbol_table());
        const ruk_symbol_table dynamic = ruk_canonicalize_dynamic_symtab(file).value_or(ruk_symbol_table());
        for (const ruk_symbol* symbol : dynamic)
            ruk_print_symbol(file, symbol, ruk_print_style::all);
        ruk_get_synthetic_symtab(file, symbols, dynamic);
        ruk_canonicalize_dynamic_reloc(file, dynamic);
        for (ruk_section* each : file->sections) {
            if (each->has(ruk_section::HAS_CONTENTS))
                ruk_simple_get_relocated_section_contents(file, each);
            ruk_find_nearest_line(file, each, symbols, 4);
        }
    }
};

std::vector<std::string> words_of(const std::string& line)
{
    // Splits on runs of white space, so the padding of aligned columns yields no empty words.
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), {}};
}

// Matches sections by their ELF index and not by order or name, since several sections may share a
// name.
void compare_sections(ruk_file* file)
{
    size_t seen = 0;
    for (const std::string& line : lines_of(run_tool("llvm-readelf -SW " + file->filename))) {
        unsigned index, address, offset, size;
        char name[200], type[40];
        // Headings and the key below the table do not yield all six fields and are skipped. The
        // widths 199 and 39 leave room for the terminating null in the two buffers.
        if (std::sscanf(line.c_str(), " [%u] %199s %39s %x %x %x", &index, name, type, &address, &offset, &size) != 6)
            continue;
        // An index without a section of its own, such as the null entry 0, is not counted.
        const ruk_section* section = ruk_section_from_elf_index(file, index);
        if (!section)
            continue;
        ++seen;
        EXPECT_STREQ(section->name, name);
        EXPECT_EQ(section->vma, address);
        EXPECT_EQ(section->filepos, offset);
        // The size of a group section is exempt from the comparison; its name, address and file
        // position still have to match.
        EXPECT_TRUE(section->size == size || section->has(ruk_section::GROUP)) << name;
    }
    // Without this count, a section that the tool did not list, or a change in its format that
    // made the lines unreadable, would pass unnoticed.
    EXPECT_EQ(seen, file->section_count());
}

// Reduces symbols and relocations from both readers to lines of the same shape, then compares them
// as sorted lists. Duplicates count, so a symbol that is reported twice on one side only is a
// mismatch.
void compare_symbols_and_relocations(ruk_file* file)
{
    const ruk_symbol_table symbols = ruk_canonicalize_symtab(file).value();
    std::vector<std::string> ours, theirs;
    for (const ruk_symbol* symbol : symbols)
        ours.push_back(string_printf("%08x %d %s", ruk_symbol_info(symbol).value,
                                     ruk_as_elf_symbol(symbol)->internal.st_size, symbol->name));
    for (ruk_section* section : file->sections) {
        const std::span<ruk_reloc_entry> entries = ruk_canonicalize_reloc(file, section, symbols).value();
        // Entries refer to symbols by pointer, which is why the same symbol table is passed in and
        // kept alive. Their addresses are relative to the section, so its vma is added to match
        // the offsets printed for executables; in an object the vma is 0.
        for (const ruk_reloc_entry& entry : entries)
            ours.push_back(
                string_printf("%08x %s %s", section->vma + entry.address, entry.howto->name, entry.symbol->name));
    }
    for (const std::string& line : lines_of(run_tool("llvm-readelf -srW " + file->filename))) {
        const std::vector<std::string> words = words_of(line);
        // A symbol line has eight words, with the value, size and name at 1, 2 and 7. A relocation
        // line has seven, as in "00000006 00000a04 R_PPC_ADDR16_LO 00000000 outside + 0", with the
        // offset, type and name at 0, 2 and 4. A symbol without a name also has seven words, but
        // its third is a size and so is left out.
        if (words.size() == 8 && words[0].ends_with(':') && words[0] != "Num:")
            theirs.push_back(words[1] + ' ' + words[2] + ' ' + words[7]);
        else if (words.size() == 7 && words[2].starts_with("R_PPC"))
            theirs.push_back(words[0] + ' ' + words[2] + ' ' + words[4]);
    }
    // Nameless symbols are not worth telling from the other lines.
    std::erase_if(ours, [](const std::string& line) { return line.ends_with(' ') || line.ends_with("*ABS*"); });
    // The two readers list symbols and relocations in different groupings, so only the sorted
    // content can be compared.
    std::ranges::sort(ours);
    std::ranges::sort(theirs);
    // Two empty lists would be equal, so this makes sure that something was compared.
    EXPECT_GT(ours.size(), 10u);
    EXPECT_EQ(ours, theirs);
}

TEST_F(elf, agrees_with_an_independent_reader)
{
    compile_object();
    for (const char* name :
         {KIV_TEST_PROGRAMS "/recursion.clang-O0", KIV_TEST_PROGRAMS "/recursion.gcc-O2-moved", "two.o"}) {
        SCOPED_TRACE(name);
        const ruk_file_ptr file = open(name);
        ASSERT_TRUE(file);
        EXPECT_STREQ(file->target_name(), "elf32-amiga");
        EXPECT_STREQ(ruk_printable_name(file.get()), "powerpc:common");
        compare_sections(file.get());
        compare_symbols_and_relocations(file.get());
    }
    // Sound files must be read without a single diagnostic.
    EXPECT_EQ(messages, "");
}

TEST_F(elf, the_header_chooses_the_vector)
{
    // Each case gives the header, the target asked for by name, and either the name of the target
    // chosen or the error. An empty name leaves the choice to the header. A name of another ELF
    // vector that fits is kept, as with elf32-big, while srec does not fit and gives way to the
    // default elf32-amiga.
    const struct {
        const char* header;
        const char* named;
        const char* result;
    } cases[] = {
        {executable, "powerpc-unknown-netbsd", "elf32-powerpc"},
        {executable, "elf32-big", "elf32-big"},
        {executable, "srec", "elf32-amiga"},
        {executable, "nonsense", "Invalid ruk target"},
        {"Type: ET_REL, Data: ELFDATA2LSB", "", "elf32-powerpcle"},
        {"Type: ET_CORE, Data: ELFDATA2MSB", "", "File format not recognized"},
        {"Type: ET_EXEC, Data: ELFDATA2MSB, EShNum: 9000", "", "File truncated"},
    };
    for (const auto& each : cases) {
        make_elf("", each.header);
        const ruk_file_ptr file = open("made.elf", each.named);
        // A null file means that opening failed, and then the error text stands in for the target
        // name, so one column serves both outcomes.
        EXPECT_EQ(file ? file->target_name() : ruk_error_message(), each.result);
    }
    // The running test program is an ELF file too, but for the host's processor, which none of the
    // vectors accepts.
    EXPECT_EQ(layout(open("/proc/self/exe")), "File format not recognized");

    // The file is recognized with either OSABI value, but the FreeBSD vector that was asked for
    // stays only if the header carries the FreeBSD mark. Otherwise another target takes its place.
    for (const char* abi : {"ELFOSABI_FREEBSD", "ELFOSABI_NONE"}) {
        make_elf("", executable + std::string(", OSABI: ") + abi);
        const std::string bytes = read_file("made.elf");
        const ruk_file_ptr named = ruk_open_memory("", &ruk_elf32_powerpc_freebsd_vector, {bytes.begin(), bytes.end()});
        ASSERT_TRUE(ruk_check_format(named.get(), ruk_format::object));
        EXPECT_EQ(named->target == &ruk_elf32_powerpc_freebsd_vector, abi == std::string("ELFOSABI_FREEBSD"));
    }

    // String table index 40 points past the few sections of this file. That costs a warning and
    // the sections, as the empty layout shows, but the file still opens.
    make_elf("Sections: [{Name: .text, Type: SHT_PROGBITS}]", "Type: ET_EXEC, Data: ELFDATA2MSB, EShStrNdx: 40");
    EXPECT_EQ(layout(open("made.elf")), "");
    EXPECT_EQ(messages, "warning: made.elf has a corrupt string table index - ignoring|");
}

TEST_F(elf, groups_and_functions_of_an_object)
{
    compile_object();
    const ruk_file_ptr file = open("two.o");
    // The mangled name of twice appears both as the suffix of its section and as the signature of
    // its group, which the display name adds in brackets.
    const ruk_section* inlined = section(file, ".text._Z5twicei");
    EXPECT_EQ(ruk_display_name(inlined), ".text._Z5twicei[_Z5twicei]");
    EXPECT_TRUE(elf_section_data(inlined)->sec_group->has(ruk_section::LINK_ONCE | ruk_section::GROUP));

    ruk_section* text = section(file, ".text");
    // PowerPC instructions are four bytes long, so size - 4 is the last instruction of .text. It
    // belongs to second, the last function there, because twice has a section of its own.
    const ruk_line_result found =
        ruk_find_nearest_line(file.get(), text, *ruk_canonicalize_symtab(file.get()), text->size - 4);
    EXPECT_EQ(found.value().function_name, "_Z6secondi");
    EXPECT_EQ(found->file_name, std::filesystem::current_path().string() + "/two.cpp");
}

TEST_F(elf, relocated_contents_are_the_same_every_time)
{
    // Symbol x is at 0x12340000 + 0x8000 = 0x12348000, and f is at the start of .text, 0x9000. The
    // low half of x is exactly 0x8000, the smallest value that makes a high-adjusted half round
    // up.
    make_elf(R"(
Sections:
  - {Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Address: 0x12340000, Size: 4}
  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Address: 0x9000,
     Content: '00000000000000004800000111111111ffff000022222222'}
  - Name: .rela.text
    Type: SHT_RELA
    Info: .text
    Relocations:
      - {Offset: 0, Symbol: x, Type: R_PPC_ADDR32, Addend: -1}
      - {Offset: 4, Symbol: x, Type: R_PPC_ADDR16_HA}
      - {Offset: 6, Symbol: x, Type: R_PPC_REL16_HA}
      - {Offset: 8, Symbol: f, Type: R_PPC_REL24}
      - {Offset: 12, Symbol: x, Type: R_PPC_DTPREL32}
      - {Offset: 16, Symbol: f, Type: 217, Addend: 0x1244}
      - {Offset: 20, Symbol: x, Type: 200}
  - {Name: .debug_info, Type: SHT_PROGBITS, Size: 4}
  - {Name: .rela.debug_info, Type: SHT_RELA, Info: .debug_info, Relocations: [{Offset: 1, Type: R_PPC_ADDR32}]}
Symbols: [{Name: x, Section: .data, Value: 0x8000}, {Name: f, Section: .text}])");
    const ruk_file_ptr file = open("made.elf");
    // Worked through: ADDR32 gives x - 1 = 12347fff. ADDR16_HA gives (x + 0x8000) >> 16 = 1235.
    // REL16_HA at 0x9006 gives 0x1233effa, which rounds to 1234. REL24 at 0x9008 reaches back 8
    // bytes and keeps the opcode and low bit of 48000001, giving 4bfffff9. Type 217 at 0x9010
    // gives 0x9000 + 0x1244 - 0x9010 = 1234 and leaves the ffff before it. The other two words
    // stay as they were. A second round would differ if the first had altered the section's own
    // bytes.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(hex(ruk_simple_get_relocated_section_contents(file.get(), section(file, ".text")).value()),
                  "12347fff"
                  "1235"
                  "1234"
                  "4bfffff9"
                  "11111111"
                  "ffff1234"
                  "22222222");
    // The unknown type is reported once, although the contents were asked for twice.
    EXPECT_EQ(messages, "made.elf: invalid relocation type 200|");
    // The call must leave no output section behind on a file that is not being linked.
    EXPECT_EQ(section(file, ".text")->output_section, nullptr);

    // A four-byte relocation at offset 1 would end at byte 5 of a section of 4, so the whole
    // request is refused and nothing is written past the end.
    EXPECT_FALSE(ruk_simple_get_relocated_section_contents(file.get(), section(file, ".debug_info")));
    EXPECT_EQ(ruk_error_message(), "Bad value");

    // A constructor entry is an address, which is 32 bits wide on this target. A code that the
    // target does not support gives null, and lookup by name ignores case and finds the very same
    // entry as lookup by code.
    EXPECT_EQ(ruk_reloc_type_lookup(file.get(), RUK_RELOC_CTOR)->type, R_PPC_ADDR32);
    EXPECT_EQ(ruk_reloc_type_lookup(file.get(), RUK_RELOC_PPC_EMB_MRKREF), nullptr);
    EXPECT_EQ(ruk_reloc_name_lookup(file.get(), "r_ppc_addr16_ha"),
              ruk_reloc_type_lookup(file.get(), RUK_RELOC_HI16_S));
}

TEST_F(elf, a_stripped_shared_object_has_versions_and_a_build_id)
{
    link_shared_object();
    const ruk_file_ptr file = open("lib.so");
    EXPECT_TRUE(ruk_canonicalize_symtab(file.get()).value().empty());
    const ruk_symbol_table symbols = ruk_canonicalize_dynamic_symtab(file.get()).value();
    // The imported puts and the exported greet; the size has to be asserted because the next line
    // uses index 1.
    ASSERT_EQ(symbols.size(), 2u);
    const std::string described = ruk_print_symbol(file.get(), symbols[1], ruk_print_style::all);
    // The first eight characters are the address, which depends on how the linker lays out the
    // file, so they are skipped.
    EXPECT_EQ(described.substr(8, 15), " g    DF .text\t");
    EXPECT_TRUE(described.ends_with("  V1          greet")) << described;
    EXPECT_EQ(hex(elf_file_build_id(file.get())), "1234abcd");
}

TEST_F(elf, plt_stubs_get_names)
{
    // Builds a file with the given PLT relocations and returns its synthetic symbols as
    // name=address pairs, so the number of stubs can vary while the code stays the same.
    auto names_with = [&](const char* relocations) {
        make_elf(string_printf(R"(
Sections:
  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Address: 0x1000,
     Content: '3d600000816b20007d6903a64e8004203d600000816b20047d6903a64e800420600000006000000038000000'}
  - {Name: .plt, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Address: 0x2000, Content: '0000102000001024'}
  - {Name: .rela.plt, Type: SHT_RELA, Link: .dynsym, Relocations: [%s]}
DynamicSymbols: [{Name: puts, Binding: STB_GLOBAL}])",
                               relocations),
                 executable);
        const ruk_file_ptr file = open("made.elf");
        const auto made = ruk_get_synthetic_symtab(file.get(), {}, *ruk_canonicalize_dynamic_symtab(file.get()));
        std::string names;
        for (const ruk_symbol* symbol : made.value())
            string_appendf(names, "%s=%x ", symbol->name, ruk_symbol_info(symbol).value);
        return names;
    };
    // Two stubs of 16 bytes lie at 0x1000 and 0x1010. The addend 16 of the second relocation
    // becomes part of its name, as +0x00000010, which tells apart two stubs for the same symbol.
    const std::string two = "{Symbol: puts, Type: R_PPC_JMP_SLOT}, {Symbol: puts, Type: R_PPC_JMP_SLOT, Addend: 16}";
    EXPECT_EQ(names_with(two.c_str()), "puts@plt=1000 puts+0x00000010@plt=1010 __glink=1020 __glink_PLTresolve=1028 ");
    // Four stubs would need 0x40 bytes, but .text has only 0x2c. The call still succeeds, as
    // value() requires, and returns no symbols.
    EXPECT_EQ(names_with((two + ", " + two).c_str()), "");
}

TEST_F(elf, attributes_are_read_copied_merged_and_written)
{
    // Another vendor's, then tags 4 and 8, then a subsection of length 0.
    make_elf("Sections: [{Name: .gnu.attributes, Type: 0x6ffffff5, Content: "
             "'41000000077800ff00000011676e75000100000009040108030000000000'}]");
    const ruk_file_ptr input = open("made.elf");
    EXPECT_EQ(ruk_elf_get_obj_attr_int(input.get(), OBJ_ATTR_GNU, Tag_GNU_Power_ABI_Vector), 3u);

    const ruk_file_ptr output = ruk_create("out", input.get());
    ruk_elf_copy_private_file_data(input.get(), output.get());
    // An attribute set to 0 counts as absent when the contents are written, so tag 8 disappears
    // and the output ends with tag 4 and its value, 0401. The other vendor's part is not copied
    // either.
    ruk_elf_add_obj_attr_int(output.get(), OBJ_ATTR_GNU, Tag_GNU_Power_ABI_Vector, 0);
    EXPECT_EQ(hex(ruk_elf_obj_attr_contents(output.get())), "410000000f676e750001000000070401");

    // The output has no vector ABI of its own at this point, so the input's value raises no
    // conflict.
    EXPECT_TRUE(ruk_elf_merge_object_attributes(input.get(), output.get()));
    // The compatibility tag is added only now, after the merge that had to succeed. The output has
    // no such tag, which reads as flag 0 and an empty name, and 1 against 0 is refused.
    ruk_elf_add_obj_attr_int_string(input.get(), OBJ_ATTR_GNU, Tag_compatibility, 1, "gnu");
    EXPECT_FALSE(ruk_elf_merge_object_attributes(input.get(), output.get()));
    EXPECT_EQ(messages, "error: made.elf: Object tag '1, gnu' is incompatible with tag '0, '|");
}

TEST_F(elf, a_copy_of_attributes_keeps_the_output_strings_that_the_input_lacks)
{
    make_elf("Sections: [{Name: .text, Type: SHT_PROGBITS, Size: 4}]");
    const ruk_file_ptr input = open("made.elf");
    const ruk_file_ptr output = ruk_create("out", input.get());
    ruk_elf_add_obj_attr_string(output.get(), OBJ_ATTR_GNU, 5, "abc");
    ruk_elf_add_obj_attr_string(input.get(), OBJ_ATTR_GNU, 5, "");
    ruk_elf_add_obj_attr_int(input.get(), OBJ_ATTR_GNU, 6, 3);
    ruk_elf_add_obj_attr_string(input.get(), OBJ_ATTR_GNU, 7, "xy");
    // Tag 100 is added twice on purpose: it is kept on a list that allows duplicates, so both
    // entries have to reach the output.
    ruk_elf_add_obj_attr_int(input.get(), OBJ_ATTR_GNU, 100, 1);
    ruk_elf_add_obj_attr_int(input.get(), OBJ_ATTR_GNU, 100, 1);
    ruk_elf_copy_obj_attributes(input.get(), output.get());
    // Tags 5, 6 and 7, then both of tag 100.
    const std::string expected = "410000001c676e750001000000140561626300060307787900" "64016401";
    EXPECT_EQ(hex(ruk_elf_obj_attr_contents(output.get())), expected);
    // A caller sizes its buffer by this number before it has the contents written, so it must
    // equal their length exactly: 29 bytes here, the 0x1c stored in the header plus the leading
    // byte. It is asserted because the buffer below has that size.
    ASSERT_EQ(ruk_elf_obj_attr_size(output.get()), expected.size() / 2);
    std::vector<byte> written(expected.size() / 2);
    ruk_elf_set_obj_attr_contents(output.get(), written);
    EXPECT_EQ(hex(written), expected);
}

// The processor attributes that its back end does not know are put to the back end of the file that has them.
TEST_F(elf, unknown_processor_attributes_merge_only_where_the_files_agree)
{
    // These are static because a lambda without captures, which is what converts to a function
    // pointer, can reach only variables of static duration. The back end is a copy, so the change
    // of vendor and handler does not touch the vector that other tests use.
    static std::string asked;
    static ruk_elf_backend acme = *ruk_elf32_powerpc_vector.backend_data;
    acme.attributes_vendor = "acme";
    acme.attribute_unknown_handler = [](ruk_file* file, uint32_t tag) {
        string_appendf(asked, "%s:%u ", ruk_display_name(file), tag);
        // Refuses tags 10 and 85 and accepts the others, and records which file was asked about
        // which tag.
        return tag != 10 && tag != 85;
    };
    static ruk_target acme_vector = ruk_elf32_powerpc_vector;
    acme_vector.backend_data = &acme;
    make_elf("Sections: [{Name: .text, Type: SHT_PROGBITS, Size: 4}]");
    const ruk_file_ptr input = open_made_as(acme_vector, "in");
    ASSERT_TRUE(input);
    const ruk_file_ptr output = ruk_create("out", input.get());
    // The output takes its vector from the input, so both files have the handler above.
    ASSERT_EQ(output->target, &acme_vector);
    const auto value = [](const ruk_file_ptr& file, uint32_t tag) {
        return ruk_elf_get_obj_attr_int(file.get(), OBJ_ATTR_PROC, tag);
    };

    // In the in and out columns, 0 means that the attribute is not added. The output's back end is
    // asked if the output has the tag, else the input's if that has it, and with neither no one is
    // asked. The value survives only if both agree: 2 and 2 stay 2, while 5 against nothing ends
    // as 0 even though the handler accepted it.
    const struct {
        uint32_t tag, in, out;
        bool passes;
        uint32_t merged;
        const char* asked;
    } cases[] = {
        {4, 0, 0, true, 0, ""}, {6, 2, 2, true, 2, "out:6 "}, {8, 5, 0, true, 0, "in:8 "}, {10, 4, 3, false, 0, "out:10 "},
    };
    // The files are shared by all cases. That works because each case has its own tag and the call
    // handles only the tag it is given.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.tag);
        asked.clear();
        if (each.in)
            ruk_elf_add_obj_attr_int(input.get(), OBJ_ATTR_PROC, each.tag, each.in);
        if (each.out)
            ruk_elf_add_obj_attr_int(output.get(), OBJ_ATTR_PROC, each.tag, each.out);
        EXPECT_EQ(ruk_elf_merge_unknown_attribute(input.get(), output.get(), each.tag), each.passes);
        EXPECT_EQ(value(output, each.tag), each.merged);
        EXPECT_EQ(asked, each.asked);
    }

    // The two lists cover what a walk can meet: 80 is equal in both, 85 and 95 are only in the
    // output, and 90 has different values. Both are added in ascending order of tag.
    for (auto [tag, number] : {std::pair{80u, 1u}, {90u, 2u}})
        ruk_elf_add_obj_attr_int(input.get(), OBJ_ATTR_PROC, tag, number);
    for (auto [tag, number] : {std::pair{80u, 1u}, {85u, 7u}, {90u, 3u}, {95u, 1u}})
        ruk_elf_add_obj_attr_int(output.get(), OBJ_ATTR_PROC, tag, number);
    asked.clear();
    // Once 85 is refused no one else is asked, but what disagrees still goes.
    EXPECT_FALSE(ruk_elf_merge_unknown_attribute_list(input.get(), output.get()));
    EXPECT_EQ(asked, "out:80 out:85 ");
    EXPECT_EQ(value(output, 80), 1u);
    for (uint32_t gone : {85u, 90u, 95u})
        EXPECT_EQ(value(output, gone), 0u) << gone;
    ruk_elf_add_obj_attr_int(input.get(), OBJ_ATTR_PROC, 70, 0); // known tags are not on the list
    // The second merge runs against what the first left. The output now holds only 80, so the
    // input's 90, removed from the output but not from the input, is asked about on the input's
    // side, as is the new 99. With 85 gone nothing is refused.
    ruk_elf_add_obj_attr_int(input.get(), OBJ_ATTR_PROC, 99, 4);
    asked.clear();
    EXPECT_TRUE(ruk_elf_merge_unknown_attribute_list(input.get(), output.get()));
    EXPECT_EQ(asked, "out:80 in:90 in:99 ");
}

TEST_F(elf, compressed_sections_inflate)
{
    // Returns one complete zlib stream as hex. The 100 bytes are ample for the short words used
    // here; compress changes size from the room available to the length written.
    auto deflated = [](std::string_view text) {
        std::vector<byte> bytes(100);
        uLongf size = bytes.size();
        compress(bytes.data(), &size, bytes_of(text).data(), text.size());
        return hex(std::span(bytes).first(size));
    };
    // The contents are two streams, one after the other, that inflate to "hello world", which is
    // 11 bytes. A declared size that is one too large or one too small is refused alike, and -1 is
    // printed as ffffffff, a size far beyond what the data can yield.
    for (auto [size, expected] :
         {std::pair{11, "hello world"}, {12, "Bad value"}, {10, "Bad value"}, {-1, "Bad value"}}) {
        make_elf(
            string_printf("Sections: [{Name: .zdebug_info, Type: SHT_PROGBITS, Content: '5a4c494200000000%08x%s%s'}]",
                          size, deflated("hello "), deflated("world")));
        // The flag has to be set between opening the file and checking its format, since the check
        // is where sections are set up. The section then appears as .debug_info, without the z.
        const ruk_file_ptr file = ruk_openr("made.elf", "");
        file->flags |= FILE_DECOMPRESS;
        ASSERT_TRUE(ruk_check_format(file.get(), ruk_format::object));
        EXPECT_EQ(contents(file, ".debug_info"), expected);
    }
}

// A section large enough to be mapped, with bytes that tell their places apart, and a small one.
std::string large_and_small_sections(const std::string& large_size_override = "")
{
    std::string large;
    // 0x11000 bytes are 17 pages of 4096. The product i * 7 alone would repeat every 256 bytes;
    // adding i / 251 shifts it, so byte 0 is 0 but byte 256 is 1, and data read from a wrong place
    // shows.
    for (int i = 0; i < 0x11000; ++i)
        string_appendf(large, "%02x", (i * 7 + i / 251) & 0xff);
    return string_printf("Sections:\n"
                         "  - {Name: .debug_info, Type: SHT_PROGBITS, Content: '%s'%s}\n"
                         "  - {Name: .debug_abbrev, Type: SHT_PROGBITS, Content: '0102030405'}\n",
                         large, large_size_override);
}

TEST_F(elf, sections_asked_for_whole_come_straight_from_the_file)
{
    make_elf(large_and_small_sections());
    // The expected bytes come from another tool, so they do not depend on the reader under test.
    ASSERT_EQ(std::system("llvm-objcopy --dump-section .debug_info=info.bin made.elf unused.elf"), 0);
    const std::string expected = read_file("info.bin");
    ASSERT_EQ(expected.size(), 0x11000u);
    const ruk_file_ptr file = open("made.elf");
    ASSERT_TRUE(file);

    ruk_section* large = section(file, ".debug_info");
    EXPECT_EQ(contents(file, ".debug_info"), expected);
    // A large section is held as a mapping only, with no second copy in contents; the five-byte
    // one is read in the ordinary way.
    EXPECT_EQ(large->mapped.size(), expected.size());
    EXPECT_TRUE(large->contents.empty());
    EXPECT_EQ(contents(file, ".debug_abbrev"), "\x01\x02\x03\x04\x05");
    EXPECT_EQ(section(file, ".debug_abbrev")->mapped.size(), 0u);

    // The view outlives the host file, which the cache may close at any time, and the pages that are given back.
    const std::span<const byte> view = ruk_get_full_section_contents(file.get(), large).value();
    ruk_cache_close_all();
    ruk_release_mapped_pages(file.get());
    EXPECT_EQ(text_of(view), expected);
    byte piece[16];
    // Partial reads must also work once the file is closed and the pages are gone. 0x10ff0 + 16 is
    // 0x11000, so this piece ends exactly at the end of the section.
    ASSERT_TRUE(ruk_get_section_contents(file.get(), large, piece, 0x10ff0));
    EXPECT_EQ(text_of(piece), expected.substr(0x10ff0));

    // So does the member of an archive, at its own place in it.
    ASSERT_EQ(std::system("cp made.elf other.o && llvm-ar rc lib.a other.o made.elf"), 0);
    const ruk_file_ptr archive = open("lib.a", "", ruk_format::archive);
    ASSERT_TRUE(archive);
    // The inner call, given null, returns the first member, and the outer one the member after it,
    // made.elf.
    ruk_file* member =
        ruk_openr_next_archived_file(archive.get(), ruk_openr_next_archived_file(archive.get(), nullptr));
    ASSERT_TRUE(member && ruk_check_format(member, ruk_format::object));
    const auto in_member = ruk_get_full_section_contents(member, ruk_get_section_by_name(member, ".debug_info"));
    ASSERT_TRUE(in_member);
    EXPECT_EQ(text_of(*in_member), expected);
    EXPECT_EQ(ruk_get_section_by_name(member, ".debug_info")->mapped.size(), expected.size());
}

// A build may write the file again in place, smaller, or write a new one in its stead. The view keeps what the file
// held when it was read: bytes copied as the file was about to change, or the old file itself.
TEST_F(elf, a_mapped_section_keeps_its_bytes_when_its_file_is_rebuilt)
{
    // A command that changes the file, and whether it writes to the same file or puts a new one
    // under its name.
    struct rebuild {
        const char* command;
        bool in_place;
    };
    // cp and the bare redirection shorten the existing file, after which a plain mapping could no
    // longer reach its old pages. mv only moves the name to a new file, and the old one lives on
    // for as long as it is mapped.
    for (const rebuild& build : {rebuild{"cp small made.elf", true}, rebuild{": > made.elf", true},
                                 rebuild{"cp small fresh.elf && mv fresh.elf made.elf", false}}) {
        SCOPED_TRACE(build.command);
        make_elf(large_and_small_sections());
        ASSERT_EQ(std::system("llvm-objcopy --dump-section .debug_info=info.bin made.elf unused.elf && "
                              "echo small > small"), 0);
        const std::string expected = read_file("info.bin");
        const ruk_file_ptr file = open("made.elf");
        ASSERT_TRUE(file);
        ruk_section* large = section(file, ".debug_info");
        const std::span<const byte> view = ruk_get_full_section_contents(file.get(), large).value();
        // Asserted, since a section that was read into memory would pass the rest without testing
        // a mapping.
        ASSERT_EQ(large->mapped.size(), expected.size());
        ruk_cache_close_all(); // the mapping, not the cache's stream, holds on to the file
        ruk_release_mapped_pages(file.get());

        ASSERT_EQ(std::system(build.command), 0);
        // The bytes must have been copied by the time the command is done, and only if it wrote in
        // place; the replaced file needs no copy.
        EXPECT_EQ(large->mapped.copied(), build.in_place);
        EXPECT_EQ(text_of(view), expected);
        ruk_release_mapped_pages(file.get()); // which must not drop a copy
        EXPECT_EQ(text_of(view), expected);
    }
}

TEST_F(elf, pages_given_back_within_a_range_are_the_whole_pages_of_mappings_in_it)
{
    make_elf(large_and_small_sections());
    ASSERT_EQ(std::system("llvm-objcopy --dump-section .debug_info=info.bin made.elf unused.elf && "
                          "echo small > small"), 0);
    const std::string expected = read_file("info.bin");
    const ruk_file_ptr file = open("made.elf");
    ASSERT_TRUE(file);
    const std::span<const byte> view = ruk_get_full_section_contents(file.get(), section(file, ".debug_info")).value();
    // Comparing the whole view also touches its pages, so that they are in memory for the checks
    // below.
    ASSERT_EQ(text_of(view), expected);
    const long page = ::sysconf(_SC_PAGESIZE);
    // The first page boundary after the start of the view. With pages of 0x1000 and a view at
    // ...040 it adds 0xfc0; if the view is already aligned it adds a whole page. One page further,
    // inside has mapped bytes on both sides.
    const byte* const first_page = view.data() + (page - reinterpret_cast<std::uintptr_t>(view.data()) % page);
    const byte* const inside = first_page + page;
    ASSERT_TRUE(page_is_present(inside) && page_is_present(inside + page));

    // A range from the middle of one page to the middle of the third gives back the second alone. Memory of the
    // process's own, which no mapping holds, is left as it is.
    std::vector<byte> own(4 * page, 0x5a);
    // With pages of 0x1000, the range runs from first_page + 0x800 to first_page + 0x2800, and the
    // only page that lies whole within it starts at first_page + 0x1000, which is inside.
    ruk_mapping::release_pages_within(inside - page / 2, inside + page + page / 2);
    ruk_mapping::release_pages_within(own.data(), own.data() + own.size());
    EXPECT_TRUE(page_is_present(inside - page / 2));
    EXPECT_FALSE(page_is_present(inside));
    EXPECT_TRUE(page_is_present(inside + page));
    // Private memory whose pages were given back would read as zeros, so a count of 0x5a short of
    // the full size would show that the call went beyond mappings.
    EXPECT_EQ(std::ranges::count(own, 0x5a), std::ssize(own));
    // Reading the view brings the missing page back from the file, so this has to come after the
    // checks of presence.
    EXPECT_EQ(text_of(view), expected);

    // Bytes copied as the file was about to change are the only ones left, and stay.
    ASSERT_EQ(std::system("cp small made.elf"), 0);
    ruk_mapping::release_pages_within(view.data(), view.data() + view.size());
    EXPECT_EQ(text_of(view), expected);
}

TEST_F(elf, a_large_string_table_is_used_where_it_lies_in_the_file)
{
    // One name of 0x11000 characters is enough to make the symbol string table large; the short
    // name after it shows that offsets beyond the long one still work.
    const std::string long_name(0x11000, 'n');
    make_elf(string_printf("Sections:\n  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Content: '00'}\n"
                           "Symbols:\n  - {Name: %s, Section: .text, Binding: STB_GLOBAL}\n"
                           "  - {Name: short, Section: .text, Binding: STB_GLOBAL}\n",
                           long_name));
    const ruk_file_ptr file = open("made.elf");
    ASSERT_TRUE(file);
    const ruk_symbol_table symbols = ruk_canonicalize_symtab(file.get()).value();
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0]->name, long_name);
    EXPECT_STREQ(symbols[1]->name, "short");
    // Only one table is mapped, the one with the long name. Symbol names point into it, so giving
    // its pages back must not change what they read as.
    EXPECT_EQ(elf_data(file.get()).mapped_tables.size(), 1u);
    ruk_release_mapped_pages(file.get());
    EXPECT_EQ(symbols[0]->name, long_name);
}

TEST_F(elf, symbols_that_are_let_go_are_read_again_unless_relocations_refer_to_them)
{
    compile_object();
    const ruk_file_ptr file = open("two.o");
    ASSERT_TRUE(file);
    // Returns the names as text of its own, because pointers to symbols or their names must not be
    // used once the symbols have been let go.
    auto names = [&] {
        std::string text;
        const ruk_symbol_table table = ruk_canonicalize_symtab(file.get()).value();
        for (const ruk_symbol* symbol : table)
            text += std::string(symbol->name) + ' ';
        return text;
    };
    const std::string first = names();
    EXPECT_NE(first.find("_Z5firstv "), first.npos);
    EXPECT_TRUE(ruk_elf_forget_symbols(file.get()));
    EXPECT_EQ(names(), first);

    const ruk_symbol_table symbols = ruk_canonicalize_symtab(file.get()).value();
    // Relocation entries hold pointers to symbols. From here on letting the symbols go would leave
    // those pointers dangling, so the request is refused and the same table is returned again.
    ASSERT_TRUE(ruk_canonicalize_reloc(file.get(), section(file, ".text"), symbols));
    EXPECT_FALSE(ruk_elf_forget_symbols(file.get()));
    EXPECT_EQ(ruk_canonicalize_symtab(file.get()).value(), symbols);
}

// Mapping is only for what is read and lies whole in the file; the rest takes the old way, with its errors.
TEST_F(elf, sections_that_cannot_be_mapped_are_read_or_refused_as_before)
{
    // The header claims 0x7000000 bytes, far more than the file has. Pages mapped past its end
    // could not be read, so this must end as an ordinary error and without a mapping.
    make_elf(large_and_small_sections(", ShSize: 0x7000000"));
    const ruk_file_ptr damaged = open("made.elf");
    ASSERT_TRUE(damaged);
    EXPECT_EQ(contents(damaged, ".debug_info"), "File truncated");
    EXPECT_EQ(section(damaged, ".debug_info")->mapped.size(), 0u);

    make_elf(large_and_small_sections());
    // A file opened for update is read in the ordinary way, even where the section is large enough
    // to be mapped.
    const ruk_file_ptr written = ruk_fopen("made.elf", "", "r+", -1);
    ASSERT_TRUE(written && ruk_check_format(written.get(), ruk_format::object));
    EXPECT_EQ(contents(written, ".debug_info").size(), 0x11000u);
    EXPECT_EQ(section(written, ".debug_info")->mapped.size(), 0u);

    const std::string bytes = read_file("made.elf");
    // An image in memory has no host file behind it to map, yet its sections must come back whole.
    const ruk_file_ptr in_memory = ruk_open_memory("copy", nullptr, std::vector<byte>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(ruk_check_format(in_memory.get(), ruk_format::object));
    EXPECT_EQ(contents(in_memory, ".debug_info").size(), 0x11000u);
    EXPECT_EQ(section(in_memory, ".debug_info")->mapped.size(), 0u);
}

TEST_F(elf, a_core_file_tells_of_its_process)
{
    // The model supplies the target for writing the notes, and its name stands for the executable
    // that the core file is matched against later.
    const ruk_file_ptr model = ruk_create("bin/prog", nullptr);
    std::vector<byte> notes;
    // Order matters here: each thread's NT_PRSTATUS opens that thread, and the vector note after
    // it belongs to the thread before it, which is 7. The space at the end of the command line is
    // dropped when it is read back.
    ppc_elf_write_core_note(model.get(), notes, NT_PRPSINFO, {.program_name = "prog", .command_line = "prog -v "});
    ppc_elf_write_core_note(model.get(), notes, NT_PRSTATUS,
                            {.process_id = 5, .signal_number = 11, .registers = bytes_of("five")});
    ppc_elf_write_core_note(model.get(), notes, NT_PRSTATUS, {.process_id = 7, .signal_number = 11});
    ruk_elf_append_note(model.get(), notes, "LINUX", 256, bytes_of("vector"));
    make_elf(string_printf(R"(
Sections: [{Name: n, Type: SHT_PROGBITS, Content: '%s'}, {Name: m, Type: SHT_PROGBITS, Size: 16}]
ProgramHeaders:
  - {Type: PT_NOTE, FirstSec: n, LastSec: n}
  - {Type: PT_LOAD, FirstSec: m, LastSec: m, VAddr: 0x1000, MemSize: 0x3000})",
                           hex(notes)),
             "Type: ET_CORE, Data: ELFDATA2MSB");

    const ruk_file_ptr core = open("made.elf", "", ruk_format::core);
    // The first thread to have a register set also gives it the plain name, so .reg is that of
    // thread 5 and .reg-ppc-vmx that of 7. The load segment has 16 bytes in the file but 0x3000 in
    // memory, so it is split at 0x1010 into a part with contents and one without.
    ASSERT_EQ(layout(core), "note0@0+2f0 .reg/5@0+c0 .reg@0+c0 .reg/7@0+c0 .reg-ppc-vmx/7@0+6 .reg-ppc-vmx@0+6 "
                            "load1a@1000+10 load1b@1010+0");
    EXPECT_TRUE(contents(core, ".reg").starts_with("five"));
    EXPECT_STREQ(ruk_core_file_failing_command(core.get()), "prog -v");
    EXPECT_EQ(ruk_core_file_failing_signal(core.get()), 11);
    // Only the last part of the path counts: bin/prog matches the recorded prog, and prog2 does
    // not.
    EXPECT_TRUE(ruk_core_file_matches_executable_p(core.get(), model.get()));
    model->filename = "prog2";
    EXPECT_FALSE(ruk_core_file_matches_executable_p(core.get(), model.get()));
}

TEST_F(elf, segments_are_split_where_the_encoding_changes)
{
    const ruk_file_ptr file = ruk_create("out", nullptr);
    ruk_elf_segment_map segment = {.p_type = PT_LOAD};
    for (bool vle : {true, true, false, true}) {
        // The sections may all be called .text because this call, unlike a lookup, adds a new
        // section even when the name is taken.
        segment.sections.push_back(ruk_make_section_anyway(file.get(), ".text"));
        elf_section_data(segment.sections.back())->this_hdr.sh_flags |= vle ? uint32_t{SHF_PPC_VLE} : 0;
    }
    ruk_record_phdr(file.get(), segment);
    ppc_elf_modify_segment_map(file.get(), nullptr);
    std::string shape;
    for (const ruk_elf_segment_map& each : elf_data(file.get()).segment_map)
        string_appendf(shape, "%d:%x ", each.sections.size(), each.p_flags.value_or(0));
    // Neighbours of one encoding stay together, so VLE, VLE, plain, VLE becomes 2, 1 and 1, and
    // the last is not joined to the first pair. The new segments have the flags 5, read and
    // execute, the last with the VLE bit as well; the first prints 0 because none were set.
    EXPECT_EQ(shape, "2:0 1:5 1:10000005 ");

    // A special name covers its dotted suffixes but not longer words: .sdata.x has a type and
    // .sdatax has none. The same holds for .relx, which merely begins like a relocation section.
    for (auto [name, type] : {std::pair{".sdata.x", SHT_PROGBITS},
                              {".sdatax", SHT_NULL},
                              {".plt", SHT_NOBITS},
                              {".relx", SHT_NULL},
                              {".rela.text", SHT_RELA},
                              {".stab.indexstr", SHT_STRTAB}})
        EXPECT_EQ(ruk_get_elf_section_header(ruk_make_section(file.get(), name))->sh_type, type) << name;
}

TEST_F(elf, stabs_give_lines)
{
    write_file("s.s", R"s(
    .section .stabstr
    .asciz ""; .asciz "/src/"; .asciz "a.c"; .asciz "main:F(0,1)"
    .macro stab name, type, line, value
    .long \name; .byte \type, 0; .short \line; .long \value
    .endm
    .section .stab
    stab 0, 0, 5, 23; stab 1, 0x64, 0, main; stab 7, 0x64, 0, main; stab 11, 0x24, 0, main
    stab 0, 0x44, 3, 0; stab 0, 0x44, 4, 8
    .text
    nop
main: nop; nop; nop
)s");
    ASSERT_EQ(std::system("llvm-mc -triple=powerpc -filetype=obj s.s -o s.o"), 0);
    const ruk_file_ptr file = open("s.o");
    auto at = [&](ruk_vma offset) {
        const auto found =
            ruk_find_nearest_line(file.get(), section(file, ".text"), *ruk_canonicalize_symtab(file.get()), offset);
        return found ? string_printf("%s:%d %s", found->file_name, found->line, found->function_name) : "";
    };
    EXPECT_EQ(at(0), "");
    EXPECT_EQ(at(8), "/src/a.c:3 main");
    EXPECT_EQ(at(12), "/src/a.c:4 main");
}

TEST_F(elf, an_update_changes_only_the_bytes_that_were_set)
{
    std::string expected = read_file(KIV_TEST_PROGRAMS "/recursion.clang-O0");
    write_file("copy", expected);
    ruk_file_ptr file = ruk_fopen("copy", "", "r+b", -1);
    ASSERT_TRUE(ruk_check_format(file.get(), ruk_format::object));
    // Reads the section before the change, so that the read after it would show any old bytes
    // still held.
    contents(file, ".text");
    ASSERT_TRUE(ruk_set_section_contents(file.get(), section(file, ".text"), bytes_of("new!"), 8));
    EXPECT_EQ(contents(file, ".text").substr(8, 4), "new!");
    // The file position has to be taken while the file is open, since closing it gives up
    // ownership. The comparison with the file on disk comes after closing, when the changes must
    // have been written.
    expected.replace(section(file, ".text")->filepos + 8, 4, "new!");
    EXPECT_TRUE(ruk_close(std::move(file)));
    EXPECT_TRUE(read_file("copy") == expected);
}

TEST_F(elf, a_file_is_rebuilt_from_memory)
{
    // The ELF header takes 52 bytes and one program header 32, so .text starts at 0x54 and the
    // four bytes end at 0x58. The segment thus covers the headers and the code together.
    make_elf(R"(
Sections: [{Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Address: 0x54, Content: '636f6465'}]
ProgramHeaders: [{Type: PT_LOAD, Offset: 0, FileSize: 0x58, Align: 0x1000}])",
             executable);
    std::string memory = read_file("made.elf");
    // The segment is aligned to 0x1000, and memory holds whole pages, so reads past the end of the
    // file but within the page find zeros.
    memory.resize(0x1000);
    // The file that serves as the pattern is a temporary and is gone after this statement, so the
    // image must not depend on it. The callback turns an address into an offset from 0x70000 and
    // returns 0 for success.
    const ruk_elf_remote_image image =
        ruk_elf_file_from_remote_memory(open("made.elf").get(), 0x70000, [&](ruk_vma address, std::span<byte> bytes) {
            std::ranges::copy(memory.substr(address - 0x70000, bytes.size()), bytes.begin());
            return 0;
        });
    ASSERT_TRUE(image.file && ruk_check_format(image.file.get(), ruk_format::object));
    EXPECT_EQ(image.load_base, 0x70000u);
    EXPECT_EQ(contents(image.file, ".text"), "code");
}

TEST_F(elf, damage_never_crashes_or_hangs)
{
    compile_object();
    link_shared_object();
    // The default seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random;
    int recognized = 0;
    for (const std::string& sound : {read_file("two.o"), read_file("lib.so")}) {
        for (int round = 0; round < 1500; ++round) {
            std::vector<byte> bytes(sound.begin(), sound.end());
            // Damages 1 to 8 bytes. In odd rounds, or-ing with 3 moves the place to the last byte
            // of its word, 0x15 to 0x17, which is the lowest byte of a big-endian field; this
            // relies on a file size that is a multiple of four. Two rounds in three use values
            // below 24, which more often pass for plausible types and indexes.
            for (int hits = 1 + round % 8; hits > 0; --hits)
                bytes[random() % bytes.size() | (round % 2 ? 3 : 0)] =
                    static_cast<byte>(random() % (round % 3 ? 24 : 256));
            // Byte 17 is the low byte of the file type in a big-endian header, so every tenth
            // round gives the core file reader a chance.
            if (round % 10 == 0)
                bytes[17] = ET_CORE;
            const ruk_file_ptr file = ruk_open_memory("damaged", nullptr, std::move(bytes));
            if (ruk_check_format(file.get(), ruk_format::object) || ruk_check_format(file.get(), ruk_format::core)) {
                read_everything(file.get());
                ++recognized;
            }
        }
    }
    // Out of 3000 rounds enough must be recognized, or the loop would mostly have tested how files
    // are turned away.
    EXPECT_GT(recognized, 1000);
    EXPECT_EQ(messages.find("assertion"), messages.npos);
}

} // namespace
} // namespace kiv
