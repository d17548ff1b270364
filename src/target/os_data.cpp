// Tables in which a target's operating system describes itself, read as XML documents, and "info os".
#include "target/os_data.h"

#include "arch/xml.h"
#include "cli/command.h"
#include "common/errors.h"
#include "target/target.h"
#include "ui/ui_out.h"
#include "utility/format.h"

#include <algorithm>
#include <ranges>

namespace kiv {

namespace {

struct osdata_parsing_state {
    std::optional<osdata> data;
    std::string property_name;
};

void start_osdata(xml_parsing_context& parser, xml_attributes attributes)
{
    osdata_parsing_state& state = parser.user_data<osdata_parsing_state>();
    if (state.data)
        xml_parser_throw_error(parser, "Seen more than on osdata element");
    state.data = osdata{.type = std::string(xml_find_attribute(attributes, "type")->text)};
}

void start_item(xml_parsing_context& parser, xml_attributes)
{
    parser.user_data<osdata_parsing_state>().data->items.emplace_back();
}

void start_column(xml_parsing_context& parser, xml_attributes attributes)
{
    parser.user_data<osdata_parsing_state>().property_name = xml_find_attribute(attributes, "name")->text;
}

void end_column(xml_parsing_context& parser, std::string_view body)
{
    osdata_parsing_state& state = parser.user_data<osdata_parsing_state>();
    state.data->items.back().emplace_back(std::exchange(state.property_name, {}), std::string(body));
}

constexpr xml_attribute_desc column_attributes[] = {{.name = "name"}};
constexpr xml_element_desc item_children[] = {{.name = "column",
                                               .attributes = column_attributes,
                                               .flags = XML_ELEMENT_OPTIONAL | XML_ELEMENT_REPEATABLE,
                                               .start = start_column,
                                               .end = end_column}};
constexpr xml_attribute_desc osdata_attributes[] = {{.name = "type"}};
constexpr xml_element_desc osdata_children[] = {{.name = "item",
                                                 .children = item_children,
                                                 .flags = XML_ELEMENT_OPTIONAL | XML_ELEMENT_REPEATABLE,
                                                 .start = start_item}};
constexpr xml_element_desc osdata_elements[] = {
    {.name = "osdata", .attributes = osdata_attributes, .children = osdata_children, .start = start_osdata}};

} // namespace

std::optional<osdata> parse_osdata(std::string_view text)
{
    osdata_parsing_state state;
    if (!kiv_xml_parse_quick("osdata", "osdata.dtd", osdata_elements, text, &state))
        return std::nullopt;
    return std::move(state.data);
}

osdata fetch_osdata(std::string_view type)
{
    const std::optional<std::string> text = target_get_osdata(type);
    if (text && text->empty())
        report_warning("%s", type.empty() ? "Empty type list returned by target.  No type data?"
                                          : "Empty data returned by target.  Wrong osdata type?");
    std::optional<osdata> parsed;
    if (text && !text->empty())
        parsed = parse_osdata(*text);
    if (!parsed)
        throw_formatted_error("Can not fetch data now.");
    return std::move(*parsed);
}

os_data_table get_os_data_table(std::string_view type)
{
    return fetch_osdata(type).items;
}

void info_os_data_command(std::string_view type, bool)
{
    const osdata data = fetch_osdata(type);
    if (type.empty() && data.items.empty())
        throw_formatted_error("Available types of OS data not reported.");

    const os_data_row empty_row;
    const os_data_row& last = data.items.empty() ? empty_row : data.items.back();
    int columns = static_cast<int>(last.size());
    std::optional<std::size_t> skipped;
    if (type.empty() && !current_uiout->is_mi_like_p()) {
        const auto title = std::ranges::find(std::views::reverse(last), std::string("Title"),
                                             &std::pair<std::string, std::string>::first);
        if (title != std::views::reverse(last).end()) {
            skipped = static_cast<std::size_t>(std::distance(title, std::views::reverse(last).end()) - 1);
            columns--;
        }
    }

    const ui_out_table table(*current_uiout, columns, static_cast<int>(data.items.size()), "OSDataTable");
    if (columns == 0)
        return;
    for (std::size_t i = 0; i < last.size(); i++)
        if (i != skipped)
            current_uiout->table_header(10, ui_align::left, string_printf("col%d", static_cast<int>(i)), last[i].first);
    current_uiout->table_body();
    for (const os_data_row& row : data.items) {
        {
            const ui_out_tuple item(*current_uiout, "item");
            for (std::size_t i = 0; i < row.size(); i++)
                if (i != skipped)
                    current_uiout->field_string(string_printf("col%d", static_cast<int>(i)), row[i].second);
        }
        current_uiout->text("\n");
    }
}

void _initialize_osdata()
{
    add_info_command("os", info_os_data_command, "Show OS data ARG.");
}

} // namespace kiv
