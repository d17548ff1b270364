// Format letters, and the command "x".

#include "arch/kivarch.h"
#include "cli/command.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "expr/formats.h"
#include "expr/parse.h"
#include "expr/print_commands.h"
#include "frame/frame.h"
#include "symtab/disassembly.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/convenience.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_address.h"
#include "value/print_string.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

namespace kiv {

char last_format_letter = 0;

namespace {

// Where "x" goes on from, and what it used last.
struct examine_state {
    char size_letter = 'w';
    core_addr next_address = 0;
    bool past_end = false;      // the last unit ended the address space: nothing follows it
    kivarch* arch = nullptr;    // of the next address; null until there is a default address
    int branch_delay_count = 0; // of the last instruction printed
    value_ref last_unit;

    void start_at(kivarch* address_arch, core_addr address)
    {
        arch = address_arch;
        next_address = address;
        past_end = false;
    }

    void advance(core_addr address, ulongest length)
    {
        next_address = address + length;
        past_end = ulongest{address} + length >= address_space_end;
    }
};

examine_state examined;

char default_size_for(char format, char default_size)
{
    if (!default_size || format == 's')
        return 0;
    if (format == 'f')
        return default_size == 'w' ? 'w' : 'g';
    return format == 'a' ? 'a' : format == 'c' ? 'b' : default_size;
}

// The letter applies to the parts of these, each in its own printer.
bool has_parts(const type* t)
{
    switch (t->code()) {
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_STRING:
    case TYPE_CODE_NAMESPACE:
    case TYPE_CODE_COMPLEX:
    case TYPE_CODE_REF: return true;
    default: return false;
    }
}

struct examine_unit {
    char size;
    struct type* type;
    int per_line;
};

char pointer_size_letter(kivarch* arch)
{
    int bits = kivarch_ptr_bit(arch);
    KIV_ASSERT(bits == 16 || bits == 32 || bits == 64);
    return bits == 64 ? 'g' : bits == 32 ? 'w' : 'h';
}

examine_unit string_unit(const builtin_type_set& builtin, char size)
{
    if (size == 'h' || size == 'w')
        return {size, size == 'h' ? builtin.builtin_char16 : builtin.builtin_char32, 1};
    if (size && size != 'b')
        report_warning("Unable to display strings with size '%c', using 'b' instead.", size);
    return {'b', builtin.builtin_int8, 1};
}

examine_unit choose_unit(const format_spec& format, kivarch* arch)
{
    const builtin_type_set& builtin = arch_builtin_types(arch);
    char size = format.size_letter == 'a' ? pointer_size_letter(arch) : format.size_letter;
    if (format.format_letter == 'i')
        return {'b', builtin.builtin_int8, 1};
    if (format.format_letter == 's')
        return string_unit(builtin, size);
    switch (size) {
    case 'b': return {size, builtin.builtin_int8, 8};
    case 'h': return {size, builtin.builtin_int16, 8};
    case 'g': return {size, builtin.builtin_int64, 2};
    default: return {'w', builtin.builtin_int32, 4};
    }
}

void take_start_address(std::string_view text)
{
    expression_ptr exp = parse_expression(text);
    examined.start_at(exp->arch, value_as_address(coerce_ref(evaluate_expression(*exp))));
}

// $_ is the address of the last unit, and $__ its contents if they were read.
void publish_last_unit(value* unit)
{
    set_internalvar(lookup_internalvar("_"),
                    value_from_pointer(lookup_pointer_type(value_type(unit)), value_address(unit)));
    if (value_lazy(unit))
        clear_internalvar(lookup_internalvar("__"));
    else
        set_internalvar(lookup_internalvar("__"), unit);
}

void x_command(std::string_view args, bool from_tty)
{
    format_spec format{.format_letter = last_format_letter ? last_format_letter : 'x',
                       .size_letter = examined.size_letter};
    std::string_view address_text = args;
    if (consume_prefix(address_text, "/"))
        format = decode_format(address_text, last_format_letter, examined.size_letter);
    if (!address_text.empty()) {
        take_start_address(address_text);
        if (from_tty) // an empty line goes on from where this ends
            set_repeat_arguments(std::string(args.substr(0, args.size() - address_text.size())));
    }
    if (!examined.arch)
        error_missing_argument("starting display address");
    if (examined.past_end)
        throw_formatted_error("Value out of range.");

    do_examine(format, examined.arch, examined.next_address);
    examined.size_letter = format.format_letter == 's' ? 'b' : format.size_letter;
    last_format_letter = format.format_letter;
    if (examined.last_unit)
        publish_last_unit(examined.last_unit.get());
}

} // namespace

format_spec decode_format(std::string_view& text, char default_format, char default_size)
{
    format_spec format;
    if (std::string_view digits = take_while(text, is_digit); !digits.empty()) {
        format.count = 0;
        for (const char digit : digits)
            if (__builtin_mul_overflow(format.count, 10, &format.count) ||
                __builtin_add_overflow(format.count, digit - '0', &format.count))
                throw_formatted_error("Value out of range.");
    }
    for (char letter : take_while(text, is_lower)) {
        if (letter == 'b' || letter == 'h' || letter == 'w' || letter == 'g')
            format.size_letter = letter;
        else if (letter == 'r')
            format.raw_flag = true;
        else
            format.format_letter = letter;
    }
    text = skip_blanks(text);

    if (!format.format_letter && format.size_letter)
        format.format_letter = default_format == 'i' ? 'x' : default_format;
    else if (!format.format_letter)
        format = {format.count, default_format, default_size, format.raw_flag};
    else if (!format.size_letter)
        format.size_letter = default_size_for(format.format_letter, default_size);
    return format;
}

value_print_settings settings_for_format(const format_spec& format)
{
    value_print_settings settings = get_formatted_print_options(format.format_letter);
    settings.raw = format.raw_flag;
    return settings;
}

void print_formatted(value* v, char size, const value_print_settings& settings, ui_file& stream)
{
    type* t = check_typedef(value_type(v));
    core_addr address = value_address(v);
    if (value_lval_const(v) == lval_memory)
        examined.advance(address, t->length);

    if (size && settings.format == 'i') {
        set_wrap_point("    ");
        printed_instruction instruction = print_one_instruction(get_type_arch(t), address, stream);
        examined.branch_delay_count = instruction.branch_delay_count;
        examined.advance(address, instruction.length);
    } else if (size && settings.format == 's') {
        const int characters = val_print_string(value_type(v), {}, address, std::nullopt, stream, settings);
        examined.advance(address, static_cast<ulongest>(characters) * t->length);
    } else if (settings.format == 0 || settings.format == 's' || has_parts(t)) {
        value_print(v, stream, settings);
    } else {
        val_print_scalar_formatted(view_of_value(v).as(t), settings, size, stream);
    }
}

void do_examine(const format_spec& format, kivarch* arch, core_addr address)
{
    examined.start_at(arch, address);
    const examine_unit unit = choose_unit(format, arch);
    const value_print_settings settings = get_formatted_print_options(format.format_letter);
    const bool is_code = format.format_letter == 'i';

    // Where the next unit lies, counted on past the end of the address space, which no unit may pass: the units
    // after it would be read from its start. Strings and instructions are measured as they are read.
    wide_integer position = address;
    const std::uint32_t unit_length = is_code || format.format_letter == 's' ? 1 : unit.type->length;
    for (longest remaining = format.count; remaining > 0;) {
        check_quit();
        scoped_value_mark temporaries;
        check_within_address_space(position, unit_length);
        if (is_code)
            filtered_puts(pc_marker_prefix(examined.next_address));
        print_address(arch, examined.next_address, *std_out_stream);
        filtered_puts(":");
        for (int column = 0; column < unit.per_line && remaining > 0; ++column) {
            filtered_puts("\t");
            check_within_address_space(position, unit_length);
            const core_addr start = examined.next_address;
            examined.last_unit = release_value(value_at_lazy(unit.type, examined.next_address));
            print_formatted(examined.last_unit.get(), unit.size, settings, *std_out_stream);
            position += static_cast<core_addr>(examined.next_address - start);
            if (--remaining == 0 && is_code)
                remaining = examined.branch_delay_count;
        }
        filtered_puts("\n");
    }
    std_out_stream->flush();
}

void set_next_address(kivarch* arch, core_addr address)
{
    examined.start_at(arch, address);
    set_internalvar(lookup_internalvar("_"),
                    value_from_pointer(arch_builtin_types(arch).builtin_data_pointer, address));
}

std::string_view pc_marker_prefix(core_addr address)
{
    return has_stack_frames() && get_frame_pc_if_available(get_selected_frame()) == address ? "=> " : "   ";
}

void _initialize_examine()
{
    add_top_command("x", command_class::data, x_command,
                    "Examine memory: x/FMT ADDRESS.\n"
                    "ADDRESS is an expression for the memory address to examine.\n"
                    "FMT is a repeat count followed by a format letter and a size letter.\n"
                    "Format letters are o(octal), x(hex), d(decimal), u(unsigned decimal),\n"
                    "  t(binary), f(float), a(address), i(instruction), c(char) and s(string).\n"
                    "Size letters are b(byte), h(halfword), w(word), g(giant, 8 bytes).\n"
                    "The specified number of objects of the specified size are printed\n"
                    "according to the format.\n\n"
                    "Defaults for format and size letters are those previously used.\n"
                    "Default count is 1.  Default address is following last thing printed\n"
                    "with this command or \"print\".");
}

} // namespace kiv
