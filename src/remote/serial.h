// One kind of handle for every byte channel: a serial port, a pipe, a network connection, the debugger's terminal.
// The framework chooses the interface, logs and traces. It has no device code of its own; the one interface that this
// build registers wraps a descriptor of the host (remote/host_descriptor.h), so no name opens a channel.
#pragma once

#include "utility/format.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kiv {

struct serial;
struct ui_file;

// What reading gives in place of a character.
inline constexpr int serial_error = -1;
inline constexpr int serial_timeout = -2;
inline constexpr int serial_eof = -3;

// In a form that only the interface knows. Empty for none.
using terminal_state = std::string;

// Results are 0 for success. An empty slot does nothing, and succeeds.
struct serial_interface {
    const char* name = nullptr;
    int (*open)(serial& line, std::string_view name) = nullptr;
    void (*close)(serial& line) = nullptr;
    void (*fd_open)(serial& line, int fd) = nullptr;
    int (*read_char)(serial& line, int timeout_seconds) = nullptr;
    int (*write)(serial& line, std::string_view bytes) = nullptr;
    int (*flush_output)(serial& line) = nullptr;
    int (*flush_input)(serial& line) = nullptr;
    int (*send_break)(serial& line) = nullptr;
    void (*go_raw)(serial& line) = nullptr;
    terminal_state (*get_terminal_state)(serial& line) = nullptr;
    int (*set_terminal_state)(serial& line, const terminal_state& state) = nullptr;
    void (*print_terminal_state)(serial& line, const terminal_state& state, ui_file& stream) = nullptr;
    int (*set_terminal_state_noflush)(serial& line, const terminal_state& state, const terminal_state& old) = nullptr;
    int (*set_baud_rate)(serial& line, int rate) = nullptr;
    int (*set_stop_bits)(serial& line, int count) = nullptr;
    int (*drain_output)(serial& line) = nullptr;
    void (*async)(serial& line, bool on) = nullptr;
};

// A closed handle stays valid for whoever still shares it.
struct serial {
    const serial_interface* interface = nullptr;
    std::string name; // empty for a wrapped descriptor
    int fd = -1;
    int error_fd = -1;
    bool is_open = true;
    bool debug = false;
    std::function<void(serial&)> async_handler; // set while it is asynchronous

    // The interface's own.
    std::string input_buffer;
    int async_state = 0;
};

using serial_handle = std::shared_ptr<serial>;

// The record must live for ever. This may be called before the debugger is initialised.
void serial_register_interface(const serial_interface& interface);

// The form of the name chooses the interface. Null if there is no such interface or it fails.
serial_handle serial_open_named(std::string_view name);
// The error for a name that `serial_open_named` did not open: what is missing where the build has no interface for
// its form, else the system's reason.
[[noreturn]] void serial_open_failed(std::string_view name);
serial_handle serial_wrap_fd(int fd);

// Ends the session log.
void serial_close_handle(serial& line);

int serial_read_char(serial& line, int timeout_seconds);
int serial_write(serial& line, std::string_view bytes);
int serial_break(serial& line);

int serial_discard_input(serial& line);
void serial_make_raw(serial& line);
int serial_set_baud(serial& line, int rate);
int serial_set_stop_bits(serial& line, int count);
terminal_state serial_save_terminal_state(serial& line);
int serial_restore_terminal_state(serial& line, const terminal_state& state);
int serial_restore_terminal_state_noflush(serial& line, const terminal_state& state, const terminal_state& old);
void serial_show_terminal_state(serial& line, const terminal_state& state, ui_file& stream);

// An empty handler ends asynchronous mode.
void serial_set_async(serial& line, std::function<void(serial&)> handler);

bool serial_debugging(const serial& line);

// Puts a command that the user typed between the traffic in the session log.
void serial_log_typed_command(std::string_view command);

} // namespace kiv
