// Printing types and values as Ada writes them.
#include "lang/ada/ada_language.h"
#include "lang/ada/names.h"
#include "lang/ada/printers.h"

#include "lang/c/c_language.h"
#include "lang/type_print.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/format.h"
#include "value/print.h"
#include "value/print_settings.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <string>

namespace kiv {
namespace {

// Writes types and values in Ada syntax and leaves the forms it does not handle itself to the C
// printers. ada_print_type handles one type and calls itself, directly or through the helpers, for
// targets, components and parameters. Its show argument sets the depth: at zero or below a name is
// enough, above zero the definition is written out, and it drops on the way into arrays and
// records. ada_val_print does the same for values, going back through the generic printers for
// components. Both share ada_enum_name for literals, while strings and characters meet in
// ada_emit_char.
bool is_graphic(int c)
{
    return c >= 0x20 && c <= 0x7e;
}

// The name of a type as the user reads it, or empty.
std::string decoded_type_name(type* t)
{
    const char* name = t->name();
    if (!name)
        return {};
    const std::string decoded = ada_decode(name);
    // ada_decode puts a name it cannot decode between angle brackets. Such a type counts as
    // unnamed, so ada_print_type describes its structure instead.
    if (decoded.starts_with('<'))
        return {};
    return decoded;
}

// Writes the bounds of an index or range type. An enumeration gives its first and last literal, so
// (red, green, blue) becomes red .. blue; other types give numbers, and one whose bounds cannot be
// found gives <>.
void print_range_of(type* index, ui_file& stream)
{
    type* resolved = check_typedef(index);
    if (resolved->code() == TYPE_CODE_ENUM && !resolved->fields().empty()) {
        filtered_fputs(ada_enum_name(resolved->fields().front().name_or_empty()), stream);
        filtered_fputs(" .. ", stream);
        filtered_fputs(ada_enum_name(resolved->fields().back().name_or_empty()), stream);
        return;
    }
    const std::optional<discrete_bounds> bounds = get_discrete_bounds(resolved);
    if (!bounds) {
        filtered_fputs("<>", stream);
        return;
    }
    filtered_fprintf(stream, "%s .. %s", std::to_string(bounds->low), std::to_string(bounds->high));
}

// Folds directly nested arrays into one list of dimensions, so an array of 3 rows by 4 columns
// reads array (1 .. 3, 1 .. 4) of its element type.
void print_array_type(type* array, ui_file& stream, int show, int level)
{
    filtered_fputs("array (", stream);
    type* level_type = array;
    bool first = true;
    while (level_type->code() == TYPE_CODE_ARRAY) {
        if (!first)
            filtered_fputs(", ", stream);
        first = false;
        print_range_of(level_type->index_type(), stream);
        // The step to the element comes before the name test, so a name on the outermost array
        // does not end the walk.
        level_type = check_typedef(level_type->target_type());
        // Only a nested array without a name of its own is another dimension.
        if (level_type->name())
            break;
    }
    filtered_fputs(") of ", stream);
    // A show of 0 stays 0 here instead of going negative, so an unnamed record as element is still
    // written out.
    ada_print_type(level_type, "", stream, show == 0 ? 0 : show - 1, level + 1);
}

// LEVEL is the indentation of the line the record starts on: components go four columns further in
// and "end record" returns to it. A negative show gives the short form without components.
void print_record_type(type* record, ui_file& stream, int show, int level)
{
    filtered_fputs("record", stream);
    if (show < 0) {
        filtered_fputs(" ... end record", stream);
        return;
    }
    int printed = 0;
    for (const field& component : record->fields()) {
        const std::string_view name = component.name_or_empty();
        if (name.starts_with('_'))
            continue; // hidden components
        filtered_fputs("\n" + std::string(static_cast<std::size_t>(level + 4), ' '), stream);
        // With the usual show of 1 a component gets 0, so a named type appears by name. That also
        // ends the descent for a record that refers to itself through an access type.
        ada_print_type(component.type, name, stream, show - 1, level + 4);
        filtered_fputs(";", stream);
        ++printed;
    }
    // Counts the components written, not those present, so a record with nothing but hidden ones
    // is shown as null.
    if (printed > 0)
        filtered_fputs("\n" + std::string(static_cast<std::size_t>(level), ' ') + "end record", stream);
    else
        filtered_fputs(" null; end record", stream);
}

void print_enumeration_type(type* enumeration, ui_file& stream)
{
    filtered_fputs("(", stream);
    // The value a literal has if it follows its predecessor. Values 0, 1, 5, 6 print as (a, b, c
    // => 5, d): the gap is marked once and counting resumes from 6.
    longest expected = 0;
    bool first = true;
    for (const field& literal : enumeration->fields()) {
        if (!first)
            filtered_fputs(", ", stream);
        first = false;
        filtered_fputs(ada_enum_name(literal.name_or_empty()), stream);
        if (literal.enumval() != expected)
            filtered_fprintf(stream, " => %s", std::to_string(literal.enumval()));
        expected = literal.enumval() + 1;
    }
    filtered_fputs(")", stream);
}

// Writes a procedure when there is no result type or it is void, and a function otherwise. NAME
// goes after the keyword, which is why ada_print_type writes no "name: " before a function.
void print_function_type(type* function, std::string_view name, ui_file& stream)
{
    type* result = function->target_type();
    const bool procedure = !result || check_typedef(result)->code() == TYPE_CODE_VOID;
    filtered_fputs(procedure ? "procedure" : "function", stream);
    if (!name.empty())
        filtered_fprintf(stream, " %s", name);
    if (function->nfields() > 0) {
        filtered_fputs(" (", stream);
        for (int i = 0; i < function->nfields(); ++i) {
            if (i)
                filtered_fputs("; ", stream);
            // Parameters are labelled by position, a1, a2 and so on, and their types are printed
            // with a show of -1 to keep them short.
            filtered_fprintf(stream, "a%d: ", i + 1);
            ada_print_type(function->fields()[static_cast<std::size_t>(i)].type, "", stream, -1, 0);
        }
        filtered_fputs(")", stream);
    }
    if (!procedure) {
        filtered_fputs(" return ", stream);
        ada_print_type(result, "", stream, 0, 0);
    }
}

} // namespace

// Drops the qualification up to the last "__", so pack__color__red becomes red. A name encoding a
// character comes back in single quotes, which ada_val_print relies on to recognise it.
std::string ada_enum_name(std::string_view name)
{
    if (const std::size_t separator = name.rfind("__"); separator != std::string_view::npos)
        name.remove_prefix(separator + 2);
    if (name.size() == 4 && name.starts_with("QU")) {
        const int code = std::stoi(std::string(name.substr(2)), nullptr, 16);
        if (is_graphic(code))
            return string_printf("'%c'", static_cast<char>(code));
        return string_printf("'[\"%02x\"]'", code);
    }
    return std::string(name);
}

void ada_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level)
{
    // Anything from the first "___" on is encoding and is not shown: size___x prints as size.
    // Without one, find returns npos and substr keeps the whole name.
    std::string_view prefix = variable.substr(0, variable.find("___"));
    // Tested before the type is resolved. Access and reference types can thus pass their target on
    // without a check of their own.
    if (!printed) {
        if (!variable.empty())
            filtered_fprintf(stream, "%s: ", prefix);
        filtered_fputs("<null type?>", stream);
        return;
    }
    type* resolved = check_typedef(printed);
    if (!variable.empty() && resolved->code() != TYPE_CODE_FUNC)
        filtered_fprintf(stream, "%s: ", prefix);
    // Taken from the type as given, not the resolved one, so a typedef appears under its own name.
    const std::string name = decoded_type_name(printed);
    if (!name.empty() && show <= 0) {
        filtered_fputs(name, stream);
        return;
    }
    switch (resolved->code()) {
    case TYPE_CODE_PTR:
        filtered_fputs("access ", stream);
        // Show is passed on undiminished, so a request for the definition of an access type spells
        // out what it points to.
        ada_print_type(resolved->target_type(), "", stream, show, level);
        break;
    case TYPE_CODE_REF:
        filtered_fputs("<ref> ", stream);
        ada_print_type(resolved->target_type(), "", stream, show, level);
        break;
    case TYPE_CODE_ARRAY:
        print_array_type(resolved, stream, show, level);
        break;
    case TYPE_CODE_BOOL:
        filtered_fputs("(false, true)", stream);
        break;
    case TYPE_CODE_INT:
        // A name gets this far when show is above zero. A scalar has no structure to write out, so
        // the name still serves, and without one the size does, as in <4-byte integer>.
        if (!name.empty())
            filtered_fputs(name, stream);
        else
            filtered_fprintf(stream, "<%d-byte integer>", static_cast<int>(resolved->length));
        break;
    case TYPE_CODE_RANGE:
        filtered_fputs("range ", stream);
        print_range_of(resolved, stream);
        break;
    case TYPE_CODE_FLT:
        if (!name.empty())
            filtered_fputs(name, stream);
        else
            filtered_fprintf(stream, "<%d-byte float>", static_cast<int>(resolved->length));
        break;
    case TYPE_CODE_ENUM:
        if (show < 0)
            filtered_fputs("(...)", stream);
        else
            print_enumeration_type(resolved, stream);
        break;
    case TYPE_CODE_STRUCT:
        print_record_type(resolved, stream, show, level);
        break;
    case TYPE_CODE_FUNC:
        print_function_type(resolved, variable, stream);
        break;
    default:
        filtered_fputs("<", stream);
        // Gets the unresolved type. The angle brackets mark the text between them as not being
        // Ada.
        c_print_type(printed, "", stream, show, level);
        filtered_fputs(">", stream);
        break;
    }
}

void ada_print_typedef(type* defined, symbol*, ui_file& stream)
{
    // A show of 1 gets past the test that would stop at the type's own name and print no
    // definition.
    ada_print_type(defined, "", stream, 1, 0);
}

// Writes one character without its surrounding quotes. A double quote is doubled inside a string,
// but not in a character literal, where QUOTER is a single quote. A character that is not graphic
// becomes its low byte in hex: 10 gives ["0a"].
void ada_emit_char(int character, type*, ui_file& stream, char quoter)
{
    if (character == quoter && quoter == '"')
        filtered_fputs("\"\"", stream);
    else if (is_graphic(character))
        filtered_fprintf(stream, "%c", static_cast<char>(character));
    else
        filtered_fprintf(stream, "[\"%02x\"]", static_cast<unsigned>(character) & 0xff);
}

void ada_printchar(int character, type* char_type, ui_file& stream)
{
    filtered_fputs("'", stream);
    ada_emit_char(character, char_type, stream, '\'');
    filtered_fputs("'", stream);
}

void ada_printstr(ui_file& stream, type* element_type, std::span<const byte> bytes, std::string_view,
                  bool force_ellipses, const value_print_settings& options)
{
    // The lower limit of 1 prevents a division by zero for an element type of no length.
    const std::size_t width = std::max<std::size_t>(check_typedef(element_type)->length, 1);
    const std::size_t length = bytes.size() / width;
    // An empty string returns here, before FORCE_ELLIPSES is looked at.
    if (length == 0) {
        filtered_fputs("\"\"", stream);
        return;
    }
    auto character = [&](std::size_t i) {
        // Only the low byte of a wider element is kept, so characters that differ above it print
        // alike and count as one run.
        return static_cast<int>(unpack_long(element_type, bytes.subspan(i * width, width)) & 0xff);
    };
    bool in_quote = false;
    bool after_repeat = false;
    unsigned things = 0;
    std::size_t i = 0;
    // Alternates between quoted stretches and repeat groups. With a repeats limit of 10, "ab" and
    // twelve x print as "ab", 'x' <repeats 12 times>. IN_QUOTE says whether a closing quote is
    // due, AFTER_REPEAT whether a comma must come before the next stretch.
    for (; i < length && things < options.elements; ) {
        const int c = character(i);
        std::size_t run = 1;
        while (i + run < length && character(i + run) == c)
            ++run;
        if (run > options.repeats) {
            if (in_quote) {
                filtered_fputs("\", ", stream);
                in_quote = false;
            } else if (after_repeat || i > 0) {
                filtered_fputs(", ", stream);
            }
            ada_printchar(c, element_type, stream);
            filtered_fprintf(stream, " <repeats %u times>", static_cast<unsigned>(run));
            i += run;
            // A run costs the repeats limit whatever its length, so one long run does not use up
            // the elements limit by itself.
            things += options.repeats;
            after_repeat = true;
            continue;
        }
        if (!in_quote) {
            if (after_repeat)
                filtered_fputs(", ", stream);
            filtered_fputs("\"", stream);
            in_quote = true;
        }
        ada_emit_char(c, element_type, stream, '"');
        ++things;
        ++i;
        after_repeat = false;
    }
    if (in_quote)
        filtered_fputs("\"", stream);
    if (force_ellipses || i < length)
        filtered_fputs("...", stream);
}

void ada_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
{
    type* resolved = check_typedef(object.type);
    switch (resolved->code()) {
    case TYPE_CODE_ARRAY: {
        type* element = check_typedef(resolved->target_type());
        // An array counts as text when its elements are one byte wide and of the type named
        // character. Other one-byte integers print as numbers in an aggregate, and so does text
        // under a format other than 's'.
        const bool string = (element->code() == TYPE_CODE_INT || element->code() == TYPE_CODE_CHAR)
                            && element->length == 1 && element->name()
                            && std::string_view(element->name()) == "character";
        if (string && (options.format == 0 || options.format == 's')) {
            ada_printstr(stream, element, object.bytes(), {}, false, options);
            return;
        }
        filtered_fputs("(", stream);
        const std::optional<discrete_bounds> bounds = get_discrete_bounds(resolved->index_type());
        // A low bound is shown when it is not the one a reader would assume. An array indexed 3 ..
        // 5 starts with "3 => ", one indexed 1 .. 3 does not, and an empty array gets no bound.
        if (bounds && !options.array_indexes && resolved->length > 0) {
            type* index = check_typedef(resolved->index_type());
            // Looks through ranges to the type they restrict, since the usual low bound depends on
            // whether that is a boolean, an enumeration or a number.
            while (index->code() == TYPE_CODE_RANGE && index->target_type())
                index = check_typedef(index->target_type());
            longest usual = 1;
            if (index->code() == TYPE_CODE_BOOL)
                usual = 0;
            else if (index->code() == TYPE_CODE_ENUM && !index->fields().empty())
                usual = index->fields().front().enumval();
            if (bounds->low != usual) {
                value* low = value_from_longest(resolved->index_type(), bounds->low);
                val_print_value(low, stream, recurse + 1, options, current_language);
                filtered_fputs(" => ", stream);
            }
        }
        print_array_elements(object, stream, recurse, options);
        filtered_fputs(")", stream);
        return;
    }
    case TYPE_CODE_STRUCT: {
        filtered_fputs("(", stream);
        bool comma = false;
        for (int i = 0; i < resolved->nfields(); ++i) {
            const field& component = resolved->fields()[static_cast<std::size_t>(i)];
            const std::string_view name = component.name_or_empty();
            if (name.starts_with('_'))
                continue;
            if (comma)
                filtered_fputs(", ", stream);
            // Set after the test for hidden components, so that a skipped one leaves no stray
            // comma.
            comma = true;
            if (options.pretty())
                filtered_fputs("\n" + std::string(static_cast<std::size_t>(2 + 2 * recurse), ' '), stream);
            filtered_fprintf(stream, "%s => ", name);
            // A packed component need not start or end on a byte, so its bits are extracted and
            // made into a value of their own. Any other is viewed in place, at its bit position
            // divided by 8.
            if (component.bitsize) {
                const longest bits = unpack_bits_as_long(component.type, object.bytes(), component.bitpos(),
                                                         static_cast<int>(component.bitsize));
                val_print_value(value_from_longest(component.type, bits), stream, recurse + 1, options,
                                current_language);
            } else {
                val_print(object.part(component.type, component.bitpos() / 8), stream, recurse + 1, options,
                          current_language);
            }
        }
        // The closing parenthesis gets its own line when at least one component was printed; an
        // empty record stays ().
        if (comma && options.pretty())
            filtered_fputs("\n" + std::string(static_cast<std::size_t>(2 * recurse), ' '), stream);
        filtered_fputs(")", stream);
        return;
    }
    case TYPE_CODE_ENUM: {
        // An explicit format overrides the literals and falls to c_val_print below.
        if (options.format)
            break;
        const longest number = unpack_long(resolved, object.bytes());
        for (const field& literal : resolved->fields())
            if (literal.enumval() == number) {
                const std::string name = ada_enum_name(literal.name_or_empty());
                // A literal that is a character is preceded by its number, in the same form as
                // character values below. A number that matches no literal is printed bare after
                // the loop.
                if (name.starts_with('\''))
                    filtered_fprintf(stream, "%s %s", std::to_string(number), name);
                else
                    filtered_fputs(name, stream);
                return;
            }
        filtered_fputs(std::to_string(number), stream);
        return;
    }
    case TYPE_CODE_INT:
        if (!options.format && resolved->length == 1 && resolved->name()
            && std::string_view(resolved->name()) == "character") {
            // Prints the code and then the character: 65 'A'. The code keeps its sign while the
            // character takes the low byte, so -23 in a signed type gives -23 '["e9"]'.
            const longest code = unpack_long(resolved, object.bytes());
            filtered_fprintf(stream, "%s ", std::to_string(code));
            ada_printchar(static_cast<int>(code & 0xff), resolved, stream);
            return;
        }
        break;
    default:
        break;
    }
    // Reached by the kinds without a case above and by the cases that broke out of the switch.
    c_val_print(object, stream, recurse, options);
}

void ada_value_print(value* printed, ui_file& stream, const value_print_settings& options)
{
    // The caller's options are const, so the change that has references followed is made on a copy
    // and lasts for this value.
    value_print_settings top_level = options;
    top_level.deref_refs = true;
    type* resolved = check_typedef(value_type(printed));
    if (resolved->code() == TYPE_CODE_PTR) {
        type* target = check_typedef(resolved->target_type());
        // A pointer is preceded by its type in parentheses, unless it points to a signed one-byte
        // integer.
        if (!(target->code() == TYPE_CODE_INT && target->length == 1 && !target->is_unsigned())) {
            filtered_fputs("(", stream);
            type_print(value_type(printed), "", stream, -1);
            filtered_fputs(") ", stream);
        }
    }
    val_print(view_of_value(printed), stream, 0, top_level, current_language);
}

} // namespace kiv
