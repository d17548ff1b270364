// Tables in which the target's operating system describes itself: its processes, its threads and so on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

// Column names with their values.
using os_data_row = std::vector<std::pair<std::string, std::string>>;
using os_data_table = std::vector<os_data_row>;

struct osdata {
    std::string type;
    os_data_table items; // in the order of the document
};

// None, after a warning, when the document is refused.
std::optional<osdata> parse_osdata(std::string_view text);

// An empty type asks for the list of types. Errors when the target has no answer.
osdata fetch_osdata(std::string_view type);
os_data_table get_os_data_table(std::string_view type);
void info_os_data_command(std::string_view args, bool from_tty);

// Null if the row has no such column.
inline const std::string* os_data_column(const os_data_row& row, std::string_view name)
{
    for (const auto& [column, contents] : row)
        if (column == name)
            return &contents;
    return nullptr;
}

} // namespace kiv
