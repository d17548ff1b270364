/*
 * Chooses an interface record for a name or a descriptor, keeps a list of the open handles, and
 * forwards operations on a handle through the slots of its record. Opening by name runs from the
 * form of the name to a registered record and then to its open slot, so interfaces have to be
 * registered first. Characters read and written also pass through one logging step, which feeds
 * the session log and the debug trace. The session log and its last direction belong to the whole
 * process, not to one handle: opening a handle by name may start the log, and closing a handle
 * ends it.
 */
#include "remote/serial.h"

#include "cli/help.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "remote/host_descriptor.h"
#include "ui/escapes.h"
#include "ui/output.h"
#include "utility/text.h"

#include <algorithm>
#include <cerrno>

namespace kiv {
namespace {

enum class log_base { hex, octal, ascii };
// Kept in the order of the enumerators of log_base, because the setting is registered with this
// array beside a log_base variable.
constexpr const char* log_base_names[] = {"hex", "octal", "ascii"};

// Lies outside the range of a byte and apart from the negative read results, so item_text can tell
// a break from traffic.
constexpr int break_item = 1235;

// Constant initialisation makes the vector usable before any dynamic initialiser runs, so a
// registration from another file's static constructor does not meet an unbuilt object.
constinit std::vector<const serial_interface*> interfaces; // newest first
std::vector<serial_handle> open_handles;                   // newest first

// Looked at only when a handle is opened by name; a change does not touch a log that is already
// running.
std::string session_log_name;
std::unique_ptr<ui_file> session_log;
log_base session_log_base = log_base::ascii;
// Zero means that nothing has been logged yet, so the first item starts a line of its own.
char last_logged_kind = 0; // 'r', 'w' or 'c'
int global_debug = 0;

command_list set_serial_list, show_serial_list;

const serial_interface* find_interface(std::string_view name)
{
    // The comparison is by text, since one side is a string_view. With the newest first, a later
    // registration hides an earlier one of the same name.
    const auto found = std::ranges::find(interfaces, name, &serial_interface::name);
    return found == interfaces.end() ? nullptr : *found;
}

std::string_view interface_name_for(std::string_view name)
{
    // The order of the tests matters: "|cat a:b" is a pipe although it holds a colon. "host:2000"
    // gives tcp, and "/dev/ttyS0", which matches no test, gives hardwire.
    if (name == "pc")
        return "pc";
    if (name.starts_with("lpt"))
        return "parallel";
    if (name.starts_with('|'))
        return "pipe";
    return name.find(':') != std::string_view::npos ? "tcp" : "hardwire";
}

template <class Result, class... Parameters, class... Args>
Result call_slot(Result (*serial_interface::*slot)(serial&, Parameters...), serial& line, Args&&... args)
{
    // An empty slot yields a value-initialised result: 0, which counts as success, or an empty
    // terminal state.
    const auto operation = line.interface->*slot;
    return operation ? operation(line, std::forward<Args>(args)...) : Result();
}

std::string item_text(int item, int timeout_seconds)
{
    switch (item) {
    case serial_timeout: return string_printf("<Timeout: %d seconds>", timeout_seconds);
    // Reads errno, so whoever logs a serial_error must still have the errno of the failed read in
    // place.
    case serial_error: return string_printf("<Error: %s>", system_error_text(errno));
    case serial_eof: return "<Eof>";
    case break_item: return "<Break>";
    }
    // What is left is a plain byte. A line feed becomes "0a" in hex and "012" in octal.
    const auto c = static_cast<unsigned char>(item);
    if (session_log_base == log_base::ascii)
        return escaped_protocol_byte(c);
    return session_log_base == log_base::hex ? string_printf("%02x", c) : string_printf("%03o", c);
}

// A change of direction starts a new line.
std::string serial_log_item(char kind, int item, int timeout_seconds)
{
    // The exchange stores the new kind and gives back the earlier one. A read after a write yields
    // "\nr " before the item, and a second read yields nothing in front.
    std::string text = std::exchange(last_logged_kind, kind) == kind ? "" : string_printf("\n%c ", kind);
    if (session_log_base != log_base::ascii)
        text += ' ';
    return text + item_text(item, timeout_seconds);
}

void write_flushed(ui_file& stream, std::string_view text)
{
    stream.write(text);
    stream.flush();
}

void record_traffic(const serial& line, char kind, int item, int timeout_seconds = 0)
{
    // Writing to the log can change errno, but the trace below may print it through item_text and
    // the caller may examine it after a failed read. It is therefore put back after each step.
    const int error_number = errno;
    if (session_log)
        write_flushed(*session_log, serial_log_item(kind, item, timeout_seconds));
    errno = error_number;
    if (serial_debugging(line))
        write_flushed(*std_log_stream, "[" + serial_log_item(kind, item, timeout_seconds) + "]");
    errno = error_number;
}

// The order counts. Asynchronous mode is switched off while the channel is still open, and the
// list entry goes last, because erasing it may drop the last owner and destroy the line. The
// predicate compares addresses only, and nothing touches the line afterwards.
void end_handle(serial& line, bool close_channel)
{
    if (session_log) {
        session_log->write("\nEnd of log\n");
        session_log.reset();
        last_logged_kind = 0;
    }
    serial_set_async(line, nullptr);
    if (close_channel)
        call_slot(&serial_interface::close, line);
    line.is_open = false;
    std::erase_if(open_handles, [&](const serial_handle& handle) { return handle.get() == &line; });
}

void set_serial_command(std::string_view, bool)
{
    unfiltered_puts("\"set serial\" must be followed by the name of a command.\n");
    help_list(set_serial_list, "set serial ", command_class::none, *std_out_stream);
}

void show_serial_command(std::string_view, bool from_tty)
{
    cmd_show_list(show_serial_list, from_tty, "");
}

} // namespace

void serial_register_interface(const serial_interface& interface)
{
    interfaces.insert(interfaces.begin(), &interface);
}

serial_handle serial_open_named(std::string_view name)
{
    const serial_interface* interface = find_interface(interface_name_for(name));
    if (!interface)
        return nullptr;
    // The handle keeps the name as given, so "| cmd" stays whole here while the open slot below
    // receives it without the bar.
    const auto line = std::make_shared<serial>(serial{.interface = interface, .name = std::string(name)});
    if (consume_prefix(name, "|"))
        name = skip_spaces(name);
    // A failed line was never listed, so returning drops its single owner and frees it.
    if (call_slot(&serial_interface::open, *line, name) != 0)
        return nullptr;
    open_handles.insert(open_handles.begin(), line);

    // Each open by name starts the log afresh and replaces one that is still running for another
    // handle. If the file cannot be opened, session_log is null and the close below writes no end
    // mark.
    if (!session_log_name.empty() && !(session_log = stdio_file_open(session_log_name, "w"))) {
        const int error_number = errno;
        serial_close_handle(*line); // the caller never gets to see it
        errno = error_number;
        raise_error_with_errno(session_log_name);
    }
    return line;
}

void serial_open_failed(std::string_view name)
{
    struct missing {
        std::string_view interface;
        const char* use;
    };
    // Has a row for each name that interface_name_for can return, so the search below finds one. A
    // new name there needs a row here.
    static constexpr missing uses[] = {
        {"hardwire", "to open a device"},
        {"tcp", "to open a network connection"},
        {"pipe", "to run a command through a pipe"},
        {"parallel", "to open a parallel port"},
        {"pc", "to open the console"},
    };
    const std::string_view interface = interface_name_for(name);
    // The interface exists, so the open itself failed and errno holds the reason; call this before
    // anything else changes errno.
    if (find_interface(interface))
        raise_error_with_errno(name);
    const auto use = std::ranges::find(uses, interface, &missing::interface);
    throw_formatted_error("%s: This build has no serial interface %s.", name, use->use);
}

serial_handle serial_wrap_fd(int fd)
{
    // A terminal interface is preferred and hardwire is the fallback. Unlike opening by name,
    // wrapping a descriptor starts no session log.
    const serial_interface* interface = find_interface("terminal");
    if (!interface && !(interface = find_interface("hardwire")))
        return nullptr;
    const auto line = std::make_shared<serial>(serial{.interface = interface, .fd = fd});
    open_handles.insert(open_handles.begin(), line);
    call_slot(&serial_interface::fd_open, *line, fd);
    return line;
}

void serial_close_handle(serial& line)
{
    end_handle(line, true);
}

int serial_read_char(serial& line, int timeout_seconds)
{
    // A missing slot has to read as end of file. The 0 that call_slot would give is a valid
    // character.
    const int c = line.interface->read_char ? line.interface->read_char(line, timeout_seconds) : serial_eof;
    record_traffic(line, 'r', c, timeout_seconds);
    return c;
}

int serial_write(serial& line, std::string_view bytes)
{
    // Taken as unsigned, since a signed 0xff would be -1 and be logged as serial_error. Logging
    // precedes the write, so the bytes are recorded even if it fails.
    for (unsigned char c : bytes)
        record_traffic(line, 'w', c);
    return call_slot(&serial_interface::write, line, bytes);
}

int serial_break(serial& line)
{
    if (session_log)
        write_flushed(*session_log, serial_log_item('w', break_item, 0));
    return call_slot(&serial_interface::send_break, line);
}

int serial_discard_input(serial& line)
{
    return call_slot(&serial_interface::flush_input, line);
}

void serial_make_raw(serial& line)
{
    call_slot(&serial_interface::go_raw, line);
}

int serial_set_baud(serial& line, int rate)
{
    return call_slot(&serial_interface::set_baud_rate, line, rate);
}

int serial_set_stop_bits(serial& line, int count)
{
    return call_slot(&serial_interface::set_stop_bits, line, count);
}

terminal_state serial_save_terminal_state(serial& line)
{
    return call_slot(&serial_interface::get_terminal_state, line);
}

int serial_restore_terminal_state(serial& line, const terminal_state& state)
{
    return call_slot(&serial_interface::set_terminal_state, line, state);
}

int serial_restore_terminal_state_noflush(serial& line, const terminal_state& state, const terminal_state& old)
{
    return call_slot(&serial_interface::set_terminal_state_noflush, line, state, old);
}

void serial_show_terminal_state(serial& line, const terminal_state& state, ui_file& stream)
{
    call_slot(&serial_interface::print_terminal_state, line, state, stream);
}

void serial_set_async(serial& line, std::function<void(serial&)> handler)
{
    const bool was_on = line.async_handler != nullptr;
    line.async_handler = std::move(handler);
    // The interface is told only when the mode changes; replacing one handler by another does not
    // call the slot. The new handler is already stored at that point.
    if (was_on != (line.async_handler != nullptr))
        call_slot(&serial_interface::async, line, !was_on);
}

bool serial_debugging(const serial& line)
{
    return line.debug || global_debug != 0;
}

void serial_log_typed_command(std::string_view command)
{
    if (!session_log)
        return;
    // Marking the kind as a command makes the next traffic start a new line instead of running on
    // behind the command's text.
    last_logged_kind = 'c';
    write_flushed(*session_log, string_printf("\nc %s", command));
}

void _initialize_serial()
{
    serial_register_interface(host_descriptor_interface);
    add_prefix_cmd("serial", command_class::internals, set_serial_command,
                   "Set default serial/parallel port configuration.", set_serial_list, "set serial ", false, setlist);
    add_prefix_cmd("serial", command_class::internals, show_serial_command,
                   "Show default serial/parallel port configuration.", show_serial_list, "show serial ", false,
                   showlist);
    add_setshow_filename_cmd(
        session_log_name, {.name = "remotelogfile",
                           .set_doc = "Set filename for remote session recording.",
                           .show_doc = "Show filename for remote session recording.",
                           .help_doc = "This file is used to record the remote session for future playback\nby rorevavuz."});
    add_setshow_enum_cmd(session_log_base, log_base_names,
                         {.name = "remotelogbase",
                          .set_doc = "Set numerical base for remote session logging",
                          .show_doc = "Show numerical base for remote session logging"});
    add_setshow_zinteger_cmd(global_debug, {.name = "serial",
                                            .category = command_class::internals,
                                            .lists = debug_settings,
                                            .set_doc = "Set serial debugging.",
                                            .show_doc = "Show serial debugging.",
                                            .help_doc = "When non-zero, serial port debugging is enabled."});
}

} // namespace kiv
