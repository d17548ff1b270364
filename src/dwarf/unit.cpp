// Facts about a unit that can be had without loading it.
#include "dwarf/unit.h"

#include "dwarf/per_objfile.h"
#include "dwarf/unit_reader.h"
#include "symtab/objfile.h"

namespace kiv {

objfile* dwarf_loaded_unit::file() const
{
    return dwarf.file;
}

const std::string& dwarf_loaded_unit::module() const
{
    return dwarf.module();
}

const comp_unit_head& per_cu_header_of(dwarf2_per_cu& unit)
{
    if (!unit.header)
        init_cutu_and_read_dies(unit, unit_retention::discard, [](die_reader_state&, die_record*, bool) {});
    return *unit.header;
}

objfile* per_cu_objfile(const dwarf2_per_cu& unit)
{
    objfile* file = unit.owner->file;
    return file->separate_debug_objfile_backlink ? file->separate_debug_objfile_backlink : file;
}

core_addr per_cu_text_offset(const dwarf2_per_cu& unit)
{
    return unit.owner->text_offset();
}

} // namespace kiv
