// The names of the generic relocation codes, and relocations applied for a relocatable output.
#include "ruk/fixture.h"

#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/symbols.h"
#include "ruk/reloc_codes.h"

#include <set>

namespace kiv {
namespace {

using relocations = ruk_test;

TEST_F(relocations, every_code_in_use_has_a_name_of_its_own)
{
    std::set<std::string> names;
    // The loop includes RUK_RELOC_UNUSED itself, so no number up to it may lack a name, and the
    // set catches two codes that share one.
    for (int code = 0; code <= RUK_RELOC_UNUSED; ++code) {
        const char* name = ruk_get_reloc_code_name(static_cast<ruk_reloc_code>(code));
        ASSERT_TRUE(name) << code;
        EXPECT_TRUE(names.insert(name).second) << name;
        // The two end markers have names of another shape, which the list below spells out.
        if (code != 0 && code != RUK_RELOC_UNUSED) {
            EXPECT_TRUE(std::string_view(name).starts_with("RUK_RELOC_")) << name;
        }
    }
    // Fixed numbers are checked as well, because the loop above would not notice names that had
    // all shifted by one place.
    for (auto [code, name] : {std::pair{0, "@@uninitialized@@"},
                              {RUK_RELOC_UNUSED, "@@overflow: RUK_RELOC_UNUSED@@"},
                              {2, "RUK_RELOC_32"},
                              {36, "RUK_RELOC_68K_GLOB_DAT"},
                              {53, "RUK_RELOC_68K_TLS_LE8"},
                              {196, "RUK_RELOC_HI16_S"},
                              {458, "RUK_RELOC_PPC64_HIGHER"},
                              {480, "RUK_RELOC_PPC64_PLTGOT16_LO_DS"},
                              {524, "RUK_RELOC_CTOR"},
                              {1122, "RUK_RELOC_VTABLE_ENTRY"}})
        EXPECT_STREQ(ruk_get_reloc_code_name(static_cast<ruk_reloc_code>(code)), name);
    // The codes of a family that have no name of their own are numbered within it.
    EXPECT_STREQ(ruk_get_reloc_code_name(static_cast<ruk_reloc_code>(459)), "RUK_RELOC_PPC64_2");
    EXPECT_STREQ(ruk_get_reloc_code_name(static_cast<ruk_reloc_code>(71)), "RUK_RELOC_SPARC_1");
    EXPECT_STREQ(ruk_get_reloc_code_name(static_cast<ruk_reloc_code>(1689)), "RUK_RELOC_EPIPHANY_7");
    // The loop found a name for every code up to RUK_RELOC_UNUSED, so 1691 lies beyond it. Numbers
    // outside the range, on either side, yield null and not a numbered name.
    EXPECT_EQ(ruk_get_reloc_code_name(static_cast<ruk_reloc_code>(1691)), nullptr);
    EXPECT_EQ(ruk_get_reloc_code_name(static_cast<ruk_reloc_code>(-1)), nullptr);
}

// A section of 16 bytes at 0x110 of its output, and a symbol at 0x20 of a section that lies at 0x204 of its output.
class relocation_bench {
public:
    explicit relocation_bench(const char* vector_name, ruk_flavour flavour) : file(ruk_create("in.o", nullptr))
    {
        // The target is copied before its name and flavour change, so the original keeps its own.
        // file->target points into the bench, which therefore must stay where it was built.
        vector = *file->target;
        vector.name = vector_name;
        vector.flavour = flavour;
        file->target = &vector;
        for (ruk_section* each : {ruk_make_section(file.get(), ".text"), ruk_make_section(file.get(), ".data"),
                                  ruk_make_section(file.get(), "out.text"), ruk_make_section(file.get(), "out.data")})
            each->size = 16;
        text = section(".text"), data = section(".data");
        // The place is 0x100 + 0x10 = 0x110 and the symbol 0x200 + 4 + 0x20 = 0x224; the addend 3
        // used below makes that 0x227. The parts all differ, so a wrong result shows which one was
        // missed.
        text->output_section = section("out.text");
        text->output_section->vma = 0x100;
        text->output_offset = 0x10;
        data->output_section = section("out.data");
        data->output_section->vma = 0x200;
        data->output_offset = 4;
        symbol = ruk_make_empty_symbol(file.get());
        symbol->section = data;
        symbol->value = 0x20;
    }

    ruk_section* section(std::string_view name) const { return ruk_get_section_by_name(file.get(), name); }

    // Declared before file so that it is destroyed after it: file still points to this target
    // while it is being closed.
    ruk_target vector;
    ruk_file_ptr file;
    ruk_section* text;
    ruk_section* data;
    ruk_symbol* symbol;
};

// The source mask picks the bits of the contents that count as an addend already there, the
// destination mask those that are replaced. The tests start from zeroed contents, so nothing is
// added from them.
constexpr ruk_reloc_howto word_in_place = {.size = ruk_reloc_size::word,
                                           .bit_size = 32,
                                           .overflow = ruk_overflow_kind::bit_field,
                                           .name = "WORD",
                                           .partial_in_place = true,
                                           .source_mask = 0xffffffff,
                                           .destination_mask = 0xffffffff};

// The symbol's place in the output, 0x224, with the addend 3, goes into the contents for a relocatable output only
// where the format keeps addends there: in plain COFF, but neither in Intel's COFF nor elsewhere.
TEST_F(relocations, a_relocatable_output_keeps_the_addend_where_its_format_does)
{
    // contents and addend are what is left in the data and in the entry. Three rows have the sum
    // 0x227 in both; the coff-other row has 0x224 in the data and 0 in the entry. Its flavour is
    // that of the first two rows, so the target's name plays a part in the choice too.
    const struct {
        const char* vector;
        ruk_flavour flavour;
        const char* contents;
        ruk_vma addend;
    } cases[] = {
        {"coff-Intel-little", ruk_flavour::coff, "00000227", 0x227},
        {"coff-Intel-big", ruk_flavour::coff, "00000227", 0x227},
        {"coff-other", ruk_flavour::coff, "00000224", 0},
        {"elf-other", ruk_flavour::elf, "00000227", 0x227},
    };
    for (const auto& each : cases) {
        relocation_bench bench(each.vector, each.flavour);
        std::vector<byte> contents(4);
        ruk_reloc_entry entry = {.symbol = bench.symbol, .address = 0, .addend = 3, .howto = &word_in_place};
        // Setting output_file asks for a relocatable result, in which the entry is kept and
        // rewritten for the output instead of being used up.
        ruk_reloc_context context = {
            .file = bench.file.get(), .data = contents, .input_section = bench.text, .output_file = bench.file.get()};
        EXPECT_EQ(ruk_perform_relocation(entry, context), ruk_reloc_status::ok) << each.vector;
        EXPECT_EQ(hex(contents), each.contents) << each.vector;
        EXPECT_EQ(entry.addend, each.addend) << each.vector;
        // The entry now counts from the start of the output section, so the input section's offset
        // 0x10 is added.
        EXPECT_EQ(entry.address, 0x10u) << each.vector;
    }
}

TEST_F(relocations, installed_in_the_file_that_is_written)
{
    constexpr ruk_reloc_size word = ruk_reloc_size::word;
    // Without partial_in_place the contents are left alone, and the entry carries the whole value.
    const ruk_reloc_howto entry_only = {.size = word, .bit_size = 32, .name = "ENTRY", .destination_mask = ~0u};
    const ruk_reloc_howto pc_in_place = {.size = word,
                                         .bit_size = 32,
                                         .pc_relative = true,
                                         .name = "PC",
                                         .partial_in_place = true,
                                         .source_mask = ~0u,
                                         .destination_mask = ~0u,
                                         .pc_relative_offset = true};
    const ruk_reloc_howto half_in_place = {.size = ruk_reloc_size::half,
                                           .bit_size = 16,
                                           .overflow = ruk_overflow_kind::is_unsigned,
                                           .name = "HALF",
                                           .partial_in_place = true,
                                           .source_mask = 0xffff,
                                           .destination_mask = 0xffff};
    ruk_reloc_howto wide = word_in_place, negated = half_in_place;
    wide.size = ruk_reloc_size::double_word;
    negated.size = ruk_reloc_size::negated_half;
    const struct {
        const char* vector;
        ruk_flavour flavour;
        // A reference, because the entry stores the howto's address; the howtos above have to
        // outlive the rows that name them.
        const ruk_reloc_howto& howto;
        // address counts from the start of the section, and data_offset says where in the section
        // the contents begin. Address 8 with offset 4 lands at byte 4 of the buffer; address 0
        // with offset 4 lies before it and is out of range. The entry is rewritten in that row
        // too, and in the negated_half row, although neither changes the contents.
        ruk_vma address;
        ruk_vma data_offset;
        ruk_reloc_status status;
        const char* contents; // of the 8 bytes that start at the data offset
        ruk_vma addend;
    } cases[] = {
        {"elf-other", ruk_flavour::elf, word_in_place, 0, 0, ruk_reloc_status::ok, "0000022700000000", 0x227},
        {"coff-other", ruk_flavour::coff, word_in_place, 0, 0, ruk_reloc_status::ok, "0000022400000000", 0},
        {"coff-z8k", ruk_flavour::coff, word_in_place, 0, 0, ruk_reloc_status::ok, "0000022700000000", 3},
        {"coff-Intel-big", ruk_flavour::coff, word_in_place, 0, 0, ruk_reloc_status::ok, "0000022700000000", 0x227},
        // Kept in the entry alone, relative to the symbol's output section.
        {"elf-other", ruk_flavour::elf, entry_only, 0, 0, ruk_reloc_status::ok, "0000000000000000", 0x27},
        // From the place, 0x110 + 4, in the output.
        {"elf-other", ruk_flavour::elf, pc_in_place, 4, 0, ruk_reloc_status::ok, "0000000000000113", 0x113},
        // The contents handed over start at offset 4 of the section.
        {"elf-other", ruk_flavour::elf, word_in_place, 8, 4, ruk_reloc_status::ok, "0000000000000227", 0x227},
        {"elf-other", ruk_flavour::elf, word_in_place, 0, 4, ruk_reloc_status::out_of_range, "0000000000000000", 0x227},
        {"elf-other", ruk_flavour::elf, half_in_place, 0, 0, ruk_reloc_status::ok, "0227000000000000", 0x227},
        {"elf-other", ruk_flavour::elf, negated, 0, 0, ruk_reloc_status::other, "0000000000000000", 0x227},
        // Eight bytes, of which the low four take the value.
        {"elf-other", ruk_flavour::elf, wide, 0, 0, ruk_reloc_status::ok, "0000000000000227", 0x227},
    };
    for (const auto& each : cases) {
        const std::string label = std::string(each.vector) + " " + each.howto.name;
        relocation_bench bench(each.vector, each.flavour);
        // The buffer runs from data_offset to the end of the 16-byte section, so an offset of 4
        // leaves 12 bytes.
        std::vector<byte> contents(16 - each.data_offset);
        ruk_reloc_entry entry = {.symbol = bench.symbol, .address = each.address, .addend = 3, .howto = &each.howto};
        ruk_reloc_context context = {.file = bench.file.get(), .data = contents, .input_section = bench.text};
        EXPECT_EQ(ruk_install_relocation(entry, context, each.data_offset), each.status) << label;
        EXPECT_EQ(hex(std::span(contents).first(8)), each.contents) << label;
        EXPECT_EQ(entry.addend, each.addend) << label;
        EXPECT_EQ(entry.address, each.address + 0x10) << label;
    }
}

TEST_F(relocations, installing_against_the_absolute_or_undefined_section)
{
    relocation_bench bench("elf-other", ruk_flavour::elf);
    std::vector<byte> contents(16);
    // Both calls below share these contents but use different offsets, 4 and 0, so the checks at
    // the end can tell their effects apart.
    ruk_reloc_context context = {.file = bench.file.get(), .data = contents, .input_section = bench.text};

    // An absolute symbol only moves the place.
    ruk_reloc_entry entry = {
        .symbol = ruk_absolute_section()->symbol, .address = 4, .addend = 3, .howto = &word_in_place};
    EXPECT_EQ(ruk_install_relocation(entry, context, 0), ruk_reloc_status::ok);
    EXPECT_EQ(entry.address, 0x14u);
    EXPECT_EQ(entry.addend, 3u);

    // Nothing is undefined in a file that is being written.
    bench.symbol->section = ruk_undefined_section();
    entry = {.symbol = bench.symbol, .address = 0, .addend = 0, .howto = &word_in_place};
    EXPECT_EQ(ruk_install_relocation(entry, context, 0), ruk_reloc_status::ok);
    // The undefined section adds no address, so the symbol's value 0x20 is stored by itself.
    EXPECT_EQ(hex(std::span(contents).first(4)), "00000020");
    // These four bytes are the place of the absolute entry, which wrote nothing there.
    EXPECT_EQ(hex(std::span(contents).subspan(4, 4)), "00000000");
}

// A section has one table of relocations where it has only one kind; with both, the REL one is taken, and the
// contradiction is reported.
TEST_F(relocations, the_single_table_of_a_section_is_its_rel_one_first)
{
    make_elf("Sections:\n  - {Name: .debug_info, Type: SHT_PROGBITS, Content: '00000000'}");
    const ruk_file_ptr file = open("made.elf");
    ASSERT_TRUE(file);
    // The description gives this section no relocations, so its header pointers can be set by hand
    // for each row.
    ruk_elf_section_data& data = *elf_section_data(section(file, ".debug_info"));
    ruk_elf_section_header rel{.sh_type = SHT_REL}, rela{.sh_type = SHT_RELA};
    const struct {
        ruk_elf_section_header* rel;
        ruk_elf_section_header* rela;
        ruk_elf_section_header* single;
        bool reported;
    } cases[] = {{nullptr, nullptr, nullptr, false},
                 {&rel, nullptr, &rel, false},
                 {nullptr, &rela, &rela, false},
                 {&rel, &rela, &rel, true}};
    for (const auto& each : cases) {
        messages.clear();
        data.rel_hdr = each.rel;
        data.rela_hdr = each.rela;
        EXPECT_EQ(ruk_elf_single_rel_hdr(section(file, ".debug_info")), each.single);
        // With both headers present the report is a failed assertion in the messages; the call
        // still returns, and gives the REL header.
        EXPECT_EQ(messages.find("assertion fail") != messages.npos, each.reported) << messages;
    }
    // rel and rela are local and are gone before file is closed, so the section must not keep
    // pointing at them.
    data.rel_hdr = data.rela_hdr = nullptr;
}

} // namespace
} // namespace kiv
