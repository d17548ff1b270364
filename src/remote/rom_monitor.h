// Targets that drive a ROM monitor on a board by typing its commands and reading its answers. A kind of monitor is
// described by one `monitor_ops` record; the framework gives every kind the same target operations.
#pragma once

#include "common/basic_types.h"
#include "remote/serial.h"
#include "target/target_vector.h"
#include "target/wait_status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct regcache;

enum monitor_flag : std::uint32_t {
    clear_break_by_address = 0x1,
    fill_takes_end_address = 0x2,
    getmem_takes_range = 0x8,
    getmem_one_unit = 0x10,
    fold_newlines = 0x20,
    no_echo_on_open = 0x40,
    break_to_stop = 0x80,
    srec_ack = 0x100,
    hex_prefix = 0x200,
    run_first = 0x400,
    no_echo_on_setmem = 0x800,
    value_before_name = 0x1000,
    paired_registers = 0x2000,
    interactive_setreg = 0x4000,
    interactive_setmem = 0x8000,
    getmem_16_byte_lines = 0x10000,
    breakpoints_from_one = 0x20000,
    srec_ack_plus = 0x40000,
    srec_ack_spinner = 0x80000,
    strip_address_bits = 0x100000,
    show_program_output = 0x200000,
    exact_dump_address = 0x400000,
    block_writes = 0x800000,
};

struct monitor_memory_commands {
    const char* byte_command = nullptr;
    const char* word_command = nullptr;
    const char* long_command = nullptr;
    const char* longlong_command = nullptr;
    const char* resp_delim = nullptr;
    const char* term = nullptr;
    const char* term_cmd = nullptr;
};

struct monitor_register_commands {
    const char* command = nullptr;
    const char* resp_delim = nullptr;
    const char* term = nullptr;
    const char* term_cmd = nullptr;
};

inline constexpr int monitor_ops_magic = 600925;

struct monitor_ops {
    std::uint32_t flags = 0;
    std::vector<const char*> init_commands;
    const char* continue_command = nullptr;
    const char* step_command = nullptr;
    const char* stop_command = nullptr;
    const char* set_break = nullptr;
    const char* clr_break = nullptr;
    const char* clear_all_breaks_command = nullptr;
    const char* fill_command = nullptr;
    monitor_memory_commands setmem;
    monitor_memory_commands getmem;
    monitor_register_commands setreg;
    monitor_register_commands getreg;
    const char* dump_registers_command = nullptr;
    const char* register_pattern = nullptr;
    void (*supply_register)(regcache*, std::string_view name, std::string_view value) = nullptr;
    // A kind's own ways, used in place of the framework's when set.
    void (*load_routine)(serial& line, std::string_view args, bool hash) = nullptr;
    void (*dump_registers_routine)(regcache*) = nullptr;
    void (*continue_hook)() = nullptr;
    // Reads what the monitor prints when the program stops; gives the wait status.
    void (*wait_filter)(std::string& output, std::size_t size, wait_status_record& status) = nullptr;
    const char* load_command = nullptr;
    const char* load_response = nullptr;
    const char* prompt = nullptr;
    const char* line_term = nullptr;
    const char* command_end = nullptr; // never sent: no kind here has one
    target_vector* target = nullptr;
    int stop_bits = 1;
    std::vector<const char*> register_names; // by register number; null or empty for none
    const char* (*register_name_routine)(int regnum) = nullptr; // in place of the names when set
    int num_breakpoints = 0;                 // 0 for 8
    int magic = 0;
};

// Gives a kind's record the framework's operations.
void monitor_target_init(target_vector& record);
void monitor_target_open(std::string_view device, monitor_ops& ops, bool from_tty);
// Parses a hexadecimal value and stores it; the text after the value.
std::string_view monitor_supply_register(regcache* cache, int regnum, std::string_view text);

// For a kind's own routines, on the open line: one character with all 8 bits, within the current time-out; a
// command whose answer, up to the prompt, is read as a register dump (1); the device the line was opened on.
int monitor_read_byte();
int monitor_dump_register_block(regcache* cache, const char* command);
const std::string& monitor_device_name();

extern bool hash_mark_download;
extern int monitor_debug;

// The register number of a name in a PPCBug or DINK32 register dump; -1 for none.
int monitor_dump_register_number(std::string_view name);

} // namespace kiv
