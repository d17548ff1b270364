/*
 * Scans an argument list one option per call, keeping its place between calls in `optind` and
 * `unread_`. While `unread_` is empty, `next` has `start_next_argument` pick the next argument or
 * end the scan; otherwise it goes on inside a cluster such as "-abc". The text then goes to the
 * long reader, which may decline it, or to the short one. Both leave `optind` past whatever they
 * used up, and the operands skipped on the way are rotated behind the options within the caller's
 * own array.
 */
#include "utility/option_parser.h"

#include "utility/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kiv {
namespace {

// An empty argument is an operand too, and so is a lone "-", which has no letter to read.
bool is_operand(std::string_view argument)
{
    return !argument.starts_with('-') || argument == "-";
}

bool has_value(std::string_view text)
{
    return text.find('=') != std::string_view::npos;
}

} // namespace

option_parser::option_parser(std::span<std::string> arguments, std::string_view letters,
                             std::span<const long_option> table)
    : arguments_(arguments), letters_(letters), table_(table), posixly_correct_(std::getenv("POSIXLY_CORRECT"))
{
    // A leading "-" outranks POSIXLY_CORRECT, which acts like a "+" and counts by being set, even
    // to nothing.
    if (consume_prefix(letters_, "-"))
        ordering_ = ordering::return_in_order;
    else if (consume_prefix(letters_, "+") || posixly_correct_)
        ordering_ = ordering::require_order;
}

// Each format begins with a "%s" for the program's name, so the arguments must not be empty when
// errors are printed.
template <class... Args>
void option_parser::complain(format_text<std::string, Args...> format, const Args&... args) const
{
    if (opterr)
        std::fputs(string_printf(format, arguments_[0], args...).c_str(), stderr);
}

int option_parser::next(bool with_table, bool long_only)
{
    optarg.reset();
    // Dropping `unread_` matters here: a restart in the middle of a cluster would otherwise go on
    // with its old letters.
    if (optind == 0) {
        optind = first_nonopt_ = last_nonopt_ = 1;
        unread_ = {};
    }
    if (unread_.empty())
        if (const std::optional<int> result = start_next_argument(with_table))
            return *result;

    const std::string& argument = arguments_[optind];
    // With single-dash long options, "-x" goes straight to the short reader if x is a listed
    // letter, but "-xy" is tried as a long name first.
    if (with_table && (argument.starts_with("--") || (long_only && (argument.size() > 2 || !is_letter(argument[1])))))
        if (const std::optional<int> result = read_long_option(long_only))
            return *result;
    return read_short_option(with_table);
}

// Gives a result unless the next argument is an option.
std::optional<int> option_parser::start_next_argument(bool with_table)
{
    const std::size_t count = arguments_.size();
    // The caller may have changed `optind`; the rotation needs first <= last <= `optind` <= count.
    optind = std::min(optind, count);
    first_nonopt_ = std::min(first_nonopt_, optind);
    last_nonopt_ = std::min(last_nonopt_, optind);

    if (ordering_ == ordering::permute) {
        move_operands_behind_options();
        while (optind < count && is_operand(arguments_[optind]))
            ++optind;
        last_nonopt_ = optind;
    }
    if (optind < count && arguments_[optind] == "--") {
        ++optind;
        move_operands_behind_options();
        optind = last_nonopt_ = count;
    }
    if (optind == count) {
        if (first_nonopt_ != last_nonopt_)
            optind = first_nonopt_;
        return -1;
    }
    if (is_operand(arguments_[optind])) {
        if (ordering_ == ordering::require_order)
            return -1;
        optarg = arguments_[optind++];
        return 1;
    }
    unread_ = arguments_[optind];
    // Without a table the second dash stays, so "--foo" is read as the short letters "-foo".
    unread_.remove_prefix(with_table && unread_.starts_with("--") ? 2 : 1);
    return std::nullopt;
}

// Swaps the skipped operands with the options read since. For "prog a -x b", with first 1, last 2
// and `optind` 3, it gives "prog -x a b" and the operand range 2 to 3, which grows as b is
// skipped. With no operands held, the empty range just moves up to `optind`.
void option_parser::move_operands_behind_options()
{
    std::string* const start = arguments_.data();
    std::rotate(start + first_nonopt_, start + last_nonopt_, start + optind);
    first_nonopt_ += optind - last_nonopt_;
    last_nonopt_ = optind;
}

// An exact name wins at once, even if it begins a longer one. Otherwise a prefix must fit a single
// row: of "verbose" and "version", "verb" finds the first and "ver" is ambiguous.
option_parser::table_match option_parser::find_long_option(std::string_view text) const
{
    const std::string_view name = text.substr(0, text.find('='));
    table_match match;
    for (const long_option& row : table_) {
        if (row.name == name)
            return {.row = &row};
        if (row.name.starts_with(name))
            match = {.row = &row, .ambiguous = match.row != nullptr};
    }
    return match;
}

// Gives nothing if the argument is to be read as short options after all.
std::optional<int> option_parser::read_long_option(bool long_only)
{
    const std::string& argument = arguments_[optind];
    const bool two_dashes = argument.starts_with("--");
    const auto [row, ambiguous] = find_long_option(unread_);
    if (!row && long_only && !two_dashes && is_letter(unread_.front()))
        return std::nullopt;

    // From here the argument is used up, even if an error follows.
    const std::string_view text = std::exchange(unread_, {});
    ++optind;
    if (ambiguous) {
        complain("%s: option `%s' is ambiguous\n", argument);
    } else if (!row) {
        if (two_dashes)
            complain("%s: unrecognized option `--%s'\n", text);
        else
            complain("%s: unrecognized option `%c%s'\n", argument[0], text);
    } else if (has_value(text) && row->has_arg == option_argument::none) {
        if (two_dashes)
            complain("%s: option `--%s' doesn't allow an argument\n", row->name);
        else
            complain("%s: option `%c%s' doesn't allow an argument\n", argument[0], row->name);
    } else {
        return accept_long_option(*row, text);
    }
    optopt = row && !ambiguous ? row->val : 0;
    return '?';
}

int option_parser::accept_long_option(const long_option& row, std::string_view text)
{
    if (has_value(text)) {
        optarg = text.substr(text.find('=') + 1);
    } else if (row.has_arg == option_argument::required && !take_required_argument()) {
        complain("%s: option `%s' requires an argument\n", arguments_[optind - 1]);
        return missing_argument(row.val);
    }
    // The row must be an element of the table itself, not a copy, for this difference to be its
    // index.
    long_index = static_cast<std::size_t>(&row - table_.data());
    if (!row.flag)
        return row.val;
    *row.flag = row.val;
    return 0;
}

int option_parser::read_short_option(bool with_table)
{
    const char letter = take_front(unread_, 1).front();
    if (unread_.empty())
        ++optind;
    // A ":" is found among the letters, but only as a mark.
    if (letter == ':' || !is_letter(letter)) {
        if (posixly_correct_)
            complain("%s: illegal option -- %c\n", letter);
        else
            complain("%s: invalid option -- %c\n", letter);
        optopt = letter;
        return '?';
    }

    const std::string_view marks = letters_.substr(letters_.find(letter) + 1);
    const bool names_long_option = letter == 'W' && marks.starts_with(';');
    if (!names_long_option && !marks.starts_with(':'))
        return letter;

    // Text left in the argument is the value, as in "-ofile"; an optional value is taken only from
    // there.
    if (!unread_.empty()) {
        optarg = std::exchange(unread_, {});
        ++optind;
    } else if (!marks.starts_with("::") && !take_required_argument()) {
        complain("%s: option requires an argument -- %c\n", letter);
        return missing_argument(letter);
    }
    // The name is copied because accepting the option may overwrite `optarg` while the name is
    // still being read.
    return names_long_option && with_table ? read_named_option(std::string(*optarg)) : letter;
}

int option_parser::read_named_option(std::string_view text)
{
    const auto [row, ambiguous] = find_long_option(text);
    if (!row)
        return 'W';
    if (ambiguous) {
        complain("%s: option `-W %s' is ambiguous\n", text);
        optind = std::min(optind + 1, arguments_.size());
        return '?';
    }
    if (has_value(text) && row->has_arg == option_argument::none) {
        complain("%s: option `-W %s' doesn't allow an argument\n", row->name);
        return '?';
    }
    return accept_long_option(*row, text);
}

// Takes the next argument whatever it looks like, so "-o -x" gives "-x" to a letter that requires
// a value.
bool option_parser::take_required_argument()
{
    if (optind == arguments_.size())
        return false;
    optarg = arguments_[optind++];
    return true;
}

int option_parser::missing_argument(int option)
{
    optopt = option;
    return letters_.starts_with(':') ? ':' : '?';
}

} // namespace kiv
