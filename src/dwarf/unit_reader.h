// Opening a unit for reading. Whoever wants anything of a unit's DIEs comes through here.
#pragma once

#include "common/errors.h"
#include "dwarf/die_reader.h"
#include "utility/function_ref.h"

namespace kiv {

// The reader stands just after the top DIE. It is not called for a unit without DIEs.
using unit_reader_callback = function_ref<void(die_reader_state& reader, die_record* top, bool has_children)>;

// What becomes of a unit that had to be loaded for the call. One that was loaded already stays so.
enum class unit_retention { discard, keep };

// Follows a skeleton into its split file. A skeleton whose split unit cannot be had raises an error of the code
// `not_found`, which ends the reading of that unit alone.
void init_cutu_and_read_dies(dwarf2_per_cu& unit, unit_retention retention, unit_reader_callback read);

// Reads the unit as it stands in its section, leaving any loaded form of it alone. `split_file` is the file that the
// section belongs to, or null for the object file.
void init_cutu_and_read_dies_no_follow(dwarf2_per_cu& unit, dwo_file* split_file, unit_reader_callback read);

// The unit with its whole tree of DIEs, which is read and cached if need be; null if it has none.
dwarf_loaded_unit* load_cu(dwarf2_per_cu& unit, language_number pretend_language = language_number::minimal);

// Sets the producer too.
void set_unit_language(dwarf_loaded_unit& unit, const die_record* top, language_number pretend_language);
void find_unit_base_address(dwarf_loaded_unit& unit, const die_record* top);

} // namespace kiv
