// Convenience variables and internal functions, and the commands about them.

#include "value/convenience.h"

#include "arch/kivarch.h"
#include "cli/command.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "ui/output.h"
#include "value/arrays.h"
#include "value/builtin_types.h"
#include "value/print.h"
#include "value/scalars.h"
#include "value/type_copy.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <forward_list>
#include <unordered_map>
#include <variant>

namespace kiv {

namespace {

struct lazy_contents {
    lazy_internalvar_ops ops;
    int data;
};

struct internal_function {
    std::string name;
    internal_function_handler handler;
    int cookie;
    bool canonical; // held by the variable that it was registered as, which cannot be overwritten
};

} // namespace

struct internalvar {
    std::string name;
    std::variant<std::monostate, value_ref, lazy_contents, internal_function, longest, std::string> contents;

    template <typename Kind>
    Kind* holding()
    {
        return std::get_if<Kind>(&contents);
    }
};

namespace {

// Newest first. Never destroyed, like the chain of all values.
std::forward_list<internalvar>& internalvars = *new std::forward_list<internalvar>;
// The newest variable of each name, so that a script that makes thousands finds each at once.
std::unordered_map<std::string_view, internalvar*>& internalvars_by_name =
    *new std::unordered_map<std::string_view, internalvar*>;

command_list function_commands;

value* copy_of_contents(kivarch* arch, internalvar* variable)
{
    if (const value_ref* held = variable->holding<value_ref>())
        return value_copy(held->get());
    const builtin_type_set& builtin = arch_builtin_types(arch);
    if (const longest* number = variable->holding<longest>())
        return value_from_longest(builtin.builtin_int, *number);
    if (const std::string* text = variable->holding<std::string>())
        return value_cstring({reinterpret_cast<const byte*>(text->data()), text->size()}, builtin.builtin_char);
    return allocate_value(variable->holding<internal_function>() ? builtin.builtin_internal_function
                                                                 : builtin.builtin_void);
}

// A copy that depends neither on the target nor on the object that a bit-field was taken from.
value_ref detached_copy(value* v)
{
    value* copy = value_copy(v);
    if (value_lazy(copy))
        value_fetch_lazy(copy);
    set_value_modifiable(copy, true);
    set_value_parent(copy, nullptr);
    set_value_bitpos(copy, 0);
    set_value_bitsize(copy, 0);
    return release_value(copy);
}

internal_function& function_of(value* v)
{
    internalvar* variable = value_lval_const(v) == lval_internalvar ? value_internalvar_ref(v) : nullptr;
    internal_function* function = variable ? variable->holding<internal_function>() : nullptr;
    if (!function) // the value was kept, in the history say, while its variable was given another
        throw_formatted_error("The value no longer names a convenience function.");
    return *function;
}

void show_convenience(std::string_view, bool)
{
    if (internalvars.empty())
        unfiltered_puts("No debugger convenience variables now defined.\n"
                        "Convenience variables have names starting with \"$\";\n"
                        "use \"set\" as in \"set $foo = 5\" to define them.\n");
    kivarch* arch = get_current_arch();
    for (internalvar& variable : internalvars) {
        filtered_printf("$%s = ", variable.name);
        try {
            value_print(value_of_internalvar(arch, &variable), *std_out_stream, get_user_print_options());
        } catch (const error_exception& failure) {
            filtered_printf("<error: %s>", failure.message);
        }
        filtered_puts("\n");
    }
}

void init_if_undefined_command(std::string_view args, bool)
{
    expression_ptr assignment = parse_expression(args);
    if (assignment->size() == 0 || assignment->opcode_at(0) != BINOP_ASSIGN)
        throw_formatted_error("Init-if-undefined requires an assignment expression.");
    if (assignment->opcode_at(1) != OP_INTERNALVAR)
        throw_formatted_error("The first parameter to init-if-undefined should be a KIV variable.");
    if (internalvar_is_void(assignment->elements[2].internalvar))
        evaluate_expression(*assignment);
}

} // namespace

internalvar* lookup_only_internalvar(std::string_view name)
{
    auto found = internalvars_by_name.find(name);
    return found == internalvars_by_name.end() ? nullptr : found->second;
}

internalvar* create_internalvar(std::string_view name)
{
    internalvar& made = internalvars.emplace_front(internalvar{.name = std::string(name)});
    internalvars_by_name.insert_or_assign(std::string_view(made.name), &made);
    return &made;
}

internalvar* lookup_internalvar(std::string_view name)
{
    internalvar* variable = lookup_only_internalvar(name);
    return variable ? variable : create_internalvar(name);
}

internalvar* create_lazy_internalvar(std::string_view name, const lazy_internalvar_ops& ops, int data)
{
    internalvar* variable = create_internalvar(name);
    variable->contents = lazy_contents{ops, data};
    return variable;
}

const std::string& internalvar_name(const internalvar* variable)
{
    return variable->name;
}

std::vector<std::string> internalvar_names_matching(std::string_view prefix)
{
    std::vector<std::string> names;
    for (const internalvar& variable : internalvars)
        if (variable.name.starts_with(prefix))
            names.push_back(variable.name);
    return names;
}

value* value_of_internalvar(kivarch* arch, internalvar* variable)
{
    if (trace_state_variable_value)
        if (value* traced = trace_state_variable_value(arch, variable->name))
            return traced;
    if (const lazy_contents* lazy = variable->holding<lazy_contents>())
        return lazy->ops.make_value(arch, variable, lazy->data);

    value* v = copy_of_contents(arch, variable);
    value_lval_ref(v) = lval_internalvar;
    value_internalvar_ref(v) = variable;
    return v;
}

bool internalvar_is_void(const internalvar* variable)
{
    return std::holds_alternative<std::monostate>(variable->contents);
}

std::optional<longest> get_internalvar_integer(internalvar* variable)
{
    if (const longest* number = variable->holding<longest>())
        return *number;
    const value_ref* held = variable->holding<value_ref>();
    if (held && check_typedef(value_type(held->get()))->code() == TYPE_CODE_INT)
        return value_as_long(held->get());
    return std::nullopt;
}

bool internalvar_compile_to_agent(internalvar* variable, agent_expr& code, agent_value& result)
{
    const lazy_contents* lazy = variable->holding<lazy_contents>();
    if (!lazy || !lazy->ops.compile_to_agent)
        return false;
    lazy->ops.compile_to_agent(variable, code, result, lazy->data);
    return true;
}

void clear_internalvar(internalvar* variable)
{
    if (const lazy_contents* lazy = variable->holding<lazy_contents>(); lazy && lazy->ops.destroy)
        lazy->ops.destroy(lazy->data);
    variable->contents = std::monostate{};
}

void set_internalvar(internalvar* variable, value* v)
{
    if (const internal_function* function = variable->holding<internal_function>(); function && function->canonical)
        throw_formatted_error("Cannot overwrite convenience function %s", variable->name);

    // The new contents are made first: that can fail, and they may come from the old.
    decltype(variable->contents) contents;
    type_code code = check_typedef(value_type(v))->code();
    if (code == TYPE_CODE_INTERNAL_FUNCTION)
        contents.emplace<internal_function>(function_of(v)).canonical = false;
    else if (code != TYPE_CODE_VOID)
        contents = detached_copy(v);
    clear_internalvar(variable);
    variable->contents = std::move(contents);
}

void set_internalvar_integer(internalvar* variable, longest number)
{
    clear_internalvar(variable);
    variable->contents = number;
}

void set_internalvar_string(internalvar* variable, std::string_view text)
{
    std::string copy(text);
    clear_internalvar(variable);
    variable->contents = std::move(copy);
}

void set_internalvar_component(internalvar* variable, int offset, int bitpos, int bitsize, value* v)
{
    if (variable->holding<std::string>() || variable->holding<longest>())
        set_internalvar(variable, copy_of_contents(get_type_arch(value_type(v)), variable));
    const value_ref* held = variable->holding<value_ref>();
    if (!held)
        throw_formatted_error("Convenience variable $%s no longer has that component.", variable->name);

    value* whole = held->get();
    std::span<byte> buffer = value_contents_all_raw(whole);
    offset -= value_offset(whole);
    if (bitsize) {
        store_bitfield(value_type(whole), writable_contents_part(buffer, offset, (bitpos + bitsize + 7) / 8),
                       value_as_long(v), bitpos, bitsize);
    } else {
        std::span<const byte> bytes = value_contents(v);
        std::ranges::copy(bytes, writable_contents_part(buffer, offset, bytes.size()).begin());
    }
}

void add_internal_function(std::string_view name, std::string_view documentation, internal_function_handler handler,
                           int cookie)
{
    internalvar* variable = lookup_internalvar(name);
    clear_internalvar(variable);
    variable->contents = internal_function{std::string(name), handler, cookie, true};
    add_cmd(name, command_class::none, real_command_noop, documentation, function_commands);
}

std::string value_internal_function_name(value* function)
{
    return function_of(function).name;
}

value* call_internal_function(kivarch* arch, const language_record* language, value* function,
                              std::span<value* const> arguments)
{
    const internal_function& callee = function_of(function);
    return callee.handler(arch, language, callee.cookie, arguments);
}

void preserve_internalvars(type_copier& copier)
{
    for (internalvar& variable : internalvars)
        if (const value_ref* held = variable.holding<value_ref>())
            value_preserve_types(held->get(), copier);
}

void _initialize_value()
{
    add_cmd("convenience", command_class::none, show_convenience,
            "Debugger convenience (\"$foo\") variables.\n"
            "These variables are created when you assign them values;\n"
            "thus, \"print $foo=1\" gives \"$foo\" the value 1.  Values may be any type.\n\n"
            "A few convenience variables are given values automatically:\n"
            "\"$_\"holds the last address examined with \"x\" or \"info lines\",\n"
            "\"$__\" holds the contents of the last address examined with \"x\".",
            showlist);
    add_top_command("init-if-undefined", command_class::data, init_if_undefined_command,
                    "Initialize a convenience variable if necessary.\n"
                    "init-if-undefined VARIABLE = EXPRESSION\n"
                    "Set an internal VARIABLE to the result of the EXPRESSION if it does not\n"
                    "exist or does not contain a value.  The EXPRESSION is not evaluated if the\n"
                    "VARIABLE is already initialized.");
    add_prefix_cmd("function", command_class::none, real_command_noop,
                   "Placeholder command for showing help on convenience functions.", function_commands, "function ",
                   false, cmdlist);
}

} // namespace kiv
