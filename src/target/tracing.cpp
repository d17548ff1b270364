// "set debug target": the wrappers that report the calls made through the flattened vector.
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/target_integers.h"
#include "breakpoint/target_info.h"
#include "common/number_format.h"
#include "ruk/architecture.h"
#include "target/internal.h"

namespace kiv {

namespace {

// The flattened vector as it was before the wrappers went in. They stay, and report, until the stack next changes.
target_vector debug_target;

// Makes the slot call its implementation and then `Reporter` with the result, if there is one, and the arguments.
template <auto Slot, typename Reporter>
void wrap(Reporter)
{
    // The lambda captures nothing: it finds the implementation in debug_target, through the slot
    // given as template argument. The report comes after the call, so an implementation that
    // throws leaves no line, and one that calls another wrapped slot of current_target has the
    // inner line printed before its own.
    current_target.*Slot = [](auto... args) {
        // A void result cannot be held in a variable, so such slots take a branch of their own and
        // their reporter gets the arguments alone.
        if constexpr (std::is_void_v<decltype((debug_target.*Slot)(args...))>) {
            (debug_target.*Slot)(args...);
            Reporter()(args...);
        } else {
            const auto result = (debug_target.*Slot)(args...);
            Reporter()(result, args...);
            return result;
        }
    };
}

using slots = target_vector;

// A reporter must take the result first, when there is one, and then the slot's arguments in their
// order, although the printed line puts the result last. Parameters left unnamed are shown as xxx
// or not at all.
void wrap_process_operations()
{
    wrap<&slots::to_open>([](std::string_view args, bool from_tty) {
        log_printf("target_open (%s, %d)\n", text_or_null(args), from_tty);
    });
    wrap<&slots::to_post_attach>([](int pid) { log_printf("target_post_attach (%d)\n", pid); });
    wrap<&slots::to_prepare_to_store>([](regcache*) { log_printf("target_prepare_to_store ()\n"); });
    wrap<&slots::to_xfer_memory>([](int moved, core_addr address, std::span<byte> buffer, bool write, target_vector*) {
        log_printf("target_xfer_memory (0x%x, xxx, %d, %s, xxx) = %d", address, buffer.size(), write ? "write" : "read",
                   moved);
        // The line is still open, and trace_bytes continues it. A failed or empty transfer has no
        // bytes to show, and first() would take a negative count as a huge size.
        if (moved > 0)
            trace_bytes(buffer.first(moved));
        log_printf("\n");
    });
    wrap<&slots::to_files_info>([](target_vector*) { log_printf("target_files_info (xxx)\n"); });
    wrap<&slots::to_load>([](std::string_view args, bool from_tty) {
        log_printf("target_load (%s, %d)\n", text_or_null(args), from_tty);
    });
    wrap<&slots::to_post_startup_inferior>(
        [](ptid thread) { log_printf("target_post_startup_inferior (%d)\n", thread.pid); });
    // The optional is spread over two numbers: an exit status of 3 prints 3 as the third argument
    // and ends in = 1, while no status prints 0 and ends in = 0.
    wrap<&slots::to_has_exited>([](std::optional<int> exit_status, int pid, int wait_status) {
        log_printf("target_has_exited (%d, %d, %d) = %d\n", pid, wait_status, exit_status.value_or(0),
                   exit_status.has_value());
    });
    wrap<&slots::to_can_run>([](bool result) { log_printf("target_can_run () = %d\n", result); });
    wrap<&slots::to_stop>([](ptid thread) { log_printf("target_stop (%s)\n", target_pid_to_str(thread)); });
    wrap<&slots::to_pid_to_exec_file>([](const std::string& file, int pid) {
        log_printf("target_pid_to_exec_file (%d) = %s\n", pid, text_or_null(file));
    });
    wrap<&slots::to_thread_architecture>([](kivarch* arch, target_vector*, ptid thread) {
        log_printf("target_thread_architecture (%s) = %s [%s]\n", target_pid_to_str(thread), host_address_string(arch),
                   kivarch_ruk_arch_info(arch)->printable_name);
    });
    // Written out by hand because the wrapper made by wrap takes its arguments by value, and the
    // output stream has to reach the implementation by reference.
    current_target.to_rcmd = [](std::string_view command, ui_file& output) {
        debug_target.to_rcmd(command, output);
        log_printf("target_rcmd (%s, ...)\n", text_or_null(command));
    };
}

void wrap_breakpoint_operations()
{
    // The address is read after the implementation has run, so the line shows what the placement
    // holds at that point.
    wrap<&slots::to_insert_breakpoint>([](int result, kivarch*, bp_target_info* placement) {
        log_printf("target_insert_breakpoint (0x%08x, xxx) = %ld\n", placement->placed_address, result);
    });
    wrap<&slots::to_remove_breakpoint>([](int result, kivarch*, bp_target_info* placement) {
        log_printf("target_remove_breakpoint (0x%08x, xxx) = %ld\n", placement->placed_address, result);
    });
    wrap<&slots::to_can_use_hw_breakpoint>([](int result, int kind, int count, int others) {
        log_printf("target_can_use_hw_breakpoint (%ld, %ld, %ld) = %ld\n", kind, count, others, result);
    });
    wrap<&slots::to_insert_hw_breakpoint>([](int result, kivarch*, bp_target_info* placement) {
        log_printf("target_insert_hw_breakpoint (0x%08x, xxx) = %ld\n", placement->placed_address, result);
    });
    wrap<&slots::to_remove_hw_breakpoint>([](int result, kivarch*, bp_target_info* placement) {
        log_printf("target_remove_hw_breakpoint (0x%08x, xxx) = %ld\n", placement->placed_address, result);
    });
}

void wrap_watchpoint_operations()
{
    // The auto* takes its pointer type from the slot, and only the pointer's own value is printed.
    // The access kind appears as its number.
    wrap<&slots::to_insert_watchpoint>([](int result, core_addr address, int length, watch_access access, auto* test) {
        log_printf("target_insert_watchpoint (0x%08x, %d, %d, %s) = %ld\n", address, length, access,
                   host_address_string(test), result);
    });
    wrap<&slots::to_remove_watchpoint>([](int result, core_addr address, int length, watch_access access, auto* test) {
        log_printf("target_remove_watchpoint (0x%08x, %d, %d, %s) = %ld\n", address, length, access,
                   host_address_string(test), result);
    });
    wrap<&slots::to_stopped_by_watchpoint>(
        [](bool result) { log_printf("target_stopped_by_watchpoint () = %ld\n", result); });
    // Without an address the line shows 0x00000000 and ends in = 0; a real address of zero looks
    // the same but ends in = 1.
    wrap<&slots::to_stopped_data_address>([](std::optional<core_addr> address, target_vector*) {
        log_printf("target_stopped_data_address ([0x%08x]) = %ld\n", address.value_or(0), address.has_value());
    });
    wrap<&slots::to_watchpoint_addr_within_range>([](bool result, target_vector*, core_addr address, core_addr start,
                                                     int length) {
        log_printf("target_watchpoint_addr_within_range (0x%08x, 0x%08x, %d) = %d\n", address, start, length, result);
    });
    wrap<&slots::to_region_ok_for_hw_watchpoint>([](int result, core_addr address, int length) {
        log_printf("target_region_ok_for_hw_watchpoint (0x%08x, %ld) = 0x%08x\n", address, length, result);
    });
    wrap<&slots::to_can_accel_watchpoint_condition>(
        [](bool result, core_addr address, int length, watch_access access, auto* test) {
            log_printf("target_can_accel_watchpoint_condition (0x%08x, %d, %d, %s) = %ld\n", address, length, access,
                       host_address_string(test), result);
        });
}

void wrap_catchpoint_operations()
{
    // The six slots wrapped here share one form: a process id goes in, and the status that comes
    // back reaches the caller unchanged.
    wrap<&slots::to_insert_fork_catchpoint>(
        [](int result, int pid) { log_printf("target_insert_fork_catchpoint (%d) = %d\n", pid, result); });
    wrap<&slots::to_remove_fork_catchpoint>(
        [](int result, int pid) { log_printf("target_remove_fork_catchpoint (%d) = %d\n", pid, result); });
    wrap<&slots::to_insert_vfork_catchpoint>(
        [](int result, int pid) { log_printf("target_insert_vfork_catchpoint (%d) = %d\n", pid, result); });
    wrap<&slots::to_remove_vfork_catchpoint>(
        [](int result, int pid) { log_printf("target_remove_vfork_catchpoint (%d) = %d\n", pid, result); });
    wrap<&slots::to_insert_exec_catchpoint>(
        [](int result, int pid) { log_printf("target_insert_exec_catchpoint (%d) = %d\n", pid, result); });
    wrap<&slots::to_remove_exec_catchpoint>(
        [](int result, int pid) { log_printf("target_remove_exec_catchpoint (%d) = %d\n", pid, result); });
}

void wrap_terminal_operations()
{
    wrap<&slots::to_terminal_init>([] { log_printf("target_terminal_init ()\n"); });
    wrap<&slots::to_terminal_inferior>([] { log_printf("target_terminal_inferior ()\n"); });
    wrap<&slots::to_terminal_ours_for_output>([] { log_printf("target_terminal_ours_for_output ()\n"); });
    wrap<&slots::to_terminal_ours>([] { log_printf("target_terminal_ours ()\n"); });
    wrap<&slots::to_terminal_save_ours>([] { log_printf("target_terminal_save_ours ()\n"); });
    wrap<&slots::to_terminal_info>([](std::string_view args, bool from_tty) {
        log_printf("target_terminal_info (%s, %d)\n", text_or_null(args), from_tty);
    });
}

} // namespace

// Expects a current_target that holds plain implementations. Run on one that is already wrapped,
// it would copy the wrappers into debug_target, and each of those would then call itself without
// end.
void install_tracing_wrappers()
{
    // The copy must come first, since the wrappers installed below look up their implementation in
    // it at the time of the call. Slots that get no wrapper keep their implementation in
    // current_target and report nothing here.
    debug_target = current_target;
    wrap_process_operations();
    wrap_breakpoint_operations();
    wrap_watchpoint_operations();
    wrap_catchpoint_operations();
    wrap_terminal_operations();
}

// Continues a line begun by the caller, who also ends it. Sixteen bytes go on a row: of 20 bytes,
// a debug level of 1 shows 16 and an ellipsis, and level 2 shows rows of 16 and 4.
void trace_bytes(std::span<const byte> bytes)
{
    constexpr std::size_t bytes_per_line = 16;
    std::string text = ", bytes =";
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Tested before the row break, so the ellipsis stays on the first row. Exactly 16 bytes
        // end the loop first and get none.
        if (index == bytes_per_line && targetdebug < 2) {
            text += " ...";
            break;
        }
        if (index % bytes_per_line == 0)
            text += '\n';
        text += string_printf(" %02x", bytes[index]);
    }
    log_printf("%s", text);
}

void trace_register(std::string_view entry_point, regcache* registers, int regno)
{
    if (!targetdebug)
        return;
    kivarch* arch = get_regcache_arch(registers);
    // Only numbers from 0 up to the count given by the architecture have a name and contents to
    // show here. Others, -1 included, are printed as a bare number.
    const bool is_raw = regno >= 0 && regno < kivarch_num_regs(arch);
    const std::string_view name = is_raw ? kivarch_register_name(arch, regno) : "";
    log_printf("%s (%s)", entry_point, name.empty() ? std::to_string(regno) : std::string(name));
    if (is_raw) {
        std::vector<byte> contents(register_size(arch, regno));
        regcache_raw_collect(registers, regno, contents);
        log_printf(" = ");
        for (const byte part : contents)
            log_printf("%02x", part);
        // A wider register shows its bytes alone. Four little-endian bytes fe ff ff ff are
        // followed by 0xfffffffe 4294967294: they are extended with zeros, so the decimal turns
        // negative only when the register fills a whole longest and its top bit is set.
        if (contents.size() <= sizeof(ulongest)) {
            const ulongest number = extract_unsigned_integer(contents, kivarch_byte_order(arch));
            log_printf(" 0x%x %d", number, static_cast<longest>(number));
        }
    }
    log_printf("\n");
}

} // namespace kiv
