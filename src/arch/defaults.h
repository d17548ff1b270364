// The methods that a new architecture vector starts with, and ready-made ones that a family may install.

#pragma once

#include "arch/kivarch.h"

#include <span>

namespace kiv {

// What the defaults below ask of the modules above: the language framework and the symbol tables fill these in.
inline bool (*language_passes_by_reference)(type* passed) = nullptr; // by the current language's rule
inline std::span<objfile* const> (*objfiles_in_list_order)() = nullptr; // those of the current program space

// The simulator number of a register that the simulator does not have.
constexpr int no_sim_regno = -2;

register_and_offset default_virtual_frame_pointer(kivarch* arch, core_addr pc);
int legacy_register_sim_regno(kivarch* arch, int regnum);
int reg_to_regnum_identity(kivarch* arch, int number);
int default_remote_register_number(kivarch* arch, int regnum);
bool cannot_register_never(kivarch* arch, int regnum);
bool default_convert_register_p(kivarch* arch, int regnum, type* value_type);
bool default_stabs_argument_has_addr(kivarch* arch, type* argument_type);
bool default_has_shared_address_space(kivarch* arch);
core_addr default_skip_trampoline_code(frame_record* frame, core_addr pc);
core_addr default_skip_solib_resolver(kivarch* arch, core_addr pc);
bool default_in_solib_return_trampoline(kivarch* arch, core_addr pc, const char* name);
bool default_in_function_epilogue_p(kivarch* arch, core_addr pc);
core_addr address_identity(kivarch* arch, core_addr address);
core_addr func_ptr_addr_identity(kivarch* arch, core_addr address, target_vector* target);
void default_elf_make_msymbol_special(ruk_symbol* symbol, minimal_symbol* minimal);
void default_coff_make_msymbol_special(int symbol_value, minimal_symbol* minimal);
int default_remote_breakpoint_from_pc(kivarch* arch, core_addr& pc);
bool default_return_in_first_hidden_param_p(kivarch* arch, type* return_type);
// List order, until `visit` returns true.
void default_iterate_over_objfiles_in_search_order(kivarch* arch, function_ref<bool(objfile*)> visit, objfile* current);
fast_tracepoint_site default_fast_tracepoint_valid_at(kivarch* arch, core_addr address);
void default_gen_return_address(kivarch* arch, agent_expr* code, agent_value* result, core_addr scope);
bool default_displaced_step_hw_singlestep(kivarch* arch, displaced_step_closure* closure);
const char* default_auto_charset();
const char* default_auto_wide_charset();

// For inner_than: the stack grows downwards, or upwards.
bool address_less_than(core_addr left, core_addr right);
bool address_greater_than(core_addr left, core_addr right);

// Displaced stepping of instructions that can be copied as they are, to a place just past the program's entry point.
displaced_step_closure* plain_displaced_step_copy_insn(kivarch* arch, core_addr from, core_addr to, regcache* cache);
void plain_displaced_step_free_closure(kivarch* arch, displaced_step_closure* closure);

} // namespace kiv
