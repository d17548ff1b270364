// The target stack, the register of target kinds, and the dummy target that lies at the bottom.
#include "arch/current_description.h"
#include "arch/kivarch.h"
#include "cli/command.h"
#include "common/errors.h"
#include "run/thread.h"
#include "symtab/shared_library.h"
#include "target/internal.h"
#include "ui/query.h"

#include <cerrno>

namespace kiv {

namespace {

std::vector<target_vector*> target_structs;
command_list target_commands;

void check_magic(const target_vector* target)
{
    if (target->to_magic == target_magic)
        return;
    unfiltered_fprintf(*std_err_stream, "Magic number of %s target struct wrong\n", target->to_shortname);
    KIV_INTERNAL_ERROR("failed internal consistency check");
}

// Takes the target off the stack before closing it, so that what the closing does no longer reaches it.
bool remove_target(target_vector* target, bool quitting)
{
    if (target->to_stratum == dummy_stratum)
        KIV_INTERNAL_ERROR("Attempt to unpush the dummy target");
    target_vector* top = top_target();
    target_vector** link = &top;
    while (*link && *link != target)
        link = &(*link)->beneath;
    if (!*link)
        return false;
    *link = std::exchange(target->beneath, nullptr);
    update_current_target(top);
    target_close(target, quitting);
    return true;
}

void target_command(std::string_view, bool)
{
    filtered_printf("Argument required (target name).  Try `help target'\n");
}

void dispose_of_process(const inferior& inf)
{
    const thread_record* thread = inf.pid != 0 ? any_thread_of_process(inf.pid) : nullptr;
    if (!thread)
        return;
    switch_to_thread(thread->ptid);
    if (target_has_execution_current_thread())
        target_kill();
    else
        target_detach({}, false);
}

// The dummy target answers for the target that "run" would use.
template <bool (*target_vector::*Slot)()>
bool ask_default_run_target()
{
    const target_vector* runner = find_default_run_target({});
    return runner && runner->*Slot && (runner->*Slot)();
}

void not_implemented()
{
    throw_formatted_error("Command not implemented for this target.");
}

target_vector dummy_target = {
    .to_shortname = "None",
    .to_longname = "None",
    .to_doc = "",
    .to_attach = find_default_attach,
    .to_detach = target_ignore,
    .to_stopped_by_watchpoint = answer<false>,
    .to_stopped_data_address = target_ignore,
    .to_create_inferior = find_default_create_inferior,
    .to_pid_to_str = [](target_vector*, ptid thread) { return normal_pid_to_str(thread); },
    .to_stratum = dummy_stratum,
    .to_has_all_memory = answer<false>,
    .to_has_memory = answer<false>,
    .to_has_stack = answer<false>,
    .to_has_registers = answer<false>,
    .to_has_execution = answer<false>,
    .to_can_async_p = ask_default_run_target<&target_vector::to_can_async_p>,
    .to_is_async_p = ask_default_run_target<&target_vector::to_is_async_p>,
    .to_supports_non_stop = ask_default_run_target<&target_vector::to_supports_non_stop>,
    .to_find_memory_regions = refuse_with<not_implemented>,
    .to_make_corefile_notes = refuse_with<not_implemented>,
    .to_get_bookmark = refuse_with<tcomplain>,
    .to_goto_bookmark = refuse_with<tcomplain>,
    .to_xfer_partial = default_xfer_partial,
    .to_can_disable_randomization = ask_default_run_target<&target_vector::to_can_disable_randomization>,
    .to_magic = target_magic,
};

} // namespace

void push_dummy_target()
{
    push_target(&dummy_target);
}

cmd_list_element* add_target(target_vector* target)
{
    if (!target->to_xfer_partial)
        target->to_xfer_partial = default_xfer_partial;
    for (auto* has :
         {&target->to_has_all_memory, &target->to_has_memory, &target->to_has_stack, &target->to_has_registers})
        if (!*has)
            *has = answer<false>;
    if (!target->to_has_execution)
        target->to_has_execution = answer<false>;

    if (target_structs.empty())
        add_prefix_cmd("target", command_class::running, target_command,
                       "Connect to a target machine or process.\n"
                       "The first argument is the type or protocol of the target machine.\n"
                       "Remaining arguments are interpreted by the target protocol.  For more\n"
                       "information on the arguments for a particular protocol, type\n"
                       "`help target ' followed by the protocol name.",
                       target_commands, "target ", false, cmdlist);
    target_structs.push_back(target);
    return add_cmd(target->to_shortname, command_class::none, target->to_open, target->to_doc, target_commands);
}

void push_target(target_vector* target)
{
    check_magic(target);
    target_vector* top = top_target();
    target_vector** link = &top;
    while (*link && (*link)->to_stratum > target->to_stratum)
        link = &(*link)->beneath;
    if (*link && (*link)->to_stratum == target->to_stratum) {
        // Closing the old target may change the stack further, so the place is looked for afresh.
        remove_target(*link, false);
        push_target(target);
        return;
    }
    target->beneath = std::exchange(*link, target);
    update_current_target(top);
}

bool unpush_target(target_vector* target)
{
    return remove_target(target, false);
}

void pop_target()
{
    remove_target(top_target(), false);
}

void pop_all_targets_above(strata stratum, bool quitting)
{
    while (current_target.to_stratum > stratum)
        remove_target(top_target(), quitting);
}

void pop_all_targets(bool quitting)
{
    pop_all_targets_above(dummy_stratum, quitting);
}

void target_close(target_vector* target, bool quitting)
{
    if (target->to_xclose)
        target->to_xclose(target, quitting);
    else if (target->to_close)
        target->to_close(quitting);
    trace_target("target_close (%d)\n", quitting);
}

bool target_is_pushed(const target_vector* target)
{
    check_magic(target);
    for (const target_vector* pushed = top_target(); pushed; pushed = pushed->beneath)
        if (pushed == target)
            return true;
    return false;
}

void target_preopen(bool from_tty)
{
    cancel_command_repeat();
    if (from_tty && have_live_inferiors() && !query_user("A program is being debugged already.  Kill it? "))
        throw_formatted_error("Program not killed.");
    iterate_over_inferiors([](inferior* inf) {
        dispose_of_process(*inf);
        return false;
    });
    pop_all_targets_above(file_stratum, false);
    target_pre_inferior();
}

void target_pre_inferior()
{
    if (!kivarch_has_global_solist(target_kivarch)) {
        no_shared_libraries();
        invalidate_target_mem_regions();
        target_clear_description();
    }
}

void target_require_runnable()
{
    for (const target_vector* target = top_target(); target; target = target->beneath) {
        if (target->to_create_inferior)
            return;
        if (target->to_stratum != thread_stratum && target->to_stratum != arch_stratum)
            throw_formatted_error("The \"%s\" target does not support \"run\".  Try \"help target\" or \"continue\".",
                                  target->to_shortname);
    }
    KIV_INTERNAL_ERROR("No targets found");
}

target_vector* find_default_run_target(std::string_view purpose)
{
    target_vector* runner = nullptr;
    int count = 0;
    for (target_vector* target : target_structs)
        if (target->to_can_run && target->to_can_run()) {
            runner = target;
            ++count;
        }
    if (count == 1)
        return runner;
    if (!purpose.empty())
        throw_formatted_error("Don't know how to %s.  Try \"help target\".", purpose);
    return nullptr;
}

target_vector* top_or_default_run_target(strata lowest, std::string_view purpose)
{
    return current_target.to_stratum >= lowest ? top_target() : find_default_run_target(purpose);
}

void target_require_attach()
{
    if (top_or_default_run_target(process_stratum, "attach")->to_cannot_attach)
        throw_formatted_error("Attaching is not supported by this target.");
}

void find_default_attach(target_vector*, std::string_view args, bool from_tty)
{
    target_require_attach();
    target_vector* runner = find_default_run_target("attach");
    runner->to_attach(runner, args, from_tty);
}

void find_default_create_inferior(target_vector*, std::string_view exec_file, std::string_view args,
                                  std::span<const std::string> environment, bool from_tty)
{
    target_vector* runner = find_default_run_target("run");
    runner->to_create_inferior(runner, exec_file, args, environment, from_tty);
}

void noprocess()
{
    throw_formatted_error("You can't do that without a process to debug.");
}

void tcomplain()
{
    throw_formatted_error("You can't do that when your target is `%s'", current_target.to_shortname);
}

longest default_xfer_partial(target_vector* target, const transfer_request& request)
{
    if (request.object != TARGET_OBJECT_MEMORY || !target->to_xfer_memory)
        return target->beneath ? target->beneath->to_xfer_partial(target->beneath, request) : -1;

    // The older interface has one buffer for both directions, which the target may scribble on.
    std::vector<byte> copy(request.write_buffer.begin(), request.write_buffer.end());
    errno = 0;
    const int moved =
        target->to_xfer_memory(static_cast<core_addr>(request.offset), request.is_write() ? copy : request.read_buffer,
                               request.is_write(), target);
    return moved > 0 || (moved == 0 && errno == 0) ? moved : -1;
}

} // namespace kiv
