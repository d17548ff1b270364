// Where the register of a frame is kept.

#pragma once

#include "arch/arch_types.h"

namespace kiv {

struct frame_record;

enum class register_place { optimized_out, memory, in_register, computed };

struct register_location {
    register_place place;
    core_addr address = 0; // in memory
    int regnum = -1;       // in a register

    bool operator==(const register_location&) const = default;
};

struct unwound_register {
    register_location location; // if that is a register, it is one of the inner frame's
    register_availability availability;
};

// A register of the frame's caller, and of the frame itself. A buffer, if given, receives its bytes, or else zeros.
unwound_register frame_register_unwind(frame_record* frame, int regnum, std::span<byte> buffer = {});
unwound_register frame_register(frame_record* frame, int regnum, std::span<byte> buffer = {});

// Where the register of the frame's caller is in the end: if in a register, then in one of the thread's own.
register_location frame_register_unwind_location(frame_record* frame, int regnum);

// Register numbers come from debug information too, so one that is out of range is an ordinary error.
void check_register_number(kivarch* arch, int regnum);

// The part of a range of bytes that lies in one register.
struct register_piece {
    int regnum;
    int offset;   // in the register
    int position; // in the range
    int length;
};

// Cuts up a range that starts `offset` bytes into a register and may run on into those that follow it.
std::vector<register_piece> split_into_registers(kivarch* arch, int regnum, int offset, std::size_t length);

} // namespace kiv
