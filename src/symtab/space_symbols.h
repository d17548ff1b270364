// What the symbol tables keep for each program space. Other modules go through symtab/objfile.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

struct objfile;
struct objfile_section;
struct program_space;

struct space_symbols {
    space_symbols();
    ~space_symbols();

    std::vector<std::unique_ptr<objfile>> owned;
    std::vector<objfile*> search_order;
    objfile* main_file = nullptr;

    std::vector<objfile_section*> section_map; // by address, without overlaps
    bool section_map_stale = false;
    bool section_map_omits_overlays = false;

    std::int64_t file_bytes_at_release = 0; // resident in the whole process when the mapped pages were last given back
};

space_symbols& symbols_of_space(program_space* pspace);

} // namespace kiv
