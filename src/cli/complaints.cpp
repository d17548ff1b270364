// Counting and wording complaints. During a load they run together on one line; otherwise each has its own.
#include "cli/complaints.h"

#include "cli/setting.h"
#include "common/errors.h"
#include "common/options.h"
#include "ui/output.h"

#include <map>
#include <tuple>

namespace kiv {

namespace {

enum class complaint_series { isolated, first, short_first, subsequent };

struct complaint_explanation {
    const char* prefix;
    const char* suffix;
};

// By series.
constexpr complaint_explanation explanations[] = {
    {"During symbol reading, ", ".\n"},
    {"During symbol reading...", "..."},
    {"", "..."},
    {"", "..."},
};

struct complaint_book {
    // By line, column and file of the call.
    std::map<std::tuple<unsigned, unsigned, std::string_view>, long long> counters;
    // A reader that complains complains in bursts from one place, tens of thousands of times in one load, so the
    // counter of the last site is kept at hand. Its text is compared by address: each site has its own.
    const char* last_file = nullptr;
    unsigned last_line = 0, last_column = 0;
    long long* last_counter = nullptr;
    complaint_series series = complaint_series::isolated;
};

complaint_book symbol_reading_complaints;
int complaint_limit = 0;

complaint_series next_series()
{
    return info_verbose ? complaint_series::subsequent : symbol_reading_complaints.series;
}

void finish_complaint()
{
    if (next_series() != complaint_series::isolated)
        symbol_reading_complaints.series = complaint_series::subsequent;
    std_err_stream->flush();
}

} // namespace

bool complaints_are_shown()
{
    return complaint_limit > 0;
}

bool complaints_go_unheard()
{
    return !complaints_are_shown() && symbol_reading_complaints.series != complaint_series::isolated;
}

bool count_complaint(const std::source_location& site)
{
    complaint_book& book = symbol_reading_complaints;
    if (!book.last_counter || site.file_name() != book.last_file || site.line() != book.last_line ||
        site.column() != book.last_column) {
        book.last_counter = &book.counters[{site.line(), site.column(), site.file_name()}];
        book.last_file = site.file_name();
        book.last_line = site.line();
        book.last_column = site.column();
    }
    return ++*book.last_counter <= complaint_limit;
}

void print_complaint(std::string_view message)
{
    if (warning_hook) {
        warning_hook(message);
    } else {
        set_wrap_point("");
        if (next_series() != complaint_series::subsequent)
            filtered_begin_line();
        auto [prefix, suffix] = explanations[static_cast<int>(next_series())];
        filtered_fprintf(*std_err_stream, "%s%s%s", prefix, message, suffix);
        set_wrap_point("");
    }
    finish_complaint();
}

void reset_complaints(bool less_verbose, bool noisy)
{
    complaint_book& book = symbol_reading_complaints;
    book.counters.clear();
    book.last_counter = nullptr;
    if (book.series == complaint_series::subsequent)
        unfiltered_fputs("\n", *std_err_stream);
    book.series = !less_verbose ? complaint_series::isolated
                  : noisy       ? complaint_series::short_first
                                : complaint_series::first;
}

void _initialize_complaints()
{
    add_setshow_zinteger_cmd(complaint_limit,
                             {.name = "complaints",
                              .category = command_class::support,
                              .set_doc = "Set max number of complaints about incorrect symbols.",
                              .show_doc = "Show max number of complaints about incorrect symbols.",
                              .show_format = "Max number of complaints about incorrect symbols is %s.\n"});
}

} // namespace kiv
