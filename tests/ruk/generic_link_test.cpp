/*
 * Runs the generic linker over small ELF objects and hand-built sections, with S-records as its
 * output. The fixture is itself the link's callbacks, so what the linker reports collects in one
 * string, and place() turns an input section into an order of an output section. The first test
 * takes the whole path: symbols are read, duplicates dropped, strings and stabs merged, sections
 * laid out, the final link run and the output closed. Only then can written() open the file again
 * and give back its bytes by address. The other tests take single steps of a link and check the
 * entries, sizes or messages that result.
 */
#include "ruk/fixture.h"

#include "ruk/link/already_linked.h"
#include "ruk/link/link_info.h"
#include "ruk/link/merge.h"
#include "ruk/link/stabs.h"
#include "ruk/link/version.h"
#include "ruk/section.h"
#include "ruk/symbol.h"

#include <map>

namespace kiv {
namespace {

// Two objects that share a link-once section, a header file's stabs and the tail of a string. The first refers to
// the second's data.
constexpr std::string_view object_a = R"(
Sections:
  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4, Content: '60000000'}
  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab,
     Relocations: [{Offset: 0, Symbol: shared_value, Type: R_PPC_ADDR32, Addend: 2}]}
  - {Name: .gnu.linkonce.t.f, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,
     Content: '11111111'}
  - {Name: .rodata.str1.1, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_MERGE, SHF_STRINGS], EntSize: 1,
     Content: '61626300'}
  - {Name: .stab, Type: SHT_PROGBITS, Content: '00000001000000030000001400000005820000000000000000000009800000000000000000000000a200000000000000'}
  - {Name: .stabstr, Type: SHT_STRTAB, Content: '00612e6300682e6800783a7428302c31293d7200'}
Symbols:
  - {Name: local_label, Section: .text, Value: 0}
  - {Name: f, Section: .gnu.linkonce.t.f, Binding: STB_GLOBAL}
  - {Name: start, Section: .text, Binding: STB_GLOBAL}
  - {Name: shared_value, Binding: STB_GLOBAL}
)";

// The .stabstr here differs from that of object_a in two bytes, yet the header's stabs must still
// count as a second copy. The string section has one more zero at its end, an empty string that
// the merge has to absorb.
constexpr std::string_view object_b = R"(
Sections:
  - {Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], AddressAlign: 4, Content: '0000002a'}
  - {Name: .gnu.linkonce.t.f, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,
     Content: '11111111'}
  - {Name: .rodata.str1.1, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_MERGE, SHF_STRINGS], EntSize: 1,
     Content: '78786162630000'}
  - {Name: .stab, Type: SHT_PROGBITS, Content: '00000001000000030000001400000005820000000000000000000009800000000000000000000000a200000000000000'}
  - {Name: .stabstr, Type: SHT_STRTAB, Content: '00622e6300682e6800783a7428332c31293d7200'}
Symbols:
  - {Name: f, Section: .gnu.linkonce.t.f, Binding: STB_GLOBAL}
  - {Name: shared_value, Section: .data, Binding: STB_GLOBAL}
)";

// The fixture passes itself to the linker as the callbacks, so a test finds the linker's reports
// in the messages of its own object.
class generic_link : public ruk_test, protected ruk_link_callbacks {
protected:
    // Ends every report with a bar, so that a test can compare one string and still see where a
    // message stops. The bool is ignored.
    void report_error(std::string_view message, bool) override { (messages += message) += '|'; }

    ruk_file_ptr input(std::string_view body, const char* name)
    {
        // make_elf leaves its result in made.elf. The rename keeps the second object from
        // replacing the first, and gives the names a.o and b.o that the expected messages contain.
        make_elf(body);
        std::rename("made.elf", name);
        ruk_file_ptr file = open(name);
        EXPECT_TRUE(file);
        return file;
    }

    ruk_section* output_section(const char* name, ruk_vma address, uint32_t flags)
    {
        // HAS_CONTENTS is added for every caller, so the flags passed in need not name it.
        ruk_section* made = ruk_make_section_with_flags(output.get(), name, flags | ruk_section::HAS_CONTENTS);
        ruk_set_section_vma(made, address);
        return made;
    }

    // Appends SECTION to OUT as an indirect order.
    void place(ruk_section* section, ruk_section* out)
    {
        // The section keeps its alignment as a power of two: 2 stands for 4 bytes.
        const uint32_t alignment = 1u << section->alignment_power;
        // Rounds the end of OUT up to the alignment: with 4 bytes, a size of 5 becomes (5 + 3) &
        // ~3 = 8. This must come first, because the rounded size is then the offset of both the
        // section and its order.
        out->size = (out->size + alignment - 1) & ~(alignment - 1);
        section->output_section = out;
        section->output_offset = out->size;
        ruk_link_order* order = ruk_new_link_order(output.get(), out);
        order->type = ruk_link_order::kind::indirect;
        order->section = section;
        order->offset = out->size;
        order->size = section->size;
        // Grows only after the offset was taken twice, so the next section starts behind this one.
        out->size += section->size;
    }

    // The bytes from ADDRESS on, as the S-records that were written hold them.
    std::string written(ruk_vma address, size_t size)
    {
        const ruk_file_ptr file = open("out.srec", "srec");
        // The error text takes the place of the bytes, so that a failed comparison shows why the
        // file could not be opened.
        if (!file)
            return ruk_error_message();
        // Kept by address, so a range may run across several sections or the gaps between them.
        std::map<ruk_vma, byte> image;
        for (ruk_section* section : file->sections) {
            const auto bytes = ruk_get_full_section_contents(file.get(), section);
            for (size_t at = 0; bytes && at < bytes->size(); ++at)
                image[section->vma + at] = (*bytes)[at];
        }
        std::string bytes;
        // An address that no section holds reads as ee, which tells a gap from a zero that was
        // written.
        for (size_t at = 0; at < size; ++at)
            bytes += static_cast<char>(image.contains(address + at) ? image[address + at] : 0xee);
        return hex(bytes_of(bytes));
    }

    void SetUp() override
    {
        ruk_test::SetUp();
        // The order matters: the hash table is created for the output, and link takes plain
        // pointers to both.
        output = ruk_openw("out.srec", "srec");
        table = ruk_generic_link_hash_table_create(output.get());
        link = {.link_callbacks = this, .link_hash = table.get(), .output_file = output.get()};
    }

    void TearDown() override
    {
        // The table of link-once sections is reached without an argument and so outlives a test.
        // Left filled, it would have the next test compare its sections with those of objects that
        // are already closed.
        ruk_section_already_linked_table_free();
        ruk_test::TearDown();
    }

    ruk_file_ptr output;
    ruk_link_hash_table_ptr table;
    // Owns neither the table nor the output. Once a test has closed the output, link still holds
    // the old pointer and must not be used for another link.
    ruk_link_info link;
};

// Order is the point of this test: symbols first, then duplicates and merging, which settle the
// sizes, then the offsets, and the contents last.
TEST_F(generic_link, two_objects_share_what_they_may)
{
    ASSERT_TRUE(ruk_set_format(output.get(), ruk_format::object));
    ruk_file_ptr a = input(object_a, "a.o");
    ruk_file_ptr b = input(object_b, "b.o");
    ASSERT_TRUE(a && b);
    // The objects form a chain through link_next, with a first. The same order is kept in the
    // loops below, so the copies in a are the ones that stay.
    link.input_files = a.get();
    a->link_next = b.get();

    // Both objects are entered before anything is linked, since a refers to shared_value and only
    // b defines it.
    for (ruk_file* each : {a.get(), b.get()})
        ASSERT_TRUE(ruk_generic_link_add_symbols(each, link));

    ruk_section* text = output_section(".text", 0x1000, ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE);
    ruk_section* data = output_section(".data", 0x2000, ruk_section::ALLOC | ruk_section::LOAD | ruk_section::DATA);
    ruk_section* strings = output_section(".rodata", 0x3000, ruk_section::ALLOC | ruk_section::LOAD);
    ruk_section* stab = output_section(".stab", 0x4000, ruk_section::ALLOC | ruk_section::LOAD); // for the S-records
    ruk_section* stabstr = output_section(".stabstr", 0x5000, ruk_section::ALLOC | ruk_section::LOAD);

    // One merge and one stabs state serve both objects, as sharing is found by comparing them. The
    // two arrays keep what belongs to a single input section and is needed again when it is
    // written.
    ruk_merge_info merge;
    ruk_merge_section_info* merged[2] = {};
    ruk_stab_info stabs;
    ruk_stab_section_info* stab_info[2] = {};
    // Set on the copy in b, the one met second and so the one to be dropped.
    section(b, ".gnu.linkonce.t.f")->flags |= 1u << 18; // one copy only, and say so
    ruk_vma string_offset = 0;
    for (int which = 0; which < 2; ++which) {
        ruk_file* file = which == 0 ? a.get() : b.get();
        for (ruk_section* section : file->sections) {
            const std::string_view name = section->name;
            if (name == ".text" || name.starts_with(".gnu.linkonce")) {
                // A true result means that another copy was kept, and the section then gets no
                // place in the output. Plain .text passes through the same call and is placed.
                if (!ruk_generic_section_already_linked(section, link))
                    place(section, text);
            } else if (name == ".data") {
                place(section, data);
            } else if (name == ".rodata.str1.1") {
                // Gets an output section but no order: its size is not known until the strings are
                // merged, and ruk_write_merged_section writes it later.
                section->output_section = strings;
                ASSERT_TRUE(ruk_add_merge_section(file, merge, section, merged[which]));
                ASSERT_TRUE(merged[which]);
            }
        }
        // Each object brings its own .stabstr, so no offset carries over from the first. The call
        // below also has to stay outside the loop over sections, whose variable hides the
        // fixture's section().
        string_offset = 0;
        ASSERT_TRUE(ruk_link_section_stabs(file, stabs, section(which == 0 ? a : b, ".stab"),
                                           section(which == 0 ? a : b, ".stabstr"), stab_info[which],
                                           &string_offset));
    }
    EXPECT_EQ(messages, "b.o: ignoring duplicate section `.gnu.linkonce.t.f'\n|");
    // The dropped section points to the one that stands in for it.
    EXPECT_EQ(section(b, ".gnu.linkonce.t.f")->kept_section, section(a, ".gnu.linkonce.t.f"));
    // Four bytes of .text and four of the copy of f in a.
    EXPECT_EQ(text->size, 8u) << "one copy of the link-once section";

    // Runs once both sections are added, as a string can only share the tail of one that is
    // already known. The callback has nothing to do here.
    ASSERT_TRUE(ruk_merge_sections(output.get(), link, merge, [](ruk_file*, ruk_section*) {}));
    ruk_section* short_string = section(a, ".rodata.str1.1");
    ruk_section* long_string = section(b, ".rodata.str1.1");
    EXPECT_TRUE(short_string->has(ruk_section::EXCLUDE)) << "\"abc\" ends \"xxabc\" and is not kept apart";
    // Seven bytes came in. "xxabc" and its terminator take six, and the empty string behind it
    // shares that terminator.
    EXPECT_EQ(long_string->size, 6u);
    // The call takes the section by reference and changes it to the one that now holds the string.
    // Offset 1 is the b of "abc"; "abc" starts at 2 in "xxabc", so the answer is 2 + 1 = 3.
    ruk_section* holder = short_string;
    EXPECT_EQ(ruk_merged_section_offset(output.get(), holder, merged[0], 1), 3u);
    EXPECT_EQ(holder, long_string);
    long_string->output_offset = 0;
    // Set by hand, since place() did not see this section.
    strings->size = long_string->size;

    for (int which = 0; which < 2; ++which) {
        ruk_section* input_stab = section(which == 0 ? a : b, ".stab");
        input_stab->output_section = stab;
        // The stabs have been reduced by now, so these are the final sizes: 48 bytes of a at
        // offset 0, then 12 of b at offset 48.
        input_stab->output_offset = stab->size;
        stab->size += input_stab->size;
    }
    EXPECT_EQ(stab->size, 5 * 12u) << "the second copy of the header file is one exclusion entry";
    // The strings of both objects are gathered in one section held by the stabs state. It needs an
    // output section before ruk_write_stab_strings is called.
    stabs.stabstr->output_section = stabstr;
    stabstr->size = stabs.stabstr->size;
    // No more than object_a brought along: object_b adds no string of its own.
    EXPECT_EQ(stabstr->size, 20u);

    // Carries out the orders from place(), which cover .text and .data. The merged strings and the
    // stabs have no order and are written by the calls that follow, into sections whose sizes are
    // already set.
    ASSERT_TRUE(ruk_generic_final_link(output.get(), link)) << ruk_error_message();
    ASSERT_TRUE(ruk_write_merged_section(output.get(), long_string, merged[1]));
    for (int which = 0; which < 2; ++which) {
        ruk_section* input_stab = section(which == 0 ? a : b, ".stab");
        auto bytes = ruk_malloc_and_get_section(input_stab->owner, input_stab);
        ASSERT_TRUE(bytes);
        // Takes the entries as they were read; stab_info tells which of them to drop or change on
        // the way out.
        ASSERT_TRUE(ruk_write_section_stabs(output.get(), stabs, input_stab, stab_info[which], *bytes));
    }
    ASSERT_TRUE(ruk_write_stab_strings(output.get(), stabs));

    // Sorted by name, so the order of the output's symbols does not matter. A name that came twice
    // would show its last entry.
    std::map<std::string, std::string> symbols;
    for (const ruk_symbol* symbol : output->outsymbols)
        symbols[symbol->name] = string_printf("%s+%x", symbol->section->name, symbol->value);
    // The symbols still name their input section and the offset in it: f is in .gnu.linkonce.t.f,
    // although its code was placed in .text.
    EXPECT_EQ(symbols, (std::map<std::string, std::string>{{"local_label", ".text+0"},
                                                          {"f", ".gnu.linkonce.t.f+0"},
                                                          {"start", ".text+0"},
                                                          {"shared_value", ".data+0"}}));
    // The file is complete only after the close, so written() has to wait for it.
    ASSERT_TRUE(ruk_close(std::move(output)));

    // .data starts at 0x2000 and shared_value is at its start, so the word becomes 0x2000 + 2. The
    // 60000000 that stood there is replaced, not added to. The other four bytes are the link-once
    // section.
    EXPECT_EQ(written(0x1000, 8), "0000200211111111") << "the address of shared_value, plus 2";
    EXPECT_EQ(written(0x2000, 4), "0000002a");
    EXPECT_EQ(written(0x3000, 6), "787861626300");
    // The header counts the 4 entries after it and 0x14 = 20 bytes of strings. The sum 0x283 is
    // 643: the characters of "x:t(0,1)=r" without the digit after the parenthesis. Leaving that
    // digit out lets two objects agree on a header that they number differently.
    EXPECT_EQ(written(0x4000, 60), "000000010000000400000014"  // one unit header, for all the strings
                                   "000000058200000000000283"  // the header file, by the sum of its characters
                                   "000000098000000000000000"
                                   "00000000a200000000000000"
                                   "00000005c200000000000283"); // its second copy
    // The length is given because the string starts with a zero and would otherwise end there.
    EXPECT_EQ(written(0x5000, 20), hex(bytes_of(std::string_view("\0a.c\0h.h\0x:t(0,1)=r\0", 20))));
}

// Ten bytes take the pattern of three 3 times, and then its first byte alone.
TEST_F(generic_link, fill_repeats_its_pattern)
{
    ASSERT_TRUE(ruk_set_format(output.get(), ruk_format::object));
    ruk_section* data = output_section(".data", 0x100, ruk_section::ALLOC | ruk_section::LOAD);
    // There is no input section to place, so the size of the output section is set by hand to
    // match the order.
    data->size = 10;
    constexpr byte pattern[] = {1, 2, 3};
    ruk_link_order* order = ruk_new_link_order(output.get(), data);
    order->type = ruk_link_order::kind::data;
    order->size = 10;
    order->fill = pattern;
    ASSERT_TRUE(ruk_generic_final_link(output.get(), link));
    // No input file was chained to link, so there are no symbols to write.
    EXPECT_EQ(output->symcount, 0u);
    ASSERT_TRUE(ruk_close(std::move(output)));
    EXPECT_EQ(written(0x100, 10), "01020301020301020301");
}

// Defining a common symbol gives it room at the end of a section. The end, 13, is rounded up to 1
// << 3 = 8 bytes, which gives 16, and the 6 bytes of the symbol then make the section 16 + 6 = 22
// long.
TEST_F(generic_link, common_symbols_are_placed_by_their_alignment)
{
    ruk_section* bss = ruk_make_section(output.get(), ".bss");
    bss->size = 13;
    ruk_link_hash_entry* entry = table->lookup("c", ruk_hash_mode::create_copy);
    entry->type = ruk_link_hash_type::common;
    entry->section = bss;
    // A size as long as the entry is common; the call turns it into the offset in the section.
    entry->value = 6;
    entry->alignment_power = 3;
    ASSERT_TRUE(ruk_generic_define_common_symbol(output.get(), link, *entry));
    EXPECT_EQ(entry->type, ruk_link_hash_type::defined);
    EXPECT_EQ(entry->value, 16u);
    EXPECT_EQ(bss->size, 22u);
    // The section takes on the alignment of the symbol, without which the offset 16 would not
    // guarantee an aligned address.
    EXPECT_EQ(bss->alignment_power, 3u);
}

TEST_F(generic_link, excluded_sections_give_their_symbols_to_a_neighbour)
{
    using flag = ruk_section;
    ruk_section* code = ruk_make_section_with_flags(output.get(), ".text", flag::ALLOC | flag::LOAD | flag::READONLY);
    ruk_section* gone =
        ruk_make_section_with_flags(output.get(), ".rodata", flag::ALLOC | flag::LOAD | flag::READONLY);
    // The neighbour on the other side is writable, so the choice between the two rests on the
    // flags.
    ruk_section* data = ruk_make_section_with_flags(output.get(), ".data", flag::ALLOC | flag::LOAD);
    ruk_set_section_vma(code, 0x100);
    ruk_set_section_vma(gone, 0x200);
    ruk_set_section_vma(data, 0x300);
    gone->flags |= flag::EXCLUDE;
    gone->output_section = gone;
    // The section leaves the list, but the entry below still points to it, which is the state to
    // be repaired.
    ruk_section_list_remove(output.get(), gone);
    ruk_link_hash_entry* entry = table->lookup("x", ruk_hash_mode::create_copy);
    entry->type = ruk_link_hash_type::defined;
    entry->section = gone;
    entry->value = 8;
    ruk_fix_excluded_sec_syms(output.get(), link);
    EXPECT_EQ(entry->section, code) << "read-only like the section it was in";
    // The address stays the same: 0x200 + 8 is 0x208, and that is 0x108 from the start of .text at
    // 0x100.
    EXPECT_EQ(entry->value, 0x108u);
}

// "f", "f2" and "*" are global patterns of the first node; the second makes "g" local.
TEST_F(generic_link, version_scripts_name_the_node_of_a_symbol)
{
    // Built from the last to the first, since each pattern points to the one after it. The list
    // that results is "f", "f?", "*".
    ruk_version_pattern star{.text = "*"};
    ruk_version_pattern f2{.next = &star, .text = "f?"};
    ruk_version_pattern f{.next = &f2, .text = "f", .literal = true};
    ruk_version_pattern g{.text = "g", .literal = true};
    ruk_version_node second{.name = "V2", .locals = {&g}, .match = ruk_version_pattern_match};
    ruk_version_node first{.next = &second, .name = "V1", .globals = {&f}, .match = ruk_version_pattern_match};
    // "g" also matches the "*" of V1, but the literal pattern in V2 wins. The search therefore
    // cannot stop at the first wildcard that fits.
    const struct {
        const char* name;
        const ruk_version_node* node;
        bool hide;
    } cases[] = {{"f", &first, false}, {"f2", &first, false}, {"other", &first, false}, {"g", &second, true}};
    for (const auto& each : cases) {
        // Starts as false in every round, so a true left by one name cannot pass for the answer to
        // the next.
        bool hide = false;
        EXPECT_EQ(ruk_find_version_for_sym(&first, each.name, hide), each.node) << each.name;
        EXPECT_EQ(hide, each.hide) << each.name;
    }
    // The lookup leaves a mark on the pattern that matched.
    EXPECT_TRUE(f.used_by_script);
}


TEST_F(generic_link, duplicates_are_compared_as_their_flags_ask)
{
    // Both sections are link-once by name, and the second has no contents at all.
    const auto body = [](const char* contents) {
        return string_printf("Sections: [{Name: .gnu.linkonce.d.x, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], "
                             "Content: '%s'}, {Name: .gnu.linkonce.d.e, Type: SHT_PROGBITS, Flags: [SHF_ALLOC]}]",
                             contents);
    };
    ruk_file_ptr a = input(body("01020304"), "a.o");
    ruk_file_ptr b = input(body("01020305"), "b.o");
    ASSERT_TRUE(a && b);
    // The rule for duplicates starts at bit 18: the value 1 in the first test reports a duplicate,
    // and 3 asks for the contents to be compared.
    constexpr uint32_t same_contents = 3u << 18;
    for (ruk_file* file : {a.get(), b.get()})
        for (ruk_section* section : file->sections)
            if (section->has(ruk_section::LINK_ONCE))
                section->flags |= same_contents;
    // The sections of a are entered first, so those of b are the duplicates. The results are not
    // needed, as the sections themselves show what was decided.
    for (ruk_file* file : {a.get(), b.get()})
        for (ruk_section* section : file->sections)
            ruk_generic_section_already_linked(section, link);
    EXPECT_EQ(messages, "b.o: duplicate section `.gnu.linkonce.d.x' has different contents\n|")
        << "two empty sections are the same without being read";
    // Different contents bring a message, but the second copy is dropped all the same.
    EXPECT_EQ(section(b, ".gnu.linkonce.d.x")->output_section, ruk_absolute_section());
    EXPECT_EQ(section(b, ".gnu.linkonce.d.e")->kept_section, section(a, ".gnu.linkonce.d.e"));
}

TEST_F(generic_link, offsets_at_and_beyond_a_merged_end)
{
    ruk_file_ptr a = input("Sections: [{Name: .rodata.str1.1, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_MERGE, "
                           "SHF_STRINGS], EntSize: 1, Content: '6162630061626300'}]",
                           "a.o");
    ASSERT_TRUE(a);
    ruk_merge_info merge;
    ruk_merge_section_info* member = nullptr;
    ruk_section* strings = section(a, ".rodata.str1.1");
    ASSERT_TRUE(ruk_add_merge_section(a.get(), merge, strings, member));
    ASSERT_TRUE(ruk_merge_sections(output.get(), link, merge, [](ruk_file*, ruk_section*) {}));
    EXPECT_EQ(strings->size, 4u) << "the second \"abc\" is the first";
    ruk_section* holder = strings;
    // Offset 5 is the b of the second "abc", which is now the b of the first, at 1.
    EXPECT_EQ(ruk_merged_section_offset(output.get(), holder, member, 5), 1u);
    // 8 is the end of the input, not beyond it, so it maps to the merged end without a message.
    EXPECT_EQ(ruk_merged_section_offset(output.get(), holder, member, 8), 4u);
    EXPECT_EQ(messages, "");
    // One byte further is reported, and the answer stays at the merged end.
    EXPECT_EQ(ruk_merged_section_offset(output.get(), holder, member, 9), 4u);
    EXPECT_EQ(messages, "a.o: access beyond end of merged section (9)|");
}

TEST_F(generic_link, stabs_of_discarded_code_are_dropped)
{
    // A unit header, a function with a line and its end, and static data.
    ruk_file_ptr a = input("Sections:\n"
                           "  - {Name: .stab, Type: SHT_PROGBITS, Content: '000000010000000400000008"
                           "000000032400000000000100000000004400000500000004000000002400000000000010"
                           "000000052600000000000200'}\n"
                           "  - {Name: .stabstr, Type: SHT_STRTAB, Content: '00612e630066003a7300'}\n",
                           "a.o");
    ASSERT_TRUE(a);
    ruk_stab_info stabs;
    ruk_stab_section_info* info = nullptr;
    ruk_section* stab = section(a, ".stab");
    // No string offset is kept here, as only one object is linked.
    ASSERT_TRUE(ruk_link_section_stabs(a.get(), stabs, stab, section(a, ".stabstr"), info, nullptr));
    EXPECT_EQ(stab->size, 5 * 12u);
    // The function's code at offset 8 of its entry was discarded; so was the data.
    EXPECT_TRUE(ruk_discard_section_stabs(a.get(), stab, info, [](ruk_vma offset) {
        // Asked about the value field of an entry, 8 bytes into its 12. Only the entries at 12 and
        // 48 are said to be gone; the line and the end of the function, at 24 and 36, have to
        // follow its start.
        return offset == 12 + 8 || offset == 48 + 8;
    }));
    EXPECT_EQ(stab->size, 12u) << "only the unit header is left";
    // The bytes dropped ahead of each of the five entries. The last one is dropped too but does
    // not count itself, so the list ends at 36 while 48 bytes are gone in all.
    EXPECT_EQ(std::vector<uint32_t>(info->cumulative_skips.begin(), info->cumulative_skips.end()),
              (std::vector<uint32_t>{0, 0, 12, 24, 36}));
}

} // namespace
} // namespace kiv
