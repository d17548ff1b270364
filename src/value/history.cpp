// The value history and "show values".

#include "value/history.h"

#include "cli/command.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/print.h"
#include "value/type_copy.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kiv {

namespace {

// Never destroyed, like the chain of all values.
std::vector<value_ref>& history = *new std::vector<value_ref>;

constexpr longest values_per_listing = 10;
// Survives between calls, so that "show values +" can go on where the last listing ended.
longest next_listed = 1;

void show_values(std::string_view args, bool from_tty)
{
    longest count = std::ssize(history);
    // With 25 entries, no argument lists $16 to $25, while an argument of 12 starts at 12 - 5 and
    // lists $7 to $16.
    if (args.empty())
        next_listed = count - (values_per_listing - 1);
    else if (args != "+")
        next_listed = std::clamp<longest>(parse_and_eval_long(args), 0, count + 100) - values_per_listing / 2;
    // With 4 entries the start comes to 4 - 9 = -5. It must be raised to 1, since
    // access_value_history takes zero and below as counted from the newest.
    next_listed = std::max<longest>(next_listed, 1);

    for (longest number = next_listed; number < next_listed + values_per_listing && number <= count; ++number) {
        filtered_printf("$%d = ", number);
        value_print(access_value_history(number), *std_out_stream, get_user_print_options());
        filtered_puts("\n");
    }
    next_listed += values_per_listing;
    if (from_tty && !args.empty())
        set_repeat_arguments("+");
}

} // namespace

int record_latest_value(value* v)
{
    // The entry keeps its location, so that its address can be taken, but never follows the target again.
    if (value_lazy(v))
        value_fetch_lazy(v);
    set_value_modifiable(v, false);
    history.push_back(release_value(v));
    // Entries count from 1, so the new size is the number of the entry just added, which lies at
    // index size - 1.
    return history.size();
}

longest history_number(bool relative, std::string_view digits)
{
    if (digits.empty())
        return relative ? -1 : 0;
    longest number = 0;
    // Once another digit could overflow, the number sticks at the largest longest, which stays
    // above the limit for further digits and can still be negated.
    for (char digit : digits)
        number = number > (std::numeric_limits<longest>::max() - 9) / 10 ? std::numeric_limits<longest>::max()
                                                                          : number * 10 + (digit - '0');
    return relative ? -number : number;
}

value* access_value_history(longest number)
{
    // Of 5 entries, 0 becomes 5, the newest, and -1 becomes 4. -5 becomes 0, which is before the
    // first entry and is refused below.
    longest absolute = number > 0 ? number : std::ssize(history) + number;
    if (absolute <= 0 && number == 0)
        throw_formatted_error("The history is empty.");
    if (absolute <= 0)
        throw_formatted_error("History does not go back to $$%d.", -number);
    if (absolute > std::ssize(history))
        throw_formatted_error("History has not yet reached $%d.", absolute);
    return value_copy(history[absolute - 1].get());
}

value* value_from_history_reference(std::string_view& text)
{
    std::string_view rest = text;
    if (!consume_prefix(rest, "$"))
        return nullptr;
    bool relative = consume_prefix(rest, "$");
    std::string_view digits = take_while(rest, is_digit);
    // "$1a" or "$_" is some other name, not an entry. The text is not yet touched, so the caller
    // can try it as something else.
    if (char_at(rest) == '_' || is_alpha(char_at(rest)))
        return nullptr;

    text = rest;
    return access_value_history(history_number(relative, digits));
}

void preserve_values_of_objfile(objfile* file)
{
    type_copier copier(file);
    for (const value_ref& entry : history)
        value_preserve_types(entry.get(), copier);
    preserve_internalvars(copier);
}

void _initialize_value_history()
{
    add_cmd("values", command_class::not_a_setting, show_values,
            "Elements of value history around item number IDX (or last ten).", showlist);
}

} // namespace kiv
