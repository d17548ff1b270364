// Watchpoints: breakpoints on the value of an expression.
#pragma once

#include "breakpoint/breakpoint.h"
#include "common/ptid.h"
#include "expr/expression.h"
#include "value/value.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kiv {

struct block;

// A block that a watchpoint keeps across commands, and so possibly for longer than its symbols exist.
class kept_block {
public:
    kept_block(const block* scope = nullptr);

    bool was_given() const { return block_ != nullptr; }
    bool has_vanished() const { return block_ && symbols_.expired(); }
    operator const block*() const { return has_vanished() ? nullptr : block_; }

private:
    const block* block_;
    std::weak_ptr<const void> symbols_;
};

// Whether the target says that a hardware watchpoint caused the stop.
enum class watchpoint_trigger { no, unknown, yes };

// The object that "watch -location" watches, whatever becomes of the expression that named it.
struct watched_object {
    struct type* type; // a copy that no object file owns
    core_addr address;
};

// Each location is one piece of the memory that the value depends on.
struct watchpoint : breakpoint {
    using breakpoint::breakpoint;

    void re_set() override;
    insert_result insert_location(bp_location& location) override;
    int remove_location(bp_location& location) override;
    bool breakpoint_hit(const bp_location& location, const address_space* aspace, core_addr stop_address,
                        const wait_status_record& status) override;
    void check_status(bpstat& stop) override;
    int resources_needed(const bp_location& location) const override;
    print_stop_action print_it(const bpstat& stop) const override;
    void print_mention() const override;
    void print_recreate(ui_file& stream) const override;

    // Whether single-stepping and comparing can do its work.
    virtual bool works_in_software_mode() const;

    std::string exp_string; // as the user sees it
    std::optional<watched_object> object;
    std::string reparse_string; // names the object, if its type has a name
    expression_ptr exp;
    kept_block exp_valid_block; // null for an expression that needs no frame
    expression_ptr cond_exp;
    kept_block cond_exp_valid_block;

    value_ref val; // the last value seen; none if it could not be read
    bool val_valid = false;

    // Where a local expression was evaluated.
    struct frame_id watchpoint_frame;
    ptid watchpoint_thread;

    watchpoint_trigger triggered = watchpoint_trigger::no;
    bool exact = false; // only accesses to the first byte are watched
    std::optional<core_addr> mask;
};

// Watches every address that equals its own under the mask. There is no value to compare.
struct masked_watchpoint final : watchpoint {
    using watchpoint::watchpoint;

    insert_result insert_location(bp_location& location) override;
    int remove_location(bp_location& location) override;
    int resources_needed(const bp_location& location) const override;
    print_stop_action print_it(const bpstat& stop) const override;
    void print_one_detail(ui_out& out) const override;
    void print_mention() const override;
    void print_recreate(ui_file& stream) const override;
    bool works_in_software_mode() const override { return false; }
};

// Whether a scalar may be watched through its first byte alone, which takes a single debug register.
extern bool target_exact_watchpoints;

// Finds the memory that the value depends on now. With `reparse` it also parses the texts again and chooses between
// hardware and software.
void update_watchpoint(watchpoint* w, bool reparse);

// Dooms a watchpoint together with its scope breakpoint.
void watchpoint_del_at_next_stop(breakpoint* w);

// A local watchpoint belongs to one thread, and can be looked at only while that stands still.
bool watchpoint_in_thread_scope(const watchpoint* w);

// The debugger's own writes are no changes to report.
void forget_watched_values_in(core_addr address, std::span<const byte> written);

} // namespace kiv
