// The breakpoints that stand at addresses of the program's code.
#pragma once

#include "breakpoint/breakpoint.h"

#include <cstdint>

namespace kiv {

class breakpoint_kind_ops;

// What they all share: a breakpoint instruction, or a debug register, at each location.
struct code_breakpoint : breakpoint {
    using breakpoint::breakpoint;

    insert_result insert_location(bp_location& location) override;
    int remove_location(bp_location& location) override;
    bool breakpoint_hit(const bp_location& location, const address_space* aspace, core_addr stop_address,
                        const wait_status_record& status) override;
};

// One that the user set with the text of a location, which `ops` decodes again whenever the symbols change.
struct user_breakpoint : code_breakpoint {
    user_breakpoint(kivarch* arch, bptype type, const breakpoint_kind_ops& ops) : code_breakpoint(arch, type), ops(ops)
    {}

    void re_set() override;
    int resources_needed(const bp_location& location) const override;
    print_stop_action print_it(const bpstat& stop) const override;
    void print_mention() const override;
    void print_recreate(ui_file& stream) const override;

    const breakpoint_kind_ops& ops;
    // The symbol state that its locations were last decoded in; zero when they must be decoded again.
    std::uint64_t decoded_symbol_state = 0;
};

// Ends the line that recreates a breakpoint, with its thread or task.
void print_recreate_thread_task(const breakpoint* b, ui_file& stream);

} // namespace kiv
