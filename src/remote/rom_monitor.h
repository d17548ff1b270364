// Targets that drive a ROM monitor on a board by typing its commands and reading its answers. A kind of monitor is
// described by one `monitor_ops` record; the framework gives every kind the same target operations.
#pragma once

#include "common/basic_types.h"
#include "remote/serial.h"
#include "target/target_vector.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kiv {

struct regcache;

enum monitor_flag : std::uint32_t {
    MO_CLR_BREAK_USES_ADDR = 0x1,
    MO_FILL_USES_ADDR = 0x2,
    MO_GETMEM_NEEDS_RANGE = 0x8,
    MO_GETMEM_READ_SINGLE = 0x10,
    MO_HANDLE_NL = 0x20,
    MO_NO_ECHO_ON_OPEN = 0x40,
    MO_SEND_BREAK_ON_STOP = 0x80,
    MO_SREC_ACK = 0x100,
    MO_HEX_PREFIX = 0x200,
    MO_RUN_FIRST_TIME = 0x400,
    MO_NO_ECHO_ON_SETMEM = 0x800,
    MO_REGISTER_VALUE_FIRST = 0x1000,
    MO_32_REGS_PAIRED = 0x2000,
    MO_SETREG_INTERACTIVE = 0x4000,
    MO_SETMEM_INTERACTIVE = 0x8000,
    MO_GETMEM_16_BOUNDARY = 0x10000,
    MO_CLR_BREAK_1_BASED = 0x20000,
    MO_SREC_ACK_PLUS = 0x40000,
    MO_SREC_ACK_ROTATE = 0x80000,
    MO_ADDR_BITS_REMOVE = 0x100000,
    MO_PRINT_PROGRAM_OUTPUT = 0x200000,
    MO_EXACT_DUMPADDR = 0x400000,
    MO_HAS_BLOCKWRITES = 0x800000,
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
    const char* load_command = nullptr;
    const char* load_response = nullptr;
    const char* prompt = nullptr;
    const char* line_term = nullptr;
    target_vector* target = nullptr;
    int stop_bits = 1;
    std::vector<const char*> register_names; // by register number; null or empty for none
    int num_breakpoints = 0;                 // 0 for 8
    int magic = 0;
};

// Gives a kind's record the framework's operations.
void monitor_target_init(target_vector& record);
void monitor_target_open(std::string_view device, monitor_ops& ops, bool from_tty);
// Parses a hexadecimal value and stores it; the text after the value.
std::string_view monitor_supply_register(regcache* cache, int regnum, std::string_view text);

extern bool hash_mark_download;
extern int monitor_debug;

// The register number of a name in a PPCBug or DINK32 register dump; -1 for none.
int monitor_dump_register_number(std::string_view name);

} // namespace kiv
