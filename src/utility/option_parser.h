// Splitting a program's arguments into options, their arguments and the remaining operands.
#pragma once

#include "utility/format.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

enum class option_argument { none, required, optional };

struct long_option {
    std::string_view name;
    option_argument has_arg = option_argument::none;
    int* flag = nullptr; // if given, a match stores `val` there and the parser returns 0
    int val = 0;
};

// `letters` lists the short options: ":" after one means a required argument, "::" an optional one, and "W;" makes
// "-W NAME" stand for the long option NAME. Operands are moved behind the options, unless `letters` begins with "+"
// (stop at the first) or "-" (return each as the argument of option 1). A ":" after that tells a missing argument from
// other errors.
//
// Each call returns the next option's letter or value, '?' or ':' for an error, or -1 at the end.
class option_parser {
public:
    option_parser(std::span<std::string> arguments, std::string_view letters, std::span<const long_option> table = {});

    int getopt() { return next(false, false); }
    int getopt_long() { return next(true, false); }

    // A single dash may introduce a long option too.
    int getopt_long_only() { return next(true, true); }

    std::optional<std::string> optarg;
    std::size_t optind = 1;     // the next argument to scan; at the end, the first operand. 0 starts over
    bool opterr = true;         // whether errors are printed
    int optopt = '?';           // the option at fault
    std::size_t long_index = 0; // the row of the last long option

private:
    enum class ordering { require_order, permute, return_in_order };

    struct table_match {
        const long_option* row = nullptr;
        bool ambiguous = false;
    };

    int next(bool with_table, bool long_only);
    std::optional<int> start_next_argument(bool with_table);
    void move_operands_behind_options();
    std::optional<int> read_long_option(bool long_only);
    int read_short_option(bool with_table);
    int read_named_option(std::string_view text);
    int accept_long_option(const long_option& row, std::string_view text);
    table_match find_long_option(std::string_view text) const;
    bool take_required_argument();
    bool is_letter(char c) const { return letters_.find(c) != std::string_view::npos; }
    int missing_argument(int option);

    template <class... Args>
    void complain(format_text<std::string, Args...> format, const Args&... args) const;

    std::span<std::string> arguments_;
    std::string_view letters_;
    std::span<const long_option> table_;
    ordering ordering_ = ordering::permute;
    bool posixly_correct_;
    std::string_view unread_; // of the current argument

    // The operands passed so far that have still to be moved behind the options.
    std::size_t first_nonopt_ = 1;
    std::size_t last_nonopt_ = 1;
};

} // namespace kiv
