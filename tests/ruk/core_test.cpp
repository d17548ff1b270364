// Files, sections, architectures and tables: what all formats share.
#include "ruk/fixture.h"

#include "ruk/debug_link.h"
#include "ruk/link/generic.h"
#include "ruk/reloc_codes.h"
#include "ruk/report.h"
#include "ruk/streams.h"
#include "ruk/string_table.h"

namespace kiv {
namespace {

using library = ruk_test;

std::string read_some(ruk_file* file, size_t count)
{
    std::vector<byte> bytes(count);
    bytes.resize(std::max<int64_t>(ruk_read(file, bytes), 0));
    return std::string(text_of(bytes));
}

TEST_F(library, host_files_are_closed_and_reopened_unnoticed)
{
    write_file("letters", "abcdef");
    std::vector<ruk_file_ptr> files;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(read_some(files.emplace_back(ruk_openr("letters", "")).get(), 2), "ab");
    EXPECT_EQ(ruk_cache_open_count(), 10u);
    EXPECT_EQ(read_some(files[0].get(), 2), "cd");

    ruk_cache_close_all();
    std::filesystem::remove("letters");
    EXPECT_EQ(read_some(files[0].get(), 2), "");
    EXPECT_EQ(messages, "reopening letters: No such file or directory\n|");
}

TEST_F(library, members_share_the_stream_of_an_archive_in_memory)
{
    const ruk_file_ptr archive = ruk_open_memory("lib.a", nullptr, {'.', 'a', 'b', 'c', 'x', 'y'});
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
    const ruk_file_ptr file = ruk_create("made", open_text(":00000001FF\n").get());
    ASSERT_TRUE(ruk_make_writable(file.get()));
    ruk_section* data = ruk_make_section_with_flags(file.get(), ".data",
                                                    ruk_section::HAS_CONTENTS | ruk_section::ALLOC | ruk_section::LOAD);
    data->size = 2;
    EXPECT_FALSE(ruk_set_section_contents(file.get(), data, bytes_of("hi"), 1));
    ASSERT_TRUE(ruk_set_section_contents(file.get(), data, bytes_of("hi"), 0));
    EXPECT_FALSE(ruk_make_section(file.get(), ".late"));
    ASSERT_TRUE(ruk_make_readable(file.get()));
    EXPECT_EQ(contents(file, ".sec1"), "hi");
}

TEST_F(library, sections_may_share_a_name)
{
    const ruk_file_ptr file = ruk_create("made", nullptr);
    ruk_section* first = ruk_make_section(file.get(), ".text");
    EXPECT_FALSE(ruk_make_section(file.get(), ".text"));
    ruk_section* second = ruk_make_section_anyway(file.get(), ".text");
    EXPECT_EQ(ruk_get_next_section_by_name(section(file, ".text")), second);
    ruk_rename_section(file.get(), first, ".text.5");
    EXPECT_EQ(section(file, ".text"), second);

    int counter = 5;
    EXPECT_EQ(ruk_get_unique_section_name(file.get(), ".text", &counter), ".text.6");
    EXPECT_EQ(counter, 7);
    EXPECT_FALSE(ruk_make_section(file.get(), "*ABS*"));
    EXPECT_EQ(ruk_make_section_old_way(file.get(), "*ABS*"), ruk_absolute_section());
}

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
    EXPECT_EQ(power->compatible(power, powerpc), powerpc);
    EXPECT_EQ(powerpc->compatible(powerpc, power), powerpc);
    EXPECT_EQ(powerpc->compatible(powerpc, ruk_scan_arch("rs6000:rs1")), nullptr);
    EXPECT_EQ(powerpc->compatible(powerpc, ruk_scan_arch("powerpc:common64")), nullptr);
    EXPECT_EQ(ruk_arch_list().size(), 26u);
}

TEST_F(library, hash_tables_grow_and_string_tables_share)
{
    ruk_hash_table<> table(4);
    for (const char* key : {"", "a", "b", "c"})
        table.lookup(key, ruk_hash_mode::create);
    EXPECT_EQ(table.bucket_count(), 31u);
    EXPECT_TRUE(table.lookup("") && table.lookup("c") && !table.lookup("d"));

    ruk_string_table strings(ruk_string_table::layout::xcoff);
    EXPECT_EQ(strings.add("ab", true), 2u);
    EXPECT_EQ(strings.add("ab", true), 2u);
    EXPECT_EQ(strings.add("ab", false), 7u);
    ruk_file_ptr file = ruk_openw("strings", "binary");
    EXPECT_TRUE(strings.emit(file.get()) && ruk_close_without_writing(std::move(file)));
    EXPECT_EQ(hex(bytes_of(read_file("strings"))), "00036162000003616200");
}

TEST_F(library, overflow_of_relocated_fields)
{
    using enum ruk_overflow_kind;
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
