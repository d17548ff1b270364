#include "mi/commands.h"

#include "cli/execute.h"
#include "utility/format.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

constexpr mi_command_row command_table[] = {
#define KIV_MI_COMMAND(name, handler) {name, mi_cmd_##handler},
#define KIV_MI_CONSOLE(name, command, passes) {name, nullptr, command, passes},
#include "mi/commands.def"
#undef KIV_MI_COMMAND
#undef KIV_MI_CONSOLE
};

} // namespace

const mi_command_row* mi_lookup(std::string_view name)
{
    const mi_command_row* row = std::ranges::find(command_table, name, &mi_command_row::name);
    return row == std::end(command_table) ? nullptr : row;
}

void mi_execute_cli_command(std::string_view cli_command, std::string_view args)
{
    execute_command_line(string_printf("%s%s%s", cli_command, args.empty() ? "" : " ", args), false);
}

std::optional<print_values_mode> mi_parse_print_values(std::string_view word)
{
    if (word == "0" || word == "--no-values")
        return PRINT_NO_VALUES;
    if (word == "1" || word == "--all-values")
        return PRINT_ALL_VALUES;
    if (word == "2" || word == "--simple-values")
        return PRINT_SIMPLE_VALUES;
    return std::nullopt;
}

bool mi_print_value_p(type* variable_type, print_values_mode mode)
{
    if (mode != PRINT_SIMPLE_VALUES || !variable_type)
        return mode != PRINT_NO_VALUES;
    const type* resolved = check_typedef(variable_type);
    return resolved->code() != TYPE_CODE_ARRAY && !resolved->is_struct_or_union();
}

} // namespace kiv
