// Which trace frame the targets show in place of the live program, and what of memory the selected one holds. While
// a frame is selected, registers and memory are those that it collected.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <vector>

namespace kiv {

struct mem_range_s {
    core_addr start = 0;
    int length = 0;
};

struct traceframe_info {
    std::vector<mem_range_s> memory;
};

// The selected trace frame, or -1 while the live program is being looked at.
int get_traceframe_number();

// Another trace frame has been selected, or the live program with -1: what the last one held is forgotten.
void note_selected_traceframe(int number);

// Changes the number alone, as a brief look at the live program does.
void set_traceframe_number(int number);

// Looks at the live program for the length of a scope without telling the target, as a brief read of memory that
// cannot have changed does.
class scoped_live_traceframe_number {
public:
    scoped_live_traceframe_number() : number_(get_traceframe_number()) { set_traceframe_number(-1); }
    scoped_live_traceframe_number(const scoped_live_traceframe_number&) = delete;
    scoped_live_traceframe_number& operator=(const scoped_live_traceframe_number&) = delete;
    ~scoped_live_traceframe_number() { set_traceframe_number(number_); }

private:
    int number_;
};

// The parts of a range that the selected trace frame holds; nothing when the target cannot tell.
std::optional<std::vector<mem_range_s>> traceframe_available_memory(core_addr address, ulongest length);

} // namespace kiv
