// The entry to the Ada grammar, and its actions.
#include "lang/ada/actions.h"

#include "common/errors.h"
#include "common/scope_guard.h"
#include "expr/builder.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "lang/ada/ada_language.h"
#include "lang/ada/grammar.h"
#include "lang/ada/lexer.h"
#include "lang/ada/lookup.h"
#include "lang/ada/names.h"
#include "lang/ada/opcodes.h"
#include "lang/ada/resolve.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/symbol.h"
#include "value/builtin_types.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <cstdio>
#include <string>

namespace kiv {
namespace {

// Turns the rules of the Ada grammar into the element groups of an expression, operands first and
// the operator after them. ada_parse pairs a lexer with a fresh ada_actions object and hands both
// to the grammar. Names go through var_or_type, which either returns a type with nothing written,
// or writes the variable and returns null; the operator actions use that null to tell a value from
// a type. Renamings are followed on the way, and a name with several possible meanings is written
// as a placeholder. The actions object carries the current qualifier and the pool between rules,
// while the context block and the architecture come from parser_state.
void write_typed(exp_opcode op, type* operand)
{
    write_group(op, [&] { write_exp_elt_type(operand); });
}

const builtin_type_set& types()
{
    return arch_builtin_types(parser_state.arch());
}

const block* expression_block()
{
    return parser_state.context_block;
}

// Where the separator before the last component of NAME, up to LENGTH, begins; 0 when there is none.
std::size_t last_separator(std::string_view name, std::size_t length)
{
    // The scan runs down from LENGTH - 1 and stops above index 0, so a separator at the very start
    // counts as none. In "pack__rec.field" a LENGTH of 15 gives 9, the dot; 9 gives 4, the first
    // of the two underscores; 4 gives 0, which ends the prefix search in var_or_type.
    for (std::size_t i = length; i-- > 1;) {
        if (name[i] == '.')
            return i;
        if (name[i] == '_' && name[i - 1] == '_')
            return i - 1;
    }
    return 0;
}

// The type that the name most likely means when it names several; none when it also names an object.
symbol* preferred_type_symbol(const std::vector<block_symbol>& matches)
{
    symbol* preferred = nullptr;
    for (const block_symbol& match : matches) {
        // One object among the matches is enough to give up, even after a type was preferred,
        // since the name may then stand for a value.
        if (ada_is_object_class(match.sym->aclass))
            return nullptr;
        if (match.sym->aclass == LOC_TYPEDEF && ada_prefer_type(match.sym->type, preferred ? preferred->type : nullptr))
            preferred = match.sym;
    }
    return preferred;
}

[[noreturn]] void bad_renaming_encoding()
{
    throw_formatted_error("Internal error in encoding of renaming declaration");
}

// The text up to the next step of a renaming expression.
std::string_view take_until_step(std::string_view& steps)
{
    // Without a further 'X' the text runs to the end, and it may be empty. The 'X' itself stays in
    // `steps`, where the loop of write_object_renaming expects it: "3XRnext" gives "3" and leaves
    // "XRnext".
    const std::size_t end = std::min(steps.find('X'), steps.size());
    const std::string_view taken = steps.substr(0, end);
    steps.remove_prefix(end);
    return taken;
}

} // namespace

int ada_parse()
{
    // Parse errors leave by exception, so the grammar's debug flag is put back by a guard.
    const scoped_restore tracing(ada_grammar_debug, parser_debug);
    ada_lexer_warnings_reset();
    ada_forget_placeholders();
    // Declared before the lexer, which uses its pool and so has to be destroyed first. A new
    // object for each parse also means that no qualifier survives a parse that failed.
    ada_actions actions;
    ada_lexer lexer(actions.pool());
    return ada_grammar_parse(lexer, actions);
}

// The parser's own message is dropped; the user sees the rest of the input from the point that the
// parser has reached.
void ada_parse_error(std::string_view)
{
    throw_formatted_error("Error in expression, near `%s'.", parser_state.input_pointer);
}

// Constants.

void ada_actions::integer(type* integer_type, longest number)
{
    write_exp_long_constant(integer_type ? integer_type : types().builtin_int, number);
}

void ada_actions::boolean(bool truth)
{
    write_exp_long_constant(types().builtin_bool, truth ? 1 : 0);
}

// Without a qualifier the literal keeps the type that the lexer gave it. Inside T'(...) it is
// written under T, and when T is an enumeration its code is first translated to the value of the
// matching enumerator.
void ada_actions::character(const ada_typed_integer& literal)
{
    if (!qualifier_)
        return write_exp_long_constant(literal.type, literal.value);
    longest number = literal.value;
    type* resolved = check_typedef(qualifier_);
    if (resolved->code() == TYPE_CODE_ENUM) {
        char name[7];
        // Enumerators for character literals are sought under "QU" and two lower-case hexadecimal
        // digits: 'A', code 65, is looked for as "QU41". If no enumerator has that name, the
        // character's code is written unchanged.
        std::snprintf(name, sizeof name, "QU%02x", static_cast<unsigned>(literal.value) & 0xff);
        for (const field& enumerator : resolved->fields())
            if (enumerator.name_or_empty() == name) {
                number = enumerator.enumval();
                break;
            }
    }
    write_exp_long_constant(qualifier_, number);
}

void ada_actions::floating(const ada_typed_float& literal)
{
    write_group(OP_DOUBLE, [&] {
        write_exp_elt_type(literal.type);
        write_exp_elt_dblcst(literal.value);
    });
}

void ada_actions::string(std::string_view text)
{
    write_group(OP_STRING, [&] { write_exp_string(text); });
}

void ada_actions::reject_allocator()
{
    throw_formatted_error("NEW not implemented.");
}

// Operators.

void ada_actions::member(std::string_view name)
{
    write_group(STRUCTOP_STRUCT, [&] { write_exp_string(name); });
}

void ada_actions::call(longest argument_count)
{
    write_group(OP_FUNCALL, [&] { write_exp_elt_longcst(argument_count); });
}

// A name followed by arguments is a call or a conversion, depending on what the name turned out to
// be. A null `converted` means that the callee has already been written as a value. A type takes
// exactly one argument, already written, which the cast then applies to.
void ada_actions::call_or_conversion(type* converted, longest argument_count)
{
    if (!converted)
        return call(argument_count);
    if (argument_count != 1)
        throw_formatted_error("Invalid conversion");
    write_typed(UNOP_CAST, converted);
}

void ada_actions::slice_of(type* sliced)
{
    if (sliced)
        throw_formatted_error("Cannot slice a type");
    write_exp_elt_opcode(TERNOP_SLICE);
}

// Nothing is written for null, because the operand is then a value whose elements are already in
// place.
void ada_actions::type_operand(type* named)
{
    if (named)
        write_typed(OP_TYPE, named);
}

void ada_actions::memory_value(type* shown)
{
    if (!shown)
        throw_formatted_error("Type required within braces in coercion");
    write_typed(UNOP_MEMVAL, shown);
}

// The cast gives the result the type of system.address instead of a pointer to the operand's own
// type.
void ada_actions::address_attribute()
{
    write_exp_elt_opcode(UNOP_ADDR);
    write_typed(UNOP_CAST, ada_system_address_type());
}

// The dimension goes out as an ordinary int constant, so the attribute finds it as its last
// operand.
void ada_actions::dimension_attribute(exp_opcode attribute, longest dimension)
{
    write_exp_long_constant(types().builtin_int, dimension);
    write_exp_elt_opcode(attribute);
}

void ada_actions::type_prefix(type* named)
{
    if (!named)
        throw_formatted_error("Prefix must be type");
    write_typed(OP_TYPE, named);
}

void ada_actions::void_type_prefix()
{
    write_typed(OP_TYPE, types().builtin_void);
}

// "not in" has no opcode of its own here: the membership test is written first and a logical not
// after it. in_bounds does the same.
void ada_actions::in_type(type* range, bool negated)
{
    if (!range)
        throw_formatted_error("Right operand of 'in' must be type");
    write_typed(UNOP_IN_RANGE, range);
    if (negated)
        write_exp_elt_opcode(UNOP_LOGICAL_NOT);
}

void ada_actions::in_bounds(longest dimension, bool negated)
{
    counted(BINOP_IN_BOUNDS, dimension);
    if (negated)
        write_exp_elt_opcode(UNOP_LOGICAL_NOT);
}

void ada_actions::counted(exp_opcode op, longest count)
{
    write_group(op, [&] { write_exp_elt_longcst(count); });
}

// Sets the type that character literals are read under until end_qualification. There is one
// current qualifier, not a stack, so for nested qualifications the caller has to read qualifier()
// beforehand and hand that value back as `saved`.
void ada_actions::begin_qualification(type* qualifying)
{
    if (!qualifying)
        throw_formatted_error("Type required for qualification");
    qualifier_ = qualifying;
}

void ada_actions::end_qualification(type* qualifying, type* saved)
{
    write_typed(UNOP_QUAL, qualifying);
    qualifier_ = saved;
}

// Names.

void ada_actions::write_variable(const block* original, const block* found_in, symbol* variable)
{
    // A variable found through the default context ties the expression to the block it came from
    // if reading it takes a frame. With an explicit scope in `original` the block is not noted.
    if (!original && symbol_read_needs_frame(variable))
        note_innermost_block(found_in);
    write_group(OP_VAR_VALUE, [&] {
        write_exp_elt_block(found_in);
        write_exp_elt_sym(variable);
    });
}

// Writes one member selection per component, left to right. ".next__val" becomes a selection of
// "next" and then one of "val"; an empty path writes nothing.
void ada_actions::write_selectors(std::string_view path)
{
    while (!path.empty()) {
        if (path.starts_with("__"))
            path.remove_prefix(2);
        else if (path.starts_with("."))
            path.remove_prefix(1);
        std::size_t end = 0;
        while (end < path.size() && path[end] != '.' && !path.substr(end).starts_with("__"))
            ++end;
        member(path.substr(0, end));
        path.remove_prefix(end);
    }
}

// Tries the language's own types first, then system.address, then a type symbol in package
// Standard, so "integer" is also looked for as "standard__integer". A symbol there that is not a
// type does not count, and null means that no type was found.
type* ada_actions::find_primitive_type(std::string_view name)
{
    if (type* primitive = language_lookup_primitive_type(parser_state.language(), parser_state.arch(), name))
        return primitive;
    // The lookup above has already failed for this name, so this comes down to the architecture's
    // data pointer.
    if (name == "system__address")
        return ada_system_address_type();
    const std::string standard = "standard__" + std::string(name);
    if (symbol* found = ada_lookup_symbol(standard, nullptr, VAR_DOMAIN).sym)
        if (found->aclass == LOC_TYPEDEF)
            return found->type;
    return nullptr;
}

// Follows component names through record types without any value, and gives the type of the last
// one. `typed` serves just for the message. A successful walk returns from inside the loop;
// falling out of it means that a component was missing or that something other than a struct or
// union was selected from.
type* ada_actions::select_from_type(type* record, std::string_view path, std::string_view typed)
{
    type* current = record;
    while (!path.empty()) {
        if (path.starts_with("__"))
            path.remove_prefix(2);
        else if (path.starts_with("."))
            path.remove_prefix(1);
        current = check_typedef(current);
        if (!current->is_struct_or_union())
            break;
        // The whole remaining path is tried as one component name before it is split, so a
        // component whose stored name contains a separator is still found.
        if (type* whole = lookup_struct_elt_type(current, path, true))
            return whole;
        std::size_t end = 0;
        while (end < path.size() && path[end] != '.' && !path.substr(end).starts_with("__"))
            ++end;
        type* component = lookup_struct_elt_type(current, path.substr(0, end), true);
        if (!component)
            break;
        current = component;
        path.remove_prefix(end);
    }
    throw_formatted_error("Invalid attempt to select from type: \"%s\".", typed);
}

// Looks for the longest prefix of the name that denotes something, and treats the rest as selected
// components. For "pack__rec__field" it tries the whole, then "pack__rec", then "pack"; if
// "pack__rec" is one variable, that is written, followed by a selection of "field". A renamed
// prefix is replaced and the search starts again with the new name. A null `scope` means the
// expression's own block.
type* ada_actions::var_or_type(const block* scope, std::string_view name)
{
    const block* context = scope ? scope : expression_block();
    std::string encoded = ada_encode(name);

    // A renamed package, exception or subprogram stands for the renamed entity's name.
    constexpr int most_renamings = 10;
    for (int pass = 0; pass < most_renamings; ++pass) {
        const std::size_t length = encoded.size();
        bool renamed = false;
        // The loop has no step of its own: `tail` shrinks where a prefix matched nothing, and the
        // loop ends at 0, when no prefix is left, or once a renaming was replaced.
        for (std::size_t tail = length; tail > 0 && !renamed;) {
            const std::string prefix = encoded.substr(0, tail);
            const std::string rest = encoded.substr(tail);
            std::vector<block_symbol> matches = ada_lookup_symbol_list(prefix, context, VAR_DOMAIN, true);
            // A single match may have a separate symbol that describes it as a renaming; that
            // symbol then takes its place.
            if (matches.size() == 1)
                if (symbol* renaming = ada_find_renaming_symbol(matches.front().sym, matches.front().found_in))
                    matches.front().sym = renaming;

            symbol* type_symbol = preferred_type_symbol(matches);
            const symbol* renaming_candidate = type_symbol           ? type_symbol
                                               : matches.size() == 1 ? matches.front().sym
                                                                     : nullptr;
            const ada_renaming renaming = ada_parse_renaming(renaming_candidate);
            switch (renaming.kind) {
            case ada_renaming_kind::none: break;
            case ada_renaming_kind::package:
            case ada_renaming_kind::exception:
            case ada_renaming_kind::subprogram:
                // If "p" renames "pack__inner", then "p__x" becomes "pack__inner__x", which the
                // next pass searches from its full length again.
                encoded = std::string(renaming.renamed) + rest;
                renamed = true;
                continue;
            case ada_renaming_kind::object:
                // The renamed object and its steps come first, because the components in `rest`
                // are selected from the result.
                write_object_renaming(scope, renaming.renamed, renaming.expression, most_renamings);
                write_selectors(rest);
                return nullptr;
            }

            if (type_symbol) {
                if (tail == length)
                    return type_symbol->type;
                return select_from_type(type_symbol->type, rest, name);
            }
            // Primitive types are considered for the complete name alone, and after the symbol
            // search, so an entity of the program with the same name comes first.
            if (tail == length && matches.empty())
                if (type* primitive = find_primitive_type(encoded))
                    return primitive;
            if (matches.size() == 1) {
                write_variable(scope, matches.front().found_in, matches.front().sym);
                write_selectors(rest);
                return nullptr;
            }
            if (matches.empty()) {
                // With no full symbol for the prefix, a linker symbol will do. It is tried before
                // a shorter prefix is.
                if (minimal_symbol* linker = ada_lookup_simple_minsym(prefix)) {
                    write_exp_msymbol(linker);
                    write_selectors(rest);
                    return nullptr;
                }
                // A name given in full as part of Standard is not retried with fewer components.
                if (tail == length && encoded.starts_with("standard__"))
                    throw_formatted_error("No definition of \"%s\" found.", name);
                tail = last_separator(encoded, tail);
                continue;
            }
            // Several entities: the choice waits until the whole expression is known.
            write_group(OP_VAR_VALUE, [&] {
                write_exp_elt_block(scope);
                write_exp_elt_sym(ada_unresolved_placeholder(prefix));
            });
            write_selectors(rest);
            return nullptr;
        }
        // No prefix matched and none was replaced, so another pass would search for the same name;
        // the errors below say why.
        if (!renamed)
            break;
        // Renamings that lead back to each other would never settle, so the tenth replacement is
        // an error.
        if (pass + 1 == most_renamings)
            throw_formatted_error("Could not find renamed symbol \"%s\"", name);
    }

    if (!have_full_symbols() && !have_partial_symbols() && !scope)
        throw_formatted_error("No symbol table is loaded.  Use the \"file\" command.");
    if (context == expression_block())
        throw_formatted_error("No definition of \"%s\" in current context.", name);
    throw_formatted_error("No definition of \"%s\" in specified context.", name);
}

// Writes the object that a renaming stands for: first the entity, itself resolved if it is another
// object renaming, then the steps. "XA" dereferences, "XS" indexes, "XL" followed by "XS" slices,
// and "XR" selects a component. "XS3XRnext" writes the constant 3, a call with one argument, and a
// selection of "next". `depth` falls by one with each nested renaming, and at 0 the chain is
// refused.
void ada_actions::write_object_renaming(const block* original, std::string_view entity, std::string_view steps,
                                        int depth)
{
    if (depth <= 0)
        throw_formatted_error("Could not find renamed symbol");
    if (!original)
        original = get_selected_block();

    block_symbol renamed = ada_lookup_encoded_symbol(entity, original, VAR_DOMAIN);
    if (!renamed)
        throw_formatted_error("Could not find renamed variable: %s", ada_decode(entity));
    if (renamed.sym->aclass == LOC_TYPEDEF)
        renamed.found_in = original;
    const ada_renaming inner = ada_parse_renaming(renamed.sym);
    if (inner.kind == ada_renaming_kind::none)
        write_variable(original, renamed.found_in, renamed.sym);
    else if (inner.kind == ada_renaming_kind::object)
        write_object_renaming(renamed.found_in, inner.renamed, inner.expression, depth - 1);
    else
        bad_renaming_encoding();

    // Tells what the next bound means. For "XL2XS5" the lower bound 2 moves the state to
    // upper_bound, and the 5 then completes the slice and returns it to simple_index.
    enum class slice_state { simple_index, lower_bound, upper_bound } state = slice_state::simple_index;
    while (!steps.empty()) {
        if (steps.front() != 'X' || steps.size() < 2)
            bad_renaming_encoding();
        const char step = steps[1];
        steps.remove_prefix(2);
        switch (step) {
        case 'A': write_exp_elt_opcode(UNOP_IND); break;
        case 'L': state = slice_state::lower_bound; [[fallthrough]];
        case 'S': {
            // An index is a literal number or the name of a variable, told apart by the first
            // character. Text that starts with a digit has to be digits throughout.
            if (!steps.empty() && steps.front() >= '0' && steps.front() <= '9') {
                const std::string_view digits = take_until_step(steps);
                longest number = 0;
                for (char c : digits) {
                    if (c < '0' || c > '9')
                        bad_renaming_encoding();
                    number = number * 10 + (c - '0');
                }
                write_exp_long_constant(types().builtin_int, number);
            } else {
                const std::string index_name(take_until_step(steps));
                block_symbol index = ada_lookup_encoded_symbol(index_name, nullptr, VAR_DOMAIN);
                if (!index)
                    throw_formatted_error("Could not find %s", index_name);
                if (index.sym->aclass == LOC_TYPEDEF)
                    index.found_in = original;
                // The null scope lets an index variable that needs a frame tie the expression to
                // its block.
                write_variable(nullptr, index.found_in, index.sym);
            }
            if (state == slice_state::simple_index) {
                // Indexing an array is written like a call with one argument, as Ada uses the same
                // notation for both.
                call(1);
            } else if (state == slice_state::lower_bound) {
                state = slice_state::upper_bound;
            } else {
                write_exp_elt_opcode(TERNOP_SLICE);
                state = slice_state::simple_index;
            }
            break;
        }
        case 'R':
            if (state != slice_state::simple_index)
                bad_renaming_encoding();
            member(take_until_step(steps));
            break;
        default: bad_renaming_encoding();
        }
    }
    // A lower bound whose upper bound never came is an error in the encoding.
    if (state != slice_state::simple_index)
        bad_renaming_encoding();
}

// For a value, already written, this takes its address and answers null; for a type it writes
// nothing and answers the pointer type.
type* ada_actions::access_of(type* target)
{
    if (!target) {
        write_exp_elt_opcode(UNOP_ADDR);
        return nullptr;
    }
    return lookup_pointer_type(target);
}

// Finds the block named on the left of a scope operator. A leading quote means that the name is
// taken as it stands, without encoding. Without a context a function is preferred and a source
// file comes next, giving its static block; within a context only a function will do. The first
// match decides, and others merely cause a warning.
const block* ada_actions::block_lookup(const block* context, std::string_view raw)
{
    const bool quoted = raw.starts_with('\'');
    const std::string name = quoted ? std::string(raw.substr(1)) : ada_encode(raw);
    const std::vector<block_symbol> matches = ada_lookup_symbol_list(name, context, VAR_DOMAIN, true);
    const bool function = !matches.empty() && matches.front().sym->aclass == LOC_BLOCK;
    if (!context) {
        if (!function)
            if (symtab* file = lookup_symtab(name))
                return file->blockvector->static_block();
        if (!function)
            throw_formatted_error("No file or function \"%s\".", raw);
    } else if (!function) {
        throw_formatted_error("No function \"%s\" in specified context.", raw);
    }
    if (matches.size() > 1)
        report_warning("Function name \"%s\" ambiguous here", raw);
    return matches.front().sym->function_block;
}

// A dotted name has to denote a value. A simple name becomes a variable when it has exactly one
// match and that is not a type; otherwise its text is written as OP_NAME, which leaves the meaning
// open.
void ada_actions::name_association(std::string_view name)
{
    if (name.find('.') != std::string_view::npos) {
        if (var_or_type(nullptr, name))
            throw_formatted_error("Invalid use of type.");
        return;
    }
    const std::vector<block_symbol> matches = ada_lookup_symbol_list(name, expression_block(), VAR_DOMAIN, true);
    if (matches.size() == 1 && matches.front().sym->aclass != LOC_TYPEDEF)
        return write_variable(nullptr, matches.front().found_in, matches.front().sym);
    write_group(OP_NAME, [&] { write_exp_string(name); });
}

type* ada_system_address_type()
{
    if (type* address = language_lookup_primitive_type(parser_state.language(), parser_state.arch(), "system__address"))
        return address;
    return types().builtin_data_pointer;
}

} // namespace kiv
