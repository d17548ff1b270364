// Settings: a module's variable behind a pair of "set" and "show" commands.
//
//     add_setshow_boolean_cmd(pagination_on, {.name = "pagination",
//                                             .category = command_class::support,
//                                             .set_doc = "Set state of pagination.",
//                                             .show_doc = "Show state of pagination.",
//                                             .show_format = "State of pagination is %s.\n"});
#pragma once

#include "cli/command.h"

#include <optional>
#include <string_view>
#include <type_traits>

namespace kiv {

struct ui_file;

enum class auto_boolean { on, off, automatic };

// Reads what follows a backslash in a command's argument, as `parse_escape_sequence` does for the current
// architecture: 0 at the end of the text, nothing for an escaped newline. The character-set module fills it in, as the
// character is one of the target's.
inline std::optional<int> (*read_argument_escape)(std::string_view& text) = nullptr;

struct setting_lists {
    command_list* set;
    command_list* show;
};

inline constexpr setting_lists top_settings{&setlist, &showlist};
inline constexpr setting_lists debug_settings{&setdebuglist, &showdebuglist};
inline constexpr setting_lists print_settings_lists{&setprintlist, &showprintlist};
inline constexpr setting_lists check_settings{&setchecklist, &showchecklist};
inline constexpr setting_lists history_settings{&sethistlist, &showhistlist};
inline constexpr setting_lists maintenance_settings{&maintenancesetlist, &maintenanceshowlist};

struct setting_description {
    std::string_view name;
    command_class category = command_class::none;
    setting_lists lists = top_settings;
    std::string_view set_doc;
    std::string_view show_doc;
    std::string_view help_doc;

    // What "show" prints: this format, with the value's text for its "%s"; or else what the function prints; or else
    // a sentence made of `show_doc`.
    const char* show_format = nullptr;
    void (*show_function)(ui_file& stream, std::string_view value_text) = nullptr;

    void (*after_set)(bool from_tty) = nullptr; // the variable has its new value by then
    void (*before_show)() = nullptr;
};

// One kind of value: how it is read and shown.
struct setting {
    virtual ~setting() = default;

    virtual void assign(std::string_view args) = 0;
    virtual std::string value_text() const = 0;
    virtual bool is_shown_quoted() const { return false; }

    // The words that it accepts, if they are few.
    virtual std::span<const char* const> choices() const { return {}; }

    const char* show_format = nullptr;
    void (*show_function)(ui_file& stream, std::string_view value_text) = nullptr;
    void (*after_set)(bool from_tty) = nullptr;
    void (*before_show)() = nullptr;
};

struct setting_commands {
    cmd_list_element* set;
    cmd_list_element* show;
};

setting_commands add_setshow_cmd_full(std::shared_ptr<setting> variable, const setting_description& description);

setting_commands add_setshow_boolean_cmd(bool& variable, const setting_description& description);
setting_commands add_setshow_auto_boolean_cmd(auto_boolean& variable, const setting_description& description);

// Zero means unlimited, and is stored as the type's largest value.
setting_commands add_setshow_uinteger_cmd(unsigned& variable, const setting_description& description);
setting_commands add_setshow_integer_cmd(int& variable, const setting_description& description);

// Zero is zero.
setting_commands add_setshow_zinteger_cmd(int& variable, const setting_description& description);
setting_commands add_setshow_zuinteger_cmd(unsigned& variable, const setting_description& description);

setting_commands add_setshow_string_cmd(std::string& variable, const setting_description& description);
setting_commands add_setshow_string_noescape_cmd(std::string& variable, const setting_description& description);
setting_commands add_setshow_optional_filename_cmd(std::string& variable, const setting_description& description);
setting_commands add_setshow_filename_cmd(std::string& variable, const setting_description& description);

// The variable holds one of `names`, which must outlive the setting.
setting_commands add_setshow_enum_cmd(const char*& variable, std::span<const char* const> names,
                                      const setting_description& description);

// The index of the name that `args` chooses; an error if it chooses none or several.
std::size_t parse_enum_choice(std::string_view args, std::span<const char* const> names);

// The variable is an enumeration whose values count through `names`.
template <class Enum>
requires std::is_enum_v<Enum> setting_commands add_setshow_enum_cmd(Enum& variable, std::span<const char* const> names,
                                                                    const setting_description& description)
{
    struct enumeration_setting final : setting {
        enumeration_setting(Enum& held, std::span<const char* const> table) : variable(held), names(table) {}

        void assign(std::string_view args) override { variable = static_cast<Enum>(parse_enum_choice(args, names)); }
        std::string value_text() const override { return names[static_cast<std::size_t>(variable)]; }
        bool is_shown_quoted() const override { return true; }
        std::span<const char* const> choices() const override { return names; }

        Enum& variable;
        std::span<const char* const> names;
    };
    return add_setshow_cmd_full(std::make_shared<enumeration_setting>(variable, names), description);
}

// Sets or shows, as the record's type says.
void do_setshow_command(std::string_view args, bool from_tty, cmd_list_element& command);

// Shows every setting on a "show" list.
void cmd_show_list(const command_list& list, bool from_tty, std::string_view prefix);

} // namespace kiv
