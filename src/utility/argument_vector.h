// Splitting text into words as a shell would, and response files.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// White space separates, quotes group and a backslash escapes. A text without words gives one empty word.
std::vector<std::string> argv_build(std::string_view text);

// Writes the words, one to a line, so that `argv_build` reads them back. Tells whether all was written.
bool argv_write(std::span<const std::string> words, std::FILE* file);

// Replaces each "@FILE" after the first word by the words in that file, if it can be read.
void argv_expand(std::vector<std::string>& words);

} // namespace kiv
