// The notes of a core file that is being written: the process's status and information, and its register sets.
#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/notes.h"
#include "ruk/target.h"

#include <algorithm>
#include <array>

namespace kiv {

namespace {

struct register_set_note {
    std::string_view section;
    const char* owner;
    uint32_t type;
};

// The same owners and types as the reader's, so that a core written with them reads back into the same sections.
constexpr std::array<register_set_note, 14> register_set_notes = {{
    {".reg2", "CORE", 2},
    {".reg-xfp", "LINUX", 0x46e62b7f},
    {".reg-xstate", "LINUX", 514},
    {".reg-ppc-vmx", "LINUX", 256},
    {".reg-ppc-vsx", "LINUX", 258},
    {".reg-s390-high-gprs", "LINUX", 768},
    {".reg-s390-timer", "LINUX", 769},
    {".reg-s390-todcmp", "LINUX", 770},
    {".reg-s390-todpreg", "LINUX", 771},
    {".reg-s390-ctrs", "LINUX", 772},
    {".reg-s390-prefix", "LINUX", 773},
    {".reg-s390-last-break", "LINUX", 774},
    {".reg-s390-system-call", "LINUX", 775},
    {".reg-arm-vfp", "LINUX", 1024},
}};

size_t padding(size_t size)
{
    return -size % 4;
}

void write_set(const ruk_file* file, std::vector<byte>& notes, std::string_view section,
               std::span<const byte> registers)
{
    ruk_elfcore_write_register_set_note(file, notes, section, registers);
}

} // namespace

void ruk_elfcore_write_note(const ruk_file* file, std::vector<byte>& notes, const char* owner, uint32_t type,
                            std::span<const byte> descriptor)
{
    const std::string_view name = owner ? std::string_view(owner) : std::string_view();
    const size_t name_size = owner ? name.size() + 1 : 0;
    const byte_order order = file->target->header_order();
    for (size_t word : {name_size, descriptor.size(), size_t{type}})
        ruk_elf_append(notes, order, 4, word);
    if (owner) {
        notes.insert(notes.end(), name.begin(), name.end());
        notes.resize(notes.size() + 1 + padding(name_size));
    }
    notes.insert(notes.end(), descriptor.begin(), descriptor.end());
    notes.resize(notes.size() + padding(descriptor.size()));
}

bool ruk_elfcore_write_process_info(const ruk_file* file, std::vector<byte>& notes, std::string_view program_name,
                                    std::string_view command_line)
{
    const auto hook = elf_backend(file).write_core_note;
    const ruk_elf_process_facts facts = {.program_name = program_name, .command_line = command_line};
    return hook && hook(file, notes, NT_PRPSINFO, facts);
}

bool ruk_elfcore_write_process_status(const ruk_file* file, std::vector<byte>& notes, int process_id, int signal_number,
                                      std::span<const byte> registers)
{
    const auto hook = elf_backend(file).write_core_note;
    const ruk_elf_process_facts facts = {
        .process_id = process_id, .signal_number = signal_number, .registers = registers};
    return hook && hook(file, notes, NT_PRSTATUS, facts);
}

bool ruk_elfcore_write_register_set_note(const ruk_file* file, std::vector<byte>& notes, std::string_view section,
                                         std::span<const byte> registers)
{
    const auto row = std::ranges::find(register_set_notes, section, &register_set_note::section);
    if (row == register_set_notes.end())
        return false;
    ruk_elfcore_write_note(file, notes, row->owner, row->type, registers);
    return true;
}

// clang-format off
void ruk_elfcore_write_fpregs(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg2", r); }
void ruk_elfcore_write_xfp_regs(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-xfp", r); }
void ruk_elfcore_write_xstate_regs(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-xstate", r); }
void ruk_elfcore_write_ppc_vmx_regs(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-ppc-vmx", r); }
void ruk_elfcore_write_ppc_vsx_regs(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-ppc-vsx", r); }
void ruk_elfcore_write_s390_timer(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-s390-timer", r); }
void ruk_elfcore_write_s390_todcmp(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-s390-todcmp", r); }
void ruk_elfcore_write_s390_todpreg(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-s390-todpreg", r); }
void ruk_elfcore_write_s390_ctrs(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-s390-ctrs", r); }
void ruk_elfcore_write_s390_prefix(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-s390-prefix", r); }
void ruk_elfcore_write_s390_last_break(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-s390-last-break", r); }
void ruk_elfcore_write_s390_system_call(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-s390-system-call", r); }
void ruk_elfcore_write_arm_vfp_regs(const ruk_file* f, std::vector<byte>& n, std::span<const byte> r) { write_set(f, n, ".reg-arm-vfp", r); }
// clang-format on

} // namespace kiv
