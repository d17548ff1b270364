// The breakpoint and location records, and the list of all breakpoints.
//
// Every stopping point is a `breakpoint`: the user's breakpoints, watchpoints, catchpoints and tracepoints, and
// those that the debugger plants for itself. The kinds differ only in their virtual functions.
#pragma once

#include "breakpoint/kinds.h"
#include "breakpoint/target_info.h"
#include "common/ptid.h"
#include "frame/frame_id.h"
#include "lang/language_number.h"
#include "utility/function_ref.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kiv {

struct bpstat;
struct breakpoint;
struct counted_command_line;
struct expression;
struct kivarch;
struct objfile_section;
struct probe;
struct program_space;
struct wait_status_record;
struct ui_file;
struct ui_out;

enum class bp_loc_type { software_breakpoint, hardware_breakpoint, hardware_watchpoint, other };

// Whether the target must be told again about the conditions at a location's address.
enum class condition_status { unchanged, modified, updated };

// One address, or one watched range of memory, at which a breakpoint acts. Its owner, the list of all locations and
// the stop chains share it, so it can outlive its breakpoint.
struct bp_location {
    explicit bp_location(breakpoint* owner);
    virtual ~bp_location();

    bp_loc_type loc_type;
    breakpoint* owner; // null once the breakpoint has let go

    std::unique_ptr<expression> cond; // the owner's condition, parsed in this location's scope
    std::unique_ptr<agent_expr> cond_bytecode;
    std::unique_ptr<agent_expr> cmd_bytecode;
    condition_status condition_changed = condition_status::unchanged;

    bool needs_update = false;   // insert it again, so that the target gets new conditions or commands
    bool shlib_disabled = false; // its shared library is not loaded
    bool enabled = true;
    bool inserted = false;
    bool duplicate = false; // another location stands in for it in the target

    kivarch* arch = nullptr;
    program_space* pspace = nullptr;
    core_addr address = 0;
    int length = 0; // of the watched memory or of a ranged breakpoint
    watch_access watchpoint_type = watch_access::write;
    objfile_section* section = nullptr;
    core_addr requested_address = 0; // before the architecture adjusted it
    core_addr related_address = 0;   // the resolver of an indirect function
    struct probe* probe = nullptr;

    std::string function_name; // empty when unknown
    std::string source_file;   // empty when unknown
    int line_number = 0;

    bp_target_info target_info;
    std::unique_ptr<bp_target_info> overlay_target_info; // of the copy in an overlay's load area, rarely had

    int retire_countdown = 0;     // events that a moribund location has left
    unsigned long generation = 0; // the last full rebuild of the location list that met it

    // Where the location stands in the list of all locations. The fields that order it may change while it is listed,
    // so the list orders it by what they were when it entered, and puts it in again when they have changed.
    struct list_place {
        core_addr address = 0;
        int pspace_number = 0;
        bool behind_permanent = false; // a permanent breakpoint's locations come first at an address
        int owner_number = 0;
        unsigned long arrival = 0; // the order in which they entered, between equals
        auto operator<=>(const list_place&) const = default;
    };
    list_place place;
    bool listed = false;
};

using bp_location_ref = std::shared_ptr<bp_location>;

// How a kind's insertion of one location went.
enum class insert_status {
    inserted,
    unsupported, // the target has no way at all to watch or catch what a watchpoint or catchpoint asks for
    failed,
};

struct insert_result {
    insert_status status = insert_status::inserted;
    int target_error = 0; // when it failed, the target's error value: for memory, the system's error number

    // What the target's answer for a watchpoint or catchpoint means: 0 for done, 1 for no way to do it.
    static insert_result of_watch_or_catch(int target_status)
    {
        if (target_status == 0)
            return {};
        return {target_status == 1 ? insert_status::unsupported : insert_status::failed, target_status};
    }
};

// Names a breakpoint without keeping it alive: it reads as null once the breakpoint has been deleted.
class breakpoint_handle {
public:
    breakpoint_handle() = default;
    breakpoint_handle(breakpoint* b);

    breakpoint* get() const { return cell_ ? *cell_ : nullptr; }
    operator breakpoint*() const { return get(); }
    breakpoint* operator->() const { return get(); }

private:
    std::shared_ptr<breakpoint*> cell_;
};

struct breakpoint {
    // Enabled, for every thread, without number or locations; remembers the current language and input radix.
    breakpoint(kivarch* arch, bptype type);
    breakpoint(const breakpoint&) = delete;
    breakpoint& operator=(const breakpoint&) = delete;
    virtual ~breakpoint();

    virtual bp_location_ref allocate_location();

    // Recomputes the locations after the symbols changed. It may delete the breakpoint.
    virtual void re_set() {}

    virtual insert_result insert_location(bp_location& location) = 0;
    // Answers 0, or the target's error value.
    virtual int remove_location(bp_location& location) = 0;

    // Whether the location explains a stop, and then whether that is worth stopping for.
    virtual bool breakpoint_hit(const bp_location& location, const address_space* aspace, core_addr stop_address,
                                const wait_status_record& status) = 0;
    virtual void check_status(bpstat&) {}

    // The number of debug registers that the location takes.
    virtual int resources_needed(const bp_location&) const { return 0; }

    // Tells the user about a stop.
    virtual print_stop_action print_it(const bpstat& stop) const = 0;

    // A kind that has its own row printer fills the Address and What columns of a listing itself.
    virtual bool has_row_printer() const { return false; }
    virtual void print_one(ui_out&, const bp_location*& /*last_location*/) const {}
    virtual void print_one_detail(ui_out&) const {}

    // The announcement of a new breakpoint, without a newline.
    virtual void print_mention() const = 0;

    // Writes the command that would create it again.
    virtual void print_recreate(ui_file&) const {}

    bp_location* first_location() const { return locations.empty() ? nullptr : locations.front().get(); }
    bool is_enabled() const { return enable_state == bp_enable_state::enabled; }
    bool is_permanent() const { return enable_state == bp_enable_state::permanent; }
    bool is_temporary() const { return disposition == bp_disposition::delete_when_hit; }
    bool is_user_breakpoint() const { return number > 0; }
    // Whether the thread and the Ada task that it is restricted to, if any, are those of `id`.
    bool stops_in(ptid id) const;

    bptype type;
    bp_enable_state enable_state = bp_enable_state::enabled;
    bp_disposition disposition = bp_disposition::keep;
    int number = 0; // the user's count up from 1, the debugger's own down from -1; momentary ones have 0
    std::vector<bp_location_ref> locations;

    bool silent = false;
    bool special_display = false; // listings show addr_string in place of the source position
    int ignore_count = 0;
    int enable_count = 0; // hits left before a breakpoint with that disposition disables itself
    int hit_count = 0;
    std::shared_ptr<const counted_command_line> commands;

    struct frame_id frame_id;        // when valid, the only frame in which it stops
    program_space* pspace = nullptr; // null for all
    int thread = -1;                 // -1 for any
    int task = 0;                    // 0 for any

    // The texts it was made from, each empty when there is none, and the setting in which they are to be read.
    std::string addr_string;
    std::string filter; // the canonical name that picks one of several matches
    std::string range_end_string;
    std::string cond_string;
    std::string extra_string;        // the format and arguments of a dynamic printf
    bool condition_unparsed = false; // pending: any keywords are still inside addr_string
    kivarch* arch;
    language_number language;
    unsigned input_radix;

    // A ring of breakpoints that live and die together. One that is alone points to itself.
    breakpoint* related_breakpoint = this;

    std::size_t chain_slot = 0; // its index in the list of all breakpoints, which keeps it

private:
    friend class breakpoint_handle;
    std::shared_ptr<breakpoint*> self_;
};

// The kinds whose conditions and commands a target may evaluate.
inline bool is_breakpoint(const breakpoint* b)
{
    return b->type == bp_breakpoint || b->type == bp_hardware_breakpoint || b->type == bp_dprintf;
}

inline bool is_hardware_watchpoint(const breakpoint* b)
{
    return b->type == bp_hardware_watchpoint || b->type == bp_read_watchpoint || b->type == bp_access_watchpoint;
}

inline bool is_watchpoint(const breakpoint* b)
{
    return b->type == bp_watchpoint || is_hardware_watchpoint(b);
}

inline bool is_tracepoint_type(bptype type)
{
    return type == bp_tracepoint || type == bp_fast_tracepoint || type == bp_static_tracepoint;
}

inline bool is_tracepoint(const breakpoint* b)
{
    return is_tracepoint_type(b->type);
}

inline bool is_catchpoint(const breakpoint* b)
{
    return b->type == bp_catchpoint;
}

inline bool breakpoint_address_is_meaningful(const breakpoint* b)
{
    return b->type != bp_watchpoint && b->type != bp_catchpoint;
}

// All breakpoints, oldest first. Creating or deleting one invalidates the span.
std::span<breakpoint* const> breakpoint_chain();

// Visits the breakpoints that exist now; the visitor may create and delete any.
void for_each_breakpoint(function_ref<void(breakpoint*)> visit);

// The first breakpoint that the test accepts, or null. The test may delete breakpoints.
breakpoint* find_breakpoint_matching(function_ref<bool(breakpoint*)> test);

// The user's breakpoint of that number, or null; the debugger's own are never found.
breakpoint* get_breakpoint(longest number);

// Takes the breakpoint out of the target and out of every list, and frees it.
void delete_breakpoint(breakpoint* b);
void delete_with_related(breakpoint* b);

// Deletes a breakpoint at the end of a scope, unless it is gone by then or has been released.
class scoped_breakpoint {
public:
    scoped_breakpoint() = default;
    explicit scoped_breakpoint(breakpoint* b) : handle_(b) {}
    scoped_breakpoint(scoped_breakpoint&& other) noexcept : handle_(other.release()) {}
    scoped_breakpoint& operator=(scoped_breakpoint&& other) noexcept;
    ~scoped_breakpoint() { reset(); }

    breakpoint* get() const { return handle_; }
    breakpoint* release() noexcept;
    void reset() noexcept;

private:
    breakpoint_handle handle_;
};

void clear_breakpoint_hit_counts();

// The number of the user's newest breakpoint ($bpnum), and what it was before the command that made that one.
extern int breakpoint_count;
extern int prev_breakpoint_count;
void set_breakpoint_count(int number);

// Makes the breakpoints created in between count as the work of one command.
void start_rbreak_breakpoints();
void end_rbreak_breakpoints();

} // namespace kiv
