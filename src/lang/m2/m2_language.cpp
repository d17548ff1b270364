// The record of Modula-2, its built-in types, its literals, its evaluator and the shapes of its structures.
#include "lang/m2/m2_language.h"

#include "arch/kivarch.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "expr/expression.h"
#include "frame/frame_values.h"
#include "lang/c/c_language.h"
#include "symtab/completion.h"
#include "symtab/lookup.h"
#include "ui/escapes.h"
#include "ui/output.h"
#include "value/arithmetic.h"
#include "value/arrays.h"
#include "value/builtin_types.h"
#include "value/cast.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/print_settings.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

namespace kiv {
namespace {

// Supplies what the rest of the debugger needs to work in Modula-2, gathered in one language
// record that _initialize_m2_language registers. The built-in types are made once for an
// architecture and reused by the literal scanner and the type tables. The evaluator takes over two
// opcodes, HIGH and subscripting, and leaves the others to the standard one. The structure tests
// near the end recognise open arrays and long sets purely by the shape of their fields; the
// evaluator and the type printer call them before they reach into such a structure by field index.
const data_key<kivarch, m2_builtin_type_set> m2_types_key;

// A spelling does not identify a row: "+" and "-" each have a binary and a prefix row, told apart
// by opcode and precedence.
constexpr operator_row m2_operators[] = {
    {"+", BINOP_ADD, precedence::additive},
    {"+", UNOP_PLUS, precedence::prefix},
    {"-", BINOP_SUB, precedence::additive},
    {"-", UNOP_NEG, precedence::prefix},
    {"*", BINOP_MUL, precedence::multiplicative},
    {"/", BINOP_DIV, precedence::multiplicative},
    {"DIV", BINOP_INTDIV, precedence::multiplicative},
    {"MOD", BINOP_REM, precedence::multiplicative},
    {":=", BINOP_ASSIGN, precedence::assignment, true},
    {"OR", BINOP_LOGICAL_OR, precedence::logical_or},
    {"AND", BINOP_LOGICAL_AND, precedence::logical_and},
    {"NOT", UNOP_LOGICAL_NOT, precedence::prefix},
    {"=", BINOP_EQUAL, precedence::equality},
    {"<>", BINOP_NOTEQUAL, precedence::equality},
    {"<=", BINOP_LEQ, precedence::ordering},
    {">=", BINOP_GEQ, precedence::ordering},
    {">", BINOP_GTR, precedence::ordering},
    {"<", BINOP_LESS, precedence::ordering},
    {"^", UNOP_IND, precedence::prefix},
    {"@", BINOP_REPEAT, precedence::repeat},
    {"CAP", UNOP_CAP, precedence::builtin_function},
    {"CHR", UNOP_CHR, precedence::builtin_function},
    {"ORD", UNOP_ORD, precedence::builtin_function},
    {"FLOAT", UNOP_FLOAT, precedence::builtin_function},
    {"HIGH", UNOP_HIGH, precedence::builtin_function},
    {"MAX", UNOP_MAX, precedence::builtin_function},
    {"MIN", UNOP_MIN, precedence::builtin_function},
    {"ODD", UNOP_ODD, precedence::builtin_function},
    {"TRUNC", UNOP_TRUNC, precedence::builtin_function},
};

// INTEGER, CARDINAL and BOOLEAN share the width of the architecture's int, and REAL takes that of
// its float. CHAR is an unsigned byte, so the scanner's limit for a character literal is 255.
m2_builtin_type_set make_m2_types(kivarch* arch)
{
    const int int_bits = kivarch_int_bit(arch);
    return {
        .builtin_char = arch_character_type(arch, 8, true, "CHAR"),
        .builtin_int = arch_integer_type(arch, int_bits, false, "INTEGER"),
        .builtin_card = arch_integer_type(arch, int_bits, true, "CARDINAL"),
        .builtin_real = arch_float_type(arch, kivarch_float_bit(arch), "REAL", kivarch_float_format(arch)),
        .builtin_bool = arch_boolean_type(arch, int_bits, true, "BOOLEAN"),
    };
}

void m2_lang_arch_info(kivarch* arch, language_arch_data& data)
{
    const m2_builtin_type_set& types = m2_builtin_types(arch);
    data.primitive_types = {types.builtin_char, types.builtin_int, types.builtin_card, types.builtin_real,
                            types.builtin_bool};
    data.string_char_type = types.builtin_char;
    data.bool_type_name = "BOOLEAN";
    data.default_bool_type = types.builtin_bool;
    // Unlike the other entries, this type comes from the architecture's general set, so a change
    // to INTEGER does not reach it.
    data.size_type = arch_builtin_types(arch).builtin_int;
}

// Writes one character as it stands between quotes of the kind QUOTER. The forms are tried in
// order: a letter escape, three octal digits, then the character itself. For example 10 gives \n,
// 1 gives \001, and 200 gives \310 when print_sevenbit_strings is set.
void m2_emit_char(int character, type*, ui_file& stream, char quoter)
{
    // The mask keeps a negative character from a signed type within 0 to 255, as the comparisons
    // below expect; -1 becomes 255.
    const int c = character & 0xff;
    // These two strings run in parallel: the position found in the first selects the letter in the
    // second, so an addition must go into both at the same place.
    constexpr std::string_view controls = "\a\b\t\n\f\r\033";
    constexpr std::string_view letters = "abtnfre";
    if (const std::size_t found = controls.find(static_cast<char>(c)); c != 0 && found != std::string_view::npos)
        return filtered_fprintf(stream, "\\%c", letters[found]);
    if (c < 32 || (c >= 127 && c < 160) || (c >= 160 && print_sevenbit_strings))
        return filtered_fprintf(stream, "\\%.3o", c);
    // Only the quote in use needs the backslash: an apostrophe inside double quotes is written
    // bare.
    if (c == '\\' || c == quoter)
        filtered_fputs("\\", stream);
    filtered_fprintf(stream, "%c", static_cast<char>(c));
}

void m2_printchar(int character, type* char_type, ui_file& stream)
{
    filtered_fputs("'", stream);
    // The escape goes through the current language's record, not straight to m2_emit_char, so the
    // language in force decides how the character looks.
    current_language->la_emit_char(character, char_type, stream, '\'');
    filtered_fputs("'", stream);
}

// Each byte counts as one character; ELEMENT_TYPE is only passed on. Runs longer than
// options.repeats are folded: with a threshold of 10, "ab" followed by twelve x prints as "ab",
// 'x' <repeats 12 times>. A run of exactly 10 is still written out in full.
void m2_printstr(ui_file& stream, type* element_type, std::span<const byte> bytes, std::string_view,
                 bool force_ellipses, const value_print_settings& options)
{
    const std::size_t length = bytes.size();
    if (length == 0)
        return filtered_fputs("\"\"", stream);
    const std::string_view quote = options.inspect ? "\\\"" : "\"";
    std::size_t i = 0;
    unsigned printed = 0;
    bool in_quotes = false;
    bool need_comma = false;
    while (i < length && printed < options.elements) {
        check_quit();
        // The comma after a folded run is held back until another element follows, so a run at the
        // end leaves no dangling separator.
        if (std::exchange(need_comma, false))
            filtered_fputs(", ", stream);
        std::size_t reps = 1;
        while (i + reps < length && bytes[i + reps] == bytes[i])
            ++reps;
        if (reps > options.repeats) {
            // A folded run brings its own single quotes, so an open double-quoted stretch has to
            // be closed first.
            if (std::exchange(in_quotes, false))
                filtered_fprintf(stream, "%s, ", quote);
            m2_printchar(bytes[i], element_type, stream);
            filtered_fprintf(stream, " <repeats %u times>", static_cast<unsigned>(reps));
            i += reps;
            // A folded run uses up only options.repeats of the element limit, however long it is:
            // with a limit of 200 and a threshold of 10, a run of 1000 leaves 190.
            printed += options.repeats;
            need_comma = true;
        } else {
            if (!std::exchange(in_quotes, true))
                filtered_fputs(quote, stream);
            current_language->la_emit_char(bytes[i], element_type, stream, '"');
            ++i;
            ++printed;
        }
    }
    if (in_quotes)
        filtered_fputs(quote, stream);
    // The loop stops short of LENGTH only when the element limit is reached, and the dots then
    // mark the cut.
    if (force_ellipses || i < length)
        filtered_fputs("...", stream);
}

// The member of an open array, cast to the type that the structure declares for it.
value* open_array_member(value* array, int index, std::string_view name, std::string_view kind)
{
    // INDEX and NAME must mean the same field. Callers ensure this by testing
    // m2_is_unbounded_array first, which fixes _m2_contents at 0 and _m2_high at 1.
    type* declared = check_typedef(value_type(array))->fields()[index].type;
    value* member = value_struct_elt(array, name, kind);
    // Type objects are compared by address, so the cast is left out only when the member already
    // has the very type declared.
    return value_type(member) != declared ? value_cast(declared, member) : member;
}

value* m2_evaluate_subexp(type* expected, expression& exp, int& position, eval_mode mode)
{
    const exp_opcode op = exp.opcode_at(position);
    // POSITION is still at the opcode here, which lets the standard evaluator decode the whole
    // operation itself.
    if (op != UNOP_HIGH && op != BINOP_SUBSCRIPT)
        return evaluate_subexp_standard(expected, exp, position, mode);
    // From here on POSITION has to move past the operator and every operand, in all modes, because
    // the enclosing expression continues from where it ends.
    position += operator_size_at(exp, position).length;

    if (op == UNOP_HIGH) {
        value* operand = evaluate_subexp_with_coercion(exp, position, mode);
        if (mode != eval_normal)
            return operand;
        operand = coerce_ref(operand);
        if (!m2_is_unbounded_array(value_type(operand)))
            return operand;
        return open_array_member(operand, 1, "_m2_high", "unbounded structure missing _m2_high field");
    }

    value* array = evaluate_subexp_with_coercion(exp, position, mode);
    value* index = evaluate_subexp_with_coercion(exp, position, mode);
    // Skipping needs only the advance of POSITION, which both operand calls have made by now; the
    // integer 1 is a filler that gives the caller some value.
    if (mode == eval_skip)
        return value_from_longest(arch_builtin_types(exp.arch).builtin_int, 1);
    array = coerce_ref(array);
    type* resolved = check_typedef(value_type(array));
    if (m2_is_unbounded_array(resolved)) {
        value* contents =
            open_array_member(array, 0, "_m2_contents", "unbounded structure missing _m2_contents field");
        // An open array holds the address of its elements, not the elements, so the subscript
        // becomes pointer arithmetic and a dereference: index 3 reads what lies three elements
        // past _m2_contents.
        return value_ind(value_pointer_add(contents, value_as_long(index)));
    }
    if (resolved->code() != TYPE_CODE_ARRAY) {
        if (const char* name = resolved->name())
            throw_formatted_error("cannot subscript something of type `%s'", name);
        throw_formatted_error("cannot subscript requested type");
    }
    // A caller that avoids side effects wants the type and the kind of lvalue, so a zero of the
    // element type serves without fetching the element.
    if (mode == eval_avoid_side_effects)
        return value_zero(resolved->target_type(), value_lval_const(array));
    return value_subscript(array, value_as_long(index));
}

constinit const expression_ops m2_expression_ops{.evaluate = m2_evaluate_subexp};

// The designators must keep the order in which language_record declares its fields, or the
// initializer does not compile. Parse errors and top-level value printing borrow the C functions,
// while types, characters, strings and nested values use Modula-2's own.
constexpr language_record m2_language_record = {
    .la_name = "modula-2",
    .la_number = language_number::modula2,
    .la_range_check = check_level::on,
    .la_type_check = check_level::on,
    .la_case_sensitivity = case_sensitivity_level::on,
    .la_array_order = array_order::row_major,
    .la_macro_expansion = macro_expansion_kind::none,
    .la_expression_ops = &m2_expression_ops,
    .la_parser = m2_parse,
    .la_parse_error = c_parse_error,
    .la_post_parser = default_post_parser,
    .la_print_char = m2_printchar,
    .la_print_string = m2_printstr,
    .la_emit_char = m2_emit_char,
    .la_print_type = m2_print_type,
    .la_print_typedef = m2_print_typedef,
    .la_val_print = m2_val_print,
    .la_value_print = c_value_print,
    .la_read_var_value = default_read_var_value,
    .la_lookup_nonlocal = basic_lookup_symbol_nonlocal,
    .la_lookup_transparent_type = basic_lookup_transparent_type,
    .la_operator_table = m2_operators,
    .la_c_style_arrays = false,
    .la_string_lower_bound = 0,
    .la_word_break_characters = default_word_break_characters,
    .la_completion_list = default_make_symbol_completion_list,
    .la_arch_info = m2_lang_arch_info,
    .la_print_array_index = default_print_array_index,
    .la_pass_by_reference = default_pass_by_reference,
    .la_get_string = default_get_string,
    .la_iterate_over_symbols = iterate_over_symbols,
    .la_magic = language_magic,
};

// The range of a long set's member.
type* member_range(const field& member)
{
    // The result is null when the member is not a set, so callers must test it before reading
    // bounds.
    type* set = check_typedef(member.type);
    return set->code() == TYPE_CODE_SET ? check_typedef(set->index_type()) : nullptr;
}

} // namespace

// The set is built at the first request for an architecture and kept under the key. Later calls
// return the same one, so its type pointers can be compared by address.
const m2_builtin_type_set& m2_builtin_types(kivarch* arch)
{
    if (const m2_builtin_type_set* set = m2_types_key.get(arch))
        return *set;
    return m2_types_key.emplace(arch, make_m2_types(arch));
}

// After a true result, field 0 is known to be a pointer whose target is the element type, and the
// structure has exactly two fields. For field 1 only the name is checked, not the type.
bool m2_is_unbounded_array(type* tested)
{
    tested = check_typedef(tested);
    if (tested->code() != TYPE_CODE_STRUCT || tested->nfields() != 2)
        return false;
    const std::span<const field> fields = tested->fields();
    return fields[0].name_or_empty() == "_m2_contents" && check_typedef(fields[0].type)->code() == TYPE_CODE_PTR &&
           fields[1].name_or_empty() == "_m2_high";
}

// Members are examined after the base classes, and at least one is required. A single unnamed set
// with known bounds is enough to qualify.
bool m2_is_long_set(type* tested)
{
    tested = check_typedef(tested);
    if (tested->code() != TYPE_CODE_STRUCT)
        return false;
    const int first = tested->n_baseclasses();
    if (tested->nfields() <= first)
        return false;
    const range_bounds* previous = nullptr;
    for (int i = first; i < tested->nfields(); ++i) {
        const field& member = tested->fields()[i];
        if (!member.name_or_empty().empty())
            return false;
        const type* range = member_range(member);
        if (!range || !range->bounds())
            return false;
        // The ranges must join without gap or overlap: 0..31 followed by 32..63 passes, 0..31
        // followed by 33..63 does not. The first member has no predecessor to meet.
        if (previous && range->bounds()->low != previous->high + 1)
            return false;
        previous = range->bounds();
    }
    return true;
}

// Reads only the first and last member, so the answer describes the whole set only if the ranges
// are contiguous, as m2_is_long_set establishes. Members 0..31, 32..63 and 64..95 give 0 and 95.
// On false, LOW and HIGH are left unset; anything but a structure throws.
bool m2_long_set_bounds(type* set, longest& low, longest& high)
{
    set = check_typedef(set);
    if (set->code() != TYPE_CODE_STRUCT)
        throw_formatted_error("expecting long_set");
    const int first = set->n_baseclasses();
    if (set->nfields() <= first)
        return false;
    const type* first_range = member_range(set->fields()[first]);
    const type* last_range = member_range(set->fields().back());
    if (!first_range || !last_range || !first_range->bounds() || !last_range->bounds())
        return false;
    low = first_range->bounds()->low;
    high = last_range->bounds()->high;
    return true;
}

// True when the set covers its element type completely, so that it can be shown by the type's name
// instead of a range. ELEMENT is assigned before the comparison, so it may be set even when the
// result is false.
bool m2_is_long_set_of_type(type* set, type*& element)
{
    set = check_typedef(set);
    if (set->code() != TYPE_CODE_STRUCT)
        throw_formatted_error("expecting long_set");
    const int first = set->n_baseclasses();
    if (set->nfields() <= first)
        return false;
    type* range = member_range(set->fields()[first]);
    if (!range || !range->target_type())
        return false;
    element = range->target_type();
    type* resolved = check_typedef(element);
    longest low, high;
    // The limits of a signed character type follow from its size: one byte gives 127 and -128. The
    // test for fewer than 8 bytes keeps the shift within a 64-bit longest.
    if (resolved->code() == TYPE_CODE_CHAR && !resolved->is_unsigned() && resolved->length < 8) {
        high = (longest{1} << (8 * resolved->length - 1)) - 1;
        low = -high - 1;
    } else if (const auto bounds = get_discrete_bounds(resolved)) {
        low = bounds->low;
        high = bounds->high;
    } else {
        throw_formatted_error("long_set failed to find discrete bounds for its subtype");
    }
    longest set_low, set_high;
    // The bounds must be fetched first: when that fails, the short circuit keeps the unset
    // variables from being compared.
    return m2_long_set_bounds(set, set_low, set_high) && set_low == low && set_high == high;
}

void _initialize_m2_language()
{
    add_language(m2_language_record);
}

} // namespace kiv
