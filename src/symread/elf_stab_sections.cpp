// The per-source-file section addresses of stabs in ELF. They are kept only while the object file is being read.
#include "symread/elf_stab_sections.h"

#include "cli/complaints.h"
#include "ruk/symbol.h"
#include "symtab/objfile.h"
#include "utility/file_name.h"

#include <ranges>
#include <vector>

namespace kiv {

namespace {

struct stab_file_sections {
    const ruk_symbol* file_symbol = nullptr;
    std::vector<core_addr> addresses; // by section index
    bool used = false;

    std::string_view file_name() const { return file_symbol ? file_symbol->name : ""; }
};

const data_key<objfile, std::vector<stab_file_sections>> stab_sections_key;

// A small program may have only ".sdata" and ".sbss".
int index_or_any_data_section(const objfile* file, int wanted)
{
    for (int index : {wanted, file->sect_index_data, file->sect_index_bss, file->sect_index_rodata})
        if (index >= 0)
            return index;
    return -1;
}

} // namespace

std::optional<int> stab_marker_section_index(const objfile* file, std::string_view name)
{
    if (name == "Bbss.bss" && file->sect_index_bss >= 0)
        return file->sect_index_bss;
    if (name == "Ddata.data")
        return index_or_any_data_section(file, file->sect_index_data);
    if (name == "Drodata.rodata")
        return index_or_any_data_section(file, file->sect_index_rodata);
    return std::nullopt;
}

void record_stab_file_section(objfile* file, const ruk_symbol* file_symbol, std::string_view marker, int section_index,
                              core_addr address)
{
    std::vector<stab_file_sections>& records = stab_sections_key.get_or_create(file);
    if (records.empty() || records.back().file_symbol != file_symbol) {
        if (!file_symbol)
            complaint("elf/stab section information %s without a preceding file symbol", marker);
        records.push_back({file_symbol, std::vector<core_addr>(file->section_offsets.size())});
    }

    stab_file_sections& record = records.back();
    if (static_cast<std::size_t>(section_index) >= record.addresses.size())
        return;
    if (record.addresses[section_index] != 0)
        complaint("duplicated elf/stab section information for %s", record.file_name());
    record.addresses[section_index] = address;
}

void forget_stab_file_sections(objfile* file)
{
    stab_sections_key.clear(file);
}

void stab_section_offsets_for_psymtab(objfile* file, partial_symtab* pst)
{
    std::vector<stab_file_sections>* records = stab_sections_key.get(file);
    if (!records)
        return;

    // File symbols have no directories, so several units may claim one name; each takes the next record.
    std::string_view name = file_base_name(pst->filename);
    stab_file_sections* match = nullptr;
    for (stab_file_sections& record : *records | std::views::reverse)
        if (file_name_equal(record.file_name(), name) && !(match = &record)->used)
            break;
    if (!match)
        return complaint("elf/stab section information missing for %s", name);
    if (match->used)
        complaint("elf/stab section information questionable for %s", name);
    match->used = true;
    pst->section_offsets = file->objfile_obstack.copy_array(match->addresses);
}

} // namespace kiv
