// How each family of breakpoints reads its location text; for this folder only.
#pragma once

#include "breakpoint/code_breakpoint.h"
#include "breakpoint/creation.h"
#include "symtab/location.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// What may follow a location.
struct breakpoint_keywords {
    std::string condition;
    int thread = -1;
    int task = 0;
    std::string rest; // from the first thing that is no keyword
};

// A condition is checked, and its end found, by parsing it in the scope of `pc`.
breakpoint_keywords scan_condition_thread_task(std::string_view text, core_addr pc);

// The base class is the family of ordinary source locations. The two parsers consume the location and leave the rest.
class breakpoint_kind_ops {
public:
    virtual ~breakpoint_kind_ops() = default;

    virtual std::unique_ptr<user_breakpoint> make_record(kivarch* arch, bptype type) const;

    // Reads a location that the user has just typed.
    virtual linespec_result create_sals_from_address(std::string_view& text) const;

    // Makes and numbers the breakpoints for what that found, and gives them.
    virtual std::vector<breakpoint*> create_breakpoints_sal(const breakpoint_request& request,
                                                            const breakpoint_keywords& keywords,
                                                            const linespec_result& found) const;

    // Reads the breakpoint's own text again.
    virtual std::vector<sal_record> decode_linespec(const user_breakpoint& b, std::string_view& text) const;
};

// The positions of each group by program space and address, whatever order the decoder found them in.
linespec_result in_address_order(linespec_result found);

// What a breakpoint's own text decoded to, as `decode_linespec` of the source family gives it: its one group, in that
// order.
std::vector<sal_record> own_positions(linespec_result decoded);

// Makes one breakpoint, not yet numbered, with a location for each position.
std::unique_ptr<user_breakpoint> init_breakpoint_sal(const breakpoint_request& request,
                                                     const breakpoint_keywords& keywords, const linespec_result& found,
                                                     std::span<const sal_record> positions);

// "dprintf" needs a format after the location; nothing else allows any text there.
void accept_extra_text(breakpoint* b);

// A breakpoint is permanent while the program's own code has the breakpoint instruction at all its locations.
void update_permanence(breakpoint* b);

// Raises an error unless the target has a debug register for one more hardware breakpoint.
void require_hardware_breakpoint();
int hardware_breakpoints_in_use();

// Reads an integer as C writes it; nothing if there are no digits.
std::optional<int> parse_c_integer(std::string_view& text);

// "break", "tbreak", "hbreak" and "thbreak".
void break_command_common(std::string_view args, bool temporary, bool hardware, bool from_tty);

// The last address of a range whose end the user gave as this position.
core_addr range_end_address(const sal_record& position);

// ---- In tracepoints.cpp

struct tracepoint;

// Finds out which marker a new static tracepoint is on, and follows that marker after the symbols changed.
void identify_static_marker(tracepoint* t, core_addr pc);
void follow_static_marker(tracepoint* t, const sal_record& position);

} // namespace kiv
