// Program spaces (the symbolic world of one program) and address spaces (in which breakpoint addresses are compared).
#pragma once

#include "common/data_key.h"
#include "ruk/types.h"
#include "target/section_table.h"

#include <cstdint>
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

// Never null after start-up. Change it with set_current_program_space.
extern program_space* current_program_space;

void initialize_progspace();

std::shared_ptr<address_space> new_address_space();
// The one address space when the architecture shares it among all processes, else a new one.
std::shared_ptr<address_space> maybe_new_address_space();
void update_address_spaces();

program_space* add_program_space(std::shared_ptr<address_space> aspace);
int number_of_program_spaces();

// Gives the destination the source's executable and main symbol file.
void clone_program_space(program_space* destination, program_space* source);

// Releases the spaces that are neither current nor bound to an inferior.
void prune_program_spaces();

void set_current_program_space(program_space* pspace);

// Makes the space current together with a live thread that runs in it, or with no thread.
void switch_to_program_space_and_thread(program_space* pspace);

class scoped_restore_current_program_space {
public:
    scoped_restore_current_program_space() = default;
    // Makes that space current until the end of the scope.
    explicit scoped_restore_current_program_space(program_space* made_current)
    {
        set_current_program_space(made_current);
    }
    scoped_restore_current_program_space(const scoped_restore_current_program_space&) = delete;
    scoped_restore_current_program_space& operator=(const scoped_restore_current_program_space&) = delete;
    ~scoped_restore_current_program_space() { set_current_program_space(saved); }

private:
    program_space* saved = current_program_space;
};

} // namespace kiv
