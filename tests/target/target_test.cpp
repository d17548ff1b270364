// The target stack and the transfers, on a target that is no more than an array of bytes.
#include "arch/kivarch.h"
#include "breakpoint/locations.h"
#include "breakpoint/target_info.h"
#include "run/thread.h"
#include "support/debugger.h"
#include "target/child_target.h"
#include "target/data_cache.h"
#include "target/flash.h"
#include "target/memory.h"
#include "target/memory_breakpoints.h"
#include "target/one_file_target.h"
#include "target/section_table.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/section.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <unistd.h>

namespace kiv {
namespace {

// Runs the target stack, memory reads and searches, flash programming and breakpoint shadows
// against a vector of 0x8000 bytes that stands for addresses 0x1000 up to 0x9000. SetUp refills
// the vector and pushes the board, whose transfer and erase functions work straight on it, so
// tests can compare what the debugger reports with what memory really holds. Flash operations and
// closings are noted in a journal that tests compare as text. The last tests need no board and
// check range and signal helpers alone.
constexpr core_addr memory_start = 0x1000;
std::vector<byte> memory;
std::string memory_map_document;
// What the board was told to do, in order, with addresses and lengths in hexadecimal, as in "erase
// 1000+100;".
std::string journal;
std::size_t largest_read = 0;

longest transfer(target_vector*, const transfer_request& request)
{
    // Noted before the range check, so that requests which are refused count as well.
    if (!request.is_write())
        largest_read = std::max<std::size_t>(largest_read, request.length());
    // The start decides alone: a request that begins below 0x1000 fails even if its end reaches
    // into memory.
    if (request.offset < memory_start || request.offset >= memory_start + memory.size())
        return -1;
    const std::span<byte> rest = std::span(memory).subspan(request.offset - memory_start);
    // Cuts a request that runs past the last byte. The length returned then tells the caller how
    // much was done, so a short transfer is no error.
    const transfer_request part = request.first(rest.size());
    if (part.is_write())
        std::ranges::copy(part.write_buffer, rest.begin());
    else
        std::ranges::copy(rest.first(part.length()), part.read_buffer.begin());
    // Ordinary memory writes leave no entry, which is how the flash test tells the two kinds
    // apart.
    if (request.object == TARGET_OBJECT_FLASH)
        string_appendf(journal, "write %x+%x;", part.offset, part.length());
    return part.length();
}

// Fills with 0xff, so a byte that should have been preserved but was not written back shows up in
// the comparison. The address must lie within memory, as it is not checked here.
void erase(target_vector*, ulongest address, longest length)
{
    std::fill_n(memory.begin() + (address - memory_start), length, 0xff);
    string_appendf(journal, "erase %x+%x;", address, length);
}

target_vector board = {
    .to_shortname = "board",
    .to_longname = "Board",
    .to_doc = "",
    .to_close = [](bool quitting) { string_appendf(journal, "close %d;", quitting); },
    .to_stratum = process_stratum,
    .to_xfer_partial = transfer,
    .to_memory_map =
        [](target_vector*) {
            // The dereference relies on a document that parses; the test of faulty documents calls
            // parse_memory_map itself instead of going through the board.
            return memory_map_document.empty() ? std::vector<mem_region>() : *parse_memory_map(memory_map_document);
        },
    .to_flash_erase = erase,
    .to_flash_done = [](target_vector*) { journal += "done"; },
    .to_magic = target_magic,
};

class target_test : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        memory.resize(0x8000);
        // The count is cut to a byte, so each address holds its own low eight bits: 0x1004 holds 4
        // and 0x10fd holds 0xfd. The tests take their expected values from this.
        std::iota(memory.begin(), memory.end(), 0);
        add_target(&board);
        push_target(&board);
    }

    // A process runs on the board, and breakpoints stay in its memory while it is stopped.
    void start_process_with_breakpoints_inserted()
    {
        inferior_ptid = ptid_from_pid(1);
        inferior_appeared(current_inferior(), 1);
        add_thread_silent(inferior_ptid);
        // From here on the board counts as having a running program.
        board.to_has_execution = default_child_has_execution;
        // Without this a breakpoint would reach memory only when the program resumes, and the
        // tests look at memory straight after "break".
        command("set breakpoint always-inserted on");
    }
};

TEST_F(target_test, higher_strata_win_and_equal_ones_replace)
{
    // Both start as copies of the board. The rival keeps its stratum and so takes its place, while
    // the layer moves to a higher one and stays on top.
    target_vector layer = board, rival = board;
    layer.to_stratum = record_stratum;
    layer.to_shortname = "layer";
    layer.to_insert_fork_catchpoint = [](int) { return 0; };
    rival.to_insert_exec_catchpoint = [](int) { return 0; };
    push_target(&layer);
    push_target(&rival);
    // Only the board has been closed. The rival was pushed last but still went in beneath the
    // layer.
    EXPECT_EQ(journal, "close 0;");
    EXPECT_EQ(top_target(), &layer);
    EXPECT_EQ(layer.beneath, &rival);
    // The fork function comes from the layer and the exec function from the rival beneath it.
    // Neither has one for vfork, so the default answers 1.
    EXPECT_EQ(current_target.to_insert_fork_catchpoint(1), 0);
    EXPECT_EQ(current_target.to_insert_exec_catchpoint(1), 0);
    EXPECT_EQ(current_target.to_insert_vfork_catchpoint(1), 1);
    EXPECT_EQ(command("load x"), "You can't do that when your target is `layer'");

    // The board has already left the stack, so nothing happens and no third "close 1;" is noted;
    // the two below belong to the layer and the rival.
    EXPECT_FALSE(unpush_target(&board));
    pop_all_targets(true);
    EXPECT_EQ(journal, "close 0;close 1;close 1;");
}

TEST_F(target_test, tracing_reports_calls_and_bytes)
{
    targetdebug = 1;
    // The board is pushed anew with tracing on, and printed() then throws away whatever that
    // reported.
    unpush_target(&board);
    push_target(&board);
    printed();
    current_target.to_insert_fork_catchpoint(7);
    EXPECT_EQ(printed(), "target_insert_fork_catchpoint (7) = 1\n");
    read_memory_integer(0x1001, 2, byte_order::big);
    EXPECT_TRUE(printed().ends_with(", 0x1001, 2) = 2, bytes =\n 01 02\n"));
}

TEST_F(target_test, robust_read_finds_the_readable_end)
{
    // The request starts at 0x8064, so 3996 bytes are readable and the last 100 lie beyond the
    // end.
    const auto tail = read_memory_robust(top_target(), 0x9000 - 3996, 4096);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_TRUE(std::ranges::equal(tail[0].data, std::span(memory).last(3996)));
    // Here the first 100 bytes are unreadable, so a read from the start fails at once and the
    // block has to be found from its end: 357 - 100 leaves 257 bytes.
    const auto head = read_memory_robust(top_target(), memory_start - 100, 357);
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0].begin, memory_start);
    EXPECT_TRUE(std::ranges::equal(head[0].data, std::span(memory).first(257)));
}

TEST_F(target_test, robust_read_of_the_whole_space_costs_only_what_is_readable)
{
    largest_read = 0;
    // Asks for 4 GiB, of which 0x8000 - 16 bytes exist.
    const auto all = read_memory_robust(top_target(), memory_start + 16, longest{1} << 32);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].begin, memory_start + 16);
    EXPECT_TRUE(std::ranges::equal(all[0].data, std::span(memory).subspan(16)));
    // Holds for refused reads too, so the reader may not try the whole length in one request of
    // that size.
    EXPECT_LE(largest_read, std::size_t{1} << 20);
}

TEST_F(target_test, search_sees_across_chunks)
{
    const std::vector<byte> pattern = {9, 9, 9};
    // Three bytes at 15998 or 15999 lie across offset 16000, and those at 0x8000 - 3 end with the
    // last byte of memory.
    for (const std::size_t place : {15998, 15999, 16000, 32001, 0x8000 - 3}) {
        std::ranges::fill(memory, 0);
        std::ranges::copy(pattern, memory.begin() + place);
        EXPECT_EQ(target_search_memory(memory_start, memory.size(), pattern).address, memory_start + place);
        // A range of place + 2 bytes leaves out the last byte of the pattern, so a match here
        // would mean that the search looked past its end.
        EXPECT_EQ(target_search_memory(memory_start, place + 2, pattern).status, 0);
    }
}

TEST_F(target_test, strings_end_at_the_terminator_the_limit_or_the_edge)
{
    // The bytes fd, fe and ff are followed by 0 at 0x1100. The terminator counts as read but is
    // not part of the text.
    const target_string terminated = target_read_string(0x10fd, 100);
    EXPECT_EQ(terminated.text, "\xfd\xfe\xff");
    EXPECT_EQ(terminated.bytes_read, 4);
    EXPECT_EQ(target_read_string(0x1061, 5).text, "abcde");
    // Only two bytes are left before 0x9000 and neither is 0, so the string ends in an error.
    EXPECT_EQ(target_read_string(0x8ffe, 5).error, target_io_error);
    // Here the limit includes room for the terminator, so 5 gives four characters, against five
    // from target_read_string.
    EXPECT_EQ(read_memory_string(0x1061, 5), "abcd");
}

TEST_F(target_test, cache_evicts_the_oldest_line)
{
    inferior_ptid = ptid_from_pid(1);
    inferior_appeared(current_inferior(), 1);
    command("set dcache size 2");
    byte word[4];
    // 0x1004 lies in the line fetched for 0x1000. The two lines are then full, and 0x3000 pushes
    // one of them out.
    for (const core_addr address : {0x1000, 0x2000, 0x1004, 0x3000})
        read_stack(address, word);
    // The failed read pushes out the other old line and leaves none of its own, so only 0x3000
    // remains below. Its three hits come from one read of four bytes, the first of which had to
    // fetch the line.
    EXPECT_NE(target_read_stack(0x9000, word), 0);
    EXPECT_EQ(command("info dcache"), "Dcache 2 lines of 64 bytes each.\nContains data for process 1\n"
                                      "Line 0: address 0x3000 [3 hits]\nCache state: 1 active lines, 3 hits\n");
}

TEST_F(target_test, flash_is_erased_in_blocks_and_the_rest_written_back)
{
    // Flash covers 0x1000 to 0x1200 in two blocks of 0x100, with RAM right above it. The regions
    // are listed out of address order.
    memory_map_document = R"(<memory-map><memory type="ram" start="0x1200" length="0x100"/>
        <memory type="flash" start="0x1000" length="0x200"><property name="blocksize">0x100</property></memory>
        </memory-map>)";
    const std::vector<byte> data(0x10, 0xaa);
    std::vector<byte> expected = memory;
    // Writes the data, applies the same change to the expected copy and hands back the journal
    // emptied, so each comparison sees the operations of its own write alone.
    const auto write_at = [&](ulongest address, flash_preserve_mode mode) {
        const memory_write_request request{.begin = address, .data = data};
        EXPECT_EQ(target_write_memory_blocks({&request, 1}, mode, [](ulongest, int) {}), 0);
        std::ranges::copy(data, expected.begin() + (address - memory_start));
        return std::exchange(journal, {});
    };
    // The write lies inside the first block. The 0x10 bytes before it and the 0xe0 after it are
    // lost in the erasure and so are written again.
    EXPECT_EQ(write_at(0x1010, flash_preserve_mode::preserve),
              "erase 1000+100;write 1000+10;write 1010+10;write 1020+e0;done");
    // The write ends at 0x1101, one byte into the second block, so both are erased; f1 + 10 + ff
    // makes up the whole 0x200.
    EXPECT_EQ(write_at(0x10f1, flash_preserve_mode::preserve),
              "erase 1000+200;write 1000+f1;write 10f1+10;write 1101+ff;done");
    EXPECT_EQ(write_at(0x1210, flash_preserve_mode::preserve), "");
    EXPECT_EQ(memory, expected);
    // Eight bytes go to flash and eight to RAM. In this mode the rest of the erased block is not
    // restored, which is why the expected copy is compared before this write and not after it.
    EXPECT_EQ(write_at(0x11f8, flash_preserve_mode::discard), "erase 1100+100;write 11f8+8;done");
    // Address 0x1207 takes the last byte of the data, so the part in RAM was written too.
    EXPECT_EQ(memory[0x207], 0xaa);
    EXPECT_EQ(command("set var *(char*) 0x1000 = 1"), "Writing to flash memory forbidden in this context");
}

TEST_F(target_test, flash_needs_a_block_size)
{
    // A block size of 0 is treated like one that is missing.
    for (const char* property : {"", R"(<property name="blocksize">0</property>)"}) {
        EXPECT_FALSE(parse_memory_map(string_printf(
            R"(<memory-map><memory type="flash" start="0" length="1">%s</memory></memory-map>)", property)));
        EXPECT_NE(printed().find("Flash block size is not set"), std::string::npos);
    }
}

TEST_F(target_test, second_breakpoint_at_an_address_saves_the_real_instruction)
{
    start_process_with_breakpoints_inserted();
    command("break *0x1004");
    // The byte was 4, so a change proves that the breakpoint instruction is in memory.
    ASSERT_NE(memory[4], 4);

    bp_target_info second{.placed_address = 0x1004, .conditions = {}, .commands = {}};
    ASSERT_EQ(memory_insert_breakpoint(target_kivarch, &second), 0);
    // The shadow must hold the program's bytes and not the first breakpoint's instruction, or
    // lifting the second would put that instruction back for good.
    EXPECT_TRUE(
        std::ranges::equal(std::span(second.shadow_contents).first(second.shadow_len), std::vector<byte>{4, 5, 6, 7}));

    // What is written over a breakpoint appears when that is lifted.
    write_memory_unsigned_integer(0x1003, 2, byte_order::big, 0xaabb);
    EXPECT_NE(memory[4], 0xbb);
    command("delete 1");
    // 0xaa was written beside the breakpoint, 0xbb was kept aside until the lifting, and 05 was
    // never touched.
    EXPECT_EQ(read_memory_unsigned_integer(0x1003, 3, byte_order::big), 0xaabb05u);
}

// A target that performs the program's stores keeps a breakpoint's instruction whole and hands over what the program
// stored there, whatever its value. Reads and lifting then see the program's bytes, and memory alone never decides
// what belongs to whom: a byte that memory holds is the instruction's even where the program has changed it.
TEST_F(target_test, what_the_program_stores_under_a_breakpoint_goes_into_its_shadow)
{
    start_process_with_breakpoints_inserted();
    command("break *0x1004");
    command("break *0x1008");
    const std::vector<byte> instruction(memory.begin() + 4, memory.begin() + 8);
    // One copy of the instruction serves as the expected value at both places below.
    ASSERT_EQ(std::vector<byte>(memory.begin() + 8, memory.begin() + 12), instruction);

    // The first byte equals the instruction's own, and the store runs from one placement into the next.
    const std::vector<byte> stored{instruction[2], 0xbb, 0xc0, 0xc1};
    // The store covers 0x1006 and 0x1007 in the first placement, 0x1008 and 0x1009 in the second.
    breakpoint_take_program_store(0x1006, stored);
    EXPECT_EQ(std::vector<byte>(memory.begin() + 4, memory.begin() + 8), instruction);
    EXPECT_EQ(std::vector<byte>(memory.begin() + 8, memory.begin() + 12), instruction);
    // The 00 in the constant is the place of address 0x1006, four bytes from the low end, and is
    // filled with the instruction's byte, known only at run time.
    EXPECT_EQ(read_memory_unsigned_integer(0x1003, 8, byte_order::big),
              0x030405'00bbc0c10aull | ulongest{instruction[2]} << 32);

    // Memory that differs from the instruction is not taken for the program's.
    memory[11] = 0xee;
    EXPECT_EQ(read_memory_unsigned_integer(0x100b, 1, byte_order::big), 0x0bu);

    // The debugger's own write goes under the breakpoint too, which stays whole where it wrote.
    write_memory_unsigned_integer(0x1007, 1, byte_order::big, 0xcc);
    EXPECT_EQ(memory[7], instruction[3]);

    command("delete 1");
    EXPECT_EQ(std::vector<byte>(memory.begin() + 4, memory.begin() + 8), (std::vector<byte>{4, 5, instruction[2], 0xcc}));
    command("delete 2");
    // The 0xee put into memory is gone, because lifting writes the whole shadow back.
    EXPECT_EQ(std::vector<byte>(memory.begin() + 8, memory.begin() + 12), (std::vector<byte>{0xc0, 0xc1, 0x0a, 0x0b}));
}

// Unpushed, the target serves the file's sections at their link-time addresses and nothing else, and closing it
// closes the file.
TEST_F(target_test, one_file_target_reads_a_file_at_its_linked_addresses)
{
    ruk_file_ptr file = ruk_openr(KIV_TEST_PROGRAMS "/recursion.clang-O0", "");
    ASSERT_TRUE(file && ruk_check_format(file.get(), ruk_format::object));
    ruk_section* text = ruk_get_section_by_name(file.get(), ".text");
    ASSERT_TRUE(text);
    std::vector<byte> expected(16);
    ASSERT_TRUE(ruk_get_section_contents(file.get(), text, expected, 0));
    // Taken before the file is moved into the target. The section pointer is used once more below,
    // only to be compared.
    const auto text_address = static_cast<ulongest>(text->vma);

    const one_file_target_ptr target = target_ruk_reopen(std::move(file));
    EXPECT_STREQ(target->to_longname, "RUK backed target");
    EXPECT_EQ(target->to_stratum, dummy_stratum);
    EXPECT_FALSE(target->beneath);
    std::vector<byte> read(16);
    EXPECT_EQ(target_read(target.get(), TARGET_OBJECT_MEMORY, "", read, text_address), 16);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(target_read(target.get(), TARGET_OBJECT_AUXV, "", read, 0), -1);
    // An address outside the sections reads as 0 bytes, while a kind of object the target does not
    // serve is an error, -1.
    EXPECT_EQ(target_read(target.get(), TARGET_OBJECT_MEMORY, "", read, 0x10), 0);
    const section_table* sections = target->to_get_section_table(target.get());
    ASSERT_TRUE(sections);
    // Finding the very same section object shows that the target took over the open file.
    EXPECT_TRUE(std::ranges::any_of(*sections, [&](const section_table_entry& each) { return each.section == text; }));

    // Memory of the program is not the target's business.
    EXPECT_EQ(top_target(), &board);
}

TEST_F(target_test, child_target_translates_flags_and_errors)
{
    // The board offers no file operations, so this fails until the child target is pushed.
    EXPECT_EQ(target_fileio_open("x", 0, 0).error, FILEIO_ENOSYS);
    target_vector child = inf_child_target();
    push_target(&child);
    const std::string path = testing::TempDir() + "kiv-file-io-" + std::to_string(getpid());
    const auto write_file = [&](int flags, const std::vector<byte>& bytes) {
        const int descriptor = target_fileio_open(path, FILEIO_O_WRONLY | flags, 0600).value;
        target_fileio_pwrite(descriptor, bytes, 0);
        target_fileio_close(descriptor);
    };
    write_file(FILEIO_O_CREAT, memory);
    // Writes one 0 over a first byte that is 0 already. Without the truncating flag the rest of
    // the file must survive, so it still equals memory.
    write_file(FILEIO_O_CREAT, {0});
    EXPECT_EQ(target_fileio_read_alloc(path), memory);
    write_file(FILEIO_O_CREAT | FILEIO_O_TRUNC, {});
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(target_fileio_open(path, 0x4, 0).error, 22);
    EXPECT_EQ(target_fileio_unlink(path).value, 0);
    EXPECT_EQ(target_fileio_unlink(std::string(5000, 'x')).error, 91);
}

TEST(memory_ranges, merge_when_they_touch)
{
    std::vector<mem_range> ranges = {{10, 5}, {0, 10}, {20, 1}, {12, 1}};
    normalize_mem_ranges(ranges);
    // 0 to 10 touches 10 to 15, which also contains 12, so one range of 15 bytes results; the gap
    // before 20 keeps that one apart.
    EXPECT_EQ(ranges, (std::vector<mem_range>{{0, 15}, {20, 1}}));
    EXPECT_FALSE(mem_ranges_overlap(0, 4, 4, 4));
    // The first range ends at 0x100000000, so its end must not be computed in 32 bits.
    EXPECT_TRUE(mem_ranges_overlap(0xfffffff0, 16, 0xffffffff, 1));
}

TEST(signals, keep_their_own_numbers)
{
    EXPECT_EQ(kiv_signal_from_name("SIG32"), 77);
    EXPECT_EQ(kiv_signal_from_name("EXC_BREAKPOINT"), 150);
    EXPECT_EQ(kiv_signal_from_name("0"), KIV_SIGNAL_UNKNOWN);
    // A low byte of 0x7f means stopped, with the signal in the next byte, here 0x0a or 10. A low
    // byte of 0 means exited, with the status above it, here 8.
    EXPECT_EQ(wait_status_to_string(store_waitstatus(0x0a7f)), "status->kind = stopped, signal = SIGBUS");
    EXPECT_EQ(wait_status_to_string(store_waitstatus(0x0800)), "status->kind = exited, status = 8");
}

} // namespace
} // namespace kiv
