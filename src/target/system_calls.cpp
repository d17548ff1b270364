// The names of the target's system calls, from an XML table in the data directory that the architecture names. The
// table is loaded at the first lookup, and again when the data directory changes.
#include "target/system_calls.h"

#include "arch/xml.h"
#include "common/errors.h"
#include "common/options.h"
#include "utility/file_name.h"

#include <algorithm>

namespace kiv {

namespace {

struct syscall_desc {
    int number;
    std::string name;
};

struct syscall_tables {
    const char* file_name = nullptr; // relative to the data directory; none names one here
    std::optional<std::vector<syscall_desc>> table;
    bool loaded = false;
    std::optional<std::string> loaded_from; // the data directory
};

syscall_tables syscalls;

void start_syscall(xml_parsing_context& parser, xml_attributes attributes)
{
    auto& table = parser.user_data<std::vector<syscall_desc>>();
    const kiv_xml_value* name = xml_find_attribute(attributes, "name");
    const kiv_xml_value* number = xml_find_attribute(attributes, "number");
    KIV_ASSERT(name && number);
    table.push_back({static_cast<int>(static_cast<uint32_t>(number->number)), std::string(name->text)});
}

constexpr xml_attribute_desc syscall_attributes[] = {{.name = "number", .handler = xml_parse_attr_ulongest},
                                                     {.name = "name"}};
constexpr xml_element_desc syscalls_info_children[] = {{.name = "syscall",
                                                        .attributes = syscall_attributes,
                                                        .flags = XML_ELEMENT_OPTIONAL | XML_ELEMENT_REPEATABLE,
                                                        .start = start_syscall}};
constexpr xml_element_desc syscalls_info_elements[] = {{.name = "syscalls_info", .children = syscalls_info_children}};

std::optional<std::vector<syscall_desc>> read_table(const char* file_name)
{
    // Without a file name there is nothing to read.
    if (!file_name)
        return std::nullopt;
    const std::optional<std::string> text = xml_read_file_contents(data_directory + "/" + file_name);
    if (!text)
        return std::nullopt;
    std::vector<syscall_desc> table;
    if (!kiv_xml_parse_quick("syscalls info", {}, syscalls_info_elements, *text, &table)) {
        report_warning("Could not load XML syscalls info; ignoring");
        return std::nullopt;
    }
    return table;
}

const std::vector<syscall_desc>* init_syscalls_info()
{
    if (syscalls.loaded_from && file_name_compare(*syscalls.loaded_from, data_directory) != 0) {
        syscalls.loaded = false;
        syscalls.loaded_from.reset();
        syscalls.table.reset();
    }
    if (!syscalls.loaded) {
        syscalls.table = read_table(syscalls.file_name);
        syscalls.loaded = true;
        if (!syscalls.table) {
            if (syscalls.file_name)
                report_warning("Could not load the syscall XML file `%s/%s'.", data_directory, syscalls.file_name);
            else
                report_warning("There is no XML file to open.");
            report_warning("KIV will not be able to display syscall names nor to verify if\n"
                           "any provided syscall numbers are valid.");
        }
        syscalls.loaded_from = data_directory;
    }
    return syscalls.table ? &*syscalls.table : nullptr;
}

} // namespace

void set_xml_syscall_file_name(const char* name)
{
    syscalls.file_name = name;
}

system_call get_syscall_by_number(int number)
{
    const std::vector<syscall_desc>* table = init_syscalls_info();
    system_call result{.number = number};
    if (number >= 0 && table)
        if (const auto found = std::ranges::find(*table, number, &syscall_desc::number); found != table->end())
            result.name = found->name;
    return result;
}

system_call get_syscall_by_name(std::string_view name)
{
    const std::vector<syscall_desc>* table = init_syscalls_info();
    system_call result{.name = std::string(name)};
    if (!name.empty() && table)
        if (const auto found = std::ranges::find(*table, name, &syscall_desc::name); found != table->end())
            result.number = found->number;
    return result;
}

std::vector<std::string> get_syscall_names()
{
    const std::vector<syscall_desc>* table = init_syscalls_info();
    std::vector<std::string> names;
    if (table)
        for (const syscall_desc& each : *table)
            names.push_back(each.name);
    return names;
}

} // namespace kiv
