// How long start-up and each command took, for "maintenance time".
#pragma once

#include <cstdint>

namespace kiv {

void set_display_time(bool on);

// Reports when it is destroyed, so a command that fails is reported too.
class scoped_command_stats {
public:
    enum class subject { startup, command };

    explicit scoped_command_stats(subject measured);
    scoped_command_stats(const scoped_command_stats&) = delete;
    ~scoped_command_stats();

private:
    subject measured_;
    std::int64_t processor_start_;
    std::int64_t wall_start_;
};

} // namespace kiv
