// C's four kinds of characters and strings: printing them, reading them from the program, and evaluating literals.
#include "lang/c/strings.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "expr/builder.h"
#include "lang/type_print.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/arrays.h"
#include "value/charset.h"
#include "value/print_string.h"
#include "value/scalars.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace kiv {
namespace {

// The type name serves both ways: c_string_kind_of_name finds a kind by it, and
// element_type_of_kind looks up a type by it.
struct string_kind_row {
    std::string_view prefix;
    std::string_view type_name;
};

// By c_string_kind.
constexpr string_kind_row string_kinds[] = {{"", ""}, {"L", "wchar_t"}, {"u", "char16_t"}, {"U", "char32_t"}};

// The 16 and 32 bit charsets spell out the target's byte order, so converted text comes out as the
// target stores it. The kind must come without c_string_character_flag, or it matches no case and
// ends in the internal error.
std::string_view c_string_charset(c_string_kind kind, kivarch* arch)
{
    const bool little = kivarch_byte_order(arch) == byte_order::little;
    switch (kind) {
    case c_string_narrow: return target_charset(arch);
    case c_string_wide: return target_wide_charset(arch);
    case c_string_16: return little ? "UTF-16LE" : "UTF-16BE";
    case c_string_32: return little ? "UTF-32LE" : "UTF-32BE";
    default: KIV_INTERNAL_ERROR("unhandled c_string_type");
    }
}

std::string_view charset_of(type* char_type)
{
    return c_string_charset(classify_char_type(char_type), get_type_arch(char_type));
}

// Only a view: the text must outlive the span.
std::span<const byte> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const byte*>(text.data()), text.size()};
}

// Turns the text of a literal, its numeric escapes still spelled out, into target characters.
class literal_encoder {
public:
    // The width of every element written comes from element->length, so a typedef must have been
    // through check_typedef before it is passed here.
    literal_encoder(type* element, std::string_view charset)
        : target_{charset, element->length, type_byte_order(element)}
    {}

    // Alternates between plain runs and escapes. For ab\101c it converts "ab", stores the number
    // 65, then converts "c".
    void append_text(std::string_view text)
    {
        while (!text.empty()) {
            if (consume_prefix(text, "\\"))
                append_escape(text);
            else
                append_host_text(take_front(text, text.find('\\')));
        }
    }

    // Stores the number directly, with no charset conversion, so a numeric escape gives exactly
    // one element whatever the charset.
    void append_element(ulongest number)
    {
        std::vector<byte> element(target_.width);
        store_unsigned_integer(element, target_.order, number);
        output_.append(element.begin(), element.end());
    }

    std::span<const byte> bytes() const { return bytes_of(output_); }

private:
    // Consumes at most MOST digits.
    static ulongest take_number(std::string_view& text, int base, std::size_t most)
    {
        ulongest number = 0;
        // Stops at the first character that is no digit of the base, leaving it in the text. With
        // base 8 and at most 3 digits, "1012" goes through 1, 8 and 65, and "2" remains.
        for (; most > 0 && digit_value(char_at(text)) < base; --most)
            number = number * base + digit_value(take_front(text, 1)[0]);
        return number;
    }

    void append_host_text(std::string_view text)
    {
        convert_between_encodings({host_charset()}, target_, bytes_of(text), output_, TRANSLIT_NONE);
    }

    // Expects the backslash to be consumed already, and removes the rest of the escape from the
    // caller's text.
    void append_escape(std::string_view& text)
    {
        // Refusing a lone x, u or U here guarantees that text[0] exists after the letter is taken
        // below.
        if (text.empty() || text == "x" || text == "u" || text == "U")
            throw_formatted_error("Malformed escape sequence");
        if (is_octal_digit(text[0]))
            return append_element(take_number(text, 8, 3));

        const std::string_view letter = take_front(text, 1);
        if (letter == "x") {
            if (!is_hex_digit(text[0]))
                throw_formatted_error("\\x used with no following hex digits.");
            // A hex escape runs on as long as digits follow, but not past its piece: "\x41" "1" is
            // the element 0x41 and then the character 1.
            append_element(take_number(text, 16, text.size()));
        } else if (letter == "u" || letter == "U") {
            if (!is_hex_digit(text[0]))
                throw_formatted_error("\\u used with no following hex digits");
            std::array<byte, 4> code_point;
            store_unsigned_integer(code_point, byte_order::big, take_number(text, 16, letter == "u" ? 4 : 8));
            convert_between_encodings({"UTF-32BE", 4}, target_, code_point, output_, TRANSLIT_NONE);
        } else {
            // Any other character stands for itself, as in \" for a quote. An escape such as \n
            // must therefore be replaced before the text gets here, or it would yield the letter
            // n.
            append_host_text(letter);
        }
    }

    encoding target_;
    // Target bytes rather than host text; zero bytes are ordinary content.
    std::string output_;
};

// The element type of an array that a string literal can initialise, else null.
type* character_element_of(type* expected)
{
    // Looks through typedefs of the element only; the caller must already have stripped those of
    // the array.
    if (!expected || expected->code() != TYPE_CODE_ARRAY)
        return nullptr;
    type* element = check_typedef(expected->target_type());
    return element->code() == TYPE_CODE_INT || element->code() == TYPE_CODE_CHAR ? element : nullptr;
}

type* element_type_of_kind(c_string_kind kind, const expression& exp)
{
    if (kind == c_string_narrow)
        return language_string_char_type(exp.language, exp.arch);
    type* element = lookup_typename(exp.language, exp.arch, string_kinds[kind].type_name);
    check_typedef(element); // gives a typedef its length
    return element;
}

value* fill_expected_array(type* array, std::span<const byte> characters)
{
    value* result = allocate_value(array);
    const std::span<byte> room = value_contents_raw(result);
    // The characters include the terminator, so "abc" fits char[4] but is refused for char[3].
    if (characters.size() > room.size())
        throw_formatted_error("Too many array elements");
    std::ranges::copy(characters, room.begin());
    return result;
}

[[noreturn]] void reject_string_type(type* rejected)
{
    if (const auto name = type_to_string(rejected))
        throw_formatted_error("Trying to read string with inappropriate type `%s'.", *name);
    throw_formatted_error("Trying to read string with inappropriate type.");
}

std::vector<byte> read_string_bytes(core_addr address, std::optional<unsigned> length, unsigned width, unsigned limit)
{
    target_characters read = read_target_string(address, length, width, limit);
    // A failed memory access gets its own error code, so that a handler can tell it from other
    // failures.
    if (read.error == EIO)
        throw_error(error_code::memory, "Address %s out of bounds", address_hex_string(address));
    if (read.error != 0)
        throw_formatted_error("Error reading string from inferior: %s", system_error_text(read.error));
    // The move is needed because a member of a local is not moved implicitly on return.
    return std::move(read.bytes);
}

} // namespace

c_string_kind c_string_kind_of_name(const char* type_name)
{
    for (const c_string_kind kind : {c_string_wide, c_string_16, c_string_32})
        if (text_or_empty(type_name) == string_kinds[kind].type_name)
            return kind;
    // Narrow is the fallback for any other name, a missing one included.
    return c_string_narrow;
}

// One typedef at a time, since in C wchar_t is itself a typedef.
c_string_kind classify_char_type(type* char_type)
{
    check_typedef(char_type); // refuses a chain without an end
    // Tests each layer's name before going deeper. With my_char a typedef of wchar_t, the first
    // layer matches nothing and the second gives the wide kind; going straight to the underlying
    // integer would lose it.
    for (type* layer = char_type; layer; layer = layer->target_type()) {
        const c_string_kind kind = c_string_kind_of_name(layer->name());
        if (kind != c_string_narrow || layer->code() != TYPE_CODE_TYPEDEF)
            return kind;
    }
    return c_string_narrow;
}

void c_printchar(int character, type* char_type, ui_file& stream)
{
    filtered_fprintf(stream, "%s'", string_kinds[classify_char_type(char_type)].prefix);
    current_language->la_emit_char(character, char_type, stream, '\'');
    filtered_fputs("'", stream);
}

void c_emit_char(int character, type* char_type, ui_file& stream, char quoter)
{
    emit_generic_char(character, char_type, stream, quoter, charset_of(char_type));
}

void c_printstr(ui_file& stream, type* element_type, std::span<const byte> bytes, std::string_view encoding,
                bool force_ellipses, const value_print_settings& options)
{
    filtered_fputs(string_kinds[classify_char_type(element_type)].prefix, stream);
    // A given encoding changes how the bytes are decoded, but not the prefix, which follows the
    // element type.
    print_generic_string(stream, element_type, bytes, encoding.empty() ? charset_of(element_type) : encoding,
                         {.force_ellipsis = force_ellipses}, options);
}

fetched_string c_fetch_string(value* string, std::optional<std::size_t> length)
{
    type* string_type = check_typedef(value_type(string));
    type* element = string_type->target_type();
    const bool is_array = string_type->code() == TYPE_CODE_ARRAY;
    if ((!is_array && string_type->code() != TYPE_CODE_PTR) || !element || !c_textual_element_type(element, 0))
        reject_string_type(string_type);
    const unsigned width = check_typedef(element)->length;
    const auto bounds = is_array ? get_array_bounds(string_type) : std::nullopt;

    std::vector<byte> bytes;
    const lval_type home = value_lval_const(string);
    // An array that is a mere result or sits in an internal variable has no target address to read
    // from, so its bytes come from the value itself.
    if (bounds && (home == not_lval || home == lval_internalvar)) {
        const std::span<const byte> all = value_contents(string);
        // The length counts elements: 3 of a char16_t[8] means min(16, 6) = 6 bytes.
        const auto wanted = length ? all.first(std::min(all.size(), *length * width)) : string_up_to_nul(all, width);
        bytes.assign(wanted.begin(), wanted.end());
    } else {
        // Keeps a read without a terminator inside the array. Clamping comes before the cast, so a
        // negative or huge count cannot wrap.
        const auto limit =
            bounds ? static_cast<unsigned>(std::clamp<wide_integer>(bounds_count(*bounds), 0, print_unlimited))
                   : print_unlimited;
        bytes = read_string_bytes(value_as_address(string), length, width, limit);
    }

    const auto is_zero = [](byte b) { return b == 0; };
    // Drops one terminator, and only if no length was asked for, since zeros within a requested
    // length are content. A char16_t "hi" shrinks from 6 bytes to 4, a count of 2. The size test
    // keeps end() - width inside the vector.
    if (!length && bytes.size() >= width && std::all_of(bytes.end() - width, bytes.end(), is_zero))
        bytes.resize(bytes.size() - width);
    // Must be computed before the vector is moved from in the return.
    const std::size_t count = bytes.size() / width;
    return {std::move(bytes), count, element, std::string(charset_of(element))};
}

value* evaluate_c_literal(type* expected, expression& exp, int& position, eval_mode mode)
{
    const string_vector literal = read_exp_string_vector(exp, position);
    // Done before any return, so that a skipped literal is stepped over too.
    position += operator_size_at(exp, position).length;
    const bool is_character = literal.kind & c_string_character_flag;
    const auto kind = static_cast<c_string_kind>(literal.kind & ~c_string_character_flag);

    type* expected_array = expected ? check_typedef(expected) : nullptr;
    type* expected_element = character_element_of(expected_array);
    // An expected array decides the element's width, while the literal's own prefix still decides
    // the charset.
    type* element = expected_element ? expected_element : element_type_of_kind(kind, exp);
    // Returns before encoding, so a malformed escape raises no error in a skipped literal; only
    // the result's type matters.
    if (mode == eval_skip)
        return expected       ? allocate_value(expected)
               : is_character ? allocate_value(element)
                              : value_cstring({}, element);

    literal_encoder encoder(element, c_string_charset(kind, exp.arch));
    for (const std::string_view piece : literal.strings)
        encoder.append_text(piece);
    if (is_character) {
        // A character constant must fill exactly one element. An accented letter that takes two
        // bytes in UTF-8 is refused for a one-byte char.
        if (encoder.bytes().size() != element->length)
            throw_formatted_error("Could not convert character constant to target character set");
        return value_from_longest(element, unpack_long(element, encoder.bytes()));
    }
    encoder.append_element(0);
    // Passes the type as expected, not its stripped form, so the result keeps the typedef.
    return expected_element ? fill_expected_array(expected, encoder.bytes()) : value_cstring(encoder.bytes(), element);
}

} // namespace kiv
