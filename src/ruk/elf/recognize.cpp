// Deciding whether a file is an ELF object or core file for a vector, and reading its headers. Recognition throws
// away whatever a failed check has built, so nothing is undone here.
#include "ruk/elf/recognize.h"

#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/format.h"
#include "ruk/report.h"
#include "ruk/target.h"
#include "utility/file_name.h"

#include <algorithm>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

bool reject()
{
    return ruk_fail(ruk_error_type::wrong_format);
}

template <typename Record>
std::optional<std::vector<Record>> read_table(ruk_file* file, ruk_position position, uint32_t count, uint32_t size)
{
    if (uint64_t{count} * size > UINT32_MAX)
        return ruk_fail_none(ruk_error_type::wrong_format);
    const std::optional<std::vector<byte>> bytes = ruk_read_block(file, position, count * size);
    if (!bytes)
        return std::nullopt;
    std::vector<Record> records(count);
    byte_cursor in = elf_cursor(file, *bytes);
    for (Record& record : records)
        record = ruk_elf_swap_in<Record>(in);
    return records;
}

// Gives the file its ELF record.
bool read_header(ruk_file* file)
{
    const auto header = read_table<ruk_elf_header>(file, 0, 1, sizes::ehdr_size);
    if (!header)
        return ruk_get_error() != ruk_error_type::system_call && reject();
    if (!ruk_elf_ident_suits(header->front(), file->target))
        return reject();
    if (!file->target->set_format(file->format, file))
        return false;
    elf_data(file).header = header->front();
    elf_data(file).was_read = true;
    return true;
}

// Section header 0 holds the counts that are too large for the ELF header.
std::optional<ruk_elf_section_header> read_first_section_header(ruk_file* file, ruk_elf_header& header)
{
    const auto first = read_table<ruk_elf_section_header>(file, header.e_shoff, 1, sizes::shdr_size);
    if (!first)
        return std::nullopt;
    if (header.e_phnum == PN_XNUM && first->front().sh_info != 0)
        header.e_phnum = first->front().sh_info;
    return first->front();
}

bool read_program_headers(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    if (elf.header.e_phnum == 0)
        return true;
    auto table = read_table<ruk_elf_program_header>(file, elf.header.e_phoff, elf.header.e_phnum, sizes::phdr_size);
    if (table)
        elf.program_headers = std::move(*table);
    return table.has_value();
}

bool set_architecture(ruk_file* file)
{
    const ruk_elf_backend& backend = elf_backend(file);
    return backend.arch == ruk_architecture::unknown || ruk_default_set_arch_mach(file, backend.arch, 0);
}

bool run_object_hook(ruk_file* file)
{
    const auto hook = elf_backend(file).object_hook;
    return !hook || hook(file) || reject();
}

bool is_object_for(const ruk_elf_header& header, const ruk_elf_backend& backend)
{
    if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_type == ET_CORE)
        return false;
    if (header.e_shoff == 0 ? header.e_type == ET_REL || header.e_shnum != 0
                            : header.e_shentsize != sizes::shdr_size && header.e_shnum != 0)
        return false;
    if (backend.machine == EM_NONE)
        return true;
    return backend.names_machine(header.e_machine) &&
           (backend.os_abi == ELFOSABI_NONE || backend.os_abi == header.e_ident[EI_OSABI]);
}

uint32_t file_flags_of(const ruk_elf_header& header)
{
    uint32_t flags = 0;
    if (header.e_type == ET_EXEC)
        flags |= FILE_EXEC_P;
    if (header.e_type == ET_DYN)
        flags |= FILE_DYNAMIC;
    if (header.e_phnum != 0)
        flags |= FILE_D_PAGED;
    return flags;
}

bool is_reloc_table(const ruk_elf_section_header& header)
{
    return header.sh_type == SHT_REL || header.sh_type == SHT_RELA;
}

bool check_section_headers(ruk_file* file)
{
    const std::vector<ruk_elf_section_header>& headers = elf_data(file).section_headers;
    for (const ruk_elf_section_header& header : std::span(headers).subspan(1)) {
        const bool info_is_index = (header.sh_flags & SHF_INFO_LINK) || is_reloc_table(header);
        if (header.sh_link >= headers.size() || (info_is_index && header.sh_info >= headers.size()))
            return reject();
        const bool is_loaded = header.sh_size != 0 && (header.sh_flags & SHF_ALLOC) && header.sh_type != SHT_NOBITS;
        if (is_loaded && (header.sh_addr - header.sh_offset) % elf_backend(file).min_page_size != 0)
            file->flags &= ~FILE_D_PAGED;
    }
    return true;
}

bool read_section_headers(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    ruk_elf_header& header = elf.header;
    if (header.e_shoff == 0)
        return header.e_shstrndx == 0 || reject();

    const std::optional<ruk_elf_section_header> first = read_first_section_header(file, header);
    if (!first)
        return false;
    if (header.e_shnum == 0)
        header.e_shnum = first->sh_size;
    if (header.e_shstrndx == SHN_XINDEX)
        header.e_shstrndx = first->sh_link;
    if (header.e_shnum == 0)
        return reject();

    auto table = read_table<ruk_elf_section_header>(file, header.e_shoff, header.e_shnum, sizes::shdr_size);
    if (!table)
        return false;
    elf.section_headers = std::move(*table);
    if (!check_section_headers(file))
        return false;
    if (header.e_shstrndx >= header.e_shnum) {
        ruk_error_handler("warning: %s has a corrupt string table index - ignoring", file->filename);
        header.e_shstrndx = 0;
    }
    return true;
}

void mark_debugging_relocations(ruk_file* file)
{
    for (ruk_section* section : file->sections) {
        const ruk_elf_section_header& header = elf_section_data(section)->this_hdr;
        const ruk_section* target = is_reloc_table(header) ? ruk_section_from_elf_index(file, header.sh_info) : nullptr;
        if (target && target->has(ruk_section::DEBUGGING))
            section->flags |= ruk_section::DEBUGGING;
    }
}

bool read_object(ruk_file* file)
{
    if (!read_header(file))
        return false;
    const ruk_elf_header& header = elf_data(file).header;
    if (!is_object_for(header, elf_backend(file)))
        return reject();
    file->flags |= file_flags_of(header);
    file->start_address = header.e_entry;
    if (!set_architecture(file) || !read_section_headers(file) || !read_program_headers(file))
        return false;
    if (header.e_shstrndx != 0 && !ruk_elf_make_sections(file))
        return false;
    if (!run_object_hook(file))
        return false;
    mark_debugging_relocations(file);
    return true;
}

// A vector for any machine leaves those alone that another vector knows, as only that one can read their notes.
bool is_core_for(const ruk_elf_header& header, const ruk_elf_backend& backend)
{
    if (header.e_type != ET_CORE || header.e_phoff == 0 || header.e_phentsize != sizes::phdr_size)
        return false;
    if (backend.machine != EM_NONE)
        return backend.names_machine(header.e_machine);
    return !ruk_search_for_target([&](const ruk_target* other) {
        return other->backend_data && other->backend_data->names_machine(header.e_machine);
    });
}

void warn_if_truncated(ruk_file* core)
{
    int64_t needed = 0;
    for (const ruk_elf_program_header& segment : elf_data(core).program_headers)
        if (segment.p_filesz != 0)
            needed = std::max(needed, int64_t{segment.p_offset} + segment.p_filesz);
    if (const std::optional<ruk_file_status> status = ruk_stat(core); status && status->size < needed)
        ruk_error_handler("Warning: %s is truncated: expected core file size >= %lu, found: %lu.",
                          ruk_display_name(core), needed, status->size);
}

bool read_core(ruk_file* file)
{
    if (!read_header(file))
        return false;
    ruk_elf_file_data& elf = elf_data(file);
    if (!is_core_for(elf.header, elf_backend(file)))
        return reject();
    if (elf.header.e_shoff != 0 && elf.header.e_phnum == PN_XNUM && !read_first_section_header(file, elf.header))
        return false;
    // The hook comes first, since the reading of the notes may depend on the machine that it chooses.
    if (!read_program_headers(file) || !set_architecture(file) || !run_object_hook(file))
        return false;
    for (uint32_t index = 0; index < elf.program_headers.size(); ++index)
        if (!ruk_elf_section_from_phdr(file, elf.program_headers[index], index))
            return false;
    warn_if_truncated(file);
    file->start_address = elf.header.e_entry;
    return true;
}

} // namespace

const ruk_target* ruk_elf32_object_p(ruk_file* file)
{
    return read_object(file) ? file->target : nullptr;
}

const ruk_target* ruk_elf32_core_file_p(ruk_file* file)
{
    return read_core(file) ? file->target : nullptr;
}

const char* ruk_elf32_core_file_failing_command(ruk_file* core)
{
    const std::optional<std::string>& command = elf_data(core).core_command_line;
    return command ? command->c_str() : nullptr;
}

int ruk_elf32_core_file_failing_signal(ruk_file* core)
{
    return elf_data(core).core_signal_number;
}

int ruk_elf32_core_file_pid(ruk_file* core)
{
    return elf_data(core).core_process_id;
}

bool ruk_elf32_core_file_matches_executable_p(ruk_file* core, ruk_file* executable)
{
    if (core->target != executable->target)
        return ruk_fail(ruk_error_type::system_call);
    // The note keeps only the start of a long name, so only that much of the executable's can be compared.
    const ruk_elf_file_data& elf = elf_data(core);
    std::string_view name = file_base_name(executable->filename);
    if (elf.core_program_name_room != 0)
        name = name.substr(0, elf.core_program_name_room);
    return !elf.core_program_name || name == *elf.core_program_name;
}

} // namespace kiv
