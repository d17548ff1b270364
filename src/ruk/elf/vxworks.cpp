// The VxWorks additions to ELF.
#include "ruk/elf/vxworks.h"

#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/symbol.h"
#include "ruk/target.h"

namespace kiv {

namespace {

enum : uint32_t {
    DT_VX_WRS_TLS_DATA_START = 0x60000010,
    DT_VX_WRS_TLS_DATA_SIZE = 0x60000011,
    DT_VX_WRS_TLS_VARS_START = 0x60000012,
    DT_VX_WRS_TLS_VARS_SIZE = 0x60000013,
    DT_VX_WRS_TLS_DATA_ALIGN = 0x60000015,
};

} // namespace

bool ruk_elf_vxworks_gott_symbol_p(const ruk_target* target, std::string_view name)
{
    if (const char leading = target->symbol_leading_char) {
        if (!name.starts_with(leading))
            return false;
        name.remove_prefix(1);
    }
    return name == "__GOTT_BASE__" || name == "__GOTT_INDEX__";
}

bool ruk_elf_vxworks_add_symbol_hook(ruk_file* file, ruk_link_info& link, ruk_elf_sym& symbol, const char*& name,
                                     uint32_t& flags, ruk_section*&, ruk_vma&)
{
    if (name && (link.make_shared || (file->flags & FILE_DYNAMIC)) && ruk_elf_vxworks_gott_symbol_p(file->target, name)) {
        symbol.st_info = static_cast<uint8_t>(STB_WEAK << 4 | symbol.type());
        flags |= SYM_WEAK;
    }
    return true;
}

int ruk_elf_vxworks_link_output_symbol_hook(ruk_link_info&, const char*, ruk_elf_sym& symbol, const ruk_section*,
                                            ruk_elf_link_hash_entry* entry)
{
    if (entry && entry->type == ruk_link_hash_type::weak_undefined && entry->referrer &&
        ruk_elf_vxworks_gott_symbol_p(entry->referrer->target, entry->string))
        symbol.st_info = static_cast<uint8_t>(STB_GLOBAL << 4 | symbol.type());
    return 1;
}

bool ruk_elf_vxworks_emit_relocs(ruk_file* output, ruk_link_info& link, ruk_section*, std::span<ruk_elf_rela> relocs,
                                 std::span<ruk_elf_link_hash_entry*> entries,
                                 const ruk_elf_link_hooks::reloc_writer& write)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (table && (output->flags & (FILE_EXEC_P | FILE_DYNAMIC))) {
        for (size_t i = 0; i < relocs.size() && i < entries.size(); ++i) {
            ruk_elf_link_hash_entry* entry = entries[i];
            if (!entry || !entry->is_defined() || !entry->shared_def || entry->regular_def || !entry->section)
                continue;
            const ruk_section* home = entry->section->output_section;
            if (!home)
                continue;
            relocs[i].r_info = table->of(home).symtab_index << 8 | relocs[i].type();
            relocs[i].r_addend += static_cast<int32_t>(entry->value + entry->section->output_offset);
            entries[i] = nullptr; // the writer has no symbol to put in its place
        }
    }
    return write(relocs, entries);
}

void ruk_elf_vxworks_final_write_processing(ruk_file* file, bool)
{
    ruk_section* unloaded = ruk_get_section_by_name(file, ".rel.plt.unloaded");
    if (!unloaded)
        unloaded = ruk_get_section_by_name(file, ".rela.plt.unloaded");
    ruk_elf_section_data* data = unloaded ? elf_section_data(unloaded) : nullptr;
    if (!data)
        return;
    data->this_hdr.sh_link = elf_data(file).symtab_index;
    if (const ruk_section* plt = ruk_get_section_by_name(file, ".plt"))
        data->this_hdr.sh_info = elf_section_data(plt)->this_index;
}

std::vector<ruk_elf_dyn> ruk_elf_vxworks_dynamic_entries(const ruk_file* output)
{
    std::vector<ruk_elf_dyn> entries;
    if (ruk_get_section_by_name(output, ".tls_data"))
        for (uint32_t tag : {DT_VX_WRS_TLS_DATA_START, DT_VX_WRS_TLS_DATA_SIZE, DT_VX_WRS_TLS_DATA_ALIGN})
            entries.push_back({.d_tag = tag});
    if (ruk_get_section_by_name(output, ".tls_vars"))
        for (uint32_t tag : {DT_VX_WRS_TLS_VARS_START, DT_VX_WRS_TLS_VARS_SIZE})
            entries.push_back({.d_tag = tag});
    return entries;
}

bool ruk_elf_vxworks_create_dynamic_sections(ruk_file* dynamic, ruk_link_info& link, ruk_section*& unloaded)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return ruk_fail(ruk_error_type::invalid_operation);
    if (!link.make_shared) {
        const bool rela = elf_backend(dynamic).flags.default_use_rela;
        unloaded = ruk_make_section_anyway_with_flags(
            dynamic, rela ? ".rela.plt.unloaded" : ".rel.plt.unloaded",
            ruk_section::HAS_CONTENTS | ruk_section::IN_MEMORY | ruk_section::READONLY | ruk_section::LINKER_CREATED);
        if (!unloaded)
            return false;
        unloaded->alignment_power = 2;
    }
    if (ruk_elf_link_hash_entry* got = table->got_symbol) {
        got->symtab_index = -2;
        got->sym_other &= ~3;
        got->made_local = false;
        if (!ruk_elf_link_record_dynamic_symbol(link, *got))
            return false;
    }
    if (ruk_elf_link_hash_entry* plt = table->plt_symbol) {
        plt->symtab_index = -2;
        plt->sym_type = STT_FUNC;
    }
    return true;
}

bool ruk_elf_vxworks_add_dynamic_entries(ruk_file* output, ruk_link_info& link)
{
    for (const ruk_elf_dyn& entry : ruk_elf_vxworks_dynamic_entries(output))
        if (!ruk_elf_add_dynamic_entry(link, entry.d_tag, 0))
            return false;
    return true;
}

bool ruk_elf_vxworks_finish_dynamic_entry(const ruk_file* output, ruk_elf_dyn& entry)
{
    const bool data_tag = entry.d_tag == DT_VX_WRS_TLS_DATA_START || entry.d_tag == DT_VX_WRS_TLS_DATA_SIZE ||
                          entry.d_tag == DT_VX_WRS_TLS_DATA_ALIGN;
    const bool vars_tag = entry.d_tag == DT_VX_WRS_TLS_VARS_START || entry.d_tag == DT_VX_WRS_TLS_VARS_SIZE;
    if (!data_tag && !vars_tag)
        return false;
    const ruk_section* section = ruk_get_section_by_name(output, data_tag ? ".tls_data" : ".tls_vars");
    if (!section)
        return true;
    switch (entry.d_tag) {
    case DT_VX_WRS_TLS_DATA_START:
    case DT_VX_WRS_TLS_VARS_START: entry.d_val = section->vma; break;
    case DT_VX_WRS_TLS_DATA_SIZE:
    case DT_VX_WRS_TLS_VARS_SIZE: entry.d_val = section->size; break;
    case DT_VX_WRS_TLS_DATA_ALIGN: entry.d_val = uint32_t{1} << std::min(section->alignment_power, 31u); break;
    }
    return true;
}

} // namespace kiv
