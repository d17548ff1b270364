// The names and descriptions of the signals, and the conversions at the edges of the debugger's numbering.
#include "target/signals.h"

#include "common/errors.h"

#include <string>
#include <vector>

namespace kiv {

namespace {

struct signal_row {
    std::string name; // empty for the values that are no signals
    std::string description;
};

void add_real_time_signals(std::vector<signal_row>& rows, int first, int last)
{
    for (int number = first; number <= last; ++number)
        rows.push_back({"SIG" + std::to_string(number), "Real-time event " + std::to_string(number)});
}

std::vector<signal_row> make_signal_table()
{
    std::vector<signal_row> rows = {
        {"0", "Signal 0"},
        {"SIGHUP", "Hangup"},
        {"SIGINT", "Interrupt"},
        {"SIGQUIT", "Quit"},
        {"SIGILL", "Illegal instruction"},
        {"SIGTRAP", "Trace/breakpoint trap"},
        {"SIGABRT", "Aborted"},
        {"SIGEMT", "Emulation trap"},
        {"SIGFPE", "Arithmetic exception"},
        {"SIGKILL", "Killed"},
        {"SIGBUS", "Bus error"},
        {"SIGSEGV", "Segmentation fault"},
        {"SIGSYS", "Bad system call"},
        {"SIGPIPE", "Broken pipe"},
        {"SIGALRM", "Alarm clock"},
        {"SIGTERM", "Terminated"},
        {"SIGURG", "Urgent I/O condition"},
        {"SIGSTOP", "Stopped (signal)"},
        {"SIGTSTP", "Stopped (user)"},
        {"SIGCONT", "Continued"},
        {"SIGCHLD", "Child status changed"},
        {"SIGTTIN", "Stopped (tty input)"},
        {"SIGTTOU", "Stopped (tty output)"},
        {"SIGIO", "I/O possible"},
        {"SIGXCPU", "CPU time limit exceeded"},
        {"SIGXFSZ", "File size limit exceeded"},
        {"SIGVTALRM", "Virtual timer expired"},
        {"SIGPROF", "Profiling timer expired"},
        {"SIGWINCH", "Window size changed"},
        {"SIGLOST", "Resource lost"},
        {"SIGUSR1", "User defined signal 1"},
        {"SIGUSR2", "User defined signal 2"},
        {"SIGPWR", "Power fail/restart"},
        {"SIGPOLL", "Pollable event occurred"},
        {"SIGWIND", "SIGWIND"},
        {"SIGPHONE", "SIGPHONE"},
        {"SIGWAITING", "Process's LWPs are blocked"},
        {"SIGLWP", "Signal LWP"},
        {"SIGDANGER", "Swap space dangerously low"},
        {"SIGGRANT", "Monitor mode granted"},
        {"SIGRETRACT", "Need to relinquish monitor mode"},
        {"SIGMSG", "Monitor mode data available"},
        {"SIGSOUND", "Sound completed"},
        {"SIGSAK", "Secure attention"},
        {"SIGPRIO", "SIGPRIO"},
    };
    // The numbers travel in the remote protocol, so the odd order is for ever.
    add_real_time_signals(rows, 33, 63);
    rows.push_back({"SIGCANCEL", "LWP internal signal"});
    add_real_time_signals(rows, 32, 32);
    add_real_time_signals(rows, 64, 127);
    rows.insert(rows.end(), {
                                {"SIGINFO", "Information request"},
                                {"", "Unknown signal"},
                                {"", "Internal error: printing KIV_SIGNAL_DEFAULT"},
                                {"EXC_BAD_ACCESS", "Could not access memory"},
                                {"EXC_BAD_INSTRUCTION", "Illegal instruction/operand"},
                                {"EXC_ARITHMETIC", "Arithmetic exception"},
                                {"EXC_EMULATION", "Emulation instruction"},
                                {"EXC_SOFTWARE", "Software generated exception"},
                                {"EXC_BREAKPOINT", "Breakpoint"},
                                {"", "KIV_SIGNAL_MAGIC"},
                            });
    return rows;
}

const signal_row& row_of(int signal)
{
    static const std::vector<signal_row> table = make_signal_table();
    return table[signal >= 0 && signal <= KIV_SIGNAL_LAST ? signal : KIV_SIGNAL_UNKNOWN];
}

// Up to here the two numberings agree.
constexpr int last_host_signal = 31;

} // namespace

std::string_view kiv_signal_to_name(kiv_signal signal)
{
    const std::string_view name = row_of(signal).name;
    return name.empty() ? "?" : name;
}

std::string_view kiv_signal_to_string(kiv_signal signal)
{
    return row_of(signal).description;
}

kiv_signal kiv_signal_from_name(std::string_view name)
{
    for (int signal = KIV_SIGNAL_HUP; signal < KIV_SIGNAL_LAST; ++signal)
        if (row_of(signal).name == name)
            return static_cast<kiv_signal>(signal);
    return KIV_SIGNAL_UNKNOWN;
}

kiv_signal kiv_signal_from_host(int host_number)
{
    return host_number >= 0 && host_number <= last_host_signal ? static_cast<kiv_signal>(host_number)
                                                               : KIV_SIGNAL_UNKNOWN;
}

int kiv_signal_to_host(kiv_signal signal)
{
    if (signal >= 0 && signal <= last_host_signal)
        return signal;
    if (signal == KIV_SIGNAL_POLL)
        return KIV_SIGNAL_IO;
    report_warning("Signal %s does not exist on this system.", kiv_signal_to_name(signal));
    return 0;
}

kiv_signal kiv_signal_from_command(long long number)
{
    if (number < KIV_SIGNAL_HUP || number > KIV_SIGNAL_TERM)
        throw_formatted_error("Only signals 1-15 are valid as numeric signals.\n"
                              "Use \"info signals\" for a list of symbolic signals.");
    return static_cast<kiv_signal>(number);
}

} // namespace kiv
