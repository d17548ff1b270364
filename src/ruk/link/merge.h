// Sections of constants or strings that a link shares among its inputs: one copy of each, and no copy of a string that
// ends a longer one.
#pragma once

#include "ruk/types.h"
#include "utility/function_ref.h"

#include <memory>
#include <vector>

namespace kiv {

struct ruk_merge_group;
struct ruk_merge_section_info;

// The groups of one link: sections that agree in kind, entity size, alignment and output section.
class ruk_merge_info {
public:
    ruk_merge_info();
    ~ruk_merge_info();
    std::vector<std::unique_ptr<ruk_merge_group>> groups; // the newest first
};

// Registers SECTION. MEMBER stays null when the section is not to be merged, then or after a failure.
bool ruk_add_merge_section(ruk_file* file, ruk_merge_info& info, ruk_section* section,
                           ruk_merge_section_info*& member);
// Once every section has been added. REMOVE learns of the excluded sections.
bool ruk_merge_sections(ruk_file* output, ruk_link_info& link, ruk_merge_info& info,
                        function_ref<void(ruk_file*, ruk_section*)> remove);
bool ruk_write_merged_section(ruk_file* output, ruk_section* section, const ruk_merge_section_info* member);
// Where OFFSET of SECTION went. SECTION becomes the one whose share holds the copy that was kept.
ruk_vma ruk_merged_section_offset(ruk_file* output, ruk_section*& section, const ruk_merge_section_info* member,
                                  ruk_vma offset);

} // namespace kiv
