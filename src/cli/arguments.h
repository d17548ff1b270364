// Reading a command's arguments: words, numbers, and lists of numbers and ranges.
#pragma once

#include "common/basic_types.h"
#include "utility/argument_vector.h"
#include "utility/text.h"

#include <limits>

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
//
// A walker that looks each number up can say which is the highest number that names anything. A range that goes
// beyond it is handed out one number at a time up to it, and what is left of it at once: `next` then returns the
// first number of that run and `run_end` its last, so that "1-99999999999" costs what the things that exist cost.
class number_range {
public:
    explicit number_range(std::string_view text, longest highest = std::numeric_limits<longest>::max())
        : rest_(text), highest_(highest)
    {
    }

    bool finished() const { return finished_; }
    bool in_range() const { return in_range_; }
    longest range_end() const { return range_end_; }

    // What has not been read yet; inside a range it starts at the hyphen.
    std::string_view rest() const { return rest_; }

    // 0 for a word that is no number.
    longest next();

    // The last number of what `next` handed out: that number itself, unless it began a run that names nothing.
    longest run_end() const { return run_end_; }

    // Whether the item that `next` began was a number or a range, rather than a word that is none.
    bool last_was_number() const { return last_was_number_; }

    // Passes over what is left of the current range.
    void skip_range();

private:
    void start_item();

    std::string_view rest_;
    std::string_view after_range_;
    longest highest_;
    longest last_ = 0;
    longest run_end_ = 0;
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
