// The small services of the library: names, addresses as text, warnings, and the settings that only some formats keep.
#include "ruk/fixture.h"

#include "ruk/elf/file_data.h"
#include "ruk/report.h"
#include "ruk/vma_text.h"
#include "utility/demangle/demangle.h"
#include "utility/process.h"

namespace kiv {
namespace {

using helpers = ruk_test;

TEST_F(helpers, names_are_demangled_around_what_the_formats_add)
{
    // A copy, so that setting the leading character does not change the library's own target.
    static ruk_target underscored = ruk_binary_vector;
    underscored.symbol_leading_char = '_';
    const ruk_file_ptr plain = ruk_create("plain", nullptr);
    const ruk_file_ptr leading = ruk_create("leading", nullptr);
    leading->target = &underscored;
    // One leading character of the format is taken off first; dots, dollars and the part from @ on
    // are set aside and put back. With nothing demangled the result is empty, unless a leading
    // character was removed: "_main" gives "main". "_.__Z3fooi" loses only its first underscore,
    // so the rest is no mangled name.
    const struct {
        const ruk_file* file;
        const char* name;
        std::optional<std::string> expected;
    } cases[] = {
        {nullptr, "_Z3fooi", "foo(int)"},           {plain.get(), "._Z3fooi@@VERS_1", ".foo(int)@@VERS_1"},
        {nullptr, "$.._Z3fooi", "$..foo(int)"},     {nullptr, "_Z3fooi@plt", "foo(int)@plt"},
        {leading.get(), "__Z3fooi", "foo(int)"},    {leading.get(), "_._Z3fooi", ".foo(int)"},
        {leading.get(), "_.__Z3fooi", ".__Z3fooi"}, {leading.get(), "_main", "main"},
        {leading.get(), "main", std::nullopt},      {nullptr, "main", std::nullopt},
        {nullptr, ".main@v", std::nullopt},         {nullptr, "", std::nullopt},
    };
    for (const auto& each : cases)
        EXPECT_EQ(ruk_demangle(each.file, each.name, demangle_params | demangle_ansi), each.expected) << each.name;
}

TEST_F(helpers, a_deprecated_call_is_told_once_for_each_caller)
{
    testing::internal::CaptureStderr();
    // Six calls give three lines, because the second round repeats callers already told about.
    for (int i = 0; i < 2; ++i) {
        ruk_warn_deprecated("ruk_old", "tool.c", 10, "first_caller");
        ruk_warn_deprecated("ruk_old", "tool.c", 20, "second_caller");
        // Without a caller the line leaves out the place, although file and line number are
        // passed.
        ruk_warn_deprecated("ruk_older", "tool.c", 30, nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Deprecated ruk_old called at tool.c line 10 in first_caller\n"
                                                      "Deprecated ruk_old called at tool.c line 20 in second_caller\n"
                                                      "Deprecated ruk_older called\n");
}

TEST_F(helpers, addresses_as_text)
{
    EXPECT_EQ(ruk_sprintf_vma(nullptr, 0x1234), "00001234");
    EXPECT_EQ(ruk_sprintf_vma(nullptr, 0xdeadbeef), "deadbeef");
    file_ptr stream(std::fopen("printed", "w"));
    ruk_fprintf_vma(nullptr, stream.get(), 0xabc);
    // Closes the file, so that the text is on disk before it is read.
    stream.reset();
    EXPECT_EQ(read_file("printed"), "00000abc");

    // The last number is how far the scan got, leading blanks included. 0x100000001 is used up
    // whole but keeps only its low 32 bits, which are 1. Where no digit is found, the end stays at
    // the start.
    const struct {
        const char* text;
        int base;
        ruk_vma value;
        size_t used;
    } cases[] = {
        {"0x10zz", 16, 0x10, 4}, {"777", 8, 511, 3}, {"0x100000001", 0, 1, 11},
        {"  42 ", 10, 42, 4},    {"none", 10, 0, 0}, {"ffffffff", 16, 0xffffffff, 8},
    };
    for (const auto& each : cases) {
        const char* end = nullptr;
        EXPECT_EQ(ruk_scan_vma(each.text, &end, each.base), each.value) << each.text;
        EXPECT_EQ(size_t(end - each.text), each.used) << each.text;
    }
    // The end may be left out.
    EXPECT_EQ(ruk_scan_vma("12", nullptr, 10), 12u);
}

TEST_F(helpers, a_big_endian_word_is_written)
{
    ruk_file_ptr file = ruk_openw("word", "binary");
    ASSERT_TRUE(file);
    EXPECT_TRUE(ruk_write_bigendian_4byte_int(file.get(), 0x01020304));
    // The word went straight into the file and not through a section, so closing has nothing to
    // add.
    ASSERT_TRUE(ruk_close_without_writing(std::move(file)));
    EXPECT_EQ(hex(bytes_of(read_file("word"))), "01020304");
}

TEST_F(helpers, settings_that_elf_objects_keep)
{
    make_elf("Sections: [{Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Content: '60000000'}]");
    const ruk_file_ptr elf = open("made.elf");
    // An Intel Hex file of one end record stands for the formats that keep none of these settings.
    const ruk_file_ptr image = open_text(":00000001FF\n");
    ASSERT_TRUE(elf && image);
    EXPECT_EQ(ruk_get_arch_size(elf.get()), 32);
    EXPECT_EQ(ruk_get_arch_size(image.get()), -1);

    EXPECT_EQ(ruk_get_gp_size(elf.get()), 0u);
    ruk_set_gp_size(elf.get(), 8);
    ruk_set_gp_value(elf.get(), 0x18000);
    EXPECT_EQ(ruk_get_gp_size(elf.get()), 8u);
    EXPECT_EQ(ruk_get_gp_value(elf.get()), 0x18000u);
    // Setting these on a format that has no place for them does nothing, and they still read as 0.
    ruk_set_gp_size(image.get(), 8);
    ruk_set_gp_value(image.get(), 0x18000);
    EXPECT_EQ(ruk_get_gp_size(image.get()), 0u);
    EXPECT_EQ(ruk_get_gp_value(image.get()), 0u);

    // A reference into the header, so every round of the loop sees the current number.
    const uint16_t& machine = find_elf_data(elf.get())->header.e_machine;
    // The rounds build on each other: 3 has no alternative and leaves the 17 set by 2, and 0
    // brings back 20.
    for (auto [which, works, number] : {std::tuple{1, true, 0x9025}, {2, true, 17}, {3, false, 17}, {0, true, 20}}) {
        EXPECT_EQ(ruk_alt_mach_code(elf.get(), which), works) << which;
        EXPECT_EQ(machine, number) << which;
    }
    EXPECT_FALSE(ruk_alt_mach_code(image.get(), 0));
}

TEST_F(helpers, page_sizes_of_a_format_found_by_name)
{
    EXPECT_EQ(ruk_emul_get_maxpagesize("elf32-amiga"), 0x10000u);
    EXPECT_EQ(ruk_emul_get_commonpagesize("elf32-amiga"), 0x1000u);
    // Set under the little-endian name and read under the big-endian one: the two share their
    // sizes, while elf32-amiga keeps its own.
    ruk_emul_set_maxpagesize("elf32-powerpcle", 0x4000);
    ruk_emul_set_commonpagesize("elf32-powerpcle", 0x800);
    EXPECT_EQ(ruk_emul_get_maxpagesize("elf32-powerpc"), 0x4000u);
    EXPECT_EQ(ruk_emul_get_commonpagesize("elf32-powerpc"), 0x800u);
    EXPECT_EQ(ruk_emul_get_maxpagesize("elf32-amiga"), 0x10000u);

    // A format without page sizes ignores the setting and answers 0, as an unknown name does.
    ruk_emul_set_maxpagesize("srec", 0x4000);
    EXPECT_EQ(ruk_emul_get_maxpagesize("srec"), 0u);
    EXPECT_EQ(ruk_emul_get_commonpagesize("no-such-format"), 0u);
}

} // namespace
} // namespace kiv
