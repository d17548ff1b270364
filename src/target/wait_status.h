// What a target reports when it has been waited for.
#pragma once

#include "common/ptid.h"
#include "target/signals.h"

#include <string>

namespace kiv {

enum target_waitkind : int {
    TARGET_WAITKIND_EXITED,
    TARGET_WAITKIND_STOPPED,
    TARGET_WAITKIND_SIGNALLED,
    TARGET_WAITKIND_LOADED, // a shared library was loaded
    TARGET_WAITKIND_FORKED,
    TARGET_WAITKIND_VFORKED,
    TARGET_WAITKIND_EXECD,
    TARGET_WAITKIND_VFORK_DONE, // the vfork child released its parent
    TARGET_WAITKIND_SYSCALL_ENTRY,
    TARGET_WAITKIND_SYSCALL_RETURN,
    TARGET_WAITKIND_SPURIOUS,
    TARGET_WAITKIND_IGNORE,     // an asynchronous poll found nothing
    TARGET_WAITKIND_NO_HISTORY, // a replay reached the end of its log
    TARGET_WAITKIND_NO_RESUMED,
};

struct wait_status_record {
    target_waitkind kind = TARGET_WAITKIND_SPURIOUS;
    int exit_code = 0;                // EXITED
    kiv_signal signal = KIV_SIGNAL_0; // STOPPED, SIGNALLED
    ptid related_ptid{};              // FORKED, VFORKED: the new process
    std::string execd_pathname{};     // EXECD
    int syscall_number = 0;           // SYSCALL_ENTRY, SYSCALL_RETURN
    // STOPPED with a trap: an instruction raised it, the program's own or a breakpoint's, so it is no end of a single
    // step. A target that cannot tell leaves it false.
    bool by_trap_instruction = false;

    bool process_ended() const { return kind == TARGET_WAITKIND_EXITED || kind == TARGET_WAITKIND_SIGNALLED; }
    bool is_fork() const { return kind == TARGET_WAITKIND_FORKED || kind == TARGET_WAITKIND_VFORKED; }
};

// Option of a wait: do not block.
inline constexpr int TARGET_WNOHANG = 1;

std::string wait_status_to_string(const wait_status_record& status);

// Decodes a wait status in the POSIX layout.
wait_status_record store_waitstatus(int host_status);

} // namespace kiv
