// Split DWARF: the object file holds only a skeleton of each unit, which names the file that has the rest.
#pragma once

#include "dwarf/sections.h"
#include "ruk/types.h"

#include <deque>
#include <unordered_map>

namespace kiv {

struct dwarf2_per_objfile;
struct dwo_file;

struct dwo_unit {
    dwo_file* file = nullptr;
    dwarf2_section_info* section = nullptr;
    dwarf_offset offset = 0;
};

struct dwo_file {
    ruk_file_ptr open_file;
    dwarf2_section_info abbrev, info, line, loc, macinfo, macro, str, str_offsets;
    std::deque<dwarf2_section_info> types;
    std::unordered_map<std::uint64_t, dwo_unit> comp_units; // by DW_AT_GNU_dwo_id
    std::unordered_map<std::uint64_t, dwo_unit> type_units; // by signature
};

// Opens the file when it is first asked for. Null when it cannot be found, which is not remembered. The directory of
// the compilation may be null.
dwo_file* lookup_dwo_file(dwarf2_per_objfile& dwarf, const std::string& name, const char* comp_dir);

} // namespace kiv
