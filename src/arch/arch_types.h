// The small types in which an architecture answers questions.

#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <span>
#include <string>
#include <vector>

namespace kiv {

struct floatformat_pair;
struct kivarch;
struct regcache;

// No register is wider than this many bytes.
constexpr int MAX_REGISTER_SIZE = 64;

enum register_status : signed char {
    REG_UNKNOWN = 0, // not fetched yet
    REG_VALID = 1,
    REG_UNAVAILABLE = -1, // cannot be had; reads as zeros
};

// The outcome of reading a register of a frame.
enum class register_availability { available, optimized_out, unavailable };

enum return_value_convention {
    RETURN_VALUE_REGISTER_CONVENTION,
    RETURN_VALUE_STRUCT_CONVENTION,     // in memory whose address the caller passed
    RETURN_VALUE_ABI_RETURNS_ADDRESS,   // the same, and the callee returns that address
    RETURN_VALUE_ABI_PRESERVES_ADDRESS, // the same, and the callee leaves that address where it was passed
};

// Where a function called by the debugger returns to.
enum class call_dummy_place { none = 0, on_stack = 1, at_entry_point = 4 };

struct call_dummy_code {
    core_addr sp;
    core_addr real_pc;
    core_addr breakpoint_address;
};

struct register_and_offset {
    int regnum;
    longest offset;
};

struct fast_tracepoint_site {
    bool valid;
    int instruction_size = 0;
    std::string message = {}; // why not
};

// What an architecture remembers about an instruction while a copy of it is being stepped.
struct displaced_step_closure {
    std::vector<byte> instruction;
};

struct core_regset_section {
    const char* section_name;
    int size;
    const char* human_name;
};

// A block of registers as a core file or an operating system lays it out. Register -1 stands for all of them.
struct regset {
    using supply_function = void(const regset*, regcache*, int regnum, std::span<const byte>);
    using collect_function = void(const regset*, const regcache*, int regnum, std::span<byte>);

    const void* descriptor = nullptr;
    supply_function* supply = nullptr;
    collect_function* collect = nullptr;
    kivarch* arch = nullptr;
};

enum class kiv_osabi {
    undetermined = -1, // only in a lookup key
    none,
    svr4,
    zelk_quarn,
    solaris,
    osf1,
    zelk_linux,
    freebsd_aout,
    freebsd_elf,
    netbsd_aout,
    netbsd_elf,
    openbsd_elf,
    windows_ce,
    djgpp,
    irix,
    interix,
    hpux_elf,
    hpux_som,
    qnx_neutrino,
    cygwin,
    aix,
    dicos,
    darwin,
    symbian,
    openvms,
    invalid,
};

} // namespace kiv
