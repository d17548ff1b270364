// The Ada language record, its settings, its primitive types and the scalar helpers that its parts share.
#include "lang/ada/ada_language.h"

#include "cli/help.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "frame/frame_values.h"
#include "lang/ada/actions.h"
#include "lang/ada/ada.h"
#include "lang/ada/lookup.h"
#include "lang/ada/names.h"
#include "lang/ada/resolve.h"
#include "lang/ada/printers.h"
#include "lang/ada/opcodes.h"
#include "lang/c/c_language.h"
#include "symtab/completion.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "target/transfer.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/text.h"
#include "value/memory.h"
#include "value/builtin_types.h"
#include "value/cast.h"
#include "value/print.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kiv {

// Describes Ada to the rest of the debugger through one table of functions and settings,
// registered by _initialize_ada_language, and supplies helpers for discrete and fixed-point types.
// A fixed-point value is held as an integer that counts multiples of its type's small. The small
// is read from the type's name or from the debugging information, fixed_point_fraction turns
// either into a fraction, and both conversions and the count of decimal places build on that. The
// "set ada" and "show ada" lists are shared by the prefix commands and the setting registered with
// them. A counter limits the lexer's warnings and is reset for each expression.
bool trust_pad_over_xvs = true;

namespace {

int warnings_this_expression = 0;
command_list set_ada_list;
command_list show_ada_list;

// The first row with an operator's code is the one that is printed.
constexpr operator_row ada_operators[] = {
    {":=", BINOP_ASSIGN, precedence::assignment, true},
    {"or else", BINOP_LOGICAL_OR, precedence::logical_or},
    {"and then", BINOP_LOGICAL_AND, precedence::logical_and},
    {"or", BINOP_BITWISE_IOR, precedence::bitwise_or},
    {"xor", BINOP_BITWISE_XOR, precedence::bitwise_xor},
    {"and", BINOP_BITWISE_AND, precedence::bitwise_and},
    {"=", BINOP_EQUAL, precedence::equality},
    {"/=", BINOP_NOTEQUAL, precedence::equality},
    {"<=", BINOP_LEQ, precedence::ordering},
    {">=", BINOP_GEQ, precedence::ordering},
    {">", BINOP_GTR, precedence::ordering},
    {"<", BINOP_LESS, precedence::ordering},
    {">>", BINOP_RSH, precedence::shift},
    {"<<", BINOP_LSH, precedence::shift},
    {"+", BINOP_ADD, precedence::additive},
    {"-", BINOP_SUB, precedence::additive},
    {"&", BINOP_CONCAT, precedence::additive},
    {"*", BINOP_MUL, precedence::multiplicative},
    {"/", BINOP_DIV, precedence::multiplicative},
    {"rem", BINOP_REM, precedence::multiplicative},
    {"mod", BINOP_MOD, precedence::multiplicative},
    {"**", BINOP_EXP, precedence::repeat},
    {"@", BINOP_REPEAT, precedence::repeat},
    {"-", UNOP_NEG, precedence::prefix},
    {"+", UNOP_PLUS, precedence::prefix},
    {"not ", UNOP_LOGICAL_NOT, precedence::prefix},
    {"not ", UNOP_COMPLEMENT, precedence::prefix},
    {"abs ", UNOP_ABS, precedence::prefix},
    {".all", UNOP_IND, precedence::suffix, true},
    {"'access", UNOP_ADDR, precedence::suffix, true},
    {"'size", OP_ATR_SIZE, precedence::suffix, true},
};

int ada_parse_expression()
{
    warnings_this_expression = 0;
    return ada_parse();
}

void ada_emit_char_slot(int character, type* char_type, ui_file& stream, char quoter)
{
    ada_emit_char(character, char_type, stream, quoter);
}

// Labels an element as a named association does, such as "3 => ". The index is printed by the
// current language, which need not be Ada.
void ada_print_index_label(value* index, ui_file& stream, const value_print_settings& options)
{
    current_language->la_value_print(index, stream, options);
    filtered_fputs(" => ", stream);
}

// Designated initialisers have to follow the order in which the record declares its members, so a
// new entry goes in at its declared place.
constexpr language_record ada_language_record = {
    .la_name = "ada",
    .la_number = language_number::ada,
    .la_range_check = check_level::off,
    .la_type_check = check_level::off,
    .la_case_sensitivity = case_sensitivity_level::on,
    .la_array_order = array_order::row_major,
    .la_macro_expansion = macro_expansion_kind::none,
    .la_expression_ops = &ada_expression_ops,
    .la_parser = ada_parse_expression,
    .la_parse_error = ada_parse_error,
    .la_post_parser = ada_resolve_expression,
    .la_print_char = ada_printchar,
    .la_print_string = ada_printstr,
    .la_emit_char = ada_emit_char_slot,
    .la_print_type = ada_print_type,
    .la_print_typedef = ada_print_typedef,
    .la_val_print = ada_val_print,
    .la_value_print = ada_value_print,
    .la_read_var_value = ada_read_var_value,
    .la_lookup_nonlocal = ada_lookup_nonlocal,
    .la_lookup_transparent_type = basic_lookup_transparent_type,
    .la_demangle = ada_decode_for_display,
    .la_operator_table = ada_operators,
    .la_c_style_arrays = false,
    .la_string_lower_bound = 1,
    .la_word_break_characters = ada_word_break_chars,
    .la_completion_list = ada_symbol_completions,
    .la_arch_info = ada_fill_arch_types,
    .la_print_array_index = ada_print_index_label,
    .la_pass_by_reference = default_pass_by_reference,
    .la_get_string = c_fetch_string,
    .la_symbol_name_compare = ada_name_comparator_for,
    .la_iterate_over_symbols = ada_iterate_symbols,
    .la_magic = language_magic,
};

// Reached when "set ada" is given without a setting; it prints the settings that there are.
void set_ada_command(std::string_view, bool)
{
    unfiltered_puts("\"set ada\" must be followed by the name of a setting.\n");
    help_list(set_ada_list, "set ada ", command_class::none, *std_out_stream);
}

void show_ada_command(std::string_view, bool from_tty)
{
    cmd_show_list(show_ada_list, from_tty, "");
}

// The numbers of a fixed-point encoding, "_%lg" each, as many as can be read.
int read_scale_numbers(std::string_view text, double (&numbers)[4])
{
    // Reads one number after each underscore and stops at the first that does not parse, which
    // leaves the count at those read so far. "_1_8" gives 1 and 8 and a count of 2; text that does
    // not start with an underscore gives 0.
    int count = 0;
    while (count < 4 && text.starts_with('_')) {
        text.remove_prefix(1);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), numbers[count]);
        if (error != std::errc())
            break;
        ++count;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    return count;
}

} // namespace

void ada_lexer_warnings_reset()
{
    warnings_this_expression = 0;
}

// Reports the first two warnings after a reset and swallows the rest. The message is passed as an
// argument and not as the format, so a percent sign in it prints as itself.
void ada_limited_warning(std::string_view message)
{
    if (++warnings_this_expression <= 2)
        report_warning("%s", message);
}

void ada_fill_arch_types(kivarch* arch, language_arch_data& data)
{
    const builtin_type_set& builtin = arch_builtin_types(arch);
    const int int_bits = static_cast<int>(builtin.builtin_int->length * 8);
    type* character = arch_integer_type(arch, 8, false, "character");
    type* void_byte = arch_type(arch, TYPE_CODE_VOID, 1, "void");
    // ada_system_address_type finds this type by its name, so the two spellings have to agree.
    type* address = arch_type(arch, TYPE_CODE_PTR, builtin.builtin_data_pointer->length, "system__address");
    address->main_type->target_type = void_byte;
    address->set_flags(TYPE_FLAG_UNSIGNED);
    // Widths follow the architecture's C types, so an int of 4 bytes makes "integer" 32 bits wide.
    // "natural" and "positive" are plain integers of that same width and carry no bounds, and
    // "long_long_float" has the format of a double.
    data.primitive_types = {
        arch_integer_type(arch, int_bits, false, "integer"),
        arch_integer_type(arch, static_cast<int>(builtin.builtin_long->length * 8), false, "long_integer"),
        arch_integer_type(arch, static_cast<int>(builtin.builtin_short->length * 8), false, "short_integer"),
        character,
        arch_float_type(arch, static_cast<int>(builtin.builtin_float->length * 8), "float",
                        builtin.builtin_float->float_formats()),
        arch_float_type(arch, static_cast<int>(builtin.builtin_double->length * 8), "long_float",
                        builtin.builtin_double->float_formats()),
        builtin.builtin_void,
        arch_integer_type(arch, static_cast<int>(builtin.builtin_long_long->length * 8), false,
                          "long_long_integer"),
        arch_float_type(arch, static_cast<int>(builtin.builtin_double->length * 8), "long_long_float",
                        builtin.builtin_double->float_formats()),
        arch_integer_type(arch, int_bits, false, "natural"),
        arch_integer_type(arch, int_bits, false, "positive"),
        address,
    };
    // The same object as the primitive "character", so strings and character values share one
    // type.
    data.string_char_type = character;
    data.default_bool_type = builtin.builtin_bool;
}

// Scalars.

longest ada_discrete_type_low_bound(type* t)
{
    t = check_typedef(t);
    switch (t->code()) {
    case TYPE_CODE_RANGE:
        return t->bounds()->low;
    case TYPE_CODE_ENUM:
        if (t->fields().empty())
            return 0;
        return t->fields().front().enumval();
    case TYPE_CODE_BOOL:
        return 0;
    case TYPE_CODE_CHAR:
    case TYPE_CODE_INT:
        if (t->is_unsigned())
            return 0;
        // A signed type of 4 bytes gives -(1 << 31), or -2147483648. At 8 bytes the shift and the
        // negation would not fit, so the limit is taken directly.
        return t->length >= 8 ? std::numeric_limits<longest>::min() : -(longest{1} << (t->length * 8 - 1));
    default:
        throw_formatted_error("Unexpected type in ada_discrete_type_low_bound.");
    }
}

longest ada_discrete_type_high_bound(type* t)
{
    t = check_typedef(t);
    switch (t->code()) {
    case TYPE_CODE_RANGE:
        return t->bounds()->high;
    case TYPE_CODE_ENUM:
        if (t->fields().empty())
            return -1;
        return t->fields().back().enumval();
    case TYPE_CODE_BOOL:
        return 1;
    case TYPE_CODE_CHAR:
    case TYPE_CODE_INT: {
        const unsigned bits = t->length * 8;
        // One unsigned byte gives (1 << 8) - 1, or 255. A shift by 64 is undefined, so types that
        // wide take all bits set.
        if (t->is_unsigned())
            return bits >= 64 ? static_cast<longest>(~ulongest{0}) : static_cast<longest>((ulongest{1} << bits) - 1);
        // One signed byte gives (1 << 7) - 1, or 127. The shift is capped at 63, which yields the
        // largest longest.
        return static_cast<longest>((ulongest{1} << (bits >= 64 ? 63 : bits - 1)) - 1);
    }
    default:
        throw_formatted_error("Unexpected type in ada_discrete_type_high_bound.");
    }
}

// An enumeration's position is the index of its literal, not its stored value: with literals
// valued 1, 5 and 9, the value 5 has position 1. A stored value that matches no literal is an
// error. Other discrete types are their own position, and a reference is followed first.
longest ada_pos_attribute(value* v)
{
    type* t = check_typedef(value_type(v));
    if (t->code() == TYPE_CODE_REF) {
        v = coerce_ref(v);
        t = check_typedef(value_type(v));
    }
    switch (t->code()) {
    case TYPE_CODE_ENUM: {
        const longest number = value_as_long(v);
        for (std::size_t i = 0; i < t->fields().size(); ++i)
            if (t->fields()[i].enumval() == number)
                return static_cast<longest>(i);
        throw_formatted_error("enumeration value is invalid: can't find 'POS");
    }
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_CHAR:
        return value_as_long(v);
    default:
        throw_formatted_error("'POS only defined on discrete types");
    }
}

// Returns the part of the type's name that holds the numbers, as a view into that name. An unnamed
// range is judged by its base type, but a named type without the marker answers none at once.
// Typedefs are not followed here.
std::optional<std::string_view> fixed_point_encoding(type* t)
{
    const type_code code = t->code();
    if ((code == TYPE_CODE_INT || code == TYPE_CODE_RANGE) && t->name()) {
        const std::string_view name = t->name();
        const std::size_t found = name.find("___XF_");
        if (found == std::string_view::npos)
            return std::nullopt;
        // Skips five of the marker's six characters and keeps the last underscore, which
        // read_scale_numbers expects before each number: "t___XF_1_8" gives "_1_8".
        return name.substr(found + 5);
    }
    if (code == TYPE_CODE_RANGE && t->target_type() && t->target_type() != t)
        return fixed_point_encoding(t->target_type());
    return std::nullopt;
}

// Walks from a range towards its base and returns the first small stated on the way, so a range's
// own comes before its base's. The pointer refers to data held by the type; null means that none
// was stated.
const fixed_point_small* stated_fixed_point_small(type* t)
{
    // A range's base is an integer, or another range: a chain longer than this is no fixed-point type.
    constexpr int deepest = 16;
    for (int depth = 0; t && depth < deepest; ++depth) {
        if (t->code() != TYPE_CODE_INT && t->code() != TYPE_CODE_RANGE)
            return nullptr;
        if (const kelda_aux_type* kelda = t->kelda_stuff(); kelda && kelda->stated_small)
            return &*kelda->stated_small;
        if (t->code() != TYPE_CODE_RANGE || !t->target_type() || t->target_type() == t)
            return nullptr;
        t = check_typedef(t->target_type());
    }
    return nullptr;
}

bool is_fixed_point_type(type* t)
{
    // A null type is accepted and is not fixed-point. The name and the stated small each suffice.
    return t && (fixed_point_encoding(t) || stated_fixed_point_small(t));
}

namespace {

// The small as a fraction, from the encoding or as the debugging information states it.
fixed_point_small fixed_point_fraction(type* t)
{
    const std::optional<std::string_view> encoding = fixed_point_encoding(t);
    // The encoding in the name takes precedence over a stated small. A type with neither gets a
    // scale of 1, so its integer is its value.
    if (!encoding) {
        const fixed_point_small* small = stated_fixed_point_small(t);
        if (!small)
            return {1, 1};
        // A small that is not a positive number would make every value zero, or none.
        const double ratio = small->denominator == 0 ? 0 : small->numerator / small->denominator;
        // Written as a negation so that a ratio that is not a number is refused too.
        if (!(ratio > 0) || !std::isfinite(ratio))
            throw_formatted_error("Cannot read the scale of the fixed-point type %s.",
                                  ada_decode(text_or_empty(type_tag_or_name(t))));
        return *small;
    }
    double numbers[4] = {};
    const int count = read_scale_numbers(*encoding, numbers);
    // Fewer than two numbers make no fraction, so the scale falls back to 1.
    if (count < 2)
        return {1, 1};
    // With four numbers the second pair is the small: "_1_16_1_10" gives 1/10. With two or three
    // the first pair is.
    if (count == 4)
        return {numbers[2], numbers[3]};
    return {numbers[0], numbers[1]};
}

} // namespace

// What one unit of the stored integer is worth. A small of 1/8 gives 0.125, so a stored 20 stands
// for 2.5.
double fixed_point_scale(type* t)
{
    const fixed_point_small small = fixed_point_fraction(t);
    return small.numerator / small.denominator;
}

// Answers how many decimals show a value exactly when the small is 1/10, 1/100 and so on down to
// 10^-18. A small of 1/100 gives 2. One of 1/8 gives none, and so does 10/1000, because the
// fraction is compared as it stands and not reduced.
std::optional<int> fixed_point_decimal_places(type* t)
{
    if (!is_fixed_point_type(t))
        return std::nullopt;
    const fixed_point_small small = fixed_point_fraction(t);
    // Every power of ten up to 10^18 is exact in a double, and so is its product with 10.
    double power = 10;
    for (int places = 1; places <= 18; ++places, power *= 10)
        if (small.numerator == 1 && small.denominator == power)
            return places;
    return std::nullopt;
}

// With a small of 1/8, a stored 20 is 2.5: a floating-point target receives 2.5 and an integer
// target 3, while -20 gives -3.
value* fixed_to_value(type* to, value* fixed)
{
    const double number = static_cast<double>(value_as_long(fixed)) * fixed_point_scale(value_type(fixed));
    if (check_typedef(to)->code() == TYPE_CODE_FLT)
        return value_from_double(to, number);
    // To an integer as Ada converts a real to one: the nearest, halves away from zero.
    return value_from_longest(to, truncate_to_longest(std::round(number)));
}

namespace {

// Whether the bytes of a fixed-point type hold a signed integer: a range that reaches below zero does, whatever its
// base.
bool holds_signed_integer(type* t)
{
    t = check_typedef(t);
    // A range from -128 to 127 over an unsigned byte counts as signed. A range that stays at or
    // above zero says nothing by itself, so its base decides.
    if (t->code() == TYPE_CODE_RANGE && t->target_type()) {
        if (t->bounds() && t->bounds()->low < 0)
            return true;
        t = check_typedef(t->target_type());
    }
    return !t->is_unsigned();
}

} // namespace

// Divides the real value by the target's small and stores the rounded quotient. For a small of
// 1/8, 2.3 becomes 18.4 and is stored as 18, which stands for 2.25. A fixed-point source is first
// turned into its real value with its own scale: a stored 9 with a small of 1/4 is 2.25, and
// becomes 18 as well.
value* value_to_fixed(type* to, value* v)
{
    double number = is_fixed_point_type(value_type(v))
                        ? static_cast<double>(value_as_long(v)) * fixed_point_scale(value_type(v))
                        : value_as_double(v);
    number /= fixed_point_scale(to);
    // To the nearest integer, halves away from zero. One that the type's bytes cannot hold is refused: cut to fit,
    // it would stand for another number, which a comparison would take and an assignment store.
    const double rounded = std::round(number);
    // The result travels in a longest, so at most 8 bytes count, however long the type is.
    const int bits = static_cast<int>(std::min<std::uint64_t>(check_typedef(to)->length, 8) * 8);
    const bool is_signed = holds_signed_integer(to);
    const double low = is_signed ? -std::ldexp(1.0, bits - 1) : 0;
    // The upper limit is exclusive, because a power of two is exact in a double while the largest
    // 64-bit integer is not. A signed byte takes -128 up to but not including 128, so 16.0 with a
    // small of 1/8 is refused. An unsigned 64-bit type also stops at 2^63, the most that a longest
    // can carry.
    const double high = std::ldexp(1.0, is_signed || bits == 64 ? bits - 1 : bits);
    // The test is negated so that a quotient that is not a number fails it as well.
    if (bits == 0 || !(rounded >= low && rounded < high))
        throw_formatted_error("Value out of range.");
    return value_from_longest(to, static_cast<longest>(rounded));
}

// The program itself holds the name, in memory that a linker symbol points out. No such symbol
// means that the main program is not in Ada. A symbol at address zero is an error, while memory
// that cannot be read simply gives no name. At most 1024 bytes are read.
std::optional<std::string> ada_main_name()
{
    static std::string name;
    minimal_symbol* found = lookup_minimal_symbol("__kelda_ada_main_program_name");
    if (!found)
        return std::nullopt;
    if (found->address == 0)
        throw_formatted_error("Invalid address for Ada main program name.");
    const target_string read = target_read_string(found->address, 1024);
    if (read.error)
        return std::nullopt;
    name = read.text;
    return name;
}

void _initialize_ada_language()
{
    // The record has static storage, so it outlasts its registration.
    add_language(ada_language_record);
    add_prefix_cmd("ada", command_class::none, set_ada_command, "Prefix command for changing Ada-specfic settings",
                   set_ada_list, "set ada ", false, setlist);
    add_prefix_cmd("ada", command_class::none, show_ada_command, "Generic command for showing Ada-specific settings.",
                   show_ada_list, "show ada ", false, showlist);
    register_ada_catchpoints();
    // The setting goes into the same two lists that the prefix commands above were given, which is
    // what makes it reachable under "set ada" and "show ada". The command writes straight to
    // trust_pad_over_xvs, which starts out true.
    add_setshow_boolean_cmd(
        trust_pad_over_xvs,
        {.name = "trust-PAD-over-XVS",
         .category = command_class::obscure,
         .lists = {&set_ada_list, &show_ada_list},
         .set_doc = "Enable or disable an optimization trusting PAD types over XVS types",
         .show_doc = "Show whether an optimization trusting PAD types over XVS types is activated",
         .help_doc = "This is related to the encoding used by the KELDA compiler.  The debugger\n"
                     "should normally trust the contents of PAD types, but certain older versions\n"
                     "of KELDA have a bug that sometimes causes the information in the PAD type\n"
                     "to be incorrect.  Turning this setting \"off\" allows the debugger to work\n"
                     "around this bug.  It is always safe to turn this option \"off\", but this\n"
                     "incurs a slight performance penalty, so it is recommended to NOT change\n"
                     "this option to \"off\" unless necessary."});
}

} // namespace kiv
