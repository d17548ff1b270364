// XCOFF objects and archives, made by clang and llvm-ar for AIX and read back.
#include "ruk/fixture.h"

#include "ruk/archive.h"
#include "ruk/coff/xcoff.h"
#include "ruk/report.h"

#include <map>
#include <sstream>

namespace kiv {
namespace {

using xcoff = ruk_test;

// Offsets, sizes and symbol lists in several tests below are computed from this exact program, so
// an edit here changes them. It gives a word in ".data" (counter), a word in ".bss" (hidden), a
// call to an undefined function, and a function name longer than the eight bytes that fit inside a
// symbol entry.
constexpr const char* source = "extern int imported(int);\n"
                               "int counter = 5;\n"
                               "static int hidden;\n"
                               "int a_rather_long_function_name(int n) { hidden += n; return imported(n) + counter; }\n";

// The return type has to stay void because ASSERT_EQ leaves the function with a plain return. A
// failed compilation therefore ends this helper and marks the test as failed, while the calling
// test runs on until its own next assertion. The source is stored beside the object with ".c"
// added: "a.o" is compiled from "a.o.c".
void compile(const std::string& name, const std::string& text)
{
    write_file(name + ".c", text);
    ASSERT_EQ(std::system(("clang --target=powerpc-ibm-aix -fintegrated-as -c " + name + ".c -o " + name).c_str()),
              0);
}

std::map<std::string, const ruk_symbol*> symbols_by_name(const ruk_symbol_table& table)
{
    // emplace ignores a key that is already present, so of several symbols with one name the first
    // in table order is kept. Callers look names up with operator[], which gives a null pointer
    // for an absent name; that is why a lookup needs an ASSERT_TRUE before it is dereferenced.
    std::map<std::string, const ruk_symbol*> named;
    for (const ruk_symbol* symbol : table)
        named.emplace(symbol->name, symbol);
    return named;
}

TEST_F(xcoff, object_sections_symbols_and_relocations)
{
    compile("a.o", source);
    ruk_file_ptr file = open("a.o");
    ASSERT_TRUE(file) << ruk_error_message();
    EXPECT_STREQ(file->target_name(), "aixcoff-rs6000");
    // Each item is name@address+size in hexadecimal, and the sections follow one another without
    // gaps: 0 + 8c = 8c, 8c + 18 = a4. The 0x18 bytes of ".data" are the 4 of counter, 12 of a
    // three-word function descriptor and 8 of two TOC words.
    EXPECT_EQ(layout(file), ".text@0+8c .data@8c+18 .bss@a4+4");
    EXPECT_TRUE(section(file, ".text")->has(ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE |
                                             ruk_section::RELOC | ruk_section::HAS_CONTENTS));
    EXPECT_TRUE(section(file, ".bss")->has(ruk_section::ALLOC));
    // ".bss" takes up memory but no file space, so it must carry ALLOC without HAS_CONTENTS. Code
    // that copies contents, as the copying test further down does, relies on this flag to skip it.
    EXPECT_FALSE(section(file, ".bss")->flags & ruk_section::HAS_CONTENTS);

    const std::optional<ruk_symbol_table> table = ruk_canonicalize_symtab(file.get());
    ASSERT_TRUE(table);
    // Auxiliary entries are not symbols of their own here. The printed forms below show the raw
    // numbering that does count them: ".text" is entry 5 with one auxiliary entry behind it, so
    // the next symbol is entry 7.
    EXPECT_EQ(table->size(), file->symcount);
    auto named = symbols_by_name(*table);
    const ruk_symbol* function = named[".a_rather_long_function_name"];
    ASSERT_TRUE(function);
    EXPECT_EQ(function->section, section(file, ".text"));
    EXPECT_TRUE(function->flags & SYM_GLOBAL);
    // On AIX the plain name denotes a function's descriptor and the name with a leading dot its
    // code. The direct call in the source refers to the code, so the undefined symbol is
    // ".imported".
    EXPECT_EQ(named[".imported"]->section, ruk_undefined_section());
    ASSERT_TRUE(named["counter"]);
    EXPECT_EQ(named["counter"]->section, section(file, ".data"));
    EXPECT_TRUE(named["hidden"]->flags & SYM_LOCAL);
    // The flags are compared as a whole rather than masked, so an additional flag such as
    // SYM_LOCAL on the file symbol would fail here.
    EXPECT_EQ(named[".file"]->flags, uint32_t(SYM_DEBUGGING));

    const auto relocs = ruk_canonicalize_reloc(file.get(), section(file, ".text"), *table);
    ASSERT_TRUE(relocs) << ruk_error_message();
    std::string text;
    for (const ruk_reloc_entry& entry : *relocs)
        string_appendf(text, "%x %s %s|", entry.address, entry.howto->name, entry.symbol->name);
    // A TOC relocation addresses the 16-bit displacement in the low half of a big-endian
    // instruction word: 1e is the instruction at 1c plus 2, and 3a the one at 38 plus 2. The
    // branch relocation addresses its whole word, hence the aligned 30.
    EXPECT_EQ(text, "1e R_TOC hidden|30 R_RBR_26 .imported|3a R_TOC counter|");
    EXPECT_EQ(ruk_print_symbol(file.get(), named["counter"], ruk_print_style::more), "coff n  ");
    // Type 1 is a csect, whose first auxiliary value is its length: 138 bytes, 0x8a, which the
    // section rounds up to 0x8c. For a label, type 2 as in the function below, the same field
    // holds the index of the csect that contains it, here entry 5, and is printed as "indx"
    // instead of "val".
    EXPECT_EQ(ruk_print_symbol(file.get(), named[".text"], ruk_print_style::all),
              "[  5](sec  1)(fl 0x00)(ty   0)(scl 107) (nx 1) 0x00000000 .text\n"
              "AUX val   138 prmhsh 0 snhsh 0 typ 1 algn 4 clss 0 stb 0 snstb 0");
    EXPECT_EQ(ruk_print_symbol(file.get(), function, ruk_print_style::all),
              "[  7](sec  1)(fl 0x00)(ty   0)(scl   2) (nx 1) 0x00000000 .a_rather_long_function_name\n"
              "AUX indx    5 prmhsh 0 snhsh 0 typ 2 algn 0 clss 0 stb 0 snstb 0");
    // The fixture gathers reported messages in one string with "|" after each. An empty string
    // shows that reading this object raised no complaint.
    EXPECT_EQ(messages, "");
}

// The 16-bit counts of a section header: the largest value is the mark of an overflow header.
TEST_F(xcoff, counts_that_need_an_overflow_header)
{
    // 0xfffe is the largest count that a header can state directly. 0xffff would still fit in 16
    // bits, but it is taken as the mark, so a section with exactly that many entries needs the
    // overflow header too.
    for (auto [count, overflows] : {std::pair{0u, false}, {0xfffeu, false}, {0xffffu, true}, {0x10000u, true}}) {
        EXPECT_EQ(xcoff_reloc_count_overflow(count), overflows) << count;
        EXPECT_EQ(xcoff_line_count_overflow(count), overflows) << count;
    }
}

TEST_F(xcoff, executable_header_gives_entry_and_flags)
{
    // The entry address comes from the auxiliary header and the executable flag from the file
    // header, so both have to be present. TextSectionSize agrees with the eight bytes of
    // SectionData.
    write_file("x.yaml", "--- !XCOFF\nFileHeader: {MagicNumber: 0x1DF, Flags: 0x0002}\n"
                         "AuxiliaryHeader: {Magic: 0x010B, EntryPointAddr: 0x10000100, TextStartAddr: 0x10000100,\n"
                         "  SecNumOfEntryPoint: 1, SecNumOfText: 1, TextSectionSize: 8}\n"
                         "Sections:\n  - {Name: .text, Address: 0x10000100, Flags: [STYP_TEXT], "
                         "SectionData: '3860002a4e800020'}\n");
    ASSERT_EQ(std::system("yaml2obj x.yaml -o x"), 0);
    ruk_file_ptr file = open("x");
    ASSERT_TRUE(file) << ruk_error_message();
    EXPECT_EQ(file->start_address, 0x10000100u);
    EXPECT_TRUE(file->flags & FILE_EXEC_P);
    // The explicit length is needed because the bytes include zeros. Built from the bare literal,
    // the string would end before the third byte.
    EXPECT_EQ(contents(file, ".text"), std::string("\x38\x60\x00\x2a\x4e\x80\x00\x20", 8));
    EXPECT_STREQ(ruk_get_arch_info(file.get())->printable_name, "rs6000:6000");
}

TEST_F(xcoff, empty_and_deleted_entries_stand_for_nothing)
{
    // The three entries share the storage class C_NULL and differ in their values. Zero is an
    // empty entry and 0x00DE1E00 marks a deleted one; 4 is neither, which makes "other" the one
    // entry the reader has to complain about.
    write_file("n.yaml", "--- !XCOFF\nFileHeader: {MagicNumber: 0x1DF}\n"
                         "Sections:\n  - {Name: .text, Flags: [STYP_TEXT], SectionData: '3860002a4e800020'}\n"
                         "Symbols:\n"
                         "  - {Name: empty, Value: 0, SectionIndex: 0, Type: 0, StorageClass: C_NULL}\n"
                         "  - {Name: deleted, Value: 0x00DE1E00, Section: .text, Type: 0x20, StorageClass: C_NULL}\n"
                         "  - {Name: other, Value: 4, Section: .text, Type: 0, StorageClass: C_NULL}\n");
    ASSERT_EQ(std::system("yaml2obj n.yaml -o n.o"), 0);
    ruk_file_ptr file = open("n.o");
    ASSERT_TRUE(file) << ruk_error_message();
    const std::optional<ruk_symbol_table> table = ruk_canonicalize_symtab(file.get());
    // Empty and deleted entries remain in the table as symbols. Dropping them would shift the
    // position of what follows.
    ASSERT_TRUE(table && table->size() == 3);
    std::string seen;
    for (const ruk_symbol* symbol : *table)
        string_appendf(seen, "%s %x %x|", symbol->name, symbol->flags, symbol->value);
    // The marker value of the deleted entry does not leak out: it is read back as value 0 with no
    // flags. The unrecognized entry keeps its value 4 and is classed as debugging, so that it
    // takes no part as a local or global symbol.
    EXPECT_EQ(seen, string_printf("empty 0 0|deleted 0 0|other %x 4|", SYM_DEBUGGING));
    EXPECT_EQ(messages, "n.o: Unrecognized storage class 0 for .text symbol `other'|");
}

TEST_F(xcoff, damaged_headers_fail_cleanly)
{
    compile("a.o", source);
    std::string bytes = read_file("a.o");
    struct damage {
        size_t at;
        std::string with;
    };
    // The offsets are those of fields in the 20-byte file header. Replacements have the same
    // length as what they overwrite, so the rest of the object stays in place, and their lengths
    // are explicit because some contain zero bytes.
    for (const damage& each : std::vector<damage>{
             {2, std::string("\xff\xff", 2)},         // sections past the end
             {8, std::string("\x7f\xff\xff\xff", 4)}, // symbol table past the end
             {12, std::string("\x00\xff\xff\xff", 4)}, // more symbols than the file holds
             {16, std::string("\x00\x50", 2)},         // an auxiliary header longer than any
         }) {
        // A fresh copy is damaged in each round; otherwise the damages would pile up and a later
        // case could be refused for an earlier reason.
        std::string damaged = bytes;
        damaged.replace(each.at, each.with.size(), each.with);
        write_file("damaged.o", damaged);
        ruk_file_ptr file = ruk_openr("damaged.o", "");
        // A damaged header may be refused at either of two stages. If the format check already
        // turns the file down, the case is finished; if the file is accepted as an object, reading
        // its symbol table has to fail.
        if (file && ruk_check_format(file.get(), ruk_format::object)) {
            EXPECT_FALSE(ruk_canonicalize_symtab(file.get())) << each.at;
        }
    }
}

std::vector<std::string> member_names(ruk_file* archive)
{
    // Passing null asks for the first member, and passing a member asks for the one after it. The
    // walk ends on null both at the regular end and on a broken chain, so a caller that must tell
    // them apart reads ruk_get_error() right after this returns.
    std::vector<std::string> names;
    for (ruk_file* member = ruk_openr_next_archived_file(archive, nullptr); member;
         member = ruk_openr_next_archived_file(archive, member))
        names.push_back(member->filename);
    return names;
}

TEST_F(xcoff, big_archive_written_and_read_back)
{
    compile("a.o", source);
    compile("second_member_with_a_long_name.o", "int other(void) { return 1; }\n");
    {
        // The inner block ends before the archive is read, so the writer and the members it was
        // built from are gone by then and the checks below depend on the file alone.
        ruk_file_ptr archive = ruk_openw("lib.a", "aixcoff-rs6000");
        ASSERT_TRUE(archive && ruk_set_format(archive.get(), ruk_format::archive));
        ruk_file_ptr first = open("a.o");
        ruk_file_ptr second = open("second_member_with_a_long_name.o");
        // Members are a linked list of plain pointers: archive_head leads to the first and
        // archive_next to the second. The archive is written on closing, so both member files must
        // remain open until ruk_close has returned.
        first->archive_next = second.get();
        archive->archive_head = first.get();
        // This asks the writer for a symbol index. The index checks further down depend on it.
        archive->has_armap = true;
        ASSERT_TRUE(ruk_close(std::move(archive))) << ruk_error_message();
    }
    // The reader that nobody here wrote agrees.
    EXPECT_EQ(std::system("llvm-ar t lib.a > listed"), 0);
    EXPECT_EQ(read_file("listed"), "a.o\nsecond_member_with_a_long_name.o\n");
    // A newly made archive takes the big form. The small form appears below just where an existing
    // small archive is opened and rewritten.
    EXPECT_EQ(read_file("lib.a").substr(0, 8), "<bigaf>\n");

    ruk_file_ptr archive = open("lib.a", "", ruk_format::archive);
    ASSERT_TRUE(archive) << ruk_error_message();
    EXPECT_STREQ(archive->target_name(), "aixcoff-rs6000");
    EXPECT_EQ(member_names(archive.get()), (std::vector<std::string>{"a.o", "second_member_with_a_long_name.o"}));
    std::string index;
    // An index entry holds a member position, not a name. Looking the member up by that position
    // checks that the recorded offsets really lead to member headers.
    for (const ruk_archive_index_entry& entry : ruk_archive_index(archive.get()))
        string_appendf(index, "%s@%s ", entry.name,
                       ruk_get_elt_at_filepos(archive.get(), entry.member_position)->filename);
    // The index lists defined global symbols. The static "hidden" and the undefined ".imported"
    // are absent, while a function contributes two names, one for its code and one for its
    // descriptor.
    EXPECT_EQ(index, ".a_rather_long_function_name@a.o counter@a.o a_rather_long_function_name@a.o "
                     ".other@second_member_with_a_long_name.o other@second_member_with_a_long_name.o ");

    // The member is read in place inside the archive. Its format has to be recognized before its
    // symbols and sections can be asked for.
    ruk_file* member = ruk_openr_next_archived_file(archive.get(), nullptr);
    ASSERT_TRUE(member && ruk_check_format(member, ruk_format::object));
    const auto table = ruk_canonicalize_symtab(member);
    ASSERT_TRUE(table);
    const auto relocs = ruk_canonicalize_reloc(member, ruk_get_section_by_name(member, ".data"), *table);
    ASSERT_TRUE(relocs);
    // Two relocations belong to the function descriptor, for the code address and the TOC address,
    // and one to each of the two TOC words for hidden and counter.
    EXPECT_EQ(relocs->size(), 4u);
    // The size is taken from the member header through the archive operations of the target. It
    // must be the length of the object itself, without name or padding, so it is compared with the
    // original file.
    const auto status = archive->target->archive.stat_arch_elt(member);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->size, std::ssize(read_file("a.o")));
}

// A small-form archive of one member named "m.o" holding "abc", whose next-member offset is NEXT.
std::string small_archive(const std::string& next)
{
    // Numbers in these headers are text, left-aligned and filled with spaces. TEXT must not be
    // longer than WIDTH, because the unsigned subtraction would wrap round to a huge count.
    auto field = [](const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); };
    // The fields are size, next, previous, date, user, group and mode, twelve characters each,
    // then the name length in four: 88 bytes. The three-character name gets a zero byte to make it
    // even, the two-byte terminator follows, and the data is padded from 3 to 4 bytes, giving 98
    // in all.
    std::string member = field("3", 12) + field(next, 12) + field("0", 12) + field("0", 12) + field("0", 12) +
                         field("0", 12) + field("644", 12) + field("3", 4) + "m.o" + std::string(1, '\0') +
                         "`\nabc" + std::string(1, '\0');
    // The file header takes 8 + 5 * 12 = 68 bytes, so the member begins at 68 and ends at 68 + 98
    // = 166. That end is given as the position of the member table.
    const std::string table = std::to_string(68 + member.size());
    // After the magic come the positions of the member table, the symbol index, the first member,
    // the last member and the free list. First and last are both 68 for a single member, and the 0
    // for the index is why the test below expects has_armap to be false.
    return "<aiaff>\n" + field(table, 12) + field("0", 12) + field("68", 12) + field("68", 12) + field("0", 12) +
           member;
}

TEST_F(xcoff, small_archive_chains)
{
    write_file("small.a", small_archive("0"));
    ruk_file_ptr archive = open("small.a", "", ruk_format::archive);
    ASSERT_TRUE(archive) << ruk_error_message();
    EXPECT_FALSE(archive->has_armap);
    EXPECT_EQ(member_names(archive.get()), std::vector<std::string>{"m.o"});
    // Running off the end of an intact archive also sets an error code, and this particular one
    // marks the normal end.
    EXPECT_EQ(ruk_get_error(), ruk_error_type::no_more_archived_files);

    // "68" makes the member its own successor and "99999999" lies far beyond the 166 bytes of the
    // file. In both cases the good member is delivered first, and the walk then has to stop with a
    // different error from the regular end.
    for (const char* next : {"68", "99999999"}) {
        write_file("small.a", small_archive(next));
        ruk_file_ptr damaged = open("small.a", "", ruk_format::archive);
        ASSERT_TRUE(damaged);
        EXPECT_EQ(member_names(damaged.get()), std::vector<std::string>{"m.o"});
        EXPECT_NE(ruk_get_error(), ruk_error_type::no_more_archived_files) << next;
    }
    write_file("small.a", small_archive("68"));
    ruk_file_ptr looped = open("small.a", "", ruk_format::archive);
    // The names are ignored here; the walk is made for the error it leaves behind. Without
    // detection of the loop it would not come to an end.
    member_names(looped.get());
    EXPECT_EQ(ruk_get_error(), ruk_error_type::malformed_archive);
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// An object with a long function name, a data word, an undefined symbol and two relocations of the data.
void write_object(const std::string& name)
{
    // As in compile, the assertions require a void function, so a caller notices a failure when it
    // opens the file. Format, architecture, sections, symbols and relocations are set up before
    // contents are stored, and closing completes the file.
    ruk_file_ptr file = ruk_openw(name, "aixcoff-rs6000");
    ASSERT_TRUE(file && ruk_set_format(file.get(), ruk_format::object));
    ASSERT_TRUE(ruk_set_arch_mach(file.get(), ruk_architecture::rs6000, ruk_mach_rs6k));
    const uint32_t code = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE | ruk_section::HAS_CONTENTS;
    ruk_section* text = ruk_make_section_with_flags(file.get(), ".text", code);
    ruk_section* data = ruk_make_section_with_flags(
        file.get(), ".data", ruk_section::ALLOC | ruk_section::LOAD | ruk_section::DATA | ruk_section::HAS_CONTENTS);
    ASSERT_TRUE(text && data);
    ASSERT_TRUE(ruk_set_section_size(file.get(), text, 8) && ruk_set_section_size(file.get(), data, 8));
    // ".text" occupies 0 to 8, so starting ".data" at 0x10 leaves a gap and makes section offsets
    // differ from addresses. Relocations at offsets 0 and 4 must then be dumped as 0x10 and 0x14.
    ruk_set_section_vma(data, 0x10);
    // VALUE is relative to the section. The counter at 4 in a ".data" that starts at 0x10 is read
    // back as ".data 4", not 14.
    auto symbol = [&](const char* symbol_name, ruk_section* section, ruk_vma value, uint32_t flags) {
        ruk_symbol* made = ruk_make_empty_symbol(file.get());
        made->name = symbol_name;
        made->section = section;
        made->value = value;
        made->flags = flags;
        return made;
    };
    ruk_symbol* function = symbol(".a_rather_long_function_name", text, 0, SYM_GLOBAL | SYM_FUNCTION);
    ruk_symbol* external = symbol("external_function_name", ruk_undefined_section(), 0, 0);
    ruk_symbol* counter = symbol("counter", data, 4, SYM_GLOBAL);
    // The symbols are handed over in a different order from the one they are written in. The
    // writer puts the function first, then the counter and the undefined symbol last, so
    // relocations must follow the symbols to their new indices, 0 and 2.
    ASSERT_TRUE(ruk_set_symtab(file.get(), {external, counter, function}));
    // The lookup takes no notice of case: "r_pos" finds the relocation type that is reported as
    // R_POS.
    static const ruk_reloc_howto* pos = ruk_reloc_name_lookup(file.get(), "r_pos");
    ASSERT_TRUE(pos);
    // The section receives pointers to these entries, so they are made in the file's own memory
    // and not as local variables.
    ruk_reloc_entry* first = file->memory.make<ruk_reloc_entry>(ruk_reloc_entry{function, 0, 0, pos});
    ruk_reloc_entry* second = file->memory.make<ruk_reloc_entry>(ruk_reloc_entry{external, 4, 0, pos});
    ruk_set_reloc(data, {first, second});
    // ".data" was made without this flag, so it is added now that the section has relocations.
    data->flags |= ruk_section::RELOC;
    const byte code_bytes[] = {0x38, 0x60, 0x00, 0x2a, 0x4e, 0x80, 0x00, 0x20};
    const byte data_bytes[] = {0, 0, 0, 0, 0, 0, 0, 5};
    ASSERT_TRUE(ruk_set_section_contents(file.get(), text, code_bytes, 0)) << ruk_error_message();
    ASSERT_TRUE(ruk_set_section_contents(file.get(), data, data_bytes, 0));
    ASSERT_TRUE(ruk_close(std::move(file))) << ruk_error_message();
}

std::string symbols_and_relocations(ruk_file* file)
{
    // A failure is returned as the error text. The caller's string comparison then fails and shows
    // the reason, without a separate check.
    const auto table = ruk_canonicalize_symtab(file);
    if (!table)
        return ruk_error_message();
    std::string text;
    for (const ruk_symbol* symbol : *table)
        string_appendf(text, "%s %s %x|", symbol->name, symbol->section->name, symbol->value);
    for (ruk_section* section : file->sections) {
        const auto relocs = ruk_canonicalize_reloc(file, section, *table);
        if (!relocs)
            return ruk_error_message();
        for (const ruk_reloc_entry& entry : *relocs)
            string_appendf(text, "%s+%x %s %s|", section->name, entry.address, entry.howto->name, entry.symbol->name);
    }
    return text;
}

TEST_F(xcoff, written_object_reads_back)
{
    write_object("made.o");
    ASSERT_EQ(std::system("llvm-readobj --file-headers --sections --symbols --relocs made.o > dump"), 0);
    const std::string dump = read_file("dump");
    // The number in parentheses is the index of the symbol. Together with the names it confirms
    // that the relocations were renumbered for the written symbol order.
    for (const char* expected : {"Magic: 0x1DF", "NumberOfSections: 2", "SymbolTableEntries: 3",
                                 "Name: .a_rather_long_function_name", "Name: external_function_name",
                                 "0x10 R_POS .a_rather_long_function_name(0) 0x1F",
                                 "0x14 R_POS external_function_name(2) 0x1F"})
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;

    ruk_file_ptr file = open("made.o");
    ASSERT_TRUE(file) << ruk_error_message();
    EXPECT_EQ(contents(file, ".text"), std::string("\x38\x60\x00\x2a\x4e\x80\x00\x20", 8));
    const std::string expected = ".a_rather_long_function_name .text 0|counter .data 4|"
                                 "external_function_name *UND* 0|"
                                 ".data+0 R_POS .a_rather_long_function_name|.data+4 R_POS external_function_name|";
    EXPECT_EQ(symbols_and_relocations(file.get()), expected);

    // The same in a big archive, with its index.
    {
        ruk_file_ptr archive = ruk_openw("lib.a", "aixcoff-rs6000");
        ASSERT_TRUE(archive && ruk_set_format(archive.get(), ruk_format::archive));
        ruk_file_ptr member = open("made.o");
        archive->archive_head = member.get();
        archive->has_armap = true;
        ASSERT_TRUE(ruk_close(std::move(archive))) << ruk_error_message();
    }
    ruk_file_ptr archive = open("lib.a", "", ruk_format::archive);
    ASSERT_TRUE(archive);
    std::string index;
    for (const ruk_archive_index_entry& entry : ruk_archive_index(archive.get()))
        string_appendf(index, "%s ", entry.name);
    // external_function_name is missing because an archive index names what a member defines, and
    // that symbol is undefined.
    EXPECT_EQ(index, ".a_rather_long_function_name counter ");
    ruk_file* member = ruk_openr_next_archived_file(archive.get(), nullptr);
    ASSERT_TRUE(member && ruk_check_format(member, ruk_format::object));
    EXPECT_EQ(std::string(member->filename), "made.o");
    // Positions inside an object count from the start of the object. Getting the same text for the
    // member as for the stand-alone file shows that the reader adds the member's place in the
    // archive.
    EXPECT_EQ(symbols_and_relocations(member), expected);
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

std::string hex_text(const std::string& bytes)
{
    // The cast to byte matters where char is signed: a value such as 0xff would otherwise be
    // widened to a negative int and printed as eight digits instead of two.
    std::string text;
    for (char each : bytes)
        string_appendf(text, "%02x", static_cast<byte>(each));
    return text;
}

// A shared object whose ".loader" section exports two symbols, imports one and relocates two words of ".data".
std::string loader_object(uint32_t symbol_count = 3, uint16_t file_flags = 0x2002)
{
    // The section is put together by hand as a 32-byte header, three 24-byte symbols, three
    // 12-byte relocations, the import names and the string table. symbol_count is merely what the
    // header claims; the body holds three symbols whatever it says, which lets a caller make the
    // two disagree.
    std::string loader;
    // The most significant byte goes first, as XCOFF is big-endian. The shift is a signed int
    // because the loop ends when it falls to -8.
    auto u32 = [&](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            loader += static_cast<char>(value >> shift);
    };
    auto u16 = [&](uint16_t value) { loader += {static_cast<char>(value >> 8), static_cast<char>(value)}; };
    // An import entry is three zero-terminated strings: path, file and member. The first has just
    // the search path followed by two empty strings, the second an empty path, "libc.a" and
    // "shr.o". They take 14 bytes each, and the explicit lengths preserve the zeros.
    const std::string imports = std::string("/usr/lib:/l\0\0\0", 14) + std::string("\0libc.a\0shr.o\0", 14);
    // yaml2obj pads a section to four bytes without writing the padding, so this one is a multiple of four.
    const std::string strings = std::string("\0\x0e" "a_longer_name\0", 16);
    // That is 32 + 72 + 36 = 140. The 28 bytes of import names put the string table at 168, and
    // its 16 bytes end the section at 184, a multiple of four.
    const uint32_t import_at = 32 + 3 * 24 + 3 * 12;
    // The header words are the version, the numbers of symbols and relocations, the length of the
    // import names, the number of import entries, the position of the import names, and the length
    // and position of the string table. Positions count from the start of this section.
    for (uint32_t value : {1u, symbol_count, 3u, uint32_t(imports.size()), 2u, import_at, uint32_t(strings.size()),
                           uint32_t(import_at + imports.size())})
        u32(value);
    // A name of exactly eight characters fills its field and has no terminator, so the reader has
    // to stop at the width of the field.
    loader += "exactly8";
    // The address lies 4 bytes into the ".text" at 0x10000100. The zero byte is appended as a
    // character because += with the literal "\0" would see an empty C string and add nothing,
    // leaving the entry a byte short.
    u32(0x10000104), u16(1), loader += "\x11", loader += '\0', u32(0), u32(0);
    // A zero first word says that the name is in the string table, and the second word is its
    // offset. The offset is 2, not 0, because it points past the two length bytes. Section number
    // 0 makes the symbol undefined, and the 1 after the two type bytes selects the "libc.a" import
    // entry, counting from 0.
    u32(0), u32(2), u32(0), u16(0), loader += "\x40\x0a", u32(1), u32(0);
    loader += std::string("weakone\0", 8);
    // The type byte differs from that of "exactly8" by the bit 0x08, which makes the export weak:
    // the test expects flags 80 for this symbol against 2 for the other.
    u32(0x20000200), u16(2), loader += "\x19\x05", u32(0), u32(0);
    // Symbol numbers 0 to 2 in a loader relocation stand for ".text", ".data" and ".bss", so the
    // section's own symbols begin at 3. The 1 here is ".data", the 4 below is symbol 4 - 3 = 1,
    // "a_longer_name", and 0xffffffff is expected to come back as the absolute section.
    u32(0x20000200), u32(1), u16(0x1f00), u16(2);
    u32(0x20000204), u32(4), u16(0x1f00), u16(2);
    u32(0x20000208), u32(0xffffffff), u16(0x1f00), u16(2);
    loader += imports + strings;
    return string_printf("--- !XCOFF\nFileHeader: {MagicNumber: 0x1DF, Flags: 0x%x}\n"
                         "Sections:\n"
                         "  - {Name: .text, Address: 0x10000100, Flags: [STYP_TEXT], SectionData: '3860002a4e800020'}\n"
                         "  - {Name: .data, Address: 0x20000200, Flags: [STYP_DATA], SectionData: '0000000000000000'}\n"
                         "  - {Name: .loader, Flags: [STYP_LOADER], SectionData: '%s'}\n",
                         file_flags, hex_text(loader));
}

TEST_F(xcoff, loader_section_gives_dynamic_symbols_and_relocations)
{
    write_file("shared.yaml", loader_object());
    ASSERT_EQ(std::system("yaml2obj shared.yaml -o shared"), 0);
    ruk_file_ptr file = open("shared");
    ASSERT_TRUE(file) << ruk_error_message();
    EXPECT_TRUE(file->flags & FILE_DYNAMIC);
    const auto symbols = ruk_canonicalize_dynamic_symtab(file.get());
    ASSERT_TRUE(symbols) << ruk_error_message();
    std::string text;
    for (const ruk_symbol* symbol : *symbols)
        string_appendf(text, "%s %s+%x %x|", symbol->name, symbol->section->name, symbol->value, symbol->flags);
    // Addresses are turned into section offsets, such as 0x10000104 - 0x10000100 = 4 in ".text".
    // The import belongs to no section and has no flags.
    EXPECT_EQ(text, "exactly8 .text+4 2|a_longer_name *UND*+0 0|weakone .data+0 80|");
    const auto relocs = ruk_canonicalize_dynamic_reloc(file.get(), *symbols);
    ASSERT_TRUE(relocs) << ruk_error_message();
    text.clear();
    for (const ruk_reloc_entry* reloc : *relocs)
        string_appendf(text, "%x %s %s|", reloc->address, reloc->howto->name, reloc->symbol->name);
    EXPECT_EQ(text, "20000200 R_POS .data|20000204 R_POS a_longer_name|20000208 R_POS *ABS*|");

    // Counts that run past the section, and a file that is not a shared object.
    for (auto [count, flags, error] : {std::tuple{1000u, 0x2002, ruk_error_type::bad_value},
                                       std::tuple{3u, 0x0002, ruk_error_type::invalid_operation}}) {
        write_file("shared.yaml", loader_object(count, static_cast<uint16_t>(flags)));
        ASSERT_EQ(std::system("yaml2obj shared.yaml -o shared"), 0);
        ruk_file_ptr damaged = open("shared");
        ASSERT_TRUE(damaged);
        EXPECT_FALSE(ruk_canonicalize_dynamic_symtab(damaged.get()));
        EXPECT_EQ(ruk_get_error(), error);
    }
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

TEST_F(xcoff, rtinit_object)
{
    // The strings start at 0x40 with their terminators: 0x40 + 22 + 18 = 0x68, and 0x40 + 5 = 0x45
    // rounded up to 0x48. There is one relocation for each of init, fini and the loader hook that
    // is present. The null needs its cast so that both tuples have the same type.
    for (auto [init, fini, rtld, size, relocations] :
         {std::tuple{"initialise_everything", "finish_everything", true, 0x68u, 3u},
          std::tuple{"init", static_cast<const char*>(nullptr), false, 0x48u, 1u}}) {
        {
            ruk_file_ptr file = ruk_openw("rtinit.o", "aixcoff-rs6000");
            ASSERT_TRUE(file && xcoff_build_rtinit_object(file.get(), init, fini, rtld));
            // The builder has produced the complete file already, so the file is closed without
            // running the usual object writer over it.
            ASSERT_TRUE(ruk_close_without_writing(std::move(file)));
        }
        ASSERT_EQ(std::system("llvm-readobj --relocs --symbols rtinit.o > dump"), 0);
        const std::string dump = read_file("dump");
        // The 4 is a raw entry index. Two symbols, each with an auxiliary entry, come before it
        // and occupy entries 0 to 3, which is why the same symbol is found at position 2 of the
        // canonical table below.
        EXPECT_NE(dump.find(string_printf("0x10 R_POS %s(4) 0x1F", init)), std::string::npos) << dump;
        EXPECT_NE(dump.find("Name: __rtinit"), std::string::npos);
        ruk_file_ptr file = open("rtinit.o");
        ASSERT_TRUE(file) << ruk_error_message();
        EXPECT_EQ(layout(file), string_printf(".data@0+%x", size));
        EXPECT_EQ(section(file, ".data")->reloc_count, relocations);
        const std::string data = contents(file, ".data");
        EXPECT_EQ(data.substr(0x40, std::string_view(init).size() + 1), std::string(init) + '\0');
        // This is the low byte of the big-endian word at 8, the offset of the record for the fini
        // function. It is 0x28 when there is one and 0 when there is none.
        EXPECT_EQ(data[0x0b], fini ? 0x28 : 0);
        const auto table = ruk_canonicalize_symtab(file.get());
        ASSERT_TRUE(table);
        // The comparisons and rtld count as 0 or 1: the first case gives 2 + 1 + 1 + 1 = 5
        // symbols, the second 2 + 1 = 3.
        EXPECT_EQ(table->size(), 2 + (init != nullptr) + (fini != nullptr) + rtld);
        EXPECT_STREQ((*table)[2]->name, init);
    }
    // The builder is tied to one XCOFF target and must turn down a file opened for another, even
    // though that is an XCOFF format as well.
    ruk_file_ptr other = ruk_openw("other.o", "xcoff-powermac");
    ASSERT_TRUE(other);
    EXPECT_FALSE(xcoff_build_rtinit_object(other.get(), "i", nullptr, false));
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// The part of llvm-readobj's report from the line that begins with FROM up to the next top-level one.
std::string report_part(const std::string& file, const std::string& from)
{
    // EXPECT_EQ is used because an ASSERT cannot return from a function with a result.
    EXPECT_EQ(std::system(("llvm-readobj --relocs --symbols " + file + " > report").c_str()), 0);
    const std::string report = read_file("report");
    // The leading line break in both searches restricts them to text at the start of a line, so
    // indented brackets inside the part do not end it. Cutting out the part also leaves aside the
    // file name, which differs between two reports under comparison.
    const size_t start = report.find("\n" + from);
    const size_t end = report.find("\n]", start);
    return start == report.npos ? "" : report.substr(start, end - start);
}

TEST_F(xcoff, copied_object_keeps_its_entries)
{
    compile("a.o", source);
    ruk_file_ptr input = open("a.o");
    ASSERT_TRUE(input);
    const auto table = ruk_canonicalize_symtab(input.get());
    ASSERT_TRUE(table);
    {
        ruk_file_ptr output = ruk_openw("copy.o", "aixcoff-rs6000");
        ASSERT_TRUE(output && ruk_set_format(output.get(), ruk_format::object));
        ASSERT_TRUE(ruk_set_arch_mach(output.get(), ruk_architecture::rs6000, ruk_mach_rs6k));
        for (ruk_section* from : input->sections) {
            ruk_section* to = ruk_make_section_with_flags(output.get(), from->name, from->flags);
            ASSERT_TRUE(to && ruk_set_section_size(output.get(), to, from->size));
            ruk_set_section_vma(to, from->vma);
            to->alignment_power = 2;
            // The symbols handed to the output still refer to sections of the input. This link
            // tells the writer which output section takes the place of each, so it must be set for
            // all sections before anything is written.
            from->output_section = to;
        }
        // The symbols read from the input are passed on as they are, not rebuilt. Their native
        // entries travel with them, and so storage classes and auxiliary entries can come out
        // unchanged.
        ASSERT_TRUE(ruk_set_symtab(output.get(), *table));
        for (ruk_section* from : input->sections) {
            const auto relocs = ruk_canonicalize_reloc(input.get(), from, *table);
            ASSERT_TRUE(relocs);
            // The section takes pointers to the entries, so the input stays open until the output
            // has been closed.
            std::vector<ruk_reloc_entry*> pointers;
            for (ruk_reloc_entry& entry : *relocs)
                pointers.push_back(&entry);
            ruk_set_reloc(from->output_section, pointers);
        }
        // Contents get a loop of their own, after the relocations of every section are in place.
        // ".bss" is passed over, as it has none to copy.
        for (ruk_section* from : input->sections)
            if (from->flags & ruk_section::HAS_CONTENTS) {
                const auto bytes = ruk_get_full_section_contents(input.get(), from);
                ASSERT_TRUE(bytes && ruk_set_section_contents(output.get(), from->output_section, *bytes, 0));
            }
        ASSERT_TRUE(ruk_close(std::move(output))) << ruk_error_message();
    }
    EXPECT_EQ(report_part("copy.o", "Symbols ["), report_part("a.o", "Symbols ["));
    EXPECT_EQ(report_part("copy.o", "Relocations ["), report_part("a.o", "Relocations ["));
    EXPECT_EQ(messages, "");
}

// A COFF format that keeps every name in the string table, long section names among them, and has its own view of
// what a symbol is: here, by its value, 0 local, 4 global and 8 common.
TEST_F(xcoff, a_format_with_names_in_strings_and_its_own_symbol_classes)
{
    // The backend and the target vector are copied, so the changes do not reach the shared rs6000
    // target that the other tests use. They are static because the output file keeps pointing at
    // them.
    static ruk_coff_backend backend = *ruk_xcoff_rs6000_vector.coff_backend;
    backend.names_in_strings = backend.long_section_names = true;
    // The handler is called on purpose. Messages raised while the writer classifies symbols must
    // be held back, and the check for empty messages after closing would catch one that came
    // through.
    backend.classify_symbol = [](ruk_file*, const coff_internal_symbol& entry) {
        ruk_error_handler("not for the user");
        using enum coff_symbol_classification;
        return entry.value == 0 ? local : entry.value == 4 ? global : common;
    };
    static ruk_target vector = ruk_xcoff_rs6000_vector;
    vector.coff_backend = &backend;

    write_file("c.yaml", "--- !XCOFF\nFileHeader: {MagicNumber: 0x1DF}\nSections:\n"
                         "  - {Name: .text, Flags: [STYP_TEXT], SectionData: '3860002a4e80002060000000'}\n"
                         "Symbols:\n"
                         "  - {Name: .file, Section: N_DEBUG, StorageClass: C_FILE, NumberOfAuxEntries: 1,\n"
                         "     AuxEntries: [{Type: AUX_FILE, FileNameOrString: a.c, FileStringType: XFT_FN}]}\n"
                         "  - {Name: hidden, Value: 0, Section: .text, StorageClass: C_HIDEXT}\n"
                         "  - {Name: promoted, Value: 4, Section: .text, StorageClass: C_HIDEXT}\n"
                         "  - {Name: weakling, Value: 8, Section: .text, StorageClass: C_WEAKEXT}\n"
                         "  - {Name: ntweak, Value: 4, Section: .text, StorageClass: C_EXT}\n"
                         "  - {Name: exposed, Value: 8, Section: .text, StorageClass: C_HIDEXT}\n");
    ASSERT_EQ(std::system("yaml2obj c.yaml -o c.o"), 0);
    ruk_file_ptr input = open("c.o");
    ASSERT_TRUE(input);
    const auto table = ruk_canonicalize_symtab(input.get());
    ASSERT_TRUE(table && table->size() == 6);
    std::map<std::string, ruk_symbol*> named;
    for (ruk_symbol* symbol : *table)
        named[symbol->name] = symbol;
    // These two lines make symbols whose public flags and native entry disagree. "exposed" becomes
    // global while its entry still says C_HIDEXT; "ntweak" keeps its flags and has the storage
    // class of its entry changed.
    named["exposed"]->flags = SYM_GLOBAL;
    coff_symbol_view(named["ntweak"])->native->symbol.storage_class = C_WEAKEXT_NT;
    {
        ruk_file_ptr output = ruk_openw("copy.o", "aixcoff-rs6000");
        ASSERT_TRUE(output);
        // The target is exchanged before the format is set, so what is set up for an object file
        // from then on already uses the altered backend.
        output->target = &vector;
        ASSERT_TRUE(ruk_set_format(output.get(), ruk_format::object));
        ASSERT_TRUE(ruk_set_arch_mach(output.get(), ruk_architecture::rs6000, ruk_mach_rs6k));
        ruk_section* from = section(input, ".text");
        ruk_section* to = ruk_make_section_with_flags(output.get(), ".a_long_text_section", from->flags);
        ASSERT_TRUE(to && ruk_set_section_size(output.get(), to, from->size));
        from->output_section = to;
        ASSERT_TRUE(ruk_set_symtab(output.get(), *table));
        ASSERT_TRUE(ruk_set_section_contents(output.get(), to, *ruk_get_full_section_contents(input.get(), from), 0));
        ASSERT_TRUE(ruk_close(std::move(output))) << ruk_error_message();
    }
    EXPECT_EQ(messages, "");

    const std::string bytes = read_file("copy.o");
    // The file header holds the position of the symbol table at 8 and the number of entries,
    // auxiliary ones included, at 12. Entries are 18 bytes long and the string table follows
    // straight behind the last.
    const uint32_t symbols_at = load_u32(bytes_of(bytes).data() + 8, byte_order::big);
    const uint32_t entries = load_u32(bytes_of(bytes).data() + 12, byte_order::big);
    const std::string strings = bytes.substr(symbols_at + 18 * entries);
    // The section name comes first, then the symbol names in table order, short ones such as
    // "hidden" too. The 67 bytes include the terminators, and the length word counts its own four
    // bytes, so it must read 71. The file name "a.c" is not here, as it belongs to the auxiliary
    // entry.
    const std::string names(".a_long_text_section\0.file\0hidden\0promoted\0weakling\0ntweak\0exposed\0", 67);
    EXPECT_EQ(load_u32(bytes_of(strings).data(), byte_order::big), 4 + names.size());
    EXPECT_EQ(strings.substr(4), names);

    ASSERT_EQ(std::system("llvm-readobj --symbols copy.o > report"), 0);
    std::string classes;
    std::istringstream report(read_file("report"));
    for (std::string line; std::getline(report, line);) {
        // The auxiliary entry of ".file" has a Name line as well, which would match the pattern,
        // so it is excluded by its text. The offsets 10 and 14 are the lengths of the two labels
        // searched for.
        if (const size_t at = line.find("    Name: "); at != line.npos && line.find("Name: a.c") == line.npos)
            classes += line.substr(at + 10) + " ";
        else if (const size_t at = line.find("StorageClass: "); at != line.npos)
            classes += line.substr(at + 14) + "|";
    }
    // "hidden" is local by the classifier and keeps its class. "promoted" is called global there,
    // but its flags are local, so it is written as C_STAT. "ntweak" and "exposed" both end as
    // C_EXT, and "weakling" is written with the class number 0x7F.
    EXPECT_EQ(classes, ".file C_FILE (0x67)|hidden C_HIDEXT (0x6B)|promoted C_STAT (0x3)|weakling 0x7F|"
                       "ntweak C_EXT (0x2)|exposed C_EXT (0x2)|");
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

TEST_F(xcoff, small_archive_keeps_its_form_when_rewritten)
{
    compile("a.o", source);
    write_file("small.a", small_archive("0"));
    {
        // The file is opened for update and its format is recognized, not set. That is how the
        // archive knows that it has the small form; one made afresh gets the big form.
        ruk_file_ptr archive = ruk_fopen("small.a", "", "r+b", -1);
        ASSERT_TRUE(archive && ruk_check_format(archive.get(), ruk_format::archive));
        ruk_file_ptr member = open("a.o");
        // Replacing the head replaces the whole member list, so the old "m.o" is not carried over.
        archive->archive_head = member.get();
        archive->has_armap = true;
        ASSERT_TRUE(ruk_close(std::move(archive))) << ruk_error_message();
    }
    const std::string bytes = read_file("small.a");
    EXPECT_EQ(bytes.substr(0, 8), "<aiaff>\n");
    // Byte 32 is 8 for the magic plus two fields of 12, the third number of the file header.
    EXPECT_EQ(bytes.substr(32, 12), "68          "); // the first member
    // Unused places in the header fields must be spaces. A zero byte here would mean that a number
    // was stored with its C terminator.
    EXPECT_EQ(bytes.substr(0, 68).find('\0'), std::string::npos);
    ruk_file_ptr archive = open("small.a", "", ruk_format::archive);
    ASSERT_TRUE(archive) << ruk_error_message();
    EXPECT_EQ(member_names(archive.get()), std::vector<std::string>{"a.o"});
    std::string index;
    for (const ruk_archive_index_entry& entry : ruk_archive_index(archive.get()))
        string_appendf(index, "%s@%u ", entry.name, static_cast<unsigned>(entry.member_position));
    // The three names share position 68 because the single member starts right behind the file
    // header.
    EXPECT_EQ(index, ".a_rather_long_function_name@68 counter@68 a_rather_long_function_name@68 ");
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

// The name is a borrowed pointer, so whoever fills in a row keeps the text alive while the object
// is being made.
struct made_section {
    const char* name;
    uint32_t flags;
    ruk_vma vma;
    uint32_t size;
};

constexpr uint32_t loaded_data = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::DATA | ruk_section::HAS_CONTENTS;

// An object of those sections, zero-filled; null when one could not be made.
ruk_file_ptr new_object(const std::string& name, std::span<const made_section> sections)
{
    // Symbols, relocations and contents are left to the caller. The returned file is still open,
    // and nothing is complete until it has been closed.
    ruk_file_ptr file = ruk_openw(name, "aixcoff-rs6000");
    if (!file || !ruk_set_format(file.get(), ruk_format::object) ||
        !ruk_set_arch_mach(file.get(), ruk_architecture::rs6000, ruk_mach_rs6k))
        return nullptr;
    for (const made_section& each : sections) {
        ruk_section* made = ruk_make_section_with_flags(file.get(), each.name, each.flags);
        if (!made || !ruk_set_section_size(file.get(), made, each.size))
            return nullptr;
        ruk_set_section_vma(made, each.vma);
    }
    return file;
}

// Section numbers are 16-bit and signed, and the writer keeps clear of the largest.
TEST_F(xcoff, a_file_of_32767_sections_or_more_is_refused)
{
    for (const uint32_t count : {32766u, 32767u}) {
        SCOPED_TRACE(count);
        // The messages gather over the whole test, and each round compares the complete string, so
        // they are emptied first.
        messages.clear();
        // The names are completed before a pointer to one is taken. A short string holds its text
        // inside itself, so growing the vector later would move the text away from under the
        // pointers.
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; ++i)
            names.push_back(string_printf(".s%u", i));
        std::vector<made_section> sections;
        for (const std::string& name : names)
            sections.push_back({name.c_str(), ruk_section::ALLOC, 0, 0});
        ruk_file_ptr file = new_object("many.o", sections);
        ASSERT_TRUE(file);
        // Closing does the writing and takes the file in either case. The outcome and the error
        // are therefore looked at before other library calls are made.
        const bool written = ruk_close(std::move(file));
        if (count == 32766) {
            EXPECT_TRUE(written) << ruk_error_message();
            EXPECT_EQ(messages, "");
            ASSERT_EQ(std::system("llvm-readobj --file-headers many.o > dump"), 0);
            EXPECT_NE(read_file("dump").find("NumberOfSections: 32766"), std::string::npos) << read_file("dump");
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(ruk_get_error(), ruk_error_type::file_too_big);
            // The figure in the message is one above the number of sections that were made: 32768
            // for 32767.
            EXPECT_EQ(messages, "many.o: too many sections (32768)|");
        }
    }
}

// Relocations name symbols by their indices, so a file written without symbols keeps none of them, and its headers
// count none.
TEST_F(xcoff, an_object_without_symbols_is_written_without_relocations)
{
    const made_section sections[] = {
        {".text", ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE | ruk_section::HAS_CONTENTS, 0, 8},
        {".data", loaded_data | ruk_section::RELOC, 8, 8}};
    {
        ruk_file_ptr file = new_object("bare.o", sections);
        ASSERT_TRUE(file);
        ruk_section* text = section(file, ".text");
        ruk_section* data = section(file, ".data");
        const ruk_reloc_howto* pos = ruk_reloc_name_lookup(file.get(), "R_POS");
        // No symbol table is set on this file. The relocations refer to the symbols belonging to a
        // section and to the absolute section, so they are valid in memory and have no written
        // entry to point to.
        ASSERT_TRUE(pos && text->symbol);
        ruk_reloc_entry* first = file->memory.make<ruk_reloc_entry>(ruk_reloc_entry{text->symbol, 0, 0, pos});
        ruk_reloc_entry* second =
            file->memory.make<ruk_reloc_entry>(ruk_reloc_entry{ruk_absolute_section()->symbol, 4, 0, pos});
        ruk_set_reloc(data, {first, second});
        const byte words[8] = {0, 0, 0, 1, 0, 0, 0, 2};
        ASSERT_TRUE(ruk_set_section_contents(file.get(), data, words, 0));
        ASSERT_TRUE(ruk_close(std::move(file))) << ruk_error_message();
    }
    const std::string bytes = read_file("bare.o");
    const auto u16 = [&](size_t at) { return load_u16(reinterpret_cast<const byte*>(&bytes[at]), byte_order::big); };
    const auto u32 = [&](size_t at) { return load_u32(reinterpret_cast<const byte*>(&bytes[at]), byte_order::big); };
    // The file header takes 20 bytes, the short auxiliary header 28 and the header of ".text" 40,
    // so that of ".data" starts at 88.
    constexpr size_t data_header = 20 + 28 + 40;
    EXPECT_EQ(u32(8), 0u);  // symbol-table position
    EXPECT_EQ(u32(12), 0u); // entries
    // The three low bits are the COFF marks for stripped local symbols (8), line numbers (4) and
    // relocations (1). They must agree with the zero counts around them.
    EXPECT_EQ(u16(18), 0x0200 | 0x0008 | 0x0004 | 0x0001);
    EXPECT_EQ(u32(data_header + 24), 0u); // relocation position
    EXPECT_EQ(u16(data_header + 32), 0u); // relocation count
    // The contents are all there is behind the headers.
    EXPECT_EQ(bytes.size(), 20 + 28 + 2 * 40 + 16u);
    // The size adds up to 20 + 28 + 80 + 16 = 144 bytes. Eight of the 16 belong to ".text", which
    // keeps its room although no contents were stored for it, and ".data" makes up the end.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\0\0\0\1\0\0\0\2", 8));

    ASSERT_EQ(std::system("llvm-readobj --sections --relocs bare.o > dump"), 0);
    const std::string dump = read_file("dump");
    EXPECT_EQ(dump.find("R_POS"), std::string::npos) << dump;
    EXPECT_NE(dump.find("NumberOfRelocations: 0"), std::string::npos) << dump;
}

// The auxiliary header's data start is that of ".data", or the address of a ".bss" that holds something below it.
TEST_F(xcoff, the_data_start_is_the_lower_of_data_and_a_bss_below_it)
{
    // An empty data stands for an object that has no ".data" at all, which is different from one
    // at address 0.
    struct case_row {
        std::optional<ruk_vma> data;
        ruk_vma bss;
        uint32_t bss_size;
        ruk_vma expected;
    };
    // In the third row ".bss" lies lower but is empty, so it does not count. In the last there is
    // no ".data", and the field remains 0 although ".bss" starts at 0x3000.
    for (const case_row row : {case_row{0x2000, 0x1000, 4, 0x1000}, case_row{0x1000, 0x2000, 4, 0x1000},
                               case_row{0x2000, 0x1000, 0, 0x2000}, case_row{std::nullopt, 0x3000, 4, 0}}) {
        SCOPED_TRACE(string_printf("data %s bss %x+%x", row.data ? string_printf("%x", *row.data) : "none", row.bss,
                                   row.bss_size));
        std::vector<made_section> sections{{".bss", ruk_section::ALLOC, row.bss, row.bss_size}};
        if (row.data)
            sections.push_back({".data", loaded_data, *row.data, 8});
        ruk_file_ptr file = new_object("aux.o", sections);
        ASSERT_TRUE(file);
        ASSERT_TRUE(ruk_close(std::move(file))) << ruk_error_message();
        const std::string bytes = read_file("aux.o");
        ASSERT_GE(bytes.size(), 20 + 28u);
        EXPECT_EQ(load_u16(reinterpret_cast<const byte*>(&bytes[16]), byte_order::big), 28u);
        // The data start is the last word of the 28-byte auxiliary header, which itself begins
        // after the 20 bytes of the file header.
        EXPECT_EQ(load_u32(reinterpret_cast<const byte*>(&bytes[20 + 24]), byte_order::big), row.expected);
    }
}

// More relocations than a section header can count go to an overflow header, which the reader folds back.
TEST_F(xcoff, relocation_count_overflow)
{
    constexpr uint32_t count = 70000;
    {
        ruk_file_ptr file = ruk_openw("many.o", "aixcoff-rs6000");
        ASSERT_TRUE(file && ruk_set_format(file.get(), ruk_format::object));
        ASSERT_TRUE(ruk_set_arch_mach(file.get(), ruk_architecture::rs6000, ruk_mach_rs6k));
        ruk_section* data = ruk_make_section_with_flags(
            file.get(), ".data", ruk_section::ALLOC | ruk_section::LOAD | ruk_section::DATA | ruk_section::HAS_CONTENTS);
        ASSERT_TRUE(data && ruk_set_section_size(file.get(), data, 4 * count));
        ruk_symbol* word = ruk_make_empty_symbol(file.get());
        word->name = "word";
        word->section = data;
        word->flags = SYM_GLOBAL;
        ASSERT_TRUE(ruk_set_symtab(file.get(), {word}));
        const ruk_reloc_howto* pos = ruk_reloc_name_lookup(file.get(), "R_POS");
        // The entries are allocated as one array, so their addresses stay fixed while pointers to
        // them are collected.
        std::span<ruk_reloc_entry> entries = file->memory.make_array<ruk_reloc_entry>(count);
        std::vector<ruk_reloc_entry*> pointers;
        for (uint32_t i = 0; i < count; ++i) {
            entries[i] = {word, 4 * i, 0, pos};
            pointers.push_back(&entries[i]);
        }
        ruk_set_reloc(data, std::move(pointers));
        const std::vector<byte> zeros(4 * count);
        ASSERT_TRUE(ruk_set_section_contents(file.get(), data, zeros, 0));
        ASSERT_TRUE(ruk_close(std::move(file))) << ruk_error_message();
    }
    ASSERT_EQ(std::system("llvm-readobj --file-headers --sections many.o > dump"), 0);
    const std::string dump = read_file("dump");
    // One of the two is ".data" and the other is the overflow header, which is counted like a
    // section in the file. The layout check below shows that the reader does not present it as
    // one.
    EXPECT_NE(dump.find("NumberOfSections: 2"), std::string::npos) << dump;
    EXPECT_NE(dump.find("STYP_OVRFLO"), std::string::npos) << dump;
    EXPECT_NE(dump.find("NumberOfRelocations: 70000"), std::string::npos) << dump;

    ruk_file_ptr file = open("many.o");
    ASSERT_TRUE(file) << ruk_error_message();
    // 70000 words of four bytes are 280000 bytes, or 0x445c0.
    EXPECT_EQ(layout(file), ".data@0+445c0");
    EXPECT_EQ(section(file, ".data")->reloc_count, count);
    const auto table = ruk_canonicalize_symtab(file.get());
    ASSERT_TRUE(table);
    const auto relocs = ruk_canonicalize_reloc(file.get(), section(file, ".data"), *table);
    ASSERT_TRUE(relocs) << ruk_error_message();
    EXPECT_EQ(relocs->size(), count);
    EXPECT_EQ(relocs->back().address, 4 * (count - 1));
}

// A header asked to hold more than 16 bits of count: too many line numbers are cut with a warning, too many
// relocations fail the write.
TEST_F(xcoff, section_header_counts_that_do_not_fit)
{
    // The header writer is called directly with a buffer, so no section has to exist. The file
    // supplies the name that appears in the messages.
    ruk_file_ptr file = ruk_openw("counts.o", "aixcoff-rs6000");
    ASSERT_TRUE(file);
    coff_section_header header{.reloc_count = 3, .line_count = 70000};
    std::ranges::copy(std::string_view(".text"), header.name.begin());
    std::array<byte, 40> bytes{};
    // The return value is the number of bytes produced, 40 for a section header, and 0 means
    // failure. The line count 70000 is 0x11170, and the stored field is limited to 0xffff, not
    // reduced to its low 16 bits.
    EXPECT_EQ(xcoff_backend.write_section_header(file.get(), header, bytes), 40u);
    EXPECT_EQ(load_u16(&bytes[32], byte_order::big), 3u);
    EXPECT_EQ(load_u16(&bytes[34], byte_order::big), 0xffffu);
    EXPECT_EQ(messages, "counts.o: warning: .text: line number overflow: 0x11170 > 0xffff|");
    messages.clear();
    header.reloc_count = 0x10000;
    EXPECT_EQ(xcoff_backend.write_section_header(file.get(), header, bytes), 0u);
    EXPECT_EQ(ruk_get_error(), ruk_error_type::file_truncated);
    // The line count is still too large, so its warning appears again before the relocation error.
    // The two differ in effect: the warning alone let the first call succeed.
    EXPECT_EQ(messages, "counts.o: warning: .text: line number overflow: 0x11170 > 0xffff|"
                        "counts.o: .text: reloc overflow: 0x10000 > 0xffff|");
}

} // namespace
} // namespace kiv

namespace kiv {
namespace {

TEST_F(xcoff, nearest_line_from_dwarf_under_xcoff_names)
{
    write_file("lines.c", "int twice(int n)\n{\n    return 2 * n;\n}\n\nint thrice(int n)\n{\n    return 3 * n;\n}\n");
    ASSERT_EQ(std::system("clang --target=powerpc-ibm-aix -fintegrated-as -gdwarf-4 -c lines.c -o lines.o"), 0);
    ruk_file_ptr file = open("lines.o");
    ASSERT_TRUE(file);
    // XCOFF has its own short names for the DWARF sections. Checking that they exist first
    // separates a compiler that wrote no debug information from a reader that did not find it.
    ASSERT_TRUE(section(file, ".dwinfo") && section(file, ".dwline"));
    const auto table = ruk_canonicalize_symtab(file.get());
    ASSERT_TRUE(table);
    const ruk_symbol* thrice = nullptr;
    for (const ruk_symbol* symbol : *table)
        if (std::string_view(symbol->name) == ".thrice")
            thrice = symbol;
    ASSERT_TRUE(thrice);
    // The address is an offset into ".text". Adding 8 moves two instructions past the start of the
    // function, so the search has to find the line for an address inside it, not just match the
    // symbol's own value.
    const ruk_line_result found = ruk_find_nearest_line(file.get(), section(file, ".text"), *table, thrice->value + 8);
    ASSERT_TRUE(found) << ruk_error_message() << messages;
    // The directory part depends on where the test runs and is cut off. Without a slash, rfind
    // gives npos, and adding 1 wraps to 0, which keeps the whole name.
    EXPECT_EQ(found->file_name.substr(found->file_name.rfind('/') + 1), "lines.c");
    // The name is the one from the debug information, so it lacks the leading dot of the code
    // symbol ".thrice".
    EXPECT_EQ(found->function_name, "thrice");
    EXPECT_GE(found->line, 6u);
    EXPECT_LE(found->line, 8u);
}

} // namespace
} // namespace kiv
