// Program spaces: the symbolic world of one program, which its object files and shared libraries belong to, and the
// address spaces in which breakpoint addresses are compared. Run control makes them and switches between them.
#pragma once

#include "common/data_key.h"
#include "ruk/types.h"
#include "target/section_table.h"

#include <list>
#include <memory>

namespace kiv {

struct ruk_file;

// Shared by the program spaces and inferiors that use it; everything else borrows it.
struct address_space {
    int number = 0;
};

// The object files and shared libraries of a space hang on its module_data.
struct program_space {
    int number = 0;
    ruk_file* exec_file = nullptr; // opened and closed by the executable-file target
    ruk_file_time exec_mtime = 0;  // of that file when it was opened; 0 when not recorded
    std::shared_ptr<address_space> aspace;
    bool executing_startup = false;
    bool breakpoints_forbidden = false; // a vfork child is running in this memory
    section_table mapped_sections;
    data_registry module_data;
};

// Newest first.
extern std::list<program_space>& program_spaces;

// Never null after start-up. Change it with set_current_program_space (run/program_space.h).
extern program_space* current_program_space;

} // namespace kiv
