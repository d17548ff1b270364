// An architecture may know signal trampolines that their call-frame information does not mark as such.
#include "dwarf/frame_unwinder.h"

#include "arch/kivarch.h"
#include "frame/frame.h"
#include "support/debugger.h"

namespace kiv {
namespace {

using signal_frames = debugger_test;

TEST_F(signal_frames, the_architecture_may_call_a_frame_a_signal_trampoline)
{
    command("file " KIV_TEST_PROGRAMS "/recursion.clang-O0");
    command("break fib if n == 3");
    command("run");
    printed();
    const std::string plain = command("backtrace");
    ASSERT_NE(plain.find("#1  0x"), std::string::npos) << plain;
    ASSERT_NE(plain.find(" in fib (n=4) at recursion.c:"), std::string::npos) << plain;

    // The frame that called the innermost one is taken for a signal trampoline, and its callers are still found.
    dwarf2_frame_set_signal_frame_p(target_kivarch, [](kivarch*, frame_record* frame) {
        return frame_relative_level(frame) == 1;
    });
    reinit_frame_cache();
    const std::string marked = command("backtrace");
    EXPECT_NE(marked.find("#0  fib (n=3) at recursion.c:"), std::string::npos) << marked;
    EXPECT_NE(marked.find("#1  <signal handler called>\n"), std::string::npos) << marked;
    EXPECT_NE(marked.find(" in fib (n=5) at recursion.c:"), std::string::npos) << marked;
    EXPECT_NE(marked.find(" in main (argc="), std::string::npos) << marked;

    dwarf2_frame_set_signal_frame_p(target_kivarch, nullptr);
    reinit_frame_cache();
    EXPECT_EQ(command("backtrace"), plain);
}

} // namespace
} // namespace kiv
