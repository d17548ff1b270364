// Objective-C: its grammar's entry and actions, its printers, its method names, and the run-time library of the
// program, which finds classes, selectors and the implementations of methods.
#pragma once

#include "lang/language.h"
#include "lang/objc/objc.h"
#include "lang/objc/semantic_value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// Parsing.

int objc_parse();
[[noreturn]] void objc_parse_error(std::string_view message);

// The actions of the grammar that C's do not cover.
void objc_message_to_class(std::string_view class_name);
void objc_message_to_class_object(core_addr class_object);
void objc_end_message();
void objc_name_as_integer(std::string_view digits);
void objc_selector(std::string_view name);
void objc_size_of(type* measured);
void objc_char_array(std::string_view text);
void objc_string_object(std::string_view text);
const block* objc_block_of_name(const c_name& name);
type* objc_class_type(const objc_class_name& name);

// The selector of the message being parsed. Messages nest.
void start_msglist();
// Forgets the messages of a parse that failed.
void clear_msglists();
void add_msglist(std::optional<std::string_view> keyword, bool add_colon);
int end_msglist();

// The structure tag of that name; with NO_ERROR none rather than an error when there is none.
symbol* lookup_struct_typedef(std::string_view name, const block* scope, bool no_error);

// The address of the program's class object, or 0.
core_addr lookup_objc_class(kivarch* arch, std::string_view name);

// Printing.

void objc_emit_char(int character, type* char_type, ui_file& stream, char quoter);
void objc_printchar(int character, type* char_type, ui_file& stream);
void objc_printstr(ui_file& stream, type* element_type, std::span<const byte> bytes, std::string_view encoding,
                   bool force_ellipses, const value_print_settings& options);

// Method names.

// "-[Class(Category) selector]" of a stored "_i_Class_Category_selector", or none.
std::optional<std::string> objc_demangle(std::string_view mangled, demangle_options options);

struct objc_method_name {
    char kind = 0; // '+', '-' or 0 for either
    std::string class_name;
    std::optional<std::string> category;
    std::string selector;
};

// Reads a method name at the start of TEXT; returns how much it took.
std::optional<std::size_t> split_method_name(std::string_view text, objc_method_name& method);

// When PC lies in one of the run-time library's send functions, stores in NEW_PC the method that the send reaches.
// Gives non-zero when it could not tell which, 0 otherwise.
int find_message_call_target(core_addr pc, core_addr* new_pc);

} // namespace kiv
