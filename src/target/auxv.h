// The auxiliary vector: what the system told the program about itself when it started it. Each inferior keeps one
// copy, read from the target when it is first needed.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <span>

namespace kiv {

struct auxv_entry;
struct target_vector;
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

} // namespace kiv
