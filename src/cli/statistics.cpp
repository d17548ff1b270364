/*
 * Measures processor and wall time over the life of a `scoped_command_stats` object. The
 * constructor reads both clocks whatever the switch says; the destructor looks at the switch and
 * prints the differences, so a command that turns the display on is itself reported.
 */
#include "cli/statistics.h"

#include "ui/output.h"
#include "utility/process.h"

#include <chrono>

namespace kiv {
namespace {

bool display_time = false;

std::int64_t wall_microseconds()
{
    using namespace std::chrono;
    // A steady clock keeps the difference right when the system's time is set meanwhile.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string seconds_text(std::int64_t microseconds)
{
    // The fraction is padded to six digits: 1'005'000 gives "1.005000".
    return string_printf("%d.%06d", microseconds / 1'000'000, microseconds % 1'000'000);
}

} // namespace

void set_display_time(bool on)
{
    display_time = on;
}

scoped_command_stats::scoped_command_stats(subject measured)
    : measured_(measured), processor_start_(run_time_microseconds()), wall_start_(wall_microseconds())
{}

scoped_command_stats::~scoped_command_stats()
{
    if (display_time)
        unfiltered_printf("%s: %s (cpu), %s (wall)\n",
                          measured_ == subject::startup ? "Startup time" : "Command execution time",
                          seconds_text(run_time_microseconds() - processor_start_),
                          seconds_text(wall_microseconds() - wall_start_));
}

} // namespace kiv
