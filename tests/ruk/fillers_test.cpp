// The fillers that stand in the slots of a vector whose format lacks a feature: each one's answer and error code.
#include "ruk/fixture.h"

#include "ruk/link/link_info.h"

namespace kiv {
namespace {

using fillers = ruk_test;

// Runs FILLER with the error code set to something else, and tells what it left.
template <typename Call>
auto answer_and_error(Call filler)
{
    ruk_set_error(ruk_error_type::file_truncated);
    auto answer = filler();
    return std::pair(answer, ruk_get_error());
}

TEST_F(fillers, each_answers_as_its_name_says)
{
    constexpr ruk_error_type invalid = ruk_error_type::invalid_operation, untouched = ruk_error_type::file_truncated;
    const ruk_file_ptr file = ruk_create("out", nullptr);
    ruk_section* section = ruk_make_section(file.get(), ".data");
    ruk_file* no_file = nullptr;

    EXPECT_EQ(answer_and_error([&] { return ruk_invalid_operation_false(no_file, 3); }), std::pair(false, invalid));
    EXPECT_EQ(answer_and_error([&] { return ruk_invalid_operation_null<ruk_symbol*>(no_file); }),
              std::pair(static_cast<ruk_symbol*>(nullptr), invalid));
    EXPECT_EQ(answer_and_error([&] { return ruk_invalid_operation_minus_one<long>(no_file); }),
              std::pair(-1L, invalid));
    EXPECT_EQ(answer_and_error([&] { return ruk_invalid_operation_minus_one<std::optional<ruk_symbol_table>>(); }),
              std::pair(std::optional<ruk_symbol_table>(), invalid));
    EXPECT_EQ(answer_and_error([&] { return ruk_generic_zero<uint32_t>(no_file, nullptr); }), std::pair(0u, untouched));
    EXPECT_EQ(answer_and_error([&] { return ruk_no_symbols_count(no_file); }),
              std::pair(std::optional<ruk_symbol_table>(ruk_symbol_table()), untouched));

    EXPECT_EQ(answer_and_error([&] { return ruk_nocore_failing_command(file.get()); }),
              std::pair(static_cast<const char*>(nullptr), invalid));
    EXPECT_EQ(answer_and_error([&] { return ruk_nocore_failing_signal(file.get()); }), std::pair(0, invalid));
    EXPECT_EQ(answer_and_error([&] { return ruk_nocore_matches_executable(file.get(), file.get()); }),
              std::pair(false, invalid));
    EXPECT_EQ(answer_and_error([&] { return ruk_nocore_pid(file.get()); }), std::pair(0, invalid));

    const auto no_relocs =
        answer_and_error([&] { return ruk_generic_canonicalize_no_relocs(file.get(), section, {}); });
    ASSERT_TRUE(no_relocs.first);
    EXPECT_TRUE(no_relocs.first->empty());
    EXPECT_EQ(no_relocs.second, untouched);
    const auto no_line = answer_and_error([&] { return ruk_generic_find_line_none(file.get(), {}, nullptr); });
    EXPECT_FALSE(no_line.first);
    EXPECT_EQ(no_line.second, untouched);
    EXPECT_EQ(answer_and_error([&] { return ruk_generic_init_private_section_data(section, section, nullptr); }),
              std::pair(true, untouched));
    EXPECT_EQ(answer_and_error([&] { return ruk_generic_is_group_section(section); }), std::pair(false, untouched));
    EXPECT_EQ(answer_and_error([&] { return ruk_generic_discard_group(section); }), std::pair(true, untouched));
    ruk_link_info link;
    EXPECT_EQ(answer_and_error([&] { return ruk_generic_gc_sections(file.get(), link); }), std::pair(true, untouched));
    EXPECT_EQ(answer_and_error([&] { return ruk_generic_merge_sections(file.get(), link); }),
              std::pair(true, untouched));
    ruk_set_error(untouched);
    ruk_generic_void(file.get(), section);
    EXPECT_EQ(ruk_get_error(), untouched);
}

// A vector that names none of these features gets the fillers.
TEST_F(fillers, an_image_format_is_filled_with_them)
{
    const ruk_file_ptr image = open_text(":00000001FF\n");
    ASSERT_TRUE(image);
    const ruk_target& vector = *image->target;
    EXPECT_EQ(vector.core.core_file_pid, ruk_nocore_pid);
    EXPECT_EQ(vector.core.core_file_matches_executable_p, ruk_nocore_matches_executable);
    EXPECT_EQ(vector.link.discard_group, ruk_generic_discard_group);
    EXPECT_EQ(vector.link.is_group_section, ruk_generic_is_group_section);
    EXPECT_EQ(vector.relocs.canonicalize_reloc, ruk_generic_canonicalize_no_relocs);
    EXPECT_EQ(vector.lines.find_line, ruk_generic_find_line_none);
}

} // namespace
} // namespace kiv
