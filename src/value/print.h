// Printing values: the entry points, and the printers that all languages share.
#pragma once

#include "value/print_settings.h"
#include "value/value.h"

#include <optional>
#include <span>
#include <string_view>

namespace kiv {

struct ui_file;
struct kivarch;
struct language_record;

// An object inside a fetched value: what the printers walk over. Members and elements are views of the same value.
struct value_view {
    struct type* type;
    value* whole;
    int offset;        // of the object in the buffer of `whole`
    core_addr address; // of the buffer's first byte in the target

    // The whole buffer.
    std::span<const byte> contents() const { return value_contents_for_printing_const(whole); }

    // The object's own bytes; an error when they lie outside the buffer.
    std::span<const byte> bytes() const;

    core_addr object_address() const { return address + offset; }
    value_view part(struct type* part_type, int distance) const
    {
        return {part_type, whole, offset + distance, address};
    }
    value_view as(struct type* other) const { return part(other, 0); }
};

// Fetches the value.
value_view view_of_value(value* v);

// The module of a scripting language may fill this in to take over the printing of values; it answers whether it
// printed the object. This build has no such language, and every value is printed by its own.
inline bool (*script_value_printer)(const value_view& object, ui_file& stream, int recurse,
                                    const value_print_settings& settings, const language_record* language) = nullptr;

// Whether a script printed the object. It is not asked when the "raw" option is on.
inline bool printed_by_script(const value_view& object, ui_file& stream, int recurse,
                              const value_print_settings& settings, const language_record* language)
{
    return script_value_printer && script_value_printer(object, stream, recurse, settings, language);
}

// A value at top level, in the current language.
void value_print(value* v, ui_file& stream, const value_print_settings& settings);

// A value, or an object inside one, nested `recurse` levels deep.
void val_print_value(value* v, ui_file& stream, int recurse, const value_print_settings& settings,
                     const language_record* language);
void val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& settings,
               const language_record* language);

// What a language adds to generic_val_print.
struct value_print_decorations {
    std::string_view complex_prefix;
    std::string_view complex_infix;
    std::string_view complex_suffix;
    std::string_view true_name;
    std::string_view false_name;
    std::string_view void_name;
};

void generic_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& settings,
                       const value_print_decorations& decorations);

// These print a marker in place of what cannot be printed, and then return false.
bool value_printable_check(value* v, ui_file& stream, const value_print_settings& settings);
bool value_contents_check_validity(const value_view& object, ui_file& stream);

void print_optimized_out_marker(ui_file& stream);
void print_unavailable_marker(ui_file& stream);
void print_invalid_address_marker(ui_file& stream);
bool type_is_printable_scalar(type* t);

// Scalars in their natural form.

// `letter` is one of d, u, x, o, or b, h, w, g for padded hexadecimal. `c_form` adds "0x" or "0".
void print_longest(ui_file& stream, char letter, bool c_form, longest number);
void print_integer_value(type* t, std::span<const byte> bytes, ui_file& stream);
void print_float_value(std::span<const byte> bytes, type* t, ui_file& stream);
void print_decimal_float_value(std::span<const byte> bytes, type* t, ui_file& stream);
void print_flags_value(type* t, std::span<const byte> bytes, ui_file& stream);
void print_function_pointer(const value_print_settings& settings, kivarch* arch, core_addr address, ui_file& stream);

// Scalars under the format letter of the settings. `size` is a size letter or 0.

void val_print_scalar_formatted(const value_view& object, const value_print_settings& settings, char size,
                                ui_file& stream);
void print_scalar_formatted(std::span<const byte> bytes, type* t, const value_print_settings& settings, char size,
                            ui_file& stream);
type* float_type_of_length(type* t);

// Integers of any length.

void print_bits_of_bytes(ui_file& stream, std::span<const byte> bytes, byte_order order);
void print_octal_of_bytes(ui_file& stream, std::span<const byte> bytes, byte_order order);
void print_decimal_of_bytes(ui_file& stream, std::span<const byte> bytes, byte_order order);
void print_hex_of_bytes(ui_file& stream, std::span<const byte> bytes, byte_order order);
void print_chars_of_bytes(ui_file& stream, type* t, std::span<const byte> bytes, byte_order order);

// Arrays. The caller prints the braces.

void print_array_elements(const value_view& array, ui_file& stream, int recurse, const value_print_settings& settings,
                          unsigned first = 0);
void print_array_index_if_enabled(type* index_type, longest index, ui_file& stream,
                                  const value_print_settings& settings);

} // namespace kiv
