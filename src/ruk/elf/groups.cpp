// Section groups: sets of sections that a link keeps or drops together, such as the parts of an inline function.
#include "ruk/elf/file_data.h"
#include "ruk/elf/sections.h"
#include "ruk/elf/symbols.h"
#include "ruk/report.h"

#include <algorithm>

namespace kiv {

constexpr uint32_t group_entry_size = ruk_elf_size_info::word_size;

// A flag word and at least one member.
static bool is_valid_group(const ruk_elf_section_header& header)
{
    return header.sh_type == SHT_GROUP && header.sh_size >= 2 * group_entry_size &&
           header.sh_entsize == group_entry_size && header.sh_size % group_entry_size == 0;
}

bool ruk_elf_section_builder::read_group(uint32_t index)
{
    const ruk_elf_section_header& header = headers[index];
    if (!is_valid_group(header)) {
        ruk_file_error(file, "group section `%s' has a size of 0x%x and entries of 0x%x bytes", name_of(index),
                       header.sh_size, header.sh_entsize);
        return false;
    }
    return make_section(index);
}

bool ruk_elf_section_builder::scan_groups()
{
    groups_scanned = true;
    group_of.resize(headers.size());
    for (uint32_t index = 1; index < headers.size(); ++index) {
        const ruk_elf_section_header& header = headers[index];
        if (!is_valid_group(header))
            continue;
        const std::optional<std::vector<byte>> words = ruk_read_block(file, header.sh_offset, header.sh_size);
        if (!words) {
            ruk_file_error(file, "Corrupt size field in group section header: 0x%lx", header.sh_size);
            return ruk_fail(ruk_error_type::bad_value);
        }
        byte_cursor in = elf_cursor(file, *words);
        group& added = groups.emplace_back(group{.index = index, .flags = in.u32(), .members = {}});
        while (!in.at_end()) {
            const uint32_t member = in.u32();
            if (member >= headers.size())
                ruk_file_error(file, "invalid SHT_GROUP entry");
            added.members.push_back(member < headers.size() ? member : SHN_UNDEF);
        }
    }
    for (const group& listed : groups)
        for (uint32_t member : listed.members)
            if (!group_of[member])
                group_of[member] = &listed;
    return true;
}

// A group is named after one of the file's symbols.
const char* ruk_elf_section_builder::group_signature(const ruk_elf_section_header& group_header)
{
    if (group_header.sh_link >= headers.size() || headers[group_header.sh_link].sh_type != SHT_SYMTAB ||
        !section_from_shdr(group_header.sh_link))
        return nullptr;
    const auto symbols = ruk_elf_get_elf_syms(file, elf.symtab_index, group_header.sh_info, 1);
    return symbols ? ruk_elf_sym_name(file, elf.symtab_index, symbols->front()) : nullptr;
}

bool ruk_elf_section_builder::join_group(uint32_t index, ruk_section* section)
{
    if (!groups_scanned && !scan_groups())
        return false;
    const group* home = group_of[index];
    if (!home) {
        ruk_file_error(file, "no group info for section %s", ruk_display_name(section));
        return true;
    }

    ruk_elf_section_data& data = *elf_section_data(section);
    for (uint32_t member : home->members) {
        const ruk_section* fellow = headers[member].library_section;
        if (fellow && ruk_elf_is_group_section(fellow)) {
            data.group = elf_section_data(fellow)->group;
            data.next_in_group = std::exchange(elf_section_data(fellow)->next_in_group, section);
            return true;
        }
    }
    data.group = group_signature(headers[home->index]);
    data.next_in_group = section;
    if (!data.group)
        ruk_file_error(file, "group section `%s' names no symbol of the symbol table", name_of(home->index));
    return data.group != nullptr;
}

bool ruk_elf_section_builder::link_groups()
{
    bool sound = true;
    for (const group& listed : groups) {
        ruk_section* own = headers[listed.index].library_section;
        if (listed.flags & GRP_COMDAT)
            own->flags |= ruk_section::LINK_ONCE;
        for (uint32_t index : listed.members) {
            const ruk_elf_section_header& member = headers[index];
            ruk_elf_section_data* member_data =
                member.library_section ? elf_section_data(member.library_section) : nullptr;
            if (member.sh_type == SHT_GROUP || (member_data && member_data->sec_group)) {
                // A group within a group, or a section listed twice, would tie member lists together.
                ruk_file_error(file, "section `%s' in group [%s] is a group member already", name_of(index),
                               own->name);
                sound = false;
            } else if (member_data) {
                member_data->sec_group = own;
                if (ruk_elf_is_group_section(member.library_section))
                    elf_section_data(own)->next_in_group = member.library_section;
            } else if (member.sh_type == SHT_REL || member.sh_type == SHT_RELA) {
                own->size -= group_entry_size; // in an output, relocations are no longer listed
            } else {
                ruk_file_error(file, "unknown [%d] section `%s' in group [%s]", member.sh_type, name_of(index),
                               own->name);
                sound = false;
            }
        }
    }
    return sound;
}

bool ruk_elf_is_group_section(const ruk_section* section)
{
    return elf_section_data(section)->next_in_group != nullptr;
}

} // namespace kiv
