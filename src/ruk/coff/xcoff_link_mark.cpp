// Marking what an XCOFF output needs, from its roots along every relocation. Marking an undefined symbol is also
// where the linker defines it itself: a function descriptor in ".ds" when the code is there, glue code in ".gl"
// with a TOC entry in ".tc" when called code is to come from a shared object; anything else becomes an import. The
// same walk counts the relocations that the ".loader" section must repeat.
#include "ruk/coff/xcoff_link.h"

#include "ruk/report.h"

namespace kiv {

namespace {

bool is_marked(const ruk_section* section)
{
    return section == ruk_absolute_section() || section->gc_mark;
}

// Gives undefined data the function code of the same name behind a '.', when that is defined.
void xcoff_pair_descriptor_with_code(ruk_link_info& link, xcoff_link_entry* entry)
{
    if ((entry->flags & XLF_DESCRIPTOR) || entry->string.starts_with('.'))
        return;
    const std::string code_name = "." + std::string(entry->string);
    xcoff_link_entry* code = xcoff_entry(ruk_link_hash_lookup(*link.link_hash, code_name, ruk_hash_mode::find, true));
    if (code && code->mapping_class == XMC_PR && code->is_defined()) {
        entry->descriptor = code;
        code->descriptor = entry;
        entry->flags |= XLF_DESCRIPTOR;
    }
}

// Defines the entry at the end of one of the linker's own sections, which grows by SIZE.
void define_in(xcoff_link_entry* entry, ruk_section* section, uint8_t mapping_class, uint32_t size)
{
    entry->type = ruk_link_hash_type::defined;
    entry->section = section;
    entry->value = section->size;
    entry->mapping_class = mapping_class;
    entry->flags |= XLF_DEFINED;
    section->size += size;
}

// Gives an undefined symbol the definition the linker can make, or makes it an import.
bool define_undefined(ruk_link_info& link, xcoff_link_entry* entry)
{
    xcoff_link_table& table = *xcoff_link_table_of(link);
    xcoff_pair_descriptor_with_code(link, entry);
    if ((entry->flags & XLF_DESCRIPTOR) && entry->descriptor && entry->descriptor->is_defined()) {
        define_in(entry, table.descriptor_section, XMC_DS, xcoff_function_descriptor_size);
        // The code word and the TOC word are relocated.
        table.loader_reloc_count += 2;
        table.descriptor_section->reloc_count += 2;
        return xcoff_keep_symbol(link, entry->descriptor) && xcoff_keep_section(link, table.toc_section);
    }
    if (link.link_static) {
        entry->flags |= XLF_WAS_UNDEFINED;
        return true;
    }
    if (entry->flags & XLF_CALLED) {
        xcoff_link_entry* descriptor = entry->descriptor;
        RUK_ASSERT(descriptor && descriptor->is_undefined() && !(descriptor->flags & XLF_DEFINED));
        if (!descriptor)
            return true;
        if (!xcoff_keep_symbol(link, descriptor))
            return false;
        if (descriptor->flags & XLF_WAS_UNDEFINED)
            entry->flags |= XLF_WAS_UNDEFINED;
        define_in(entry, table.linkage_section, XMC_GL, xcoff_glue_code_size);
        if (!descriptor->toc_section) {
            ruk_section* tc = table.toc_section;
            descriptor->toc_section = tc;
            descriptor->toc_offset = static_cast<int32_t>(tc->size);
            tc->size += xcoff_toc_entry_size;
            if (!xcoff_keep_section(link, tc))
                return false;
            ++table.loader_reloc_count;
            ++tc->reloc_count;
            descriptor->output_index = -2; // a relocation the linker makes names it
            descriptor->flags |= XLF_OWN_TOC_ENTRY | XLF_LOADER_RELOC;
        }
        return true;
    }
    if (entry->flags & XLF_DEFINED_SHARED)
        return true;
    entry->flags |= XLF_WAS_UNDEFINED | XLF_IMPORTED;
    if (table.runtime_linking)
        return xcoff_set_import_file(link, entry, "", "..", "");
    return xcoff_set_import_file(link, entry, {}, {}, {});
}

} // namespace

bool xcoff_reloc_needs_loader_entry(const xcoff_link_table& table, const coff_internal_reloc& reloc,
                                    const xcoff_link_entry* entry)
{
    if (!table.loader_section || xcoff_is_toc_relative(reloc.type))
        return false;
    if (reloc.type == R_POS || reloc.type == R_NEG || reloc.type == R_RL || reloc.type == R_RLA)
        return !(entry && entry->is_defined() && entry->section == ruk_absolute_section());
    return entry && !entry->is_defined() && entry->type != ruk_link_hash_type::common && !(entry->flags & XLF_CALLED);
}

bool xcoff_keep_section(ruk_link_info& link, ruk_section* section)
{
    // Marks are set before following relocations, so a loop between csects ends; the work list bounds the depth.
    std::vector<ruk_section*> pending;
    auto mark = [&](ruk_section* each) {
        if (!each || is_marked(each))
            return;
        each->gc_mark = true;
        pending.push_back(each);
    };
    mark(section);
    xcoff_link_table& table = *xcoff_link_table_of(link);
    while (!pending.empty()) {
        ruk_section* csect = pending.back();
        pending.pop_back();
        ruk_file* owner = csect->owner;
        const xcoff_csect_data* record = xcoff_csect_of(csect);
        if (!owner || owner->target != link.output_file->target || !record)
            continue;
        xcoff_private_data& data = *xcoff_data(owner);
        for (uint32_t index = record->first_symbol; index <= record->last_symbol && index < data.csects.size();
             ++index) {
            xcoff_link_entry* entry = data.link_entries[index];
            if (data.csects[index] == csect && entry && !(entry->flags & XLF_MARKED) && !xcoff_keep_symbol(link, entry))
                return false;
        }
        if (!(csect->flags & ruk_section::RELOC) || csect->reloc_count == 0)
            continue;
        // Kept with the csect only when the link keeps its inputs' memory.
        const auto relocs = xcoff_read_csect_relocs(owner, csect, link.keep_input_memory);
        if (!relocs)
            return false;
        for (const coff_internal_reloc& reloc : *relocs) {
            if (reloc.symbol_index >= data.csects.size())
                continue;
            xcoff_link_entry* entry = data.link_entries[reloc.symbol_index];
            if (entry) {
                if (!(entry->flags & XLF_MARKED) && !xcoff_keep_symbol(link, entry))
                    return false;
            } else {
                mark(data.csects[reloc.symbol_index]);
            }
            if (xcoff_reloc_needs_loader_entry(table, reloc, entry)) {
                ++table.loader_reloc_count;
                if (entry)
                    entry->flags |= XLF_LOADER_RELOC;
            }
        }
    }
    return true;
}

bool xcoff_keep_symbol(ruk_link_info& link, xcoff_link_entry* entry)
{
    if (entry->flags & XLF_MARKED)
        return true;
    entry->flags |= XLF_MARKED;
    if (!link.relocatable_output && !(entry->flags & (XLF_IMPORTED | XLF_DEFINED)) && entry->is_undefined() &&
        !define_undefined(link, entry))
        return false;
    if (entry->is_defined() && entry->section && !is_marked(entry->section) &&
        !xcoff_keep_section(link, entry->section))
        return false;
    if (entry->toc_section && !is_marked(entry->toc_section) && !xcoff_keep_section(link, entry->toc_section))
        return false;
    return true;
}

bool xcoff_keep_symbol_named(ruk_link_info& link, std::string_view name, uint32_t flags)
{
    xcoff_link_entry* entry = xcoff_entry(ruk_link_hash_lookup(*link.link_hash, name, ruk_hash_mode::find, true));
    if (!entry)
        return true;
    entry->flags |= flags;
    return !entry->is_defined() || !entry->section || xcoff_keep_section(link, entry->section);
}

bool xcoff_keep_auto_exports(xcoff_link_entry* entry, xcoff_loader_builder& builder)
{
    if (xcoff_auto_export_p(*builder.link, entry, builder.auto_export) && !xcoff_keep_symbol(*builder.link, entry))
        builder.failed = true;
    return true;
}

bool xcoff_section_is_marked(const ruk_section* section)
{
    return is_marked(section);
}

void xcoff_discard_unkept_sections(ruk_link_info& link)
{
    xcoff_link_table& table = *xcoff_link_table_of(link);
    for (ruk_file* input = link.input_files; input; input = input->link_next) {
        for (ruk_section* section : input->sections) {
            if (is_marked(section))
                continue;
            if (input->target != link.output_file->target || section == table.debug_section ||
                section == table.loader_section || section == table.linkage_section ||
                section == table.descriptor_section || (section->flags & ruk_section::DEBUGGING) ||
                std::string_view(section->name) == ".debug") {
                section->gc_mark = true;
                continue;
            }
            section->size = 0;
            section->reloc_count = 0;
        }
    }
}

// Marks everything, which also counts the loader relocations, when nothing is collected.
bool xcoff_mark_everything(ruk_link_info& link)
{
    xcoff_link_table& table = *xcoff_link_table_of(link);
    for (ruk_file* input = link.input_files; input; input = input->link_next)
        for (ruk_section* section : input->sections)
            if (section != table.toc_section && !is_marked(section) && !xcoff_keep_section(link, section))
                return false;
    return true;
}

} // namespace kiv
