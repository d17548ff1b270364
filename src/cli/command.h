// Commands: their records, the lists that they stand on, and registration.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct cmd_list_element;
struct command_line;
struct setting;

enum class command_class {
    all_classes = -2, // only selects, in help listings
    none = -1,        // in help listings: every command
    running,
    data,
    stack,
    files,
    support,
    status,
    breakpoints,
    tracepoints,
    aliases,
    bookmark,
    obscure = 10,
    internals,
    user_defined = 14,
    xdb,
    not_a_setting, // on a "show" list, but left out when all settings are shown
};

enum cmd_types { not_set_cmd, set_cmd, show_cmd };

// `args` has no blanks at either end, and is empty when there are no arguments.
using command_handler = void (*)(std::string_view args, bool from_tty);

// For a handler that serves several commands and tells them apart by their `context`.
using command_record_handler = void (*)(std::string_view args, bool from_tty, cmd_list_element& command);

// `text` is the argument being completed and `word` is what the line editor will replace. Both end at the cursor, and
// either may be the longer; `adjust_completion` fits a candidate for the one to the other.
using completion_list = std::vector<std::string>;
using completer_function = completion_list (*)(cmd_list_element& command, std::string_view text, std::string_view word);

// In order of name, each name once. A running command shares its record, so redefining it meanwhile is safe. The
// commands stand in a tree made with the first of them, so that an empty list is a constant and each command added
// costs the same however many the list holds.
class command_list {
    using table = std::map<std::string, std::shared_ptr<cmd_list_element>, std::less<>>;

public:
    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = std::shared_ptr<cmd_list_element>;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        iterator() = default;
        explicit iterator(table::const_iterator place) : place_(place) {}

        reference operator*() const { return place_->second; }
        pointer operator->() const { return &place_->second; }
        iterator& operator++()
        {
            ++place_;
            return *this;
        }
        iterator operator++(int) { return iterator(place_++); }
        iterator& operator--()
        {
            --place_;
            return *this;
        }
        iterator operator--(int) { return iterator(place_--); }
        bool operator==(const iterator&) const = default;

    private:
        table::const_iterator place_;
    };

    constexpr command_list() = default;

    iterator begin() const { return iterator(commands().begin()); }
    iterator end() const { return iterator(commands().end()); }
    bool empty() const { return commands().empty(); }
    std::size_t size() const { return commands().size(); }

    // Null when no command has this name.
    cmd_list_element* find(std::string_view name) const;
    std::ranges::subrange<iterator> beginning_with(std::string_view word) const;

    // Answers the command of the same name that `command` replaces, or null.
    std::shared_ptr<cmd_list_element> put(std::shared_ptr<cmd_list_element> command);

private:
    const table& commands() const;

    std::unique_ptr<table> commands_;
};

// A command, an alias, one half of a setting, or a help class (which has no handler).
struct cmd_list_element : std::enable_shared_from_this<cmd_list_element> {
    std::string name;
    command_class category = command_class::none;
    std::string doc; // its first line is the summary

    command_handler handler = nullptr;
    command_record_handler record_handler = nullptr;
    void* context = nullptr;
    completer_function completer = nullptr;

    cmd_types type = not_set_cmd;
    std::shared_ptr<setting> variable; // shared by the set and the show half

    // Of a user-defined command.
    std::shared_ptr<const std::vector<command_line>> user_body;

    // Of a prefix command: its sub-commands, its words with a trailing blank ("set history "), and whether its own
    // handler receives a word that names none of them.
    command_list* prefixlist = nullptr;
    std::string prefixname;
    bool allow_unknown = false;

    cmd_list_element* alias_target = nullptr;
    std::vector<cmd_list_element*> aliases;
    bool abbrev_flag = false; // left out of help lists and completion

    bool deprecated = false;
    bool warn_at_next_use = false;
    std::optional<std::string> replacement;

    // The user-defined commands that run before and after this one, and the commands whose hook this one is.
    cmd_list_element* prehook = nullptr;
    cmd_list_element* posthook = nullptr;
    cmd_list_element* prehookee = nullptr;
    cmd_list_element* posthookee = nullptr;
    bool hook_running = false;
};

extern command_list cmdlist, infolist, setlist, showlist, unsetlist;
extern command_list sethistlist, showhistlist, setdebuglist, showdebuglist;
extern command_list setprintlist, showprintlist, setchecklist, showchecklist;
extern command_list enablelist, disablelist, deletelist, detachlist, enablebreaklist, stoplist, skiplist, savelist;
extern command_list maintenancelist, maintenanceinfolist, maintenanceprintlist;
extern command_list maintenancesetlist, maintenanceshowlist;

// A command replaces any of the same name and inherits its hooks and aliases. It completes on symbol names unless told
// otherwise. A null handler makes a help class.
cmd_list_element* add_cmd(std::string_view name, command_class category, command_handler handler, std::string_view doc,
                          command_list& list);
cmd_list_element* add_top_command(std::string_view name, command_class category, command_handler handler,
                                  std::string_view doc);
cmd_list_element* add_info_command(std::string_view name, command_handler handler, std::string_view doc);

cmd_list_element* add_prefix_cmd(std::string_view name, command_class category, command_handler handler,
                                 std::string_view doc, command_list& sub_commands, std::string_view prefixname,
                                 bool allow_unknown, command_list& list);
cmd_list_element* add_abbrev_prefix_cmd(std::string_view name, command_class category, command_handler handler,
                                        std::string_view doc, command_list& sub_commands, std::string_view prefixname,
                                        bool allow_unknown, command_list& list);

// Null if `old_name` names no command on the list.
cmd_list_element* add_alias_cmd(std::string_view name, std::string_view old_name, command_class category,
                                bool abbrev_flag, command_list& list);
cmd_list_element* add_top_alias(std::string_view name, std::string_view old_name, command_class category,
                                bool abbrev_flag);
cmd_list_element* add_info_alias(std::string_view name, std::string_view old_name, bool abbrev_flag);

cmd_list_element* deprecate_cmd(cmd_list_element* command, std::optional<std::string> replacement);

inline void set_cmd_completer(cmd_list_element* command, completer_function completer)
{
    command->completer = completer;
}

// Whether it can be run, as a help class cannot.
inline bool cmd_func_p(const cmd_list_element& command)
{
    return command.handler || command.record_handler;
}

void cmd_func(cmd_list_element& command, std::string_view args, bool from_tty);

// The handler of a command that does nothing, yet is no help class.
void real_command_noop(std::string_view args, bool from_tty);

// An empty line repeats the last command. These make it repeat nothing, or the same command with other arguments.
void cancel_command_repeat();
void set_repeat_arguments(std::string_view args);

// While one exists, commands leave the line to be repeated alone.
class scoped_keep_command_repeat {
public:
    scoped_keep_command_repeat();
    scoped_keep_command_repeat(const scoped_keep_command_repeat&) = delete;
    ~scoped_keep_command_repeat();

private:
    bool was_kept_;
};

} // namespace kiv
