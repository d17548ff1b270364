// The auxiliary vector of each inferior, its lookup by type and "info auxv".
#include "target/auxv.h"

#include "arch/kivarch.h"
#include "cli/command.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "run/inferior.h"
#include "target/target.h"
#include "target/target_vector.h"
#include "target/transfer.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/byte_order.h"
#include "value/builtin_types.h"
#include "value/print_settings.h"
#include "value/print_string.h"

#include <algorithm>

namespace kiv {

namespace {

// Empty for an empty object; none when the object could not be read.
struct auxv_info {
    std::optional<std::vector<byte>> data;
};

const data_key<inferior, auxv_info> auxv_key;

const auxv_info& get_auxv_inferior_data(target_vector* target)
{
    inferior* inf = current_inferior();
    if (const auxv_info* cached = auxv_key.get(inf))
        return *cached;
    return auxv_key.emplace(inf, auxv_info{target_read_alloc(target, TARGET_OBJECT_AUXV)});
}

void forget_auxv(inferior* inf)
{
    auxv_key.clear(inf);
}

auxv_parse_result default_auxv_parse(std::span<const byte>& rest)
{
    const std::size_t word = kivarch_ptr_bit(target_kivarch) / 8;
    if (rest.size() < 2 * word)
        return {.status = auxv_parse_status::bogus};
    const byte_order order = kivarch_byte_order(target_kivarch);
    const auto type = static_cast<core_addr>(load_unsigned(rest.data(), word, order));
    const auto value = static_cast<core_addr>(load_unsigned(rest.data() + word, word, order));
    rest = rest.subspan(2 * word);
    return {.status = auxv_parse_status::entry, .type = type, .value = value};
}

enum class auxv_format { dec, hex, str };

struct auxv_tag {
    core_addr type;
    const char* name;
    const char* description;
    auxv_format format;
};

constexpr auxv_tag auxv_tags[] = {
    {0, "AT_NULL", "End of vector", auxv_format::hex},
    {1, "AT_IGNORE", "Entry should be ignored", auxv_format::hex},
    {2, "AT_EXECFD", "File descriptor of program", auxv_format::dec},
    {3, "AT_PHDR", "Program headers for program", auxv_format::hex},
    {4, "AT_PHENT", "Size of program header entry", auxv_format::dec},
    {5, "AT_PHNUM", "Number of program headers", auxv_format::dec},
    {6, "AT_PAGESZ", "System page size", auxv_format::dec},
    {7, "AT_BASE", "Base address of interpreter", auxv_format::hex},
    {8, "AT_FLAGS", "Flags", auxv_format::hex},
    {9, "AT_ENTRY", "Entry point of program", auxv_format::hex},
    {10, "AT_NOTELF", "Program is not ELF", auxv_format::dec},
    {11, "AT_UID", "Real user ID", auxv_format::dec},
    {12, "AT_EUID", "Effective user ID", auxv_format::dec},
    {13, "AT_GID", "Real group ID", auxv_format::dec},
    {14, "AT_EGID", "Effective group ID", auxv_format::dec},
    {15, "AT_PLATFORM", "String identifying platform", auxv_format::str},
    {16, "AT_HWCAP", "Machine-dependent CPU capability hints", auxv_format::hex},
    {17, "AT_CLKTCK", "Frequency of times()", auxv_format::dec},
    {18, "AT_FPUCW", "Used FPU control word", auxv_format::dec},
    {19, "AT_DCACHEBSIZE", "Data cache block size", auxv_format::dec},
    {20, "AT_ICACHEBSIZE", "Instruction cache block size", auxv_format::dec},
    {21, "AT_UCACHEBSIZE", "Unified cache block size", auxv_format::dec},
    {22, "AT_IGNOREPPC", "Entry should be ignored", auxv_format::dec},
    {23, "AT_SECURE", "Boolean, was exec setuid-like?", auxv_format::dec},
    {24, "AT_BASE_PLATFORM", "String identifying base platform", auxv_format::str},
    {25, "AT_RANDOM", "Address of 16 random bytes", auxv_format::hex},
    {31, "AT_EXECFN", "File name of executable", auxv_format::str},
    {32, "AT_SYSINFO", "Special system info/entry points", auxv_format::hex},
    {33, "AT_SYSINFO_EHDR", "System-supplied DSO's ELF header", auxv_format::hex},
    {34, "AT_L1I_CACHESHAPE", "L1 Instruction cache information", auxv_format::hex},
    {35, "AT_L1D_CACHESHAPE", "L1 Data cache information", auxv_format::hex},
    {36, "AT_L2_CACHESHAPE", "L2 cache information", auxv_format::hex},
    {37, "AT_L3_CACHESHAPE", "L3 cache information", auxv_format::hex},
    {2000, "AT_SUN_UID", "Effective user ID", auxv_format::dec},
    {2001, "AT_SUN_RUID", "Real user ID", auxv_format::dec},
    {2002, "AT_SUN_GID", "Effective group ID", auxv_format::dec},
    {2003, "AT_SUN_RGID", "Real group ID", auxv_format::dec},
    {2004, "AT_SUN_LDELF", "Dynamic linker's ELF header", auxv_format::hex},
    {2005, "AT_SUN_LDSHDR", "Dynamic linker's section headers", auxv_format::hex},
    {2006, "AT_SUN_LDNAME", "String giving name of dynamic linker", auxv_format::str},
    {2007, "AT_SUN_LPAGESZ", "Large pagesize", auxv_format::dec},
    {2008, "AT_SUN_PLATFORM", "Platform name string", auxv_format::str},
    {2009, "AT_SUN_HWCAP", "Machine-dependent CPU capability hints", auxv_format::hex},
    {2010, "AT_SUN_IFLUSH", "Should flush icache?", auxv_format::dec},
    {2011, "AT_SUN_CPU", "CPU name string", auxv_format::str},
    {2012, "AT_SUN_EMUL_ENTRY", "COFF entry point address", auxv_format::hex},
    {2013, "AT_SUN_EMUL_EXECFD", "COFF executable file descriptor", auxv_format::dec},
    {2014, "AT_SUN_EXECNAME", "Canonicalized file name given to execve", auxv_format::str},
    {2015, "AT_SUN_MMU", "String for name of MMU module", auxv_format::str},
    {2016, "AT_SUN_LDDATA", "Dynamic linker's data segment address", auxv_format::hex},
    {2017, "AT_SUN_AUXFLAGS", "AF_SUN_ flags passed from the kernel", auxv_format::hex},
};

void print_auxv_entry(ui_file& stream, const auxv_parse_result& entry)
{
    const auto tag = std::ranges::find(auxv_tags, entry.type, &auxv_tag::type);
    const bool known = tag != std::end(auxv_tags);
    filtered_fprintf(stream, "%-4s %-20s %-30s ", std::to_string(entry.type), known ? tag->name : "???",
                     known ? tag->description : "");
    switch (known ? tag->format : auxv_format::hex) {
    case auxv_format::dec: filtered_fprintf(stream, "%s\n", std::to_string(entry.value)); break;
    case auxv_format::hex:
        filtered_fprintf(stream, "%s\n", format_target_address(target_kivarch, entry.value));
        break;
    case auxv_format::str: {
        const value_print_settings settings = get_user_print_options();
        if (settings.addresses)
            filtered_fprintf(stream, "%s ", format_target_address(target_kivarch, entry.value));
        val_print_string(arch_builtin_types(target_kivarch).builtin_char, {}, entry.value, std::nullopt, stream,
                         settings);
        filtered_fprintf(stream, "\n");
        break;
    }
    }
}

void info_auxv_command(std::string_view, bool)
{
    if (!target_has_stack())
        throw_formatted_error("The program has no auxiliary information now.");
    const longest printed = fprint_target_auxv(*std_out_stream, &current_target);
    if (printed < 0)
        throw_formatted_error("No auxiliary vector found, or failed reading it.");
    if (printed == 0)
        throw_formatted_error("Auxiliary vector is empty.");
}

} // namespace

auxv_parse_result target_auxv_parse(target_vector* target, std::span<const byte>& rest)
{
    if (rest.empty())
        return {};
    for (target_vector* each = target; each; each = each->beneath)
        if (each->to_parse_auxv_entry) {
            auxv_entry entry;
            const int status = each->to_parse_auxv_entry(each, rest, entry);
            return {.status = status > 0 ? auxv_parse_status::entry
                              : status == 0 ? auxv_parse_status::end
                                            : auxv_parse_status::bogus,
                    .type = entry.type,
                    .value = entry.value};
        }
    return default_auxv_parse(rest);
}

std::optional<core_addr> target_auxv_search(target_vector* target, core_addr type)
{
    const auxv_info& info = get_auxv_inferior_data(target);
    if (!info.data)
        return std::nullopt;
    std::span<const byte> rest = *info.data;
    for (;;) {
        const auxv_parse_result entry = target_auxv_parse(target, rest);
        if (entry.status != auxv_parse_status::entry)
            return std::nullopt;
        if (entry.type == type)
            return entry.value;
    }
}

longest fprint_target_auxv(ui_file& stream, target_vector* target)
{
    const auxv_info& info = get_auxv_inferior_data(target);
    if (!info.data)
        return -1;
    std::span<const byte> rest = *info.data;
    longest printed = 0;
    for (;;) {
        const auxv_parse_result entry = target_auxv_parse(target, rest);
        if (entry.status != auxv_parse_status::entry)
            break;
        print_auxv_entry(stream, entry);
        printed++;
        if (entry.type == 0)
            break;
    }
    return printed;
}

void _initialize_auxv()
{
    add_info_command("auxv", info_auxv_command,
             "Display the inferior's auxiliary vector.\n"
                     "This is information provided by the operating system at program startup.");
    observer_attach_inferior_exit(forget_auxv);
    observer_attach_inferior_appeared(forget_auxv);
    observer_attach_executable_changed([] { forget_auxv(current_inferior()); });
}

} // namespace kiv
