// Where a symbol file's sections are loaded: from a list of names and addresses to an offset for each section.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct objfile;
struct ruk_file;
struct section_table_entry;

struct section_address {
    core_addr addr = 0; // 0 when none was given
    std::string name;
    int sect_index = -1; // in the open file; -1 when it has no such section
};

using section_addr_info = std::vector<section_address>;

// The sections that occupy memory, at the addresses that the source gives them.
section_addr_info build_section_addr_info_from_ruk(ruk_file* file);
section_addr_info build_section_addr_info_from_section_table(std::span<const section_table_entry> table);
section_addr_info build_section_addr_info_from_objfile(const objfile* file);

// Turns the addresses into offsets from where the file has its sections.
void addr_info_make_relative(section_addr_info& addresses, ruk_file* file);
std::vector<core_addr> relative_addr_info_to_section_offsets(const section_addr_info& offsets,
                                                             std::size_t section_count);

void default_symfile_offsets(objfile* file, const section_addr_info& offsets);
void init_objfile_sect_indices(objfile* file);
// -1 when there is no such section.
int get_section_index(const objfile* file, std::string_view name);

struct file_segment_table {
    struct segment {
        core_addr base = 0;
        core_addr size = 0;
    };

    std::vector<segment> segments;
    std::vector<int> segment_info; // for each section of the file, 1 + the index of its segment, or 0
};

std::optional<file_segment_table> default_symfile_segments(ruk_file* file);
std::optional<file_segment_table> get_file_segment_table(ruk_file* file);

// Sets the offsets of the sections that lie in segments. The last base also serves any further segments.
void symfile_map_offsets_to_segments(const file_segment_table& table, std::span<core_addr> offsets,
                                     std::span<const core_addr> bases);

} // namespace kiv
