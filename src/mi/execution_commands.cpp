// The commands that run, step and stop the program.
#include "common/errors.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "frame/stack_commands.h"
#include "mi/commands.h"
#include "run/execution_commands.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "target/target.h"
#include "ui/ui_out.h"

namespace kiv {
namespace {

using word_list = std::span<const std::string>;

std::string first_or_empty(word_list words)
{
    return words.empty() ? "" : words.front();
}

bool asks_for_reverse(const mi_parsed_command& command)
{
    return first_or_empty(command.argv) == "--reverse";
}

// In the background if the target can do that, so that the front end can go on talking.
void mi_execute_async_cli_command(std::string_view cli_command, word_list words)
{
    mi_execute_cli_command(cli_command, first_or_empty(words) + (target_can_async_p() ? "&" : ""));
}

void execute_in_either_direction(const std::string& cli_command, const mi_parsed_command& command)
{
    if (asks_for_reverse(command))
        mi_execute_async_cli_command("reverse-" + cli_command, word_list(command.argv).subspan(1));
    else
        mi_execute_async_cli_command(cli_command, command.argv);
}

// The threads that "--all" or "--thread-group" chooses, of those in the given state.
void for_each_chosen_thread(const mi_parsed_command& command, thread_state state,
                            function_ref<void(thread_record*)> action)
{
    const inferior* group = command.thread_group ? find_inferior_id(*command.thread_group) : nullptr;
    iterate_over_threads([&](thread_record* thread) {
        if (thread->state == state && (!group || thread->ptid.pid == group->pid))
            action(thread);
        return false;
    });
}

void exec_continue(const mi_parsed_command& command)
{
    if (non_stop && (command.all || command.thread_group)) {
        scoped_restore_current_thread keep_thread;
        for_each_chosen_thread(command, THREAD_STOPPED, proceed_thread);
    } else {
        scoped_restore all_processes(schedule_multiple, schedule_multiple || command.all);
        continue_resume(!non_stop && !command.all);
    }
}

} // namespace

void mi_cmd_exec_next(const mi_parsed_command& command)
{
    execute_in_either_direction("next", command);
}

void mi_cmd_exec_next_instruction(const mi_parsed_command& command)
{
    execute_in_either_direction("nexti", command);
}

void mi_cmd_exec_step(const mi_parsed_command& command)
{
    execute_in_either_direction("step", command);
}

void mi_cmd_exec_step_instruction(const mi_parsed_command& command)
{
    execute_in_either_direction("stepi", command);
}

void mi_cmd_exec_finish(const mi_parsed_command& command)
{
    execute_in_either_direction("finish", command);
}

void mi_cmd_exec_jump(const mi_parsed_command& command)
{
    mi_execute_async_cli_command("jump", command.argv);
}

void mi_cmd_exec_return(const mi_parsed_command& command)
{
    return_command(first_or_empty(command.argv), false);
    print_stack_frame(get_selected_frame(), true, LOC_AND_ADDRESS);
}

void mi_cmd_exec_continue(const mi_parsed_command& command)
{
    if (!asks_for_reverse(command)) {
        exec_continue(command);
        return;
    }
    if (execution_direction == exec_direction::reverse)
        throw_formatted_error("Already in reverse mode.");
    if (!target_can_execute_reverse())
        throw_formatted_error("Target %s does not support this command.", current_target.to_shortname);
    scoped_restore backwards(execution_direction, exec_direction::reverse);
    exec_continue(command);
}

void mi_cmd_exec_interrupt(const mi_parsed_command& command)
{
    if (!non_stop)
        target_stop(inferior_ptid);
    else if (command.thread_group)
        for_each_chosen_thread(command, THREAD_RUNNING, [](thread_record* thread) { target_stop(thread->ptid); });
    else
        interrupt_program(command.all);
}

void mi_cmd_exec_run(const mi_parsed_command& command)
{
    if (!command.all) {
        mi_execute_async_cli_command("run", {});
        return;
    }
    scoped_restore_current_space_and_thread keep_selection;
    iterate_over_inferiors([](inferior* group) {
        if (group->pid != 0 && !any_thread_of_process(group->pid))
            throw_formatted_error("Inferior has no threads.");
        mi_switch_to_inferior(group);
        mi_execute_async_cli_command("run", {});
        return false;
    });
}

void mi_cmd_list_target_features(const mi_parsed_command& command)
{
    if (!command.argv.empty())
        throw_formatted_error("-list-target-features should be passed no arguments");
    ui_out_list features(*current_uiout, "features");
    if (target_can_async_p())
        current_uiout->field_string({}, "async");
    if (target_can_execute_reverse())
        current_uiout->field_string({}, "reverse");
}

} // namespace kiv
