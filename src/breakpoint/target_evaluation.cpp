// Who evaluates breakpoint conditions, and the bookkeeping that sends them to a target that does so itself.
#include "breakpoint/target_evaluation.h"

#include "breakpoint/location_list.h"
#include "breakpoint/module.h"
#include "breakpoint/settings.h"
#include "common/errors.h"
#include "target/target.h"
#include "trace/agent_expr.h"
#include "ui/output.h"

#include <algorithm>

namespace kiv {

namespace {

// Decides whether the debugger or the target evaluates breakpoint conditions, and prepares the
// bytecode for the target. The setting writes requested_mode, change_evaluation_mode accepts or
// refuses it, and the other functions go by mode_in_effect. A changed condition at first only
// marks its location; build_target_condition_list later compiles the conditions that share an
// address and gathers them into one list. The bytecode belongs to each location's cond_bytecode,
// and the lists borrow plain pointers to it.
enum class evaluation_mode { automatic, host, target };
constexpr const char* evaluation_mode_names[] = {"auto", "host", "target"};

// The setting stores its value here before it is known to be acceptable, so that a refused
// "target" can be put back to mode_in_effect.
evaluation_mode requested_mode = evaluation_mode::automatic;
evaluation_mode mode_in_effect = evaluation_mode::automatic;

// A null result covers both a location without a condition and a condition that cannot be
// compiled; build_target_condition_list treats the two alike.
std::unique_ptr<agent_expr> compile_condition(const bp_location& location)
{
    try {
        return location.cond ? gen_condition_bytecode(location.address, *location.cond) : nullptr;
    } catch (const error_exception&) {
        return nullptr; // the debugger will evaluate it
    }
}

void change_evaluation_mode(bool)
{
    if (requested_mode == evaluation_mode::target && !current_target.to_evaluates_breakpoint_conditions()) {
        requested_mode = mode_in_effect;
        report_warning("Target does not support breakpoint condition evaluation.\nUsing host evaluation mode instead.");
        return;
    }

    // Taken before mode_in_effect changes, because only a change of the evaluating side needs
    // work: going from "auto" to "target" on a capable target returns early.
    const bool was_target = condition_evaluation_is_target();
    mode_in_effect = requested_mode;
    if (condition_evaluation_is_target() == was_target)
        return;

    // The target must now either get the conditions or drop those that it has.
    for (const bp_location_ref& location : bp_locations()) {
        // After a switch to the host this call does nothing, since conditions_go_to_target() is
        // then false. Inserted locations therefore get needs_update set directly, and the list
        // built for them comes out empty.
        mark_breakpoint_location_modified(location.get());
        if (was_target && location->inserted && is_breakpoint(location->owner))
            location->needs_update = true;
    }
    update_global_location_list(true);
}

void show_evaluation_mode(ui_file& stream, std::string_view value_text)
{
    if (mode_in_effect == evaluation_mode::automatic)
        filtered_fprintf(stream, "Breakpoint condition evaluation mode is %s (currently %s).\n", value_text,
                         condition_evaluation_is_target() ? "target" : "host");
    else
        filtered_fprintf(stream, "Breakpoint condition evaluation mode is %s.\n", value_text);
}

} // namespace

bool condition_evaluation_is_target()
{
    // The two tests differ when the mode is "target" but the current target lacks the ability:
    // this one is true and conditions_go_to_target() is false.
    return mode_in_effect == evaluation_mode::target || conditions_go_to_target();
}

bool conditions_go_to_target()
{
    return mode_in_effect != evaluation_mode::host && current_target.to_evaluates_breakpoint_conditions();
}

void mark_breakpoint_location_modified(bp_location* location)
{
    if (is_breakpoint(location->owner) && conditions_go_to_target())
        location->condition_changed = condition_status::modified;
}

void mark_breakpoint_modified(breakpoint* b)
{
    for (const bp_location_ref& location : b->locations)
        mark_breakpoint_location_modified(location.get());
}

std::vector<bp_location*> breakpoint_locations_sharing(const bp_location& location)
{
    std::vector<bp_location*> group;
    for (const bp_location_ref& each : bp_locations_at(location.address))
        if (is_breakpoint(each->owner) && each->pspace == location.pspace)
            group.push_back(each.get());
    return group;
}

void force_breakpoint_reinsertion(const bp_location& location)
{
    if (!conditions_go_to_target())
        return;
    for (bp_location* each : breakpoint_locations_sharing(location)) {
        each->condition_changed = condition_status::updated;
        // The condition lists point into the cond_bytecode of this group, so both are emptied for
        // each member; a list kept without its bytecode would dangle.
        each->target_info.conditions.clear();
        each->cond_bytecode.reset();
    }
}

// The target stays silent when all the conditions that it has are false, so it gets all of them or none.
void build_target_condition_list(bp_location& location)
{
    location.target_info.conditions.clear();
    if (!conditions_go_to_target())
        return;

    const std::vector<bp_location*> group = breakpoint_locations_sharing(location);
    // One location that needs an update recompiles its whole group; otherwise the bytecode of an
    // earlier pass is used again.
    if (location.needs_update)
        for (bp_location* each : group)
            each->cond_bytecode = compile_condition(*each);

    // Say three breakpoints share an address and one has no condition: its bytecode is null, so
    // the list stays empty and the host decides. If all three compile but one is disabled, the
    // list gets the other two.
    const bool complete = std::ranges::all_of(group, [](bp_location* each) { return each->cond_bytecode != nullptr; });
    for (bp_location* each : group) {
        if (!complete)
            each->cond_bytecode.reset();
        else if (each->owner->is_enabled() && each->enabled)
            location.target_info.conditions.push_back(each->cond_bytecode.get());
    }
}

std::string_view bp_location_condition_evaluator(const bp_location& location)
{
    return location.cond_bytecode && conditions_go_to_target() ? "target" : "host";
}

std::string_view bp_condition_evaluator(const breakpoint* b)
{
    const auto on_target = std::ranges::count_if(
        b->locations, [](const bp_location_ref& each) { return bp_location_condition_evaluator(*each) == "target"; });
    // Zero is tested first, so a breakpoint without locations gives "host"; two of three locations
    // on the target give "host or target".
    return on_target == 0 ? "host" : on_target == std::ssize(b->locations) ? "target" : "host or target";
}

void register_condition_evaluation_setting()
{
    add_setshow_enum_cmd(requested_mode, evaluation_mode_names,
                         {.name = "condition-evaluation",
                          .category = command_class::breakpoints,
                          .lists = breakpoint_settings,
                          .set_doc = "Set mode of breakpoint condition evaluation.",
                          .show_doc = "Show mode of breakpoint condition evaluation.",
                          .help_doc = "With \"host\", KIV evaluates a condition each time the breakpoint is hit.\n"
                                      "With \"target\", conditions are sent to the target, which reports only the\n"
                                      "hits for which they hold; one that it cannot evaluate stays with KIV.\n"
                                      "\"auto\", the default, means \"target\" if the target supports that, and\n"
                                      "\"host\" otherwise.",
                          .show_function = show_evaluation_mode,
                          .after_set = change_evaluation_mode});
}

} // namespace kiv
