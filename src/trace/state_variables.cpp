// Trace state variables: 64-bit numbers that live on the target while a trace runs, and their commands.
#include "cli/arguments.h"
#include "cli/command.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "target/target.h"
#include "trace/module.h"
#include "trace/tracepoint.h"
#include "ui/output.h"
#include "ui/query.h"
#include "ui/ui_out.h"
#include "value/builtin_types.h"
#include "value/convenience.h"
#include "value/scalars.h"
#include "value/value.h"

#include <string>
#include <unordered_map>

namespace kiv {

namespace {

// Keeps the trace state variables in one list shared by the commands, the listing, the saving and
// the lookup of values. A variable is found by name through an index over the list, while the
// target knows it by number. Outside code can reach the vector itself, so the index is compared
// with the list's size before it is used and rebuilt when they differ. Current values belong to
// the target: they are fetched on demand, and the list keeps only the last answer with a flag
// saying whether there was one.
struct variable_list {
    std::vector<tsv_s> variables; // in the order they were made, but for deletions
    // Numbers only go up; neither erase nor clear gives one back, so a new variable is not
    // mistaken for a deleted one when the target is asked by number.
    int next_number = 1;

    // Where the first variable of each name is, since every convenience variable that is read asks for one. It covers
    // the first `indexed` variables; others may add to the list or empty it, but the names are this module's to change.
    std::unordered_map<std::string, std::size_t> places;
    std::size_t indexed = 0;
    // Set when some name occurs more than once. The index holds just the first place of a name, so
    // erase cannot patch it then and has to rebuild.
    bool repeated_names = false;

    // An existing entry is left alone by try_emplace, so for the names a, b, a the index keeps a
    // at 0 and sets repeated_names.
    void index_all()
    {
        places.clear();
        repeated_names = false;
        for (std::size_t i = 0; i < variables.size(); ++i)
            repeated_names |= !places.try_emplace(variables[i].name, i).second;
        indexed = variables.size();
    }

    // Returns null for an unknown name. The pointer leads into the vector, so adding or deleting a
    // variable can invalidate it or leave it on another one.
    tsv_s* find(std::string_view name)
    {
        if (indexed != variables.size())
            index_all();
        const auto found = places.find(std::string(name));
        return found == places.end() ? nullptr : &variables[found->second];
    }

    tsv_s& add(std::string_view name)
    {
        // A current index is extended in step with the list. A stale one is left as it is, since
        // the size mismatch remains and the next find rebuilds it.
        if (indexed == variables.size()) {
            repeated_names |= !places.try_emplace(std::string(name), variables.size()).second;
            ++indexed;
        }
        // Duplicates are not refused here, so a caller that wants unique names must look first, as
        // trace_variable_command does.
        return variables.emplace_back(tsv_s{.name = std::string(name), .number = next_number++});
    }

    // The last variable takes the place of the deleted one.
    void erase(tsv_s& variable)
    {
        // The place comes from pointer arithmetic, so the argument must be an element of this
        // vector and not a copy.
        const std::size_t place = static_cast<std::size_t>(&variable - variables.data());
        const bool last = place + 1 == variables.size();
        const bool current = !repeated_names && indexed == variables.size();
        // The index is patched while both names are still readable. Deleting a from a, b, c drops
        // a, maps c to 0 and lowers indexed to 2; then c moves into slot 0, leaving c, b.
        if (current) {
            places.erase(variable.name);
            if (!last)
                places[variables.back().name] = place;
            --indexed;
        }
        // Skipped for the last element, which would otherwise be moved onto itself.
        if (!last)
            variable = std::move(variables.back());
        variables.pop_back();
        if (!current)
            index_all();
    }

    void clear()
    {
        variables.clear();
        index_all();
    }
};

variable_list& trace_variables()
{
    // Built on first use, so it is ready for any caller regardless of the order in which other
    // globals are initialized.
    static variable_list list;
    return list;
}

// The name of the variable that a lone "$NAME" names.
std::optional<std::string> internalvar_at(const expression& exp, int position)
{
    // The opcode comes before its operand, so the variable is in the element after the position.
    if (position >= exp.size() || exp.opcode_at(position) != OP_INTERNALVAR)
        return std::nullopt;
    return internalvar_name(exp.elements[position + 1].internalvar);
}

void trace_variable_command(std::string_view args, bool)
{
    if (args.empty())
        error_missing_argument("trace state variable name");
    expression_ptr parsed = parse_expression(args);
    if (parsed->size() == 0)
        throw_formatted_error("No expression?");

    std::optional<std::string> name;
    longest initial = 0;
    // A lone variable takes three elements, so a size of exactly 3 means that nothing follows the
    // name.
    if (parsed->opcode_at(0) == OP_INTERNALVAR && parsed->size() == 3) {
        name = internalvar_at(*parsed, 0);
    } else if (parsed->opcode_at(0) == BINOP_ASSIGN && (name = internalvar_at(*parsed, 1))) {
        // Element 0 is the assignment and elements 1 to 3 are the name, so the right side starts
        // at 4. Evaluating from there leaves the convenience variable itself unassigned.
        int position = 4;
        initial = value_as_long(evaluate_subexp(nullptr, *parsed, position, eval_avoid_side_effects));
    } else {
        throw_formatted_error("Syntax must be $NAME [ = EXPR ]");
    }
    if (!name)
        throw_formatted_error("No name given");
    if (name->empty())
        throw_formatted_error("Must supply a non-empty variable name");

    // Naming an existing variable changes only its initial value; its number stays. Without "=
    // EXPR" the initial value goes back to 0.
    if (tsv_s* existing = find_trace_state_variable(*name)) {
        existing->initial_value = initial;
        filtered_printf("Trace state variable $%s now has initial value %s.\n", *name, std::to_string(initial));
        return;
    }
    create_trace_state_variable(*name).initial_value = initial;
    filtered_printf("Trace state variable $%s created, with initial value %s.\n", *name, std::to_string(initial));
}

void delete_trace_variable_command(std::string_view args, bool)
{
    cancel_command_repeat();
    variable_list& list = trace_variables();
    if (args.empty()) {
        // Only deleting everything asks first; variables given by name are deleted at once.
        if (query_user("Delete all trace state variables? "))
            list.clear();
        return;
    }
    for (std::string_view rest = args; !rest.empty();) {
        const std::string_view word = extract_arg(rest);
        if (word.empty())
            break;
        if (!word.starts_with('$')) {
            report_warning("Name \"%s\" not prefixed with '$', ignoring", word);
            continue;
        }
        // Each word is looked up afresh because the previous erase may have moved another variable
        // into the freed slot. A bad word only draws a warning, and the words after it are still
        // handled.
        tsv_s* found = list.find(word.substr(1));
        if (!found) {
            report_warning("No trace variable named \"%s\", not deleting", word);
            continue;
        }
        list.erase(*found);
    }
}

void info_trace_variables_command(std::string_view, bool)
{
    list_trace_state_variables();
}

// Asks the target on every read and records the answer in the variable. With no answer the result
// is a void value and the old number stays in place, so value must not be trusted unless
// value_known is set.
value* value_of_trace_variable(kivarch* arch, tsv_s& variable)
{
    std::optional<longest> current = current_target.to_trace_variable_value(variable.number);
    variable.value_known = current.has_value();
    if (!current)
        return allocate_value(arch_builtin_types(arch).builtin_void);
    variable.value = *current;
    return value_from_longest(arch_builtin_types(arch).builtin_int64, *current);
}

value* value_of_trace_variable_named(kivarch* arch, std::string_view name)
{
    tsv_s* variable = find_trace_state_variable(name);
    // Null means that no such variable exists, which differs from the void value of one that
    // exists but has no current value.
    return variable ? value_of_trace_variable(arch, *variable) : nullptr;
}

} // namespace

tsv_s* find_trace_state_variable(std::string_view name)
{
    return trace_variables().find(name);
}

tsv_s& create_trace_state_variable(std::string_view name)
{
    return trace_variables().add(name);
}

// Hands out the live vector. Appending or emptying it changes its size, which is how find notices
// that the index is stale.
std::vector<tsv_s>& all_trace_state_variables()
{
    return trace_variables().variables;
}

void list_trace_state_variables()
{
    ui_out& out = *current_uiout;
    std::vector<tsv_s>& variables = trace_variables().variables;
    // MI-like output gets an empty table instead of this sentence, so its shape stays the same.
    if (variables.empty() && !out.is_mi_like_p()) {
        filtered_printf("No trace state variables.\n");
        return;
    }
    // All values are fetched before the table is opened, so a target error cannot interrupt a
    // half-written one.
    for (tsv_s& variable : variables) {
        const std::optional<longest> current = current_target.to_trace_variable_value(variable.number);
        variable.value_known = current.has_value();
        if (current)
            variable.value = *current;
    }

    const ui_out_table table(out, 3, static_cast<int>(variables.size()), "trace-variables");
    out.table_header(15, ui_align::left, "name", "Name");
    out.table_header(11, ui_align::left, "initial", "Initial");
    out.table_header(11, ui_align::left, "current", "Current");
    out.table_body();
    for (const tsv_s& variable : variables) {
        const ui_out_tuple row(out, "variable");
        out.field_string("name", "$" + variable.name);
        out.field_string("initial", std::to_string(variable.initial_value));
        // A value the target did not give is "<unknown>" while a trace runs or a traceframe is
        // selected, where one could be expected, and "<undefined>" otherwise.
        if (variable.value_known)
            out.field_string("current", std::to_string(variable.value));
        else if (out.is_mi_like_p())
            out.field_skip("current");
        else if (current_trace_status().running || get_traceframe_number() >= 0)
            out.field_string("current", "<unknown>");
        else
            out.field_string("current", "<undefined>");
        out.text("\n");
    }
}

void save_tsv_commands(ui_file& stream)
{
    for (const tsv_s& variable : trace_variables().variables) {
        unfiltered_fprintf(stream, "tvariable $%s", variable.name);
        // Zero is left out because tvariable assumes it when no expression is given. A variable x
        // starting at 5 is written as "tvariable $x = 5"; numbers and current values are not
        // saved.
        if (variable.initial_value != 0)
            unfiltered_fprintf(stream, " = %s", std::to_string(variable.initial_value));
        unfiltered_fprintf(stream, "\n");
    }
}

void register_trace_variable_commands()
{
    // Installs the lookup by name as a hook, through which code outside this module can read a
    // trace state variable.
    trace_state_variable_value = value_of_trace_variable_named;
    add_top_command("tvariable", command_class::tracepoints, trace_variable_command,
                    "Define a trace state variable.\n"
                    "Argument is a $-prefixed name, optionally followed\n"
                    "by '=' and an expression that sets the initial value\n"
                    "at the start of tracing.");
    add_cmd("tvariable", command_class::tracepoints, delete_trace_variable_command,
            "Delete one or more trace state variables.\n"
            "Arguments are the names of the variables to delete.\n"
            "If no arguments are supplied, delete all variables.",
            deletelist);
    add_info_command("tvariables", info_trace_variables_command, "Status of trace state variables and their values.\n");
}

} // namespace kiv
