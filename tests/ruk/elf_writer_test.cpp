// Writing ELF files: core files as the debugger makes them, relocatable objects, string tables and notes, checked
// against llvm-readelf and read back through the library.
#include "ruk/fixture.h"

#include "ruk/elf/elf.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link.h"
#include "ruk/elf/notes.h"
#include "ruk/elf/output.h"
#include "ruk/elf/strtab.h"
#include "ruk/elf/vxworks.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"

#include <functional>
#include <set>

namespace kiv {
namespace {

using elf_writer = ruk_test;

// One stretch of memory for write_core. The length of the bytes also gives the size of a region
// that is not saved: the bytes themselves are then left out of the file, and just their count
// reaches the program header.
struct region {
    ruk_vma address;
    std::vector<byte> bytes;
    bool saved = true;
};

// A core file made the way the debugger makes one: the notes first, then one section for each region.
bool write_core(const std::string& name, const std::vector<byte>& notes, const std::vector<region>& regions)
{
    // The handle owns the file until ruk_close takes it over at the end.
    ruk_file_ptr core = ruk_openw(name, "elf32-powerpc");
    if (!core || !ruk_set_format(core.get(), ruk_format::core) ||
        !core->target->set_arch_mach(core.get(), ruk_architecture::powerpc, 0))
        return false;
    // The note section is made first, so it comes first in the file, ahead of the regions. Its
    // contents wait until the end, but its size has to be known before anything is written.
    ruk_section* note = ruk_make_section_with_flags(
        core.get(), "note0", ruk_section::ALLOC | ruk_section::READONLY | ruk_section::HAS_CONTENTS);
    note->size = static_cast<uint32_t>(notes.size());
    std::vector<ruk_section*> loads;
    for (const region& each : regions) {
        // A region that is not saved lacks LOAD and HAS_CONTENTS, so it takes no file space.
        // READONLY has a second use below, where it keeps PF_W out of the segment's flags; the
        // tests therefore see "R" for such a region and "RW" for a saved one.
        const uint32_t flags = each.saved ? ruk_section::ALLOC | ruk_section::LOAD | ruk_section::HAS_CONTENTS
                                          : ruk_section::ALLOC | ruk_section::READONLY;
        // All regions use the one name "load", so this must be the call that makes another section
        // even when the name is taken.
        ruk_section* load = ruk_make_section_anyway_with_flags(core.get(), "load", flags);
        load->vma = each.address;
        load->size = static_cast<uint32_t>(each.bytes.size());
        loads.push_back(load);
    }
    // Program headers are recorded by hand, one for each section and in file order, instead of
    // being left to the library to derive. The order matters to a reader, which numbers its
    // sections by it: the note becomes "note0" and the first region "load1".
    ruk_record_phdr(core.get(), {.p_type = PT_NOTE, .p_flags = PF_R, .sections = {note}});
    for (ruk_section* load : loads)
        ruk_record_phdr(core.get(), {.p_type = PT_LOAD,
                                     .p_flags = PF_R | (load->has(ruk_section::READONLY) ? 0u : uint32_t{PF_W}),
                                     .sections = {load}});
    // Contents come after the sizes and the program headers because the first write fixes the
    // layout of the whole file. A region that is not saved is skipped, having no place in the file
    // to write to.
    for (size_t i = 0; i < regions.size(); ++i)
        if (regions[i].saved && !ruk_set_section_contents(core.get(), loads[i], regions[i].bytes, 0))
            return false;
    // The file is closed only if the notes were accepted. Closing writes the headers, so a failure
    // there makes the result false as well.
    return ruk_set_section_contents(core.get(), note, notes, 0) && ruk_close(std::move(core));
}

std::vector<byte> filled(size_t size, byte value)
{
    // Round brackets pick the constructor that takes a count and a value; braces would be read as
    // a list of two bytes.
    return std::vector<byte>(size, value);
}

TEST_F(elf_writer, a_core_file_lies_as_the_debugger_expects)
{
    // The sizes asserted below follow from this call: 52 bytes of ELF header and two program
    // headers of 32 put the notes at 116 (0x74), and their 0x40 bytes put the region at 180
    // (0xb4).
    ASSERT_TRUE(write_core("core", filled(0x40, 0xab), {{0x10000000, filled(0x100, 0x5a)}})) << ruk_error_message();
    const std::string bytes = read_file("core");
    // The region ends at 0x1b4, and 22 bytes of section names follow, up to 0x1ca. The section
    // headers start at the next multiple of four, 0x1cc or 460, and four of them at 40 bytes each
    // end the file at 620.
    EXPECT_EQ(bytes.size(), 620u);
    EXPECT_EQ(bytes.substr(116, 0x40), std::string(0x40, '\xab'));
    EXPECT_EQ(bytes.substr(180, 0x100), std::string(0x100, '\x5a'));

    const std::string segments = run_tool("llvm-readelf -lS core");
    EXPECT_NE(segments.find("4 section headers, starting at offset 0x1cc:"), segments.npos) << segments;
    EXPECT_NE(segments.find("NOTE           0x000074 0x00000000 0x00000000 0x00040 0x00000 R   0x1"), segments.npos)
        << segments;
    EXPECT_NE(segments.find("LOAD           0x0000b4 0x10000000 0x00000000 0x00100 0x00100 RW  0x1"), segments.npos)
        << segments;
    EXPECT_NE(segments.find(".shstrtab         STRTAB          00000000 0001b4 000016"), segments.npos) << segments;
    EXPECT_NE(segments.find("Elf file type is CORE (Core file)"), segments.npos);
}

TEST_F(elf_writer, a_region_that_is_not_saved_takes_no_room)
{
    // Four program headers put the notes at 52 + 4 * 32 = 0xb4 and the first region at 0xc4. It
    // ends at 0xe4, and since the middle region adds nothing to the file, the last one is found at
    // 0xe4 too.
    ASSERT_TRUE(write_core("core", filled(0x10, 1),
                           {{0x2000, filled(0x20, 2)}, {0x8000, filled(0x30, 0), false}, {0x9000, filled(0x8, 3)}}))
        << ruk_error_message();
    const std::string segments = run_tool("llvm-readelf -l core");
    EXPECT_NE(segments.find("LOAD           0x0000c4 0x00002000 0x00000000 0x00020 0x00020 RW  0x1"), segments.npos)
        << segments;
    // The file size is 0 while the memory size keeps the 0x30 bytes of the region, so a debugger
    // can still tell that the addresses were mapped.
    EXPECT_NE(segments.find("LOAD           0x0000e4 0x00008000 0x00000000 0x00000 0x00030 R   0x1"), segments.npos)
        << segments;
    EXPECT_NE(segments.find("LOAD           0x0000e4 0x00009000 0x00000000 0x00008 0x00008 RW  0x1"), segments.npos)
        << segments;
}

TEST_F(elf_writer, notes_of_two_threads_read_back_as_their_sections)
{
    // The model only tells the note writers which format to write for. They append to the vector,
    // and write_core later puts that vector into a different file.
    const ruk_file_ptr model = ruk_openw("model", "elf32-powerpc");
    ASSERT_TRUE(ruk_set_format(model.get(), ruk_format::core));
    std::vector<byte> notes;
    ASSERT_TRUE(ruk_elfcore_write_process_info(model.get(), notes, "prog", "prog -v"));
    // The order of the notes carries meaning: register notes other than the status itself name no
    // thread, so they count for the thread whose status came last.
    ASSERT_TRUE(ruk_elfcore_write_process_status(model.get(), notes, 5, 11, filled(192, 5)));
    ASSERT_TRUE(ruk_elfcore_write_process_status(model.get(), notes, 7, 11, filled(192, 7)));
    // Written after the status of thread 7, so the floating-point registers are read back as
    // ".reg2/7", and there is no ".reg2/5".
    ruk_elfcore_write_fpregs(model.get(), notes, filled(264, 9));
    ASSERT_TRUE(write_core("core", notes, {{0x1000, filled(0x10, 1)}})) << ruk_error_message();

    const ruk_file_ptr core = open("core", "", ruk_format::core);
    ASSERT_TRUE(core) << ruk_error_message();
    std::string names;
    for (const ruk_section* each : core->sections)
        names += std::string(each->name) + " ";
    // The plain names are aliases for the first thread that brought such a note. ".reg" appears
    // right after ".reg/5" and is not made again for thread 7, whereas ".reg2" stands for thread
    // 7, the only one with floating-point registers.
    EXPECT_EQ(names, "note0 .reg/5 .reg .reg/7 .reg2/7 .reg2 load1 ");
    EXPECT_EQ(contents(core, ".reg/7"), std::string(192, '\7'));
    // The fill value shows whose registers the alias holds: thread 5, written first, and not
    // thread 7, written last.
    EXPECT_EQ(contents(core, ".reg"), std::string(192, '\5'));
    // The command comes from the second string of the process information, with its arguments, and
    // not from the program name "prog".
    EXPECT_STREQ(core->target->core.core_file_failing_command(core.get()), "prog -v");
    EXPECT_EQ(core->target->core.core_file_failing_signal(core.get()), 11);
}

TEST_F(elf_writer, notes_are_padded_to_words)
{
    const ruk_file_ptr model = ruk_openw("model", "elf32-powerpc");
    ASSERT_TRUE(ruk_set_format(model.get(), ruk_format::core));
    std::vector<byte> notes;
    ruk_elfcore_write_note(model.get(), notes, "CORE", 1, filled(8, 0xee));
    // Three big-endian words lead: name size, data size and type. The name size of 5 counts the
    // closing zero of "CORE" but not the padding, which brings the name to 8 bytes. The 8 data
    // bytes need none, so the note has 12 + 8 + 8 = 28 bytes.
    EXPECT_EQ(hex(notes), "000000050000000800000001434f524500000000eeeeeeeeeeeeeeee");
    notes.clear();
    // A null name gives a name size of 0 and no name bytes at all, so the data follows the three
    // words directly. The recorded size stays 5, though three zero bytes pad the data to 8.
    ruk_elfcore_write_note(model.get(), notes, nullptr, 9, filled(5, 1));
    EXPECT_EQ(hex(notes), "000000000000000500000009"
                          "0101010101000000");
    // The call that chooses a writer by section name has none for ".reg" and refuses it. The size
    // checked next shows that a refusal leaves the buffer as it was: 12 + 8 = 20 bytes from the
    // note before.
    EXPECT_FALSE(ruk_elfcore_write_register_set_note(model.get(), notes, ".reg", filled(4, 0)));
    EXPECT_EQ(notes.size(), 20u);
    EXPECT_TRUE(ruk_elfcore_write_register_set_note(model.get(), notes, ".reg-ppc-vmx", filled(4, 0)));
    // The new note was appended at byte 20. Its first three words are 6 for "LINUX" with its zero,
    // 4 for the data, and type 0x100.
    EXPECT_EQ(hex(std::span(notes).subspan(20, 12)), "000000060000000400000100");
}

// The other systems' register sets: each writer's note has the owner "LINUX" and the type that the reader knows.
TEST_F(elf_writer, register_set_writers_name_their_notes)
{
    using writer = void (*)(const ruk_file*, std::vector<byte>&, std::span<const byte>);
    // The type is kept as eight hex digits, because the check splices it into the hex dump of the
    // note, between the two sizes and the name.
    const struct {
        writer write;
        const char* type;
    } cases[] = {
        {ruk_elfcore_write_xfp_regs, "46e62b7f"},           {ruk_elfcore_write_xstate_regs, "00000202"},
        {ruk_elfcore_write_ppc_vmx_regs, "00000100"},       {ruk_elfcore_write_ppc_vsx_regs, "00000102"},
        {ruk_elfcore_write_s390_timer, "00000301"},         {ruk_elfcore_write_s390_todcmp, "00000302"},
        {ruk_elfcore_write_s390_todpreg, "00000303"},       {ruk_elfcore_write_s390_ctrs, "00000304"},
        {ruk_elfcore_write_s390_prefix, "00000305"},        {ruk_elfcore_write_s390_last_break, "00000306"},
        {ruk_elfcore_write_s390_system_call, "00000307"},   {ruk_elfcore_write_arm_vfp_regs, "00000400"},
    };
    const ruk_file_ptr model = ruk_openw("model", "elf32-powerpc");
    ASSERT_TRUE(ruk_set_format(model.get(), ruk_format::core));
    for (const auto& each : cases) {
        // A fresh buffer for each writer, since they append and would otherwise leave the earlier
        // notes in front.
        std::vector<byte> notes;
        each.write(model.get(), notes, filled(6, 0x5a));
        // Both sizes are 6, for "LINUX" with its zero and for the six data bytes, and both are
        // padded to 8. Six bytes of data are enough here: the writers pass on what they are given
        // without checking it against the size of a real register set.
        EXPECT_EQ(hex(notes), std::string("0000000600000006") + each.type + "4c494e5558000000" + "5a5a5a5a5a5a0000")
            << each.type;
    }
}

TEST_F(elf_writer, string_tables_share_tails_and_drop_what_nobody_uses)
{
    ruk_elf_strtab table;
    // The empty string has index 0 and, once the table is laid out, offset 0.
    EXPECT_EQ(table.add("", false), 0u);
    // add gives an index and not an offset. Where a string lies is unknown until all of them are
    // in, since a later, longer string may take it in as its tail.
    const size_t d = table.add("d", true), bcd = table.add("bcd", true), abcd = table.add("abcd", true);
    // Adding "d" again gives the index it already has and counts one more use. "gone" is counted
    // once, so the single delref below leaves it without users.
    const size_t dropped = table.add("gone", true), twice = table.add("d", true);
    EXPECT_EQ(twice, d);
    table.delref(dropped);
    const size_t xbc = table.add("xbc", true);
    // Offsets exist only from here on. The layout is the empty string at 0, "abcd" at 1 to 5 and
    // "xbc" at 6 to 9, which makes 10 bytes; "gone" takes no room.
    table.finalize();
    EXPECT_EQ(table.size(), 10u);
    EXPECT_EQ(table.offset(abcd), 1u);
    // "bcd" is the tail of "abcd" and begins one byte into it; "d" begins three bytes in, at 4.
    // "xbc" ends in "c", so it is nobody's tail and has its own four bytes.
    EXPECT_EQ(table.offset(bcd), 2u);
    EXPECT_EQ(table.offset(d), 4u);
    EXPECT_EQ(table.offset(d), 4u);
    EXPECT_EQ(table.offset(xbc), 6u);
    EXPECT_EQ(table.offset(0), 0u);

    // A file without a target, made writable, is enough to receive the table. The check of the
    // messages afterwards shows that the library had nothing to complain about while writing.
    const ruk_file_ptr file = ruk_create("strings", nullptr);
    ASSERT_TRUE(ruk_make_writable(file.get()));
    EXPECT_TRUE(table.emit(file.get()));
    EXPECT_EQ(messages, "");
}

TEST_F(elf_writer, relocatable_objects_have_their_sections_symbols_and_relocations)
{
    {
        ruk_file_ptr file = ruk_openw("made.o", "elf32-powerpc");
        ASSERT_TRUE(file && ruk_set_format(file.get(), ruk_format::object));
        ASSERT_TRUE(file->target->set_arch_mach(file.get(), ruk_architecture::powerpc, 0));
        // Without these flags the writer would leave out the symbol table and the relocations, as
        // the checks of an empty object further down show for the symbols.
        ruk_set_file_flags(file.get(), FILE_HAS_SYMS | FILE_HAS_RELOC);
        ruk_section* text =
            ruk_make_section_with_flags(file.get(), ".text",
                                        ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE |
                                            ruk_section::READONLY | ruk_section::HAS_CONTENTS | ruk_section::RELOC);
        text->size = 8;
        // A power of two: 2 stands for an alignment of 4, which is the last number in the ".text"
        // line of the listing.
        text->alignment_power = 2;
        // Allocated but without contents, so it is written as NOBITS. The listing gives it the
        // offset 0x3c, where ".text" ends, and ".shstrtab" starts at that same offset.
        ruk_section* bss = ruk_make_section_with_flags(file.get(), ".bss", ruk_section::ALLOC);
        bss->size = 0x20;
        ruk_symbol* function = ruk_make_empty_symbol(file.get());
        function->name = "function";
        function->section = text;
        function->value = 4;
        function->flags = SYM_GLOBAL | SYM_FUNCTION;
        ruk_symbol* local = ruk_make_empty_symbol(file.get());
        local->name = "counter";
        local->section = bss;
        local->value = 8;
        local->flags = SYM_LOCAL | SYM_OBJECT;
        // No flags are needed for a symbol that is only referred to: lying in the undefined
        // section makes it a global one in the output.
        ruk_symbol* external = ruk_make_empty_symbol(file.get());
        external->name = "elsewhere";
        external->section = ruk_undefined_section();
        ruk_symbol* common = ruk_make_empty_symbol(file.get());
        common->name = "shared";
        common->section = ruk_common_section();
        // For a common symbol the value is its size. The writer moves it to the size field, so the
        // listing shows 40 there, and the value field gets the alignment, 0x10.
        common->value = 40;
        common->flags = SYM_GLOBAL;
        // The list mixes globals and locals, but ELF wants locals first. The written order is the
        // null symbol, "counter", the section symbols of ".text" and ".bss", and then "function",
        // "elsewhere" and "shared".
        ASSERT_TRUE(ruk_set_symtab(file.get(), {function, local, external, common}));
        // The relocation holds a pointer to this description, which has to last until the file is
        // closed, when the relocations are written.
        static ruk_reloc_howto addr32 = {.type = 1, .name = "R_PPC_ADDR32"};
        // The entry comes from the file's own memory, so it lives as long as the file and is not
        // freed here.
        ruk_reloc_entry* relocation = file->memory.make<ruk_reloc_entry>();
        *relocation = {.symbol = external, .address = 4, .addend = 2, .howto = &addr32};
        ruk_set_reloc(text, {relocation});
        const std::vector<byte> code = {0x38, 0x60, 0, 1, 0, 0, 0, 0};
        // This first write lays out the file, so symbols, relocations, sizes and alignments must
        // all be set before it.
        ASSERT_TRUE(ruk_set_section_contents(file.get(), text, code, 0)) << ruk_error_message();
        ASSERT_TRUE(ruk_close(std::move(file))) << ruk_error_message();
    }
    const std::string listing = run_tool("llvm-readelf -hSsr made.o 2>&1");
    EXPECT_NE(listing.find("Type:                              REL (Relocatable file)"), listing.npos) << listing;
    for (const char* expected :
         {"] .text             PROGBITS        00000000 000034 000008 00  AX  0   0  4",
          "] .rela.text        RELA            00000000 ",
          "] .bss              NOBITS          00000000 00003c 000020 00  WA  0   0  1",
          "00000004     0 FUNC    GLOBAL DEFAULT     1 function", "00000008     0 OBJECT  LOCAL  DEFAULT     3 counter",
          "00000000     0 NOTYPE  GLOBAL DEFAULT   UND elsewhere", "00000010    40 NOTYPE  GLOBAL DEFAULT   COM shared",
          "00000004  00000501 R_PPC_ADDR32           00000000   elsewhere + 2",
          "] .shstrtab         STRTAB          00000000 00003c 00002b"}) // ".text" inside ".rela.text"
        EXPECT_NE(listing.find(expected), listing.npos) << expected << "\n" << listing;
    EXPECT_EQ(run_tool("llvm-objdump -s -j .text made.o | tail -1"),
              " 0000 38600001 00000000                    8`......\n");

    const ruk_file_ptr file = open("made.o");
    ASSERT_TRUE(file) << ruk_error_message();
    // Read back, the symbol table, the string tables and the relocation table serve the file
    // itself and are not listed as sections. The sizes are in hex.
    EXPECT_EQ(layout(file), ".text@0+8 .bss@0+20");
}

// A relocation against a symbol of another format's file is written with this format's kind for the same job: by
// width, with the place's address moving into the addend where the two kinds count from different points.
TEST_F(elf_writer, relocations_of_another_format_take_the_kinds_of_this_one)
{
    // Supplies the symbols and the relocation kinds of the other format. It has to stay open
    // through the loop, since the relocations point into it.
    ruk_file_ptr foreign = ruk_openw("foreign.o", "aixcoff-rs6000");
    ASSERT_TRUE(foreign) << ruk_error_message();
    struct written {
        std::vector<const char*> kinds;    // of the foreign format, at 0, 4, ...
        std::vector<const char*> expected; // in the listing; none when the write fails
    };
    // In the first case both addends start as 2. The absolute kind keeps it. The relative one lies
    // at address 4, and that address is added, giving 6. The info word 0000021a is symbol 2, after
    // the null symbol and the section symbol of ".data", with type 0x1a.
    const written cases[] = {
        {{"R_POS", "R_REL"},
         {"00000000  00000201 R_PPC_ADDR32           00000000   elsewhere + 2",
          "00000004  0000021a R_PPC_REL32            00000000   elsewhere + 6"}},
        {{"R_POS", "R_BR"}, {}}, // no 26-bit kind here counts from the place
    };
    for (const written& each : cases) {
        SCOPED_TRACE(each.kinds.back());
        // The failing case compares the messages as a whole, so nothing may be left from an
        // earlier round.
        messages.clear();
        ruk_file_ptr file = ruk_openw("made.o", "elf32-powerpc");
        ASSERT_TRUE(file && ruk_set_format(file.get(), ruk_format::object));
        ASSERT_TRUE(file->target->set_arch_mach(file.get(), ruk_architecture::powerpc, 0));
        ruk_set_file_flags(file.get(), FILE_HAS_SYMS | FILE_HAS_RELOC);
        ruk_section* data = ruk_make_section_with_flags(file.get(), ".data",
                                                        ruk_section::ALLOC | ruk_section::LOAD |
                                                            ruk_section::HAS_CONTENTS | ruk_section::RELOC);
        data->size = 8;
        // Made by the foreign file, although it goes into the symbol table of the other one. The
        // owner of the symbol is what marks the relocation as one of another format.
        ruk_symbol* external = ruk_make_empty_symbol(foreign.get());
        external->name = "elsewhere";
        external->section = ruk_undefined_section();
        ASSERT_TRUE(ruk_set_symtab(file.get(), {external}));
        std::vector<ruk_reloc_entry*> relocations;
        for (const char* kind : each.kinds) {
            // The address is taken from the number of relocations made so far, before this one is
            // added: the first lies at 0 and the second at 4.
            ruk_reloc_entry* relocation = file->memory.make<ruk_reloc_entry>();
            *relocation = {.symbol = external,
                           .address = static_cast<ruk_vma>(4 * relocations.size()),
                           .addend = 2,
                           .howto = ruk_reloc_name_lookup(foreign.get(), kind)};
            // The lookup gives null for a name the format does not have, and a null description
            // must not reach the writer.
            ASSERT_TRUE(relocation->howto) << kind;
            relocations.push_back(relocation);
        }
        ruk_set_reloc(data, relocations);
        // This succeeds even in the case that cannot be written, because the kinds are translated
        // only when the file is closed.
        ASSERT_TRUE(ruk_set_section_contents(file.get(), data, filled(8, 0), 0)) << ruk_error_message();
        const bool closed = ruk_close(std::move(file));
        // A failed close has to set the error and name the kind that has no counterpart. There is
        // no finished file to list then, so the round ends here.
        if (each.expected.empty()) {
            EXPECT_FALSE(closed);
            EXPECT_EQ(ruk_get_error(), ruk_error_type::bad_value);
            EXPECT_EQ(messages, "made.o: unsupported relocation type R_BR|");
            continue;
        }
        ASSERT_TRUE(closed) << ruk_error_message() << messages;
        const std::string listing = run_tool("llvm-readelf -r made.o 2>&1");
        for (const char* expected : each.expected)
            EXPECT_NE(listing.find(expected), listing.npos) << expected << "\n" << listing;
    }
}

// A link that keeps relocations gives a section a table of each kind that its inputs brought.
TEST_F(elf_writer, a_link_that_keeps_relocations_may_keep_both_kinds)
{
    // There are two ways to keep relocations: a relocatable output, or a final link told to emit
    // them. Both must make the same tables.
    for (const bool relocatable : {true, false}) {
        SCOPED_TRACE(relocatable);
        ruk_file_ptr file = ruk_openw("linked.o", "elf32-powerpc");
        ASSERT_TRUE(file && ruk_set_format(file.get(), ruk_format::object));
        ruk_section* text = ruk_make_section_with_flags(
            file.get(), ".text", ruk_section::ALLOC | ruk_section::CODE | ruk_section::HAS_CONTENTS | ruk_section::RELOC);
        text->size = 8;
        // The counts stand for what a linker has found in its inputs: one relocation without an
        // addend of its own and two with. No relocation is really attached, because laying out the
        // tables needs only their numbers.
        ruk_elf_section_data& data = *elf_section_data(text);
        data.rel_count = 1;
        data.rela_count = 2;
        ruk_link_info link;
        link.relocatable_output = relocatable;
        link.emit_relocations = !relocatable;
        // Called directly, as a linker does, because the link has to be passed along; the usual
        // path through writing contents or closing takes no link.
        ASSERT_TRUE(ruk_elf_compute_section_file_positions(file.get(), &link)) << ruk_error_message();
        ASSERT_TRUE(data.rel_hdr && data.rela_hdr);
        EXPECT_EQ(data.rel_hdr->sh_type, SHT_REL);
        EXPECT_EQ(data.rela_hdr->sh_type, SHT_RELA);
        // The two tables get neighbouring section numbers, the REL one first. In both, sh_info
        // holds the number of the section that the relocations apply to.
        EXPECT_EQ(data.rel_index + 1, data.rela_index);
        EXPECT_EQ(data.rel_hdr->sh_info, data.this_index);
        EXPECT_EQ(data.rela_hdr->sh_info, data.this_index);
    }
}

TEST_F(elf_writer, an_empty_object_is_a_header_and_the_names_of_sections)
{
    {
        ruk_file_ptr file = ruk_openw("empty.o", "elf32-powerpc");
        ASSERT_TRUE(file && ruk_set_format(file.get(), ruk_format::object));
        ASSERT_TRUE(ruk_close(std::move(file))) << ruk_error_message();
    }
    const std::string bytes = read_file("empty.o");
    // 52 bytes of header, 11 of names up to 63, one byte of padding, and from 64 two section
    // headers of 40 bytes: the null one and that of the name table, which therefore has index 1.
    ASSERT_EQ(bytes.size(), 144u);
    // The length is given because the text holds zeros; without it the string would end at the
    // first one and be empty.
    EXPECT_EQ(bytes.substr(52, 11), std::string("\0.shstrtab\0", 11));
    const std::string listing = run_tool("llvm-readelf -h empty.o");
    EXPECT_NE(listing.find("Start of section headers:          64"), listing.npos) << listing;
    EXPECT_NE(listing.find("Section header string table index: 1"), listing.npos) << listing;
    EXPECT_NE(listing.find("Number of program headers:         0"), listing.npos) << listing;
}

// Copies INPUT section by section, as an object copier does, leaving out the sections named in DROPPED; MOVE may
// change where each output section goes. With SYMBOLS the symbols of the sections that stay are copied too. The
// library fills the groups of the copy itself.
bool copy_file(ruk_file* input, const std::string& name, const std::vector<std::string>& dropped = {},
               const std::function<void(ruk_section*)>& move = {}, bool symbols = false)
{
    ruk_file_ptr output = ruk_openw(name, input->target_name());
    if (!output || !ruk_set_format(output.get(), ruk_format::object) ||
        !output->target->set_arch_mach(output.get(), input->arch_info->arch, 0))
        return false;
    // Only these flags pass to the copy. FILE_HAS_RELOC is left out, so relocations are not
    // carried over.
    ruk_set_file_flags(output.get(), input->flags & (FILE_EXEC_P | FILE_D_PAGED | FILE_HAS_SYMS));
    ruk_set_start_address(output.get(), input->start_address);
    std::vector<std::pair<ruk_section*, ruk_section*>> pairs;
    for (ruk_section* from : input->sections) {
        // Debug sections are left out of any copy, whether named or not. They are not loaded, so
        // the segments do not depend on them.
        if (std::ranges::count(dropped, from->name) || std::string_view(from->name).starts_with(".debug"))
            continue;
        // An input may have several sections of one name, and this call keeps them apart.
        ruk_section* to = ruk_make_section_anyway_with_flags(output.get(), from->name, from->flags);
        to->vma = from->vma;
        to->lma = from->lma;
        to->size = from->size;
        to->alignment_power = from->alignment_power;
        // Runs after the addresses and the size are copied, so that what it sets stays, and before
        // the segments are handed over, so that they are fitted to the new places.
        if (move)
            move(to);
        // This link is how the rest of the copy finds its way: the symbols below use it, and so
        // does the library when it carries segments and groups over. A section that was left out
        // has no such link.
        from->output_section = to;
        if (!input->target->private_data.copy_private_section_data(from, to))
            return false;
        pairs.emplace_back(from, to);
    }
    // Has to follow the loop: the program headers can be fitted to the copy only when it is
    // settled which sections stay and where they go.
    if (!input->target->private_data.copy_private_header_data(input, output.get()))
        return false;
    if (symbols) {
        const std::optional<ruk_symbol_table> read = ruk_canonicalize_symtab(input);
        if (!read)
            return false;
        ruk_symbol_table copied;
        for (const ruk_symbol* from : *read) {
            // The absolute and undefined sections are shared by all files and have no output
            // section, so their symbols keep the section they have. Any other symbol without an
            // output section goes, along with the section it was in.
            const bool absolute = from->section == ruk_absolute_section() || from->section == ruk_undefined_section();
            if (!absolute && !from->section->output_section)
                continue;
            ruk_symbol* to = ruk_make_empty_symbol(output.get());
            *to = {.owner = output.get(), .name = from->name, .value = from->value, .flags = from->flags,
                   .section = absolute ? from->section : from->section->output_section};
            copied.push_back(to);
        }
        if (!ruk_set_symtab(output.get(), copied))
            return false;
    }
    // Contents come last, in a loop of their own, because the first write fixes the layout. Done
    // in the loop above, it would lay out the file with sections, segments and symbols still to
    // come.
    for (auto [from, to] : pairs) {
        // The contents of a group are section numbers, which differ in the copy, so the bytes of
        // the input would be wrong there.
        if (!from->has(ruk_section::HAS_CONTENTS) || from->size == 0 || from->has(ruk_section::GROUP))
            continue;
        const auto bytes = ruk_get_full_section_contents(input, from);
        if (!bytes || !ruk_set_section_contents(output.get(), to, *bytes, 0))
            return false;
    }
    return ruk_close(std::move(output));
}

std::string program_headers(const std::string& name)
{
    const std::string listing = run_tool("llvm-readelf -lW " + name);
    // Cut off before the list of sections in each segment, so that two files can be compared by
    // their headers alone. If there is no such heading, substr throws, and the test fails instead
    // of comparing two empty strings.
    const size_t start = listing.find("Program Headers:"), end = listing.find("Section to Segment");
    return listing.substr(start, end - start);
}

TEST_F(elf_writer, a_copy_of_an_unchanged_executable_keeps_its_program_headers)
{
    const std::string program = KIV_TEST_PROGRAMS "/recursion.clang-O0";
    const ruk_file_ptr input = open(program);
    ASSERT_TRUE(input) << ruk_error_message();
    // The debug sections are still left out, so the rest of the file may move; what must stay is
    // the map of the segments.
    ASSERT_TRUE(copy_file(input.get(), "copy")) << ruk_error_message() << messages;
    EXPECT_EQ(program_headers("copy"), program_headers(program));
    // The first three lines of the dump go because the file's name is in them. The checksum keeps
    // the output short if the two differ.
    EXPECT_EQ(run_tool("llvm-objdump -s -j .text copy | tail -n +4 | md5sum"),
              run_tool("llvm-objdump -s -j .text " + program + " | tail -n +4 | md5sum"));

    std::string text;
    // The library's own listing is tested on the input, not on the copy. Alignments are printed as
    // powers, so 2**16 is the 0x10000 that llvm-readelf shows.
    ASSERT_TRUE(input->target->private_data.print_private_file_data(input.get(), text));
    EXPECT_TRUE(text.starts_with("\nProgram Header:\n")) << text;
    EXPECT_NE(text.find("    LOAD off    0x00000180 vaddr 0x10010180 paddr 0x10010180 align 2**16\n"
                        "         filesz 0x00002040 memsz 0x00002040 flags r-x\n"),
              text.npos)
        << text;
    EXPECT_NE(text.find("   STACK off    0x00000000 vaddr 0x00000000 paddr 0x00000000 align 2**0\n"
                        "         filesz 0x00000000 memsz 0x00000000 flags rw-\n"),
              text.npos)
        << text;
}

TEST_F(elf_writer, a_copy_without_a_loaded_section_is_laid_out_anew)
{
    const std::string program = KIV_TEST_PROGRAMS "/recursion.clang-O0";
    const ruk_file_ptr input = open(program);
    ASSERT_TRUE(input) << ruk_error_message();
    // Taking out a section that has a place in a segment means the old headers cannot simply be
    // kept, so the segments are worked out again from the sections that remain.
    ASSERT_TRUE(copy_file(input.get(), "copy", {".rodata"})) << ruk_error_message() << messages;
    const std::string headers = program_headers("copy");
    EXPECT_NE(headers.find("LOAD           0x000180 0x10010180 0x10010180 0x02040 0x02040 R E 0x10000"), headers.npos)
        << headers;
    // A loadable segment left without sections is reported but does not make the copy fail.
    EXPECT_NE(messages.find("Empty loadable segment"), messages.npos) << messages;
}

// A copy that leaves out a group keeps its members as ordinary sections; one that leaves out a member shrinks the
// group by its word.
TEST_F(elf_writer, a_copy_mends_the_groups_of_what_it_leaves_out)
{
    // The group's contents are one word of flags and one word for each member, 12 bytes in all for
    // its two members.
    make_elf(R"(
Sections:
  - Name: .group
    Type: SHT_GROUP
    Link: .symtab
    Info: signature
    Members: [{SectionOrType: GRP_COMDAT}, {SectionOrType: .text.signature}, {SectionOrType: .data.signature}]
  - {Name: .text.signature, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR, SHF_GROUP], Content: '4e800020'}
  - {Name: .data.signature, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE, SHF_GROUP], Content: '00000001'}
Symbols: [{Name: signature, Section: .text.signature, Binding: STB_GLOBAL}])");
    // Without the group, its members lose the "G" flag and start right after the header, at 0x34.
    // Without ".data.signature" the group shrinks from 12 to 8 bytes, and ".text.signature"
    // follows it at 0x34 + 8 = 0x3c.
    const struct {
        const char* dropped;
        const char* expected;
    } cases[] = {
        {".group", "] .text.signature   PROGBITS        00000000 000034 000004 00  AX  0   0  1"},
        {".group", "] .data.signature   PROGBITS        00000000 000038 000004 00  WA  0   0  1"},
        {".data.signature", "] .group            GROUP           00000000 000034 000008 04"},
        {".data.signature", "] .text.signature   PROGBITS        00000000 00003c 000004 00 AXG  0   0  1"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.dropped);
        // Opened anew for each case, because a copy leaves its links in the sections of the input,
        // and those would point into an output that is already closed.
        const ruk_file_ptr input = open("made.elf");
        ASSERT_TRUE(input) << ruk_error_message();
        // The symbols are copied as well, since a group is known by its signature, which is a
        // symbol.
        ASSERT_TRUE(copy_file(input.get(), "copy", {each.dropped}, {}, true)) << ruk_error_message() << messages;
        EXPECT_EQ(messages, "");
        const std::string listing = run_tool("llvm-readelf -S copy 2>&1");
        EXPECT_NE(listing.find(each.expected), listing.npos) << listing;
        // The reader warns about a group that names sections wrongly, and its warnings are in the
        // listing because of the redirection.
        EXPECT_EQ(listing.find("warning"), listing.npos) << listing;
    }
}

TEST_F(elf_writer, vxworks_outputs_describe_their_thread_local_data)
{
    ruk_file_ptr output = ruk_openw("vx", "");
    output->target = &ruk_elf32_powerpc_vxworks_vector; // which no name finds
    ASSERT_TRUE(ruk_set_format(output.get(), ruk_format::object));
    // The three dynamic entries are filled from this section: its address, its size, and its
    // alignment written out, 1 << 3 = 8.
    ruk_section* data = ruk_make_section_with_flags(output.get(), ".tls_data", ruk_section::ALLOC);
    data->vma = 0x2000;
    data->size = 0x30;
    data->alignment_power = 3;
    std::string tags;
    // A copy is taken of each entry, since finishing it writes the value into it. The result tells
    // whether the tag was one of those handled here.
    for (ruk_elf_dyn entry : ruk_elf_vxworks_dynamic_entries(output.get())) {
        EXPECT_TRUE(ruk_elf_vxworks_finish_dynamic_entry(output.get(), entry));
        string_appendf(tags, "%x=%x ", entry.d_tag, entry.d_val);
    }
    EXPECT_EQ(tags, "60000010=2000 60000011=30 60000015=8 ");
    // Any other tag is declined, which leaves it to the caller to finish it.
    ruk_elf_dyn other{.d_tag = DT_NEEDED, .d_val = 5};
    EXPECT_FALSE(ruk_elf_vxworks_finish_dynamic_entry(output.get(), other));

    EXPECT_TRUE(ruk_elf_vxworks_gott_symbol_p(output->target, "__GOTT_BASE__"));
    // This target puts no character in front of its symbols, so one underscore more makes a
    // different name. For the target below, which does, that underscore is required and the bare
    // name is not recognised.
    EXPECT_FALSE(ruk_elf_vxworks_gott_symbol_p(output->target, "___GOTT_BASE__"));
    // A copy, so that the change of the leading character does not reach the target that everyone
    // shares.
    ruk_target underscored = *output->target;
    underscored.symbol_leading_char = '_';
    EXPECT_TRUE(ruk_elf_vxworks_gott_symbol_p(&underscored, "___GOTT_INDEX__"));
    EXPECT_FALSE(ruk_elf_vxworks_gott_symbol_p(&underscored, "__GOTT_BASE__"));

    // A shared link makes the table symbols weak; one that stays undefined is written global again.
    for (bool shared : {false, true}) {
        ruk_link_info link{.make_shared = shared};
        uint32_t flags = SYM_GLOBAL;
        const char* name = "__GOTT_BASE__";
        ruk_section* where = nullptr;
        ruk_vma value = 0;
        // The upper half of st_info is the binding and the lower half the type: 0x11 is a global
        // object and 0x21 a weak one. The hook has to change both this byte and the flags, or the
        // two would disagree.
        ruk_elf_sym symbol{.st_info = 0x11};
        EXPECT_TRUE(ruk_elf_vxworks_add_symbol_hook(output.get(), link, symbol, name, flags, where, value));
        EXPECT_EQ((flags & SYM_WEAK) != 0, shared);
        EXPECT_EQ(symbol.st_info, shared ? 0x21 : 0x11);
    }
    ruk_link_info link;
    for (const char* name : {"__GOTT_BASE__", "__GOTT_INDEX__", "other"}) {
        // Stands for a symbol that is still undefined at the end of a link. Only the two table
        // names go back from 0x21 to 0x11; "other" shows that weak symbols in general are left
        // alone.
        ruk_elf_link_hash_entry entry;
        entry.string = name;
        entry.type = ruk_link_hash_type::weak_undefined;
        entry.referrer = output.get();
        ruk_elf_sym symbol{.st_info = 0x21};
        EXPECT_EQ(ruk_elf_vxworks_link_output_symbol_hook(link, name, symbol, nullptr, &entry), 1);
        EXPECT_EQ(symbol.st_info, std::string_view(name) == "other" ? 0x21 : 0x11) << name;
    }
    // The file was only needed as an object to pass around, so nothing is laid out or written.
    ruk_close_without_writing(std::move(output));
}

// A program's relocation against what a shared object defines, and the link placed in the program, names the
// section that holds it; the others keep their symbols, and a relocatable output keeps them all.
TEST_F(elf_writer, vxworks_relocations_against_a_shared_definition_name_its_section)
{
    ruk_file_ptr output = ruk_openw("vx", "");
    output->target = &ruk_elf32_powerpc_vxworks_vector;
    ASSERT_TRUE(ruk_set_format(output.get(), ruk_format::object));
    ruk_link_hash_table_ptr table = output->target->link.link_hash_table_create(output.get());
    ruk_link_info link{.link_hash = table.get(), .output_file = output.get()};
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    ruk_section* out = ruk_make_section_with_flags(output.get(), ".dynbss", ruk_section::ALLOC);
    // Plays the part of an input section, though it is made in the same file: what counts is that
    // it points to an output section and has an offset in it.
    ruk_section* copied = ruk_make_section_with_flags(output.get(), ".dynbss.in", ruk_section::ALLOC);
    copied->output_section = out;
    copied->output_offset = 0x10;
    // The number of the output section's symbol, which the rewritten relocation has to name.
    elf.of(out).symtab_index = 7;
    // The section and the value are set even for the undefined symbol, so it is its type, and not
    // the lack of a place, that keeps it from being rewritten.
    const auto entry = [&](const char* name, ruk_link_hash_type type, bool shared, bool regular) {
        auto* made = elf.lookup_entry(name, ruk_hash_mode::create, false);
        made->type = type;
        made->shared_def = shared;
        made->regular_def = regular;
        made->section = copied;
        made->value = 4;
        return made;
    };
    ruk_elf_link_hash_entry* from_library = entry("from_library", ruk_link_hash_type::defined, true, false);
    // Defined by a shared object and by the program too. The program's own definition counts, so
    // the relocation keeps its symbol.
    ruk_elf_link_hash_entry* own = entry("own", ruk_link_hash_type::defined, true, true);
    ruk_elf_link_hash_entry* missing = entry("missing", ruk_link_hash_type::undefined, true, false);
    constexpr uint8_t R_PPC_ADDR32 = 1;
    for (const uint32_t kind : {uint32_t{FILE_EXEC_P}, uint32_t{FILE_DYNAMIC}, 0u}) {
        SCOPED_TRACE(kind);
        // Swaps only the two kind bits and keeps the other flags. With neither bit set, the output
        // is a relocatable one.
        output->flags = (output->flags & ~(FILE_EXEC_P | FILE_DYNAMIC)) | kind;
        // Relocations and entries are built anew in each round, so that no round starts from what
        // the call before it rewrote.
        std::vector<ruk_elf_rela> relocs(3);
        for (ruk_elf_rela& each : relocs) {
            each.r_info = R_PPC_ADDR32;
            each.r_addend = 1;
        }
        std::vector<ruk_elf_link_hash_entry*> entries = {from_library, own, missing};
        std::string written;
        // Takes the place of the format's own writer and notes what it is handed. A "-" marks a
        // relocation whose symbol was taken away, because it now names a section.
        const ruk_elf_link_hooks::reloc_writer write = [&](std::span<const ruk_elf_rela> given,
                                                           std::span<ruk_elf_link_hash_entry* const> globals) {
            for (size_t i = 0; i < given.size(); ++i)
                string_appendf(written, "%x+%x:%s ", given[i].r_info, given[i].r_addend,
                               globals[i] ? std::string(globals[i]->string).c_str() : "-");
            return true;
        };
        EXPECT_TRUE(ruk_elf_vxworks_emit_relocs(output.get(), link, copied, relocs, entries, write));
        // For "from_library" the info becomes 7 << 8 | 1 = 0x701. The addend becomes 1 plus the
        // symbol's value 4 plus the section's offset 0x10, which is 0x15. The relocatable output
        // leaves all three as they were.
        EXPECT_EQ(written, kind ? "701+15:- 1+1:own 1+1:missing " : "1+1:from_library 1+1:own 1+1:missing ");
    }
    ruk_close_without_writing(std::move(output));
}

// Makes an executable of a code section and a data section, and gives its program headers.
std::string executable_segments(ruk_vma text_address, uint32_t text_size, ruk_vma data_address)
{
    {
        ruk_file_ptr file = ruk_openw("exe", "elf32-powerpc");
        // A failure gives its error text as the result, so it shows up in the comparison of the
        // caller.
        if (!file || !ruk_set_format(file.get(), ruk_format::object))
            return ruk_error_message();
        file->target->set_arch_mach(file.get(), ruk_architecture::powerpc, 0);
        // FILE_D_PAGED makes the layout keep file offsets and addresses in step by pages, which
        // the tests see as the alignment 0x10000.
        ruk_set_file_flags(file.get(), FILE_EXEC_P | FILE_D_PAGED);
        constexpr uint32_t loaded = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::HAS_CONTENTS;
        ruk_section* text =
            ruk_make_section_with_flags(file.get(), ".text", loaded | ruk_section::CODE | ruk_section::READONLY);
        // The load address is set along with the address, because the segments are described by
        // both.
        text->vma = text->lma = text_address;
        text->size = text_size;
        ruk_section* data = ruk_make_section_with_flags(file.get(), ".data", loaded);
        data->vma = data->lma = data_address;
        data->size = 0x10;
        for (ruk_section* each : {text, data})
            if (!ruk_set_section_contents(file.get(), each, std::vector<byte>(each->size, 0x11), 0))
                return ruk_error_message();
        if (!ruk_close(std::move(file)))
            return ruk_error_message();
    }
    // Just the loadable headers count here. The two leading blanks are cut off and the lines
    // joined, so that a test can compare them as one text.
    std::string loads;
    for (const std::string& line : lines_of(run_tool("llvm-readelf -lW exe")))
        if (line.starts_with("  LOAD"))
            loads += line.substr(2) + "\n";
    return loads;
}

TEST_F(elf_writer, sections_on_one_page_share_a_segment)
{
    // The first segment also holds the headers, which fit below the first section on its page.
    EXPECT_EQ(executable_segments(0x10000100, 0x100, 0x10000200),
              "LOAD           0x000000 0x10000000 0x10000000 0x00210 0x00210 RWE 0x10000\n");
    // The code ends exactly where the next page begins, so the data can have a segment of its own
    // and the code stays unwritable. In the call before, both lie on one page, so they share a
    // segment with the rights of both, running from the page's start to 0x10000210.
    EXPECT_EQ(executable_segments(0x1000ff00, 0x100, 0x10010000),
              "LOAD           0x000000 0x10000000 0x10000000 0x10000 0x10000 R E 0x10000\n"
              "LOAD           0x010000 0x10010000 0x10010000 0x00010 0x00010 RW  0x10000\n");
}

TEST_F(elf_writer, overlapping_segments_are_merged_when_a_copy_is_laid_out_anew)
{
    // Both segments start with ".text", and only the second goes on to ".data".
    make_elf(
        "ProgramHeaders:\n"
        "  - {Type: PT_LOAD, Flags: [PF_R, PF_X], FirstSec: .text, LastSec: .text, VAddr: 0x10000, Align: 0x1000}\n"
        "  - {Type: PT_LOAD, Flags: [PF_R, PF_W], FirstSec: .text, LastSec: .data, VAddr: 0x10000, Align: 0x1000}\n"
        "Sections:\n"
        "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Address: 0x10000,"
        " AddressAlign: 0x1000, Size: 0x100}\n"
        "  - {Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Address: 0x10100, Size: 0x10}\n"
        "  - {Name: .comment, Type: SHT_PROGBITS, Size: 0x10}\n",
        "Type: ET_EXEC, Data: ELFDATA2MSB");
    const ruk_file_ptr input = open("made.elf");
    ASSERT_TRUE(input) << ruk_error_message();
    // Without ".data" the two segments cover the same section at the same address, and the copy
    // cannot keep the old headers because a loaded section is gone.
    ASSERT_TRUE(copy_file(input.get(), "copy", {".data"})) << ruk_error_message() << messages;
    std::string loads;
    for (const std::string& line : lines_of(program_headers("copy")))
        if (line.starts_with("  LOAD"))
            loads += line.substr(2) + "\n";
    // At equal addresses the later header is kept, and the page size of a demand-paged output is its alignment.
    EXPECT_EQ(loads, "LOAD           0x010000 0x00010000 0x00010000 0x00100 0x00100 RW  0x10000\n");
}

TEST_F(elf_writer, a_segment_whose_sections_moved_apart_keeps_its_size)
{
    // The segment runs from 0x10000 to 0x10200, with its two sections side by side and no gap.
    make_elf(
        "ProgramHeaders:\n"
        "  - {Type: PT_LOAD, Flags: [PF_R, PF_W, PF_X], FirstSec: .text, LastSec: .data, VAddr: 0x10000,"
        " Align: 0x1000}\n"
        "Sections:\n"
        "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Address: 0x10000,"
        " AddressAlign: 0x1000, Size: 0x100}\n"
        "  - {Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Address: 0x10100, Size: 0x100}\n",
        "Type: ET_EXEC, Data: ELFDATA2MSB");
    const ruk_file_ptr input = open("made.elf");
    ASSERT_TRUE(input) << ruk_error_message();
    // ".data" moves on by 0x100, still on the same page, and so no longer fits in the 0x200 bytes the segment had:
    // it gets a segment of its own, with the same flags.
    ASSERT_TRUE(copy_file(input.get(), "copy", {}, [](ruk_section* section) {
        // The callback sees sections of the output, so the input keeps its addresses and the
        // library can tell that the section has moved.
        if (std::string_view(section->name) == ".data")
            section->vma = section->lma = 0x10200;
    })) << ruk_error_message() << messages;
    std::string loads;
    for (const std::string& line : lines_of(program_headers("copy")))
        if (line.starts_with("  LOAD"))
            loads += line.substr(2) + "\n";
    EXPECT_EQ(loads, "LOAD           0x010000 0x00010000 0x00010000 0x00100 0x00100 RWE 0x10000\n"
                     "LOAD           0x010200 0x00010200 0x00010200 0x00100 0x00100 RWE 0x10000\n")
        << messages;
    // Checks the section header as well: the file offset of ".data" has moved by the same 0x100 as
    // its address.
    EXPECT_EQ(run_tool("llvm-readelf -SW copy | grep -c ' .data .* 010200 000100 '"), "1\n");
}

TEST_F(elf_writer, a_segment_that_cannot_start_at_its_first_section_fails_the_copy)
{
    // The sizes are written out, so the segment covers 0x10000 to 0x10300, with gaps after ".b"
    // and after ".c".
    make_elf(
        "ProgramHeaders:\n"
        "  - {Type: PT_LOAD, Flags: [PF_R, PF_W], FirstSec: .a, LastSec: .c, VAddr: 0x10000, Align: 0x1000,"
        " FileSize: 0x300, MemSize: 0x300}\n"
        "Sections:\n"
        "  - {Name: .a, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Address: 0x10000, Size: 0x100}\n"
        "  - {Name: .b, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Address: 0x10100, Size: 0x80}\n"
        "  - {Name: .c, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Address: 0x10200, Size: 0x10}\n",
        "Type: ET_EXEC, Data: ELFDATA2MSB");
    const ruk_file_ptr input = open("made.elf");
    ASSERT_TRUE(input) << ruk_error_message();
    // In the copy ".a" still comes first but lies above ".b", where the segment would have to start; ".c" no
    // longer fits, so the segment is split.
    EXPECT_FALSE(copy_file(input.get(), "copy", {}, [](ruk_section* section) {
        const std::string_view name = section->name;
        // ".b" now takes 0x10000 to 0x10080, ".a" 0x10100 to 0x10200, and ".c" starts at 0x10300,
        // just past the segment's end. The order of the sections in the file is still ".a", ".b",
        // ".c".
        section->vma = section->lma = name == ".a" ? 0x10100 : name == ".b" ? 0x10000 : 0x10300;
    }));
    // The copy must fail with an error and a message, not give a file whose segment starts at the
    // wrong section.
    EXPECT_EQ(ruk_get_error(), ruk_error_type::bad_value);
    EXPECT_NE(messages.find("cannot be laid out where the segment starts"), messages.npos) << messages;
}

TEST_F(elf_writer, a_section_in_two_loadable_segments_keeps_one_place_in_a_copy)
{
    // ".text" belongs to both segments, but a section has only one offset in the file.
    make_elf(
        "ProgramHeaders:\n"
        "  - {Type: PT_LOAD, Flags: [PF_R, PF_X], FirstSec: .text, LastSec: .text, VAddr: 0x10000, Align: 0x1000}\n"
        "  - {Type: PT_LOAD, Flags: [PF_R, PF_W], FirstSec: .text, LastSec: .data, VAddr: 0x10000, Align: 0x1000}\n"
        "Sections:\n"
        "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Address: 0x10000,"
        " AddressAlign: 0x1000, Content: '11223344'}\n"
        "  - {Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Address: 0x10004, Content: '55667788'}\n",
        "Type: ET_EXEC, Data: ELFDATA2MSB");
    const ruk_file_ptr input = open("made.elf");
    ASSERT_TRUE(input) << ruk_error_message();
    // Kept one for one, the first segment would load bytes that are not ".text"; the copy merges the two.
    ASSERT_TRUE(copy_file(input.get(), "copy")) << ruk_error_message() << messages;
    const std::string listing = run_tool("llvm-readelf -lSW copy");
    // The empty line after the header shows that no other follows. The segment has 8 bytes, 4 from
    // each section, and the flags of the second segment.
    EXPECT_NE(listing.find("LOAD           0x010000 0x00010000 0x00010000 0x00008 0x00008 RW  0x10000\n\n"),
              listing.npos)
        << listing;
    EXPECT_NE(listing.find("   00     .text .data \n   None"), listing.npos) << listing;
    EXPECT_NE(listing.find(" .text             PROGBITS        00010000 010000 000004 "), listing.npos) << listing;
    // Beyond the headers, the bytes themselves must be found at the address of ".text".
    EXPECT_EQ(run_tool("llvm-objdump -s -j .text copy | grep -c '^ 10000 11223344 '"), "1\n");
}

// A symbol whose section the output does not have fails the layout; closing tries it again and fails the same way.
TEST_F(elf_writer, a_layout_that_cannot_place_a_symbol_fails_its_close_too)
{
    ruk_file_ptr elsewhere = ruk_openw("elsewhere.o", "elf32-powerpc");
    ASSERT_TRUE(elsewhere && ruk_set_format(elsewhere.get(), ruk_format::object));
    // This section belongs to another file and has no output section, so nothing says where a
    // symbol in it would go in "made.o".
    ruk_section* foreign = ruk_make_section_with_flags(elsewhere.get(), ".foreign", ruk_section::ALLOC);

    ruk_file_ptr file = ruk_openw("made.o", "elf32-powerpc");
    ASSERT_TRUE(file && ruk_set_format(file.get(), ruk_format::object));
    ruk_set_file_flags(file.get(), FILE_HAS_SYMS);
    ruk_section* text = ruk_make_section_with_flags(
        file.get(), ".text",
        ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE | ruk_section::HAS_CONTENTS | ruk_section::RELOC);
    text->size = 4;
    ruk_symbol* local = ruk_make_empty_symbol(file.get());
    local->name = "here";
    local->section = text;
    local->flags = SYM_LOCAL;
    ruk_symbol* stray = ruk_make_empty_symbol(file.get());
    stray->name = "stray";
    stray->section = foreign;
    stray->flags = SYM_GLOBAL;
    ASSERT_TRUE(ruk_set_symtab(file.get(), {local, stray}));

    const std::string refused = "Unable to find equivalent output section for symbol 'stray' from section '.foreign'|";
    // The contents are fine; the call fails because it is the first write and has to lay out the
    // file, symbols included.
    EXPECT_FALSE(ruk_set_section_contents(file.get(), text, std::vector<byte>(4, 0), 0));
    EXPECT_EQ(messages, refused);
    EXPECT_EQ(ruk_get_error(), ruk_error_type::invalid_operation);
    // Cleared so that the same message afterwards can only come from the second attempt.
    messages.clear();
    EXPECT_FALSE(ruk_close(std::move(file)));
    EXPECT_EQ(messages, refused);
    // Closed last, because the stray symbol points to a section of this file for as long as the
    // other one is in use.
    ruk_close_without_writing(std::move(elsewhere));
}

// What a checksum of the file must be handed, taken from its bytes alone: the ELF header and the program headers with
// the tables' positions cleared, then each section header with its position cleared and the section's bytes. A
// section that takes no room in the file has none to give, and neither has one in UNREAD: a table that is neither a
// section of the library nor held in memory.
std::string summed_bytes_of(const std::string& name, const std::set<std::string>& unread)
{
    const std::string bytes = read_file(name);
    const auto at = [&](size_t offset) { return reinterpret_cast<const byte*>(&bytes[offset]); };
    // The fields are read as big-endian, which fits the PowerPC files that the tests here hand
    // over.
    const auto u32 = [&](size_t offset) { return load_u32(at(offset), byte_order::big); };
    const auto u16 = [&](size_t offset) { return load_u16(at(offset), byte_order::big); };
    // Places in the 32-bit ELF header: the offsets of the program and section headers at 28 and
    // 32, their counts at 44 and 48, and the number of the section that holds the names at 50.
    const uint32_t phoff = u32(28), shoff = u32(32), phnum = u16(44), shnum = u16(48), names = u16(50);
    std::string expected = bytes.substr(0, 52);
    // Clears eight bytes from 28 on, which are the two table offsets next to each other.
    expected.replace(28, 8, 8, '\0');
    expected += bytes.substr(phoff, 32 * phnum);
    for (uint32_t index = 0; index < shnum; ++index) {
        const size_t at = shoff + 40 * index;
        std::string header = bytes.substr(at, 40);
        // The section's file offset is the word at 16 in its header. It is cleared in a copy,
        // because the real value is still needed to find the bytes.
        header.replace(16, 4, 4, '\0');
        expected += header;
        // The start of the name table plus the name's offset in it. The name ends at its zero,
        // which is why a plain pointer into the file is enough.
        const std::string section_name = bytes.c_str() + u32(shoff + 40 * names + 16) + u32(at);
        // Type, offset and size are the words at 4, 16 and 20. The null header at index 0 has size
        // 0 and adds nothing but itself.
        if (u32(at + 4) != SHT_NOBITS && !unread.contains(section_name))
            expected += bytes.substr(u32(at + 16), u32(at + 20));
    }
    return expected;
}

std::string checksum_input(ruk_file* file)
{
    std::string summed;
    // The pieces are joined in the order they come, so the comparison does not depend on how the
    // library divides them.
    EXPECT_TRUE(ruk_elf32_checksum_contents(file, [&](std::span<const byte> piece) { summed += text_of(piece); }));
    return summed;
}

TEST_F(elf_writer, a_checksum_takes_every_header_and_section_but_no_file_position)
{
    write_file("p.c", "int zeroed[64];\nconst char text[] = \"constant\";\n"
                      "int _start(void) { return zeroed[1] + text[2]; }\n");
    // Built by a real compiler and linker, so the file read here is not one of the library's own.
    // The zeroed array gives it a ".bss", a section with a size but no bytes.
    ASSERT_EQ(std::system("clang --target=powerpc-unknown-eabi -ffreestanding -O0 -c p.c -o p.o && "
                          "ld.lld -static p.o -o p"),
              0);
    ruk_file_ptr file = open("p");
    ASSERT_TRUE(file) << ruk_error_message();
    ASSERT_NE(section(file, ".bss"), nullptr);
    EXPECT_EQ(checksum_input(file.get()), summed_bytes_of("p", {".symtab", ".strtab"}));
    // The names of the symbols, once read, are held in memory.
    ASSERT_TRUE(ruk_canonicalize_symtab(file.get()));
    EXPECT_EQ(checksum_input(file.get()), summed_bytes_of("p", {".symtab"}));
    EXPECT_EQ(messages, "");

    // A file of another format has nothing of this to give.
    ruk_file_ptr other = ruk_openw("x.o", "aixcoff-rs6000");
    ASSERT_TRUE(other && ruk_set_format(other.get(), ruk_format::object));
    // Another format is not an error: the call succeeds and hands over no bytes.
    EXPECT_EQ(checksum_input(other.get()), "");
    ruk_close_without_writing(std::move(other));
}

// What the after-write hook of an output finds: the checksum's input, and the segment of each section.
struct written_output {
    std::string summed;
    std::string segments;
};
// The hook is given only the file, so it leaves its findings here for the test to compare once the
// file is closed.
written_output seen_after_writing;

// Runs while the output is being closed, when the headers are final but the file is still open.
// Only a failed flush makes it report failure.
bool note_what_was_written(ruk_file* file)
{
    seen_after_writing.summed = checksum_input(file);
    // Segments are told by their place in this array, found as the distance from its first
    // element.
    const ruk_elf_program_header* first = ruk_get_elf_phdrs(file).data();
    for (const ruk_section* each : file->sections) {
        // Null for a section that no segment holds, which is noted as "-".
        const ruk_elf_program_header* segment = ruk_elf_find_segment_containing_section(file, each);
        string_appendf(seen_after_writing.segments, "%s:%s ", each->name,
                       segment ? string_printf("%d", int(segment - first)).c_str() : "-");
    }
    return ruk_flush(file);
}

// An executable whose ".dynamic" lies in a loaded segment and in the segment of its own.
TEST_F(elf_writer, an_output_is_summed_and_its_sections_found_in_their_segments)
{
    {
        ruk_file_ptr file = ruk_openw("exe", "elf32-powerpc");
        ASSERT_TRUE(file && ruk_set_format(file.get(), ruk_format::object));
        file->target->set_arch_mach(file.get(), ruk_architecture::powerpc, 0);
        ruk_set_file_flags(file.get(), FILE_EXEC_P | FILE_D_PAGED);
        constexpr uint32_t loaded = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::HAS_CONTENTS;
        // From ".dynamic" to ".bss" the sections follow one another without a gap on one page, and
        // ".text" lies on the page before. ".comment" is not allocated, so it belongs to no
        // segment.
        const struct {
            const char* name;
            uint32_t flags;
            ruk_vma address;
            uint32_t size;
        } made[] = {{".text", loaded | ruk_section::CODE | ruk_section::READONLY, 0x10000100, 0x20},
                    {".dynamic", loaded, 0x10010000, 0x10},
                    {".data", loaded, 0x10010010, 0x8},
                    {".bss", ruk_section::ALLOC, 0x10010018, 0x40},
                    {".comment", ruk_section::HAS_CONTENTS, 0, 0x6}};
        for (const auto& each : made) {
            ruk_section* section = ruk_make_section_with_flags(file.get(), each.name, each.flags);
            ASSERT_TRUE(section);
            section->vma = section->lma = each.address;
            section->size = each.size;
        }
        ruk_symbol* entry = ruk_make_empty_symbol(file.get());
        entry->name = "entry";
        entry->section = section(file, ".text");
        entry->flags = SYM_GLOBAL | SYM_FUNCTION;
        ASSERT_TRUE(ruk_set_symtab(file.get(), {entry}));
        for (ruk_section* each : file->sections) {
            // ".bss" has a size but no contents, so there is nothing to write for it.
            if (each->has(ruk_section::HAS_CONTENTS)) {
                ASSERT_TRUE(ruk_set_section_contents(file.get(), each, std::vector<byte>(each->size, 0x5a), 0))
                    << ruk_error_message();
            }
        }
        // Set before closing, since it is the close that calls it.
        elf_data(file.get()).after_write_hook = note_what_was_written;
        ASSERT_TRUE(ruk_close(std::move(file))) << ruk_error_message();
    }
    // The writer keeps the symbols in memory until the file is closed, but has let the string tables go.
    EXPECT_EQ(seen_after_writing.summed, summed_bytes_of("exe", {".strtab", ".shstrtab"}));
    // Of the two segments that hold ".dynamic", the loaded one comes first in the map.
    std::string types;
    // Rows of the program header table are indented and hold hex numbers, which tells them from
    // the headings; the first word of such a row is the type.
    for (const std::string& line : lines_of(run_tool("llvm-readelf -lW exe")))
        if (line.starts_with("  ") && line.find("0x") != std::string::npos)
            types += line.substr(2, line.find(' ', 2) - 2) + " ";
    EXPECT_EQ(types, "LOAD LOAD DYNAMIC ");
    // The numbers match the types above: 1 is the second LOAD, and ".dynamic" is given that one
    // although segment 2 holds it as well.
    EXPECT_EQ(seen_after_writing.segments, ".text:0 .dynamic:1 .data:1 .bss:1 .comment:- ");
    EXPECT_EQ(messages, "");
}

// The names of the symbols that the writer puts into ".strtab" start after the empty string, and a name is kept once.
TEST_F(elf_writer, the_symbol_names_start_with_the_empty_string_and_are_kept_once)
{
    // A new table already holds the empty string, one zero byte. Adding it again gives offset 0,
    // which is what a symbol without a name uses.
    const std::unique_ptr<ruk_string_table> fresh = ruk_elf_stringtab_init();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->size(), 1u);
    EXPECT_EQ(fresh->add("", true), 0u);
    {
        ruk_file_ptr file = ruk_openw("names.o", "elf32-powerpc");
        ASSERT_TRUE(file && ruk_set_format(file.get(), ruk_format::object));
        file->target->set_arch_mach(file.get(), ruk_architecture::powerpc, 0);
        constexpr uint32_t code = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE | ruk_section::HAS_CONTENTS;
        ruk_section* text = ruk_make_section_with_flags(file.get(), ".text", code);
        ASSERT_TRUE(text && ruk_set_section_size(file.get(), text, 8));
        std::vector<ruk_symbol*> symbols;
        // The first element is spelled out as a tuple so that the type of the list can be deduced;
        // the braces after it are converted to that type.
        for (auto [name, value, flags] : {std::tuple{"twice", 0u, uint32_t(SYM_LOCAL)}, {"twice", 4u, SYM_LOCAL},
                                          {"entry", 0u, SYM_GLOBAL}, {"try", 4u, SYM_GLOBAL}}) {
            ruk_symbol* made = ruk_make_empty_symbol(file.get());
            made->name = name;
            made->section = text;
            made->value = value;
            made->flags = flags;
            symbols.push_back(made);
        }
        ASSERT_TRUE(ruk_set_symtab(file.get(), symbols));
        ASSERT_TRUE(ruk_set_section_contents(file.get(), text, std::vector<byte>(8, 0), 0));
        ASSERT_TRUE(ruk_close(std::move(file))) << ruk_error_message();
    }
    // The two locals of one name share it; "try", the tail of "entry", is a name of its own.
    EXPECT_EQ(run_tool("llvm-readelf -p .strtab names.o"),
              "String dump of section '.strtab':\n[     1] twice\n[     7] entry\n[     d] try\n");
    ruk_file_ptr file = open("names.o");
    ASSERT_TRUE(file);
    const auto table = ruk_canonicalize_symtab(file.get());
    ASSERT_TRUE(table);
    std::string names;
    for (const ruk_symbol* each : *table)
        string_appendf(names, "%s@%x ", each->name, each->value);
    // The section symbol ".text" was not in the list handed over; the writer adds it after the
    // locals and ahead of the globals.
    EXPECT_EQ(names, "twice@0 twice@4 .text@0 entry@0 try@4 ");
}

TEST_F(elf_writer, relocations_split_their_info_word)
{
    // The symbol takes the upper 24 bits and the type the lower 8. A type of 0x10a is cut to 0x0a,
    // so it cannot spill into the symbol number: 5 << 8 | 0x0a = 0x50a.
    static_assert(ruk_elf32_r_info(5, 0x10a) == 0x50a);
    static_assert(ruk_elf32_r_sym(0x50a) == 5);
    ruk_file_ptr file = ruk_openw("x.o", "elf32-powerpc");
    ASSERT_TRUE(ruk_set_format(file.get(), ruk_format::object));
    ruk_link_info link{.relocatable_output = true};
    // A relocatable output has no program headers, so only the 52 bytes of the ELF header count.
    EXPECT_EQ(ruk_elf_sizeof_headers(file.get(), &link), 52u);
    ruk_close_without_writing(std::move(file));
}

} // namespace
} // namespace kiv
