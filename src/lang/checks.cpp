// The range-check, type-check and case-sensitivity settings. Each follows the current language until the user sets it.
#include "lang/checks.h"

#include "cli/help.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "lang/language.h"
#include "symtab/objfile.h"
#include "ui/output.h"

#include <algorithm>

namespace kiv {

check_level range_check = check_level::off;
check_level type_check = check_level::off;

namespace {

constexpr const char* check_choices[] = {"on", "off", "warn", "auto"};
constexpr const char* case_choices[] = {"on", "off", "auto"};
constexpr std::string_view check_level_names[] = {"off", "warn", "on"};
constexpr std::string_view case_level_names[] = {"on", "off"};

template <class Level>
struct language_check {
    Level& level;
    Level language_record::*language_default;
    std::span<const std::string_view> level_names;
    const char* title; // opens the text of "show"
    const char* noun;  // names it in the warning
    const char* word = "auto";
    bool decides_lookups = false; // what a name finds may change with it


    bool is_automatic() const { return word == std::string_view("auto"); }

    void update()
    {
        level = is_automatic() ? current_language->*language_default
                               : static_cast<Level>(std::ranges::find(level_names, word) - level_names.begin());
    }

    void warn_of_mismatch() const
    {
        if (level != current_language->*language_default)
            report_warning("the current %s setting does not match the language.\n", noun);
    }

    void show(ui_file& stream) const
    {
        filtered_fprintf(stream, "%s is \"%s%s\".\n", title, is_automatic() ? "auto; currently " : "",
                         level_names[static_cast<std::size_t>(level)]);
        warn_of_mismatch();
    }
};

language_check<check_level> range_setting{range_check, &language_record::la_range_check, check_level_names,
                                          "Range checking", "range check"};
language_check<check_level> type_setting{type_check, &language_record::la_type_check, check_level_names,
                                         "Type checking", "type check"};
language_check<case_sensitivity_level> case_setting{case_sensitivity, &language_record::la_case_sensitivity,
                                                    case_level_names, "Case sensitivity in name search",
                                                    "case sensitivity", "auto", true};

template <auto& Check>
void add_check_setting(std::span<const char* const> choices, setting_description description)
{
    description.category = command_class::support;
    description.show_function = [](ui_file& stream, std::string_view) { Check.show(stream); };
    description.after_set = [](bool) {
        Check.update();
        Check.warn_of_mismatch();
        if (Check.decides_lookups)
            note_symbol_state_change();
    };
    add_setshow_enum_cmd(Check.word, choices, description);
}

void set_check_command(std::string_view, bool)
{
    unfiltered_puts("\"set check\" must be followed by the name of a check subcommand.\n");
    help_list(setchecklist, "set check ", command_class::none, *std_out_stream);
}

void show_check_command(std::string_view, bool from_tty)
{
    cmd_show_list(showchecklist, from_tty, "");
}

} // namespace

void set_type_range_case()
{
    range_setting.update();
    type_setting.update();
    case_setting.update();
}

void report_check_failure(check_level level, std::string_view message)
{
    switch (level) {
    case check_level::off: return filtered_fprintf(*std_err_stream, "%s\n", message);
    case check_level::warn: return report_warning_text(message);
    case check_level::on: throw_formatted_error("%s", message);
    }
}

void print_check_settings()
{
    unfiltered_printf("Type checking:     %s\n", type_setting.word);
    type_setting.show(*std_out_stream);
    unfiltered_printf("Range checking:    %s\n", range_setting.word);
    range_setting.show(*std_out_stream);
    unfiltered_printf("Case sensitivity:  %s\n", case_setting.word);
    case_setting.show(*std_out_stream);
}

void add_check_commands()
{
    add_prefix_cmd("check", command_class::none, set_check_command, "Set the status of the type/range checker.",
                   setchecklist, "set check ", false, setlist);
    add_prefix_cmd("check", command_class::none, show_check_command, "Show the status of the type/range checker.",
                   showchecklist, "show check ", false, showlist);
    for (command_list* list : {&setlist, &showlist})
        for (const char* abbreviation : {"c", "ch"})
            add_alias_cmd(abbreviation, "check", command_class::none, true, *list);

    add_check_setting<type_setting>(check_choices, {.name = "type",
                                                    .lists = check_settings,
                                                    .set_doc = "Set type checking.  (on/warn/off/auto)",
                                                    .show_doc = "Show type checking.  (on/warn/off/auto)"});
    add_check_setting<range_setting>(check_choices, {.name = "range",
                                                     .lists = check_settings,
                                                     .set_doc = "Set range checking.  (on/warn/off/auto)",
                                                     .show_doc = "Show range checking.  (on/warn/off/auto)"});
    add_check_setting<case_setting>(
        case_choices, {.name = "case-sensitive",
                       .set_doc = "Set case sensitivity in name search.  (on/off/auto)",
                       .show_doc = "Show case sensitivity in name search.  (on/off/auto)",
                       .help_doc = "For Fortran the default is off; for other languages the default is on."});
}

} // namespace kiv
