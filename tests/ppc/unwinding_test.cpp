// Steps through a whole program and compares the backtrace at every instruction with the calls that were executed.

#include "arch/register_cache.h"
#include "frame/frame.h"
#include "ppc/instruction.h"
#include "ppc/registers.h"
#include "support/debugger.h"

namespace kiv {
namespace {

// One call as the test saw it happen: where it will return to, and the caller's stack pointer at
// the moment of the call. The unwinder has to find the same pair for the caller's frame.
struct executed_call {
    core_addr return_address;
    core_addr sp;
};

class unwinding : public debugger_test, public testing::WithParamInterface<const char*> {
protected:
    static core_addr live(int regnum) { return regcache_cooked_read_unsigned(get_current_regcache(), regnum).value; }

    // Leaves out the frames of functions that made tail calls.
    static std::vector<executed_call> unwound_calls()
    {
        std::vector<executed_call> calls;
        // The current frame itself is skipped, as it has made no call yet. Inserting at the front
        // puts the outermost caller first, the order in which the test pushes its calls.
        for (frame_record* frame = get_current_frame(); (frame = get_prev_frame(frame));)
            if (get_frame_type(frame) == NORMAL_FRAME)
                calls.insert(calls.begin(), {get_frame_pc(frame), get_frame_sp(frame)});
        return calls;
    }

    static std::string describe(const std::vector<executed_call>& calls)
    {
        std::string text;
        for (const executed_call& call : calls)
            string_appendf(text, "%x/%x ", call.return_address, call.sp);
        return text;
    }
};

TEST_P(unwinding, is_right_at_every_instruction)
{
    command(string_printf("file %s/prologues.%s", KIV_TEST_PROGRAMS, GetParam()));
    command("break *main");
    command("run");
    // The breakpoint is on the address itself, so the program stops before the prologue of main
    // and this is its first instruction.
    core_addr main = live(PPC_PC_REGNUM);

    // Clang's call-frame information does not cover prologues and epilogues.
    std::string_view build = GetParam();
    bool only_at_calls = build.starts_with("clang") && !build.ends_with("nodebug");

    std::vector<executed_call> calls;
    int steps = 0;
    // Inside a callee the list is not empty, which keeps the loop going; it ends once main itself
    // has returned.
    for (; !calls.empty() || get_frame_func(get_current_frame()) == main; steps++) {
        core_addr pc = live(PPC_PC_REGNUM);
        // The stack pointer is compared too, because a deeper activation can pass the same address
        // with a lower one. A linking branch to the next word, or one not taken, is dropped again
        // right here on the following step.
        if (!calls.empty() && pc == calls.back().return_address && live(PPC_SP_REGNUM) >= calls.back().sp)
            calls.pop_back();

        ppc_instruction insn = ppc_read_instruction(target_kivarch, pc);
        bool is_call = insn.is_branch() && insn.links();
        if (is_call || !only_at_calls) {
            ASSERT_EQ(describe(unwound_calls()), describe(calls)) << command("x/i $pc");
        }
        // Recorded after the comparison, since the call has not happened yet, and before the step,
        // since the callee may move the stack pointer.
        if (is_call)
            calls.push_back({pc + ppc_instruction_size, live(PPC_SP_REGNUM)});
        command("stepi");
    }
    // Guards against a loop that ended early and so compared little or nothing.
    EXPECT_GT(steps, 300);
}

INSTANTIATE_TEST_SUITE_P(builds, unwinding,
                         testing::Values("clang-O0", "clang-O2", "gcc-O0", "gcc-O2", "clang-O0-nodebug",
                                         "clang-O2-nodebug", "gcc-O0-nodebug", "gcc-O2-nodebug", "gcc-Os-nodebug"));

} // namespace
} // namespace kiv
