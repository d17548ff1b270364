// Finding formats by name: the default one, what a format tells of its files, and the list that recognition tries.
#include "ruk/fixture.h"

#include "ruk/architecture.h"

#include <cstdlib>

namespace kiv {
namespace {

using format_lookup = ruk_test;

// The default format wins recognition outright, so changing it changes what an ordinary file is read as.
TEST_F(format_lookup, the_default_format_can_be_changed)
{
    unsetenv("ZELKTARGET");
    make_elf("", "Type: ET_EXEC, Data: ELFDATA2MSB");
    EXPECT_STREQ(open("made.elf")->target_name(), "elf32-amiga");

    EXPECT_TRUE(ruk_set_default_target("elf32-amiga"));
    ruk_set_error(ruk_error_type::no_error);
    EXPECT_FALSE(ruk_set_default_target("nonsense"));
    EXPECT_EQ(ruk_get_error(), ruk_error_type::invalid_target);
    EXPECT_EQ(ruk_default_target(), &ruk_elf32_amiga_vector);

    ASSERT_TRUE(ruk_set_default_target("powerpc-unknown-netbsd"));
    EXPECT_EQ(ruk_default_target(), &ruk_elf32_powerpc_vector);
    EXPECT_EQ(ruk_find_target("default"), &ruk_elf32_powerpc_vector);
    EXPECT_STREQ(open("made.elf")->target_name(), "elf32-powerpc");
    EXPECT_TRUE(ruk_set_default_target("elf32-amiga"));
    EXPECT_STREQ(open("made.elf")->target_name(), "elf32-amiga");
}

TEST_F(format_lookup, what_a_format_tells_of_its_files)
{
    unsetenv("ZELKTARGET");
    const struct {
        const char* name;
        const ruk_target* vector;
        bool big_endian;
        int leading_char;
    } cases[] = {
        {"", &ruk_elf32_amiga_vector, true, 0},
        {"elf32-powerpcle", &ruk_elf32_powerpcle_vector, false, 0},
        {"powerpc-ibm-aix5.1", &ruk_xcoff_rs6000_vector, true, 0},
        {"srec", &ruk_srec_vector, false, 0}, // of no byte order
        {"nonsense", nullptr, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ruk_file_ptr file = ruk_create("out", nullptr);
        const ruk_target_info info = ruk_get_target_info(c.name, file.get());
        EXPECT_EQ(info.vector, c.vector);
        EXPECT_EQ(info.big_endian, c.big_endian);
        EXPECT_EQ(info.leading_char, c.leading_char);
        // No format of this library is named after an architecture.
        EXPECT_EQ(info.default_arch, nullptr);
        if (c.vector) {
            EXPECT_EQ(file->target, c.vector);
        }
    }
    EXPECT_EQ(ruk_get_error(), ruk_error_type::invalid_target);
}

TEST_F(format_lookup, an_architecture_is_read_from_the_end_of_a_format_name)
{
    const struct {
        const char* name;
        const char* architecture;
    } cases[] = {
        {"elf32-603", "powerpc:603"},
        {"603", "powerpc:603"},              // a name without a dash is all architecture
        {"x-603-and-more", "powerpc:603"},   // shortened a word at a time
        {"x-common-64", "powerpc:common"},   // not "powerpc:common64"
        {"x-powerpc:750", "powerpc:750"},    // the whole printable name
        {"x-6000", "rs6000:6000"},
        {"x-powerpc", nullptr},              // a family, not an architecture
        {"x-03", nullptr},                   // only whole words after the colon
        {"elf32-", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const char* found = ruk_arch_named_by_target(c.name);
        EXPECT_EQ(found ? std::string(found) : "none", c.architecture ? c.architecture : "none") << c.name;
    }
}

TEST_F(format_lookup, the_list_of_formats_and_the_kinds_of_file)
{
    const std::vector<const char*> names = ruk_target_list();
    std::vector<std::string> listed(names.begin(), names.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"elf32-amiga", "aixcoff-rs6000", "elf32-powerpc", "elf32-powerpcle",
                                                "ppcboot", "elf32-little", "elf32-big", "srec", "symbolsrec",
                                                "verilog", "tekhex", "binary", "ihex"}));
    for (const char* name : names)
        EXPECT_STREQ(ruk_lookup_target_name(name)->name, name);

    EXPECT_STREQ(ruk_format_string(ruk_format::unknown), "unknown");
    EXPECT_STREQ(ruk_format_string(ruk_format::object), "object");
    EXPECT_STREQ(ruk_format_string(ruk_format::archive), "archive");
    EXPECT_STREQ(ruk_format_string(ruk_format::core), "core");
    EXPECT_STREQ(ruk_format_string(static_cast<ruk_format>(4)), "invalid");
}

} // namespace
} // namespace kiv
