/*
 * Exercises the ELF linker piece by piece: symbols are merged into a link's hash table, dynamic
 * symbols and sections are recorded and sized, unused sections are collected, and relocations are
 * applied. Most tests build small objects from YAML text, load them into the fixture's link and
 * look at the resulting entries, while others fill in entries by hand to reach one function alone.
 * The link, its hash table and the output file are shared state within a test, so the order in
 * which files are loaded matters. A few tests run clang and ld.lld to get real shared libraries,
 * and one compares the output of the link driver with that of ld.lld.
 */
#include "ruk/fixture.h"

#include <algorithm>
#include <map>
#include <regex>

#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/output.h"
#include "ruk/elf/strtab.h"
#include "ruk/link/generic.h"
#include "ruk/link/link_info.h"
#include "ruk/link/version.h"
#include "ruk/section.h"

namespace kiv {
namespace {

// The fixture is its own set of link callbacks, so what the linker reports lands in a member that
// the tests can read. Every test gets a fresh output file, table and link.
class elf_link : public ruk_test, protected ruk_link_callbacks {
protected:
    // The base has to be set up first, since the files are made in the surroundings that it
    // prepares. A fatal failure in here keeps the test body from running, so the bodies use these
    // members without checking them.
    void SetUp() override
    {
        ruk_test::SetUp();
        output = ruk_openw("out", "elf32-amiga");
        ASSERT_TRUE(ruk_set_format(output.get(), ruk_format::object));
        // The table comes from the output's own vector, which makes it an ELF table with ELF
        // entries. The casts in entry() and in the tests rely on that.
        table = output->target->link.link_hash_table_create(output.get());
        link = {.link_callbacks = this, .link_hash = table.get(), .output_file = output.get()};
        // An ordinary program is the starting point. Tests that need a shared object or a
        // position-independent program switch the flags themselves, and some switch them midway.
        link.make_executable = true;
    }

    // Each object is built under the same name, made.elf, and renamed at once, so that the next
    // one does not overwrite a file that is still in use. The new name is also the one that
    // appears in messages.
    ruk_file_ptr object(const char* name, std::string_view body)
    {
        make_elf(body);
        std::rename("made.elf", name);
        return open(name);
    }

    // Only finds, and gives null for a name that was never entered. The last argument follows
    // indirect entries, so a name that stands for another leads to the real entry.
    ruk_elf_link_hash_entry* entry(std::string_view name)
    {
        return static_cast<ruk_elf_link_hash_entry*>(ruk_link_hash_lookup(*table, name, ruk_hash_mode::find, true));
    }

    void report_message(std::string_view message, bool) override { reported += message; }

    // Members are destroyed in reverse order: the link goes before the table that it points to,
    // and the table before the output file that it was made for.
    ruk_file_ptr output;
    ruk_link_hash_table_ptr table;
    ruk_link_info link;
    std::string reported;
};

// The definition in a.o is thread-local, while b.o refers to x without a type. Loading a.o alone
// is fine; the clash is found when b.o is merged, which fails the whole call and names both files.
TEST_F(elf_link, thread_local_and_ordinary_symbols_do_not_mix)
{
    const ruk_file_ptr a = object("a.o", "Sections: [{Name: .tdata, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE, "
                                         "SHF_TLS], Size: 4}]\n"
                                         "Symbols: [{Name: x, Type: STT_TLS, Section: .tdata, Binding: STB_GLOBAL}]");
    const ruk_file_ptr b = object("b.o", "Symbols: [{Name: x, Binding: STB_GLOBAL}]");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(ruk_elf_link_add_symbols(a.get(), link));
    EXPECT_FALSE(ruk_elf_link_add_symbols(b.get(), link));
    EXPECT_EQ(ruk_get_error(), ruk_error_type::bad_value);
    EXPECT_EQ(messages, "x: TLS definition in a.o section .tdata mismatches non-TLS reference in b.o|");
}

TEST_F(elf_link, relocations_are_processed_together_only_for_compatible_vectors)
{
    const ruk_target* amiga = ruk_lookup_target_name("elf32-amiga");
    const ruk_target* sysv = ruk_lookup_target_name("elf32-powerpc");
    const ruk_target* generic = ruk_lookup_target_name("elf32-big");
    ASSERT_TRUE(amiga && sysv && generic);
    // The copy differs from the real back end only in its hook. The vector below keeps a pointer
    // to it, so it has to live as long as that vector is used.
    ruk_elf_backend lenient_backend = *amiga->backend_data;
    lenient_backend.link.relocs_compatible = ruk_elf_relocs_compatible;
    ruk_target lenient = *sysv;
    lenient.backend_data = &lenient_backend;

    EXPECT_TRUE(amiga->backend_data->link.relocs_compatible(amiga, amiga));
    // The back end's own hook accepts nothing but the very same vector. The general function asks
    // for the same processor and for both back ends to have the same hook, which is why replacing
    // the hook in one of them is enough to separate them.
    EXPECT_FALSE(amiga->backend_data->link.relocs_compatible(sysv, amiga)) << "each vector is strict by default";
    EXPECT_TRUE(ruk_elf_relocs_compatible(amiga, amiga));
    EXPECT_TRUE(ruk_elf_relocs_compatible(sysv, amiga)) << "one processor, one hook";
    EXPECT_FALSE(ruk_elf_relocs_compatible(generic, amiga)) << "another processor";
    EXPECT_FALSE(ruk_elf_relocs_compatible(&lenient, amiga)) << "the two back ends judge differently";
    EXPECT_TRUE(ruk_elf_relocs_compatible(&lenient, &lenient));

    // A file of another vector takes no part in the checks of symbol merging, nor are its relocations scanned.
    const ruk_file_ptr a = object("a.o", "Sections: [{Name: .tdata, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE, "
                                         "SHF_TLS], Size: 4}]\n"
                                         "Symbols: [{Name: x, Type: STT_TLS, Section: .tdata, Binding: STB_GLOBAL}]");
    // The GOT relocation is there to leave a trace: if b's relocations were scanned, the entry of
    // x would count a GOT use. The reference would also clash with the thread-local definition, as
    // in the test before, if b took part in that check.
    make_elf("Sections: [{Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Size: 4},"
             " {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations: ["
             "{Offset: 0, Symbol: x, Type: R_PPC_GOT16}]}]\n"
             "Symbols: [{Name: x, Binding: STB_GLOBAL}]");
    // The vector is named here because the file has to be taken as one of another vector than the
    // output's, though both are for PowerPC.
    const ruk_file_ptr b = open("made.elf", "elf32-powerpc");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(ruk_elf_link_add_symbols(a.get(), link));
    EXPECT_TRUE(ruk_elf_link_add_symbols(b.get(), link)) << messages;
    EXPECT_EQ(messages, "");
    EXPECT_EQ(entry("x")->got, 0) << "no GOT entry was counted";
}

// Both files define f weakly, and the first one stays. The second file's table of entries must be
// filled all the same, because its relocations find their symbols by index through that table; an
// empty place there would lose f for b.o.
TEST_F(elf_link, a_skipped_weak_definition_still_names_its_entry)
{
    // The value differs between the two files, 0 and 4, so that the definitions are not the same
    // place under one name.
    const auto body = [](int value) {
        return string_printf("Sections: [{Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Size: 8}]\n"
                             "Symbols: [{Name: f, Type: STT_FUNC, Section: .text, Binding: STB_WEAK, Value: %d}]",
                             value);
    };
    const ruk_file_ptr a = object("a.o", body(0));
    const ruk_file_ptr b = object("b.o", body(4));
    ASSERT_TRUE(ruk_elf_link_add_symbols(a.get(), link) && ruk_elf_link_add_symbols(b.get(), link));
    EXPECT_EQ(entry("f")->section, section(a, ".text"));
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    ASSERT_EQ(elf.of(b.get()).symbol_hashes.size(), 1u);
    EXPECT_EQ(elf.of(b.get()).symbol_hashes[0], entry("f"));
}

// The expressions are in prefix form, with colons between the parts: "#" starts a hexadecimal
// number, "." is the current place, and "S" or "s" gives the length of a section or symbol name
// before the name itself. So "+:#10:#20" is 0x10 + 0x20 = 0x30, and "S5:.data" takes five letters.
TEST_F(elf_link, complex_relocation_expressions)
{
    const struct {
        const char* text;
        // Signedness changes the outcome of comparisons and right shifts. 0xffffffff is the
        // largest number when unsigned and -1 when signed, so "less than 0" turns from 0 to 1, and
        // 0x80000000 shifted by 4 keeps its sign as 0xf8000000.
        bool is_signed;
        // An empty value means that the evaluation has to fail: on division by zero, on a name
        // shorter than its stated length, on an unknown operator and on an undefined symbol.
        std::optional<ruk_vma> value;
    } cases[] = {
        {"+:#10:#20", false, 0x30},
        {"0-:#1", false, 0xffffffff},
        {"<:#ffffffff:#0", false, 0},
        {"<:#ffffffff:#0", true, 1},
        {">>:#80000000:#4", true, 0xf8000000},
        {">>:#80000000:#4", false, 0x08000000},
        {"%:#7:#3", false, 1},
        {"-:.:S5:.data", false, 0x100 - 0x2000},
        {"S9:.data.end", false, 0x2010},
        {"/:#1:#0", false, std::nullopt},
        {"S9:.da", false, std::nullopt},
        {"?#1", false, std::nullopt},
        {"s3:abc", false, std::nullopt},
    };
    // The section runs from 0x2000 to 0x2010, which gives ".data" and ".data.end" their values.
    // The address and the size have to be set before the loop, as the names are resolved during
    // evaluation.
    ruk_section* data = ruk_make_section(output.get(), ".data");
    ruk_set_section_vma(data, 0x2000);
    data->size = 0x10;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        // The context supplies what the expression cannot know. Its symbol lookup always fails, so
        // the "s3:abc" case has to end in an error and not in a value of 0.
        const ruk_elf_complex_context context{
            .section = [&](std::string_view name, ruk_vma& value) {
                return ruk_elf_resolve_section(name, output.get(), value);
            },
            .symbol = [](std::string_view, ruk_vma&) { return false; },
            .dot = 0x100,
            .is_signed = each.is_signed,
        };
        std::string_view text = each.text;
        ruk_vma value = 0;
        const bool done = ruk_elf_eval_symbol(value, text, context);
        // The value counts only if the evaluation succeeded; after a failure it is left out of the
        // comparison.
        EXPECT_EQ(done ? std::optional(value) : std::nullopt, each.value);
    }
    EXPECT_NE(messages.find("unknown operator '?' in complex symbol"), std::string::npos);
    EXPECT_NE(messages.find("undefined symbol reference in complex symbol: abc"), std::string::npos);
}

// The addend of a relocation against a complex symbol says where its field lies and how the word is read.
TEST_F(elf_link, complex_relocations_fill_the_field_that_their_addend_describes)
{
    // The place of a bit field: where it starts, its length in bits, the size in bytes of the word
    // that holds it, and the size of the chunks in which that word is read. With lsb0 the start is
    // counted from the lowest bit, otherwise from the highest.
    struct field {
        unsigned start, length, word, chunk;
        bool lsb0 = false, is_signed = false, truncate = false;
    };
    // Packs the parts at the bit positions that the linker unpacks. For {16, 16, 4, 4} that is
    // 0x10 | 0x400 | 0x100000 | 0x1000000 = 0x1100410.
    const auto addend = [](const field& f) {
        return int32_t(f.start | f.length << 6 | f.word << 18 | f.chunk << 22 | f.lsb0 << 27 | f.is_signed << 28 |
                       f.truncate << 29);
    };
    // An overflow is reported but the low bits are still written: 0x1ff in 8 bits leaves 0xff. A
    // field that makes no sense is "dangerous" and a word beyond the section is out of range, and
    // both leave the bytes alone. Among the senseless ones are a word of 3 bytes, a length of 0,
    // and a start of 30 with 8 bits, which would end at 38 of 32.
    const struct {
        field where;
        // Signed fields judge the same low byte differently: 0xffffff80 is -128 and fits in 8
        // bits, while 0x80 is 128 and does not.
        ruk_vma value;
        uint32_t offset;
        ruk_reloc_status status;
        // In binary 0xaa is 10101010, so stray writes beside the field would show. Setting the top
        // six bits gives 11111110, the 0xfe of the third case.
        uint32_t word; // the four bytes of the section afterwards, which were 0xaaaaaaaa
    } cases[] = {
        {{16, 16, 4, 4}, 0x1234, 0, ruk_reloc_status::ok, 0xaaaa1234},
        {{15, 8, 4, 2, true}, 0x5a, 0, ruk_reloc_status::ok, 0xaaaa5aaa},
        {{0, 6, 4, 1}, 0x3f, 0, ruk_reloc_status::ok, 0xfeaaaaaa},
        {{4, 8, 2, 1}, 0x1ff, 0, ruk_reloc_status::overflow, 0xaffaaaaa},
        {{4, 8, 2, 1, false, false, true}, 0x1ff, 0, ruk_reloc_status::ok, 0xaffaaaaa},
        {{24, 8, 4, 4, false, true}, 0xffffff80, 0, ruk_reloc_status::ok, 0xaaaaaa80},
        {{24, 8, 4, 4, false, true}, 0x80, 0, ruk_reloc_status::overflow, 0xaaaaaa80},
        {{0, 8, 1, 1}, 0x12, 3, ruk_reloc_status::ok, 0xaaaaaa12},
        {{0, 8, 3, 3}, 0x12, 0, ruk_reloc_status::dangerous, 0xaaaaaaaa},
        {{0, 8, 8, 4}, 0x12, 0, ruk_reloc_status::dangerous, 0xaaaaaaaa},
        {{0, 0, 4, 4}, 0x12, 0, ruk_reloc_status::dangerous, 0xaaaaaaaa},
        {{30, 8, 4, 4}, 0x12, 0, ruk_reloc_status::dangerous, 0xaaaaaaaa},
        {{3, 8, 4, 4, true}, 0x12, 0, ruk_reloc_status::dangerous, 0xaaaaaaaa},
        {{16, 16, 4, 4}, 0x12, 2, ruk_reloc_status::out_of_range, 0xaaaaaaaa},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << "start " << each.where.start << ", length " << each.where.length
                                        << ", word " << each.where.word << ", chunk " << each.where.chunk);
        // The bytes are made anew for each case, since even a relocation that overflows changes
        // them.
        std::vector<byte> contents(4, 0xaa);
        ruk_elf_rela relocation;
        relocation.r_offset = each.offset;
        relocation.r_addend = addend(each.where);
        EXPECT_EQ(ruk_elf_perform_complex_relocation(output.get(), nullptr, contents, relocation, each.value),
                  each.status);
        EXPECT_EQ(load_u32(contents.data(), byte_order::big), each.word);
    }
}

// An assignment such as "to = from" has to carry the type over, or a copy of a thread-local symbol
// would be treated as ordinary data. The type that the target had before is overwritten, and the
// processor's own flags go along with it.
TEST_F(elf_link, an_assigned_symbol_takes_the_type_of_the_one_it_copies)
{
    auto* from = static_cast<ruk_elf_link_hash_entry*>(
        ruk_link_hash_lookup(*table, "from", ruk_hash_mode::create_copy, false));
    auto* to =
        static_cast<ruk_elf_link_hash_entry*>(ruk_link_hash_lookup(*table, "to", ruk_hash_mode::create_copy, false));
    // The two entries start with different types and flags, so that the equality checked below can
    // come only from the copy.
    from->sym_type = STT_TLS;
    from->target_flags = 3;
    to->sym_type = STT_OBJECT;
    output->target->link.copy_link_hash_symbol_type(*to, *from);
    EXPECT_EQ(to->sym_type, STT_TLS);
    EXPECT_EQ(to->target_flags, 3);
}

// Without optimizing, the count is picked from a list of sizes: 40 symbols get 37 buckets. No
// symbols still give 1, or 2 when the third argument is set, because a lookup divides by the
// bucket count.
TEST_F(elf_link, bucket_counts)
{
    const std::vector<uint32_t> none;
    const std::vector<uint32_t> forty(40, 7);
    EXPECT_EQ(ruk_elf_choose_bucket_count(link, none, false, 1), 1u);
    EXPECT_EQ(ruk_elf_choose_bucket_count(link, none, true, 1), 2u);
    EXPECT_EQ(ruk_elf_choose_bucket_count(link, forty, false, 41), 37u);
    // Optimizing tries out sizes against the hash codes, and with no codes there is nothing to
    // try. The lower limits have to hold on this path too.
    link.optimize_hash = true;
    EXPECT_EQ(ruk_elf_choose_bucket_count(link, none, false, 1), 1u) << "a table needs at least one bucket";
    EXPECT_EQ(ruk_elf_choose_bucket_count(link, none, true, 1), 2u);
}

// The values are compared and not subtracted. In 32 bits 0x10 - 0x90000000 is 0x70000010, which
// looks positive and would put the low symbol after the high one. With the middle value in
// between, the three would then form a circle, and a sort by such an order has no defined result.
TEST_F(elf_link, defined_symbols_sort_in_one_order)
{
    ruk_elf_link_hash_entry low, high, middle;
    low.value = 0x10;
    high.value = 0x90000000; // more than 2^31 above the low one
    middle.value = 0x50000000;
    EXPECT_EQ(ruk_elf_compare_defined_symbols(low, high), -1);
    EXPECT_EQ(ruk_elf_compare_defined_symbols(high, low), 1);
    EXPECT_EQ(ruk_elf_compare_defined_symbols(middle, high), -1);
    EXPECT_EQ(ruk_elf_compare_defined_symbols(low, middle), -1);
    EXPECT_EQ(ruk_elf_compare_defined_symbols(low, low), 0);
}

TEST_F(elf_link, a_symbol_buffer_groups_symbols_by_section_reserved_indices_first)
{
    // The name doubles as the symbol's number, and the other two fields are derived from it. That
    // way the loop below can tell that a symbol's fields stayed together when it was moved into
    // its group.
    const auto sym = [](uint32_t name, uint32_t index) {
        return ruk_elf_sym{.st_name = name, .st_info = uint8_t(name), .st_other = uint8_t(name + 1), .st_shndx = index};
    };
    const std::vector<ruk_elf_sym> symbols = {sym(0, SHN_UNDEF), sym(10, 3),          sym(11, 1), sym(12, SHN_ABS),
                                              sym(13, 3),        sym(14, SHN_COMMON), sym(15, 1), sym(16, 2),
                                              sym(17, SHN_UNDEF)};
    const std::unique_ptr<ruk_elf_symbuf> buffer = ruk_elf_create_symbuf(symbols);
    ASSERT_TRUE(buffer);
    // Five groups and the header in front of them make six heads.
    ASSERT_EQ(buffer->heads.size(), 6u);
    EXPECT_EQ(buffer->heads[0].count, 5u) << "the header counts the groups";
    std::string groups;
    for (const ruk_elf_symbuf_head& head : buffer->groups()) {
        string_appendf(groups, "%x:", head.section_index);
        for (const ruk_elf_symbuf_symbol& symbol : buffer->of(head)) {
            EXPECT_EQ(symbol.info, uint8_t(symbol.name));
            EXPECT_EQ(symbol.other, uint8_t(symbol.name + 1));
            string_appendf(groups, "%u,", symbol.name);
        }
        groups += ' ';
    }
    // The reserved indices are widened to 32 bits with their upper bits set and come first. The
    // real sections follow in rising order, and within a group the symbols keep the order of the
    // input: 10 before 13.
    EXPECT_EQ(groups, "fffffff1:12, fffffff2:14, 1:11,15, 2:16, 3:10,13, ");
    EXPECT_EQ(buffer->symbols.size(), 7u) << "undefined symbols are left out";
    // No symbols still give a buffer with its header, so callers can read the count without a
    // special case.
    EXPECT_EQ(ruk_elf_create_symbuf({})->heads.size(), 1u);
}

// Two sections match if they define the same set of symbols by name, binding, type and visibility,
// in whatever order. Section indices may not enter into it, since they differ between files.
TEST_F(elf_link, link_once_sections_match_when_they_define_the_same_symbols)
{
    // Each file has symbols in two reserved sections, which sort in front of the real ones.
    const auto body = [](std::string_view extra_section, std::string_view text_symbols) {
        return string_printf("Sections:\n%s"
                             "  - {Name: .text.f, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Size: 8}\n"
                             "  - {Name: .empty, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Size: 4}\n"
                             "  - {Name: .note.f, Type: SHT_NOTE, Size: 4}\n"
                             "Symbols:\n"
                             "  - {Name: n, Section: .note.f, Binding: STB_GLOBAL}\n"
                             "  - {Name: x, Index: SHN_ABS, Binding: STB_GLOBAL}\n"
                             "  - {Name: c, Index: SHN_COMMON, Binding: STB_GLOBAL, Size: 4}\n%s",
                             std::string(extra_section).c_str(), std::string(text_symbols).c_str());
    };
    const std::string f_and_g = "  - {Name: f, Section: .text.f, Binding: STB_GLOBAL, Type: STT_FUNC}\n"
                                "  - {Name: g, Section: .text.f, Binding: STB_GLOBAL}\n";
    const ruk_file_ptr a = object("a.o", body("", f_and_g));
    ASSERT_TRUE(a);
    // Apart from the first, each case changes a single thing: a binding, a visibility, a name, or
    // the number of symbols in either direction.
    const struct {
        const char* what;
        std::string symbols;
        bool same;
    } cases[] = {
        {"the same, in another order", "  - {Name: g, Section: .text.f, Binding: STB_GLOBAL}\n"
                                       "  - {Name: f, Section: .text.f, Binding: STB_GLOBAL, Type: STT_FUNC}\n",
         true},
        {"one weak", "  - {Name: f, Section: .text.f, Binding: STB_GLOBAL, Type: STT_FUNC}\n"
                     "  - {Name: g, Section: .text.f, Binding: STB_WEAK}\n",
         false},
        {"one hidden", "  - {Name: f, Section: .text.f, Binding: STB_GLOBAL, Type: STT_FUNC, Other: [STV_HIDDEN]}\n"
                       "  - {Name: g, Section: .text.f, Binding: STB_GLOBAL}\n",
         false},
        {"another name", "  - {Name: f, Section: .text.f, Binding: STB_GLOBAL, Type: STT_FUNC}\n"
                         "  - {Name: h, Section: .text.f, Binding: STB_GLOBAL}\n",
         false},
        {"one more", f_and_g + "  - {Name: h, Section: .text.f, Binding: STB_GLOBAL}\n", false},
        {"one fewer", "  - {Name: f, Section: .text.f, Binding: STB_GLOBAL, Type: STT_FUNC}\n", false},
    };
    // The round that does not save memory has to come first. It leaves a buffer with a.o that the
    // second round goes on using, and the check after the inner loop expects it to be there both
    // times.
    for (const bool save_memory : {false, true}) {
        for (const auto& each : cases) {
            link.save_memory = save_memory;
            // B's sections have other indices than A's.
            const ruk_file_ptr b = object(
                "b.o", body("  - {Name: .extra, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Size: 4}\n", each.symbols));
            ASSERT_TRUE(b);
            // The question is asked both ways round, because a test for "all of mine are in yours"
            // would let the cases with one symbol more or fewer pass in one direction.
            EXPECT_EQ(ruk_elf_match_symbols_in_sections(section(a, ".text.f"), section(b, ".text.f"), link), each.same)
                << each.what << (save_memory ? ", saving memory" : "");
            EXPECT_EQ(ruk_elf_match_symbols_in_sections(section(b, ".text.f"), section(a, ".text.f"), link), each.same)
                << each.what << (save_memory ? ", saving memory" : "") << ", the other way round";
            EXPECT_FALSE(ruk_elf_match_symbols_in_sections(section(a, ".empty"), section(b, ".empty"), link))
                << "sections without symbols never match";
            EXPECT_TRUE(ruk_elf_match_symbols_in_sections(section(a, ".note.f"), section(b, ".note.f"), link));
            EXPECT_FALSE(ruk_elf_match_symbols_in_sections(section(a, ".note.f"), section(b, ".text.f"), link))
                << "sections of different types never match";
            // B is opened anew in each round, so whether it has a buffer depends on this round's
            // setting alone.
            EXPECT_EQ(elf_data(b.get()).symbuf != nullptr, !save_memory) << "the buffer is kept with the file";
        }
        EXPECT_EQ(elf_data(a.get()).symbuf != nullptr, true) << "made in the first round, and kept since";
    }
}

// A reference that only collected code made leaves the dynamic symbols, and the rest are numbered without a gap.
TEST_F(elf_link, collection_leaves_no_gap_among_the_dynamic_symbols)
{
    // The used section refers to "kept" and the unused one to "gone". Nothing refers to
    // .text.unused, so it is the one to be collected.
    const ruk_file_ptr input = object(
        "a.o", "Sections:\n"
               "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4, Size: 4}\n"
               "  - {Name: .text.unused, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
               " Size: 4}\n"
               "  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations: ["
               "{Offset: 0, Symbol: kept, Type: R_PPC_ADDR32}]}\n"
               "  - {Name: .rela.text.unused, Type: SHT_RELA, Info: .text.unused, Link: .symtab, Relocations: ["
               "{Offset: 0, Symbol: gone, Type: R_PPC_ADDR32}]}\n"
               "Symbols: [{Name: _start, Section: .text, Binding: STB_GLOBAL}, {Name: gone, Binding: STB_GLOBAL},"
               " {Name: kept, Binding: STB_GLOBAL}]");
    ASSERT_TRUE(input && ruk_elf_link_add_symbols(input.get(), link));
    link.input_files = input.get();
    // The kept symbols are the roots. Marking starts from the section that defines _start and
    // follows its relocations from there.
    link.keep_symbols = {"_start"};
    // "gone" is recorded first and gets 1, "kept" gets 2, and 0 belongs to the null symbol.
    // Dropping "gone" therefore leaves a hole in front of "kept", which has to move down to 1.
    for (const char* name : {"gone", "kept"})
        ASSERT_TRUE(ruk_elf_link_record_dynamic_symbol(link, *entry(name)));
    ASSERT_EQ(entry("kept")->dynsym_index, 2);

    ASSERT_TRUE(ruk_elf_gc_sections(output.get(), link)) << ruk_error_message();
    EXPECT_TRUE(section(input, ".text")->gc_mark);
    EXPECT_TRUE(section(input, ".text.unused")->has(ruk_section::EXCLUDE));
    EXPECT_EQ(entry("gone")->dynsym_index, -1);
    EXPECT_EQ(entry("kept")->dynsym_index, 1);
    EXPECT_EQ(ruk_elf_hash_table(link)->dynsym_count, 2u) << "the null symbol and one other";
}

// A slot used through a parent's table is used in the child's table too, as a call through the
// parent may reach the child. The marks are combined before unused slots are thrown out.
TEST_F(elf_link, virtual_tables_inherit_the_slots_that_their_parents_use)
{
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    // One element stands in front of the slots, and one follows for each 4 bytes of the table: 16
    // bytes make 1 + 4 elements, 8 bytes make 1 + 2.
    std::vector<uint32_t> parent_slots = {0, 1, 0, 1, 1};
    std::vector<uint32_t> child_slots = {0, 0, 1};
    ruk_elf_vtable_info parent_info{.size = 16, .used = parent_slots};
    ruk_elf_vtable_info child_info{.size = 8, .used = child_slots};
    ruk_elf_vtable_info orphan_info{.size = 0};
    ruk_elf_link_hash_entry parent, child, orphan, bare;
    parent.vtable = &parent_info;
    child.vtable = &child_info;
    child_info.parent = &parent;
    orphan.vtable = &orphan_info;
    orphan_info.parent = &parent;
    ruk_elf_vtable_info bare_info{.size = 8, .used = child_slots};
    ruk_elf_link_hash_entry no_data_parent;
    bare.vtable = &bare_info;
    bare_info.parent = &no_data_parent;

    ASSERT_TRUE(ruk_elf_gc_propagate_vtable_entries_used(elf, child));
    // The slots are joined by "or": the child's 0, 1 and the parent's 1, 0, 1, 1 give 1, 1, 1, 1.
    // The leading element turns from 0 to 1 as well, which marks the table as settled.
    EXPECT_EQ(std::vector<uint32_t>(child_info.used.begin(), child_info.used.end()),
              (std::vector<uint32_t>{1, 1, 1, 1, 1})) << "grown to the parent's size";
    ASSERT_TRUE(ruk_elf_gc_propagate_vtable_entries_used(elf, orphan));
    // The two now share memory, so a change to the marks of one would be seen through the other.
    EXPECT_EQ(orphan_info.used.data(), parent_info.used.data()) << "a table without a bitmap shares its parent's";
    ASSERT_TRUE(ruk_elf_gc_propagate_vtable_entries_used(elf, bare));
    EXPECT_EQ(bare_info.used.size(), 3u) << "a parent without data adds nothing";
}

TEST_F(elf_link, dynamic_symbols_and_their_strings)
{
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    uint32_t sections = 0;
    // An empty table has no null symbol either. It is counted only once there is a symbol to put
    // after it.
    EXPECT_EQ(ruk_elf_link_renumber_dynsyms(output.get(), link, sections), 0u) << "no null symbol without symbols";

    auto* hidden = elf.lookup_entry("hidden", ruk_hash_mode::create, false);
    hidden->type = ruk_link_hash_type::defined;
    hidden->sym_other = STV_HIDDEN;
    // Recording a hidden definition succeeds without an index: nothing outside may see the symbol,
    // so it becomes local. Callers may not take true to mean that the symbol is now dynamic.
    EXPECT_TRUE(ruk_elf_link_record_dynamic_symbol(link, *hidden));
    EXPECT_TRUE(hidden->made_local);
    EXPECT_EQ(hidden->dynsym_index, -1);

    auto* wanted = elf.lookup_entry("hidden_ref", ruk_hash_mode::create, false);
    wanted->type = ruk_link_hash_type::undefined;
    wanted->sym_other = STV_HIDDEN;
    EXPECT_TRUE(ruk_elf_link_record_dynamic_symbol(link, *wanted));
    EXPECT_NE(wanted->dynsym_index, -1) << "a hidden reference is still recorded";

    auto* versioned = elf.lookup_entry("f@@V1", ruk_hash_mode::create, false);
    versioned->type = ruk_link_hash_type::defined;
    EXPECT_TRUE(ruk_elf_link_record_dynamic_symbol(link, *versioned));
    EXPECT_EQ(versioned->string, "f@@V1");
    // Adding a string that the table already holds gives its offset again. Had the whole "f@@V1"
    // been stored, "f" would get an offset of its own and the comparison would fail.
    const size_t bare = elf.dynamic_strings->add("f", false);
    EXPECT_EQ(versioned->dynstr_offset, bare) << "the dynamic string is the name without its version";
    // The null symbol, the hidden reference and f make three; the hidden definition is not among
    // them.
    EXPECT_EQ(ruk_elf_link_renumber_dynsyms(output.get(), link, sections), 3u);
}

// One "@" binds a symbol to a version that only those who name it can get, and "@@" marks the
// default version. Both point to the same node and differ only in hidden_version.
TEST_F(elf_link, regular_symbols_are_bound_to_the_versions_that_they_name)
{
    ruk_version_node v1{.name = "V1", .version_number = 1, .match = ruk_version_pattern_match};
    link.version_script = &v1;
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    // Makes an entry that looks like a regular definition which is already dynamic, as the choice
    // of a version expects.
    const auto defined = [&](const char* name) {
        auto* entry = elf.lookup_entry(name, ruk_hash_mode::create, false);
        entry->type = ruk_link_hash_type::defined;
        entry->regular_def = true;
        entry->dynsym_index = 5;
        return entry;
    };
    ruk_elf_link_hash_entry* hidden = defined("f@V1");
    ruk_elf_link_hash_entry* chosen = defined("g@@V1");
    ASSERT_TRUE(ruk_elf_link_assign_sym_version(link, *hidden) && ruk_elf_link_assign_sym_version(link, *chosen));
    EXPECT_EQ(hidden->version_node, &v1);
    EXPECT_TRUE(hidden->hidden_version);
    EXPECT_EQ(chosen->version_node, &v1);
    EXPECT_FALSE(chosen->hidden_version);

    // A version that the script does not have is an error in a shared object, which has to define
    // the versions it offers. In a program a node is made for it instead and numbered after the
    // last one, so V9 gets 2.
    ruk_elf_link_hash_entry* missing = defined("h@@V9");
    link.make_executable = false;
    link.make_shared = true;
    EXPECT_FALSE(ruk_elf_link_assign_sym_version(link, *missing));
    EXPECT_EQ(messages, "out: version node not found for symbol h@@V9|");
    link.make_executable = true;
    ASSERT_TRUE(ruk_elf_link_assign_sym_version(link, *missing));
    ASSERT_TRUE(v1.next);
    EXPECT_STREQ(v1.next->name, "V9");
    EXPECT_EQ(v1.next->version_number, 2u);
}

// The flags are settled before a version is chosen: an absolute definition of the program's own is a regular one,
// which the script's "local:" hides. The back end of the dynamic sections' owner has its say first.
TEST_F(elf_link, a_version_is_chosen_once_the_flags_are_settled)
{
    // The pattern matches every name and stands in the local list, so any symbol that counts as a
    // regular definition is hidden by it.
    ruk_version_pattern everything{.text = "*"};
    ruk_version_node v1{.name = "V1", .version_number = 1, .locals = {&everything}, .match = ruk_version_pattern_match};
    link.version_script = &v1;
    link.make_executable = false;
    link.make_shared = true;

    // The hooks have no captures, so the list has to be static. It is emptied here because it
    // would otherwise keep the names of an earlier run in the same process.
    static std::vector<std::string> seen;
    seen.clear();
    static ruk_elf_backend watching = *ruk_elf32_powerpc_vector.backend_data;
    watching.link.fixup_symbol = [](ruk_link_info&, ruk_elf_link_hash_entry& entry) {
        seen.emplace_back(entry.string);
        // Returning false has to stop the whole assignment, which the second symbol shows.
        return entry.string != "refused";
    };
    static ruk_target watched = ruk_elf32_powerpc_vector;
    watched.backend_data = &watching;
    make_elf("Sections: [{Name: .text, Type: SHT_PROGBITS, Size: 4}]");
    const ruk_file_ptr owner = open_made_as(watched, "owner.o");
    ASSERT_TRUE(owner);
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    // The hook is looked up through the owner of the dynamic sections and not through the output
    // file, so the altered vector has to be set here to be asked.
    elf.dynamic_owner = owner.get();

    // regular_def is deliberately left unset. Only settling the flags can set it, and without it
    // the script would not apply to the symbol.
    const auto absolute = [&](const char* name) {
        auto* entry = elf.lookup_entry(name, ruk_hash_mode::create, false);
        entry->type = ruk_link_hash_type::defined;
        entry->section = ruk_absolute_section();
        entry->from_non_elf = false;
        entry->dynsym_index = 4;
        return entry;
    };
    ruk_elf_link_hash_entry* own = absolute("own");
    ASSERT_TRUE(ruk_elf_link_assign_sym_version(link, *own));
    EXPECT_TRUE(own->regular_def);
    EXPECT_EQ(own->version_node, &v1);
    EXPECT_TRUE(own->made_local) << "hidden by the script";
    // The index was 4, so the symbol was taken out of the dynamic ones and not just never entered.
    EXPECT_EQ(own->dynsym_index, -1);

    EXPECT_FALSE(ruk_elf_link_assign_sym_version(link, *absolute("refused")));
    EXPECT_EQ(seen, (std::vector<std::string>{"own", "refused"}));
}

// Several inputs may ask for the same linker sections. Repeated calls succeed but have to leave
// one section of each name, or the sizes and symbols would be spread over two.
TEST_F(elf_link, dynamic_sections_are_made_once)
{
    const ruk_file_ptr input = object("a.o", "Sections: [{Name: .text, Type: SHT_PROGBITS, Size: 4}]");
    ASSERT_TRUE(input);
    ASSERT_TRUE(ruk_elf_create_got_section(input.get(), link));
    ASSERT_TRUE(ruk_elf_create_got_section(input.get(), link));
    EXPECT_EQ(ruk_get_next_section_by_name(ruk_get_linker_section(input.get(), ".got")), nullptr);
    EXPECT_EQ(entry("_GLOBAL_OFFSET_TABLE_")->section, ruk_get_linker_section(input.get(), ".got"));

    // The result is 0 if the library was not yet listed and 1 if it was. The first call also makes
    // the dynamic sections, so they can only be looked up after it.
    EXPECT_EQ(ruk_elf_add_dt_needed_tag(input.get(), link, "libc.so", true), 0);
    ASSERT_TRUE(ruk_get_linker_section(input.get(), ".dynamic"));
    EXPECT_TRUE(ruk_get_linker_section(input.get(), ".interp"));
    // One entry is a tag and a value of 4 bytes each.
    EXPECT_EQ(ruk_get_linker_section(input.get(), ".dynamic")->size, 8u);
    EXPECT_EQ(ruk_elf_add_dt_needed_tag(input.get(), link, "libc.so", true), 1) << "needed once";
    // With false as the last argument the call only asks: it tells that libm.so is not listed and
    // adds nothing, so the size stays 8.
    EXPECT_EQ(ruk_elf_add_dt_needed_tag(input.get(), link, "libm.so", false), 0);
    EXPECT_EQ(ruk_get_linker_section(input.get(), ".dynamic")->size, 8u);
    EXPECT_EQ(entry("_DYNAMIC")->section, ruk_get_linker_section(input.get(), ".dynamic"));
}

TEST_F(elf_link, symbol_flags_are_settled_before_sizing)
{
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    auto* weak = elf.lookup_entry("weak", ruk_hash_mode::create, false);
    weak->type = ruk_link_hash_type::weak_undefined;
    weak->from_non_elf = false;
    weak->sym_other = STV_HIDDEN;
    // The index is set as if the symbol had been entered earlier, so that the settling has to take
    // it back.
    weak->dynsym_index = 3;
    ASSERT_TRUE(ruk_elf_fix_symbol_flags(link, *weak));
    EXPECT_TRUE(weak->made_local) << "a weak reference that may not be exported is local";
    EXPECT_EQ(weak->dynsym_index, -1);

    auto* own = elf.lookup_entry("own", ruk_hash_mode::create, false);
    own->type = ruk_link_hash_type::defined;
    own->section = ruk_absolute_section();
    own->from_non_elf = false;
    // Any number but the initial one would do. It stands for a PLT use that was counted before it
    // was known that the program defines the symbol itself.
    own->plt = 7;
    ASSERT_TRUE(ruk_elf_link_adjust_dynamic_symbol(link, *own));
    EXPECT_TRUE(own->regular_def) << "an absolute definition that no library made is the program's";
    EXPECT_EQ(own->plt, elf.plt_init_offset) << "and needs no PLT entry";
    // The symbol left by the early way out, so the back end was not asked to adjust it.
    EXPECT_FALSE(own->adjusted);
}

TEST_F(elf_link, hash_sections_are_sized_for_the_dynamic_symbols)
{
    const ruk_file_ptr input = object("a.o", "Sections: [{Name: .text, Type: SHT_PROGBITS, Size: 4}]");
    ASSERT_TRUE(input);
    link.emit_bloom_hash = true;
    // The call is made for its side effect as well: it creates the dynamic sections whose sizes
    // are checked below.
    ASSERT_EQ(ruk_elf_add_dt_needed_tag(input.get(), link, "libc.so", true), 0);
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    ruk_section* text = section(input, ".text");
    text->output_section = text; // placed, as the link would have: symbols of unplaced sections are not hashed
    for (const char* name : {"alpha", "beta", "gamma@@V1"}) {
        auto* entry = elf.lookup_entry(name, ruk_hash_mode::create, false);
        entry->type = ruk_link_hash_type::defined;
        entry->section = text;
        ASSERT_TRUE(ruk_elf_link_record_dynamic_symbol(link, *entry));
    }
    ASSERT_TRUE(ruk_elf_size_dynsym_hash_dynstr(output.get(), link));
    const auto size_of = [&](const char* name) { return ruk_get_linker_section(input.get(), name)->size; };
    // An ELF32 symbol takes 16 bytes, and its version 2 bytes in a table that runs in parallel, so
    // both are counted for four symbols.
    EXPECT_EQ(size_of(".dynsym"), 4 * 16u) << "the null symbol and three";
    EXPECT_EQ(size_of(".gnu.version"), 4 * 2u);
    EXPECT_EQ(elf.hash_bucket_count, 3u);
    // The table has two words of header, then one word for each of the 3 buckets and for each of
    // the 4 symbols, the null symbol included: 36 bytes.
    EXPECT_EQ(size_of(".hash"), (2 + 3 + 4) * 4u);
    // The length is given because the text holds zero bytes. One leading zero, then 8 + 6 + 5 + 6
    // bytes make 26, and gamma is stored without its version.
    EXPECT_EQ(size_of(".dynstr"), std::string_view("\0libc.so\0alpha\0beta\0gamma\0", 26).size());
    // Three hashed symbols: 2^5 Bloom bits in one word, and the symbols numbered by their buckets from 1.
    EXPECT_EQ(size_of(".gnu.hash"), (4 + 3 + 3) * 4 + 32 / 8u);
    // Which symbol gets which number depends on its bucket, so the numbers are sorted before they
    // are compared. What matters is that 1 to 3 are each used once.
    std::vector<int32_t> numbers;
    for (const char* name : {"alpha", "beta", "gamma@@V1"})
        numbers.push_back(entry(name)->dynsym_index);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3}));
    const auto& dynamic = ruk_get_linker_section(input.get(), ".dynamic")->contents;
    ASSERT_GE(dynamic.size(), 8u);
    EXPECT_EQ(load_u32(&dynamic[0], byte_order::big), DT_NEEDED);
    // Offset 0 of the string table is the empty string, so the first name starts at 1.
    EXPECT_EQ(load_u32(&dynamic[4], byte_order::big), 1u) << "the offset of the library's name";
}

// A relocation section is given its size first and filled later. Each append writes at the next
// free place and has to refuse once the counted room is used up.
TEST_F(elf_link, dynamic_relocations_go_where_there_is_room)
{
    const ruk_file_ptr input = object("a.o", "Sections: [{Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], "
                                             "Size: 4}]");
    ASSERT_TRUE(input);
    ruk_section* relocs = ruk_elf_make_dynamic_reloc_section(link, section(input, ".data"), input.get(), 2, true);
    ASSERT_TRUE(relocs);
    EXPECT_STREQ(relocs->name, ".rela.data");
    EXPECT_EQ(relocs->flags, 0x10410bu);
    // Asking again finds the section that was made before, so relocations against one input
    // section collect in one place.
    EXPECT_EQ(ruk_elf_get_dynamic_reloc_section(link, input.get(), section(input, ".data"), true), relocs);

    // An entry with an addend takes 12 bytes, so there is room for exactly two, and the second
    // starts at 12.
    relocs->size = 2 * 12;
    ruk_elf_rela first;
    first.r_offset = 0x100;
    ruk_elf_rela second;
    second.r_offset = 0x200;
    EXPECT_TRUE(ruk_elf_append_rela(output.get(), relocs, first));
    EXPECT_TRUE(ruk_elf_append_rela(output.get(), relocs, second));
    EXPECT_EQ(load_u32(&relocs->contents[12], byte_order::big), 0x200u);
    // The refusal leaves the count and the contents as they were, so a wrong count in the sizing
    // shows as an error and not as a write past the end.
    EXPECT_FALSE(ruk_elf_append_rela(output.get(), relocs, second)) << "no room for a third";
    EXPECT_EQ(ruk_get_error(), ruk_error_type::bad_value);
    EXPECT_EQ(relocs->reloc_count, 2u);
    EXPECT_EQ(relocs->contents.size(), 24u);

    // The fourth argument makes the assignment a mere offer, which takes effect only if something
    // refers to the name. Without it the symbol is defined in any case.
    EXPECT_TRUE(ruk_elf_record_link_assignment(output.get(), link, "nowhere", true, false));
    EXPECT_EQ(entry("nowhere"), nullptr) << "providing what nothing wants makes nothing";
    ASSERT_TRUE(ruk_elf_record_link_assignment(output.get(), link, "assigned", false, false));
    EXPECT_TRUE(entry("assigned")->regular_def);
}

TEST_F(elf_link, a_shared_library_gives_its_versioned_symbols)
{
    write_file("lib.c", "int greet(void) { return 1; }\n");
    write_file("lib.map", "V1 { global: greet; };\n");
    ASSERT_EQ(std::system("clang --target=powerpc-unknown-eabi -fPIC -c lib.c -o lib.o && ld.lld -shared "
                          "--version-script=lib.map -soname libgreet.so lib.o -o lib.so"),
              0);
    const ruk_file_ptr caller = object("caller.o", "Symbols: [{Name: greet, Binding: STB_GLOBAL}]");
    const ruk_file_ptr library = open("lib.so");
    ASSERT_TRUE(caller && library);
    // The caller comes first, so that its reference is already waiting when the library brings the
    // definition. That is what makes the symbol dynamic and the library needed.
    ASSERT_TRUE(ruk_elf_link_add_symbols(caller.get(), link));
    ASSERT_TRUE(ruk_elf_link_add_symbols(library.get(), link)) << ruk_error_message();

    ruk_elf_link_hash_entry* versioned = entry("greet@@V1");
    ASSERT_TRUE(versioned);
    EXPECT_EQ(entry("greet"), versioned) << "the plain name stands for the default version";
    EXPECT_TRUE(versioned->shared_def);
    EXPECT_TRUE(versioned->regular_ref);
    ASSERT_TRUE(versioned->version_def);
    EXPECT_STREQ(versioned->version_def->vd_nodename, "V1");
    EXPECT_NE(versioned->dynsym_index, -1) << "a program's reference to a library's symbol is dynamic";

    // The dynamic sections belong to whichever input was chosen as their owner, so they are looked
    // up through the table and not in a given file.
    const ruk_section* dynamic = ruk_get_linker_section(ruk_elf_hash_table(link)->dynamic_owner, ".dynamic");
    ASSERT_TRUE(dynamic);
    ASSERT_EQ(dynamic->size, 8u);
    EXPECT_EQ(load_u32(dynamic->contents.data(), byte_order::big), DT_NEEDED);
    EXPECT_TRUE(ruk_elf_link_add_symbols(library.get(), link)) << "a library offered again adds nothing";
    // The second loading may not list the library twice: there is still the one entry of 8 bytes.
    EXPECT_EQ(dynamic->size, 8u);
}

// A regular object refers to the default version of a shared definition, and another defines the plain name with a
// restricted visibility, which takes the definition over.
class elf_link_restricted : public elf_link {
protected:
    // A failed assertion in here only leaves this function and not the test that called it. That
    // is why the tests check both entries again before they use them.
    void link_with(const char* visibility)
    {
        write_file("lib.c", "int greet(void) { return 1; }\n");
        write_file("lib.map", "V1 { global: greet; };\n");
        ASSERT_EQ(std::system("clang --target=powerpc-unknown-eabi -fPIC -c lib.c -o lib.o && ld.lld -shared "
                              "--version-script=lib.map -soname libgreet.so lib.o -o lib.so"),
                  0);
        caller = object("caller.o", "Symbols: [{Name: greet, Binding: STB_GLOBAL}]");
        library = open("lib.so");
        own = object("own.o", string_printf("Sections: [{Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, "
                                            "SHF_EXECINSTR], Size: 4}]\n"
                                            "Symbols: [{Name: greet, Type: STT_FUNC, Section: .text, Binding: "
                                            "STB_GLOBAL, Other: [%s]}]",
                                            visibility));
        ASSERT_TRUE(caller && library && own);
        // The order matters: the reference makes the name known, the library turns "greet" into
        // another name for "greet@@V1", and only then can the program's own definition take the
        // plain name over.
        for (const ruk_file_ptr* input : {&caller, &library, &own})
            ASSERT_TRUE(ruk_elf_link_add_symbols(input->get(), link)) << ruk_error_message();
        plain = own_entry("greet");
        versioned = own_entry("greet@@V1");
        ASSERT_TRUE(plain && versioned);
        EXPECT_EQ(plain->type, ruk_link_hash_type::defined);
        EXPECT_EQ(plain->section, section(own, ".text"));
    }

    // The entry of that very name, not what it stands for.
    ruk_elf_link_hash_entry* own_entry(std::string_view name)
    {
        // The last argument keeps an indirect entry from being followed. With true, both names
        // could lead to one entry and the tests could not tell which stands for which.
        return static_cast<ruk_elf_link_hash_entry*>(ruk_link_hash_lookup(*table, name, ruk_hash_mode::find, false));
    }

    ruk_file_ptr caller, library, own;
    // Set at the end of link_with, and null if it stopped early.
    ruk_elf_link_hash_entry* plain = nullptr;
    ruk_elf_link_hash_entry* versioned = nullptr;
};

// A hidden symbol cannot serve the library's version, so the two names have to part. The version
// returns to the definition in the library, and neither of them stays dynamic.
TEST_F(elf_link_restricted, a_hidden_definition_gives_the_version_back_its_shared_definition)
{
    link_with("STV_HIDDEN");
    ASSERT_TRUE(versioned && plain);
    EXPECT_EQ(versioned->type, ruk_link_hash_type::defined) << "not another name for the hidden one";
    EXPECT_EQ(versioned->section->owner, library.get());
    EXPECT_EQ(versioned->dynsym_index, -1);
    EXPECT_FALSE(plain->shared_ref) << "a hidden definition is nobody's to refer to";
    EXPECT_EQ(plain->dynsym_index, -1);
}

// A protected symbol can be seen from outside, so here the direction turns round: the version
// becomes another name for the program's definition. The library's use then counts as a reference
// to it, which keeps it dynamic.
TEST_F(elf_link_restricted, a_protected_definition_stands_for_the_version)
{
    link_with("STV_PROTECTED");
    ASSERT_TRUE(versioned && plain);
    EXPECT_EQ(versioned->type, ruk_link_hash_type::indirect);
    EXPECT_EQ(versioned->real, plain);
    EXPECT_TRUE(plain->shared_ref);
    EXPECT_NE(plain->dynsym_index, -1) << "the library may refer to a protected definition";
}

TEST_F(elf_link, input_section_flags_select_by_the_elf_flags)
{
    const ruk_file_ptr a = object("a.o", "Sections:\n"
                                         "  - {Name: .rodata, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Size: 4}\n"
                                         "  - {Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Size: 4}\n");
    ASSERT_TRUE(a);
    const ruk_section* rodata = ruk_get_section_by_name(a.get(), ".rodata");
    const ruk_section* data = ruk_get_section_by_name(a.get(), ".data");
    struct {
        std::vector<ruk_flag_info_entry> names;
        // The expected answer for each section. A section is selected if it has all the flags
        // asked for and none of those that it must lack, so a list made only of the latter can
        // select both.
        bool rodata, data;
    } const cases[] = {
        {{{.name = "SHF_ALLOC"}, {.name = "SHF_WRITE", .must_lack = true}}, true, false},
        {{{.name = "SHF_WRITE"}}, false, true},
        {{{.name = "SHF_EXECINSTR", .must_lack = true}}, true, true},
    };
    for (const auto& each : cases) {
        // The list is made anew for each case, since the first lookup turns the names into flags
        // and marks it as done. The second lookup works from that result.
        ruk_flag_info flags{.entries = each.names};
        EXPECT_EQ(ruk_elf_lookup_section_flags(link, &flags, rodata), each.rodata);
        EXPECT_EQ(ruk_elf_lookup_section_flags(link, &flags, data), each.data);
        EXPECT_TRUE(flags.initialized);
    }
    // An unknown name selects nothing. The list is not marked as done, so each lookup tries again
    // and reports again, which is why the message is expected twice.
    ruk_flag_info unknown{.entries = {{.name = "SHF_SHINY"}}};
    EXPECT_FALSE(ruk_elf_lookup_section_flags(link, &unknown, rodata));
    EXPECT_FALSE(ruk_elf_lookup_section_flags(link, &unknown, rodata)) << "the list stays unusable";
    EXPECT_EQ(reported, "Unrecognized INPUT_SECTION_FLAG SHF_SHINY\nUnrecognized INPUT_SECTION_FLAG SHF_SHINY\n");
}

// The variable moves to the next fitting place in .dynbss: the 2 bytes there are rounded up to 4,
// which becomes its value, and its 8 bytes bring the size to 12.
TEST_F(elf_link, a_copied_variable_keeps_the_alignment_of_its_value)
{
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    ruk_section* home = ruk_make_section(output.get(), ".data.home");
    ruk_section* dynbss = ruk_make_section(output.get(), ".dynbss");
    home->alignment_power = 4;
    dynbss->size = 2;
    auto* variable = elf.lookup_entry("variable", ruk_hash_mode::create, false);
    variable->type = ruk_link_hash_type::defined;
    variable->section = home;
    variable->value = 0x1004;
    variable->size = 8;
    ASSERT_TRUE(ruk_elf_adjust_dynamic_copy(*variable, dynbss));
    // The lowest bit set in 0x1004 is 4, so 2^2 is all that the address vouches for, although the
    // section as a whole is aligned to 2^4.
    EXPECT_EQ(dynbss->alignment_power, 2u) << "0x1004 is aligned to 4, not to its section's 16";
    EXPECT_EQ(variable->section, dynbss);
    EXPECT_EQ(variable->value, 4u);
    EXPECT_EQ(dynbss->size, 12u);
}

// The call succeeds either way, and only the index tells whether it did something. In a
// position-independent program the symbol may still be found at run time, so it has to be visible
// to the dynamic linker.
TEST_F(elf_link, weak_undefined_symbols_of_a_position_independent_program_stay_dynamic)
{
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    auto* weak = elf.lookup_entry("maybe", ruk_hash_mode::create, false);
    weak->type = ruk_link_hash_type::weak_undefined;
    EXPECT_TRUE(ruk_elf_link_pie_undefweak_dynamic(link, *weak));
    EXPECT_EQ(weak->dynsym_index, -1) << "not in an ordinary program";
    link.make_pie = true;
    EXPECT_TRUE(ruk_elf_link_pie_undefweak_dynamic(link, *weak));
    EXPECT_NE(weak->dynsym_index, -1);
}

TEST_F(elf_link, local_symbols_can_be_dynamic_unless_their_section_went)
{
    const ruk_file_ptr a = object("a.o", "Sections:\n"
                                         "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Size: 8}\n"
                                         "  - {Name: .gone, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Size: 4}\n"
                                         "Symbols: [{Name: here, Section: .text, Value: 4, Type: STT_FUNC},"
                                         " {Name: lost, Section: .gone}]");
    ASSERT_TRUE(a);
    ASSERT_TRUE(ruk_elf_link_add_symbols(a.get(), link));
    // An input section whose output is the absolute section has been discarded, so a symbol in it
    // has no place in the output.
    ruk_get_section_by_name(a.get(), ".gone")->output_section = ruk_absolute_section();
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    const uint32_t before = elf.dynsym_count;
    // The last argument is the index in the file's own symbol table, where 0 is the null symbol: 1
    // is "here" and 2 is "lost". A result of 1 means that the symbol is recorded, and 2 that its
    // section was dropped.
    EXPECT_EQ(ruk_elf_link_record_local_dynamic_symbol(link, a.get(), 1), 1);
    EXPECT_EQ(ruk_elf_link_record_local_dynamic_symbol(link, a.get(), 1), 1) << "once only";
    EXPECT_EQ(ruk_elf_link_record_local_dynamic_symbol(link, a.get(), 2), 2);
    // Three calls add one symbol: the repeated one and the lost one do not count.
    EXPECT_EQ(elf.dynsym_count, before + 1);
    ASSERT_TRUE(elf.local_dynsyms);
    EXPECT_EQ(elf.local_dynsyms->symbol.binding(), STB_LOCAL);
    EXPECT_EQ(elf.local_dynsyms->symbol.type(), STT_FUNC);
    uint32_t sections = 0;
    // The numbers are handed out here, so a symbol's dynamic index is asked for only afterwards. A
    // symbol that was never recorded gives -1.
    ruk_elf_link_renumber_dynsyms(output.get(), link, sections);
    EXPECT_EQ(ruk_elf_link_lookup_local_dynindx(link, a.get(), 1), elf.local_dynsyms->dynindx);
    EXPECT_EQ(ruk_elf_link_lookup_local_dynindx(link, a.get(), 2), -1);
}

TEST_F(elf_link, the_needed_list_of_a_shared_object_comes_last_first)
{
    write_file("x.c", "int x(void) { return 1; }\n");
    write_file("y.c", "int y(void) { return 2; }\n");
    write_file("z.c", "int z(void) { return 3; }\n");
    // libz.so is linked against libx.so and then liby.so, which fixes the order of its entries.
    // Each entry is put at the front of the list as it is read, so the list names liby.so first.
    ASSERT_EQ(std::system("for n in x y z; do clang --target=powerpc-unknown-eabi -fPIC -c $n.c -o $n.o || exit 1; "
                          "done && ld.lld -shared -soname libx.so x.o -o libx.so && ld.lld -shared -soname liby.so "
                          "y.o -o liby.so && ld.lld -shared z.o libx.so liby.so -o libz.so"),
              0);
    const ruk_file_ptr library = open("libz.so");
    const ruk_file_ptr object = open("z.o");
    ASSERT_TRUE(library && object);
    ruk_link_needed_entry* list = nullptr;
    ASSERT_TRUE(ruk_elf_get_needed_list_of_file(library.get(), list));
    std::string names;
    for (const ruk_link_needed_entry* each = list; each; each = each->next)
        (names += each->name) += ' ';
    EXPECT_EQ(names, "liby.so libx.so ");
    // The list still holds the libraries from the call before, so the null seen next has to be set
    // by this call.
    ASSERT_TRUE(ruk_elf_get_needed_list_of_file(object.get(), list));
    EXPECT_EQ(list, nullptr) << "an object needs nothing";

    const ruk_section* text = ruk_get_section_by_name(object.get(), ".text");
    const ruk_section* dynsym = ruk_get_section_by_name(library.get(), ".dynsym");
    // Program text and a dynamic symbol table are of different types. Where one section is missing
    // there is no type to compare, and that counts as a match.
    EXPECT_FALSE(ruk_elf_match_sections_by_type(object.get(), text, library.get(), dynsym));
    EXPECT_TRUE(ruk_elf_match_sections_by_type(object.get(), text, library.get(),
                                               ruk_get_section_by_name(library.get(), ".text")));
    EXPECT_TRUE(ruk_elf_match_sections_by_type(object.get(), nullptr, library.get(), dynsym));
}

// What llvm-readelf says of the array tags of a linked file, each address given as the section that starts there:
// "INIT_ARRAY=.init_array INIT_ARRAYSZ=8 ...".
std::string array_tags(const std::string& name)
{
    const std::string listing = run_tool("llvm-readelf -dSW " + name);
    // Maps a start address to a section name. If several sections start at one address, the last
    // one listed wins.
    std::map<unsigned long, std::string> sections;
    // Takes the name after the bracketed number, skips the type, and takes the address of eight
    // digits.
    const std::regex section_line(R"(\] (\S+) +\S+ +([0-9a-f]{8}) )");
    for (auto each = std::sregex_iterator(listing.begin(), listing.end(), section_line); each != std::sregex_iterator();
         ++each)
        sections[std::stoul((*each)[2], nullptr, 16)] = (*each)[1];
    std::string tags;
    // The first group is the tag without its ending, the third is SZ for a size tag, and the
    // fourth is the value, in either number form.
    const std::regex tag_line(R"(\(((PRE)?INIT_ARRAY|FINI_ARRAY)(SZ)?\) +(0x[0-9a-f]+|[0-9]+))");
    for (auto each = std::sregex_iterator(listing.begin(), listing.end(), tag_line); each != std::sregex_iterator();
         ++each) {
        const std::string value = (*each)[4];
        // Sizes are shown as they are, and addresses by the section found there. That makes two
        // files comparable whose sections lie at different addresses. An address where no section
        // starts gives an empty name.
        const std::string shown = (*each)[3].matched ? value : sections[std::stoul(value, nullptr, 16)];
        string_appendf(tags, "%s%s%s=%s", tags.empty() ? "" : " ", (*each)[1].str(), (*each)[3].str(), shown);
    }
    return tags;
}

// The same object is linked by ld.lld and by the driver, and both must describe the tables alike.
// Two constructors of 4 bytes each make 8, and one destructor makes 4.
TEST_F(elf_link, a_shared_object_made_by_the_driver_keeps_its_constructor_tables)
{
    write_file("ctor.c", "static int n;\n"
                         "__attribute__((constructor)) static void first(void) { n += 1; }\n"
                         "__attribute__((constructor)) static void second(void) { n += 2; }\n"
                         "__attribute__((destructor)) static void last(void) { n = 0; }\n"
                         "int count(void) { return n; }\n");
    ASSERT_EQ(std::system("clang --target=powerpc-unknown-linux-gnu -ffreestanding -fpic -c ctor.c && "
                          "ld.lld -shared ctor.o -o expected.so && " KIV_TEST_PROGRAMS
                          "/../ruk_link_driver --shared -o lib.so ctor.o"),
              0);
    const std::string expected = array_tags("expected.so");
    // The reference is checked as well. Otherwise two empty strings, from a listing that the
    // patterns no longer fit, would pass as equal.
    EXPECT_EQ(expected, "INIT_ARRAY=.init_array INIT_ARRAYSZ=8 FINI_ARRAY=.fini_array FINI_ARRAYSZ=4");
    EXPECT_EQ(array_tags("lib.so"), expected);
}

// The table has three slots of 4 bytes, each filled by a relocation. Only the slot at 4 is
// recorded as used, so the relocations at 0 and 8 have to be emptied; they would otherwise keep f
// alive for nothing.
TEST_F(elf_link, unused_virtual_table_slots_lose_their_relocations)
{
    const ruk_file_ptr input = object(
        "a.o", "Sections:\n"
               "  - {Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Size: 12}\n"
               "  - {Name: .rela.data, Type: SHT_RELA, Info: .data, Link: .symtab, Relocations: ["
               "{Offset: 0, Symbol: f, Type: R_PPC_ADDR32}, {Offset: 4, Symbol: f, Type: R_PPC_ADDR32},"
               " {Offset: 8, Symbol: f, Type: R_PPC_ADDR32}]}\n"
               "Symbols: [{Name: table, Section: .data, Binding: STB_GLOBAL, Size: 12}, {Name: f, Binding: STB_GLOBAL}]");
    ASSERT_TRUE(input && ruk_elf_link_add_symbols(input.get(), link));
    ruk_elf_link_hash_entry* vtable = entry("table");
    // Offset 0 of .data is where "table" starts, which is how the call finds the symbol that is
    // meant. The null stands for a table without a parent.
    ASSERT_TRUE(ruk_elf_gc_record_vtinherit(input.get(), link, section(input, ".data"), nullptr, 0));
    ASSERT_TRUE(ruk_elf_gc_record_vtentry(input.get(), *vtable, 4));
    EXPECT_EQ(vtable->vtable->size, 12u) << "the whole table, which is larger than the slot asked for";
    ASSERT_TRUE(ruk_elf_gc_smash_unused_vtentry_relocs(link, *vtable));
    const auto relocations = ruk_elf_link_read_relocs(link, section(input, ".data"));
    ASSERT_TRUE(relocations && relocations->size() == 3);
    // The relocations are not removed but turned into ones that do nothing, so the count stays 3
    // and the others keep their places.
    EXPECT_EQ((*relocations)[0].r_info, 0u) << "slot 0 is not used";
    EXPECT_NE((*relocations)[1].r_info, 0u);
    EXPECT_EQ((*relocations)[2].r_info, 0u);
}

// A place of an edited section moves with what the link kept before it: stabs by their removed entries, a table of
// constructors that is written last entry first by its reversal; any other place stays.
TEST_F(elf_link, places_of_edited_sections)
{
    const ruk_file_ptr input =
        object("a.o", "Sections:\n"
                      "  - {Name: .stab, Type: SHT_PROGBITS, Size: 48}\n"
                      "  - {Name: .ctors, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Size: 8}\n"
                      "  - {Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Size: 8}");
    ASSERT_TRUE(input);
    ruk_elf_link_hash_table& elf = *ruk_elf_hash_table(link);
    ruk_section* stab = section(input, ".stab");
    ruk_section* ctors = section(input, ".ctors");
    ruk_section* data = section(input, ".data");
    // The second of four entries was removed.
    uint32_t skips[] = {0, 0, 12, 12};
    // The mark of all ones stands at the removed entry, which is what tells a place inside it from
    // one that has merely moved.
    uint32_t strings[] = {1, ~0u, 5, 9};
    ruk_stab_section_info edited{.cumulative_skips = skips, .string_indices = strings};
    stab->sec_info_type = ruk_section_info_type::stabs;
    // rawsize is the size as read, four entries of 12 bytes, and size is what is left after the
    // removal. Offsets are given in terms of the first.
    stab->rawsize = 48;
    stab->size = 36;
    elf.of(stab).stabs = &edited;
    elf.of(ctors).reverse_copy = true;

    // An offset in the stabs is divided by 12 to find its entry, and that entry's skip is taken
    // off: 44 lies in the last one and becomes 32. Places in the removed entry, 12 to 23, give -1,
    // and the old end at 48 becomes the new end at 36. In the reversed table of 8 bytes the place
    // is 8 - 4 - offset, so 0 and 4 change places.
    const struct {
        ruk_section* section;
        ruk_vma offset;
        int64_t place;
    } cases[] = {{stab, 0, 0},   {stab, 11, 11}, {stab, 12, -1}, {stab, 23, -1}, {stab, 24, 12},
                 {stab, 44, 32}, {stab, 48, 36}, {ctors, 0, 4},  {ctors, 4, 0},  {data, 4, 4}};
    for (const auto& each : cases)
        EXPECT_EQ(ruk_elf_section_offset(link, each.section, each.offset), each.place)
            << each.section->name << "+" << each.offset;

    // Without the record of what was removed, the stabs are as they were read.
    elf.of(stab).stabs = nullptr;
    EXPECT_EQ(ruk_elf_section_offset(link, stab, 12), 12);
}

} // namespace
} // namespace kiv
