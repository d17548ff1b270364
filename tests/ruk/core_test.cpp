// Files, sections, architectures and tables: what all formats share.
#include "ruk/fixture.h"

#include "ruk/core_file.h"
#include "ruk/debug_link.h"
#include "ruk/link/generic.h"
#include "ruk/reloc_codes.h"
#include "ruk/report.h"
#include "ruk/streams.h"
#include "ruk/string_table.h"
#include "support/synced_files.h"

namespace kiv {
namespace {

using library = ruk_test;

// A short read gives a shorter string and a failed one an empty string, so the result alone does
// not tell a failure from the end of the data. A test that cares has to look at the messages or at
// the error as well.
std::string read_some(ruk_file* file, size_t count)
{
    std::vector<byte> bytes(count);
    // A negative count means that the read failed. It is raised to 0 first, because a negative
    // number turned into the unsigned size that resize takes would ask for an enormous vector.
    bytes.resize(std::max<int64_t>(ruk_read(file, bytes), 0));
    return std::string(text_of(bytes));
}

// Twelve files are opened where ten streams stay open, so two have been closed by the time of the
// count. The read position belongs to the file and not to its stream: files[0] goes on with "cd"
// after its "ab", whether or not its stream was among those closed.
TEST_F(library, host_files_are_closed_and_reopened_unnoticed)
{
    write_file("letters", "abcdef");
    std::vector<ruk_file_ptr> files;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(read_some(files.emplace_back(ruk_openr("letters", "")).get(), 2), "ab");
    EXPECT_EQ(ruk_cache_open_count(), 10u);
    EXPECT_EQ(read_some(files[0].get(), 2), "cd");

    // The stream has to be closed before the name is removed. An open stream could still be read
    // after its file lost the name, and the reopening that should fail here would not be tried.
    ruk_cache_close_all();
    std::filesystem::remove("letters");
    EXPECT_EQ(read_some(files[0].get(), 2), "");
    EXPECT_EQ(messages, "reopening letters: No such file or directory\n|");
}

// More files than stay open at once, so that each stream is closed and reopened by the new file's name on the way.
TEST_F(library, a_file_written_through_a_stream_is_synced_whole_before_it_takes_its_name)
{
    std::vector<ruk_file_ptr> images;
    for (int i = 0; i < 12; ++i) {
        // The reference stays good only within this round, since the next emplace_back may move
        // the vector's elements.
        ruk_file_ptr& image = images.emplace_back(ruk_openw(string_printf("image%d.srec", i), "srec"));
        ASSERT_TRUE(image && ruk_set_format(image.get(), ruk_format::object));
        ruk_section* data = ruk_make_section_with_flags(
            image.get(), ".data", ruk_section::HAS_CONTENTS | ruk_section::ALLOC | ruk_section::LOAD);
        ASSERT_TRUE(data && ruk_set_section_size(image.get(), data, 64));
        data->vma = 0x1000;
        // Each image is filled with its own number, and this write opens or reopens the stream, so
        // by the end of the loop some of the twelve are closed with their data only partly on the
        // way.
        ASSERT_TRUE(ruk_set_section_contents(image.get(), data, std::vector<byte>(64, static_cast<byte>(i)), 0));
    }
    EXPECT_EQ(ruk_cache_open_count(), 10u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // The close takes ownership and leaves an empty pointer in the vector. The name is looked
        // at only afterwards, because the file does not carry it before.
        ASSERT_TRUE(ruk_close(std::move(images[i]))) << ruk_error_message();
        EXPECT_GT(read_file(string_printf("image%d.srec", i)).size(), 64u);
        EXPECT_TRUE(synced_files::synced_whole(string_printf("image%d.srec", i)));
    }
}

// The new file is reopened through what the library holds of it, not by its name: what another puts under that name is
// neither written nor given the file's name.
TEST_F(library, a_new_file_has_no_name_beside_its_own_until_it_is_closed)
{
    // The name is taken beforehand, so that the test can tell whether the library touches the old
    // file before the close.
    write_file("image.srec", "the user's own");
    ruk_file_ptr image = ruk_openw("image.srec", "srec");
    ASSERT_TRUE(image && ruk_set_format(image.get(), ruk_format::object));
    ruk_section* data = ruk_make_section_with_flags(image.get(), ".data",
                                                    ruk_section::HAS_CONTENTS | ruk_section::ALLOC | ruk_section::LOAD);
    ASSERT_TRUE(data && ruk_set_section_size(image.get(), data, 64));
    ASSERT_TRUE(ruk_set_section_contents(image.get(), data, std::vector<byte>(64, 7), 0));
    // With no stream left open, the close below has to get at the new file again without a name to
    // open it by.
    ruk_cache_close_all();
    // Nobody can take away or replace what has no name.
    std::vector<std::string> names;
    // The scan takes any name that begins with the file's own, so a temporary file such as
    // "image.srec" with a suffix would show up in the list and fail the comparison.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().starts_with("image.srec"))
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"image.srec"});
    EXPECT_EQ(read_file("image.srec"), "the user's own");
    ASSERT_TRUE(ruk_close(std::move(image)));
    // S0 starts the header record of an S-record file, so the old text has been replaced by the
    // image.
    EXPECT_TRUE(read_file("image.srec").starts_with("S0"));
}

// The bytes lie at 0 to 5: '.', then "abc" from 1, then "xy" from 4. The members read in turns
// from one stream, so each has to return to its own position, and the request for nine bytes has
// to stop at the member's end: "bc", and not "bcxy".
TEST_F(library, members_share_the_stream_of_an_archive_in_memory)
{
    const ruk_file_ptr archive = ruk_open_memory("lib.a", nullptr, {'.', 'a', 'b', 'c', 'x', 'y'});
    // Builds a member by hand, as reading an archive's header would: origin is where its data
    // starts in the archive, and parsed_size is where reading has to stop. The archive is declared
    // before the members and so outlives them.
    auto member_at = [&](ruk_position origin, uint64_t size) {
        ruk_file_ptr member = ruk_new_contained_file(archive.get());
        member->filename = "x.o";
        member->origin = origin;
        member->member_data = std::make_unique<ruk_archive_member>();
        member->member_data->parsed_size = size;
        return member;
    };
    const ruk_file_ptr first = member_at(1, 3), second = member_at(4, 2);
    EXPECT_EQ(read_some(first.get(), 1), "a");
    EXPECT_EQ(read_some(second.get(), 1), "x");
    EXPECT_EQ(read_some(first.get(), 9), "bc");
    EXPECT_EQ(ruk_display_name(first.get()), "lib.a(x.o)");
}

TEST_F(library, a_file_made_in_memory_can_be_read_back)
{
    // The template file lends its format and is gone at the end of this statement. Its one line is
    // the end record of Intel hex, which makes it a valid file without data.
    const ruk_file_ptr file = ruk_create("made", open_text(":00000001FF\n").get());
    ASSERT_TRUE(ruk_make_writable(file.get()));
    ruk_section* data = ruk_make_section_with_flags(file.get(), ".data",
                                                    ruk_section::HAS_CONTENTS | ruk_section::ALLOC | ruk_section::LOAD);
    data->size = 2;
    // Two bytes at offset 1 would end at 3, beyond the size of 2, so the write is refused. The
    // same bytes at offset 0 just fit.
    EXPECT_FALSE(ruk_set_section_contents(file.get(), data, bytes_of("hi"), 1));
    ASSERT_TRUE(ruk_set_section_contents(file.get(), data, bytes_of("hi"), 0));
    // Once contents have been written the set of sections is fixed, and a new one is refused.
    EXPECT_FALSE(ruk_make_section(file.get(), ".late"));
    ASSERT_TRUE(ruk_make_readable(file.get()));
    // The section comes back under another name than ".data", because the hex text holds addresses
    // and bytes but no section names, and the reader makes up its own.
    EXPECT_EQ(contents(file, ".sec1"), "hi");
}

// The plain call refuses a name that is taken, while the "anyway" call adds a second section,
// which is found by walking on from the first. Renaming the first has to take it out of the lookup
// by its old name, or ".text" would still lead to it.
TEST_F(library, sections_may_share_a_name)
{
    const ruk_file_ptr file = ruk_create("made", nullptr);
    ruk_section* first = ruk_make_section(file.get(), ".text");
    EXPECT_FALSE(ruk_make_section(file.get(), ".text"));
    ruk_section* second = ruk_make_section_anyway(file.get(), ".text");
    EXPECT_EQ(ruk_get_next_section_by_name(section(file, ".text")), second);
    ruk_rename_section(file.get(), first, ".text.5");
    EXPECT_EQ(section(file, ".text"), second);

    // The search starts at 5, finds ".text.5" taken by the section just renamed, and settles on 6.
    // The counter is left at 7, the next number to try, so that repeated calls do not start over.
    int counter = 5;
    EXPECT_EQ(ruk_get_unique_section_name(file.get(), ".text", &counter), ".text.6");
    EXPECT_EQ(counter, 7);
    // "*ABS*" is reserved for a section that files share. Making a new one of that name fails, and
    // the old way hands out the shared one.
    EXPECT_FALSE(ruk_make_section(file.get(), "*ABS*"));
    EXPECT_EQ(ruk_make_section_old_way(file.get(), "*ABS*"), ruk_absolute_section());
}

TEST_F(library, mapping_over_sections_reaches_those_that_it_adds)
{
    const ruk_file_ptr file = ruk_create("made", nullptr);
    for (const char* name : {".text", ".data"})
        ruk_make_section(file.get(), name);
    std::string seen;
    ruk_map_over_sections(file.get(), [&](ruk_file* owner, ruk_section* each) {
        seen += each->name;
        // The collected string equals ".text" only during the first call, so ".late" is added
        // once, while the walk is under way.
        if (seen == ".text")
            ruk_make_section(owner, ".late");
    });
    EXPECT_EQ(seen, ".text.data.late");

    // Removing a section during the walk breaks its count and ends the process, so it is done in a
    // child; the parent's list stays whole. The default handler is put back there because the exit
    // check matches what is written to stderr, which the fixture's handler would keep for itself.
    EXPECT_EXIT(
        {
            ruk_set_error_handler(ruk_default_error_handler);
            ruk_map_over_sections(file.get(), [](ruk_file* owner, ruk_section* each) {
                if (std::string_view(each->name) == ".data")
                    ruk_section_list_remove(owner, each);
            });
        },
        testing::ExitedWithCode(1), "internal error, aborting at ruk/section line [0-9]+ in ruk_map_over_sections");
}

TEST_F(library, section_flags_are_stored_as_they_are)
{
    const ruk_file_ptr file = ruk_create("out", nullptr);
    ruk_section* section = ruk_make_section_with_flags(file.get(), ".data", ruk_section::ALLOC | ruk_section::LOAD);
    ASSERT_TRUE(section);
    // The new flags replace the old ones and are not added to them: ALLOC and LOAD are gone
    // afterwards. The top bit is passed along to show that nothing is masked off.
    EXPECT_TRUE(ruk_set_section_flags(file.get(), section, ruk_section::CODE | ruk_section::READONLY | 0x80000000));
    EXPECT_EQ(section->flags, ruk_section::CODE | ruk_section::READONLY | 0x80000000);
}

TEST_F(library, the_format_hears_of_a_standard_section_made_the_old_way)
{
    static int hooked = 0;
    // The vector is static because the file points to it, and the counter is static because a hook
    // without captures can reach it only that way.
    static ruk_target refusing = ruk_binary_vector;
    refusing.new_section_hook = [](ruk_file*, ruk_section* section) {
        ++hooked;
        return std::string_view(section->name) != "*UND*";
    };
    const ruk_file_ptr file = ruk_create("made", nullptr);
    file->target = &refusing;
    // A hook that returns false makes the call return null, though the section itself exists
    // already. Both calls reach the hook, which makes the count 2.
    EXPECT_EQ(ruk_make_section_old_way(file.get(), "*UND*"), nullptr);
    EXPECT_EQ(ruk_make_section_old_way(file.get(), "*COM*"), ruk_common_section());
    EXPECT_EQ(hooked, 2);

    // What the generic hook makes stays off the shared record, which outlives the file.
    file->target = &ruk_binary_vector;
    // The symbol is noted before the call and compared after it. If the hook stored a symbol owned
    // by this file in the shared section, it would dangle once the file is closed.
    ruk_symbol* const shared = ruk_absolute_section()->symbol;
    EXPECT_EQ(ruk_make_section_old_way(file.get(), "*ABS*"), ruk_absolute_section());
    EXPECT_EQ(ruk_absolute_section()->symbol, shared);
    EXPECT_EQ(shared->section, ruk_absolute_section());
    EXPECT_TRUE(file->sections.empty());
}

// A save empties the file for another attempt at reading it. A restore then drops what the attempt
// made and brings the saved state back, while a finish keeps the attempt and drops the saved
// state.
TEST_F(library, what_a_reading_built_is_set_aside_and_put_back)
{
    const ruk_file_ptr file = ruk_create("made", nullptr);
    ruk_make_section(file.get(), ".kept");
    ruk_set_arch_info(file.get(), ruk_scan_arch("powerpc:750"));
    // Of these flags only FILE_HAS_SYMS comes from reading the contents, so the save clears it.
    // The other two tell how the file is held and opened, and have to last through each attempt.
    file->flags = FILE_HAS_SYMS | FILE_IN_MEMORY | FILE_DECOMPRESS;
    const ruk_private_data* data = file->format_data.get();
    ASSERT_TRUE(data);

    ruk_preserve saved;
    ASSERT_TRUE(ruk_preserve_save(file.get(), saved));
    EXPECT_TRUE(file->sections.empty() && !file->format_data);
    EXPECT_EQ(file->arch_info, &ruk_unknown_arch);
    EXPECT_EQ(file->flags, uint32_t{FILE_IN_MEMORY | FILE_DECOMPRESS});
    ruk_make_section(file.get(), ".attempt");
    // The marker is the first block allocated after the save. Restoring releases everything from
    // there on, the 1000 bytes included, which is why the next block of 16 gets the very same
    // address.
    saved.marker = ruk_alloc(file.get(), 16);
    const void* marker = saved.marker;
    ruk_alloc(file.get(), 1000);

    ruk_preserve_restore(file.get(), saved);
    EXPECT_EQ(layout(file), ".kept@0+0");
    // The same object is back, not a copy, so pointers into it that were taken before the save are
    // good again.
    EXPECT_EQ(file->format_data.get(), data);
    EXPECT_STREQ(ruk_printable_name(file.get()), "powerpc:750");
    EXPECT_EQ(file->flags, uint32_t{FILE_HAS_SYMS | FILE_IN_MEMORY | FILE_DECOMPRESS});
    EXPECT_EQ(saved.marker, nullptr);
    EXPECT_EQ(ruk_alloc(file.get(), 16), marker);

    ASSERT_TRUE(ruk_preserve_save(file.get(), saved));
    ruk_make_section(file.get(), ".winner");
    ruk_preserve_finish(file.get(), saved);
    EXPECT_EQ(layout(file), ".winner@0+0");
    EXPECT_TRUE(saved.sections.empty());
}

TEST_F(library, blocks_of_a_file_and_their_size_limit)
{
    const ruk_file_ptr file = ruk_create("made", nullptr);
    // A block of no bytes still gets an address of its own, and the next block starts at least 8
    // bytes further on.
    byte* first = static_cast<byte*>(ruk_alloc(file.get(), 0));
    byte* second = static_cast<byte*>(ruk_alloc(file.get(), 1));
    ASSERT_TRUE(first && second);
    EXPECT_GE(second - first, 8);

    ruk_set_error(ruk_error_type::no_error);
    // These products do not fit in 32 bits. Cut to 32 bits they would be 0, 0x10000 and
    // 0xfffffffe, and the second would pass as a small block that the caller then overruns. The
    // second call swaps the factors, since the check may not depend on their order.
    for (auto [count, size] : {std::pair{0x10000u, 0x10000u}, {0x10001u, 0x10000u}, {0xffffffffu, 2u}}) {
        EXPECT_EQ(ruk_alloc_array(file.get(), count, size), nullptr) << count;
        EXPECT_EQ(ruk_zalloc_array(file.get(), size, count), nullptr) << count;
    }
    EXPECT_EQ(ruk_get_error(), ruk_error_type::no_memory);
    EXPECT_TRUE(ruk_alloc_array(file.get(), 0x10000, 0x10));
    EXPECT_TRUE(ruk_alloc_array(file.get(), 0, 0x7fffffff));

    // A release gives the room back, and a zeroed block is zero even where old data lay.
    byte* dirty = static_cast<byte*>(ruk_alloc(file.get(), 64));
    // The block is filled with 0xff so that the zeroes seen later must have been written and
    // cannot be left from fresh memory. Equal addresses prove that the same room was used again.
    std::fill_n(dirty, 64, byte{0xff});
    ruk_release(file.get(), dirty);
    byte* clean = static_cast<byte*>(ruk_zalloc_array(file.get(), 8, 8));
    EXPECT_EQ(clean, dirty);
    EXPECT_TRUE(std::all_of(clean, clean + 64, [](byte each) { return each == 0; }));
}

TEST_F(library, an_open_stream_is_read_but_never_closed_behind_the_scenes)
{
    write_file("letters", "abcdef");
    file_ptr stream(std::fopen("letters", "r"));
    // The library did not open this stream itself, so it may not close it to save room and reopen
    // it by name: the file is not cacheable.
    const ruk_file_ptr file = ruk_open_stream("letters", "", std::move(stream));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->direction, ruk_direction::read);
    EXPECT_FALSE(file->cacheable);
    EXPECT_EQ(read_some(file.get(), 3), "abc");
    EXPECT_FALSE(ruk_open_stream("letters", "no-such-format", file_ptr(std::fopen("letters", "r"))));
    EXPECT_EQ(ruk_get_error(), ruk_error_type::invalid_target);
}

TEST_F(library, a_debug_link_section_is_made_and_filled)
{
    write_file("prog.debug", "123456789");
    ruk_file_ptr file = ruk_openw("prog", "elf32-amiga");
    ASSERT_TRUE(file && ruk_set_format(file.get(), ruk_format::object));
    EXPECT_EQ(ruk_create_debuglink_section(file.get(), ""), nullptr);
    ruk_section* link = ruk_create_debuglink_section(file.get(), "somewhere/prog.debug");
    ASSERT_TRUE(link);
    // The directory is dropped from the name. "prog.debug" and its zero byte take 11 bytes,
    // padding brings them to 12, and the checksum of 4 makes 16.
    EXPECT_EQ(link->size, 16u);
    EXPECT_EQ(link->flags, uint32_t{ruk_section::HAS_CONTENTS | ruk_section::READONLY | ruk_section::DEBUGGING});
    EXPECT_EQ(ruk_create_debuglink_section(file.get(), "prog.debug"), nullptr);
    EXPECT_EQ(ruk_get_error(), ruk_error_type::invalid_operation);

    EXPECT_FALSE(ruk_fill_debuglink_section(file.get(), link, "absent.debug"));
    EXPECT_EQ(ruk_get_error(), ruk_error_type::system_call);
    ASSERT_TRUE(ruk_fill_debuglink_section(file.get(), link, "prog.debug"));
    ASSERT_TRUE(ruk_close(std::move(file))) << ruk_error_message();

    const ruk_file_ptr written = open("prog");
    ASSERT_TRUE(written) << ruk_error_message();
    // The ten letters are followed by two zero bytes and the checksum in big-endian order.
    // cbf43926 is the well-known CRC-32 of "123456789".
    EXPECT_EQ(hex(bytes_of(contents(written, ".gnu_debuglink"))), "70726f672e64656275670000cbf43926");
    EXPECT_EQ(ruk_follow_debuglink(written.get()), "prog.debug");
}

// The nearer file has the right name but contents with another checksum, so the search has to go
// on to the .debug directory and not stop at the first name that exists.
TEST_F(library, a_debug_link_leads_to_the_file_with_the_right_checksum)
{
    std::filesystem::create_directory(".debug");
    write_file("prog.debug", "stale");
    write_file(".debug/prog.debug", "123456789");
    make_elf("Sections: [{Name: .gnu_debuglink, Type: SHT_PROGBITS, Content: '70726f672e64656275670000cbf43926'}]");
    EXPECT_EQ(ruk_follow_debuglink(open("made.elf").get()), ".debug/prog.debug");
}

TEST_F(library, architecture_names)
{
    for (auto [name, found] : {std::pair{"powerpc", "powerpc:common"},
                               {"POWERPC:750", "powerpc:750"},
                               {"powerpc603", "powerpc:603"},
                               {"6000", "rs6000:6000"},
                               {"powerpc:foo", ""}})
        EXPECT_STREQ(ruk_scan_arch(name) ? ruk_scan_arch(name)->printable_name : "", found);

    const ruk_arch_info* powerpc = ruk_scan_arch("powerpc");
    const ruk_arch_info* power = ruk_scan_arch("rs6000");
    // The check gives the same answer from either side: the more capable machine of the two, or
    // null where the two cannot be combined.
    EXPECT_EQ(power->compatible(power, powerpc), powerpc);
    EXPECT_EQ(powerpc->compatible(powerpc, power), powerpc);
    EXPECT_EQ(powerpc->compatible(powerpc, ruk_scan_arch("rs6000:rs1")), nullptr);
    EXPECT_EQ(powerpc->compatible(powerpc, ruk_scan_arch("powerpc:common64")), nullptr);
    EXPECT_EQ(ruk_arch_list().size(), 26u);
}

TEST_F(library, the_architecture_that_two_files_need)
{
    auto file_for = [](const char* architecture, const ruk_target* vector) {
        ruk_file_ptr file = ruk_create("made", nullptr);
        file->target = vector;
        ruk_set_arch_info(file.get(), architecture ? ruk_scan_arch(architecture) : &ruk_unknown_arch);
        return file;
    };
    const ruk_file_ptr powerpc = file_for("powerpc", &ruk_elf32_amiga_vector);
    const ruk_file_ptr power = file_for("rs6000", &ruk_elf32_amiga_vector);
    const ruk_file_ptr rs1 = file_for("rs6000:rs1", &ruk_elf32_amiga_vector);
    const ruk_file_ptr unknown = file_for(nullptr, &ruk_elf32_amiga_vector);
    const ruk_file_ptr image = file_for(nullptr, &ruk_binary_vector);
    // When one side is unknown, it passes if unknowns are accepted or if it is a raw binary image.
    // When both are unknown the first one is judged, so (image, unknown) passes and (unknown,
    // image) does not.
    const struct {
        const ruk_file_ptr &a, &b;
        bool accept_unknowns;
        const ruk_arch_info* expected;
    } cases[] = {
        {power, powerpc, false, powerpc->arch_info},
        {powerpc, power, false, powerpc->arch_info},
        {powerpc, rs1, true, nullptr},
        {unknown, powerpc, false, nullptr},
        {unknown, powerpc, true, &ruk_unknown_arch},
        {powerpc, unknown, true, &ruk_unknown_arch},
        {powerpc, image, false, &ruk_unknown_arch},
        {image, unknown, false, &ruk_unknown_arch},
        {unknown, image, false, nullptr},
    };
    for (const auto& each : cases)
        EXPECT_EQ(ruk_arch_get_compatible(each.a.get(), each.b.get(), each.accept_unknowns), each.expected)
            << ruk_printable_name(each.a.get()) << " " << ruk_printable_name(each.b.get());

    EXPECT_EQ(ruk_arch_bits_per_byte(powerpc.get()), 8);
    EXPECT_EQ(ruk_arch_mach_octets_per_byte(ruk_architecture::powerpc, 0), 1u);
    EXPECT_EQ(ruk_arch_mach_octets_per_byte(ruk_architecture::alpha, 0), 1u);
}

TEST_F(library, a_core_file_belongs_to_the_executable_of_its_command)
{
    // The hook has no captures and reads this variable when it is called, so each round only has
    // to set it before asking.
    static const char* command = nullptr;
    static ruk_target core_vector = ruk_binary_vector;
    core_vector.core.core_file_failing_command = [](ruk_file*) { return command; };
    const ruk_file_ptr core = ruk_create("core", nullptr);
    core->target = &core_vector;
    // Only the last part of each path counts: "/bin/prog" matches "/usr/local/bin/prog" but not
    // "prog2". With no command or no executable name there is nothing to compare, and the answer
    // is yes.
    const struct {
        const char* command;
        const char* executable;
        bool matches;
    } cases[] = {
        {"/bin/prog", "/usr/local/bin/prog", true}, {"/bin/prog", "prog2", false},    {"prog", "/bin/prog", true},
        {"/bin/prog2", "/bin/prog", false},         {nullptr, "/bin/anything", true}, {"/bin/prog", "", true},
    };
    for (const auto& each : cases) {
        command = each.command;
        const ruk_file_ptr executable = ruk_create(each.executable, nullptr);
        EXPECT_EQ(ruk_generic_core_file_matches_executable_p(core.get(), executable.get()), each.matches)
            << each.executable;
    }
    EXPECT_TRUE(ruk_generic_core_file_matches_executable_p(nullptr, core.get()));
    EXPECT_TRUE(ruk_generic_core_file_matches_executable_p(core.get(), nullptr));
}

TEST_F(library, hash_tables_grow_and_string_tables_share)
{
    ruk_hash_table<> table(4);
    for (const char* key : {"", "a", "b", "c"})
        table.lookup(key, ruk_hash_mode::create);
    // Four buckets were asked for, and by the fourth key the table has grown to 31. The empty
    // string is a key like any other and has to survive the move to the new buckets.
    EXPECT_EQ(table.bucket_count(), 31u);
    EXPECT_TRUE(table.lookup("") && table.lookup("c") && !table.lookup("d"));

    ruk_string_table strings(ruk_string_table::layout::xcoff);
    // In this layout two bytes of length stand before each string, so the first text is at 2. The
    // length, the letters and the zero byte fill 5 bytes, which puts the unshared second copy at 5
    // + 2 = 7.
    EXPECT_EQ(strings.add("ab", true), 2u);
    EXPECT_EQ(strings.add("ab", true), 2u);
    EXPECT_EQ(strings.add("ab", false), 7u);
    ruk_file_ptr file = ruk_openw("strings", "binary");
    EXPECT_TRUE(strings.emit(file.get()) && ruk_close_without_writing(std::move(file)));
    EXPECT_EQ(hex(bytes_of(read_file("strings"))), "00036162000003616200");
}

// The default size is the library's own state, and a table's size decides the order in which a link writes its
// symbols, so the sizes are tried in a child process that leaves the other tests' tables as they were.
TEST_F(library, tables_start_with_the_smallest_listed_size_that_holds_what_is_asked)
{
    // The starting default is not itself a listed size: asking for 4051 gives 4091. Requests
    // beyond the largest size are held at 65537.
    EXPECT_EQ(ruk_hash_default_size(), 4051u);
    const struct {
        uint32_t asked, size;
    } cases[] = {{0, 31},      {31, 31},       {32, 61},       {4051, 4091},
                 {4092, 8191}, {32749, 32749}, {32750, 65537}, {0xffffffff, 65537}};
    auto try_sizes = [&] {
        int wrong = 0;
        for (const auto& each : cases) {
            ruk_hash_set_default_size(each.asked);
            if (ruk_hash_default_size() != each.size || ruk_hash_table<>().bucket_count() != each.size) {
                std::fprintf(stderr, "asked %u, got %u\n", each.asked, ruk_hash_default_size());
                ++wrong;
            }
        }
        // The number of wrong cases is the exit status, so the parent sees 0 only if all were
        // right, and the empty pattern also demands that nothing was printed.
        std::exit(wrong);
    };
    EXPECT_EXIT(try_sizes(), testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(ruk_hash_default_size(), 4051u);
}

TEST_F(library, overflow_of_relocated_fields)
{
    using enum ruk_overflow_kind;
    // A bit field takes a value whose upper bits are all zeroes or all ones: 0xffff0000 passes in
    // 16 bits, 0x10000 does not. Signed 16 bits end at 0x7fff. The shift comes before the check,
    // so 4 * 0xffff shifted by 2 is 0xffff and fits. A field of no bits never overflows.
    const struct {
        ruk_overflow_kind kind;
        unsigned bits, shift;
        ruk_vma value;
        bool overflows;
    } cases[] = {
        {bit_field, 32, 0, 0xffffffff, false}, {bit_field, 16, 0, 0xffff0000, false},
        {bit_field, 16, 0, 0x10000, true},     {is_signed, 16, 0, 0x8000, true},
        {is_signed, 16, 0, 0x7fff, false},     {is_signed, 16, 0, 0xffff8000, false},
        {is_unsigned, 16, 0, 0x10000, true},   {is_unsigned, 16, 2, 4 * 0xffff, false},
        {is_unsigned, 0, 0, 1u << 31, false},
    };
    const ruk_file_ptr file = ruk_create("made", nullptr);
    for (const auto& each : cases) {
        const ruk_reloc_status expected = each.overflows ? ruk_reloc_status::overflow : ruk_reloc_status::ok;
        const ruk_reloc_howto howto = {.right_shift = each.shift, .bit_size = each.bits, .overflow = each.kind};
        byte field[1] = {};
        EXPECT_EQ(ruk_check_overflow(each.kind, each.bits, each.shift, 32, each.value), expected) << each.value;
        // Relocating has to come to the same verdict as the check alone.
        EXPECT_EQ(ruk_relocate_contents(howto, file.get(), each.value, field), expected) << each.value;
    }
    EXPECT_STREQ(ruk_get_reloc_code_name(static_cast<ruk_reloc_code>(457)), "RUK_RELOC_PPC_VLE_SDAREL_HA16D");
}

TEST_F(library, byte_orders_must_match)
{
    ruk_file_ptr big = ruk_openw("big.o", "elf32-amiga");
    ruk_file_ptr little = ruk_openw("little.o", "elf32-powerpcle");
    ruk_file_ptr image = ruk_openw("image.srec", "srec");
    EXPECT_TRUE(ruk_verify_endian_match(big.get(), big.get()));
    // An S-record image has no byte order of its own, so it goes with either one, on either side
    // of the call.
    EXPECT_TRUE(ruk_verify_endian_match(image.get(), little.get()));
    EXPECT_TRUE(ruk_verify_endian_match(big.get(), image.get()));
    EXPECT_EQ(messages, "");
    EXPECT_FALSE(ruk_verify_endian_match(big.get(), little.get()));
    EXPECT_FALSE(ruk_verify_endian_match(little.get(), big.get()));
    EXPECT_EQ(ruk_error_message(), "File in wrong format");
    EXPECT_EQ(messages, "big.o: compiled for a big endian system and target is little endian|"
                        "little.o: compiled for a little endian system and target is big endian|");
    for (ruk_file_ptr* each : {&big, &little, &image})
        ruk_close_without_writing(std::move(*each));
}

TEST_F(library, error_texts)
{
    EXPECT_EQ(ruk_error_message(static_cast<ruk_error_type>(25)), "#<Invalid error code>");
    // The file is destroyed at the end of this statement, yet the next one still names it, so the
    // message cannot depend on the file being alive.
    ruk_set_input_error(ruk_create("a.o", nullptr).get(), ruk_error_type::file_truncated);
    EXPECT_EQ(ruk_error_message(), "Error reading a.o: File truncated");
    EXPECT_EQ(layout(open("absent")), "No such file or directory");
    EXPECT_EQ(layout(open(".")), "Is a directory");
    // A number the host has no words for is still told.
    errno = 4321;
    ruk_set_error(ruk_error_type::system_call);
    EXPECT_EQ(ruk_error_message(), "undocumented error #4321");
}

} // namespace
} // namespace kiv
