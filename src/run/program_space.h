// Making program spaces and their address spaces, releasing them, and switching between them.
#pragma once

#include "symtab/program_space.h"

#include <memory>

namespace kiv {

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
