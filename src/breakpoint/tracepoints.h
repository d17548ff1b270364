// Tracepoints: breakpoints at which the target collects data and goes on. They share the breakpoints' numbers.
#pragma once

#include "breakpoint/code_breakpoint.h"

#include <string>
#include <vector>

namespace kiv {

struct uploaded_tp;

struct tracepoint : user_breakpoint {
    using user_breakpoint::user_breakpoint;

    bool breakpoint_hit(const bp_location& location, const address_space* aspace, core_addr stop_address,
                        const wait_status_record& status) override;
    void print_one_detail(ui_out& out) const override;
    void print_mention() const override;
    void print_recreate(ui_file& stream) const override;

    int step_count = 0; // instructions traced after each hit
    int pass_count = 0;
    int number_on_target = 0; // 0 until the target has it
    ulongest traceframe_usage = 0;
    std::string static_marker_id;
    int static_marker_index = 0; // which of the markers with that identifier
};

// The number of the newest tracepoint ($tpnum).
extern int tracepoint_count;
void set_tracepoint_count(int number);

tracepoint* find_tracepoint_by_number(longest number);
tracepoint* find_tracepoint_by_target_number(int number);
// A search of the trace frames by tracepoint names the target's number; a number that no tracepoint of the
// debugger has is taken for the target's own.
int tracepoint_number_on_target(int number);
std::vector<tracepoint*> list_all_tracepoints();

// Reads a number from `text`; without one, and if it is optional, the newest tracepoint is meant. Says why when it
// answers null.
tracepoint* get_tracepoint_by_number(std::string_view& text, bool optional);

// Makes the debugger's own record of a tracepoint that the target has already; null when that fails.
tracepoint* create_tracepoint_from_upload(const uploaded_tp& uploaded);

} // namespace kiv
