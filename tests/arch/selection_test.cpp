// What a program's file says about its OS ABI and its processor.

#include "arch/osabi.h"
#include "arch/selection.h"
#include "arch/target_integers.h"
#include "ruk/architecture.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "support/debugger.h"

namespace kiv {
namespace {

using selection = debugger_test;

// An ELF file with one section, of these words.
ruk_file_ptr make_elf(byte osabi, std::string_view section_name, std::vector<uint32_t> words)
{
    // The identification bytes say 32-bit, big-endian, version 1, and then the OS ABI, which is
    // the byte that the tests vary.
    std::vector<byte> bytes = {0x7f, 'E', 'L', 'F', 1, 2, 1, osabi, 0, 0, 0, 0, 0, 0, 0, 0};
    auto add = [&](const std::vector<uint32_t>& numbers) {
        for (uint32_t number : numbers) {
            bytes.resize(bytes.size() + 4);
            // The address is taken after the resize, which may have moved the bytes. Three before
            // the last byte is the start of the four just added.
            store_u32(&bytes.back() - 3, byte_order::big, number);
        }
    };
    // Offsets follow from the sizes: the file header ends at 52, three section headers of 40 bytes
    // end at 172, and 32 bytes of names end at 204, where the contents start.
    constexpr uint32_t headers = 52, names = headers + 3 * 40, names_size = 32, contents = names + names_size;
    add({2 << 16 | 20, 1, 0, 0, headers, 0, headers << 16 | 32, 40, 3 << 16 | 2});
    // Section 0 is the null section that ELF requires, ten zero words.
    add(std::vector<uint32_t>(10));
    add({1, 1, 0, 0, contents, static_cast<uint32_t>(4 * words.size()), 0, 0, 4, 0});
    add({0, 3, 0, 0, names, names_size, 0, 0, 1, 0});
    // The leading zero byte serves as the empty name at offset 0, so the section's name starts at
    // offset 1, as its header says. Padding to the start of the contents also ends the name, which
    // therefore may have at most 30 characters.
    bytes.push_back(0);
    bytes.insert(bytes.end(), section_name.begin(), section_name.end());
    bytes.resize(contents);
    add(words);

    ruk_file_ptr file = ruk_open_memory("test", ruk_default_target(), bytes);
    file->target_defaulted = true;
    EXPECT_TRUE(ruk_check_format(file.get(), ruk_format::object));
    return file;
}

TEST_F(selection, sniffs_the_os_abi)
{
    constexpr uint32_t gnu = 0x474e5500;
    struct {
        byte osabi;
        std::vector<uint32_t> note;
        const char* expected;
        const char* warning = "";
    } cases[] = {
        {0, {4, 16, 1, gnu, 0, 2, 6, 0}, "Zelk/Linux"},
        {0, {4, 16, 2, gnu, 0, 2, 6, 0}, "none"},
        {0, {4, 16, 1, gnu, 0}, "none"},
        {1, {4, 16}, "HP/UX ELF"},
        {9, {4, 16, 1, gnu, 0, 2, 6, 0}, "FreeBSD ELF"},
        {1, {4, 16, 1, gnu, 77, 0, 0, 0}, "HP/UX ELF", "unknown OS number 77"},
    };
    // A note is a name size, a descriptor size, a type, the name and the descriptor, whose first
    // word is the OS number. A note of type 2, or one that promises 16 bytes and holds 4, decides
    // nothing. A specific ABI in the file header, such as 9, wins over a note that says Linux.
    for (const auto& c : cases) {
        EXPECT_STREQ(kivarch_osabi_name(kivarch_lookup_osabi(make_elf(c.osabi, ".note.ABI-tag", c.note).get())),
                     c.expected);
        EXPECT_NE(printed().find(c.warning), std::string::npos);
    }
}

TEST_F(selection, applies_the_handler_for_the_os_abi)
{
    ruk_file_ptr file = make_elf(6, ".text", {});
    kivarch_register_osabi(ruk_architecture::powerpc, 0, kiv_osabi::solaris,
                           [](kivarch_key, kivarch* arch) { set_kivarch_frame_red_zone_size(arch, 224); });
    EXPECT_EQ(kivarch_frame_red_zone_size(kivarch_from_ruk(file.get())), 224);
    // Asking twice for the same file gives the same object, so the architecture is reused and not
    // built anew each time.
    EXPECT_EQ(kivarch_from_ruk(file.get()), kivarch_from_ruk(file.get()));

    // ABI 13 has no handler here. The lookup still returns, and the user is told with a warning.
    kivarch_from_ruk(make_elf(13, ".text", {}).get());
    EXPECT_NE(printed().find("A handler for the OS ABI \"OpenVMS\" is not built into"), std::string::npos);
}

TEST_F(selection, recognises_a_program_for_the_spe)
{
    auto machine_for = [](uint32_t data_size, uint32_t unit) {
        // The data word has the unit in its upper half. Sizes and type take 12 bytes, the name 8
        // and the data 4, so the section is 24 bytes long.
        ruk_file_ptr file = make_elf(0, ".PPC.EMB.apuinfo", {8, data_size, 2, 0x41505569, 0x6e666f00, unit << 16 | 1});
        return kivarch_ruk_arch_info(kivarch_from_ruk(file.get()))->printable_name;
    };
    EXPECT_STREQ(machine_for(4, 0x101), "powerpc:e500");
    EXPECT_STREQ(machine_for(4, 0x102), "powerpc:common");
    // The claimed data size is far beyond the section. Added to the 20 bytes before the data in 32
    // bits, it would wrap to 16 and seem to fit, so the size must be checked without such a sum.
    EXPECT_STREQ(machine_for(0xfffffffc, 0x101), "powerpc:common");
}

TEST_F(selection, the_user_s_choices_read_back_until_selection_is_automatic_again)
{
    EXPECT_EQ(selected_architecture_name(), nullptr);
    EXPECT_EQ(user_byte_order(), byte_order::unknown);
    command("set endian big");
    command("set architecture powerpc:e500");
    EXPECT_EQ(user_byte_order(), byte_order::big);
    EXPECT_STREQ(selected_architecture_name(), "powerpc:e500");

    command("set endian little");
    EXPECT_EQ(user_byte_order(), byte_order::little);

    command("set endian auto");
    command("set architecture auto");
    EXPECT_EQ(user_byte_order(), byte_order::unknown);
    EXPECT_EQ(selected_architecture_name(), nullptr);
}

TEST(target_integers, extend_and_narrow)
{
    std::vector<byte> wide(12);
    // The sign has to fill all twelve bytes, including those beyond the width of a longest. The
    // first two, fe ff, are enough to read -2 again.
    store_signed_integer(wide, byte_order::little, -2);
    EXPECT_EQ(wide.back(), 0xff);
    EXPECT_EQ(extract_signed_integer(std::span(wide).first(2), byte_order::little), -2);
    // With ones in its upper bytes the number doesn't fit a ulongest, which this function answers
    // with an empty result. The plain extraction throws because of the length alone.
    EXPECT_FALSE(extract_long_unsigned_integer(wide, byte_order::little));
    EXPECT_THROW(extract_unsigned_integer(wide, byte_order::big), error_exception);

    // Now the four leading bytes are zero, so the same twelve bytes do fit and the value comes
    // back whole.
    store_unsigned_integer(wide, byte_order::big, ~ulongest{1});
    EXPECT_EQ(extract_long_unsigned_integer(wide, byte_order::big), ~ulongest{1});
}

} // namespace
} // namespace kiv
