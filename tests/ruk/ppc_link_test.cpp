/*
 * Drives the PowerPC side of the ELF linker with small inputs and checks what it leaves behind.
 * Tests that need inputs turn a textual description into an object file, pass it to the ppc_elf
 * functions, and compare the output's attributes, header flags or section bytes and the collected
 * messages. The output and the messages carry state between calls, so the tables of merges start a
 * fresh output for each row and merge first.o before in.o. The two instruction-rewriting tests
 * work on bare 32-bit words and need no files.
 */
#include "ruk/fixture.h"

#include "ruk/elf/elf.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/output.h"
#include "ruk/link/link_info.h"
#include "ruk/ppc/ppc_elf.h"
#include "ruk/section.h"

namespace kiv {
namespace {

class ppc_link : public ruk_test {
protected:
    void SetUp() override
    {
        ruk_test::SetUp();
        fresh_output();
    }

    void fresh_output()
    {
        // Both are reset together: a message or merged value left by one row would otherwise show
        // up in the next row's comparison.
        messages.clear();
        output = ruk_openw("out", "elf32-amiga");
        ASSERT_TRUE(ruk_set_format(output.get(), ruk_format::object));
    }

    ruk_file_ptr object(const char* name, std::string_view body = "Sections: []")
    {
        // make_elf leaves its result as made.elf, so the file is renamed before it is opened.
        // Otherwise the next call would replace it, and diagnostics would not name in.o or b.o as
        // the tests expect.
        make_elf(body);
        std::rename("made.elf", name);
        return open(name);
    }

    uint32_t gnu(const ruk_file_ptr& file, uint32_t tag)
    {
        return ruk_elf_get_obj_attr_int(file.get(), OBJ_ATTR_GNU, tag);
    }

    ruk_file_ptr output;
};

constexpr uint32_t fp = Tag_GNU_Power_ABI_FP, vector = Tag_GNU_Power_ABI_Vector, struct_return = 12;

TEST_F(ppc_link, attributes_merge_with_warnings_that_never_fail_the_merge)
{
    // A row gives the value that first.o puts in the output, the value of in.o, and what the
    // output then holds. Zero gives way silently to the other side, and vector ABI 1 gives way to
    // 2 in either order. In the other rows the output's value stays, so {fp, 1, 2} ends as 1 with
    // a warning. An unknown value is reported under the name of the file that has it.
    const struct {
        uint32_t tag, out, in, merged;
        const char* message;
    } cases[] = {
        {fp, 1, 2, 1, "Warning: out uses hard float, in.o uses soft float|"},
        {fp, 2, 1, 2, "Warning: in.o uses hard float, out uses soft float|"},
        {fp, 3, 1, 3, "Warning: in.o uses double-precision hard float, out uses single-precision hard float|"},
        {fp, 3, 2, 3, "Warning: in.o uses soft float, out uses single-precision hard float|"},
        {fp, 0, 3, 3, ""},
        {fp, 2, 7, 2, "Warning: in.o uses unknown floating point ABI 7|"},
        {vector, 1, 2, 2, ""},
        {vector, 1, 0, 1, ""},
        {vector, 0, 1, 1, ""},
        {vector, 2, 1, 2, ""},
        {vector, 2, 3, 2, "Warning: in.o uses vector ABI \"SPE\", out uses \"AltiVec\"|"},
        {vector, 5, 2, 5, "Warning: out uses unknown vector ABI 5|"},
        {struct_return, 1, 2, 1, "Warning: out uses r3/r4 for small structure returns, in.o uses memory|"},
        {struct_return, 2, 1, 2, "Warning: in.o uses r3/r4 for small structure returns, out uses memory|"},
        {struct_return, 0, 2, 2, ""},
        {struct_return, 1, 4, 1, "Warning: in.o uses unknown small structure return convention 4|"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(string_printf("tag %u: %u into %u", each.tag, each.in, each.out));
        fresh_output();
        const ruk_file_ptr first = object("first.o");
        const ruk_file_ptr in = object("in.o");
        ruk_elf_add_obj_attr_int(first.get(), OBJ_ATTR_GNU, each.tag, each.out);
        ruk_elf_add_obj_attr_int(in.get(), OBJ_ATTR_GNU, each.tag, each.in);
        // The first input's attributes are copied whole, whatever they say.
        ASSERT_TRUE(ppc_elf_merge_private_file_data(first.get(), output.get()));
        EXPECT_EQ(gnu(output, each.tag), each.out);
        EXPECT_TRUE(ppc_elf_merge_private_file_data(in.get(), output.get()));
        EXPECT_EQ(gnu(output, each.tag), each.merged);
        EXPECT_EQ(messages, each.message);
    }
}

TEST_F(ppc_link, an_incompatible_compatibility_tag_is_reported_but_merges)
{
    // first.o carries no attributes, so the output's compatibility tag reads as 0 with an empty
    // string when in.o arrives; that is the '0, ' in the message.
    const ruk_file_ptr first = object("first.o");
    const ruk_file_ptr in = object("in.o");
    ASSERT_TRUE(ppc_elf_merge_private_file_data(first.get(), output.get()));
    ruk_elf_add_obj_attr_int_string(in.get(), OBJ_ATTR_GNU, Tag_compatibility, 1, "gnu");
    // A second attribute shows that merging goes on after the error: its value 2 still reaches the
    // output, which had none.
    ruk_elf_add_obj_attr_int(in.get(), OBJ_ATTR_GNU, fp, 2);
    EXPECT_TRUE(ppc_elf_merge_private_file_data(in.get(), output.get()));
    EXPECT_EQ(messages, "error: in.o: Object tag '1, gnu' is incompatible with tag '0, '|");
    EXPECT_EQ(gnu(output, fp), 2u);
}

TEST_F(ppc_link, header_flags_merge)
{
    // 0x10000 on one side only is refused unless the other side has 0x8000, and then the result is
    // 0x10000 in either order. 0x8000 survives only if both inputs have it, so 0x8000 with 0 gives
    // 0. In the failing rows the merged column repeats the old flags, since a refused input leaves
    // the output's flags as they were.
    const struct {
        uint32_t old_flags, new_flags, merged;
        bool ok;
        const char* message;
    } cases[] = {
        {0, 0x80000000, 0x80000000, true, ""},
        {0, 0x10000, 0, false, "in.o: compiled with -mrelocatable and linked with modules compiled normally|"},
        {0x10000, 0, 0x10000, false, "in.o: compiled normally and linked with modules compiled with -mrelocatable|"},
        {0x8000, 0x8000, 0x8000, true, ""},
        {0x8000, 0, 0, true, ""},
        {0x10000, 0x8000, 0x10000, true, ""},
        {0x8000, 0x10000, 0x10000, true, ""},
        {0, 0x2, 0, false, "in.o: uses different e_flags (0x2) fields than previous modules (0x0)|"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(string_printf("0x%x into 0x%x", each.new_flags, each.old_flags));
        fresh_output();
        const ruk_file_ptr first = object("first.o");
        const ruk_file_ptr in = object("in.o");
        elf_data(first.get()).header.e_flags = each.old_flags;
        elf_data(in.get()).header.e_flags = each.new_flags;
        ASSERT_TRUE(ppc_elf_merge_private_file_data(first.get(), output.get()));
        EXPECT_EQ(ppc_elf_merge_private_file_data(in.get(), output.get()), each.ok);
        if (!each.ok) {
            EXPECT_EQ(ruk_get_error(), ruk_error_type::bad_value);
        }
        EXPECT_EQ(elf_data(output.get()).header.e_flags, each.merged);
        EXPECT_EQ(messages, each.message);
    }
}

TEST_F(ppc_link, setting_flags_twice_differently_is_reported)
{
    EXPECT_TRUE(ppc_elf_set_private_flags(output.get(), 0x8000));
    EXPECT_TRUE(ppc_elf_set_private_flags(output.get(), 0x8000));
    EXPECT_EQ(messages, "");
    // A different value still succeeds and replaces the old one instead of being combined with it:
    // the result is 0x10000, not 0x18000.
    EXPECT_TRUE(ppc_elf_set_private_flags(output.get(), 0x10000));
    EXPECT_NE(messages, "");
    EXPECT_EQ(elf_data(output.get()).header.e_flags, 0x10000u);
}

// Describes a section that holds one note: three header words, an eight-byte name, then the
// entries as hex digits. Two digits make a byte, so 0000010000000200 with its 16 digits gives a
// descriptor size of 8. Header and name take 20 bytes, the base of the sizes expected below.
std::string apuinfo_section(std::string_view entries)
{
    return string_printf("Sections: [{Name: .PPC.EMB.apuinfo, Type: SHT_NOTE, Content: "
                         "'00000008%08zx00000002415055696e666f00%s'}]",
                         entries.size() / 2, std::string(entries).c_str());
}

TEST_F(ppc_link, apuinfo_notes_merge_into_one_without_repeats)
{
    const ruk_file_ptr a = object("a.o", apuinfo_section("0000010000000200"));
    const ruk_file_ptr b = object("b.o", apuinfo_section("0000020000000300"));
    ASSERT_TRUE(a && b);
    ruk_section* merged = ruk_make_section_with_flags(output.get(), ".PPC.EMB.apuinfo", ruk_section::HAS_CONTENTS);
    ASSERT_TRUE(merged);
    ruk_link_info link{.output_file = output.get(), .input_files = a.get()};
    a->link_next = b.get();

    ppc_elf_apuinfo_collect(output.get(), &link);
    // The 0x200 that both inputs list counts once, which leaves three words: 20 + 3 * 4 = 32
    // bytes.
    EXPECT_EQ(merged->size, 32u);
    // The inputs' own notes are not copied into the output.
    EXPECT_TRUE(ppc_elf_apuinfo_write_section(output.get(), link, section(a, ".PPC.EMB.apuinfo"), {}));
    ASSERT_TRUE(ruk_close(std::move(output)));
    EXPECT_EQ(messages, "");

    const ruk_file_ptr written = open("out");
    ASSERT_TRUE(written);
    // The entries come out in the reverse order of their first appearance: 0x300, 0x200, 0x100.
    EXPECT_EQ(hex(bytes_of(contents(written, ".PPC.EMB.apuinfo"))),
              "000000080000000c00000002415055696e666f00000003000000020000000100");
}

TEST_F(ppc_link, a_corrupt_apuinfo_note_ends_the_gathering)
{
    const ruk_file_ptr a = object("a.o", apuinfo_section("00000100"));
    // This note breaks off after 16 bytes, in the middle of a name that its header gives as eight
    // bytes long.
    const ruk_file_ptr b = object("b.o", "Sections: [{Name: .PPC.EMB.apuinfo, Type: SHT_NOTE, Content: "
                                         "'00000008000000040000000241505569'}]");
    const ruk_file_ptr c = object("c.o", apuinfo_section("00000300"));
    const ruk_file_ptr d = object("d.o", "Sections: [{Name: .PPC.EMB.apuinfo, Type: SHT_NOTE, Content: "
                                         "'000000080000000800000002415055696e666f0000000300'}]");
    ASSERT_TRUE(a && b && c && d);
    ruk_section* merged = ruk_make_section_with_flags(output.get(), ".PPC.EMB.apuinfo", ruk_section::HAS_CONTENTS);
    ruk_link_info link{.output_file = output.get(), .input_files = a.get()};
    a->link_next = b.get();
    b->link_next = c.get();
    ppc_elf_apuinfo_collect(output.get(), &link);
    EXPECT_EQ(messages, "corrupt .PPC.EMB.apuinfo section in b.o|");
    // a's single entry is kept: 20 + 4 bytes. Had the walk gone on past b to c, the size would be
    // 28.
    EXPECT_EQ(merged->size, 24u);

    // A descriptor size that disagrees with the section's.
    messages.clear();
    link.input_files = d.get();
    ppc_elf_apuinfo_collect(output.get(), &link);
    EXPECT_EQ(messages, "corrupt .PPC.EMB.apuinfo section in d.o|");
    // Header and name without entries: the 0x100 gathered by the first call is not carried over.
    EXPECT_EQ(merged->size, 20u);
    // Outside a link nothing is gathered.
    ppc_elf_apuinfo_collect(output.get(), nullptr);
    EXPECT_EQ(merged->size, 20u);
}

TEST_F(ppc_link, indexed_thread_local_accesses_take_the_displacement_form)
{
    // The argument 2 is the thread pointer's register. It may be either operand of the indexed
    // form; the other one becomes the base, with a displacement of 0. In 0x7d22502e register 2
    // comes first, so 10 moves into the base field and gives 0x812a0000. A result of 0 means that
    // the instruction cannot be rewritten; the last row differs from the first only in its primary
    // opcode.
    const struct {
        uint32_t insn, expected;
    } cases[] = {
        {0x7c631214, 0x38630000}, // add 3,3,2 -> addi 3,3,0
        {0x7d291214, 0x39290000}, // add 9,9,2 -> addi 9,9,0
        {0x7c83102e, 0x80830000}, // lwzx 4,3,2 -> lwz 4,0(3)
        {0x7d22502e, 0x812a0000}, // lwzx 9,2,10 -> lwz 9,0(10): the thread pointer was RA
        {0x7c83112e, 0x90830000}, // stwx 4,3,2 -> stw 4,0(3)
        {0x7c8310ae, 0x88830000}, // lbzx 4,3,2 -> lbz 4,0(3)
        {0x7c8312aa, 0xe8830002}, // lwax 4,3,2 -> lwa 4,0(3)
        {0x7c831a14, 0},          // add 4,3,3: no thread pointer
        {0x78631214, 0},          // not an X-form instruction
    };
    for (const auto& each : cases)
        EXPECT_EQ(ppc_tls_indexed_to_dform(each.insn, 2), each.expected) << std::hex << each.insn;
}

std::string code_object(std::string_view section, std::string_view content, std::string_view relocations,
                        std::string_view symbols)
{
    // The views need not end in a null character, so they are copied into strings for %s. Those
    // temporaries, the nested string_printf result included, live until the end of this full
    // expression; a c_str() pointer kept in a variable would dangle.
    return string_printf("Sections:\n"
                         "  - {Name: %s, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                         " Content: '%s'}\n%s"
                         "Symbols: [%s]",
                         std::string(section).c_str(), std::string(content).c_str(),
                         relocations.empty() ? ""
                                             : string_printf("  - {Name: .rela%s, Type: SHT_RELA, Info: %s, Link: "
                                                             ".symtab, Relocations: [%s]}\n",
                                                             std::string(section).c_str(),
                                                             std::string(section).c_str(),
                                                             std::string(relocations).c_str())
                                                   .c_str(),
                         std::string(symbols).c_str());
}

uint32_t word_at(const ruk_section* section, size_t offset)
{
    return load_u32(&section->contents[offset], byte_order::big);
}

TEST_F(ppc_link, thread_pointer_accesses_take_the_form_without_a_base)
{
    // In loads and addi a base field of 0 means the value zero, not register 0, so the
    // displacement alone is left. An update form writes the address back into its base and cannot
    // do without one, so ldu gives 0. ori has no such reading of 0; its source becomes its own
    // target instead, and 0x6049 turns into 0x6129.
    const struct {
        uint32_t insn, expected;
    } cases[] = {
        {0x80820000, 0x80800000}, // lwz 4,0(2) -> lwz 4,0(0)
        {0x38620000, 0x38600000}, // addi 3,2,0 -> li 3,0
        {0xe8820001, 0},          // ldu: an update form
        {0x60490000, 0x61290000}, // ori 9,2,0 -> ori 9,9,0
        {0x7c831214, 0},          // not a displacement form
    };
    for (const auto& each : cases)
        EXPECT_EQ(ppc_tls_tprel_to_dform(each.insn, 2), each.expected) << std::hex << each.insn;
}

TEST_F(ppc_link, branches_out_of_reach_go_through_one_trampoline_for_each_target)
{
    // size is the code plus two trampolines, one for far and one for gone; first_stub is the
    // offset of the first, and stub_size the distance to the second.
    const struct {
        const char* section;
        bool shared, relocatable;
        uint32_t size, first_stub, stub_size;
    } cases[] = {
        {".text", false, false, 16 + 2 * 16, 16, 16},
        {".text", true, false, 16 + 2 * 32, 16, 32},
        {".init", false, false, 20 + 2 * 16, 20, 16}, // with a branch over the trampolines first
        {".text", false, true, 16 + 2 * 16, 16, 16},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(string_printf("%s%s%s", each.section, each.shared ? ", shared" : "",
                                   each.relocatable ? ", relocatable" : ""));
        fresh_output();
        ruk_link_hash_table_ptr table = output->target->link.link_hash_table_create(output.get());
        ruk_link_callbacks ignored; // a link always has a driver to report to
        ruk_link_info link{.link_callbacks = &ignored, .link_hash = table.get(), .output_file = output.get()};
        link.make_shared = each.shared;
        link.relocatable_output = each.relocatable;
        // Two calls of a function 40 MB away, one of an undefined one, one of a neighbour.
        const ruk_file_ptr caller = object(
            "caller.o",
            code_object(each.section, "48000001480000014800000148000001",
                        "{Offset: 0, Symbol: far, Type: R_PPC_REL24}, {Offset: 4, Symbol: far, Type: R_PPC_REL24}, "
                        "{Offset: 8, Symbol: gone, Type: R_PPC_REL24}, {Offset: 12, Symbol: near, Type: R_PPC_REL24}",
                        "{Name: far, Binding: STB_GLOBAL}, {Name: gone, Binding: STB_WEAK}, "
                        "{Name: near, Binding: STB_GLOBAL}"));
        const ruk_file_ptr far =
            object("far.o", code_object(".text", "4e800020", "", "{Name: far, Section: .text, Binding: STB_GLOBAL}"));
        const ruk_file_ptr near =
            object("near.o", code_object(".text", "4e800020", "", "{Name: near, Section: .text, Binding: STB_GLOBAL}"));
        ASSERT_TRUE(caller && far && near);
        for (const ruk_file_ptr* file : {&caller, &far, &near})
            ASSERT_TRUE(ruk_elf_link_add_symbols(file->get(), link));

        // No layout is run, so the addresses are set by hand. A 24-bit branch reaches 32 MB
        // (0x2000000) either way: near, at 0x10000100, is within that distance of the calls, while
        // far is 0x2800000 away.
        ruk_section* code = ruk_make_section(output.get(), ".text");
        ruk_section* distant = ruk_make_section(output.get(), ".distant");
        ruk_set_section_vma(code, 0x10000000);
        ruk_set_section_vma(distant, 0x12800000);
        ruk_section* calls = section(caller, each.section);
        calls->output_section = code;
        section(near, ".text")->output_section = code;
        section(near, ".text")->output_offset = 0x100;
        section(far, ".text")->output_section = distant;

        bool again = false;
        ASSERT_TRUE(ppc_elf_relax_section(calls, link, again));
        EXPECT_TRUE(again);
        ASSERT_EQ(calls->size, each.size);
        const uint32_t first = each.first_stub, second = first + each.stub_size;
        // A branch holds the distance from itself, and its lowest bit marks a call, so the two
        // calls of far get different words for the same trampoline. With first at 16 they are
        // 0x48000011 and 0x4800000d; the call of gone goes from 8 to 32 and becomes 0x48000019.
        EXPECT_EQ(word_at(calls, 0), 0x48000001 | first);
        EXPECT_EQ(word_at(calls, 4), 0x48000001 | (first - 4));
        EXPECT_EQ(word_at(calls, 8), 0x48000001 | (second - 8));
        EXPECT_EQ(word_at(calls, 12), 0x48000001u);
        // Code that falls through the end of .init must not run into the trampolines, so a branch
        // at 16 skips them: 52 - 16 = 36, giving 0x48000024.
        if (each.first_stub == 20) {
            EXPECT_EQ(word_at(calls, 16), 0x48000000 | (each.size - 16));
        }
        EXPECT_EQ(word_at(calls, first), each.shared ? 0x7c0802a6 : 0x3d800000);
        EXPECT_EQ(word_at(calls, second + each.stub_size - 4), 0x4e800420u);

        const std::vector<ruk_elf_rela>& relocs = *ruk_elf_hash_table(link)->of(calls).relocs;
        ASSERT_EQ(relocs.size(), 6u);
        const uint32_t at = each.shared ? 12 : 0;
        if (each.relocatable) {
            // Each trampoline's relocation becomes the two halves of its target's address, in its lis and addi.
            const std::pair<uint32_t, ruk_vma> expected[] = {
                {R_PPC_ADDR16_HA, first + 2},  {R_PPC_ADDR16_LO, first + 6},  {R_PPC_NONE, 4},
                {R_PPC_ADDR16_HA, second + 2}, {R_PPC_ADDR16_LO, second + 6}, {R_PPC_REL24, 12}};
            // The halves fill the last two bytes of their big-endian instructions, hence + 2 and +
            // 6. The second call of far leaves an empty R_PPC_NONE at its old offset 4.
            for (size_t index = 0; index < std::size(expected); ++index) {
                EXPECT_EQ(relocs[index].type(), expected[index].first) << index;
                EXPECT_EQ(relocs[index].r_offset, expected[index].second) << index;
            }
            EXPECT_EQ(relocs[3].symbol_index(), relocs[4].symbol_index());
            continue;
        }
        // The relocations of the first call of far and of the call of gone have moved to their
        // trampolines. The second call's is spent, and near's still waits to be applied.
        EXPECT_EQ(relocs[0].type(), ppc_reloc_relax);
        EXPECT_EQ(relocs[0].r_offset, first + at);
        EXPECT_EQ(relocs[1].type(), R_PPC_NONE);
        EXPECT_EQ(relocs[2].type(), ppc_reloc_relax);
        EXPECT_EQ(relocs[2].r_offset, second + at);
        EXPECT_EQ(relocs[3].type(), R_PPC_REL24);
        EXPECT_EQ(relocs[4].type(), R_PPC_NONE);
        EXPECT_EQ(calls->reloc_count, 6u);

        // Nothing is left out of reach.
        ASSERT_TRUE(ppc_elf_relax_section(calls, link, again));
        // again was still true from the first pass, so the function has to clear it; a caller that
        // repeats the pass until nothing changes relies on that.
        EXPECT_FALSE(again);
        EXPECT_EQ(calls->size, each.size);
        EXPECT_EQ(messages, "");
    }
}

} // namespace
} // namespace kiv
