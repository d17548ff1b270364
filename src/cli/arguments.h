// Reading a command's arguments: words, numbers, and lists of numbers and ranges.
#pragma once

#include "common/basic_types.h"
#include "utility/argument_vector.h"
#include "utility/text.h"

namespace kiv {

// The next word; empty if only white space is left.
std::string_view extract_arg(std::string_view& text);

// Passes over `word` if the text begins with it as a whole word.
bool check_for_argument(std::string_view& text, std::string_view word);

// A decimal number, history value or convenience variable, which white space, the end or `trailer` must follow; 0 if
// there is none. White space after it is skipped. Numbers are 64-bit, so that a message can name one as it was given
// and a lookup finds nothing for one that nothing has; digits beyond that are no number.
longest parse_number_with_trailer(std::string_view& text, char trailer);
longest parse_plain_number(std::string_view& text);

// A count or other int read as `parse_plain_number` reads it. A number that no int holds, and digits that no number
// holds, are refused with "Value out of range." rather than cut down.
int parse_plain_int(std::string_view& text);

// Hands out the numbers of a list such as "1 4-6 $n".
class number_range {
public:
    explicit number_range(std::string_view text) : rest_(text) {}

    bool finished() const { return finished_; }
    bool in_range() const { return in_range_; }
    longest range_end() const { return range_end_; }

    // What has not been read yet; inside a range it starts at the hyphen.
    std::string_view rest() const { return rest_; }

    // 0 for a word that is no number.
    longest next();

    // Whether the item that `next` began was a number or a range, rather than a word that is none.
    bool last_was_number() const { return last_was_number_; }

    // Passes over what is left of the current range.
    void skip_range();

private:
    void start_item();

    std::string_view rest_;
    std::string_view after_range_;
    longest last_ = 0;
    longest range_end_ = 0;
    bool in_range_ = false;
    bool finished_ = false;
    bool last_was_number_ = false;
};

// The list from its first word that is neither a number, nor a range, nor a '$' variable with an integer value; empty
// when there is none. A command that refuses such a list checks the whole of it first, before acting on any number.
std::string_view first_non_number(std::string_view list);

// Raises "Args must be numbers or '$' variables." unless `first_non_number` finds none.
void require_number_list(std::string_view list);

// An empty list holds every number.
bool number_in_list(std::string_view list, longest number);

} // namespace kiv
