// Shell wildcard patterns: "*", "?", bracket expressions and backslash quoting.
#pragma once

#include <string_view>

namespace kiv {

using fnmatch_flags = unsigned;

inline constexpr fnmatch_flags fnm_file_name = 0x1;   // a "/" is matched only by a "/"
inline constexpr fnmatch_flags fnm_noescape = 0x2;    // a backslash is an ordinary character
inline constexpr fnmatch_flags fnm_period = 0x4;      // a leading "." is matched only by a "."
inline constexpr fnmatch_flags fnm_leading_dir = 0x8; // the match may stop at a "/" of the text
inline constexpr fnmatch_flags fnm_casefold = 0x10;
inline constexpr fnmatch_flags fnm_extmatch = 0x20; // ?(a|b) and its kin; `fnmatch` only

// The small matcher, which knows nothing of locales. True for a match.
bool wildcard_match(std::string_view pattern, std::string_view text, fnmatch_flags flags = 0);

// The full one, with character classes, multibyte characters and extended patterns. True for a match.
bool fnmatch(std::string_view pattern, std::string_view text, fnmatch_flags flags = 0);

} // namespace kiv
