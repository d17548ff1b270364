// The libraries of a System V dynamic linker, which no architecture of this system selects: an architecture that
// does, over a bare machine's memory that holds r_debug and its chain of link maps.

#include "ruk/file.h"
#include "ruk/format.h"
#include "support/bare_machine.h"
#include "symtab/objfile.h"
#include "symtab/svr4_libraries.h"
#include "target/section_table.h"
#include "target/target.h"
#include "target/transfer.h"

namespace kiv {
namespace {

// Link maps go from 0x5000 up in steps of 0x20, which leaves room for the five 4-byte words (0x14
// bytes) of a 32-bit entry, and the strings that they point to go from 0x6000 up. A new entry or
// name has to keep clear of the slots that a test already uses, or it would overwrite them.
constexpr core_addr main_entry = 0x5000, names = 0x6000;

// The tests that walk memory call start() first, then lay out r_debug and the link maps, and then
// ask svr4_ops. The structures are plain words in the machine's memory, so a test can damage or
// replace one entry after store_chain() and ask again.
class svr4_libraries : public bare_machine_test {
protected:
    // The program has to be loaded before its _r_debug can be looked up, since the store functions
    // write at the address found here. The layout chosen last is the 32-bit one; a test of another
    // layout selects that after this call.
    void start()
    {
        command("file " KIV_TEST_PROGRAMS "/rendezvous.clang-O0");
        r_debug_ = lookup_minimal_symbol("_r_debug")->address;
        start_machine();
        svr4_select_for_arch(target_kivarch, svr4_ilp32_fetch_link_map_offsets);
    }

    // Six words in a row, so `ldsomap` lands at offset 20. It is written whatever the version
    // says, which lets a test show that a version 1 structure is not read that far.
    void store_r_debug(uint32_t version, core_addr map, core_addr ldsomap = 0) const
    {
        store_words(r_debug_, {version, map, 0x4444, 0, 0, ldsomap});
    }

    // A 32-bit link_map: l_addr, l_name, l_ld, l_next, l_prev.
    static void store_entry(core_addr at, core_addr l_addr, core_addr name, core_addr next, core_addr prev)
    {
        // l_ld is put 0x1000 above l_addr, so an entry loaded at 0x50000000 has its dynamic
        // section at 0x50001000.
        store_words(at, {l_addr, name, l_addr + 0x1000, next, prev});
    }

    // The slots used below are 0x20 apart from names + 0x10 on, so a name may have at most 31
    // characters before its zero.
    static void store_name(core_addr at, std::string_view name)
    {
        for (std::size_t i = 0; i < name.size(); ++i)
            memory[at + i] = static_cast<byte>(name[i]);
        // The zero is what ends the string for its reader. It matters when a shorter name goes
        // over a longer one: "main_$main" written over "/lib/libtwo.so" leaves the tail of the old
        // name behind it.
        memory[at + name.size()] = 0;
    }

    // The program's entry, then libone and libtwo.
    void store_chain() const
    {
        // Version 1 and no chain of the dynamic linker's own, so the walk starts from main_entry
        // alone.
        store_r_debug(1, main_entry);
        store_name(names, "");
        store_name(names + 0x10, "/lib/libone.so");
        store_name(names + 0x30, "/lib/libtwo.so");
        // The first entry stands for the program: no displacement, an empty name and no
        // predecessor. Each later entry gives the address of the one before it as l_prev, which
        // the reader checks, and an l_next of 0 ends the chain.
        store_entry(main_entry, 0, names, main_entry + 0x20, 0);
        store_entry(main_entry + 0x20, 0x40000000, names + 0x10, main_entry + 0x40, main_entry);
        store_entry(main_entry + 0x40, 0x50000000, names + 0x30, 0, main_entry + 0x20);
    }

    // Compares by the name that the link map gave, in the order of the list, so an expectation on
    // this checks the order of the chain too.
    static std::vector<std::string> names_of(const library_list& libraries)
    {
        std::vector<std::string> found;
        for (const auto& library : libraries)
            found.push_back(library->reported_name);
        return found;
    }

    // Where _r_debug lies in the loaded program; 0 until start() has looked it up.
    core_addr r_debug_ = 0;
};

using names_list = std::vector<std::string>;

// Three entries in memory give two libraries, because the program's own entry is left out.
TEST_F(svr4_libraries, the_chain_gives_each_library_with_its_displacement)
{
    start();
    store_chain();
    library_list libraries = svr4_ops.current_libraries();
    ASSERT_EQ(names_of(libraries), (names_list{"/lib/libone.so", "/lib/libtwo.so"}));
    // `lm` is the address of the link map itself, here 0x5040, and not the displacement held in
    // it.
    EXPECT_EQ(static_cast<const svr4_lm_info&>(*libraries[1]->lm_info).lm, main_entry + 0x40);
    // Without a file to compare against, the displacement is l_addr just as the chain gave it.
    EXPECT_EQ(svr4_library_load_offset(*libraries[0], nullptr), 0x40000000u);

    // Both ends of the section move by the displacement of the second library: 0x100 + 0x50000000
    // = 0x50000100, and likewise for the end.
    section_table_entry text{.addr = 0x100, .endaddr = 0x180};
    svr4_ops.relocate_section_addresses(*libraries[1], text);
    EXPECT_EQ(text.addr, 0x50000100u);
    EXPECT_EQ(text.endaddr, 0x50000180u);
}

// Two kinds of damage, each met after libone has been read: a back link that does not match, and a
// next link that leads to memory that cannot be read. In both cases what came before is kept and a
// warning tells of the rest.
TEST_F(svr4_libraries, a_broken_chain_keeps_the_libraries_before_the_break)
{
    start();
    store_chain();
    // The back link should be 0x5020, the address of libone's entry. The warning gives the address
    // expected first and the one found second.
    store_entry(main_entry + 0x40, 0x50000000, names + 0x30, 0, 0x9990);
    // Takes away what was printed so far, so that the next call gives the output of the step under
    // test.
    printed();
    EXPECT_EQ(names_of(svr4_ops.current_libraries()), (names_list{"/lib/libone.so"}));
    EXPECT_NE(printed().find("warning: Corrupted shared library list: 0x5020 != 0x9990\n"), std::string::npos);

    // libone's own entry is still sound here; it is the read of the entry after it, at 0x10, that
    // fails.
    store_entry(main_entry + 0x20, 0x40000000, names + 0x10, 0x10, main_entry);
    EXPECT_EQ(names_of(svr4_ops.current_libraries()), (names_list{"/lib/libone.so"}));
    EXPECT_NE(printed().find("warning: Error reading shared library list entry at 0x10\n"), std::string::npos);
}

// The entry renamed here is the last of the chain, not the first, so it is by its name that it is
// left out.
TEST_F(svr4_libraries, the_program_itself_is_never_listed)
{
    start();
    store_chain();
    store_name(names + 0x30, "main_$main");
    EXPECT_EQ(names_of(svr4_ops.current_libraries()), (names_list{"/lib/libone.so"}));
}

TEST_F(svr4_libraries, the_dynamic_linkers_own_chain_needs_the_second_version)
{
    start();
    store_chain();
    store_name(names + 0x50, "/lib/ld.so.1");
    // An entry of a chain apart from the program's, with neither a next nor a previous one. It is
    // reached through r_ldsomap alone.
    store_entry(0x5100, 0x60000000, names + 0x50, 0, 0);
    // The pointer is there, but version 1 does not promise the field, so it must be ignored.
    store_r_debug(1, main_entry, 0x5100);
    EXPECT_EQ(names_of(svr4_ops.current_libraries()), (names_list{"/lib/libone.so", "/lib/libtwo.so"}));
    store_r_debug(2, main_entry, 0x5100);
    EXPECT_EQ(names_of(svr4_ops.current_libraries()), (names_list{"/lib/libone.so", "/lib/libtwo.so", "/lib/ld.so.1"}));
    // A range is kept when it holds the first byte of the dynamic linker's name, at 0x6050. The
    // second range starts one byte later and is refused, though it lies wholly within the name.
    EXPECT_TRUE(svr4_ops.keep_in_core(names + 0x50, 1));
    EXPECT_FALSE(svr4_ops.keep_in_core(names + 0x51, 8));
}

// Over this machine's 32-bit pointers, each field of the 64-bit layout is read from the first half of its slot.
TEST_F(svr4_libraries, the_64_bit_layout_has_its_own_offsets)
{
    start();
    // Takes the place of the 32-bit layout that start() selected.
    svr4_select_for_arch(target_kivarch, svr4_lp64_fetch_link_map_offsets);
    // Each value is followed by a zero word to fill its 8-byte slot. An entry is then 0x28 bytes
    // long, which is why these lie 0x40 apart and not 0x20.
    auto entry = [](core_addr at, core_addr l_addr, core_addr name, core_addr next, core_addr prev) {
        store_words(at, {l_addr, 0, name, 0, l_addr + 0x1000, 0, next, 0, prev, 0});
    };
    store_name(names, "");
    store_name(names + 0x10, "/lib/libone.so");
    store_name(names + 0x30, "/lib/libtwo.so");
    store_name(names + 0x50, "/lib/ld.so.1");
    entry(main_entry, 0, names, main_entry + 0x40, 0);
    entry(main_entry + 0x40, 0x40000000, names + 0x10, main_entry + 0x80, main_entry);
    entry(main_entry + 0x80, 0x50000000, names + 0x30, 0, main_entry + 0x40);
    entry(0x5100, 0x60000000, names + 0x50, 0, 0);
    // In this layout the map pointer is at offset 8 and r_ldsomap at offset 40, the eleventh word.
    store_words(r_debug_, {2, 0, main_entry, 0, 0x4444, 0, 0, 0, 0, 0, 0x5100, 0});

    library_list libraries = svr4_ops.current_libraries();
    ASSERT_EQ(names_of(libraries), (names_list{"/lib/libone.so", "/lib/libtwo.so", "/lib/ld.so.1"}));
    const auto& second = static_cast<const svr4_lm_info&>(*libraries[1]->lm_info);
    EXPECT_EQ(second.lm, main_entry + 0x80);
    EXPECT_EQ(second.l_addr_target, 0x50000000u);
    EXPECT_EQ(second.l_ld, 0x50001000u);
    EXPECT_EQ(second.l_prev, main_entry + 0x40);
    EXPECT_TRUE(svr4_ops.keep_in_core(names + 0x50, 1)) << "the dynamic linker's entry, from r_ldsomap";
}

// The comparison is not symmetric: the name already known comes first and the one just reported
// second. The /usr/lib spelling as known matches /lib as reported, but not the other way round.
TEST_F(svr4_libraries, the_dynamic_linker_answers_to_both_of_its_names)
{
    auto same = [](std::string_view known, std::string_view reported) {
        so_list first, second;
        first.reported_name = known;
        second.reported_name = reported;
        return svr4_ops.same_library(first, second);
    };
    EXPECT_TRUE(same("/usr/lib/ld.so.1", "/lib/ld.so.1"));
    EXPECT_FALSE(same("/lib/ld.so.1", "/usr/lib/ld.so.1"));
    EXPECT_TRUE(same("/usr/lib/sparcv9/ld.so.1", "/lib/sparcv9/ld.so.1"));
    EXPECT_TRUE(same("/lib/libone.so", "/lib/libone.so"));
    EXPECT_FALSE(same("/lib/libone.so", "/lib/libtwo.so"));
}

// Goes through the command that a user would type. The count of 2 shows that the program's entry
// is not taken for a library whose file is missing.
TEST_F(svr4_libraries, the_framework_lists_them)
{
    start();
    store_chain();
    // The files of the libraries are not on this host.
    const std::string listing = command("info sharedlibrary");
    EXPECT_NE(listing.find("Could not load shared library symbols for 2 libraries, e.g. /lib/libone.so."),
              std::string::npos);
    // The libraries stay in the list without their files, with no addresses to show and "No" for
    // their symbols.
    EXPECT_TRUE(listing.ends_with("From        To          Syms Read   Shared Object Library\n"
                                  "                        No          /lib/libone.so\n"
                                  "                        No          /lib/libtwo.so\n"))
        << listing;
}

// A library of one section, ".dynamic" at 0x1000.
ruk_file_ptr library_file()
{
    // Builds a 32-bit big-endian ELF file by hand: the file header, then three section headers of
    // 40 bytes from offset 52. The 16 bytes here and the nine words added next come to just those
    // 52. Where one word holds two 16-bit fields, the upper half comes first in the file, as the
    // order is big-endian.
    std::vector<byte> bytes = {0x7f, 'E', 'L', 'F', 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto add = [&](const std::vector<uint32_t>& numbers) {
        for (uint32_t number : numbers) {
            // The vector grows by four bytes first and the number goes into the last four, so
            // `&bytes.back() - 3` is the first of the new bytes.
            bytes.resize(bytes.size() + 4);
            store_u32(&bytes.back() - 3, byte_order::big, number);
        }
    };
    constexpr uint32_t headers = 52, names = headers + 3 * 40, names_size = 16, contents = names + names_size;
    add({3 << 16 | 20, 1, 0, 0, headers, 0, headers << 16 | 32, 40, 3 << 16 | 2});
    // ELF keeps section header 0 empty, so the real sections start with the second.
    add(std::vector<uint32_t>(10));
    add({1, 6, 3, 0x1000, contents, 8, 0, 0, 4, 8});
    add({10, 3, 0, 0, names, names_size, 0, 0, 1, 0});
    // The lengths are given because a string_view made from the bare literal would stop at its
    // first zero, and the first text begins with one.
    for (std::string_view name : {std::string_view("\0.dynamic\0", 10), std::string_view(".shstrtab\0", 10)})
        bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.resize(contents + 8);
    ruk_file_ptr file = ruk_open_memory("libone.so", ruk_default_target(), bytes);
    EXPECT_TRUE(ruk_check_format(file.get(), ruk_format::object));
    return file;
}

// The displacement follows from where .dynamic really is, not from l_addr alone: it is l_ld less
// the section's address of 0x1000 in the file.
TEST_F(svr4_libraries, a_dynamic_section_elsewhere_moves_the_library)
{
    start();
    ruk_file_ptr file = library_file();
    // l_addr stays at 0x40000000 in each call, so a result that differs from it can come only from
    // l_ld.
    auto displacement_for = [&](core_addr l_ld) {
        so_list library;
        library.reported_name = "/lib/libone.so";
        auto info = std::make_unique<svr4_lm_info>();
        info->l_addr_target = 0x40000000;
        info->l_ld = l_ld;
        library.lm_info = std::move(info);
        return svr4_library_load_offset(library, file.get());
    };
    printed();
    EXPECT_EQ(displacement_for(0x40001000), 0x40000000u);
    // 0x40011000 - 0x1000 = 0x40010000. This is 0x10000 away from l_addr, and that is accepted
    // without a word.
    EXPECT_EQ(displacement_for(0x40011000), 0x40010000u);
    EXPECT_EQ(printed(), "");
    // 0x40001234 - 0x1000 = 0x40000234. An odd difference of 0x234 is still applied, but with a
    // warning that the file may not be the right one.
    EXPECT_EQ(displacement_for(0x40001234), 0x40000234u);
    EXPECT_NE(printed().find("warning: .dynamic section for \"/lib/libone.so\" is not at the expected address (wrong "
                             "library or version mismatch?)"),
              std::string::npos);
}

// A target above the machine that has the list as a document.
std::string svr4_document;

// Answers for the library list alone and hands other requests to the target beneath, so the
// machine's memory can still be read through it.
longest serve_document(target_vector* self, const transfer_request& request)
{
    if (request.object != TARGET_OBJECT_LIBRARIES_SVR4)
        return self->beneath->to_xfer_partial(self->beneath, request);
    // An offset at or past the end gives 0, which tells the caller that the document is complete.
    // It also keeps the subtraction below from wrapping.
    if (request.is_write() || request.offset >= svr4_document.size())
        return 0;
    const std::size_t count = std::min<std::size_t>(request.length(), svr4_document.size() - request.offset);
    std::copy_n(svr4_document.data() + request.offset, count, request.read_buffer.data());
    return static_cast<longest>(count);
}

// The document and the chain in memory name different libraries, so the names that come back show
// which of the two was read.
TEST_F(svr4_libraries, a_target_may_send_the_list)
{
    start();
    store_chain();
    // Static because add_target and push_target are given its address, which has to stay good
    // after this function returns.
    static target_vector lister{.to_shortname = "svr4-list",
                                .to_longname = "library list",
                                .to_doc = "Sends a list of System V libraries.",
                                .to_stratum = thread_stratum,
                                .to_xfer_partial = serve_document,
                                .to_magic = target_magic};
    add_target(&lister);
    push_target(&lister);

    svr4_document = R"(<library-list-svr4 version="1.0" main-lm="0x5000">
  <library name="/lib/libxml.so" lm="0x5020" l_addr="0x40000000" l_ld="0x40001000"/>
</library-list-svr4>)";
    library_list libraries = svr4_ops.current_libraries();
    ASSERT_EQ(names_of(libraries), (names_list{"/lib/libxml.so"}));
    EXPECT_EQ(static_cast<const svr4_lm_info&>(*libraries[0]->lm_info).lm, 0x5020u);
    EXPECT_EQ(svr4_library_load_offset(*libraries[0], nullptr), 0x40000000u);
    EXPECT_EQ(objfile_link_map_address(symfile_objfile()), main_entry);

    // A document that cannot be read leaves the chain in memory to be read.
    svr4_document = R"(<library-list-svr4 version="2.0"/>)";
    printed();
    EXPECT_EQ(names_of(svr4_ops.current_libraries()), (names_list{"/lib/libone.so", "/lib/libtwo.so"}));
    EXPECT_NE(printed().find("SVR4 Library list has unsupported version \"2.0\""), std::string::npos);
}

} // namespace
} // namespace kiv
