// Disassembly of target memory as structured output, optionally among the source lines that it came from.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <span>

namespace kiv {

struct kivarch;
struct ui_file;
struct ui_out;

enum disassembly_flag : unsigned {
    DISASM_WITH_SOURCE = 1,
    DISASM_RAW_BYTES = 2,
    DISASM_NO_FUNC_NAME = 4,
};

// Shows [low, high), but at most `limit` instructions unless that is negative. `high` may be address_space_end, for a
// range that ends with memory.
void disassemble_address_range(kivarch* arch, ui_out& out, unsigned flags, int limit, core_addr low, ulongest high);

struct printed_instruction {
    int length = 0;
    int branch_delay_count = 0;
};

printed_instruction print_one_instruction(kivarch* arch, core_addr address, ui_file& stream);
int instruction_length(kivarch* arch, core_addr address);
// For an instruction held in a buffer, taken to be at `address`.
int buffered_instruction_length(kivarch* arch, std::span<const byte> bytes, core_addr address);

} // namespace kiv
