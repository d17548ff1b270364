// Deciding a pattern from the sets of places in a subject that each part of its byte code leads to. Counted
// repetitions are not written out: a loop is run over a whole set at once, and only while the set that it leads to
// changes, so the size of its counts does not matter. Private to the regular-expression library.
#pragma once

#include "utility/regex/regex.h"

#include <optional>
#include <string_view>

namespace kiv {

struct regex_reach {
    int start = -1; // of the match found; -1 when there is none
    int end = -1;   // of the longest match from there
};

// The match of a pattern without back-references that begins at one of the offsets from FIRST to LAST and ends by
// STOP: with a positive DIRECTION the one that begins first, otherwise the one that begins last. None when the pattern
// nests its loops and alternatives too deeply to be decided this way.
std::optional<regex_reach> regex_reach_match(const regex_pattern& pattern, std::string_view subject, int first,
                                             int last, int stop, int direction);

// Whether there could be a match that begins at one of the offsets from FIRST to LAST and ends by STOP if each
// back-reference could match whatever its group can match; so false settles that there is none. None as above.
std::optional<bool> regex_may_match(const regex_pattern& pattern, std::string_view subject, int first, int last,
                                    int stop);

} // namespace kiv
