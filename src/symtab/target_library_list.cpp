// The flavour of shared libraries that needs no knowledge of a dynamic linker: the target sends a document that names
// each library and says where its segments, or its sections, were put.
#include "symtab/shared_library.h"

#include "arch/xml.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "symtab/objfile.h"
#include "symtab/section_offsets.h"
#include "target/section_table.h"
#include "target/target.h"
#include "target/transfer.h"

#include <algorithm>
#include <utility>

namespace kiv {

namespace {

struct target_lm_info final : lm_info {
    // A library has one kind of bases or the other.
    std::vector<core_addr> segment_bases;
    std::vector<core_addr> section_bases; // of its allocated sections
    std::vector<core_addr> offsets;       // by section index
};

target_lm_info& info_of(const so_list& library)
{
    return static_cast<target_lm_info&>(*library.lm_info);
}

// The document

target_lm_info& library_being_read(xml_parsing_context& parser)
{
    return info_of(*parser.user_data<library_list>().back());
}

void start_list(xml_parsing_context& parser, xml_attributes attributes)
{
    if (const kiv_xml_value* version = xml_find_attribute(attributes, "version"); version && version->text != "1.0")
        xml_parser_throw_error(parser, "Library list has unsupported version \"%s\"", version->text);
}

void start_library(xml_parsing_context& parser, xml_attributes attributes)
{
    so_list& library = *parser.user_data<library_list>().emplace_back(std::make_unique<so_list>());
    library.reported_name = library.resolved_name = attributes[0].text.substr(0, max_library_name_length);
    library.lm_info = std::make_unique<target_lm_info>();
}

void end_library(xml_parsing_context& parser, std::string_view)
{
    if (const target_lm_info& info = library_being_read(parser);
        info.segment_bases.empty() && info.section_bases.empty())
        xml_parser_throw_error(parser, "No segment or section bases defined");
}

template <std::vector<core_addr> target_lm_info::*Bases>
void add_base(xml_parsing_context& parser, xml_attributes attributes)
{
    target_lm_info& info = library_being_read(parser);
    (info.*Bases).push_back(static_cast<core_addr>(attributes[0].number));
    if (!info.segment_bases.empty() && !info.section_bases.empty())
        xml_parser_throw_error(parser, "Library list with both segments and sections");
}

constexpr unsigned any_number = XML_ELEMENT_OPTIONAL | XML_ELEMENT_REPEATABLE;

constexpr xml_attribute_desc base_attributes[] = {{.name = "address", .handler = xml_parse_attr_ulongest}};
constexpr xml_attribute_desc library_attributes[] = {{.name = "name"}};
constexpr xml_attribute_desc list_attributes[] = {{.name = "version", .flags = XML_ATTRIBUTE_OPTIONAL}};

constexpr xml_element_desc library_children[] = {
    {.name = "segment",
     .attributes = base_attributes,
     .flags = any_number,
     .start = add_base<&target_lm_info::segment_bases>},
    {.name = "section",
     .attributes = base_attributes,
     .flags = any_number,
     .start = add_base<&target_lm_info::section_bases>},
};
constexpr xml_element_desc list_children[] = {{.name = "library",
                                               .attributes = library_attributes,
                                               .children = library_children,
                                               .flags = any_number,
                                               .start = start_library,
                                               .end = end_library}};
constexpr xml_element_desc document_elements[] = {
    {.name = "library-list", .attributes = list_attributes, .children = list_children, .start = start_list}};

library_list target_list_current_libraries()
{
    library_list libraries;
    std::optional<std::string> document = target_read_stralloc(&current_target, TARGET_OBJECT_LIBRARIES);
    if (!document ||
        !kiv_xml_parse_quick("target library list", "library-list.dtd", document_elements, *document, &libraries))
        return {};
    return libraries;
}

// Relocation. Both ways fill in the offsets by section index, and the library's range of addresses.

void place_by_sections(so_list& library, std::span<const core_addr> bases, std::span<core_addr> offsets)
{
    std::vector<const ruk_section*> allocated;
    for (const ruk_section* section : library.file->sections)
        if (section->has(ruk_section::ALLOC))
            allocated.push_back(section);
    if (allocated.size() != bases.size())
        return report_warning("Could not relocate shared library \"%s\": wrong number of ALLOC sections",
                              library.resolved_name);

    bool has_range = false;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        offsets[allocated[i]->index] = bases[i];
        if (allocated[i]->size == 0)
            continue;
        library.addr_low = std::exchange(has_range, true) ? std::min(library.addr_low, bases[i]) : bases[i];
        library.addr_high = std::max(library.addr_high, bases[i] + allocated[i]->size - 1);
    }
}

void place_by_segments(so_list& library, std::span<const core_addr> bases, std::span<core_addr> offsets)
{
    std::optional<file_segment_table> table = get_file_segment_table(library.file.get());
    if (!table)
        return report_warning("Could not relocate shared library \"%s\": no segments", library.resolved_name);
    symfile_map_offsets_to_segments(*table, offsets, bases);

    // The range covers the leading segments that moved together.
    const auto& segments = table->segments;
    core_addr delta = bases[0] - segments[0].base;
    std::size_t count = 1;
    while (count < segments.size() && (count >= bases.size() || bases[count] - segments[count].base == delta))
        ++count;
    library.addr_low = bases[0];
    library.addr_high = segments[count - 1].base + segments[count - 1].size + delta;
}

void solib_target_relocate_section_addresses(so_list& library, section_table_entry& entry)
{
    target_lm_info& info = info_of(library);
    // The first section starts a mapping, perhaps of another file than last time.
    if (&entry == library.section_table.data()) {
        info.offsets.assign(library.file->section_count(), 0);
        if (!info.section_bases.empty())
            place_by_sections(library, info.section_bases, info.offsets);
        else
            place_by_segments(library, info.segment_bases, info.offsets);
    }
    entry.move_to(entry.addr + info.offsets[entry.section->index]);
}

} // namespace

const shared_library_ops target_list_ops = {
    .relocate_section_addresses = solib_target_relocate_section_addresses,
    .clear_private = [] {},
    .inferior_created = [](bool) {},
    .special_symbols = [] {},
    .current_libraries = target_list_current_libraries,
    .open_main_symbol_file = [](bool) { return false; },
    .in_resolver_code = in_plt_section,
    .open_library_file = open_library_checked,
};

} // namespace kiv
