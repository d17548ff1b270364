// Tracepoint actions: what a tracepoint collects, checked as the lines are entered and encoded into the items that a
// tracing target receives.
#pragma once

#include "cli/script.h"
#include "common/basic_types.h"
#include "trace/agent_expr.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct bp_location;
struct kivarch;
struct symbol;
struct tracepoint;

// A range of memory, absolute (`base_register` -1) or relative to the value of a register. Starts are the target's
// signed 32-bit numbers.
struct memrange {
    int base_register = -1;
    std::int32_t start = 0;
    std::int32_t end = 0; // the first byte after it
};

// What the target is to collect at one hit, or at each step after it.
class collection_list {
public:
    void clear();
    void add_register(int regnum);
    void add_memrange(int base_register, std::int32_t start, std::int32_t length);
    void add_agent_expr(agent_expr_ptr x);
    void add_symbol(const symbol* sym, kivarch* arch, int frame_register, longest frame_offset, core_addr scope);
    void add_expression_registers(const agent_expr& x);
    void set_collect_static_data() { collect_static_data_ = true; }

    // Sorts the ranges and merges those of one base that overlap or touch.
    void sort_memranges();

    // The items, each at most 184 characters unless a single item is longer. Empty when there is nothing to collect.
    std::vector<std::string> to_strings() const;

    const std::vector<memrange>& memranges() const { return memranges_; }

private:
    std::array<byte, 32> register_mask_{};
    std::vector<memrange> memranges_;
    std::vector<agent_expr_ptr> agent_exprs_;
    bool collect_static_data_ = false;
};

struct encoded_actions {
    std::vector<std::string> hit;
    std::vector<std::string> steps;
};

// The items for one location of the tracepoint, "default-collect" included.
encoded_actions encode_tracepoint_actions(tracepoint* t, const bp_location& location);

// The lines that a hit of the tracepoint runs: a "collect" of "default-collect" when that is set, then its own.
command_lines tracepoint_action_lines(tracepoint* t);

// `text` starts at "/". Sets string_collect_limit and gives the text after the options.
std::string_view parse_collect_options(std::string_view text);
std::string_view parse_collect_options_if_any(std::string_view text);

// After the analysis: an error for an expression that the agent could not run.
void check_agent_expr_requirements(const agent_expr& x);

// The count of a "while-stepping" line, or none when it is malformed.
std::optional<int> while_stepping_count(std::string_view line);

} // namespace kiv
