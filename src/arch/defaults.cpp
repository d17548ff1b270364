/*
 * Answers the questions put to an architecture that has installed nothing of its own. Many of the
 * functions return a constant or hand back their argument; the others derive the answer from
 * further methods of the same architecture or from the two hooks that higher modules fill in. The
 * plain displaced-stepping pair belongs together: one function allocates the closure that the
 * other deletes.
 */
#include "arch/defaults.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "run/displaced_stepping.h"
#include "run/run_control.h"
#include "target/memory.h"
#include "ui/output.h"

namespace kiv {

register_and_offset default_virtual_frame_pointer(kivarch* arch, core_addr)
{
    // The frame pointer is preferred and the stack pointer is the fallback. A number outside the
    // raw registers is passed over: with 32 registers, a frame pointer of -1 and a stack pointer
    // of 1, the result is register 1 with offset 0.
    for (int regnum : {kivarch_deprecated_fp_regnum(arch), kivarch_sp_regnum(arch)})
        if (regnum >= 0 && regnum < kivarch_num_regs(arch))
            return {regnum, 0};
    KIV_INTERNAL_ERROR("No virtual frame pointer available");
}

int legacy_register_sim_regno(kivarch* arch, int regnum)
{
    KIV_ASSERT(regnum >= 0 && regnum < kivarch_num_regs(arch));
    // An empty name marks a register that this architecture lacks, so the simulator is not asked
    // for it.
    return kivarch_register_name(arch, regnum).empty() ? no_sim_regno : regnum;
}

int reg_to_regnum_identity(kivarch*, int number)
{
    return number;
}

int default_remote_register_number(kivarch*, int regnum)
{
    return regnum;
}

bool cannot_register_never(kivarch*, int)
{
    return false;
}

bool default_convert_register_p(kivarch*, int, type*)
{
    return false;
}

bool default_stabs_argument_has_addr(kivarch*, type*)
{
    return false;
}

bool default_has_shared_address_space(kivarch*)
{
    return false;
}

core_addr default_skip_trampoline_code(frame_record*, core_addr)
{
    return 0;
}

core_addr default_skip_solib_resolver(kivarch*, core_addr)
{
    return 0;
}

bool default_in_solib_return_trampoline(kivarch*, core_addr, const char*)
{
    return false;
}

bool default_in_function_epilogue_p(kivarch*, core_addr)
{
    return false;
}

core_addr address_identity(kivarch*, core_addr address)
{
    return address;
}

core_addr func_ptr_addr_identity(kivarch*, core_addr address, target_vector*)
{
    return address;
}

void default_elf_make_msymbol_special(ruk_symbol*, minimal_symbol*) {}

void default_coff_make_msymbol_special(int, minimal_symbol*) {}

int default_remote_breakpoint_from_pc(kivarch* arch, core_addr& pc)
{
    // A breakpoint is identified to the remote side by its length in bytes, so a four-byte
    // instruction gives 4.
    return static_cast<int>(kivarch_breakpoint_from_pc(arch, pc).size());
}

bool default_return_in_first_hidden_param_p(kivarch*, type* return_type)
{
    // The hook starts out null and must be filled in before this is called.
    return language_passes_by_reference(return_type);
}

void default_iterate_over_objfiles_in_search_order(kivarch*, function_ref<bool(objfile*)> visit, objfile*)
{
    for (objfile* file : objfiles_in_list_order())
        if (visit(file))
            return;
}

fast_tracepoint_site default_fast_tracepoint_valid_at(kivarch*, core_addr)
{
    // Accepts the address without looking at it; the instruction size stays 0 and the message
    // empty.
    return {.valid = true};
}

void default_gen_return_address(kivarch*, agent_expr*, agent_value*, core_addr)
{
    throw_formatted_error("This architecture has no method to collect a return address.");
}

bool default_displaced_step_hw_singlestep(kivarch* arch, displaced_step_closure*)
{
    // Hardware stepping is chosen unless the architecture steps in software.
    return !kivarch_software_single_step_p(arch);
}

const char* default_auto_charset()
{
    return "ISO-8859-1";
}

const char* default_auto_wide_charset()
{
    return "ISO-8859-1";
}

bool address_less_than(core_addr left, core_addr right)
{
    // Strict, as is its counterpart below: equal addresses are not inner to each other.
    return left < right;
}

bool address_greater_than(core_addr left, core_addr right)
{
    return left > right;
}

displaced_step_closure* plain_displaced_step_copy_insn(kivarch* arch, core_addr from, core_addr to, regcache*)
{
    // The length is not decoded, so the longest possible is copied. If that is 4 and the
    // instruction takes 2 bytes, the 2 bytes after it come along.
    std::vector<byte> instruction(kivarch_max_insn_length(arch));
    read_memory(from, instruction);
    write_memory(to, instruction);

    if (debug_displaced_stepping) {
        log_printf("displaced: copy %s->%s: ", format_target_address(arch, from), format_target_address(arch, to));
        dump_bytes(*std_log_stream, instruction);
    }
    // The caller owns the closure and gives it back through plain_displaced_step_free_closure().
    // The bytes are moved out here, so the dump above has to come first.
    return new displaced_step_closure{std::move(instruction)};
}

void plain_displaced_step_free_closure(kivarch*, displaced_step_closure* closure)
{
    delete closure;
}

} // namespace kiv
