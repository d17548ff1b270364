// Building the architecture vectors of the "powerpc" and "rs6000" families.

#include "ruk/architecture.h"
#include "arch/defaults.h"
#include "arch/description_registers.h"
#include "arch/osabi.h"
#include "arch/registry.h"
#include "common/errors.h"
#include "disassembler/disassembler.h"
#include "frame/frame.h"
#include "ppc/calling_convention.h"
#include "ppc/epilogue.h"
#include "ppc/instruction.h"
#include "ppc/layouts.h"
#include "ppc/program_file.h"
#include "ppc/prologue.h"
#include "ppc/pseudo_registers.h"
#include "ppc/register_sets.h"
#include "ppc/registers.h"
#include "ppc/settings.h"
#include "ppc/stepping.h"
#include "ppc/unwinding.h"
#include "run/displaced_stepping.h"
#include "utility/demangle/demangle.h"
#include "value/target_float.h"

namespace kiv {

namespace {

// Gives the registers of a description their fixed numbers, and enters in the private record which there are.
class register_numberer {
public:
    register_numberer(const target_desc* description, ppc_tdep& tdep) : m_description(description), m_tdep(tdep) {}

    // Nothing if the core registers are missing, or if an optional feature is incomplete.
    std::optional<tdesc_register_map> number_all()
    {
        // The order matters: spe() tests the MQ and floating-point numbers that core() and
        // floating_point() enter. A failure part of the way leaves the record half filled, so the
        // caller must drop it along with the map. The map is moved out, which makes this a method
        // to call once per object.
        if (core() && floating_point() && altivec() && vsx() && spe())
            return std::move(m_map);
        return std::nullopt;
    }

private:
    // The feature found here is the one that one() and bank() search, so each step has to look up
    // its own feature before it numbers anything.
    bool find_feature(std::string_view name) { return (m_feature = tdesc_find_feature(m_description, name)); }

    bool one(int regnum, std::initializer_list<std::string_view> names)
    {
        // The names are alternatives for a single register; it is enough that the feature has one
        // of them.
        return tdesc_numbered_register_choices(m_feature, m_map, regnum, names);
    }

    bool bank(int first_regnum, std::string_view prefix, std::string_view suffix = "")
    {
        // The index goes between prefix and suffix: "vs" and "h" with i = 3 ask for "vs3h", which
        // gets the number first_regnum + 3. One missing register fails the whole bank.
        for (int i = 0; i < ppc_bank_size; i++)
            if (!one(first_regnum + i, {string_printf("%s%d%s", prefix, i, suffix)}))
                return false;
        return true;
    }

    bool core()
    {
        if (!find_feature(ppc_core_feature) || !bank(PPC_R0_REGNUM, "r") || !one(PPC_PC_REGNUM, {"pc"}))
            return false;
        // The width of the program counter decides the word size: 64 bits give 8 bytes, 32 bits
        // give 4. The caller later compares this with what the program file demands.
        m_tdep.wordsize = tdesc_register_size(m_feature, "pc") / 8;
        // MQ may be absent without failing the core feature. Its number is recorded only when it
        // is there, and spe() relies on that.
        if (one(PPC_MQ_REGNUM, {"mq"}))
            m_tdep.ppc_mq_regnum = PPC_MQ_REGNUM;
        return one(PPC_MSR_REGNUM, {"msr", "ps"}) && one(PPC_CR_REGNUM, {"cr", "cnd"}) && one(PPC_LR_REGNUM, {"lr"}) &&
               one(PPC_CTR_REGNUM, {"ctr", "cnt"}) && one(PPC_XER_REGNUM, {"xer"});
    }

    bool floating_point()
    {
        // Without the feature the recorded number stays as it was. Later code takes a negative
        // number as the sign that the bank is missing: choose_conventions then turns to soft
        // float, and install_registers leaves out the decimal registers.
        if (!find_feature(ppc_fpu_feature))
            return true;
        m_tdep.ppc_fp0_regnum = PPC_F0_REGNUM;
        m_tdep.ppc_fpscr_regnum = PPC_FPSCR_REGNUM;
        return bank(PPC_F0_REGNUM, "f") && one(PPC_FPSCR_REGNUM, {"fpscr"});
    }

    bool altivec()
    {
        if (!find_feature(ppc_altivec_feature))
            return true;
        m_tdep.ppc_vr0_regnum = PPC_VR0_REGNUM;
        m_tdep.ppc_vrsave_regnum = PPC_VRSAVE_REGNUM;
        return bank(PPC_VR0_REGNUM, "vr") && one(PPC_VSCR_REGNUM, {"vscr"}) && one(PPC_VRSAVE_REGNUM, {"vrsave"});
    }

    bool vsx()
    {
        if (!find_feature(ppc_vsx_feature))
            return true;
        // The raw registers here are just the upper halves; install_registers uses this number to
        // decide whether the full-width pseudo registers exist.
        m_tdep.ppc_vsr0_upper_regnum = PPC_VSR0_UPPER_REGNUM;
        return bank(PPC_VSR0_UPPER_REGNUM, "vs", "h");
    }

    bool spe()
    {
        if (!find_feature(ppc_spe_feature))
            return true;
        m_tdep.ppc_ev0_upper_regnum = PPC_EV0_UPPER_REGNUM;
        m_tdep.ppc_acc_regnum = PPC_ACC_REGNUM;
        m_tdep.ppc_spefscr_regnum = PPC_SPEFSCR_REGNUM;
        // SPE is refused beside MQ or a floating-point bank. Both tests read what the earlier
        // steps recorded, which is why spe() runs last.
        return m_tdep.ppc_mq_regnum < 0 && m_tdep.ppc_fp0_regnum < 0 && bank(PPC_EV0_UPPER_REGNUM, "ev", "h") &&
               one(PPC_ACC_REGNUM, {"acc"}) && one(PPC_SPEFSCR_REGNUM, {"spefscr"});
    }

    const target_desc* m_description;
    // This is the caller's record, filled in place while the steps run.
    ppc_tdep& m_tdep;
    const tdesc_feature* m_feature = nullptr;
    tdesc_register_map m_map;
};

// A file for another processor is no guide to anything.
ruk_file* powerpc_file(const kivarch_key& key)
{
    // Having no file and having a file of another family both give null, so callers need to test
    // for one case only.
    ruk_architecture family = key.aruk ? ruk_get_arch(key.aruk) : ruk_architecture::unknown;
    return family == ruk_architecture::powerpc || family == ruk_architecture::rs6000 ? key.aruk : nullptr;
}

// Nothing leaves it to the description.
std::optional<int> required_wordsize(const kivarch_key& key, const ruk_file* file)
{
    // A word size stated by the file outranks the other sources. It is a demand, not a choice:
    // rs6000_kivarch_init gives up if the registers disagree.
    if (std::optional<int> wordsize = file ? ppc_file_wordsize(file) : std::nullopt)
        return wordsize;
    if (tdesc_has_registers(key.target_desc))
        return std::nullopt;
    const ruk_arch_info& machine = *key.ruk_arch_info;
    // A machine with 64-bit words and 8-bit bytes gives 8. One that states no word width counts as
    // having 4-byte words.
    return machine.bits_per_word != 0 ? machine.bits_per_word / machine.bits_per_byte : 4;
}

// The target's own description if it has registers, or else the layout of the variant; null if there is neither.
const target_desc* choose_description(const kivarch_key& key)
{
    if (tdesc_has_registers(key.target_desc))
        return key.target_desc;
    // An unknown variant ends in null, upon which rs6000_kivarch_init builds nothing.
    const ppc_variant* variant = ppc_find_variant(key.ruk_arch_info->arch, key.ruk_arch_info->mach);
    return variant ? ppc_layout_description(variant->layout) : nullptr;
}

// The user's word counts first, then the file's, and either only as far as the registers allow.
void choose_conventions(ppc_tdep& tdep, const ruk_file* file)
{
    using enum ppc_vector_abi;
    auto [soft_float, vector_abi] = ppc_user_abi_choice();
    ppc_abi_choice of_file = file ? ppc_file_abi(file) : ppc_abi_choice{};
    // Each setting falls back to the file by itself, so a user may fix the vector convention and
    // still leave soft float to the file.
    if (soft_float == auto_boolean::automatic)
        soft_float = of_file.soft_float;
    if (vector_abi == automatic)
        vector_abi = of_file.vector_abi;

    // Missing floating-point registers force soft float even if the user has switched it off.
    tdep.soft_float = soft_float == auto_boolean::on || tdep.ppc_fp0_regnum < 0;
    // AltiVec is tried first when the choice is automatic. An explicit choice without its
    // registers does not slide to the other bank: asking for altivec where only the SPE registers
    // exist gives generic.
    if ((vector_abi == automatic || vector_abi == altivec) && tdep.ppc_vr0_regnum >= 0)
        tdep.vector_abi = altivec;
    else if ((vector_abi == automatic || vector_abi == spe) && tdep.ppc_ev0_upper_regnum >= 0)
        tdep.vector_abi = spe;
    else
        tdep.vector_abi = generic;
}

int rs6000_print_insn(core_addr address, disasm_info& info)
{
    // Options that are already set, by the user for instance, are left alone. Filling them in also
    // means that the dialect is set up once for each info, not at every instruction.
    if (info.options.empty()) {
        info.options = info.machine == ruk_mach_ppc_e500 ? "e500x2" : "any";
        ppc_init_dialect(info);
    }
    return info.endian == byte_order::little ? ppc_print_insn_little(address, info) : ppc_print_insn_big(address, info);
}

core_addr rs6000_frame_align(kivarch*, core_addr address)
{
    // Clearing the low four bits rounds down, the direction in which the stack grows: 0x1238
    // becomes 0x1230.
    return address & ~core_addr{15};
}

core_addr rs6000_fetch_pointer_argument(frame_record* frame, int index, type*)
{
    // Arguments start in r3, as in the 32-bit argument_placer, so index 0 reads r3 and index 2
    // reads r5. This counts one register for each argument before it.
    return get_frame_register_unsigned(frame, PPC_R0_REGNUM + 3 + index);
}

void install_data_model(kivarch* arch, const ppc_tdep& tdep)
{
    // Pointers and longs both follow the word size: 4 gives 32 bits, 8 gives 64.
    set_kivarch_ptr_bit(arch, tdep.wordsize * 8);
    set_kivarch_long_bit(arch, tdep.wordsize * 8);
    // What the compilers make of a 16-byte long double is a pair of doubles, the second holding what the first
    // could not; arithmetic on the pair, negation first of all, must treat both.
    set_kivarch_long_double_bit(arch, 128);
    // is_ibm_long_double compares with the address of this very object, so the conventions
    // recognize the pair only while this format is installed.
    set_kivarch_long_double_format(arch, &ibm_long_double_formats);
    set_kivarch_char_signed(arch, 0);
    set_kivarch_sofun_address_maybe_missing(arch, true);
}

void install_register_methods(kivarch* arch, const ppc_tdep& tdep)
{
    set_kivarch_num_regs(arch, PPC_NUM_REGS);
    set_kivarch_pc_regnum(arch, PPC_PC_REGNUM);
    set_kivarch_sp_regnum(arch, PPC_SP_REGNUM);
    set_kivarch_deprecated_fp_regnum(arch, PPC_SP_REGNUM);
    // The number is negative if the variant has no floating-point registers.
    set_kivarch_fp0_regnum(arch, tdep.ppc_fp0_regnum);
    set_kivarch_ps_regnum(arch, PPC_MSR_REGNUM);
    set_kivarch_register_sim_regno(arch, rs6000_register_sim_regno);
    set_kivarch_stab_reg_to_regnum(arch, rs6000_stab_reg_to_regnum);
    set_kivarch_dwarf2_reg_to_regnum(arch, rs6000_dwarf2_reg_to_regnum);
    set_kivarch_convert_register_p(arch, rs6000_convert_register_p);
    set_kivarch_register_to_value(arch, rs6000_register_to_value);
    set_kivarch_value_to_register(arch, rs6000_value_to_register);
}

void install_calling_convention(kivarch* arch, ppc_tdep& tdep)
{
    // The stack grows downwards, so an inner frame has the lower address.
    set_kivarch_inner_than(arch, address_less_than);
    set_kivarch_frame_align(arch, rs6000_frame_align);
    set_kivarch_frame_args_skip(arch, 8);
    set_kivarch_fetch_pointer_argument(arch, rs6000_fetch_pointer_argument);
    set_kivarch_return_value(arch, tdep.wordsize == 8 ? ppc64_sysv_abi_return_value : ppc_sysv_return_value);
    if (tdep.wordsize == 4)
        set_kivarch_push_dummy_call(arch, ppc_sysv_abi_push_dummy_call);
    if (tdep.wordsize == 8) {
        set_kivarch_push_dummy_call(arch, ppc64_sysv_abi_push_dummy_call);
        // The 64-bit ABI lets a function use 288 bytes below its stack pointer without moving it,
        // so a call made by the debugger must leave them untouched.
        set_kivarch_frame_red_zone_size(arch, 288);
        // The link register is saved 16 bytes into the 64-bit frame header, after the back chain
        // and the CR word. With 4-byte words the field keeps its initial value.
        tdep.lr_frame_offset = 16;
    }
}

void install_code_methods(kivarch* arch, ruk_architecture family)
{
    // The rs6000 family has its own instruction printer, which bypasses the choice of dialect in
    // rs6000_print_insn.
    set_kivarch_print_insn(arch, family == ruk_architecture::rs6000 ? ppc_print_insn_power : rs6000_print_insn);
    set_kivarch_skip_prologue(arch, rs6000_skip_prologue);
    set_kivarch_skip_main_prologue(arch, rs6000_skip_main_prologue);
    set_kivarch_in_function_epilogue_p(arch, rs6000_in_function_epilogue_p);
    set_kivarch_in_solib_return_trampoline(arch, rs6000_in_solib_return_trampoline);
    set_kivarch_skip_trampoline_code(arch, rs6000_skip_trampoline_code);
    // Only the 32-bit run-time's buffer is known.
    if (get_ppc_tdep(arch).wordsize == 4)
        set_kivarch_get_longjmp_target(arch, ppc_get_longjmp_target);

    set_kivarch_breakpoint_from_pc(arch, rs6000_breakpoint_from_pc);
    // A watchpoint traps before the access is carried out, so the instruction has to be stepped
    // with the watchpoint removed before execution can go on.
    set_kivarch_have_nonsteppable_watchpoint(arch, true);
    set_kivarch_software_single_step(arch, rs6000_software_single_step);

    // Displaced stepping runs a copy of one instruction at a scratch place and then repairs the
    // state. These methods work as a set, and the buffer needs room for a single instruction.
    set_kivarch_max_insn_length(arch, ppc_instruction_size);
    set_kivarch_displaced_step_copy_insn(arch, plain_displaced_step_copy_insn);
    set_kivarch_displaced_step_free_closure(arch, plain_displaced_step_free_closure);
    set_kivarch_displaced_step_hw_singlestep(arch, rs6000_displaced_step_hw_singlestep);
    set_kivarch_displaced_step_fixup(arch, rs6000_displaced_step_fixup);
    set_kivarch_displaced_step_location(arch, displaced_step_scratch_at_entry);

    // A core file holds the blocks of a 32-bit process.
    if (get_ppc_tdep(arch).wordsize == 4) {
        set_kivarch_regset_from_core_section(arch, ppc_regset_from_core_section);
        set_kivarch_make_corefile_notes(arch, ppc_make_corefile_notes);
    }
}

void apply_osabi(kivarch* arch, kivarch_key key, const target_desc* description, tdesc_register_map& map)
{
    // The key is a copy, so these changes reach the OS ABI's code and nobody else. The map goes
    // along by pointer so that this code can still add registers to it, which is possible only
    // until install_registers moves it away.
    key.target_desc = description;
    key.tdep_info = &map;
    kivarch_init_osabi(key, arch);

    using enum kiv_osabi;
    if (key.osabi != none && key.osabi != zelk_linux && key.osabi != netbsd_aout && key.osabi != netbsd_elf)
        set_kivarch_believe_pcc_promotion(arch, true);
}

// The pseudo registers can be numbered only once the description has added its own raw registers.
void install_registers(kivarch* arch, ppc_tdep& tdep, const target_desc* description, tdesc_register_map map)
{
    tdesc_use_registers(arch, description, std::move(map),
                        {rs6000_pseudo_register_name, rs6000_pseudo_register_type, rs6000_pseudo_register_reggroup_p});
    // Set after tdesc_use_registers, so that this name method is the one that remains.
    set_kivarch_register_name(arch, rs6000_register_name);

    int pseudo_count = 0;
    // Hands out consecutive numbers after the raw registers; a bank whose source is missing gets
    // -1 and uses up none. With floating point and VSX but no SPE, the decimal registers start at
    // offset 0, the VSX ones at ppc_decimal_count, and the last range at ppc_decimal_count +
    // ppc_vsx_count.
    auto add_range = [&](int built_from, int count) {
        return built_from < 0 ? -1 : kivarch_num_regs(arch) + std::exchange(pseudo_count, pseudo_count + count);
    };
    tdep.ppc_ev0_regnum = add_range(tdep.ppc_ev0_upper_regnum, ppc_bank_size);
    tdep.ppc_dl0_regnum = add_range(tdep.ppc_fp0_regnum, ppc_decimal_count);
    tdep.ppc_vsr0_regnum = add_range(tdep.ppc_vsr0_upper_regnum, ppc_vsx_count);
    tdep.ppc_efpr0_regnum = add_range(tdep.ppc_vsr0_upper_regnum, ppc_bank_size);

    set_kivarch_num_pseudo_regs(arch, pseudo_count);
    if (pseudo_count > 0) {
        set_kivarch_pseudo_register_read(arch, rs6000_pseudo_register_read);
        set_kivarch_pseudo_register_write(arch, rs6000_pseudo_register_write);
    }
}

std::unique_ptr<kivarch> build_architecture(const kivarch_key& key, const ppc_tdep& variant,
                                            const target_desc* description, tdesc_register_map map)
{
    std::unique_ptr<kivarch> made = kivarch_alloc(key, std::make_unique<ppc_tdep>(variant));
    kivarch* arch = made.get();
    // The architecture owns a copy of the variant's record. The steps below must change this copy,
    // since changes to the parameter would not reach the architecture.
    ppc_tdep& tdep = get_ppc_tdep(arch);

    install_data_model(arch, tdep);
    install_register_methods(arch, tdep);
    install_calling_convention(arch, tdep);
    install_code_methods(arch, key.ruk_arch_info->arch);
    ppc_add_epilogue_unwinder(arch);
    if (tdep.wordsize == 4)
        ppc_add_signal_trampoline_unwinder(arch);
    ppc_add_dwarf_unwinders(arch);
    // Comes after the defaults, so that an OS ABI can replace them, and before install_registers,
    // which consumes the map.
    apply_osabi(arch, key, description, map);
    ppc_add_prologue_unwinder(arch); // it accepts every frame, so it comes after those of the OS ABI
    install_registers(arch, tdep, description, std::move(map));
    return made;
}

// Finds or makes the architecture for a key: settle the machine and description, number the
// registers, choose the conventions, then look for an existing match before building. A null
// result means that the key cannot be served.
kivarch_init_result rs6000_kivarch_init(kivarch_key key, const kivarch_list& known)
{
    ruk_file* file = powerpc_file(key);
    std::optional<int> wordsize = required_wordsize(key, file);
    // A file that uses SPE code selects the e500 machine. The changed key then serves the choice
    // of layout, the lookup and the new architecture alike.
    if (file && ppc_file_uses_spe(file))
        key.ruk_arch_info = ruk_lookup_arch(key.ruk_arch_info->arch, ruk_mach_ppc_e500);
    const target_desc* description = key.ruk_arch_info ? choose_description(key) : nullptr;
    if (!description)
        return nullptr;

    ppc_tdep variant;
    std::optional<tdesc_register_map> map = register_numberer(description, variant).number_all();
    // Without a required word size the comparison is of the variant with itself and passes. A file
    // that needs 8 bytes is turned down by a description whose pc has 32 bits.
    if (!map || variant.wordsize != wordsize.value_or(variant.wordsize) || variant.wordsize < 1 || variant.wordsize > 8)
        return nullptr;
    // Must precede the lookup, which compares these results.
    choose_conventions(variant, file);

    // Settings of the user enter these three values without being part of the key. Without the
    // comparison, a changed setting would bring back an architecture made for the old one.
    auto has_same_conventions = [&](kivarch* arch) {
        const ppc_tdep& other = get_ppc_tdep(arch);
        return other.wordsize == variant.wordsize && other.soft_float == variant.soft_float &&
               other.vector_abi == variant.vector_abi;
    };
    if (kivarch* arch = kivarch_list_lookup_by_info(known, key, has_same_conventions))
        return arch;
    return build_architecture(key, variant, description, std::move(*map));
}

} // namespace

void _initialize_rs6000_tdep()
{
    // Every architecture made here has the long double of two doubles (install_data_model), which the compilers
    // mangle as "g"; a demangled name that said "__float128", a type these programs cannot have, would be no name
    // that the DIEs or a user spell.
    target_demangle_options |= demangle_paired_long_double;
    // Both families share one initializer; install_code_methods tells them apart by the key's
    // architecture.
    kivarch_register(ruk_architecture::rs6000, rs6000_kivarch_init);
    kivarch_register(ruk_architecture::powerpc, rs6000_kivarch_init);
    add_powerpc_settings();
}

} // namespace kiv
