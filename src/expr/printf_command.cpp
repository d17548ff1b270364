// The commands printf and eval.

#include "cli/command.h"
#include "cli/execute.h"
#include "common/errors.h"
#include "common/printf_format.h"
#include "expr/evaluate.h"
#include "expr/print_commands.h"
#include "lang/language.h"
#include "target/memory.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/charset.h"
#include "value/decimal_float.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_string.h"
#include "value/scalars.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {

namespace {

template <typename Argument>
std::string apply_conversion(std::string_view conversion, const Argument& argument)
{
    return string_printf(runtime_format{conversion}, argument);
}

// Without its terminator. A string that the end of memory ends has none, and keeps all its characters.
std::vector<byte> read_whole_string(value* pointer, unsigned width)
{
    core_addr address = value_as_address(pointer);
    target_characters string = read_target_string(address, std::nullopt, width, print_unlimited);
    if (string.error)
        memory_error(string.error, address + string.bytes.size());
    const bool terminated = string.bytes.size() >= width &&
                            std::ranges::all_of(std::span(string.bytes).last(width), [](byte b) { return b == 0; });
    if (terminated)
        string.bytes.resize(string.bytes.size() - width);
    return std::move(string.bytes);
}

type* wide_character_type(value* argument)
{
    return check_typedef(lookup_typename(current_language, get_type_arch(value_type(argument)), "wchar_t"));
}

std::string host_text(std::span<const byte> bytes, const type* wide_type)
{
    std::string text;
    encoding source{target_wide_charset(get_type_arch(wide_type)), wide_type->length, type_byte_order(wide_type)};
    convert_between_encodings(source, {host_charset()}, bytes, text, TRANSLIT_ESCAPE);
    return text;
}

// A long is as wide as an int on the target.
std::string format_integer(std::string_view conversion, value* argument)
{
    auto number = static_cast<std::int32_t>(value_as_long(argument));
    if (conversion.find('h') != std::string_view::npos)
        number = conversion.ends_with('d') || conversion.ends_with('i') ? static_cast<std::int16_t>(number)
                                                                        : static_cast<std::uint16_t>(number);
    return apply_conversion(conversion, number);
}

std::string format_pointer(std::string_view conversion, value* argument)
{
    std::string padding(conversion);
    std::erase(padding, '#');
    padding.back() = 's';
    auto address = static_cast<core_addr>(value_as_long(argument));
    return apply_conversion(padding, address ? string_printf("%#x", address) : "(nil)");
}

std::string format_double(std::string_view conversion, value* argument)
{
    return apply_conversion(conversion, value_as_double(value_from_bytes(float_type_of_length(value_type(argument)),
                                                                         value_contents(argument))));
}

std::string format_wide_character(std::string_view conversion, value* argument)
{
    type* wide_type = wide_character_type(argument);
    type* given = check_typedef(value_type(argument));
    if (given->code() != TYPE_CODE_INT || given->length != wide_type->length)
        throw_formatted_error("expected wchar_t argument for %%lc");
    return apply_conversion(conversion, host_text(value_contents(argument), wide_type));
}

// Flags, width and precision are ignored: a decimal number carries its own precision. Only a decimal number is
// converted, to the length that the conversion names; any other argument prints as the decimal zero.
std::string format_decimal(std::string_view conversion, value* argument)
{
    const builtin_type_set& builtin = arch_builtin_types(get_type_arch(value_type(argument)));
    conversion.remove_suffix(1);
    type* wanted = conversion.ends_with("H")    ? builtin.builtin_decimal32
                   : conversion.ends_with("DD") ? builtin.builtin_decimal128
                                                : builtin.builtin_decimal64;
    value* number = allocate_value(wanted);
    if (check_typedef(value_type(argument))->code() == TYPE_CODE_DECFLOAT)
        decimal_convert_length(decimal_contents(argument), decimal_contents_raw(number));
    else
        decimal_from_text(decimal_contents_raw(number), "0");
    return decimal_to_text(decimal_contents(number));
}

std::string format_argument_value(const printf_piece& piece, value* argument)
{
    switch (piece.argument_class) {
    case printf_class::pointer: return format_pointer(piece.text, argument);
    case printf_class::double_argument: return format_double(piece.text, argument);
    case printf_class::decimal_float: return format_decimal(piece.text, argument);
    case printf_class::wide_character: return format_wide_character(piece.text, argument);
    case printf_class::string: {
        std::vector<byte> bytes = read_whole_string(argument, 1);
        return apply_conversion(piece.text, std::string(bytes.begin(), bytes.end()));
    }
    case printf_class::wide_string: {
        type* wide_type = wide_character_type(argument);
        return apply_conversion(piece.text, host_text(read_whole_string(argument, wide_type->length), wide_type));
    }
    case printf_class::long_long_argument: throw_formatted_error("long long not supported in printf");
    case printf_class::long_double_argument: throw_formatted_error("long double not supported in printf");
    default: return format_integer(piece.text, argument);
    }
}

std::vector<printf_piece> take_format(std::string_view& text)
{
    if (text.empty())
        error_missing_argument("format-control string and values to print");
    text = skip_spaces(text);
    if (!consume_prefix(text, "\""))
        throw_formatted_error("Bad format string, missing '\"'");
    std::vector<printf_piece> pieces = split_format_string(text);
    if (!consume_prefix(text, "\""))
        throw_formatted_error("Bad format string, non-terminated '\"'");
    text = skip_spaces(text);
    if (!text.empty() && !consume_prefix(text, ","))
        throw_formatted_error("Invalid argument syntax");
    text = skip_spaces(text);
    return pieces;
}

void printf_command(std::string_view args, bool)
{
    ui_printf(args, *std_out_stream);
}

void eval_command(std::string_view args, bool from_tty)
{
    mem_file line;
    ui_printf(args, line);
    execute_command_line(line.text(), from_tty);
}

} // namespace

void ui_printf(std::string_view text, ui_file& stream)
{
    std::vector<printf_piece> pieces = take_format(text);
    std::vector<value*> arguments;
    while (!text.empty()) {
        arguments.push_back(parse_to_comma_and_eval(text));
        consume_prefix(text, ",");
    }
    auto literals = std::ranges::count(pieces, printf_class::literal, &printf_piece::argument_class);
    if (arguments.size() != pieces.size() - literals)
        throw_formatted_error("Wrong number of arguments for specified format-string");

    auto argument = arguments.begin();
    for (const printf_piece& piece : pieces)
        filtered_fputs(piece.argument_class == printf_class::literal
                           ? format_arguments(piece.text, {})
                           : format_argument_value(piece, coerce_ref(*argument++)),
                       stream);
}

void _initialize_printf()
{
    add_top_command("printf", command_class::data, printf_command,
                    "printf \"printf format string\", arg1, arg2, arg3, ..., argn\n"
                    "This is useful for formatted output in user-defined commands.");
    add_top_command("eval", command_class::none, eval_command,
                    "Convert \"printf format string\", arg1, arg2, arg3, ..., argn to\n"
                    "a command line, and call it.");
}

} // namespace kiv
