// The commands that print types, and the entry points to the current language's type printer.
#include "lang/type_print.h"

#include "cli/command.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "lang/cxx/abi.h"
#include "lang/language.h"
#include "symtab/lazy_symbols.h"
#include "ui/output.h"
#include "value/cast.h"
#include "value/history.h"
#include "value/print.h"
#include "value/type_dump.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

// The run-time type of a class object, or of the class object that a pointer or reference leads
// to. Only one level of indirection is looked through, so a pointer to a pointer to a class gives
// the empty result, and so does a plain integer.
runtime_type_info real_type_of(value* described)
{
    type* declared = check_typedef(value_type(described));
    if (type_is_pointer_or_reference(declared) && check_typedef(declared->target_type())->code() == TYPE_CODE_STRUCT)
        return value_rtti_indirect_type(described);
    return declared->code() == TYPE_CODE_STRUCT ? cp_abi_rtti_type(described) : runtime_type_info{};
}

// The class whose contents a type shows, looking through what points to it or is made of it; null for none.
type* shown_class(type* shown)
{
    // The bound stops a long or circular chain of types: a class behind seven pointers is still
    // found, one behind eight gives null.
    for (int steps = 0; steps < 8 && shown; ++steps) {
        shown = check_typedef(shown);
        if (shown->is_struct_or_union())
            return shown;
        const type_code code = shown->code();
        if (code != TYPE_CODE_PTR && code != TYPE_CODE_REF && code != TYPE_CODE_ARRAY && code != TYPE_CODE_FUNC &&
            code != TYPE_CODE_METHOD)
            return nullptr;
        shown = shown->target_type();
    }
    return nullptr;
}

// Both commands come here and differ only in SHOW, which decides whether a class is read in
// beforehand and how far the declared type is expanded. With no expression, the value history
// supplies the value.
void whatis_ptype_common(std::string_view text, int show)
{
    // This lasts until the function returns or raises an error, so it covers the parsing, the
    // evaluation and the printing alike.
    const scoped_wanting_types_only types_only;
    value* described = text.empty() ? access_value_history(0) : evaluate_type(*parse_expression(text));
    // Looked up only under the `object` print setting, and before "type = " is written, so that an
    // error here leaves no half-printed line.
    const runtime_type_info real = get_user_print_options().object ? real_type_of(described) : runtime_type_info{};
    // A class may be read only when it is first asked for. Should that fail, the error comes before any output.
    if (type* shown = show > 0 ? shown_class(value_type(described)) : nullptr)
        shown->contents();

    filtered_puts("type = ");
    if (real) {
        filtered_puts("/* real type = ");
        // The real type is never expanded, even for "ptype": SHOW applies to the declared type,
        // which then follows on a line of its own.
        type_print(real.type, "", *std_out_stream, -1);
        filtered_puts(real.full ? " */\n" : " (incomplete object) */\n");
    }
    type_print(value_type(described), "", *std_out_stream, show);
    filtered_puts("\n");
}

// A level of -1 prints a class by name alone, and also skips reading its contents.
void whatis_command(std::string_view args, bool)
{
    whatis_ptype_common(args, -1);
}

void ptype_command(std::string_view args, bool)
{
    whatis_ptype_common(args, 1);
}

// ENUMERATION must already be free of typedefs. If two enumerators share a value, the first one
// declared is printed. A number that matches none, such as 3 where only 1 and 2 are named, is
// printed in decimal.
void print_enumerator(const type* enumeration, longest number, ui_file& stream)
{
    const auto enumerators = enumeration->fields();
    if (const auto found = std::ranges::find(enumerators, number, &field::enumval); found != enumerators.end())
        filtered_fputs(found->name_or_empty(), stream);
    else
        print_longest(stream, 'd', false, number);
}

} // namespace

// The wording is left to the current language, so the same type may print differently once the
// language changes.
void type_print(type* printed, std::string_view variable, ui_file& stream, int show)
{
    current_language->la_print_type(printed, variable, stream, show, 0);
}

std::optional<std::string> type_to_string(type* printed)
{
    try {
        mem_file text;
        type_print(printed, "", text, -1);
        return text.take();
    } catch (const exception&) {
        // Text printed before the error is dropped with the buffer, so a caller never gets part of
        // a name.
        return std::nullopt;
    }
}

// Typedefs are resolved first, so the form follows the underlying type. Codes with no scalar form
// raise an error before anything is written.
void print_type_scalar(type* scalar_type, longest number, ui_file& stream)
{
    type* resolved = check_typedef(scalar_type);
    switch (resolved->code()) {
    case TYPE_CODE_ENUM: print_enumerator(resolved, number, stream); break;
    case TYPE_CODE_INT: print_longest(stream, resolved->is_unsigned() ? 'u' : 'd', false, number); break;
    // A range prints as its base type does, so a range over an enumeration shows enumerators. The
    // inner call does the flushing.
    case TYPE_CODE_RANGE: return print_type_scalar(resolved->target_type(), number, stream);
    // Only the low eight bits are kept: 321 prints as character 65.
    case TYPE_CODE_CHAR: current_language->la_print_char(static_cast<unsigned char>(number), resolved, stream); break;
    case TYPE_CODE_BOOL: filtered_fputs(number ? "TRUE" : "FALSE", stream); break;
    case TYPE_CODE_FLAGS:
    case TYPE_CODE_BITSTRING:
    case TYPE_CODE_COMPLEX:
    case TYPE_CODE_TYPEDEF:
    case TYPE_CODE_DECFLOAT:
    case TYPE_CODE_MODULE:
    case TYPE_CODE_INTERNAL_FUNCTION: throw_formatted_error("Invalid type code in symbol table.");
    default: throw_formatted_error("internal error: unhandled type in print_type_scalar");
    }
    stream.flush();
}

void unsupported_print_typedef(type*, symbol*, ui_file&)
{
    throw_formatted_error("Language not supported.");
}

void maint_print_type_command(std::string_view args, bool)
{
    if (args.empty())
        return;
    // The parsed expression must outlive the choice below. When it starts with OP_TYPE, its second
    // element holds the type, which is dumped as written; for anything else the type of the
    // evaluated expression is dumped.
    const expression_ptr parsed = parse_expression(args);
    // Evaluating a type name would look through a typedef.
    recursive_dump_type(parsed->opcode_at(0) == OP_TYPE ? parsed->elements[1].type
                                                        : value_type(evaluate_type(*parsed)));
}

void _initialize_typeprint()
{
    add_top_command("ptype", command_class::data, ptype_command,
                    "Print definition of type TYPE.\n"
                    "Argument may be a type name defined by typedef, or \"struct STRUCT-TAG\"\n"
                    "or \"class CLASS-NAME\" or \"union UNION-TAG\" or \"enum ENUM-TAG\".\n"
                    "The selected stack frame's lexical context is used to look up the name.\n"
                    "Contrary to \"whatis\", \"ptype\" always unrolls any typedefs.");
    add_top_command("whatis", command_class::data, whatis_command,
                    "Print data type of expression EXP.\n"
                    "Only one level of typedefs is unrolled.  See also \"ptype\".");
}

} // namespace kiv
