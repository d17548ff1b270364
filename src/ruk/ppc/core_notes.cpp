// The status and information notes of a 32-bit PowerPC process.
#include "ruk/ppc/ppc_elf.h"
#include "ruk/target.h"

#include <algorithm>

namespace kiv {

namespace {

namespace status {
constexpr size_t size = 268;
constexpr size_t signal = 12;
constexpr size_t thread = 24;
constexpr size_t registers = 72;
constexpr size_t registers_size = 192;
} // namespace status

namespace information {
constexpr size_t size = 128;
constexpr size_t process = 16;
constexpr size_t program = 32;
constexpr size_t program_size = 16;
constexpr size_t command = 48;
constexpr size_t command_size = 80;
} // namespace information

void put_field(std::vector<byte>& record, size_t offset, size_t room, std::span<const byte> bytes)
{
    std::copy_n(bytes.begin(), std::min(room, bytes.size()), record.begin() + offset);
}

} // namespace

bool ppc_elf_parse_prstatus(ruk_file* core, const ruk_elf_note& note)
{
    if (note.desc_bytes.size() != status::size)
        return false;
    const byte_order order = core->target->data_order();
    ruk_elf_file_data& elf = elf_data(core);
    elf.core_signal_number = load_u16(&note.desc_bytes[status::signal], order);
    elf.core_thread_id = static_cast<int>(load_u32(&note.desc_bytes[status::thread], order));
    return ruk_elfcore_make_pseudosection(core, ".reg", status::registers_size, note.desc_position + status::registers);
}

bool ppc_elf_parse_psinfo(ruk_file* core, const ruk_elf_note& note)
{
    if (note.desc_bytes.size() != information::size)
        return false;
    ruk_elf_file_data& elf = elf_data(core);
    elf.core_process_id =
        static_cast<int>(load_u32(&note.desc_bytes[information::process], core->target->data_order()));
    elf.core_program_name = ruk_elfcore_strndup(note, information::program, information::program_size);
    elf.core_program_name_room = information::program_size;
    elf.core_command_line = ruk_elfcore_strndup(note, information::command, information::command_size);
    // Some kernels put a blank behind the last argument too.
    if (elf.core_command_line->ends_with(' '))
        elf.core_command_line->pop_back();
    return true;
}

bool ppc_elf_write_core_note(const ruk_file* core, std::vector<byte>& notes, uint32_t type,
                             const ruk_elf_process_facts& facts)
{
    std::vector<byte> record;
    if (type == NT_PRPSINFO) {
        record.resize(information::size);
        put_field(record, information::program, information::program_size, bytes_of(facts.program_name));
        put_field(record, information::command, information::command_size, bytes_of(facts.command_line));
    } else if (type == NT_PRSTATUS) {
        record.resize(status::size);
        store_u16(&record[status::signal], core->target->data_order(), static_cast<uint16_t>(facts.signal_number));
        store_u32(&record[status::thread], core->target->data_order(), static_cast<uint32_t>(facts.process_id));
        put_field(record, status::registers, status::registers_size, facts.registers);
    } else {
        return false;
    }
    ruk_elf_append_note(core, notes, "CORE", type, record);
    return true;
}

} // namespace kiv
