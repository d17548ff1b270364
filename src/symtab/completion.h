// Completion of symbol and source-file names.
// `text` and `word` are two tails of one line; the candidates returned replace `word`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// By the current language's routine.
std::vector<std::string> make_symbol_completion_list(std::string_view text, std::string_view word);

std::vector<std::string> default_make_symbol_completion_list(std::string_view text, std::string_view word);
// `word_characters` may be part of a name too.
std::vector<std::string> default_make_symbol_completion_list_break_on(std::string_view text, std::string_view word,
                                                                      std::string_view word_characters);

// The file-scope names of one source file.
std::vector<std::string> make_file_symbol_completion_list(std::string_view text, std::string_view word,
                                                          std::string_view source_file);
std::vector<std::string> make_source_files_completion_list(std::string_view text, std::string_view word);

} // namespace kiv
