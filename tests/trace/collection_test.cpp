// The items that tell a tracing target what to collect, and the text lines in which a target describes its run.
#include "common/errors.h"
#include "trace/actions.h"
#include "trace/definitions.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

using strings = std::vector<std::string>;

// Sorting comes first because it also joins ranges, and the tests expect the joined form. The list
// passed in is changed by this.
strings items_of(collection_list& list)
{
    list.sort_memranges();
    return list.to_strings();
}

TEST(collection, frame_relative_ranges_that_touch_become_one)
{
    collection_list list;
    // 12 to 16 is added before 8 to 12, and together they give 8 bytes from 8. The base register 1
    // is collected as well, as bit 1 in "R02".
    list.add_memrange(1, 12, 4);
    list.add_memrange(1, 8, 4);
    EXPECT_EQ(items_of(list), (strings{"R02", "M1,00000008,8"}));
}

TEST(collection, registers_read_as_one_hexadecimal_number)
{
    collection_list only_first;
    only_first.add_register(0);
    EXPECT_EQ(items_of(only_first), strings{"R01"});
    collection_list ninth;
    // Register 8 is the lowest bit of the second byte, which is printed first: 01, then 00.
    ninth.add_register(8);
    EXPECT_EQ(items_of(ninth), strings{"R0100"});
    EXPECT_THROW(ninth.add_register(256), error_exception);
    collection_list nothing;
    // With no register marked there is no item at all, not even an empty mask.
    EXPECT_TRUE(items_of(nothing).empty());
}

TEST(collection, absolute_ranges_compare_as_addresses)
{
    collection_list list;
    // As a signed number this start is negative and would sort before 0x1000; the expected order
    // is by unsigned address.
    list.add_memrange(-1, static_cast<std::int32_t>(0x80000000), 4);
    list.add_memrange(-1, 0x1000, 0x10);
    // 0x1000 to 0x1010 and 0x1008 to 0x1018 overlap, so they come out as one range of 0x18 bytes.
    list.add_memrange(-1, 0x1008, 0x10);
    list.add_memrange(-1, static_cast<std::int32_t>(0xfffffff0), 8);
    // An offset from register 2, so it follows the absolute ranges and marks that register, giving
    // "R04". The -1 of the others stands for no register and marks none.
    list.add_memrange(2, -8, 4);
    EXPECT_EQ(items_of(list), (strings{"R04", "M-1,00001000,18M-1,80000000,4M-1,fffffff0,8M2,fffffff8,4"}));
}

TEST(collection, items_hold_whole_ranges_and_grow_past_their_first_room)
{
    collection_list list;
    // Four bytes every 0x10 leave gaps, so no two ranges may be joined and all 200 must survive.
    for (int i = 0; i < 200; ++i)
        list.add_memrange(-1, 0x100000 + 0x10 * i, 4);
    ASSERT_EQ(list.memranges().size(), 200u);
    EXPECT_EQ(list.memranges()[199].start, 0x100000 + 0x10 * 199);
    const strings items = items_of(list);
    std::size_t ranges = 0;
    for (const std::string& item : items) {
        // Each item has to stay within the length limit and start with a whole range; counting the
        // letter M over all items then shows that none was lost at a border.
        EXPECT_LE(item.size(), 184u);
        EXPECT_TRUE(item.starts_with("M-1,"));
        ranges += static_cast<std::size_t>(std::count(item.begin(), item.end(), 'M'));
    }
    EXPECT_EQ(ranges, 200u);
    EXPECT_GT(items.size(), 1u);
}

TEST(collection, expressions_follow_the_ranges)
{
    collection_list list;
    list.set_collect_static_data();
    list.add_memrange(-1, 0x2000, 2);
    auto x = std::make_unique<agent_expr>();
    ax_const_l(*x, 1);
    ax_simple(*x, aop_end);
    // The list takes over the expression.
    list.add_agent_expr(std::move(x));
    // Static data comes first, then the ranges, then the expression: its length 3 and its bytes,
    // 22 01 for the constant and 27 for the end.
    EXPECT_EQ(items_of(list), (strings{"L", "M-1,00002000,2X00000003,220127"}));
}

TEST(status_line, entries_are_read_by_their_keys)
{
    trace_status status;
    // The leading 0 says that no run is going on. Descriptions travel as pairs of hexadecimal
    // digits, here "notes", followed by a tracepoint number.
    parse_status_line("0;tstop:6e6f746573:0;tframes:5", status);
    EXPECT_TRUE(status.running_known);
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.stop_reason, trace_stop_reason::stop_command);
    EXPECT_EQ(status.stop_description, "notes");
    EXPECT_EQ(status.frames, 5);

    // Parsed into the same record, so old values must give way. The unknown key "foo" is passed
    // over, and sizes are hexadecimal: 1000 is 4096.
    parse_status_line("1;tframes:3;foo:1;tsize:1000;tf:0", status);
    EXPECT_TRUE(status.running);
    EXPECT_EQ(status.frames, 3);
    EXPECT_EQ(status.buffer_size, 4096);
    EXPECT_EQ(status.stop_reason, trace_stop_reason::buffer_full); // "tf" is the start of "tfull"
    // The "notes" from the line before must not stick to the new reason.
    EXPECT_FALSE(status.stop_description);

    parse_status_line("0;terror:6f6f7073:2;starttime:5543df72ba240;username:6d65", status);
    EXPECT_EQ(status.stop_reason, trace_stop_reason::error);
    EXPECT_EQ(status.stop_description, "oops");
    EXPECT_EQ(status.stopping_tracepoint, 2);
    EXPECT_EQ(status.start_time, 1500000000123456);
    EXPECT_EQ(status.user_name, "me");

    parse_status_line("0;terror:6f6f", status); // no tracepoint after the description
    EXPECT_EQ(status.stop_description, "oo");

    // An unknown key with a colon is skipped, as above, but an entry without one is malformed. The
    // exception is caught by hand because its message is compared too.
    try {
        parse_status_line("0;tnotrun", status);
        FAIL();
    } catch (const error_exception& failure) {
        EXPECT_EQ(failure.message, "Malformed trace status, at tnotrun\nStatus line: '0;tnotrun'\n");
    }
}

TEST(status_line, written_as_it_is_read)
{
    trace_status status{.running = false,
                        .stop_reason = trace_stop_reason::error,
                        .stopping_tracepoint = 3,
                        .stop_description = "bad",
                        .frames = 2,
                        .buffer_free = 10,
                        .circular = true};
    // Fields that were not set are left out, and numbers are written in hexadecimal, so 10 free
    // bytes become "a".
    EXPECT_EQ(status_line(status), "0;terror:626164:3;tframes:2;tfree:a;circular:1");
    trace_status again;
    parse_status_line(status_line(status), again);
    EXPECT_EQ(again.stop_description, "bad");
    EXPECT_EQ(again.stopping_tracepoint, 3);
    EXPECT_EQ(again.buffer_free, 10);
    EXPECT_TRUE(again.circular);
}

TEST(definition_lines, tracepoint_pieces_gather_in_one_record)
{
    uploaded_tracepoints list;
    // Each later piece repeats the number and address, 1:10000, and so finds the same record. F5
    // gives the original size, and X3 announces a condition of three bytes.
    parse_tracepoint_line("T1:10000:E:0:0:F5:X3,010203", list);
    parse_tracepoint_line("A1:10000:M-1,00001000,4", list);
    parse_tracepoint_line("Z1:10000:at:0:1:66", list);
    // The text starts at 0 and has 0xd characters, which is the length of "collect total".
    parse_tracepoint_line("Z1:10000:cmd:0:d:636f6c6c65637420746f74616c", list);
    parse_tracepoint_line("V1:10000:3:40", list);
    parse_tracepoint_line("T2:20000:D:2:1:S", list);
    ASSERT_EQ(list.records.size(), 2u);
    const uploaded_tp& first = list.records[0];
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(first.address, 0x10000u);
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.orig_size, 5);
    EXPECT_EQ(first.cond, "010203");
    EXPECT_EQ(first.actions, strings{"M-1,00001000,4"});
    EXPECT_EQ(first.at_string, "f");
    EXPECT_EQ(first.cmd_strings, strings{"collect total"});
    EXPECT_EQ(first.hit_count, 3);
    EXPECT_EQ(first.traceframe_usage, 0x40u);
    EXPECT_EQ(list.records[1].number, 2); // oldest first
    EXPECT_FALSE(list.records[1].enabled);
    EXPECT_EQ(list.records[1].step, 2);
    EXPECT_EQ(list.records[1].pass, 1);

    uploaded_variables variables;
    // The initial value is 64 bits in hexadecimal, so all ones read as -1.
    parse_tsv_line("3:ffffffffffffffff:1:636f756e74", variables);
    ASSERT_EQ(variables.records.size(), 1u);
    EXPECT_EQ(variables.records[0].name, "count");
    EXPECT_EQ(variables.records[0].initial_value, -1);
    EXPECT_TRUE(variables.records[0].builtin);
}

TEST(definition_lines, source_texts_fit_their_buffer)
{
    EXPECT_EQ(encode_tracepoint_source(1, 0x10000, "at", "f", 2000), "1:10000:at:0:1:66");
    // The line has only 17 characters, yet a buffer of 50 is refused, so the size must leave more
    // room than the result takes.
    EXPECT_THROW(encode_tracepoint_source(1, 0x10000, "at", "f", 50), error_exception);
    // 1000 characters make 2000 hexadecimal digits, which alone would fill the buffer.
    EXPECT_THROW(encode_tracepoint_source(1, 0x10000, "cmd", std::string(1000, 'x'), 2000), error_exception);
}

TEST(definition_lines, merged_variables_get_free_names_and_the_target_numbers)
{
    create_trace_state_variable("__tsv_0");
    create_trace_state_variable("kept").initial_value = 9;
    uploaded_variables variables;
    // This variable comes without a name. "__tsv_0" is taken on our side, so it becomes "__tsv_1"
    // and keeps number 7.
    parse_tsv_line("7:0:0:", variables);
    // The name is "kept", which exists already: our variable takes the target's number 4 but holds
    // on to its own initial value 9 instead of 2.
    parse_tsv_line("4:2:0:6b657074", variables);
    merge_target_tsvs(variables);
    // Merging uses the records up.
    EXPECT_TRUE(variables.records.empty());
    ASSERT_NE(find_trace_state_variable("__tsv_1"), nullptr);
    EXPECT_EQ(find_trace_state_variable("__tsv_1")->number, 7);
    EXPECT_EQ(find_trace_state_variable("kept")->number, 4);
    EXPECT_EQ(find_trace_state_variable("kept")->initial_value, 9);
    // The target does not know this one, so it gets a number after the target's highest, 7 + 1,
    // and cannot clash.
    EXPECT_EQ(find_trace_state_variable("__tsv_0")->number, 8); // above the highest
}

} // namespace
} // namespace kiv
