// What a remote target sends of its static markers and of the memory that a trace frame holds.
#include "common/errors.h"
#include "trace/scope.h"
#include "trace/tracepoint.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(marker_definition, id_and_extra_data_are_hex_encoded)
{
    std::size_t extra = 0;
    const static_tracepoint_marker marker = parse_marker_definition("10004a0:6d61726b:6869;more", &extra);
    EXPECT_EQ(marker.address, 0x10004a0u);
    EXPECT_EQ(marker.marker_id, "mark");
    EXPECT_EQ(marker.extra_data, "hi"); // the text stops at what is not hexadecimal
    EXPECT_EQ(extra, 17u);
    try {
        parse_marker_definition("10004a0:6d61726b");
        FAIL();
    } catch (const error_exception& failure) {
        EXPECT_EQ(failure.message, "bad marker definition: 10004a0:6d61726b");
    }
}

TEST(traceframe_info, memory_elements_become_ranges)
{
    const std::optional<traceframe_info> info = parse_traceframe_info_xml(
        "<traceframe-info><memory start=\"0x1000\" length=\"16\"/><memory start=\"8192\" length=\"4\"/>"
        "</traceframe-info>");
    ASSERT_TRUE(info);
    ASSERT_EQ(info->memory.size(), 2u);
    EXPECT_EQ(info->memory[0].start, 0x1000u);
    EXPECT_EQ(info->memory[0].length, 16);
    EXPECT_EQ(info->memory[1].start, 8192u);
    EXPECT_TRUE(parse_traceframe_info_xml("<traceframe-info/>"));
    EXPECT_FALSE(parse_traceframe_info_xml("<traceframe-info><memory start=\"1\"/></traceframe-info>"));
    EXPECT_FALSE(parse_traceframe_info_xml("<traceframe-info><memory"));
}

} // namespace
} // namespace kiv
