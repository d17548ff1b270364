// Completing a command line, for the line editor and for the "complete" command.
#pragma once

#include "cli/command.h"

namespace kiv {

inline constexpr const char* completer_quote_characters = "'";

// The characters that separate the words of an expression in the current language; the language framework fills it in.
inline std::string_view (*language_word_break_characters)() = nullptr;

// `candidate` completes `text`; the result is what replaces `word`.
std::string adjust_completion(std::string_view candidate, std::string_view text, std::string_view word);

completion_list complete_on_cmdlist(const command_list& list, std::string_view text, std::string_view word);
completion_list complete_on_enum(std::span<const char* const> names, std::string_view text, std::string_view word);

completion_list completer_noop(cmd_list_element& command, std::string_view text, std::string_view word);
completion_list command_completer(cmd_list_element& command, std::string_view text, std::string_view word);
completion_list filename_completer(cmd_list_element& command, std::string_view text, std::string_view word);
completion_list symbol_completer(cmd_list_element& command, std::string_view text, std::string_view word);
completion_list location_completer(cmd_list_element& command, std::string_view text, std::string_view word);
completion_list expression_or_location_completer(cmd_list_element& command, std::string_view text,
                                                 std::string_view word);

// The characters that separate words at the end of `line`, which depend on the command.
std::string_view completion_word_break_characters(std::string_view line);

// What could replace `word`, the end of `line`.
completion_list complete_line(std::string_view line, std::string_view word);

// What follows the word at the front of `text`. Empty sets of characters mean the usual quote and the current
// language's word breaks.
std::string_view skip_quoted_chars(std::string_view text, std::string_view quotes, std::string_view breaks);
std::string_view skip_quoted(std::string_view text);

void complete_command(std::string_view args, bool from_tty);

} // namespace kiv
