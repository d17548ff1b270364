/*
 * Finds a command's row by name through a hash index that points into a constant table built from
 * commands.def. _initialize_mi_cmds must fill the index before the first lookup; until then every
 * name is unknown. Filling and lookup share one slot search, so a name is sought exactly where it
 * was put. The other functions serve the handlers: they run console commands and settle which
 * values are shown.
 */
#include "mi/commands.h"

#include "cli/execute.h"
#include "common/errors.h"
#include "utility/format.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <array>

namespace kiv {
namespace {

constexpr mi_command_row command_table[] = {
#define KIV_MI_COMMAND(name, handler) {name, mi_cmd_##handler},
#define KIV_MI_CONSOLE(name, command, passes) {name, nullptr, command, passes},
#include "mi/commands.def"
#undef KIV_MI_COMMAND
#undef KIV_MI_CONSOLE
};

// An open-addressed index over the names, made once at start-up.
constexpr std::size_t index_size = 227;
std::array<const mi_command_row*, index_size> command_index{};

// For "ab" the hash goes from 97 to (98 + 97 * 64) % 227, which is 177.
std::size_t first_slot(std::string_view name)
{
    std::size_t hash = 0;
    for (const char c : name)
        hash = (static_cast<unsigned char>(c) + hash * 64) % index_size;
    return hash;
}

// The slot that holds the row of that name, or the empty one where it would go.
const mi_command_row*& mi_lookup_slot(std::string_view name)
{
    std::size_t slot = first_slot(name);
    while (command_index[slot] && command_index[slot]->name != name)
        slot = (slot + 1) % index_size;
    return command_index[slot];
}

} // namespace

void _initialize_mi_cmds()
{
    // At least one slot must stay empty, or the search for an unknown name would never end.
    static_assert(std::size(command_table) < index_size);
    for (const mi_command_row& row : command_table) {
        const mi_command_row*& slot = mi_lookup_slot(row.name);
        if (slot)
            KIV_INTERNAL_ERROR("command `%s' appears to be duplicated", row.name);
        slot = &row;
    }
}

const mi_command_row* mi_lookup(std::string_view name)
{
    // An unknown name ends at an empty slot, whose null is the answer.
    return mi_lookup_slot(name);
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
    // In the simple mode a null type counts as one to show.
    if (mode != PRINT_SIMPLE_VALUES || !variable_type)
        return mode != PRINT_NO_VALUES;
    const type* resolved = check_typedef(variable_type);
    return resolved->code() != TYPE_CODE_ARRAY && !resolved->is_struct_or_union();
}

} // namespace kiv
