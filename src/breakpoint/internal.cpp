// Internal breakpoints: those on events of the run-time system, and the masters from which momentary ones are copied.
#include "breakpoint/internal.h"

#include "arch/kivarch.h"
#include "breakpoint/chain.h"
#include "breakpoint/code_breakpoint.h"
#include "breakpoint/creation.h"
#include "breakpoint/location_list.h"
#include "breakpoint/momentary.h"
#include "breakpoint/stop_chain.h"
#include "common/data_key.h"
#include "common/number_format.h"
#include "run/program_space.h"
#include "run/run_control.h"
#include "symread/probe.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/source_position.h"
#include "target/target.h"
#include "ui/output.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kiv {

namespace {

// Makes and deletes breakpoints at addresses in the run-time system. Callers supply the address
// for JIT and library events, while create_master_breakpoints searches the object files of every
// program space for hooks and probes. Both ways end in make_internal_breakpoint, which reads the
// current program space, so that must be set first. Probe searches, and searches for a name that
// failed, are remembered per object file, which makes rebuilding the masters cheaper. The global
// location list is brought up to date after the chain has changed.
struct internal_breakpoint final : code_breakpoint {
    using code_breakpoint::code_breakpoint;

    void check_status(bpstat& stop) override
    {
        // Both flags get the same value: true for a library event while stop_on_solib_events is
        // set, false in every other case.
        stop.stop = stop.print = type == bp_shlib_event && stop_on_solib_events;
    }

    print_stop_action print_it(const bpstat&) const override
    {
        const auto complain = [](std::string_view kind) {
            filtered_printf("%s Breakpoint: kiv should not stop!\n", kind);
        };
        // As check_status lets only a library event stop, the five kinds with a message here are
        // reported as unexpected. The rest, such as bp_jit_event, stay silent.
        switch (type) {
        case bp_shlib_event: print_solib_event(false); break;
        case bp_thread_event: complain("Thread Event"); break;
        case bp_overlay_event: complain("Overlay Event"); break;
        case bp_longjmp_master: complain("Longjmp Master"); break;
        case bp_std_terminate_master: complain("std::terminate Master"); break;
        case bp_exception_master: complain("Exception Master"); break;
        default: break;
        }
        return print_nothing;
    }

    void print_mention() const override {}
};

// Works in the current program space and updates the location list itself, so a caller has no
// second step to take. Unlike make_master, it leaves the enable state as initialisation set it.
breakpoint* make_event_breakpoint(kivarch* arch, core_addr address, bptype type)
{
    breakpoint* b = make_internal_breakpoint(std::make_unique<internal_breakpoint>(arch, type), address);
    // Of the event kinds, only this one gets a location text: a star followed by the address in
    // hexadecimal.
    if (type == bp_thread_event)
        b->addr_string = "*" + hex_string_32(address);
    update_global_location_list_nothrow(true);
    return b;
}

void delete_event_breakpoints(bptype type)
{
    // Both tests are needed: the same kind may be planted in another program space, and those
    // breakpoints must stay.
    delete_breakpoints_if([&](const breakpoint* b) { return b->type == type && b->pspace == current_program_space; });
}

void switch_overlay_events(bool on)
{
    // There can be one such master per object file, so the whole chain is walked. The flag changes
    // only along with a breakpoint; with none in the chain it keeps its value.
    for (breakpoint* b : breakpoint_chain()) {
        if (b->type == bp_overlay_event) {
            b->enable_state = on ? bp_enable_state::enabled : bp_enable_state::disabled;
            overlay_events_enabled = on;
        }
    }
    update_global_location_list(on);
}

// ---- Masters

bool is_master_breakpoint(const breakpoint* b)
{
    // create_master_breakpoints deletes by this test before it makes new masters. A kind that it
    // makes must therefore be named here, or each call would add another set.
    return b->type == bp_overlay_event || b->type == bp_longjmp_master || b->type == bp_std_terminate_master ||
           b->type == bp_exception_master;
}

// The functions that an object file has been searched for in vain.
const data_key<objfile, std::vector<std::string_view>> absent_functions;

// A master starts disabled, and only the overlay creator enables its own afterwards. The location
// list is not updated here, since create_master_breakpoints does that once for all of them.
breakpoint* make_master(objfile* file, core_addr address, bptype type, std::string_view text)
{
    breakpoint* b = make_internal_breakpoint(std::make_unique<internal_breakpoint>(objfile_arch(file), type), address);
    b->addr_string = text;
    b->enable_state = bp_enable_state::disabled;
    return b;
}

// The probes of the run-time system that an object file has, searched for once.
struct master_probes {
    // Unset means not searched yet, while an empty vector means searched without result. Keeping
    // the two apart stops a fruitless search from being repeated.
    std::optional<std::vector<probe*>> longjmp, exception;
};

const data_key<objfile, master_probes> master_probes_of_objfile;

// Answers whether the object file has any such probe.
bool make_probe_masters(objfile* file, std::optional<std::vector<probe*>> master_probes::*which, bptype type,
                        std::string_view provider, std::string_view name)
{
    // The member pointer picks the longjmp or the exception list. Binding by reference matters,
    // because the search result below has to land in the object file's record.
    std::optional<std::vector<probe*>>& probes = master_probes_of_objfile.get_or_create(file).*which;
    if (!probes)
        probes = matching_probes_of_objfile(file, provider, name);
    // Each probe gets a master of its own. With provider "libc" and name "longjmp", the text of
    // each is "-probe-stap libc:longjmp".
    for (const probe* each : *probes)
        make_master(file, each->address, type, string_printf("-probe-stap %s:%s", provider, name));
    return !probes->empty();
}

// The run-time's hooks for overlays and for longjmp are C functions, known by their linkage names; the others are
// named as the program's language names them.
enum class known_by { linkage_name, any_name };

// The list of absent names holds views, not copies, so a name must outlive the object file's
// record; the callers pass string literals. It does not note how a name was searched for, so one
// name must keep to one value of `known`.
std::optional<core_addr> find_function(objfile* file, std::string_view name, known_by known)
{
    std::vector<std::string_view>& absent = absent_functions.get_or_create(file);
    if (std::ranges::count(absent, name) != 0)
        return std::nullopt;
    const minimal_symbol* label =
        known == known_by::linkage_name ? lookup_minimal_symbol_text(name, file) : lookup_minimal_symbol(name, {}, file);
    // A symbol of another kind, such as data, counts as absent and is remembered as such.
    if (label && (label->kind == minsym_text || label->kind == minsym_file_text))
        return label->address;
    absent.push_back(name);
    return std::nullopt;
}

void make_function_master(objfile* file, bptype type, std::string_view name, known_by known)
{
    if (const std::optional<core_addr> address = find_function(file, name, known))
        make_master(file, *address, type, name);
}

void create_overlay_event_masters(objfile* file)
{
    constexpr std::string_view name = "_ovly_debug_event";
    if (const std::optional<core_addr> address = find_function(file, name, known_by::linkage_name)) {
        breakpoint* b = make_master(file, *address, bp_overlay_event, name);
        // The flag and the master must agree. Under overlay_auto the master, just made disabled,
        // is enabled at once; in any other mode both are off.
        overlay_events_enabled = overlay_debugging == overlay_auto;
        if (overlay_events_enabled)
            b->enable_state = bp_enable_state::enabled;
    }
}

void create_longjmp_masters(objfile* file)
{
    // An architecture that cannot tell where a longjmp lands gets no masters at all, not even from
    // probes. Where probes exist, they take the place of the four functions below.
    if (!kivarch_get_longjmp_target_p(objfile_arch(file)) ||
        make_probe_masters(file, &master_probes::longjmp, bp_longjmp_master, "libc", "longjmp"))
        return;
    for (const std::string_view name : {"longjmp", "_longjmp", "siglongjmp", "_siglongjmp"})
        make_function_master(file, bp_longjmp_master, name, known_by::linkage_name);
}

void create_terminate_masters(objfile* file)
{
    make_function_master(file, bp_std_terminate_master, "std::terminate()", known_by::any_name);
}

void create_exception_masters(objfile* file)
{
    constexpr std::string_view name = "_Unwind_DebugHook";
    // The hook function is only the fallback, for an object file without the probe.
    if (make_probe_masters(file, &master_probes::exception, bp_exception_master, "libtovak", "unwind"))
        return;
    // On some architectures a function's symbol leads to a descriptor instead of code. The
    // conversion yields the code address, where the breakpoint has to be.
    if (const std::optional<core_addr> address = find_function(file, name, known_by::any_name))
        make_master(file, kivarch_convert_from_func_ptr_addr(objfile_arch(file), *address, &current_target),
                    bp_exception_master, name);
}

} // namespace

// Takes ownership and hands it to the chain; the pointer returned does not own. The breakpoint
// belongs to whichever program space is current, and the caller has to update the location list.
breakpoint* make_internal_breakpoint(std::unique_ptr<breakpoint> b, core_addr address)
{
    init_raw_breakpoint(b.get(), {.pspace = current_program_space, .section = find_pc_overlay(address), .pc = address});
    b->number = take_internal_breakpoint_number();
    return append_to_chain(std::move(b));
}

void create_master_breakpoints()
{
    // Masters of every program space go, as all are built again below; otherwise they would pile
    // up.
    delete_breakpoints_if(is_master_breakpoint);
    {
        // The inner block ends before the location list is updated, so that update runs with the
        // caller's program space current again.
        const scoped_restore_current_program_space keep_program_space;
        // The kind is the outermost loop, so the masters of one kind take their numbers one after
        // another across all program spaces.
        for (const auto create : {create_overlay_event_masters, create_longjmp_masters, create_terminate_masters,
                                  create_exception_masters}) {
            for (program_space& pspace : program_spaces) {
                // Must come before current_objfiles() and the creators, since both depend on the
                // current program space.
                set_current_program_space(&pspace);
                for (objfile* file : current_objfiles())
                    create(file);
            }
        }
    }
    update_global_location_list(true);
}

breakpoint* make_jit_event_breakpoint(kivarch* arch, core_addr address)
{
    return make_event_breakpoint(arch, address, bp_jit_event);
}

breakpoint* make_solib_event_breakpoint(kivarch* arch, core_addr address)
{
    return make_event_breakpoint(arch, address, bp_shlib_event);
}

void delete_jit_event_breakpoints()
{
    delete_event_breakpoints(bp_jit_event);
}

void delete_solib_event_breakpoints()
{
    delete_event_breakpoints(bp_shlib_event);
}

bool stopped_at_library_event(const address_space* aspace, core_addr pc, const wait_status_record& status)
{
    // Several breakpoints can share the address, so one match is enough. The cheap tests on kind
    // and library state come before the owner is asked whether it was really hit.
    return std::ranges::any_of(bp_locations_at(pc), [&](const bp_location_ref& location) {
        return location->owner->type == bp_shlib_event && !location->shlib_disabled &&
               location->owner->breakpoint_hit(*location, aspace, pc, status);
    });
}

void overlay_events_on()
{
    switch_overlay_events(true);
}

void overlay_events_off()
{
    switch_overlay_events(false);
}

} // namespace kiv
