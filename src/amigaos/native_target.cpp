// The target "subtask": runs the program as a process of its own on the machine that the debugger runs on.
//
// The process is created suspended and given a debug hook. Resuming restarts it; waiting sleeps until the hook posts
// a message or the user breaks in.
#include "amigaos/code_patching.h"
#include "amigaos/debug_hook.h"
#include "amigaos/interfaces.h"
#include "amigaos/paths.h"
#include "amigaos/registers.h"
#include "amigaos/relocation.h"
#include "amigaos/trace.h"
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"
#include "common/observers.h"
#include "run/inferior.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "target/exec.h"
#include "target/target.h"
#include "ui/ui_file.h"

#include <optional>
#include <string>
#include <utility>

namespace kiv {

namespace amigaos {

using namespace platform;

namespace {

constexpr std::size_t path_buffer_size = 8192;

// Only mourning frees the record: at exit the system that it refers to may be gone already.
DebugInfo* debug_info = nullptr;

// The registers of the stopped process. They go back to it when it is restarted.
ExceptionContext amigaos_context;

extern target_vector amigaos_ops;

ptid process_ptid()
{
    return ptid_from_pid(id_of(debug_info ? debug_info->process : nullptr));
}

// The single-step bit is the debugger's own business.
void read_context()
{
    ReadTaskContext(debug_info->process, amigaos_context);
    amigaos_context.msr &= ~MSR_SINGLE_STEP;
}

// ---- Starting and ending

SegList* load_program(std::string_view exec_file)
{
    const std::optional<std::string> path = Ux2DOS(exec_file, path_buffer_size);
    if (!path)
        throw_formatted_error("Ux2DOS failed for %s\n", exec_file);
    SegList* segments = LoadSeg(*path);
    if (!segments)
        throw_formatted_error("LoadSeg failed for %s\n", *path);
    return segments;
}

// The process shares the debugger's streams, and frees its own segments. It must not run before it has its hook.
Task* create_suspended_process(SegList* segments, std::string_view name, std::string_view arguments)
{
    Forbid();
    Task* process = CreateNewProcTags({{NP_Seglist, segments},
                                       {NP_FreeSeglist, true},
                                       {NP_Name, name},
                                       {NP_Cli, true},
                                       {NP_Arguments, arguments},
                                       {NP_Input, Input()},
                                       {NP_CloseInput, false},
                                       {NP_Output, Output()},
                                       {NP_CloseOutput, false},
                                       {NP_Error, ErrorOutput()},
                                       {NP_CloseError, false}});
    if (process) {
        trace("Process created: 0x%x\n", id_of(process));
        trace("Task: 0x%x\n", id_of(FindTask(name)));
        trace("Suspending Task\n");
        SuspendTask(process, 0);
    }
    Permit();

    if (!process) {
        UnLoadSeg(segments);
        throw_formatted_error("Can't create process\n");
    }
    return process;
}

void install_hook(DebugInfo& info)
{
    trace("Adding debug hook from 0x%x\n", id_of(info.debugger_task));
    info.hook_installed = AddDebugHook(info.process, &info.hook) == 1;
    if (info.hook_installed)
        trace("Added debug hook for 0x%x\n", id_of(info.process));
    else
        trace("Failed to add debug hook for 0x%x\n", id_of(info.process));
}

void become_current_process()
{
    inferior_ptid = process_ptid();
    inferior_appeared(current_inferior(), inferior_ptid.pid);
    trace("amigaos target_pushed_count %d\n", unpush_target(&amigaos_ops));
    trace("pushing amigaos target\n");
    push_target(&amigaos_ops);

    trace("add_thread %d inf %d\n", inferior_ptid.pid, current_inferior()->number);
    add_thread(inferior_ptid);
    clear_proceed_status();
    init_wait_for_inferior();
}

void amigaos_create_inferior(target_vector*, std::string_view exec_file, std::string_view args,
                             std::span<const std::string> environment, bool from_tty)
{
    const routine_trace scope(__func__);
    trace("Creating inferior process: exec_file = %s, args = %s, env = %d entries, from_tty = %ld\n", exec_file, args,
          environment.size(), from_tty);

    if (exec_file.empty())
        exec_file = get_exec_file(true);

    // There is room for one process only, whichever inferior it belongs to.
    debug_info_ptr info = debug_info ? nullptr : AllocateDebugInfo();
    if (!info)
        throw_formatted_error("Can't create process\n");

    SegList* segments = load_program(exec_file);
    trace("Getting elf handle for the seglist of %s\n", exec_file);
    GetSegListInfoTags(segments, {{GSLI_ElfHandle, &info->elf_handle}});
    info->process = create_suspended_process(segments, exec_file, args);
    install_hook(*info);

    debug_info = info.release();
    read_context();
    become_current_process();
    relocate_to_loaded_addresses(debug_info->elf_handle);
}

void remove_hook(const DebugInfo& info)
{
    if (!info.hook_installed)
        return;
    if (is_process_alive(info.process)) {
        trace("Removing debug hook from 0x%x\n", id_of(info.process));
        AddDebugHook(info.process, nullptr);
    } else {
        trace("Not Removing debug hook from 0x%x as process isn't alive\n", id_of(info.process));
    }
}

// Mourning ends the process if it still lives.
void amigaos_kill_inferior(target_vector*)
{
    const routine_trace scope(__func__);
    if (!debug_info)
        return;
    remove_hook(*debug_info);
    trace("Killing 0x%x\n", id_of(debug_info->process));
    FreeDebugInfo(std::exchange(debug_info, nullptr));

    trace("unpush target\n");
    unpush_target(&amigaos_ops);
    generic_mourn_inferior();
    HoldCtrlC(false);
}

void amigaos_kill(target_vector*)
{
    target_mourn_inferior();
}

// ---- Running

// A signal cannot be delivered to an AmigaOS process, so it is dropped.
void amigaos_resume(target_vector*, ptid, bool step, kiv_signal)
{
    const routine_trace scope(__func__);
    if (!debug_info)
        throw_formatted_error("amigaos_resume: No debugger\n");
    if (!is_process_alive(debug_info->process))
        throw_formatted_error("amigaos_resume: No current process\n");

    if (step)
        amigaos_context.msr |= MSR_SINGLE_STEP;
    WriteTaskContext(debug_info->process, amigaos_context);

    // A long series of steps spends most of its time outside Wait. Until the user has the terminal back, Ctrl-C is
    // meant for the program all the same.
    HoldCtrlC(true);
    std_out_stream->flush();
    trace("amigaos_resume: restarting 0x%x\n", id_of(debug_info->process));
    RestartTask(debug_info->process, 0);
}

// Nothing for a wake-up without a message.
std::optional<wait_status_record> wait_once(DebugInfo& info)
{
    trace("Waiting for message (process=0x%x)\n", id_of(info.process));
    const std::uint32_t received = Wait(1u << info.port->signal_bit | SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_D);
    trace("Waking up\n");

    if (received & SIGBREAKF_CTRL_D) {
        trace("Recieved SIGBREAKF_CTRL_D (process=0x%x)\n", id_of(info.process));
        return wait_status_record{.kind = TARGET_WAITKIND_EXITED};
    }
    if (received & SIGBREAKF_CTRL_C) {
        trace("Recieved SIGBREAKF_CTRL_C (process=0x%x)\n", id_of(info.process));
        SuspendTask(info.process, 0);

        // Not a trap: after a step that would pass for the end of the step, and at a breakpoint's address for a hit.
        return wait_status_record{.kind = TARGET_WAITKIND_STOPPED, .signal = KIV_SIGNAL_INT};
    }
    return take_debug_messages(info);
}

ptid amigaos_wait(target_vector*, ptid wanted, wait_status_record& status, int)
{
    const routine_trace scope(__func__);
    trace("wait ptid = 0x%x (%08x), kind %d\n", process_ptid().pid, wanted.pid, status.kind);

    std::optional<wait_status_record> event;
    while (!event && debug_info && is_process_alive(debug_info->process))
        event = wait_once(*debug_info);
    status = event.value_or(wait_status_record{.kind = TARGET_WAITKIND_EXITED});

    if (status.process_ended()) {
        trace("Target has exited\n");
    } else {
        read_context();
        // A single step ends in a trace exception; a trap instruction raises a program exception.
        status.by_trap_instruction = status.signal == KIV_SIGNAL_TRAP && amigaos_context.trap_type == TRAP_PROGRAM;
    }
    return process_ptid();
}

void amigaos_terminal_ours()
{
    const routine_trace scope(__func__);
    trace("terminal_ours is a STUB\n");
    HoldCtrlC(false);
}

// ---- Registers and memory

void trace_register(regcache* cache, int regno)
{
    if (DebugOutputWanted())
        trace("regno = %d (%s)\n", regno, regno < 0 ? "all" : kivarch_register_name(get_regcache_arch(cache), regno));
}

void amigaos_fetch_registers(target_vector*, regcache* cache, int regno)
{
    const routine_trace scope(__func__);
    if (!debug_info)
        return;
    trace("inferior_ptid=0x%x\n", inferior_ptid.pid);
    trace_register(cache, regno);
    trace("sp = %lx, pc = %lx, lr = %lx\n", amigaos_context.gpr[1], amigaos_context.ip, amigaos_context.lr);
    supply_registers(amigaos_context, cache, regno);
}

void amigaos_store_registers(target_vector*, regcache* cache, int regno)
{
    const routine_trace scope(__func__);
    trace_register(cache, regno);
    collect_registers(amigaos_context, cache, regno);
}

// Each register can be stored by itself.
void amigaos_prepare_to_store(regcache*) {}

longest amigaos_xfer_partial(target_vector*, const transfer_request& request)
{
    const auto address = static_cast<core_addr>(request.offset);
    if (request.object != TARGET_OBJECT_MEMORY || address != request.offset || inferior_ptid.pid != process_ptid().pid)
        return -1;
    const std::size_t moved =
        request.is_write() ? WriteMemory(address, request.write_buffer) : ReadMemory(address, request.read_buffer);
    return moved == 0 ? -1 : static_cast<longest>(moved);
}

// ---- The rest

// "target subtask N" would attach to process N, which this target cannot do; it pushes nothing.
void amigaos_open(std::string_view name, bool from_tty)
{
    const routine_trace scope(__func__);
    trace("name = %s, from_tty = %d\n", name, from_tty);
    throw_formatted_error("Attaching is not supported by this target.");
}

void amigaos_detach(target_vector*, std::string_view, bool)
{
    const routine_trace scope(__func__);
    throw_formatted_error("Detaching is not supported by this target.");
}

bool amigaos_can_run()
{
    trace("amigaos_can_run returning 1\n");
    return true;
}

bool amigaos_thread_alive(target_vector*, ptid thread)
{
    return debug_info && thread == process_ptid() && is_process_alive(debug_info->process);
}

// The system does not record which file a process came from.
std::string amigaos_pid_to_exec_file(int pid)
{
    const routine_trace scope(__func__);
    if (pid != process_ptid().pid)
        trace("ptid = %d not the same as debugger process %d\n", pid, process_ptid().pid);
    return {};
}

target_vector amigaos_ops{
    .to_shortname = "subtask",
    .to_longname = "Debug an Amiga process",
    .to_doc = "Debug a Task/Process running on AmigaOS 4\nUse \"target subtask <process_id>\" to attach",
    .to_open = amigaos_open,
    .to_detach = amigaos_detach,
    .to_resume = amigaos_resume,
    .to_wait = amigaos_wait,
    .to_fetch_registers = amigaos_fetch_registers,
    .to_store_registers = amigaos_store_registers,
    .to_prepare_to_store = amigaos_prepare_to_store,
    .to_insert_breakpoint = amigaos_memory_insert_breakpoint,
    .to_remove_breakpoint = amigaos_memory_remove_breakpoint,
    .to_terminal_ours_for_output = amigaos_terminal_ours,
    .to_terminal_ours = amigaos_terminal_ours,
    .to_kill = amigaos_kill,
    .to_create_inferior = amigaos_create_inferior,
    .to_mourn_inferior = amigaos_kill_inferior,
    .to_can_run = amigaos_can_run,
    .to_thread_alive = amigaos_thread_alive,
    .to_pid_to_exec_file = amigaos_pid_to_exec_file,
    .to_stratum = process_stratum,
    .to_has_all_memory = default_child_has_all_memory,
    .to_has_memory = default_child_has_memory,
    .to_has_stack = default_child_has_stack,
    .to_has_registers = default_child_has_registers,
    .to_has_execution = default_child_has_execution,
    .to_cannot_attach = true,
    .to_xfer_partial = amigaos_xfer_partial,
    .to_magic = target_magic,
};

// An executable or main symbol file that arrives while the process lives is read at its linked addresses, but the
// process runs where the loader put it. The symbols move before any breakpoint is set from them, so none is ever
// inserted at a linked address. Those of another inferior's program are left alone.
void follow_loaded_program()
{
    if (debug_info && current_inferior()->pid == process_ptid().pid)
        relocate_to_loaded_addresses(debug_info->elf_handle);
}

void follow_main_objfile(objfile*)
{
    follow_loaded_program();
}

} // namespace

} // namespace amigaos

void _initialize_amigaos_nat()
{
    amigaos::amigaos_init();
    amigaos::trace("_initialize_amigaos_nat \n");
    add_target(&amigaos::amigaos_ops);
    observer_attach_executable_changed(amigaos::follow_loaded_program);
    observer_attach_main_objfile_read(amigaos::follow_main_objfile);
}

} // namespace kiv
