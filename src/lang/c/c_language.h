// The C family ("c", "c++", "asm" and "minimal"): its parser and printers, which other languages borrow too.
#pragma once

#include "lang/language.h"

namespace kiv {

// The kind of a string or character literal, as an OP_STRING group holds it.
enum c_string_kind : int {
    c_string_narrow = 0,
    c_string_wide = 1,
    c_string_16 = 2,
    c_string_32 = 3,
    c_string_character_flag = 4, // added for a character literal
};

// Parsing.

int c_parse();
[[noreturn]] void c_parse_error(std::string_view message);

// Consumes the escape that follows a backslash and appends it to OUTPUT, if given. Numeric escapes stay in textual
// form, for the evaluator to turn into target characters. False for a line continuation, which is no character.
bool c_parse_escape(std::string_view& text, std::string* output);

// Evaluating.

extern const expression_ops c_expression_ops;
// The operators of C, which several languages share.
extern const operator_row c_operators[29];
std::span<const operator_row> c_operator_table();
void c_lang_arch_info(kivarch* arch, language_arch_data& data);
fetched_string c_fetch_string(value* string, std::optional<std::size_t> length);

// Printing characters and values.

void c_printchar(int character, type* char_type, ui_file& stream);
void c_emit_char(int character, type* char_type, ui_file& stream, char quoter);
void c_printstr(ui_file& stream, type* element_type, std::span<const byte> bytes, std::string_view encoding,
                bool force_ellipses, const value_print_settings& options);
void c_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options);
void c_value_print(value* printed, ui_file& stream, const value_print_settings& options);

// Whether elements of the type print as text under a format letter (0 for none).
bool c_textual_element_type(type* element_type, char format);

// Printing types.

void c_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level);
void c_print_typedef(type* defined, symbol* name, ui_file& stream);

// The type without the declarator around it: its modifiers and name, or its body.
void c_type_print_base(type* printed, ui_file& stream, int show, int level);

// A function's parameter list. For a LINKAGE_NAME, what does not belong to the signature is left out.
void c_type_print_args(type* function, ui_file& stream, bool linkage_name, language_number language);

} // namespace kiv
