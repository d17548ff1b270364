// Sizing before the final link: mergeable sections, the stack's permissions and, for a link without dynamic
// sections, whether ".eh_frame_hdr" is kept.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/output.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/elf/strtab.h"
#include "ruk/link/version.h"
#include "ruk/target.h"

namespace kiv {

namespace {

enum : uint32_t { PF_X = 1, PF_W = 2, PF_R = 4 };

void set_stack_permissions(ruk_file* output, ruk_link_info& link)
{
    if (link.execstack || link.noexecstack) {
        elf_data(output).stack_flags = PF_R | PF_W | (link.execstack ? uint32_t{PF_X} : 0u);
        return;
    }
    const ruk_elf_backend& backend = elf_backend(output);
    ruk_section* remembered = nullptr;
    bool noted = false;
    bool executable = false;
    for (ruk_file* input = link.input_files; input; input = input->link_next) {
        if (input->format != ruk_format::object || (input->flags & (FILE_DYNAMIC | FILE_EXEC_P | FILE_PLUGIN)))
            continue;
        if (ruk_section* note = ruk_get_section_by_name(input, ".note.GNU-stack")) {
            noted = true;
            remembered = note;
            executable |= note->has(ruk_section::CODE);
        } else if (backend.flags.default_execstack) {
            executable = true;
        }
    }
    if (noted)
        elf_data(output).stack_flags = PF_R | PF_W | (executable ? uint32_t{PF_X} : 0u);
    if (noted && executable && link.relocatable_output && remembered && remembered->output_section &&
        remembered->output_section != ruk_absolute_section())
        remembered->output_section->flags |= ruk_section::CODE;
}

} // namespace

void ruk_elf_merge_sections_remove_hook(ruk_file*, ruk_section* section)
{
    RUK_ASSERT(section->sec_info_type == ruk_section_info_type::merged);
    section->sec_info_type = ruk_section_info_type::none;
}

bool ruk_elf_merge_sections(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return true;
    bool any = false;
    for (ruk_file* input = link.input_files; input; input = input->link_next) {
        if (input->format != ruk_format::object || input->flavour() != ruk_flavour::elf ||
            (input->flags & FILE_DYNAMIC))
            continue;
        for (ruk_section* section : input->sections) {
            if (!section->has(ruk_section::MERGE) || section->output_section == ruk_absolute_section())
                continue;
            ruk_elf_link_section_data& data = table->of(section);
            if (!ruk_add_merge_section(input, table->merge_data, section, data.merge))
                return false;
            if (data.merge) {
                section->sec_info_type = ruk_section_info_type::merged;
                any = true;
            }
        }
    }
    if (any)
        ruk_merge_sections(output, link, table->merge_data, ruk_elf_merge_sections_remove_hook);
    return true;
}

namespace {

// The tags whose number is known once symbols are added; their values come with the final link.
class dynamic_sizing {
public:
    dynamic_sizing(ruk_file* output, const ruk_elf_dynamic_names& names, ruk_link_info& link,
                   ruk_elf_link_hash_table& table)
        : output(output), names(names), link(link), table(table), strings(*table.dynamic_strings)
    {
    }

    bool name_tags();
    bool version_symbols();
    bool function_and_array_tags();
    bool table_tags();
    bool flags_tags();

    int64_t soname_index = -1;

private:
    bool add_string_tag(uint32_t tag, const char* text, size_t* index = nullptr);
    bool has_input(const char* name) const;

    ruk_file* output;
    const ruk_elf_dynamic_names& names;
    ruk_link_info& link;
    ruk_elf_link_hash_table& table;
    ruk_elf_strtab& strings;
};

bool dynamic_sizing::add_string_tag(uint32_t tag, const char* text, size_t* index)
{
    const size_t at = strings.add(text, true);
    if (at == ruk_elf_strtab::failed)
        return false;
    if (index)
        *index = at;
    return ruk_elf_add_dynamic_entry(link, tag, static_cast<uint32_t>(at));
}

bool dynamic_sizing::name_tags()
{
    if (names.soname) {
        size_t index = 0;
        if (!add_string_tag(DT_SONAME, names.soname, &index))
            return false;
        soname_index = static_cast<int64_t>(index);
    }
    if (link.bind_symbolic) {
        if (!ruk_elf_add_dynamic_entry(link, DT_SYMBOLIC, 0))
            return false;
        link.dynamic_flags |= DF_SYMBOLIC;
    }
    if (names.rpath) {
        size_t index = 0;
        if (!add_string_tag(DT_RPATH, names.rpath, &index))
            return false;
        if (link.new_dtags) {
            strings.addref(index);
            if (!ruk_elf_add_dynamic_entry(link, DT_RUNPATH, static_cast<uint32_t>(index)))
                return false;
        }
    }
    if (names.filter && !add_string_tag(DT_FILTER, names.filter))
        return false;
    for (const char* each : names.auxiliary_filters)
        if (!add_string_tag(DT_AUXILIARY, each))
            return false;
    if (names.audit && !add_string_tag(DT_AUDIT, names.audit))
        return false;
    return !names.depaudit || add_string_tag(DT_DEPAUDIT, names.depaudit);
}

bool dynamic_sizing::version_symbols()
{
    bool ok = true;
    const auto each_entry = [&](auto&& step) {
        ruk_link_hash_traverse(table, [&](ruk_link_hash_entry& base) {
            ok = step(static_cast<ruk_elf_link_hash_entry&>(base));
            return ok;
        });
        return ok;
    };
    if ((link.export_all_dynamic || (link.make_executable && link.dynamic_list_given)) &&
        !each_entry([&](ruk_elf_link_hash_entry& entry) { return ruk_elf_export_symbol(link, entry); }))
        return false;

    // A literal name of the script matches when a regular object defines it in that version.
    const char leading = output->target->symbol_leading_char;
    for (ruk_version_node* node = link.version_script; node; node = node->next)
        for (ruk_version_pattern* pattern = node->globals.first; pattern; pattern = pattern->next) {
            if (!pattern->literal || pattern->symbol_version)
                continue;
            const std::string symbol = (leading ? std::string(1, leading) : std::string()) + pattern->text;
            ruk_elf_link_hash_entry* entry =
                table.lookup_entry(symbol + "@" + node->name, ruk_hash_mode::find, false);
            if (!entry || !entry->is_defined())
                entry = table.lookup_entry(symbol + "@@" + node->name, ruk_hash_mode::find, false);
            if (entry && !entry->shared_def && entry->is_defined())
                pattern->symbol_version = true;
        }

    if (!each_entry([&](ruk_elf_link_hash_entry& entry) { return ruk_elf_link_assign_sym_version(link, entry); }))
        return false;
    if (!link.allow_undefined_version) {
        bool undefined = false;
        for (const ruk_version_node* node = link.version_script; node; node = node->next)
            for (const ruk_version_pattern* pattern = node->globals.first; pattern; pattern = pattern->next)
                if (pattern->literal && !pattern->symbol_version && !pattern->used_by_script) {
                    ruk_error_handler("%s: undefined version: %s", pattern->text, node->name);
                    undefined = true;
                }
        if (undefined)
            return ruk_fail(ruk_error_type::bad_value);
    }
    return each_entry(
        [&](ruk_elf_link_hash_entry& entry) { return ruk_elf_link_adjust_dynamic_symbol(link, entry); });
}

bool dynamic_sizing::has_input(const char* name) const
{
    const ruk_section* section = ruk_get_section_by_name(output, name);
    return section && (section->linker_has_input || section->map_head);
}

bool dynamic_sizing::function_and_array_tags()
{
    for (const auto& [name, tag] : {std::pair{link.init_symbol_name, DT_INIT}, std::pair{link.fini_symbol_name, DT_FINI}}) {
        const ruk_elf_link_hash_entry* entry =
            name ? table.lookup_entry(name, ruk_hash_mode::find, false) : nullptr;
        if (entry && (entry->regular_ref || entry->regular_def) && !ruk_elf_add_dynamic_entry(link, tag, 0))
            return false;
    }
    if (has_input(".preinit_array")) {
        if (!link.make_executable) {
            for (ruk_file* input = link.input_files; input; input = input->link_next) {
                if (input->flavour() != ruk_flavour::elf)
                    continue;
                for (const ruk_section* section : input->sections) {
                    const ruk_elf_section_header* header = ruk_get_elf_section_header(section);
                    if (header && header->sh_type == SHT_PREINIT_ARRAY) {
                        ruk_error_handler("%s: .preinit_array section is not allowed in DSO", ruk_display_name(input));
                        break;
                    }
                }
            }
            return ruk_fail(ruk_error_type::nonrepresentable_section);
        }
        if (!ruk_elf_add_dynamic_entry(link, DT_PREINIT_ARRAY, 0) ||
            !ruk_elf_add_dynamic_entry(link, DT_PREINIT_ARRAYSZ, 0))
            return false;
    }
    if (has_input(".init_array") &&
        (!ruk_elf_add_dynamic_entry(link, DT_INIT_ARRAY, 0) || !ruk_elf_add_dynamic_entry(link, DT_INIT_ARRAYSZ, 0)))
        return false;
    return !has_input(".fini_array") ||
           (ruk_elf_add_dynamic_entry(link, DT_FINI_ARRAY, 0) && ruk_elf_add_dynamic_entry(link, DT_FINI_ARRAYSZ, 0));
}

bool dynamic_sizing::table_tags()
{
    const ruk_section* dynstr = ruk_get_linker_section(table.dynamic_owner, ".dynstr");
    if (!dynstr || dynstr->output_section == ruk_absolute_section())
        return true;
    const uint32_t size = static_cast<uint32_t>(strings.size());
    return (!link.emit_hash_section || ruk_elf_add_dynamic_entry(link, DT_HASH, 0)) &&
           (!link.emit_bloom_hash || ruk_elf_add_dynamic_entry(link, DT_GNU_HASH, 0)) &&
           ruk_elf_add_dynamic_entry(link, DT_STRTAB, 0) && ruk_elf_add_dynamic_entry(link, DT_SYMTAB, 0) &&
           ruk_elf_add_dynamic_entry(link, DT_STRSZ, size) &&
           ruk_elf_add_dynamic_entry(link, DT_SYMENT, ruk_elf_size_info::sym_size);
}

bool dynamic_sizing::flags_tags()
{
    const uint32_t flags = link.dynamic_flags;
    if ((link.new_dtags && flags) || (flags & DF_STATIC_TLS)) {
        if (!ruk_elf_add_dynamic_entry(link, DT_FLAGS, flags))
            return false;
    } else if ((flags & DF_BIND_NOW) && !ruk_elf_add_dynamic_entry(link, DT_BIND_NOW, 0)) {
        return false;
    }
    if (link.dynamic_flags_1) {
        if (link.make_executable)
            link.dynamic_flags_1 &= ~(DF_1_NODELETE | DF_1_INITFIRST | DF_1_NOOPEN);
        if (!ruk_elf_add_dynamic_entry(link, DT_FLAGS_1, link.dynamic_flags_1))
            return false;
    }
    return true;
}

} // namespace

bool ruk_elf_size_group_sections(ruk_link_info& link)
{
    for (ruk_file* input = link.input_files; input; input = input->link_next)
        if (input->flavour() == ruk_flavour::elf)
            ruk_elf_fixup_group_sections(input, ruk_absolute_section());
    return true;
}

bool ruk_elf_size_dynamic_sections(ruk_file* output, ruk_link_info& link)
{
    return ruk_elf_size_dynamic_sections(output, {}, link);
}

bool ruk_elf_size_dynamic_sections(ruk_file* output, const ruk_elf_dynamic_names& names, ruk_link_info& link,
                                   ruk_section** interp)
{
    if (interp)
        *interp = nullptr;
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return true;
    set_stack_permissions(output, link);
    table->got_init_count = table->got_init_offset;
    table->plt_init_count = table->plt_init_offset;
    if (link.relocatable_output && !ruk_elf_size_group_sections(link))
        return false;
    const ruk_elf_link_hooks& hooks = elf_link_hooks(output);
    if (hooks.always_size_sections && !hooks.always_size_sections(output, link))
        return false;
    if (!table->dynamic_owner)
        return ruk_elf_maybe_strip_eh_frame_hdr(link);

    int64_t soname_index = -1;
    if (table->dynamic_sections_made) {
        ruk_section* made = ruk_get_linker_section(table->dynamic_owner, ".interp");
        RUK_ASSERT(made || !link.make_executable);
        if (interp)
            *interp = made;
        dynamic_sizing sizing(output, names, link, *table);
        if (!sizing.name_tags() || !sizing.version_symbols() || !sizing.function_and_array_tags() ||
            !sizing.table_tags())
            return false;
        soname_index = sizing.soname_index;
    }
    if (hooks.size_dynamic_sections && !hooks.size_dynamic_sections(output, link))
        return false;
    if (!ruk_elf_maybe_strip_eh_frame_hdr(link))
        return false;
    if (!table->dynamic_sections_made)
        return true;

    if (!ruk_elf_build_version_definitions(output, link, names.soname, soname_index))
        return false;
    dynamic_sizing sizing(output, names, link, *table);
    if (!sizing.flags_tags() || !ruk_elf_build_version_needs(output, link))
        return false;
    const ruk_elf_file_data& elf = elf_data(output);
    uint32_t sections = 0;
    if ((elf.verdef_count == 0 && elf.verneed_count == 0) ||
        ruk_elf_link_renumber_dynsyms(output, link, sections) == 0)
        if (ruk_section* versym = ruk_get_linker_section(table->dynamic_owner, ".gnu.version"))
            versym->flags |= ruk_section::EXCLUDE;
    return true;
}

} // namespace kiv
