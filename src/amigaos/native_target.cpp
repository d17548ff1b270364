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
#include "ui/terminal_reader.h"
#include "ui/ui_file.h"

#include <csignal>
#include <optional>
#include <string>
#include <utility>

namespace kiv {

namespace amigaos {

using namespace platform;

namespace {

constexpr std::size_t path_buffer_size = 8192;

extern target_vector amigaos_ops;

std::string_view register_name(kivarch* arch, int regno)
{
    return regno < 0 ? "all" : kivarch_register_name(arch, regno);
}

// The one process that this target debugs, and all that the target knows of it.
class native_process {
public:
    bool exists() const { return info_ != nullptr; }
    bool is_alive() const { return info_ && is_process_alive(info_->process); }

    ptid process_ptid() const { return ptid_from_pid(id_of(info_ ? info_->process : nullptr)); }

    void create(std::string_view exec_file, std::string_view args)
    {
        // There is room for one process only, whichever inferior it belongs to.
        debug_info_ptr info = info_ ? nullptr : AllocateDebugInfo();
        ended_by_.reset();
        stopped_by_.reset();
        stop_reported_.reset();
        if (!info)
            throw_formatted_error("Can't create process\n");

        SegList* segments = load_program(exec_file);
        trace("Getting elf handle for seglist 0x%x\n", trace_number(segments));
        GetSegListInfoTags(segments, {{GSLI_ElfHandle, &info->elf_handle}});
        info->process = create_suspended_process(segments, exec_file, args);
        install_hook(*info);

        info_ = std::move(info);
        read_context();
        become_current_process();
        relocate_to_loaded_addresses(info_->elf_handle);
    }

    // Ends the process if it still lives.
    void mourn()
    {
        if (!info_)
            return;
        remove_hook(*info_);
        trace("Killing 0x%x\n", id_of(info_->process));
        info_.reset();
        trace("unpush target\n");
        unpush_target(&amigaos_ops);
        generic_mourn_inferior();
        HoldCtrlC(false);
    }

    // A signal that the process is given runs its handler, as the system runs it for an exception that no debugger
    // takes; without a handler it has the system's default action. A stop signal that has stopped the process has
    // done its work: passed on again from where it stopped, it is dropped. A resume without a signal, such as that of
    // a call into the process, leaves the stop to be passed on after it, once the registers are put back.
    void resume(bool step, kiv_signal signal)
    {
        if (!info_)
            throw_formatted_error("amigaos_resume: No debugger\n");
        if (!is_alive())
            throw_formatted_error("amigaos_resume: No current process\n");
        if (signal != KIV_SIGNAL_0) {
            if (stop_reported_ && stop_reported_->signal == signal && is_where_it_stopped(stop_reported_->context))
                signal = KIV_SIGNAL_0;
            stop_reported_.reset();
        }

        if (step)
            context_.msr |= MSR_SINGLE_STEP;
        WriteTaskContext(info_->process, context_);
        if (signal != KIV_SIGNAL_0 && !deliver(signal))
            return;

        // A long series of steps spends most of its time outside Wait. Until the user has the terminal back, Ctrl-C is
        // meant for the program all the same, and so is one that came since run control last looked for an interrupt:
        // the program would otherwise go on as if none had come.
        HoldCtrlC(true);
        if (std::exchange(quit_flag, 0))
            std::raise(SIGINT);
        std_out_stream->flush();
        trace("amigaos_resume: restarting 0x%x\n", id_of(info_->process));
        RestartTask(info_->process, 0);
    }

    wait_status_record wait()
    {
        std::optional<wait_status_record> event;
        const std::optional<kiv_signal> stopping = std::exchange(stopped_by_, {});
        if (stopping)
            event = {.kind = TARGET_WAITKIND_STOPPED, .signal = *stopping};
        while (!event && is_alive())
            event = wait_once(*info_);
        wait_status_record status = event.value_or(
            ended_by_ ? wait_status_record{.kind = TARGET_WAITKIND_SIGNALLED, .signal = *std::exchange(ended_by_, {})}
                      : wait_status_record{.kind = TARGET_WAITKIND_EXITED});
        if (status.process_ended()) {
            trace("Target has exited\n");
        } else {
            read_context();
            if (stopping)
                stop_reported_ = reported_stop{.signal = *stopping, .context = context_};
            // A single step ends in a trace exception; a trap instruction raises a program exception.
            status.by_trap_instruction = status.signal == KIV_SIGNAL_TRAP && context_.trap_type == TRAP_PROGRAM;
        }
        return status;
    }

    void fetch_registers(regcache* cache, int regno) const
    {
        if (!info_)
            return;
        trace("inferior_ptid=0x%x\n", inferior_ptid.pid);
        trace("regno = %d (%s)\n", regno, register_name(get_regcache_arch(cache), regno));
        trace("context = 0x%x, sp = %lx, pc = %lx, lr = %lx\n", trace_number(&context_), context_.gpr[1], context_.ip,
              context_.lr);
        supply_registers(context_, cache, regno);
    }

    // They reach the process when it is restarted.
    void store_registers(regcache* cache, int regno)
    {
        trace("regno = %d (%s)\n", regno, register_name(get_regcache_arch(cache), regno));
        collect_registers(context_, cache, regno);
    }

    // An executable or main symbol file that arrives while the process lives is read at its linked addresses, but the
    // process runs where the loader put it. The symbols move before any breakpoint is set from them, so none is ever
    // inserted at a linked address. Those of another inferior's program are left alone.
    void follow_loaded_program() const
    {
        if (info_ && current_inferior()->pid == process_ptid().pid)
            relocate_to_loaded_addresses(info_->elf_handle);
    }

private:
    struct reported_stop {
        kiv_signal signal;
        ExceptionContext context; // where the signal stopped the process
    };

    // Whether the registers are back as the stop left them, as a call into the process leaves them. A run on from the
    // stop changes them.
    bool is_where_it_stopped(const ExceptionContext& then) const
    {
        return context_.ip == then.ip && context_.gpr == then.gpr && context_.cr == then.cr &&
               context_.xer == then.xer && context_.ctr == then.ctr && context_.lr == then.lr &&
               context_.fpr == then.fpr && context_.fpscr == then.fpscr;
    }

    // The single-step bit is the debugger's own business.
    void read_context()
    {
        ReadTaskContext(info_->process, context_);
        context_.msr &= ~MSR_SINGLE_STEP;
    }

    static SegList* load_program(std::string_view exec_file)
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
    static Task* create_suspended_process(SegList* segments, std::string_view name, std::string_view arguments)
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

    static void install_hook(DebugInfo& info)
    {
        trace("Adding debug hook from 0x%x\n", id_of(info.debugger_task));
        info.hook_installed = AddDebugHook(info.process, &info.hook) == 1;
        if (info.hook_installed)
            trace("Added debug hook for 0x%x\n", id_of(info.process));
        else
            trace("Failed to add debug hook for 0x%x\n", id_of(info.process));
    }

    static void remove_hook(const DebugInfo& info)
    {
        if (!info.hook_installed)
            return;
        if (is_process_alive(info.process)) {
            trace("Removing debug hook from IDebug 0x%x, 0x%x\n", trace_number(&info.hook), id_of(info.process));
            AddDebugHook(info.process, nullptr);
        } else {
            trace("Not Removing debug hook from IDebug 0x%x, 0x%x as process isn't alive\n", trace_number(&info.hook),
                  id_of(info.process));
        }
    }

    void become_current_process()
    {
        // Pushed first: a core file that it replaces takes its own process along when it closes.
        trace("amigaos target_pushed_count %d\n", int{unpush_target(&amigaos_ops)});
        trace("pushing amigaos target\n");
        push_target(&amigaos_ops);
        inferior_ptid = process_ptid();
        inferior_appeared(current_inferior(), inferior_ptid.pid);

        trace("add_thread %d inf 0x%x\n", inferior_ptid.pid, trace_number(current_inferior()));
        add_thread(inferior_ptid);
        clear_proceed_status();
        init_wait_for_inferior();
    }

    // Nothing for a wake-up without a message.
    static std::optional<wait_status_record> wait_once(DebugInfo& info)
    {
        trace("Waiting for message (process=0x%x)\n", id_of(info.process));
        const std::uint32_t received = Wait(1u << info.port->signal_bit | SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_D);
        trace("Waking up\n");
        // Whatever woke the debugger, what the program stored into planted words must be in the shadows before
        // anyone reads them. A message left behind would report a stop after the next restart.
        const std::optional<wait_status_record> reported = take_debug_messages(info);

        if (received & SIGBREAKF_CTRL_D) {
            trace("Recieved SIGBREAKF_CTRL_D (process=0x%x)\n", id_of(info.process));
            return wait_status_record{.kind = TARGET_WAITKIND_EXITED};
        }
        if (received & SIGBREAKF_CTRL_C) {
            SuspendTask(info.process, 0);
            trace("Recieved SIGBREAKF_CTRL_C (process=0x%x)\n", id_of(info.process));
            // The interrupt may stand for a signal that ends the session: the program did not stop for the user.
            obey_termination_request();

            // Not a trap: after a step that would pass for the end of the step, and at a breakpoint's address for a
            // hit.
            return wait_status_record{.kind = TARGET_WAITKIND_STOPPED, .signal = KIV_SIGNAL_INT};
        }
        return reported;
    }

    // Answers whether the process is to be restarted. What the program does not handle has the default action that
    // the system gives it for a fault, so that the program fares as it would without a debugger. A signal that the
    // system does not number can only end it.
    bool deliver(kiv_signal signal)
    {
        const int number = signal < KIV_SIGNAL_UNKNOWN ? kiv_signal_to_host(signal) : 0;
        if (number != 0 && RaiseTaskSignal(info_->process, number)) {
            trace("amigaos_resume: %s goes to the handler of 0x%x\n", kiv_signal_to_name(signal),
                  id_of(info_->process));
            return true;
        }
        const SignalAction action = DefaultSignalAction(number);
        if (action == SIGACTION_IGNORE)
            return true;
        if (action == SIGACTION_STOP) {
            trace("amigaos_resume: 0x%x stops at %s\n", id_of(info_->process), kiv_signal_to_name(signal));
            stopped_by_ = signal;
            return false;
        }
        trace("amigaos_resume: ending 0x%x by %s\n", id_of(info_->process), kiv_signal_to_name(signal));
        ended_by_ = signal;
        RemTask(info_->process);
        return false;
    }

    debug_info_ptr info_;
    std::optional<kiv_signal> ended_by_;         // the signal that the process was given and that ended it
    std::optional<kiv_signal> stopped_by_;       // the same for a signal that stopped it, until a wait reports that
    std::optional<reported_stop> stop_reported_; // and after, until the process is resumed with a signal
    ExceptionContext context_{}; // of the stopped process; it goes back to the process when that is restarted
};

// Never destroyed: at exit the system that the process's debug information refers to may be gone already, and only
// mourning frees it.
native_process& the_process = *new native_process;

// ---- The slots of the target, each named after its own

void amigaos_create_inferior(target_vector*, std::string_view exec_file, std::string_view args,
                             std::span<const std::string> environment, bool from_tty)
{
    const routine_trace scope(__func__);
    trace("Creating inferior process: exec_file = %s, args = %s, env = 0x%x, from_tty = %ld\n", exec_file, args,
          trace_number(environment.data()), from_tty);
    the_process.create(exec_file.empty() ? get_exec_file(true) : exec_file, args);
}

void amigaos_mourn_inferior(target_vector*)
{
    const routine_trace scope(__func__);
    the_process.mourn();
}

// The process ends only when its inferior is mourned.
void amigaos_kill(target_vector*)
{
    const routine_trace scope(__func__);
    target_mourn_inferior();
}

void amigaos_resume(target_vector*, ptid, bool step, kiv_signal signal)
{
    const routine_trace scope(__func__);
    the_process.resume(step, signal);
}

ptid amigaos_wait(target_vector*, ptid wanted, wait_status_record& status, int)
{
    const routine_trace scope(__func__);
    trace("wait ptid = 0x%x (%08x), status = 0x%x, kind %d\n", the_process.process_ptid().pid, wanted.pid,
          trace_number(&status), int{status.kind});
    status = the_process.wait();
    return the_process.process_ptid();
}

// The program has no terminal of its own: only Ctrl-C changes hands.
void amigaos_terminal_ours()
{
    const routine_trace scope(__func__);
    trace("terminal_ours is a STUB\n");
    HoldCtrlC(false);
}

void amigaos_terminal_ours_for_output()
{
    amigaos_terminal_ours();
}

void amigaos_fetch_registers(target_vector*, regcache* cache, int regno)
{
    const routine_trace scope(__func__);
    the_process.fetch_registers(cache, regno);
}

void amigaos_store_registers(target_vector*, regcache* cache, int regno)
{
    const routine_trace scope(__func__);
    the_process.store_registers(cache, regno);
}

// Each register can be stored by itself.
void amigaos_prepare_to_store(regcache*) {}

longest amigaos_xfer_partial(target_vector*, const transfer_request& request)
{
    const auto address = static_cast<core_addr>(request.offset);
    if (request.object != TARGET_OBJECT_MEMORY || address != request.offset ||
        inferior_ptid.pid != the_process.process_ptid().pid)
        return -1;
    const std::size_t moved =
        request.is_write() ? WriteMemory(address, request.write_buffer) : ReadMemory(address, request.read_buffer);
    return moved == 0 ? -1 : static_cast<longest>(moved);
}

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

// So that "run" finds this target.
bool amigaos_can_run()
{
    const routine_trace scope(__func__);
    DebugPrintF("amigaos_can_run returning 1\n");
    return true;
}

bool amigaos_thread_alive(target_vector*, ptid thread)
{
    return thread == the_process.process_ptid() && the_process.is_alive();
}

// The system does not record which file a process came from.
std::string amigaos_pid_to_exec_file(int pid)
{
    const routine_trace scope(__func__);
    if (pid != the_process.process_ptid().pid)
        trace("ptid = %d not the same as debugger process %d\n", pid, the_process.process_ptid().pid);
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
    .to_terminal_ours_for_output = amigaos_terminal_ours_for_output,
    .to_terminal_ours = amigaos_terminal_ours,
    .to_kill = amigaos_kill,
    .to_create_inferior = amigaos_create_inferior,
    .to_mourn_inferior = amigaos_mourn_inferior,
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

void follow_loaded_program()
{
    the_process.follow_loaded_program();
}

void follow_main_objfile(objfile*)
{
    the_process.follow_loaded_program();
}

} // namespace

} // namespace amigaos

// Start-up is traced to the debug output like everything else, so that neither the console nor a front end that
// reads the machine interface sees it.
void _initialize_amigaos_nat()
{
    amigaos::amigaos_init();
    platform::DebugPrintF("_initialize_amigaos_nat \n");
    add_target(&amigaos::amigaos_ops);
    // The program shares the debugger's terminal, and reads it as the debugger does, so that a Ctrl-C that empties
    // its input does not leave it waiting for a line.
    platform::SetConsoleReader(
        [](int descriptor, std::span<char> buffer) -> std::ptrdiff_t { return read_terminal_now(descriptor, buffer); });
    observer_attach_executable_changed(amigaos::follow_loaded_program);
    observer_attach_main_objfile_read(amigaos::follow_main_objfile);
}

} // namespace kiv
