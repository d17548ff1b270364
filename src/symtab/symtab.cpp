// Making symtabs.
#include "symtab/symtab.h"

#include "common/number_format.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"
#include "symtab/unread_unit.h"
#include "ui/output.h"

#include <utility>

namespace kiv {

// Makes symtabs and links them into their object file. allocate_symtab puts a new one at the head
// of the full list, and make_symtab_primary adds it to a second list of primary ones, so both run
// from the latest addition back.
bool symtab_create_tracing = false;

void blockvector_ref::read_whole_unit(unread_unit* unit)
{
    unit->read_whole();
}

void trace_symtab_creation(std::string_view kind, const void* record, std::string_view filename, const objfile* file,
                           std::string& last_objfile)
{
    if (!symtab_create_tracing)
        return;
    // The exchange stores the new name and yields the old one, so a run of records from one object
    // file gets a single heading.
    if (std::exchange(last_objfile, file->name) != file->name)
        log_printf("Creating one or more %ss for objfile %s ...\n", kind, file->name);
    log_printf("Created %s %s for module %s.\n", kind, host_address_string(record), filename);
}

symtab* allocate_symtab(std::string_view filename, objfile* file)
{
    symtab* table = &file->symtab_storage.emplace_back();
    table->objfile = file;
    table->filename = file->filename_cache.intern_string(filename);
    table->language = deduce_language_from_filename(filename);
    table->next = std::exchange(file->symtabs, table);

    static std::string last_traced;
    trace_symtab_creation("symtab", table, filename, file, last_traced);
    return table;
}

bool is_default_source_candidate(std::string_view filename)
{
    return filename.size() <= 2 || (!filename.ends_with(".h") && filename != "<<C++-namespaces>>");
}

void make_symtab_primary(symtab* table)
{
    table->primary = true;
    // A second call for the symtab that heads this list would link it to itself.
    table->next_primary = std::exchange(table->objfile->primary_symtabs, table);
    // Uses as_read because get would read the whole unit; an unread one has no global block yet to
    // point back here.
    if (!table->blockvector.unread())
        set_block_symtab(table->blockvector.as_read()->global_block(), table);
}

} // namespace kiv
