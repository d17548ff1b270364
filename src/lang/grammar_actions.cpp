/*
 * Turns the names and types that a grammar has recognised into expression elements, using the
 * language and architecture that parser_state holds. Variable and function names go through one
 * lookup helper, whose result is written as an element or, for a function, reduced to its block so
 * that names inside it can be looked up next. A failed lookup raises an error.
 */
#include "lang/grammar_actions.h"

#include "common/errors.h"
#include "expr/builder.h"
#include "frame/frame_values.h"
#include "lang/language.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/symbol.h"
#include "value/type.h"

namespace kiv {

namespace {

block_symbol lookup_variable(std::string_view name, const block* scope)
{
    return lookup_symbol_in_language(name, scope, VAR_DOMAIN, parser_state.language()->la_number);
}

} // namespace

void write_type_size(type* measured)
{
    const std::uint32_t size = checked_type_length(measured);
    write_exp_long_constant(language_size_type_holding(parser_state.language(), parser_state.arch(), size), size);
}

void write_variable(const block* scope, symbol* variable)
{
    write_group(OP_VAR_VALUE, [&] {
        write_exp_elt_block(scope);
        write_exp_elt_sym(variable);
    });
}

void write_linker_symbol(std::string_view name)
{
    if (minimal_symbol* found = lookup_minimal_symbol(name))
        return write_exp_msymbol(found);
    require_symbols();
    throw_formatted_error("No symbol \"%s\" in current context.", name);
}

symbol* write_variable_in_block(const block* scope, std::string_view name)
{
    const block_symbol found = lookup_variable(name, scope);
    if (!found)
        throw_formatted_error("No symbol \"%s\" in specified context.", name);
    // A variable that needs a frame ties the expression to the block where it was found, which
    // need not be the scope given.
    if (symbol_read_needs_frame(found.sym))
        note_innermost_block(found.found_in);
    write_variable(found.found_in, found.sym);
    return found.sym;
}

const block* nested_function_block(const block* scope, std::string_view name)
{
    const symbol* function = lookup_variable(name, scope).sym;
    // An unknown name gives a null symbol and takes the same error as a name that is no function.
    if (!function || function->aclass != LOC_BLOCK)
        throw_formatted_error("No function \"%s\" in specified context.", name);
    return function->function_block;
}

} // namespace kiv
