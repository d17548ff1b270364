// Making, finding and changing sections.
#include "ruk/section.h"

#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/target.h"

#include <array>

namespace kiv {

namespace {

// Makes sections, finds them by name or predicate, and changes their fields. Four standard
// sections live in a static array shared by the whole program, and each record points into itself,
// so it must stay where it was built. Other sections belong to one file's list, which owns the
// records and indexes their names. Creation runs through ruk_make_section_anyway_with_flags, where
// the format's hook may still refuse before the section joins the list. Once a file's output has
// begun, making or resizing a section fails.
struct standard_section {
    standard_section(int id, const char* name, uint32_t flags)
    {
        section.id = id;
        section.name = name;
        section.flags = flags;
        section.gc_mark = true;
        section.output_section = &section;
        section.symbol = &symbol;
        symbol = {.name = name, .flags = SYM_SECTION_SYM, .section = &section};
    }

    ruk_section section;
    ruk_symbol symbol;
};

// The accessors below pick by position, so the order is fixed: ruk_absolute_section takes element
// 2.
standard_section standard_sections[] = {
    {0, "*COM*", ruk_section::IS_COMMON}, {1, "*UND*", 0}, {2, "*ABS*", 0}, {3, "*IND*", 0}};

// Shared by the sections of different files, and starts above the standard ids 0 to 3.
int next_section_id = 16;

ruk_section* standard_section_named(std::string_view name)
{
    for (standard_section& standard : standard_sections)
        if (name == standard.section.name)
            return &standard.section;
    return nullptr;
}

} // namespace

ruk_section* ruk_common_section()
{
    return &standard_sections[0].section;
}

ruk_section* ruk_undefined_section()
{
    return &standard_sections[1].section;
}

ruk_section* ruk_absolute_section()
{
    return &standard_sections[2].section;
}

ruk_section* ruk_indirect_section()
{
    return &standard_sections[3].section;
}

ruk_section* ruk_make_section_anyway_with_flags(ruk_file* file, std::string_view name, uint32_t flags)
{
    if (file->output_has_begun)
        return ruk_fail_null(ruk_error_type::invalid_operation);
    auto section = std::make_unique<ruk_section>();
    section->name = ruk_copy_string(file, name);
    section->flags = flags;
    section->id = next_section_id;
    // The count before the append is the place that the section will take: with three in the list,
    // the new one gets 3.
    section->index = static_cast<int>(file->section_count());
    section->owner = file;
    // The hook sees id and index already set. If it refuses, the record is freed, the list is
    // unchanged and the next section made gets the same id.
    if (!file->target->new_section_hook(file, section.get()))
        return nullptr;
    ++next_section_id;
    return file->sections.append(std::move(section));
}

ruk_section* ruk_make_section_anyway(ruk_file* file, std::string_view name)
{
    return ruk_make_section_anyway_with_flags(file, name, 0);
}

ruk_section* ruk_make_section_with_flags(ruk_file* file, std::string_view name, uint32_t flags)
{
    // Tested before the name, so that a late call for a taken name still sets an error code.
    if (file->output_has_begun)
        return ruk_fail_null(ruk_error_type::invalid_operation);
    if (standard_section_named(name) || file->sections.find(name))
        return nullptr;
    return ruk_make_section_anyway_with_flags(file, name, flags);
}

ruk_section* ruk_make_section(ruk_file* file, std::string_view name)
{
    return ruk_make_section_with_flags(file, name, 0);
}

// The format hears of a standard section as of any other, and may refuse it. But the standard sections outlive
// every file, so what its hook makes goes onto a stand-in that is dropped: a symbol from the file's pool left on the
// shared record would outlive the file.
ruk_section* ruk_make_section_old_way(ruk_file* file, std::string_view name)
{
    if (file->output_has_begun)
        return ruk_fail_null(ruk_error_type::invalid_operation);
    if (ruk_section* standard = standard_section_named(name)) {
        ruk_section stand_in;
        stand_in.name = standard->name;
        stand_in.id = standard->id;
        stand_in.flags = standard->flags;
        stand_in.gc_mark = true;
        stand_in.output_section = standard;
        stand_in.owner = file;
        return file->target->new_section_hook(file, &stand_in) ? standard : nullptr;
    }
    ruk_section* existing = file->sections.find(name);
    return existing ? existing : ruk_make_section_anyway(file, name);
}

bool ruk_generic_new_section_hook(ruk_file* file, ruk_section* section)
{
    // The symbol shares the section's name pointer instead of holding a copy.
    section->symbol = ruk_make_empty_symbol(file);
    section->symbol->name = section->name;
    section->symbol->section = section;
    section->symbol->flags = SYM_SECTION_SYM;
    return true;
}

bool ruk_set_section_flags(ruk_file*, ruk_section* section, uint32_t flags)
{
    // Replaces the old flags; to add one, pass it together with section->flags.
    section->flags = flags;
    return true;
}

ruk_section* ruk_get_section_by_name(const ruk_file* file, std::string_view name)
{
    return file->sections.find(name);
}

ruk_section* ruk_get_next_section_by_name(const ruk_section* section)
{
    return section->next_same_name;
}

ruk_section* ruk_get_section_by_name_if(const ruk_file* file, std::string_view name, ruk_section_predicate accept)
{
    ruk_section* section = file->sections.find(name);
    while (section && !accept(section))
        section = section->next_same_name;
    return section;
}

ruk_section* ruk_get_linker_section(const ruk_file* file, std::string_view name)
{
    return ruk_get_section_by_name_if(
        file, name, [](const ruk_section* section) { return section->has(ruk_section::LINKER_CREATED); });
}

ruk_section* ruk_sections_find_if(const ruk_file* file, ruk_section_predicate accept)
{
    for (ruk_section* section : file->sections)
        if (accept(section))
            return section;
    return nullptr;
}

// A section that the function takes out of the list would throw the walk out of step with the list.
void ruk_map_over_sections(ruk_file* file, function_ref<void(ruk_file*, ruk_section*)> function)
{
    // The count is read anew on each turn, which brings in sections added meanwhile. The check
    // after the call catches a lost place: if the function removes the last of three sections at
    // calls == 2, the count is 2 and the program ends.
    for (uint32_t calls = 0; calls < file->section_count(); ++calls) {
        ruk_section* section = file->sections[calls];
        function(file, section);
        if (calls >= file->section_count() || file->sections[calls] != section)
            RUK_ABORT();
    }
}

bool ruk_is_in_group(const ruk_section* section)
{
    // The standard sections have no owner, and so no format to ask.
    return section->owner && section->owner->target->link.is_group_section(section);
}

std::string ruk_get_unique_section_name(const ruk_file* file, std::string_view stem, int* counter)
{
    int number = counter ? *counter : 1;
    std::string name;
    // With ".text.1" and ".text.2" taken, the stem ".text" gives ".text.3" and leaves the counter
    // at 4. The name is not reserved: until a section is made with it, a call that starts from the
    // same number gives it again.
    do
        name = string_printf("%s.%d", stem, number++);
    while (file->sections.find(name));
    if (counter)
        *counter = number;
    return name;
}

void ruk_set_section_vma(ruk_section* section, ruk_vma address)
{
    // A load address that differs from vma must be set after this call.
    section->vma = section->lma = address;
    section->user_set_vma = true;
}

bool ruk_set_section_size(ruk_file* file, ruk_section* section, uint32_t size)
{
    if (file->output_has_begun)
        return ruk_fail(ruk_error_type::invalid_operation);
    section->size = size;
    return true;
}

void ruk_rename_section(ruk_file* file, ruk_section* section, std::string_view name)
{
    file->sections.rename(section, ruk_copy_string(file, name));
}

void ruk_set_reloc(ruk_section* section, std::vector<ruk_reloc_entry*> relocations)
{
    // Counted before the move, which empties the vector.
    section->reloc_count = static_cast<uint32_t>(relocations.size());
    section->orelocation = std::move(relocations);
}

void ruk_section_list_clear(ruk_file* file)
{
    // Replacing the list frees its section records, so pointers to them dangle;
    // ruk_section_list_remove keeps the record.
    file->sections = {};
}

void ruk_section_list_remove(ruk_file* file, ruk_section* section)
{
    file->sections.remove(section);
    section->removed = true;
}

} // namespace kiv
