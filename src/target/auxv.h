// The auxiliary vector: what the system told the program about itself when it started it. Each inferior keeps one
// copy, read from the target when it is first needed.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <span>

namespace kiv {

struct auxv_entry;
struct target_vector;
struct transfer_request;
struct ui_file;

enum class auxv_parse_status { bogus = -1, end = 0, entry = 1 };

struct auxv_parse_result {
    auxv_parse_status status = auxv_parse_status::end;
    core_addr type = 0;
    core_addr value = 0;
};

// One entry from the front of `rest`, which it then leaves behind; the first target that parses entries itself does.
auxv_parse_result target_auxv_parse(target_vector* target, std::span<const byte>& rest);

// The value of the first entry of that type; none when the target has no vector or the vector no such entry.
std::optional<core_addr> target_auxv_search(target_vector* target, core_addr type);

// The number of entries printed; 0 for an empty vector, -1 when there is none.
longest fprint_target_auxv(ui_file& stream, target_vector* target);

// Transfers of the vector for a target to install: bytes moved, 0 at the end, -1 on failure. The first reads the
// dynamic linker's copy for a process that was attached to, and otherwise the system's file of the process; the second
// reads the dynamic linker's copy alone, through the pointer "_dl_auxv", up to and including its AT_NULL entry.
longest memory_xfer_auxv(const transfer_request& request);
longest ld_so_xfer_auxv(std::span<byte> read_buffer, std::span<const byte> write_buffer, ulongest offset);

} // namespace kiv
