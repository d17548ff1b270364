// Process record and replay on a machine of the test's own, whose recording hook logs what its one instruction
// changes: r3 counts up, and the count is stored in a ring of four words.
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "breakpoint/target_info.h"
#include "run/record.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "support/debugger.h"
#include "target/target.h"
#include "target/transfer.h"

#include <filesystem>
#include <map>
#include <unistd.h>

namespace kiv {
namespace {

constexpr core_addr code_start = 0x1000;
constexpr core_addr ring = 0x2000;
constexpr int r3 = 3;

// The machine's memory, byte by byte. Reading an address that was not written before creates it as
// zero, so there are no holes.
std::map<core_addr, byte> memory;
// The machine's own registers by number, apart from the debugger's register cache, which has to
// fetch them from here and store them back.
std::map<int, register_buffer> registers;

uint32_t word_at(core_addr address)
{
    byte bytes[4];
    for (int i = 0; i < 4; i++)
        bytes[i] = memory[address + i];
    return load_u32(bytes, byte_order::big);
}

void set_word(core_addr address, uint32_t value)
{
    byte bytes[4];
    store_u32(bytes, byte_order::big, value);
    for (int i = 0; i < 4; i++)
        memory[address + i] = bytes[i];
}

uint32_t reg(int regnum)
{
    return load_u32(registers[regnum].data(), byte_order::big);
}

void set_reg(int regnum, uint32_t value)
{
    store_u32(registers[regnum].data(), byte_order::big, value);
}

// The count picks the word, so count 1 goes to 0x2004, count 3 to 0x200c, and count 4 wraps round
// to 0x2000.
core_addr slot_for(uint32_t count)
{
    return ring + 4 * (count % 4);
}

// Every resume executes one instruction, stepping or not; the wait reports the trap after it.
void execute(target_vector*, ptid, bool, kiv_signal)
{
    const int pc = kivarch_pc_regnum(target_kivarch);
    // The count goes up before it is stored, so the slot is that of the new count: from 0 the
    // first instruction writes 1 to 0x2004 and moves pc from 0x1000 to 0x1004. The recording hook
    // has to foresee the same slot.
    set_reg(r3, reg(r3) + 1);
    set_word(slot_for(reg(r3)), reg(r3));
    set_reg(pc, reg(pc) + 4);
}

// The count at which a Ctrl-C comes, and the one at which the machine faults.
uint32_t interrupt_at = 0;
constexpr uint32_t fault_at = 10;

ptid report_trap(target_vector*, ptid, wait_status_record& status, int)
{
    status = {.kind = TARGET_WAITKIND_STOPPED, .signal = reg(r3) == fault_at ? KIV_SIGNAL_SEGV : KIV_SIGNAL_TRAP};
    // The count is at least 1 after an instruction, so an interrupt_at of 0 means that no Ctrl-C
    // comes. The signal reported is still the trap; only the flag tells of the interrupt.
    if (reg(r3) == interrupt_at)
        quit_flag = 1;
    return inferior_ptid;
}

longest transfer(target_vector*, const transfer_request& request)
{
    // Addresses below the code are refused, so a null pointer can't be read, and so is any object
    // other than memory.
    if (request.object != TARGET_OBJECT_MEMORY || request.offset < code_start)
        return -1;
    for (std::size_t i = 0; i < request.length(); i++) {
        if (request.is_write())
            memory[request.offset + i] = request.write_buffer[i];
        else
            request.read_buffer[i] = memory[request.offset + i];
    }
    // A request is served whole, so callers never have to come back for a remainder.
    return request.length();
}

// Runs before the instruction does and lists what it is about to change, so that the old values
// can be kept. The end entry closes the group and makes it one instruction in the log; a result
// other than 0 means that recording failed.
int record_instruction(kivarch* arch, regcache* cache, core_addr)
{
    record_arch_list_add_reg(cache, r3);
    record_arch_list_add_reg(cache, kivarch_pc_regnum(arch));
    const auto count = static_cast<uint32_t>(regcache_raw_read_unsigned(cache, r3).value);
    // The register still has the old count, hence the one added: with r3 at 0 the word to keep is
    // the one at 0x2004.
    if (record_arch_list_add_mem(slot_for(count + 1), 4) != 0)
        return -1;
    return record_arch_list_add_end();
}

// Operations that are not named here are null. Recording looks for several of these on the stack,
// which is why a test can take them away one by one from a copy.
target_vector machine{
    .to_shortname = "machine",
    .to_longname = "a machine of one instruction",
    .to_doc = "Counts.",
    .to_resume = execute,
    .to_wait = report_trap,
    .to_fetch_registers =
        [](target_vector*, regcache* cache, int regnum) {
            // A negative number asks for all registers, so the loop runs from 0 to the last one;
            // for 3 it runs just once, from 3 to 3.
            for (int each = regnum < 0 ? 0 : regnum; each <= (regnum < 0 ? kivarch_num_regs(target_kivarch) - 1 : regnum);
                 each++)
                regcache_raw_supply(cache, each, registers[each]);
        },
    .to_store_registers = [](target_vector*, regcache* cache,
                             int regnum) { regcache_raw_collect(cache, regnum, registers[regnum]); },
    .to_prepare_to_store = [](regcache*) {},
    .to_insert_breakpoint = [](kivarch*, bp_target_info*) { return 0; },
    .to_remove_breakpoint = [](kivarch*, bp_target_info*) { return 0; },
    .to_stopped_by_watchpoint = [] { return false; },
    .to_stopped_data_address = [](target_vector*) -> std::optional<core_addr> { return std::nullopt; },
    .to_kill =
        [](target_vector* self) {
            // The machine leaves the stack before the inferior is mourned, so after a kill no live
            // target remains beneath a core file.
            unpush_target(self);
            generic_mourn_inferior();
        },
    .to_thread_alive = [](target_vector*, ptid) { return true; },
    .to_stratum = process_stratum,
    .to_has_all_memory = default_child_has_all_memory,
    .to_has_memory = default_child_has_memory,
    .to_has_stack = default_child_has_stack,
    .to_has_registers = default_child_has_registers,
    .to_has_execution = default_child_has_execution,
    .to_make_corefile_notes = [](ruk_file*) { return std::vector<byte>{}; },
    .to_xfer_partial = transfer,
    .to_magic = target_magic,
};

class record_test : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        add_target(&machine);
        push_target(&machine);
        inferior_ptid = ptid_from_pid(1);
        inferior_appeared(current_inferior(), 1);
        add_thread_silent(inferior_ptid);
        set_reg(kivarch_pc_regnum(target_kivarch), code_start);
        set_reg(1, 0x8000);
        // The words start as a0 to a3, which the counts in these tests don't reach, so a word that
        // reads a0 plus its index was either not written yet or has been undone.
        for (uint32_t i = 0; i < 4; i++)
            set_word(ring + 4 * i, 0xa0 + i);
        // The values above were set behind the debugger's back, so anything it has cached must be
        // dropped.
        registers_changed();
        // Commands that would ask first go ahead on their own, unless a test turns the questions
        // on again.
        command("set confirm off");
    }

    static std::string state()
    {
        // Reads the machine itself and not the register cache, so a match proves that undone and
        // redone values really got there. Only r3 is in decimal.
        return string_printf("pc=%x r3=%d ring=%x,%x,%x,%x", reg(kivarch_pc_regnum(target_kivarch)), reg(r3),
                             word_at(ring), word_at(ring + 4), word_at(ring + 8), word_at(ring + 12));
    }
};

TEST_F(record_test, without_a_recording_hook_the_target_is_refused)
{
    EXPECT_EQ(command("record"), "Process record: the current architecture doesn't support record function.");
    EXPECT_EQ(command("reverse-stepi"), "Target machine does not support this command.");
    // The command works without recording too, and the limit it gives is the default.
    EXPECT_EQ(command("info record"), "target record is not active.\nMax logged instructions is 200000.\n");
}

// The first operation in the order that recording needs, and that no target beneath has, is named.
TEST_F(record_test, a_stack_without_an_operation_that_recording_needs_is_refused)
{
    set_kivarch_process_record(target_kivarch, record_instruction);
    const struct {
        void (*take_away)(target_vector&);
        const char* refusal;
    } cases[] = {
        {[](target_vector& t) { t.to_resume = nullptr; }, "Could not find 'to_resume' method on the target stack."},
        {[](target_vector& t) { t.to_wait = nullptr; }, "Could not find 'to_wait' method on the target stack."},
        {[](target_vector& t) { t.to_store_registers = nullptr; },
         "Could not find 'to_store_registers' method on the target stack."},
        {[](target_vector& t) { t.to_insert_breakpoint = nullptr; },
         "Could not find 'to_insert_breakpoint' method on the target stack."},
        {[](target_vector& t) { t.to_remove_breakpoint = nullptr; },
         "Could not find 'to_remove_breakpoint' method on the target stack."},
        {[](target_vector& t) {
             t.to_remove_breakpoint = nullptr;
             t.to_wait = nullptr;
         },
         "Could not find 'to_wait' method on the target stack."},
    };
    for (const auto& [take_away, refusal] : cases) {
        // A copy, so that the machine itself keeps all its operations for the next case.
        target_vector lacking = machine;
        take_away(lacking);
        // Both are in the process stratum, so the copy takes the machine's place and the machine
        // can't supply the missing operation from beneath.
        push_target(&lacking);
        EXPECT_EQ(command("record"), refusal);
        EXPECT_EQ(record_target_pushed(), nullptr) << refusal;
        // Puts the machine back before the copy goes out of scope, since the stack must not keep a
        // pointer to it.
        push_target(&machine);
    }
    // With nothing missing the same command succeeds, so the refusals above left nothing half set
    // up.
    EXPECT_EQ(command("record"), "");
    EXPECT_NE(record_target_pushed(), nullptr);
}

TEST_F(record_test, reverse_execution_undoes_what_was_recorded_and_replay_redoes_it)
{
    set_kivarch_process_record(target_kivarch, record_instruction);
    const std::string start = state();
    EXPECT_EQ(command("record"), "");
    EXPECT_EQ(command("record"),
              "Process record target already running.  Use \"record stop\" to stop record target first.");
    for (int i = 0; i < 3; i++)
        command("stepi");
    // Three instructions of four bytes bring pc from 0x1000 to 0x100c, and counts 1 to 3 fill
    // words 1 to 3. Word 0 waits for the fourth.
    const std::string after_three = state();
    EXPECT_EQ(after_three, "pc=100c r3=3 ring=a0,1,2,3");
    EXPECT_EQ(command("info record"), "Record mode:\n"
                                      "Lowest recorded instruction number is 1.\n"
                                      "Highest recorded instruction number is 3.\n"
                                      "Log contains 3 instructions.\n"
                                      "Max logged instructions is 200000.\n");

    const std::string reversed = command("reverse-continue");
    EXPECT_NE(reversed.find("No more reverse-execution history.\n"), std::string::npos) << reversed;
    EXPECT_EQ(state(), start);
    // The direction is reversed only for the length of the command; otherwise the next plain step
    // would go backwards.
    EXPECT_EQ(execution_direction, exec_direction::forward);
    // Number 0 is the place before the first instruction, where everything has been undone.
    EXPECT_NE(command("info record").find("Replay mode:\nLowest recorded instruction number is 1.\n"
                                          "Current instruction number is 0.\n"),
              std::string::npos);

    // Forwards again, from the log alone: the machine does not run.
    command("stepi");
    // Only the first instruction is redone, so words 2 and 3 still have their old values.
    EXPECT_EQ(state(), "pc=1004 r3=1 ring=a0,1,a2,a3");
    // The bookmark remembers the place in the log, instruction 1, and not just the address.
    EXPECT_EQ(command("bookmark"), "Saved bookmark 1 at 0x1004\n");
    const std::string forward = command("continue");
    EXPECT_NE(forward.find("No more reverse-execution history.\n"), std::string::npos) << forward;
    EXPECT_EQ(state(), after_three);

    // The cursor is at 3 after the continue, so getting to 1 means undoing two instructions.
    EXPECT_NE(command("goto-bookmark 1").find("Go backward to insn number 1\n"), std::string::npos);
    EXPECT_EQ(state(), "pc=1004 r3=1 ring=a0,1,a2,a3");
    EXPECT_EQ(command("info bookmarks"), "   1       0x1004    '1'\n");
    EXPECT_EQ(command("goto-bookmark 1"), "Already at insn '1'.");
    // A number beyond the log is refused and the cursor stays, as the move to the end right after
    // shows.
    EXPECT_EQ(command("record goto 7"), "Target insn '7' not found.");
    EXPECT_NE(command("record goto end").find("Go forward to insn number 3\n"), std::string::npos);
    EXPECT_EQ(state(), after_three);
    EXPECT_EQ(command("record stop"), "Process record is stopped and all execution logs are deleted.\n");
    EXPECT_EQ(command("record stop"), "Process record is not started.\n");
}

// Recording steps the machine one instruction at a time, and a Ctrl-C between two of them ends the continue.
TEST_F(record_test, an_interrupt_while_recording_stops_the_program)
{
    set_kivarch_process_record(target_kivarch, record_instruction);
    command("record");
    // From a count of 0 the continue records three instructions before the flag is raised. It is
    // cleared again below, so that the second continue isn't held up.
    interrupt_at = 3;
    const std::string stopped = command("continue");
    interrupt_at = 0;
    EXPECT_NE(stopped.find("\nProgram received signal SIGINT, Interrupt.\n"), std::string::npos) << stopped;
    EXPECT_EQ(state(), "pc=100c r3=3 ring=a0,1,2,3");
    // The stop has used up the flag; if it stayed set, it would interrupt whatever came next.
    EXPECT_EQ(quit_flag, 0);
    EXPECT_NE(command("info record").find("Log contains 3 instructions.\n"), std::string::npos);
    // This continue goes on from count 3 until the machine faults at 10, which shows that a signal
    // other than the trap ends a recorded continue as well.
    EXPECT_NE(command("continue").find("\nProgram received signal SIGSEGV, Segmentation fault.\n"), std::string::npos);
}

// At level 2 the replay names each entry that it executes; memory also with its address and length.
TEST_F(record_test, replay_traces_each_entry_at_level_two)
{
    set_kivarch_process_record(target_kivarch, record_instruction);
    command("record");
    command("stepi");
    command("set debug record 2");
    const std::string traced = command("reverse-stepi");
    // Only pieces of the lines are compared, because the numbers after the open 0x vary from run
    // to run. The word at 0x2004 is the slot of count 1.
    for (const std::string_view line : {"Process record: record_end 0x", " to inferior.\n",
                                        "Process record: record_mem 0x", " to inferior addr = 0x2004 len = 4.\n",
                                        "Process record: record_reg 0x", " to inferior num = 3.\n"})
        EXPECT_NE(traced.find(line), std::string::npos) << line << " in:\n" << traced;
    // Going backwards, the entries are taken in the opposite order to that in which the hook added
    // them, so the end comes first and the registers last.
    EXPECT_LT(traced.find("record_end"), traced.find("record_mem"));
    command("set debug record 1");
    EXPECT_EQ(command("stepi").find("record_mem"), std::string::npos);
}

TEST_F(record_test, a_full_log_drops_its_oldest_instruction)
{
    set_kivarch_process_record(target_kivarch, record_instruction);
    command("set record insn-number-max 3");
    // With this off, a full log makes room by itself instead of stopping the program.
    command("set record stop-at-limit off");
    command("record");
    for (int i = 0; i < 4; i++)
        command("stepi");
    // Numbers are not given out again: after four steps instruction 1 is gone, and 2 to 4 make up
    // the three that fit.
    EXPECT_EQ(command("info record"), "Record mode:\n"
                                      "Lowest recorded instruction number is 2.\n"
                                      "Highest recorded instruction number is 4.\n"
                                      "Log contains 3 instructions.\n"
                                      "Max logged instructions is 3.\n");
    command("reverse-stepi");
    command("reverse-stepi");
    // Only what lies before the cursor may go, so the limit grows instead.
    EXPECT_EQ(command("set record insn-number-max 1"), "\nwarning: Auto increase record/replay buffer limit to 3.\n");
    // Instructions 4 and 3 are undone, so word 0 is back from 4 to a0 and word 3 from 3 to a3. The
    // change of the limit has not moved the program.
    EXPECT_EQ(state(), "pc=1008 r3=2 ring=a0,1,2,a3");
}

TEST_F(record_test, a_register_written_by_the_user_is_undone)
{
    set_kivarch_process_record(target_kivarch, record_instruction);
    command("record");
    command("stepi");
    // While recording, the write becomes an instruction of its own in the log, so the first step
    // back undoes only the write and the second the program's instruction.
    command("set $r3 = 40");
    EXPECT_EQ(reg(r3), 40u);
    command("reverse-stepi");
    EXPECT_EQ(reg(r3), 1u); // the value from before the write
    command("reverse-stepi");
    EXPECT_EQ(state(), "pc=1000 r3=0 ring=a0,a1,a2,a3");
    // In replay mode a write, once agreed to, ends the log here and is the first instruction of the new one.
    command("set confirm on");
    // With questions on, the write has to ask, because it throws away the recorded future.
    EXPECT_NE(command("set $r3 = 7").find("Change register r3?"), std::string::npos);
    // Both older instructions lay ahead of the cursor and are gone; the one left is the write
    // itself, and undoing it gives 0 again.
    EXPECT_EQ(command("info record"), "Record mode:\n"
                                      "Lowest recorded instruction number is 1.\n"
                                      "Highest recorded instruction number is 1.\n"
                                      "Log contains 1 instructions.\n"
                                      "Max logged instructions is 200000.\n");
    command("reverse-stepi");
    EXPECT_EQ(state(), "pc=1000 r3=0 ring=a0,a1,a2,a3");
}

// The regions that go into a core file: the code, and the 16 bytes of the ring's four words. A
// result other than 0 from the visitor ends the walk and is passed on.
int ring_and_code(kivarch*, memory_region_visitor visit)
{
    if (const int stop = visit(code_start, 0x100, true, false, true))
        return stop;
    return visit(ring, 16, true, true, false);
}

TEST_F(record_test, a_saved_log_replays_the_same_from_its_core_file)
{
    set_kivarch_process_record(target_kivarch, record_instruction);
    set_kivarch_find_memory_regions(target_kivarch, ring_and_code);
    command("set architecture powerpc:common");
    // The hooks belong to one architecture object, and the command above may have put another in
    // its place, so they are set again on the one that is current now.
    set_kivarch_process_record(target_kivarch, record_instruction);
    set_kivarch_find_memory_regions(target_kivarch, ring_and_code);
    set_kivarch_gcore_ruk_target(target_kivarch, "elf32-powerpc"); // there is no executable to take it from
    // The process id keeps test runs at the same time from writing to the same file.
    const std::string name =
        (std::filesystem::temp_directory_path() / ("kiv-record-" + std::to_string(::getpid()))).string();
    command("record");
    for (int i = 0; i < 3; i++)
        command("stepi");
    command("reverse-stepi"); // the cursor in the middle of the log stays there
    EXPECT_EQ(command("record save " + name), "Saved core file " + name + " with execution log.\n");
    // Saving must leave the program where it was, with two instructions done and the third undone,
    // although the core file has the state from the start of the log.
    EXPECT_EQ(state(), "pc=1008 r3=2 ring=a0,1,2,a3");
    EXPECT_NE(command("info record").find("Current instruction number is 2.\n"), std::string::npos);
    command("record stop");
    // With both the log and the machine gone, whatever is read from here on has to come from the
    // core file.
    command("kill");

    const std::string restored = command("record restore " + name);
    EXPECT_NE(restored.find("Restored records from core file " + name), std::string::npos) << restored;
    EXPECT_EQ(command("record save again"),
              "This command can only be used with target 'record'.\nUse 'target record' first.\n");
    // Asks the debugger, where state() would read the machine, which replay from a core file
    // doesn't touch. The cast reads the ring as an array of four ints.
    const auto live = [&] { return command("output/x $pc") + " " + command("output/x $r3") + " " +
                                   command("output/x *(int (*)[4]) 0x2000"); };
    // The restored log stands at its beginning, not at the place where the cursor was when it was
    // saved.
    EXPECT_EQ(live(), "0x1000 0x0 {0xa0, 0xa1, 0xa2, 0xa3}");
    // There is no process that could take the write, so replay from a core file can't branch off
    // into a new log as it can on a live machine.
    EXPECT_EQ(command("print $r3 = 5"), "You can't do that without a process to debug.");
    const std::string forward = command("continue");
    EXPECT_NE(forward.find("No more reverse-execution history.\n"), std::string::npos) << forward;
    EXPECT_EQ(live(), "0x100c 0x3 {0xa0, 0x1, 0x2, 0x3}");
    command("reverse-stepi");
    // One step back from 3 undoes only the last instruction: word 3 returns to 0xa3 and pc to
    // 0x1008. The log thus kept the old values as well as the new.
    EXPECT_EQ(live(), "0x1008 0x2 {0xa0, 0x1, 0x2, 0xa3}");
    EXPECT_EQ(command("info record"), "Replay mode:\n"
                                      "Lowest recorded instruction number is 1.\n"
                                      "Current instruction number is 2.\n"
                                      "Highest recorded instruction number is 3.\n"
                                      "Log contains 3 instructions.\n"
                                      "Max logged instructions is 200000.\n");
    command("record stop");
    EXPECT_TRUE(target_has_registers()); // the core file stays
    ::unlink(name.c_str());
}

// The machine serves the core writer too: without notes to write there is no core file, not even a part of one.
TEST_F(record_test, a_core_file_without_notes_is_not_left_behind)
{
    const std::string name =
        (std::filesystem::temp_directory_path() / ("kiv-gcore-" + std::to_string(::getpid()))).string();
    // The regions are supplied, so the missing notes are all that stands in the way.
    set_kivarch_find_memory_regions(target_kivarch, ring_and_code);
    // Without the architecture's hook the notes are left to the target, and the machine returns an
    // empty vector.
    set_kivarch_make_corefile_notes(target_kivarch, nullptr);
    EXPECT_EQ(command("gcore " + name), "Target does not support core file generation.");
    EXPECT_FALSE(std::filesystem::exists(name));
}

} // namespace
} // namespace kiv
