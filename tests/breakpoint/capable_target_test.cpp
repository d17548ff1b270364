// What needs more of a target than the native one has: debug registers, and reports of forks, execs and libraries.
// A target that has them lies on top of a real, stopped process, and the tests tell the stop chain what it "saw".
#include "arch/kivarch.h"
#include "breakpoint/catchpoint.h"
#include "breakpoint/creation.h"
#include "breakpoint/internal.h"
#include "breakpoint/locations.h"
#include "breakpoint/stop_chain.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "run/program_space.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "support/debugger.h"
#include "symtab/shared_library.h"
#include "symtab/source_position.h"
#include "target/memory.h"

#include <set>
#include <tuple>

namespace kiv {
namespace {

using placement = std::tuple<core_addr, int, watch_access>;

// The state of the pretended debug registers. The target's functions capture nothing, so they
// share it through this one global: insertions and removals change what is placed, while the tests
// set the limits and the touched address and then compare the placements with what they expect.
struct hardware {
    // A multiset, so that inserting the same placement twice shows up as two entries and isn't
    // hidden.
    std::multiset<placement> placed;
    std::size_t registers = 2;
    bool has_read_watchpoints = true;
    // Both the question whether a watchpoint stopped the program and the one for its address are
    // answered from this; empty means that no watchpoint did.
    std::optional<core_addr> touched;
    // Indexed by system call number; each entry is how many catchpoints want that call.
    std::vector<int> syscall_counts;
} board;

// Returns 0 for success, 1 for a kind of watchpoint that the hardware lacks, and -1 when the
// registers are used up. The kind is tested first, so a read watchpoint gets 1 even on a full
// board.
int place(core_addr address, int length, watch_access access)
{
    if (access == watch_access::read && !board.has_read_watchpoints)
        return 1;
    if (board.placed.size() == board.registers)
        return -1;
    board.placed.emplace(address, length, access);
    return 0;
}

int lift(core_addr address, int length, watch_access access)
{
    // Extraction takes out one matching entry at most. Address, length and access must all equal
    // those of the insertion, otherwise nothing is removed and the caller gets -1.
    return board.placed.extract({address, length, access}) ? 0 : -1;
}

// Stands for inserting and for removing fork and exec catchpoints alike. The events themselves are
// made up by the tests, so there is nothing to record.
int accept_catchpoint(int)
{
    return 0;
}

// The check for hardware breakpoints allows two by its own fixed limit and doesn't look at the
// board, and a ranged one counts as two. Masked watchpoints are recorded with length 0, which
// tells them apart from ordinary ones; a zero mask is refused with -2.
target_vector capable_target{
    .to_shortname = "capable",
    .to_longname = "A target with debug registers",
    .to_doc = "For tests.",
    .to_can_use_hw_breakpoint = [](int, int count, int) { return count <= 2 ? 1 : -1; },
    .to_ranged_breakpoint_register_count = [](target_vector*) { return 2; },
    .to_insert_hw_breakpoint =
        [](kivarch*, bp_target_info* at) { return place(at->placed_address, at->length, watch_access::execute); },
    .to_remove_hw_breakpoint =
        [](kivarch*, bp_target_info* at) { return lift(at->placed_address, at->length, watch_access::execute); },
    .to_remove_watchpoint = [](core_addr at, int length, watch_access how,
                               expression*) { return lift(at, length, how); },
    .to_insert_watchpoint = [](core_addr at, int length, watch_access how,
                               expression*) { return place(at, length, how); },
    .to_insert_mask_watchpoint = [](target_vector*, core_addr at, core_addr,
                                    watch_access how) { return place(at, 0, how); },
    .to_remove_mask_watchpoint = [](target_vector*, core_addr at, core_addr,
                                    watch_access how) { return lift(at, 0, how); },
    .to_stopped_by_watchpoint = [] { return board.touched.has_value(); },
    .to_stopped_data_address = [](target_vector*) { return board.touched; },
    .to_masked_watchpoint_register_count = [](target_vector*, core_addr, core_addr mask) { return mask ? 1 : -2; },
    .to_insert_fork_catchpoint = accept_catchpoint,
    .to_remove_fork_catchpoint = accept_catchpoint,
    .to_insert_exec_catchpoint = accept_catchpoint,
    .to_remove_exec_catchpoint = accept_catchpoint,
    .to_syscall_catchpoint =
        [](int, bool, int, std::span<const int> counts) {
            // The span only views the caller's numbers, so they are copied for the test to look at
            // later.
            board.syscall_counts.assign(counts.begin(), counts.end());
            return 0;
        },
    .to_stratum = thread_stratum,
    .to_magic = target_magic,
};

const wait_status_record trap{.kind = TARGET_WAITKIND_STOPPED, .signal = KIV_SIGNAL_TRAP};

class capable : public debugger_test {
protected:
    // The process is started and stopped in main first, and only then is the capable target pushed
    // on top of it. The temporary breakpoint takes number 1 and is gone after the stop, so the
    // first breakpoint that a test makes is number 2.
    void start(std::string_view program = "counting")
    {
        command(string_printf("file %s/%s.clang-O0", KIV_TEST_PROGRAMS, program));
        command("tbreak main");
        command("run");
        add_target(&capable_target);
        push_target(&capable_target);
    }

    // What the user is told of such a stop, or "-" if the program would go on.
    std::string stop(const wait_status_record& status, core_addr pc = current_stop_pc())
    {
        // This has to come before the chain is built: it notes which watchpoints the reported
        // address belongs to, and the chain relies on that to decide whether they were hit.
        watchpoints_triggered(status);
        const bpstat_chain chain = bpstat_for_stop(current_program_space->aspace.get(), pc, inferior_ptid, status);
        if (bpstat_what(chain).main_action != BPSTAT_WHAT_STOP_NOISY)
            return "-";
        bpstat_print(chain, status.kind);
        return printed();
    }

    // Plays an access to the variable. With a new value it is a write that really changes the
    // process's memory; without one the memory stays as it was, as after a read. The touched
    // address stays set afterwards.
    std::string program_touches(std::string_view variable, std::optional<int> new_value = {})
    {
        board.touched = address_of(variable);
        if (new_value)
            write_memory_signed_integer(*board.touched, 4, byte_order::big, *new_value);
        return stop(trap);
    }

    static core_addr address_of(std::string_view variable)
    {
        return parse_and_eval_address(string_printf("&%s", variable));
    }
};

// The expression depends on two places, the pointer itself and the member that it points to, so
// one watchpoint needs both registers. That is why the next one, on total, falls back to a
// software watchpoint.
TEST_F(capable, write_watchpoint_follows_its_pointer)
{
    start();
    const auto watched = [](std::string_view member) {
        return std::multiset<placement>{{address_of("current"), 4, watch_access::write},
                                        {address_of(member), 4, watch_access::write}};
    };
    EXPECT_EQ(command("watch current->second"), "Hardware watchpoint 2: current->second\n");
    EXPECT_EQ(command("watch total"), "Watchpoint 3: total\n"); // no register is left
    command("delete 3");
    EXPECT_FALSE(insert_breakpoints().failed());
    EXPECT_EQ(board.placed, watched("pairs[0].second"));

    // The member held 2 already, so this write changes nothing and the program goes on.
    EXPECT_EQ(program_touches("pairs[0].second", 2), "-");
    // Moving the pointer changes the expression's value from 2 to 4 although neither member was
    // written. The next insertion must then watch the member of pairs[1] in place of the old one.
    EXPECT_EQ(program_touches("current", static_cast<int>(address_of("pairs[1]"))),
              "Hardware watchpoint 2: current->second\n\nOld value = 2\nNew value = 4\n");
    EXPECT_FALSE(insert_breakpoints().failed());
    EXPECT_EQ(board.placed, watched("pairs[1].second"));

    // It is watched whole or not at all.
    remove_breakpoints();
    // With one register the first of the two places fits and the second is refused. The first must
    // be taken out again, since a half-watched expression would miss changes.
    board.registers = 1;
    const insertion_report report = insert_breakpoints();
    EXPECT_EQ(report.outcome(), insertion_report::result::hardware_failed);
    EXPECT_TRUE(board.placed.empty());
    EXPECT_NE(command("continue")
                  .find("Warning:\nCould not insert hardware watchpoint 2.\n"
                        "Could not insert hardware breakpoints:\n"),
              std::string::npos);
    EXPECT_TRUE(board.placed.empty());
}

TEST_F(capable, read_watchpoints_make_do_with_one_access_watchpoint)
{
    start();
    // Read watchpoints are now answered with 1, which makes the debugger try access watchpoints
    // instead. The two equal requests share a single placement.
    board.has_read_watchpoints = false;
    command("rwatch total");
    command("rwatch total");
    EXPECT_FALSE(insert_breakpoints().failed());
    const std::multiset<placement> shared{{address_of("total"), 4, watch_access::access}};
    EXPECT_EQ(board.placed, shared);
    // The remaining watchpoint still needs the shared placement, so deleting the other one must
    // not lift it.
    command("delete 2");
    EXPECT_EQ(board.placed, shared);

    EXPECT_EQ(program_touches("total"), "Hardware read watchpoint 3: total\n\nValue = 0\n");
    // An access watchpoint also triggers on writes. The changed value, 0 to 5, gives the write
    // away, and a read watchpoint has to keep quiet about it.
    EXPECT_EQ(program_touches("total", 5), "-");
    EXPECT_EQ(program_touches("current"), "-");
    command("delete");
    EXPECT_TRUE(board.placed.empty());
}

TEST_F(capable, masked_watchpoint)
{
    start();
    // The target's answer of -2 for a zero mask becomes this error, and no number is used up: the
    // next watchpoint is still 2.
    EXPECT_EQ(command("watch total mask 0"), "Invalid mask or memory region.");
    EXPECT_EQ(command("awatch pairs[0].first mask 0xfffffffc"),
              "Masked hardware access (read/write) watchpoint 2: -location pairs[0].first\n");
    EXPECT_NE(command("info watchpoints").find("\n\tmask 0xfffffffc\n"), std::string::npos);
    // The mask ignores the two lowest address bits, so it matches the four bytes of the first
    // member and nothing in the second.
    EXPECT_EQ(program_touches("pairs[0].second"), "-");
    EXPECT_NE(program_touches("pairs[0].first").find("\nCheck the underlying instruction at PC"), std::string::npos);
}

TEST_F(capable, ranged_and_hardware_breakpoints)
{
    start();
    EXPECT_EQ(command("break-range *0x2000, *0x1000"), "Invalid address range, end precedes start.");
    EXPECT_EQ(command("break-range *0x1000"), "Too few arguments.");
    EXPECT_EQ(command("break-range *0x1000, *0x100f"),
              "Hardware assisted ranged breakpoint 2 from 0x1000 to 0x100f.\n");
    // The ranged breakpoint already counts for two registers, so this request would be the third,
    // over the limit of two.
    EXPECT_EQ(command("hbreak f"), "Hardware breakpoints used exceeds limit.");
    // Decoding the locations again must not lose the range: the single placement afterwards still
    // has 16 bytes, from 0x1000 up to and including 0x100f.
    breakpoint_re_set();
    EXPECT_FALSE(insert_breakpoints().failed());
    EXPECT_EQ(board.placed, (std::multiset<placement>{{0x1000, 16, watch_access::execute}}));

    EXPECT_EQ(breakpoint_here_p(current_program_space->aspace.get(), 0x100c), breakpoint_here::ordinary);
    // An address in the middle of the range counts as a hit just as its start does, while 0x1010
    // is the first one past the end.
    EXPECT_EQ(stop(trap, 0x100c), "\nRanged breakpoint 2, ");
    EXPECT_EQ(stop(trap, 0x1010), "-");
    EXPECT_NE(command("info breakpoints").find("\taddress range: [0x00001000, 0x0000100f]\n"), std::string::npos);
}

TEST_F(capable, fork_exec_and_library_catchpoints)
{
    start();
    for (const char* line : {"catch fork if total == 1", "tcatch exec", "catch unload ^libm"})
        command(line);
    EXPECT_FALSE(insert_breakpoints().failed());

    const wait_status_record forked{.kind = TARGET_WAITKIND_FORKED, .related_ptid = ptid_from_pid(42)};
    // The condition is false because total is still 0. Once it is set to 1, the same event stops
    // the program.
    EXPECT_EQ(stop(forked), "-");
    command("set var total = 1");
    EXPECT_EQ(stop(forked), "\nCatchpoint 2 (forked process 42), ");
    // A vfork is an event of its own, which the fork catchpoint doesn't answer to.
    EXPECT_EQ(stop({.kind = TARGET_WAITKIND_VFORKED}), "-");
    EXPECT_EQ(stop({.kind = TARGET_WAITKIND_EXECD, .execd_pathname = "/c/dir"}),
              "\nTemporary catchpoint 3 (exec'd /c/dir), ");

    std::vector<std::string>& removed = program_space_libraries(current_program_space).removed;
    // The catchpoint looks at the libraries removed, not at the kind of event alone. With only
    // libc.so gone the pattern matches nothing; once libm.so is there too it stops, and the report
    // names both.
    removed = {"libc.so"};
    EXPECT_EQ(stop({.kind = TARGET_WAITKIND_LOADED}), "-");
    removed.push_back("libm.so");
    EXPECT_EQ(stop({.kind = TARGET_WAITKIND_LOADED}), "\nCatchpoint 4\n  Inferior unloaded libc.so\n    libm.so\n");
}

TEST_F(capable, system_call_catchpoints_are_counted)
{
    start();
    // The architecture needs a way to find the system call number before such catchpoints can be
    // set. The numbers that the test checks come from the stop status instead.
    set_kivarch_get_syscall_number(target_kivarch, [](kivarch*, const ptid&) -> longest { return 0; });
    EXPECT_TRUE(command("catch syscall 0 02").ends_with("Catchpoint 2 (syscalls 0 2)\n"));
    EXPECT_TRUE(command("catch syscall nosuch").ends_with("Unknown syscall name 'nosuch'."));
    command("catch syscall 2");
    EXPECT_FALSE(insert_breakpoints().failed());
    // Call 0 is wanted by catchpoint 2, call 1 by none, and call 2 by both 2 and 3. The failed
    // command for an unknown name left no catchpoint behind.
    EXPECT_EQ(board.syscall_counts, (std::vector{1, 0, 2}));
    command("delete 2");
    // Deleting an inserted catchpoint tells the target at once, with no new insertion: both of its
    // calls go down by one.
    EXPECT_EQ(board.syscall_counts, (std::vector{0, 0, 1}));

    EXPECT_TRUE(any_syscall_catchpoints() && syscall_is_caught(2));
    EXPECT_EQ(stop({.kind = TARGET_WAITKIND_SYSCALL_ENTRY, .syscall_number = 0}), "-");
    EXPECT_TRUE(stop({.kind = TARGET_WAITKIND_SYSCALL_RETURN, .syscall_number = 2}).starts_with("\nCatchpoint 3 ("));
}

TEST_F(capable, longjmp_breakpoints_are_copied_from_one_master)
{
    start("workout");
    set_kivarch_get_longjmp_target(target_kivarch, [](frame_record*) { return std::optional<core_addr>(); });
    // Two re-sets in a row must still leave one master and not add another each time.
    breakpoint_re_set();
    breakpoint_re_set();
    ASSERT_EQ(breakpoint_chain().size(), 1u);

    const address_space* aspace = current_program_space->aspace.get();
    const core_addr entry = address_of("longjmp");
    // The master is only a pattern and doesn't count as a breakpoint at its address. Copying it
    // for a thread is what makes a stop there mean something.
    EXPECT_EQ(breakpoint_here_p(aspace, entry), breakpoint_here::none);
    set_longjmp_breakpoints_for_thread(inferior_thread(), get_frame_id(get_current_frame()));
    const bpstat_chain chain = bpstat_for_stop(aspace, entry, inferior_ptid, trap);
    EXPECT_EQ(bpstat_what(chain).main_action, BPSTAT_WHAT_SET_LONGJMP_RESUME);

    // The chain outlives the breakpoint.
    delete_longjmp_breakpoints(inferior_thread()->number);
    // The chain still has its entry, but the breakpoint behind it is deleted. It must then ask for
    // nothing, and must not reach for the deleted object.
    EXPECT_EQ(bpstat_what(chain).main_action, BPSTAT_WHAT_NONE);
    EXPECT_FALSE(frame_id_p(inferior_thread()->command_start_frame));
    EXPECT_EQ(breakpoint_chain().size(), 1u);
}

TEST_F(capable, a_call_returns_only_to_its_own_stack)
{
    start();
    const address_space* aspace = current_program_space->aspace.get();
    const frame_id here = get_stack_frame_id(get_current_frame());
    // The same address can be reached by a deeper call of the same code, so the frame decides.
    // Offset 0 is the frame that was called from, and the call is over; a stack address 16 higher
    // belongs to another frame, so the program just steps on.
    for (const auto& [stack_offset, action, dummy] :
         {std::tuple{0, BPSTAT_WHAT_STOP_SILENT, call_dummy_stop::stack_dummy},
          std::tuple{16, BPSTAT_WHAT_SINGLE, call_dummy_stop::none}}) {
        frame_id called = here;
        called.stack_addr += stack_offset;
        breakpoint* on_return =
            set_momentary_breakpoint(get_current_arch(), {.pspace = current_program_space, .pc = current_stop_pc()},
                                     called, bp_call_dummy, inferior_ptid);
        const bpstat_decision decision = bpstat_what(bpstat_for_stop(aspace, current_stop_pc(), inferior_ptid, trap));
        EXPECT_EQ(decision.main_action, action) << stack_offset;
        EXPECT_EQ(decision.call_dummy, dummy) << stack_offset;
        // Left in place, the matching breakpoint of the first pass would also be hit in the second
        // and hide its result.
        delete_breakpoint(on_return);
    }
}

TEST_F(capable, creation_gives_the_breakpoints_that_it_made)
{
    start();
    const std::vector<breakpoint*> placed = create_breakpoint({.arch = target_kivarch, .location = "main"});
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed.front(), get_breakpoint(breakpoint_count));
    EXPECT_EQ(placed.front()->locations.size(), 1u);

    const std::vector<breakpoint*> pending =
        create_breakpoint({.arch = target_kivarch, .location = "nosuch", .pending = pending_mode::make_pending});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.front(), get_breakpoint(breakpoint_count));
    EXPECT_TRUE(pending.front()->locations.empty());

    // In this mode an unknown location makes nothing here, and the number isn't used up either.
    const int newest = breakpoint_count;
    EXPECT_TRUE(
        create_breakpoint({.arch = target_kivarch, .location = "nosuch", .pending = pending_mode::ask}).empty());
    EXPECT_EQ(breakpoint_count, newest);
}

TEST_F(capable, pending_breakpoint_keeps_the_thread_that_it_was_given)
{
    // No program is loaded yet, so the breakpoint waits without a location and gets number 1. The
    // symbols loaded by start then resolve it, and that decoding must not reset the thread.
    create_breakpoint({.arch = target_kivarch, .location = "f", .thread = 3, .pending = pending_mode::make_pending});
    start();
    ASSERT_EQ(get_breakpoint(1)->locations.size(), 1u);
    EXPECT_EQ(get_breakpoint(1)->thread, 3);
}

} // namespace
} // namespace kiv
