// Choosing a dialect: from the options, the machine, or the object file.
#include "disassembler/dialect.h"

#include "ruk/architecture.h"
#include "ruk/elf/elf.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "utility/format.h"
#include "utility/text.h"

#include <algorithm>
#include <cstdio>

namespace kiv {

namespace {

using namespace ppc_family;

struct cpu_option {
    std::string_view name;
    ppc_dialect dialect;
    ppc_dialect sticky = 0; // an extension, which joins whichever processor is chosen before or after it
};

constexpr ppc_dialect ppc440_cpu = ppc | booke | ppc440 | isel | machine_check;
constexpr ppc_dialect e500_core = ppc | booke | isel | perf_monitor | cache_lock | machine_check;
constexpr ppc_dialect e500_cpu = e500_core | spe | efs | branch_lock | e500;
constexpr ppc_dialect e500mc64_cpu = e500_core | e500mc | ppc64 | power5 | power6 | power7;
constexpr ppc_dialect power4_cpu = ppc | ppc64 | power4;
constexpr ppc_dialect power5_cpu = power4_cpu | power5;
constexpr ppc_dialect power6_cpu = power5_cpu | altivec | power6;
constexpr ppc_dialect power7_cpu = power6_cpu | power7 | isel | vsx;

constexpr cpu_option ppc_cpu_options[] = {
    {"403", ppc | ppc403},
    {"405", ppc | ppc403 | ppc405},
    {"440", ppc440_cpu},
    {"464", ppc440_cpu},
    {"476", ppc | ppc440 | power4 | isel | power5 | ppc476},
    {"601", ppc | ppc601},
    {"603", ppc},
    {"604", ppc},
    {"620", ppc | ppc64},
    {"7400", ppc | altivec},
    {"7410", ppc | altivec},
    {"7450", ppc | altivec},
    {"7455", ppc | altivec},
    {"750cl", ppc | paired_single},
    {"a2", power5_cpu | isel | cache_lock | a2},
    {"altivec", ppc, altivec},
    {"any", 0, any},
    {"booke", ppc | booke},
    {"booke32", ppc | booke},
    {"cell", power4_cpu | altivec | cell},
    {"com", common},
    {"e300", ppc | e300},
    {"e500", e500_cpu},
    {"e500mc", e500_core | e500mc},
    {"e500mc64", e500mc64_cpu},
    {"e5500", e500mc64_cpu | power4},
    {"e6500", e500mc64_cpu | power4 | altivec | altivec2 | e6500},
    {"e500x2", e500_cpu},
    {"efs", ppc | efs},
    {"power4", power4_cpu},
    {"power5", power5_cpu},
    {"power6", power6_cpu},
    {"power7", power7_cpu},
    {"ppc", ppc},
    {"ppc32", ppc},
    {"ppc64", ppc | ppc64},
    {"ppc64bridge", ppc | ppc64_bridge},
    {"ppcps", ppc | paired_single},
    {"pwr", power},
    {"pwr2", power | power2},
    {"pwr4", power4_cpu},
    {"pwr5", power5_cpu},
    {"pwr5x", power5_cpu},
    {"pwr6", power6_cpu},
    {"pwr7", power7_cpu},
    {"pwrx", power | power2},
    {"spe", ppc | efs, spe},
    {"titan", ppc | booke | perf_monitor | machine_check | titan},
    {"vle", ppc | isel | vle, vle},
    {"vsx", ppc, vsx},
};

// These survive the choice of another processor.
constexpr ppc_dialect retained = any | altivec | spe | perf_monitor | vsx | vle;

ppc_dialect apply_option(ppc_dialect dialect, std::string_view name)
{
    if (const ppc_dialect chosen = ppc_parse_cpu_option(dialect, name))
        return chosen;
    if (name == "32")
        return dialect & ~ppc64;
    if (name == "64")
        return dialect | ppc64;
    std::fputs(string_printf("warning: ignoring unknown -M%s option\n", name).c_str(), stderr);
    return dialect;
}

ppc_dialect default_dialect(uint32_t machine)
{
    if (machine == ruk_mach_ppc_vle)
        return ppc | vle;
    constexpr ppc_dialect classic = ppc | ppc601 | common | altivec;
    return machine == ruk_mach_ppc64 ? classic | ppc64 : classic;
}

} // namespace

ppc_dialect ppc_parse_cpu_option(ppc_dialect dialect, std::string_view name)
{
    const cpu_option* option = std::ranges::find(ppc_cpu_options, name, &cpu_option::name);
    if (option == std::end(ppc_cpu_options))
        return 0;
    dialect |= option->sticky;
    const bool extends_a_processor = option->sticky != 0 && (dialect & ~retained) != 0;
    return extends_a_processor ? dialect : option->dialect | (dialect & retained);
}

void ppc_init_dialect(disasm_info& info)
{
    if (info.architecture != ruk_architecture::powerpc)
        return;
    ppc_dialect dialect = 0;
    if (!info.options.empty())
        for (std::string_view name : split_text(info.options, ','))
            dialect = apply_option(dialect, name);
    info.dialect = (dialect & ~ppc64) != 0 ? dialect : default_dialect(info.machine);
}

ppc_dialect ppc_dialect_for_section(const disasm_info& info)
{
    const ruk_elf_section_header* header = info.section ? ruk_get_elf_section_header(info.section) : nullptr;
    const bool holds_vle =
        header && (header->sh_flags & SHF_PPC_VLE) && ruk_get_arch(info.section->owner) == ruk_architecture::powerpc;
    return holds_vle ? info.dialect : info.dialect & ~vle;
}

disasm_printer ppc_select_disassembler(const ruk_file* file)
{
    switch (ruk_get_arch(file)) {
    case ruk_architecture::powerpc:
        return file->byteorder() == byte_order::little ? ppc_print_insn_little : ppc_print_insn_big;
    case ruk_architecture::rs6000:
        return ruk_get_mach(file) == ruk_mach_ppc_620 ? ppc_print_insn_big : ppc_print_insn_power;
    default: return nullptr;
    }
}

std::string ppc_print_disassembler_options()
{
    constexpr size_t full_line = 66;
    std::string text = "\nThe following PPC specific disassembler options are supported for use with\nthe -M switch:\n";
    size_t line_start = text.size();
    for (const cpu_option& option : ppc_cpu_options) {
        string_appendf(text, " %s,", option.name);
        if (text.size() - line_start > full_line)
            line_start = (text += '\n').size();
    }
    return text + " 32, 64\n";
}

} // namespace kiv
