// The auxiliary vector of each inferior, its lookup by type and "info auxv".
#include "target/auxv.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "cli/command.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "run/inferior.h"
#include "run/thread.h"
#include "symtab/minimal_symbol.h"
#include "value/type.h"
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
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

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

longest ld_so_xfer_auxv(std::span<byte> read_buffer, std::span<const byte> write_buffer, ulongest offset)
{
    type* pointer_type = arch_builtin_types(target_kivarch).builtin_data_pointer;
    const std::size_t pointer_size = pointer_type->length, pair_size = 2 * pointer_size;
    const minimal_symbol* variable = lookup_minimal_symbol("_dl_auxv");
    if (!variable || variable->size != pointer_size)
        return -1;

    std::vector<byte> pointer(pointer_size);
    if (target_read_memory(variable->address, pointer) != 0)
        return -1;
    core_addr address = extract_typed_address(pointer, pointer_type);
    if (address == 0) // the dynamic linker has not set it yet
        return -1;
    address += static_cast<core_addr>(offset);

    if (!write_buffer.empty())
        return target_write_memory(address, write_buffer) == 0 ? static_cast<longest>(write_buffer.size()) : -1;

    const byte_order order = kivarch_byte_order(target_kivarch);
    const auto is_end = [&](std::span<const byte> pair) { return load_unsigned(pair.data(), pointer_size, order) == 0; };

    // What lies after the AT_NULL entry is not the vector's.
    if (offset >= pair_size) {
        std::vector<byte> previous(pointer_size);
        if (target_read_memory(address - static_cast<core_addr>(pair_size), previous) != 0)
            return -1;
        if (is_end(previous))
            return 0;
    }

    constexpr std::size_t largest_block = 0x400;
    std::size_t delivered = 0;
    std::size_t block_size = largest_block;
    while (delivered < read_buffer.size()) {
        const std::size_t block = std::min(block_size, read_buffer.size() - delivered) / pair_size * pair_size;
        if (block == 0)
            break;
        KIV_ASSERT(block % pair_size == 0);
        const std::span<byte> bytes = read_buffer.subspan(delivered, block);
        if (target_read_memory(address + static_cast<core_addr>(delivered), bytes) != 0) {
            // The vector may end near unreadable memory: try one entry at a time.
            if (block <= pair_size)
                break;
            block_size = pair_size;
            continue;
        }
        for (std::size_t at = 0; at < block; at += pair_size) {
            delivered += pair_size;
            if (is_end(bytes.subspan(at, pair_size)))
                return static_cast<longest>(delivered);
        }
    }
    return static_cast<longest>(delivered);
}

longest memory_xfer_auxv(const transfer_request& request)
{
    KIV_ASSERT(request.object == TARGET_OBJECT_AUXV);
    KIV_ASSERT(!request.read_buffer.empty() || !request.write_buffer.empty());

    if (current_inferior()->was_attached)
        if (const longest moved = ld_so_xfer_auxv(request.read_buffer, request.write_buffer, request.offset);
            moved != -1)
            return moved;

    const bool writing = request.is_write();
    const std::string path = string_printf("/proc/%d/auxv", inferior_ptid.pid);
    const int descriptor = ::open(path.c_str(), writing ? O_WRONLY : O_RDONLY);
    if (descriptor < 0)
        return -1;
    const auto offset = static_cast<off_t>(request.offset);
    ssize_t moved = -1;
    if (request.offset == 0 || (static_cast<ulongest>(offset) == request.offset &&
                                ::lseek(descriptor, offset, SEEK_SET) == offset))
        moved = writing ? ::write(descriptor, request.write_buffer.data(), request.write_buffer.size())
                        : ::read(descriptor, request.read_buffer.data(), request.read_buffer.size());
    ::close(descriptor);
    return moved < 0 ? -1 : static_cast<longest>(moved);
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
