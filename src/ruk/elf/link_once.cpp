// Link-once sections and section groups, of which a link keeps the first copy; and the removal, once sections are
// placed, of the stabs and exception frames that describe discarded ones.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/symbols.h"
#include "ruk/link/already_linked.h"
#include "ruk/link/link_info.h"
#include "ruk/link/stabs.h"
#include "ruk/report.h"
#include "ruk/section.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace kiv {

namespace {

constexpr std::string_view linkonce_prefix = ".gnu.linkonce.";

ruk_elf_section_data* data_of(const ruk_section* section)
{
    return elf_section_data(section);
}

bool is_group(const ruk_section* section)
{
    return section->has(ruk_section::GROUP);
}

// The first member of a group section.
ruk_section* first_member(const ruk_section* group)
{
    const ruk_elf_section_data* data = data_of(group);
    return data ? data->next_in_group : nullptr;
}

bool is_only_member(const ruk_section* member)
{
    const ruk_elf_section_data* data = member ? data_of(member) : nullptr;
    return data && data->next_in_group == member;
}

bool is_plugin(const ruk_section* section)
{
    return section->owner && (section->owner->flags & FILE_PLUGIN);
}

using symbol_key = std::tuple<std::string, uint8_t, uint8_t>;

// The names, bindings and visibilities of the symbols that SECTION defines, sorted; none when they cannot be read.
std::optional<std::vector<symbol_key>> symbols_of(const ruk_section* section)
{
    ruk_file* file = section->owner;
    const uint32_t index = ruk_get_elf_section_index(section);
    if (!file || file->flavour() != ruk_flavour::elf || index == 0)
        return std::nullopt;
    const ruk_elf_file_data& elf = elf_data(file);
    if (elf.symtab_index == 0)
        return std::nullopt;
    const ruk_elf_section_header& table = elf.section_headers[elf.symtab_index];
    const uint32_t count = table.sh_entsize ? table.sh_size / table.sh_entsize : 0;
    if (count == 0)
        return std::nullopt;
    const auto symbols = ruk_elf_get_elf_syms(file, elf.symtab_index, 0, count);
    if (!symbols)
        return std::nullopt;
    std::vector<symbol_key> keys;
    for (const ruk_elf_sym& symbol : *symbols) {
        if (symbol.st_shndx != index)
            continue;
        const char* name = ruk_elf_string_from_elf_section(file, table.sh_link, symbol.st_name);
        if (!name)
            return std::nullopt;
        keys.emplace_back(name, symbol.st_info, symbol.st_other);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void discard(ruk_section* section, ruk_section* kept)
{
    section->output_section = ruk_absolute_section();
    section->kept_section = kept;
}

} // namespace

bool ruk_elf_match_symbols_in_sections(const ruk_section* a, const ruk_section* b)
{
    const ruk_elf_section_header* header_a = ruk_get_elf_section_header(a);
    const ruk_elf_section_header* header_b = ruk_get_elf_section_header(b);
    if (!header_a || !header_b || header_a->sh_type != header_b->sh_type)
        return false;
    const auto symbols_a = symbols_of(a);
    const auto symbols_b = symbols_a ? symbols_of(b) : std::nullopt;
    return symbols_a && symbols_b && !symbols_a->empty() && *symbols_a == *symbols_b;
}

bool ruk_elf_section_already_linked(ruk_section* section, ruk_link_info& link)
{
    if (section->output_section == ruk_absolute_section() || !section->has(ruk_section::LINK_ONCE))
        return false;
    const ruk_elf_section_data* data = data_of(section);
    if (data && data->sec_group)
        return false; // a member goes with its group

    std::string_view key = section->name;
    const ruk_section* member = is_group(section) ? first_member(section) : nullptr;
    const ruk_elf_section_data* member_data = member ? data_of(member) : nullptr;
    if (member_data && member_data->group) {
        key = member_data->group;
    } else if (key.starts_with(linkonce_prefix)) {
        const size_t dot = key.find('.', linkonce_prefix.size());
        if (dot != key.npos)
            key = key.substr(dot + 1);
    }

    ruk_section_already_linked_entry* entry = ruk_section_already_linked_table_lookup(key);
    for (ruk_section_already_linked* node = entry->list; node; node = node->next) {
        ruk_section* recorded = node->section;
        const bool matches = (is_group(section) && is_group(recorded)) ||
                             (!is_group(section) && !is_group(recorded) &&
                              std::strcmp(section->name, recorded->name) == 0) ||
                             is_plugin(recorded);
        if (!matches)
            continue;
        if (!ruk_handle_already_linked(section, node, link))
            return false;
        if (is_group(section)) {
            ruk_section* first = first_member(section);
            for (ruk_section* each = first; each;) {
                discard(each, recorded);
                const ruk_elf_section_data* each_data = data_of(each);
                each = each_data ? each_data->next_in_group : nullptr;
                if (each == first || each == section)
                    break;
            }
        }
        return true;
    }

    if (is_group(section)) {
        ruk_section* only = first_member(section);
        if (is_only_member(only)) {
            for (ruk_section_already_linked* node = entry->list; node; node = node->next) {
                if (!is_group(node->section) && ruk_elf_match_symbols_in_sections(node->section, only)) {
                    discard(only, node->section);
                    section->output_section = ruk_absolute_section();
                    break;
                }
            }
        }
    } else {
        for (ruk_section_already_linked* node = entry->list; node; node = node->next) {
            ruk_section* only = is_group(node->section) ? first_member(node->section) : nullptr;
            if (only && is_only_member(only) && ruk_elf_match_symbols_in_sections(only, section)) {
                discard(section, only);
                break;
            }
        }
        if (std::string_view(section->name).starts_with(".gnu.linkonce.r.")) {
            for (ruk_section_already_linked* node = entry->list; node; node = node->next) {
                if (!is_group(node->section) &&
                    std::string_view(node->section->name).starts_with(".gnu.linkonce.t.")) {
                    if (node->section->owner != section->owner)
                        section->output_section = ruk_absolute_section();
                    break;
                }
            }
        }
    }
    if (!ruk_section_already_linked_table_insert(entry, section))
        link.link_callbacks->report_message(string_printf("already_linked_table: %s\n", ruk_error_message()), true);
    return section->output_section == ruk_absolute_section();
}

bool ruk_elf_discard_info(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (link.traditional_format || !table)
        return false;
    bool changed = false;
    ruk_elf_begin_eh_frame_parsing(link);
    for (ruk_file* input = link.input_files; input; input = input->link_next) {
        if (input->flavour() != ruk_flavour::elf || input->format != ruk_format::object ||
            (input->flags & FILE_DYNAMIC))
            continue;
        ruk_section* eh_frame = nullptr;
        if (!link.relocatable_output)
            for (ruk_section* each = ruk_get_section_by_name(input, ".eh_frame"); each && !eh_frame;
                 each = ruk_get_next_section_by_name(each))
                if (each->size != 0 && each->output_section != ruk_absolute_section())
                    eh_frame = each;
        ruk_section* stab = ruk_get_section_by_name(input, ".stab");
        if (stab && (stab->size == 0 || stab->output_section == ruk_absolute_section() ||
                     stab->sec_info_type != ruk_section_info_type::stabs))
            stab = nullptr;
        auto* discard_info = elf_link_hooks(input).discard_info;
        if (!eh_frame && !stab && !discard_info)
            continue;

        ruk_elf_reloc_cookie cookie;
        if (!ruk_elf_init_reloc_cookie(cookie, link, input))
            return false;
        if (stab && stab->reloc_count > 0 && ruk_elf_init_reloc_cookie_rels(cookie, link, stab)) {
            changed |= ruk_discard_section_stabs(input, stab, table->of(stab).stabs,
                                                 [&](ruk_vma offset) {
                                                     return ruk_elf_reloc_symbol_deleted_p(offset, cookie);
                                                 });
        }
        for (ruk_section* each = eh_frame; each; each = ruk_get_next_section_by_name(each)) {
            if (!ruk_elf_init_reloc_cookie_rels(cookie, link, each))
                continue;
            ruk_elf_parse_eh_frame(input, link, each, cookie);
            changed |= ruk_elf_discard_section_eh_frame(input, link, each, cookie);
        }
        if (discard_info && discard_info(input, cookie, link))
            changed = true;
    }
    ruk_elf_end_eh_frame_parsing(link);
    if (!link.relocatable_output && table->eh_frame_data.hdr_section)
        changed |= ruk_elf_discard_section_eh_frame_hdr(output, link);
    return changed;
}

ruk_section* ruk_elf_check_kept_section(ruk_section* section, ruk_link_info&)
{
    ruk_section* kept = section->kept_section;
    if (kept && is_group(kept)) {
        // The member of the kept group that stands for this section is the one with the same symbols.
        ruk_section* found = nullptr;
        ruk_section* first = first_member(kept);
        for (ruk_section* member = first; member && !found;) {
            if (ruk_elf_match_symbols_in_sections(member, section))
                found = member;
            const ruk_elf_section_data* data = data_of(member);
            member = data ? data->next_in_group : nullptr;
            if (member == first)
                break;
        }
        kept = found;
    }
    if (kept) {
        const uint32_t ours = section->rawsize ? section->rawsize : section->size;
        const uint32_t theirs = kept->rawsize ? kept->rawsize : kept->size;
        if (ours != theirs)
            kept = nullptr;
    }
    section->kept_section = kept;
    return kept;
}

bool ruk_elf_match_sections_by_type(const ruk_file* file_a, const ruk_section* a, const ruk_file* file_b,
                                    const ruk_section* b)
{
    if (!a || !b || file_a->flavour() != ruk_flavour::elf || file_b->flavour() != ruk_flavour::elf)
        return true;
    const ruk_elf_section_header* header_a = ruk_get_elf_section_header(a);
    const ruk_elf_section_header* header_b = ruk_get_elf_section_header(b);
    return !header_a || !header_b || header_a->sh_type == header_b->sh_type;
}

} // namespace kiv
