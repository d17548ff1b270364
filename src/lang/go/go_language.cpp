// The Go record, its types, the names of Go symbols, and the printing of Go strings.
#include "lang/go/go_language.h"

#include "arch/kivarch.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "expr/expression.h"
#include "frame/frame_values.h"
#include "lang/c/c_language.h"
#include "lang/go/go.h"
#include "symtab/block.h"
#include "symtab/completion.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/symbol.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/print.h"
#include "value/print_settings.h"
#include "value/print_string.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/type_builders.h"
#include "value/value.h"

namespace kiv {
namespace {

// Supplies what the debugger needs for Go: built-in types, operators, symbol names, and the
// printing of strings, gathered in one language record that leans on the C functions for the rest.
// Types are made once per architecture and then shared. Symbol names are taken apart by
// unpack_mangled_go_symbol, whose result serves both demangling and the search for a function's
// package; names without a prefix have a separate reader. When printing, a struct is first
// classified, and only one recognised as a string leaves the C path.
const data_key<kivarch, go_builtin_type_set> go_types_key;

// Sizes of int, uint and uintptr come from the architecture, while the types with a number in
// their name have that width everywhere.
go_builtin_type_set make_go_builtin_types(kivarch* arch)
{
    auto integer = [arch](int bits, bool is_unsigned, std::string_view name) {
        return arch_integer_type(arch, bits, is_unsigned, name);
    };
    go_builtin_type_set set{};
    set.builtin_void = arch_type(arch, TYPE_CODE_VOID, 1, "void");
    set.builtin_char = arch_character_type(arch, 8, true, "char");
    set.builtin_bool = arch_boolean_type(arch, 8, false, "bool");
    set.builtin_int = integer(kivarch_int_bit(arch), false, "int");
    set.builtin_uint = integer(kivarch_int_bit(arch), true, "uint");
    set.builtin_uintptr = integer(kivarch_ptr_bit(arch), true, "uintptr");
    set.builtin_int8 = integer(8, false, "int8");
    set.builtin_int16 = integer(16, false, "int16");
    set.builtin_int32 = integer(32, false, "int32");
    set.builtin_int64 = integer(64, false, "int64");
    set.builtin_uint8 = integer(8, true, "uint8");
    set.builtin_uint16 = integer(16, true, "uint16");
    set.builtin_uint32 = integer(32, true, "uint32");
    set.builtin_uint64 = integer(64, true, "uint64");
    set.builtin_float32 = arch_float_type(arch, 32, "float32", kivarch_float_format(arch));
    set.builtin_float64 = arch_float_type(arch, 64, "float64", kivarch_double_format(arch));
    // The complex types are built from the float types, so those must have been set first.
    set.builtin_complex64 = arch_complex_type(arch, "complex64", set.builtin_float32);
    set.builtin_complex128 = arch_complex_type(arch, "complex128", set.builtin_float64);
    return set;
}

void go_lang_arch_info(kivarch* arch, language_arch_data& data)
{
    // Takes the cached set, so the types that the language lists are the same objects that other
    // callers of go_builtin_types get.
    const go_builtin_type_set& types = go_builtin_types(arch);
    data.primitive_types = {types.builtin_void,    types.builtin_char,      types.builtin_bool,
                            types.builtin_int,     types.builtin_uint,      types.builtin_uintptr,
                            types.builtin_int8,    types.builtin_int16,     types.builtin_int32,
                            types.builtin_int64,   types.builtin_uint8,     types.builtin_uint16,
                            types.builtin_uint32,  types.builtin_uint64,    types.builtin_float32,
                            types.builtin_float64, types.builtin_complex64, types.builtin_complex128};
    data.string_char_type = types.builtin_char;
    data.bool_type_name = "bool";
    data.default_bool_type = types.builtin_bool;
}

// The C table, with Go's complement and size operators, and its increments after the operand.
constexpr operator_row go_operators[] = {
    {",", BINOP_COMMA, precedence::comma},
    {"=", BINOP_ASSIGN, precedence::assignment, true},
    {"||", BINOP_LOGICAL_OR, precedence::logical_or},
    {"&&", BINOP_LOGICAL_AND, precedence::logical_and},
    {"|", BINOP_BITWISE_IOR, precedence::bitwise_or},
    {"^", BINOP_BITWISE_XOR, precedence::bitwise_xor},
    {"&", BINOP_BITWISE_AND, precedence::bitwise_and},
    {"==", BINOP_EQUAL, precedence::equality},
    {"!=", BINOP_NOTEQUAL, precedence::equality},
    {"<=", BINOP_LEQ, precedence::ordering},
    {">=", BINOP_GEQ, precedence::ordering},
    {">", BINOP_GTR, precedence::ordering},
    {"<", BINOP_LESS, precedence::ordering},
    {">>", BINOP_RSH, precedence::shift},
    {"<<", BINOP_LSH, precedence::shift},
    {"+", BINOP_ADD, precedence::additive},
    {"-", BINOP_SUB, precedence::additive},
    {"*", BINOP_MUL, precedence::multiplicative},
    {"/", BINOP_DIV, precedence::multiplicative},
    {"%", BINOP_REM, precedence::multiplicative},
    {"@", BINOP_REPEAT, precedence::repeat},
    {"-", UNOP_NEG, precedence::prefix},
    {"!", UNOP_LOGICAL_NOT, precedence::prefix},
    {"^", UNOP_COMPLEMENT, precedence::prefix},
    {"*", UNOP_IND, precedence::prefix},
    {"&", UNOP_ADDR, precedence::prefix},
    {"unsafe.Sizeof ", UNOP_SIZEOF, precedence::prefix},
    {"++", UNOP_POSTINCREMENT, precedence::suffix, true},
    {"--", UNOP_POSTDECREMENT, precedence::suffix, true},
};

// Splits "a.b.c" at its last dot into the package "b" and the object "c". False without a dot.
bool unpack_package_and_object(std::string_view text, std::string& package, std::string& object)
{
    // With a single dot, as in "main.T", the whole left part is the package. The outputs are
    // written only when a dot was found.
    const std::size_t last_dot = text.rfind('.');
    if (last_dot == std::string_view::npos)
        return false;
    object = text.substr(last_dot + 1);
    const std::string_view rest = text.substr(0, last_dot);
    const std::size_t previous_dot = rest.rfind('.');
    package = previous_dot == std::string_view::npos ? rest : rest.substr(previous_dot + 1);
    return true;
}

// Where ".N<digits>_" or ".pN<digits>_" marks the receiver type of a method: the position of that dot.
struct method_marker {
    // What stands before this dot is the package and name of the method itself.
    std::size_t dot;
    // The first character after the underscore; the receiver type runs from here to the end of the
    // name.
    std::size_t type_start;
    bool is_pointer;
};

// Tries the underscores from the right and accepts one whose digits give exactly the length of the
// text after it. In "go.main.Foo.N6_main.T" the 6 matches "main.T", so the marker's dot is the one
// before the N. An underscore that is merely part of an identifier fails one of the tests and the
// search goes on.
std::optional<method_marker> find_method_marker(std::string_view name)
{
    // Decrements inside the condition, so index 0 is visited and an empty name ends the loop at
    // once, without the unsigned index wrapping in the body.
    for (std::size_t underscore = name.size(); underscore-- > 0;) {
        if (name[underscore] != '_')
            continue;
        std::size_t digits = underscore;
        while (digits > 0 && is_digit(name[digits - 1]))
            --digits;
        // At least one digit and an N before it are required. The check for 0 must precede the
        // access to the character before the digits.
        if (digits == underscore || digits == 0 || name[digits - 1] != 'N')
            continue;
        const std::size_t type_start = underscore + 1;
        unsigned long count = 0;
        // Stops once the count exceeds the name's length: it can no longer match, and a long run
        // of digits cannot overflow it.
        for (std::size_t i = digits; i < underscore && count <= name.size(); ++i)
            count = count * 10 + digit_value(name[i]);
        if (count != name.size() - type_start)
            continue;
        const std::size_t letter = digits - 1;
        // The p counts as the pointer mark only with a dot right before it.
        const bool is_pointer = letter >= 1 && name[letter - 1] == 'p' && letter >= 2 && name[letter - 2] == '.';
        const std::size_t dot = is_pointer ? letter - 2 : letter - 1;
        // If the N is the first character, the subtraction above has wrapped; testing letter first
        // keeps that position from being used as an index.
        if (letter == 0 || name[dot] != '.')
            continue;
        // There must be a method name before the marker, so an empty one is refused.
        if (dot == 0 || name[dot - 1] == '.')
            continue;
        return method_marker{dot, type_start, is_pointer};
    }
    return std::nullopt;
}

// Newer compilers name a Go function PATH.NAME or PATH.TYPE.METHOD, without a prefix, so only a symbol already known
// to be Go is read this way. The package is the last element of the path.
std::optional<std::string> unprefixed_go_package(std::string_view name)
{
    // These prefixes belong to the mangled form. A name that has one and could not be unpacked is
    // not guessed at here.
    if (name.starts_with("go.") || name.starts_with("libgo_"))
        return std::nullopt;
    // The path is cut off first because its directories may contain dots. From "a.b/c/pkg.T.M"
    // remains "pkg.T.M", and the first dot then gives "pkg".
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = last.find('.');
    // Refuses an empty package, a name without a dot, nothing after the dot, and two dots in a
    // row.
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == last.size() || last[dot + 1] == '.')
        return std::nullopt;
    return std::string(last.substr(0, dot));
}

} // namespace

// Builds the set on the first request for an architecture and returns the stored one afterwards,
// so types can be compared by address.
const go_builtin_type_set& go_builtin_types(kivarch* arch)
{
    if (const go_builtin_type_set* set = go_types_key.get(arch))
        return *set;
    return go_types_key.emplace(arch, make_go_builtin_types(arch));
}

// Splits a mangled name into package, object and, for a method, the receiver type. The receiver
// fields stay empty for a plain function, which is how go_demangle tells the two apart. A name
// that does not follow the scheme gives nothing.
std::optional<go_unpacked_name> unpack_mangled_go_symbol(std::string_view mangled)
{
    go_unpacked_name unpacked;
    // These two names are matched whole because neither has a prefix that the general rule below
    // accepts.
    if (mangled == "__go_init_main") {
        unpacked.package = "main";
        unpacked.object = "init";
        return unpacked;
    }
    if (mangled == "main.main") {
        unpacked.package = "main";
        unpacked.object = "main";
        return unpacked;
    }
    if (!mangled.starts_with("go.") && !mangled.starts_with("libgo_"))
        return std::nullopt;
    // An '@' in the name, as in an ELF symbol with a version, rules it out.
    if (mangled.find('@') != std::string_view::npos)
        return std::nullopt;
    // Two separate dots are needed, with text between the last two and after the last: "go.main.F"
    // passes and "go.F" does not. As the first dot lies before the last one, there is a character
    // before the last dot to look at.
    const std::size_t first_dot = mangled.find('.');
    const std::size_t last_dot = mangled.rfind('.');
    if (first_dot == std::string_view::npos || first_dot == last_dot || last_dot + 1 == mangled.size() ||
        mangled[last_dot - 1] == '.')
        return std::nullopt;

    std::string_view rest = mangled;
    if (const auto marker = find_method_marker(mangled)) {
        // A receiver type without a package is no Go name.
        if (!unpack_package_and_object(mangled.substr(marker->type_start), unpacked.method_type_package,
                                       unpacked.method_type_object))
            return std::nullopt;
        unpacked.method_type_is_pointer = marker->is_pointer;
        // Cuts the receiver off before the split below, which would otherwise take the last dot of
        // the receiver type for that of the method.
        rest = mangled.substr(0, marker->dot);
    }
    if (!unpack_package_and_object(rest, unpacked.package, unpacked.object))
        return std::nullopt;
    return unpacked;
}

// Gives "main.Foo" for "go.main.Foo", "main.T.Foo" for "go.main.Foo.N6_main.T", and
// "(*main.T).Foo" when the marker is pN6_ instead. The options have no influence.
std::optional<std::string> go_demangle(std::string_view mangled, demangle_options)
{
    const auto unpacked = unpack_mangled_go_symbol(mangled);
    if (!unpacked)
        return std::nullopt;
    if (unpacked->method_type_object.empty() && unpacked->method_type_package.empty())
        return unpacked->package + "." + unpacked->object;
    const std::string receiver = unpacked->method_type_package + "." + unpacked->method_type_object;
    return (unpacked->method_type_is_pointer ? "(*" + receiver + ")" : receiver) + "." + unpacked->object;
}

std::optional<std::string> go_main_name()
{
    // The linker symbol alone decides, so no full symbol is needed for the answer.
    if (lookup_minimal_symbol("main.main"))
        return std::string("main.main");
    return std::nullopt;
}

std::optional<std::string> go_symbol_package_name(const symbol* function)
{
    // Calling this for a function of another language is an error in the program itself. The
    // pointer is read without a test, so it must not be null.
    if (function->language != language_number::go)
        KIV_INTERNAL_ERROR("SYMBOL_LANGUAGE (sym) == language_go");
    return go_package_of_function_name(function->name);
}

std::optional<std::string> go_package_of_function_name(std::string_view name)
{
    // The mangled form is tried first, as it is the stricter one. The second reader accepts nearly
    // any dotted name, so the caller must already know that the function is Go: "pkg.F" gives
    // "pkg" whatever wrote it.
    if (const auto unpacked = unpack_mangled_go_symbol(name))
        return unpacked->package;
    return unprefixed_go_package(name);
}

std::optional<std::string> go_block_package_name(const block* scope)
{
    // Goes outward to the nearest enclosing function and stops there, even if that function is not
    // Go. No block, or no function around it, gives nothing.
    for (; scope; scope = scope->superblock)
        if (const symbol* function = scope->function)
            return function->language == language_number::go ? go_symbol_package_name(function) : std::nullopt;
    return std::nullopt;
}

// Printing.

go_struct_kind go_classify_struct_type(type* tested)
{
    type* resolved = check_typedef(tested);
    // Both tests below need exactly two fields, and go_val_print relies on this when it takes
    // field 0 for the data and field 1 for the length.
    if (resolved->code() != TYPE_CODE_STRUCT || resolved->nfields() != 2)
        return go_struct_kind::plain;
    const field& data = resolved->fields()[0];
    const field& length = resolved->fields()[1];
    type* data_type = check_typedef(data.type);
    if (data.name && std::string_view(data.name) == "__data" && length.name &&
        std::string_view(length.name) == "__length" && data_type->code() == TYPE_CODE_PTR) {
        // The name is read from the declared target and the code and length from the resolved one,
        // so a typedef called uint8 is accepted if it stands for a one-byte integer.
        type* target = data_type->target_type();
        if (target->name() && std::string_view(target->name()) == "uint8" &&
            check_typedef(target)->code() == TYPE_CODE_INT && check_typedef(target)->length == 1 &&
            check_typedef(length.type)->code() == TYPE_CODE_INT)
            return go_struct_kind::string;
    }
    // The tag is enough by itself, whatever the two fields are called.
    if (resolved->tagname() && std::string_view(resolved->tagname()) == "string")
        return go_struct_kind::string;
    return go_struct_kind::plain;
}

void go_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
{
    type* resolved = check_typedef(object.type);
    // The raw option shows the string as the struct it is, with its two fields.
    if (resolved->code() != TYPE_CODE_STRUCT || go_classify_struct_type(resolved) != go_struct_kind::string ||
        options.raw)
        return c_val_print(object, stream, recurse, options);

    const field& data = resolved->fields()[0];
    const field& length_field = resolved->fields()[1];
    const std::span<const byte> bytes = object.bytes();
    type* data_type = check_typedef(data.type);
    const int data_offset = data.bitpos() / 8;
    // Availability is tested before the field is unpacked, so an absent pointer or length is
    // reported under its own message. The offsets are relative to the whole value, of which this
    // object may be a part.
    if (!value_bytes_available(object.whole, object.offset + data_offset, data_type->length))
        throw_formatted_error("Unable to read string address");
    const int length_offset = length_field.bitpos() / 8;
    if (!value_bytes_available(object.whole, object.offset + length_offset, check_typedef(length_field.type)->length))
        throw_formatted_error("Unable to read string length");
    const core_addr address = unpack_pointer(data_type, bytes.subspan(data_offset));
    const longest length = unpack_field_as_long(resolved, bytes, 1);
    // The address of the text comes before the text, with a blank between them.
    if (options.addresses) {
        filtered_fputs(format_target_address(get_type_arch(resolved), address), stream);
        filtered_fputs(" ", stream);
    }
    // A string that is not initialised can hold a senseless length. A negative one is shown as
    // such, and no text is read; the conversion to unsigned below would turn it into a huge count.
    if (length < 0) {
        filtered_fprintf(stream, "<invalid length: %s>", std::to_string(length));
        return;
    }
    // Limited because the length is passed as unsigned. With a 32-bit unsigned, a length of
    // 4294967301 would otherwise wrap to 5 and pass for a short string.
    val_print_string(data_type->target_type(), "", address, static_cast<unsigned>(std::min<longest>(length, UINT32_MAX)),
                     stream, options);
}

void go_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level)
{
    // Typedefs are looked through only when the contents are wanted; with show at 0 or below, a
    // typedef of a character array keeps its name.
    type* shown = show > 0 ? check_typedef(printed) : printed;
    if (shown->code() == TYPE_CODE_ARRAY) {
        type* element = check_typedef(shown->target_type());
        if (element->code() == TYPE_CODE_CHAR) {
            filtered_fputs("string", stream);
            return;
        }
    }
    // Gets the type as declared and not the resolved one, so the C printer applies show to the
    // typedef itself.
    c_print_type(printed, variable, stream, show, level);
}

void go_parse_error(std::string_view message)
{
    c_parse_error(message);
}

namespace {

// Connects the functions above to the rest of the debugger; the hooks for characters, typedefs and
// expression evaluation are those of C. Designated initializers must stay in the order in which
// the members are declared.
constexpr language_record go_language = {
    .la_name = "go",
    .la_number = language_number::go,
    .la_expression_ops = &c_expression_ops,
    .la_parser = go_parse,
    .la_parse_error = go_parse_error,
    .la_post_parser = default_post_parser,
    .la_print_char = c_printchar,
    .la_print_string = c_printstr,
    .la_emit_char = c_emit_char,
    .la_print_type = go_print_type,
    .la_print_typedef = c_print_typedef,
    .la_val_print = go_val_print,
    .la_value_print = c_value_print,
    .la_read_var_value = default_read_var_value,
    .la_lookup_nonlocal = basic_lookup_symbol_nonlocal,
    .la_lookup_transparent_type = basic_lookup_transparent_type,
    .la_demangle = go_demangle,
    .la_operator_table = go_operators,
    .la_c_style_arrays = true,
    .la_word_break_characters = default_word_break_characters,
    .la_completion_list = default_make_symbol_completion_list,
    .la_arch_info = go_lang_arch_info,
    .la_print_array_index = default_print_array_index,
    .la_pass_by_reference = default_pass_by_reference,
    .la_get_string = c_fetch_string,
    .la_iterate_over_symbols = iterate_over_symbols,
    .la_magic = language_magic,
};

} // namespace

void _initialize_go_language()
{
    // The record has static storage, so it remains valid after this call.
    add_language(go_language);
}

} // namespace kiv
