// The XML document in which a target describes its memory.
#include "arch/xml.h"
#include "target/memory_regions.h"

namespace kiv {

namespace {

struct memory_map_parsing_state {
    std::vector<mem_region> regions;
    std::string property_name;
};

memory_map_parsing_state& state_of(xml_parsing_context& parser)
{
    return parser.user_data<memory_map_parsing_state>();
}

void start_memory(xml_parsing_context& parser, xml_attributes attributes)
{
    const auto number = [&](std::string_view name) { return xml_find_attribute(attributes, name)->number; };
    state_of(parser).regions.push_back({.lo = static_cast<core_addr>(number("start")),
                                        .hi = static_cast<core_addr>(number("start") + number("length")),
                                        .attrib = {.mode = static_cast<mem_access_mode>(number("type"))}});
}

void end_memory(xml_parsing_context& parser, std::string_view)
{
    const mem_attrib& attrib = state_of(parser).regions.back().attrib;
    if (attrib.mode == MEM_FLASH && attrib.blocksize <= 0)
        xml_parser_throw_error(parser, "Flash block size is not set");
}

void start_property(xml_parsing_context& parser, xml_attributes attributes)
{
    state_of(parser).property_name = xml_find_attribute(attributes, "name")->text;
}

void end_property(xml_parsing_context& parser, std::string_view body)
{
    memory_map_parsing_state& state = state_of(parser);
    if (state.property_name == "blocksize")
        state.regions.back().attrib.blocksize = static_cast<int>(xml_parse_ulongest_text(parser, body));
    else
        parser.debug(string_printf("Unknown property \"%s\"", state.property_name));
}

constexpr xml_enum_value memory_types[] = {{"ram", MEM_RW}, {"rom", MEM_RO}, {"flash", MEM_FLASH}};

constexpr xml_attribute_desc property_attributes[] = {{.name = "name"}};

constexpr xml_element_desc memory_children[] = {{.name = "property",
                                                 .attributes = property_attributes,
                                                 .flags = XML_ELEMENT_OPTIONAL | XML_ELEMENT_REPEATABLE,
                                                 .start = start_property,
                                                 .end = end_property}};

constexpr xml_attribute_desc memory_attributes[] = {
    {.name = "start", .handler = xml_parse_attr_ulongest},
    {.name = "length", .handler = xml_parse_attr_ulongest},
    {.name = "type", .handler = xml_parse_attr_enum, .choices = memory_types},
};

constexpr xml_element_desc memory_map_children[] = {{.name = "memory",
                                                     .attributes = memory_attributes,
                                                     .children = memory_children,
                                                     .flags = XML_ELEMENT_REPEATABLE,
                                                     .start = start_memory,
                                                     .end = end_memory}};

constexpr xml_element_desc document_elements[] = {{.name = "memory-map", .children = memory_map_children}};

} // namespace

std::optional<std::vector<mem_region>> parse_memory_map(std::string_view document)
{
    memory_map_parsing_state state;
    if (!kiv_xml_parse_quick("target memory map", {}, document_elements, document, &state))
        return std::nullopt;
    return std::move(state.regions);
}

} // namespace kiv
