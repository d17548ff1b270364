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

namespace kiv {

namespace {

enum : uint32_t { PF_X = 1, PF_W = 2, PF_R = 4 };

void set_stack_permissions(ruk_file* output, ruk_link_info& link)
{
    const ruk_elf_backend& backend = elf_backend(output);
    bool noted = false;
    bool executable = false;
    for (ruk_file* input = link.input_files; input; input = input->link_next) {
        if (input->format != ruk_format::object || (input->flags & (FILE_DYNAMIC | FILE_EXEC_P | FILE_PLUGIN)))
            continue;
        if (const ruk_section* note = ruk_get_section_by_name(input, ".note.GNU-stack")) {
            noted = true;
            executable |= note->has(ruk_section::CODE);
        } else if (backend.flags.default_execstack) {
            executable = true;
        }
    }
    if (noted)
        elf_data(output).stack_flags = PF_R | PF_W | (executable ? uint32_t{PF_X} : 0u);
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

bool ruk_elf_size_dynamic_sections(ruk_file* output, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return true;
    set_stack_permissions(output, link);
    table->got_init_count = table->got_init_offset;
    table->plt_init_count = table->plt_init_offset;
    if (!table->dynamic_sections_made)
        return ruk_elf_maybe_strip_eh_frame_hdr(link);
    // Shared libraries and dynamic sections are not made by this linker.
    return ruk_fail(ruk_error_type::invalid_operation);
}

} // namespace kiv
