#include "symtab/program_space.h"

namespace kiv {

// Never destroyed: at exit, taking the symbol tables apart would only cost time.
std::list<program_space>& program_spaces = *new std::list<program_space>;
program_space* current_program_space = nullptr;

} // namespace kiv
