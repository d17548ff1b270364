// The language framework. Each source language is one constant record of defaults and operations; the rest of the
// debugger reaches a language only through `current_language` or a record found by number.
#pragma once

#include "common/basic_types.h"
#include "common/names.h"
#include "lang/language_number.h"
#include "utility/byte_order.h"
#include "utility/demangle/demangle.h"
#include "utility/format.h"
#include "utility/function_ref.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

enum symbol_domain : unsigned char;
struct block;
struct block_symbol;
struct expression;
struct expression_ops;
struct frame_record;
struct kivarch;
struct operator_row;
struct symbol;
struct type;
struct ui_file;
struct value;
struct value_print_settings;
struct value_view;

enum class check_level { off, warn, on };
enum class array_order { row_major, column_major };
enum class macro_expansion_kind { none, c };
enum class selection_mode { automatic, manual };

// What a language needs of each architecture.
struct language_arch_data {
    std::vector<type*> primitive_types;
    type* string_char_type = nullptr;
    const char* bool_type_name = nullptr; // a program's own type of this name is preferred to the default
    type* default_bool_type = nullptr;
    type* size_type = nullptr; // of sizeof, in both its forms; unsigned int when left out
};

// The characters of a string value.
struct fetched_string {
    std::vector<byte> bytes;
    std::size_t length; // in characters
    type* element_type;
    std::string charset;
};

// Zero when a symbol's name matches the name being looked up.
using symbol_name_comparison = int (*)(std::string_view symbol_name, std::string_view lookup_name);

inline constexpr int language_magic = 910823;

struct language_record {
    const char* la_name;
    language_number la_number;
    check_level la_range_check;
    check_level la_type_check;
    case_sensitivity_level la_case_sensitivity;
    array_order la_array_order;
    macro_expansion_kind la_macro_expansion;
    const expression_ops* la_expression_ops;

    // Parses the pending input into the expression under construction; 0 on success.
    int (*la_parser)();
    // Raises the error for a syntax error at the current position. The message may be empty.
    void (*la_parse_error)(std::string_view message);
    void (*la_post_parser)(expression& parsed, bool void_context);

    void (*la_print_char)(int character, type* char_type, ui_file& stream);
    // An empty ENCODING means that of the element type.
    void (*la_print_string)(ui_file& stream, type* element_type, std::span<const byte> bytes, std::string_view encoding,
                            bool force_ellipses, const value_print_settings& options);
    // Prints one character of a literal that QUOTER delimits.
    void (*la_emit_char)(int character, type* char_type, ui_file& stream, char quoter);
    // SHOW is explained in type_print.h; LEVEL is the indentation of the enclosing body.
    void (*la_print_type)(type* printed, std::string_view variable, ui_file& stream, int show, int level);
    void (*la_print_typedef)(type* defined, symbol* name, ui_file& stream);
    void (*la_val_print)(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options);
    void (*la_value_print)(value* printed, ui_file& stream, const value_print_settings& options);

    value* (*la_read_var_value)(symbol* variable, frame_record* frame);
    // Optional. Where the trampoline at PC leads, or 0.
    core_addr (*la_skip_trampoline)(frame_record* frame, core_addr pc);
    const char* la_this_name; // null when methods have no implicit object
    block_symbol (*la_lookup_nonlocal)(std::string_view name, const block* scope, symbol_domain domain);
    type* (*la_lookup_transparent_type)(std::string_view name);
    std::optional<std::string> (*la_demangle)(std::string_view mangled, demangle_options options); // optional
    std::optional<std::string> (*la_class_name_from_physname)(std::string_view physname);          // optional
    std::span<const operator_row> la_operator_table;

    bool la_c_style_arrays;    // arrays decay to pointers
    int la_string_lower_bound; // the first index of the strings and arrays that the evaluator builds

    std::string_view (*la_word_break_characters)();
    // WORD is the tail of TEXT, or reaches back before it: the part of the line that a completion replaces.
    std::vector<std::string> (*la_completion_list)(std::string_view text, std::string_view word);
    void (*la_arch_info)(kivarch* arch, language_arch_data& data);
    void (*la_print_array_index)(value* index, ui_file& stream, const value_print_settings& options);
    bool (*la_pass_by_reference)(type* passed);
    // Reads LENGTH characters, or without one those before the first null.
    fetched_string (*la_get_string)(value* string, std::optional<std::size_t> length);
    // Optional. Without it, names are compared ignoring white space.
    symbol_name_comparison (*la_symbol_name_compare)(std::string_view lookup_name);
    // Visits the symbols of that name in the block and those around it, until the visitor returns false.
    void (*la_iterate_over_symbols)(const block* scope, std::string_view name, symbol_domain domain,
                                    function_ref<bool(symbol*)> visit);
    int la_magic;
};

extern const language_record* current_language;
extern const language_record* expected_language; // the one that the user was last told about
extern selection_mode language_mode;

extern check_level range_check;
extern check_level type_check;

// The registry.

void add_language(const language_record& record);
const language_record* language_record_by_number(language_number number);
language_number language_number_by_name(std::string_view name);
const char* language_name_of(language_number number);

// Makes a language current, if it is registered, and returns the previous one.
language_number language_select(language_number number);

class scoped_restore_current_language {
public:
    scoped_restore_current_language() : saved_(current_language->la_number) {}
    ~scoped_restore_current_language() { language_select(saved_); }
    scoped_restore_current_language(const scoped_restore_current_language&) = delete;
    scoped_restore_current_language& operator=(const scoped_restore_current_language&) = delete;

private:
    language_number saved_;
};

// Takes every check level that is automatic from the current language.
void set_type_range_case();

// Announces the language; QUIETLY only when it is not the expected one, and without the check settings.
void language_info(bool quietly);

// Warns, once, when the selected frame is not in the current language.
void check_frame_language_change();

// Operations through a record, which may be null.

std::optional<std::string> language_demangle(const language_record* language, std::string_view mangled,
                                             demangle_options options);
std::optional<std::string> language_class_name_from_physname(const language_record* language,
                                                             std::string_view physname);

// Where a trampoline of any language leads, or 0.
core_addr skip_language_trampoline(frame_record* frame, core_addr pc);
bool language_pass_by_reference(type* passed);

type* language_string_char_type(const language_record* language, kivarch* arch);
type* language_bool_type(const language_record* language, kivarch* arch);
type* language_size_type(const language_record* language, kivarch* arch);
// The type of a size of SIZE bytes: the language's own, unless that is signed and cannot hold it; then the unsigned
// type in which C gives every size.
type* language_size_type_holding(const language_record* language, kivarch* arch, std::uint32_t size);
type* language_lookup_primitive_type(const language_record* language, kivarch* arch, std::string_view name);

bool type_is_pointer_or_reference(type* tested);

// Prints the message, warns of it or raises it as an error, as the level says.
void report_check_failure(check_level level, std::string_view message);

template <class... Args>
void type_error(format_text<Args...> format, const Args&... args)
{
    report_check_failure(type_check, string_printf(format, args...));
}

template <class... Args>
void range_error(format_text<Args...> format, const Args&... args)
{
    report_check_failure(range_check, string_printf(format, args...));
}

// Operations that many records share.

std::string_view default_word_break_characters();
void default_post_parser(expression& parsed, bool void_context);
void default_print_array_index(value* index, ui_file& stream, const value_print_settings& options);
fetched_string default_get_string(value* string, std::optional<std::size_t> length);
bool default_pass_by_reference(type* passed);

} // namespace kiv
