// The printed form of a wait status, and its decoding from the POSIX layout.
#include "target/wait_status.h"

#include "utility/format.h"

namespace kiv {

namespace {

// Only an exit, a stop and a death by signal add a detail to their name; the other kinds give
// fixed text.
std::string describe(const wait_status_record& status)
{
    switch (status.kind) {
    case TARGET_WAITKIND_EXITED: return string_printf("exited, status = %d", status.exit_code);
    case TARGET_WAITKIND_STOPPED: return string_printf("stopped, signal = %s", kiv_signal_to_name(status.signal));
    case TARGET_WAITKIND_SIGNALLED: return string_printf("signalled, signal = %s", kiv_signal_to_name(status.signal));
    case TARGET_WAITKIND_LOADED: return "loaded";
    case TARGET_WAITKIND_FORKED: return "forked";
    case TARGET_WAITKIND_VFORKED: return "vforked";
    case TARGET_WAITKIND_EXECD: return "execd";
    case TARGET_WAITKIND_SYSCALL_ENTRY: return "entered syscall";
    case TARGET_WAITKIND_SYSCALL_RETURN: return "exited syscall";
    case TARGET_WAITKIND_SPURIOUS: return "spurious";
    case TARGET_WAITKIND_IGNORE: return "ignore";
    case TARGET_WAITKIND_NO_HISTORY: return "no-history";
    case TARGET_WAITKIND_NO_RESUMED: return "no-resumed";
    default: return "unknown???";
    }
}

} // namespace

std::string wait_status_to_string(const wait_status_record& status)
{
    return "status->kind = " + describe(status);
}

// The low byte tells the kind and the next one the detail: 0x0300 is an exit with code 3, 0x057f a
// stop by host signal 5, and 0x000b a death by host signal 11.
wait_status_record store_waitstatus(int host_status)
{
    const int low = host_status & 0xff;
    const int high = (host_status >> 8) & 0xff;
    if (low == 0)
        return {.kind = TARGET_WAITKIND_EXITED, .exit_code = high};
    // Must be tested before the last case, which would take 0x7f for signal 127.
    if (low == 0x7f)
        return {.kind = TARGET_WAITKIND_STOPPED, .signal = kiv_signal_from_host(high)};
    // The mask drops bit 0x80, the core dump flag, so 0x8b gives host signal 11 just as 0x0b does.
    return {.kind = TARGET_WAITKIND_SIGNALLED, .signal = kiv_signal_from_host(low & 0x7f)};
}

} // namespace kiv
