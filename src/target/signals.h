// The debugger's own numbering of signals, the same for every host, target and protocol.
#pragma once

#include <optional>
#include <string_view>

namespace kiv {

// Only the signals that the code mentions have enumerators; every value below KIV_SIGNAL_LAST is valid.
enum kiv_signal : int {
    KIV_SIGNAL_0 = 0, // no signal
    KIV_SIGNAL_HUP = 1,
    KIV_SIGNAL_INT = 2,
    KIV_SIGNAL_QUIT = 3,
    KIV_SIGNAL_ILL = 4,
    KIV_SIGNAL_TRAP = 5,
    KIV_SIGNAL_ABRT = 6,
    KIV_SIGNAL_EMT = 7,
    KIV_SIGNAL_FPE = 8,
    KIV_SIGNAL_KILL = 9,
    KIV_SIGNAL_BUS = 10,
    KIV_SIGNAL_SEGV = 11,
    KIV_SIGNAL_SYS = 12,
    KIV_SIGNAL_PIPE = 13,
    KIV_SIGNAL_ALRM = 14,
    KIV_SIGNAL_TERM = 15,
    KIV_SIGNAL_URG = 16,
    KIV_SIGNAL_STOP = 17,
    KIV_SIGNAL_TSTP = 18,
    KIV_SIGNAL_CONT = 19,
    KIV_SIGNAL_CHLD = 20,
    KIV_SIGNAL_TTIN = 21,
    KIV_SIGNAL_TTOU = 22,
    KIV_SIGNAL_IO = 23,
    KIV_SIGNAL_VTALRM = 26,
    KIV_SIGNAL_PROF = 27,
    KIV_SIGNAL_WINCH = 28,
    KIV_SIGNAL_USR1 = 30,
    KIV_SIGNAL_USR2 = 31,
    KIV_SIGNAL_POLL = 33,
    KIV_SIGNAL_WAITING = 36,
    KIV_SIGNAL_LWP = 37,
    KIV_SIGNAL_PRIO = 44,
    KIV_SIGNAL_CANCEL = 76,
    KIV_SIGNAL_UNKNOWN = 143,
    KIV_SIGNAL_DEFAULT = 144, // in a resume request: the signal that the thread stopped with
    KIV_SIGNAL_LAST = 151,
};

std::string_view kiv_signal_to_name(kiv_signal signal);   // "SIGSEGV", or "?"
std::string_view kiv_signal_to_string(kiv_signal signal); // "Segmentation fault"
kiv_signal kiv_signal_from_name(std::string_view name);   // KIV_SIGNAL_UNKNOWN when there is none

// "Host" numbers are those of the AmigaOS run-time library, never those of <signal.h>.
kiv_signal kiv_signal_from_host(int host_number);
int kiv_signal_to_host(kiv_signal signal); // warns and gives 0 when the host has no such signal

// A number typed by the user; an error unless it is 1 to 15.
kiv_signal kiv_signal_from_command(long long number);

} // namespace kiv
