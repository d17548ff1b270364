/*
 * Keeps the command lists and registers commands on them. The add functions all end in `add_cmd`,
 * which builds a record, puts it on a list and moves the hooks and aliases of any record it
 * displaces; the prefix and alias variants then fill in further fields. The lists own the records
 * through shared pointers, while hooks, aliases and returned commands are raw pointers, so links
 * must be moved before a displaced record can die. `cmd_func` runs a record.
 */
#include "cli/command.h"

#include "cli/completer.h"
#include "cli/lookup.h"
#include "common/errors.h"

#include <algorithm>
#include <utility>

namespace kiv {

// Constant initialization makes the lists usable before any dynamic initializer runs, so
// registration does not depend on the order in which source files are initialized.
constinit command_list cmdlist, infolist, setlist, showlist, unsetlist;
constinit command_list sethistlist, showhistlist, setdebuglist, showdebuglist;
constinit command_list setprintlist, showprintlist, setchecklist, showchecklist;
constinit command_list enablelist, disablelist, deletelist, detachlist, enablebreaklist, stoplist, skiplist, savelist;
constinit command_list maintenancelist, maintenanceinfolist, maintenanceprintlist;
constinit command_list maintenancesetlist, maintenanceshowlist;

namespace {

using hook_link = cmd_list_element* cmd_list_element::*;

// Moves one end of a hook link, and points the other end at its new partner.
void inherit_link(cmd_list_element& heir, cmd_list_element& old, hook_link link, hook_link back_link)
{
    // The old record is left with no link, as it may outlive its replacement while it is still
    // running.
    heir.*link = std::exchange(old.*link, nullptr);
    if (heir.*link)
        heir.*link->*back_link = &heir;
}

void inherit_hooks_and_aliases(cmd_list_element& heir, cmd_list_element& old)
{
    using element = cmd_list_element;
    // Both directions are moved, since a command can have hooks and itself be the hook of another.
    inherit_link(heir, old, &element::prehook, &element::prehookee);
    inherit_link(heir, old, &element::prehookee, &element::prehook);
    inherit_link(heir, old, &element::posthook, &element::posthookee);
    inherit_link(heir, old, &element::posthookee, &element::posthook);

    heir.aliases = std::exchange(old.aliases, {});
    for (cmd_list_element* alias : heir.aliases)
        alias->alias_target = &heir;
    // If the old record was itself an alias, its target must forget it, or would keep a dangling
    // pointer. The heir does not become an alias here; `add_alias_cmd` links it afterwards.
    if (old.alias_target)
        std::erase(old.alias_target->aliases, &old);
}

} // namespace

// A list without a tree answers one shared empty table, so that `begin()` and `end()` come from
// the same container and reading allocates nothing.
const command_list::table& command_list::commands() const
{
    static const table none;
    return commands_ ? *commands_ : none;
}

cmd_list_element* command_list::find(std::string_view name) const
{
    const auto found = commands().find(name);
    return found == commands().end() ? nullptr : found->second.get();
}

std::ranges::subrange<command_list::iterator> command_list::beginning_with(std::string_view word) const
{
    // Names with a common beginning stand together in the order. With "info", "inspect" and
    // "list", the word "in" starts at "info" and stops at "list". An empty word selects the whole
    // list.
    const auto first = commands().lower_bound(word);
    auto last = first;
    while (last != commands().end() && std::string_view(last->first).starts_with(word))
        ++last;
    return {iterator(first), iterator(last)};
}

std::shared_ptr<cmd_list_element> command_list::put(std::shared_ptr<cmd_list_element> command)
{
    if (!commands_)
        commands_ = std::make_unique<table>();
    // If the name is taken, the entry stays in place and only its record is exchanged. The caller
    // receives the old one and so decides how long it lives.
    auto [place, added] = commands_->try_emplace(command->name, command);
    return added ? nullptr : std::exchange(place->second, std::move(command));
}

cmd_list_element* add_cmd(std::string_view name, command_class category, command_handler handler, std::string_view doc,
                          command_list& list)
{
    const auto command = std::make_shared<cmd_list_element>();
    command->name = name;
    command->category = category;
    command->doc = doc;
    command->handler = handler;
    command->completer = symbol_completer;

    // `old` keeps the displaced record alive while its links are moved. Only hooks and aliases
    // pass over; the handler, completer and prefix fields are those of the new command.
    if (const std::shared_ptr<cmd_list_element> old = list.put(command))
        inherit_hooks_and_aliases(*command, *old);
    return command.get();
}

cmd_list_element* add_top_command(std::string_view name, command_class category, command_handler handler,
                                  std::string_view doc)
{
    return add_cmd(name, category, handler, doc, cmdlist);
}

cmd_list_element* add_info_command(std::string_view name, command_handler handler, std::string_view doc)
{
    return add_cmd(name, command_class::none, handler, doc, infolist);
}

cmd_list_element* add_prefix_cmd(std::string_view name, command_class category, command_handler handler,
                                 std::string_view doc, command_list& sub_commands, std::string_view prefixname,
                                 bool allow_unknown, command_list& list)
{
    cmd_list_element* command = add_cmd(name, category, handler, doc, list);
    // The list is held by address, so it must outlive the command.
    command->prefixlist = &sub_commands;
    command->prefixname = prefixname;
    command->allow_unknown = allow_unknown;
    return command;
}

cmd_list_element* add_abbrev_prefix_cmd(std::string_view name, command_class category, command_handler handler,
                                        std::string_view doc, command_list& sub_commands, std::string_view prefixname,
                                        bool allow_unknown, command_list& list)
{
    cmd_list_element* command =
        add_prefix_cmd(name, category, handler, doc, sub_commands, prefixname, allow_unknown, list);
    command->abbrev_flag = true;
    return command;
}

cmd_list_element* add_alias_cmd(std::string_view name, std::string_view old_name, command_class category,
                                bool abbrev_flag, command_list& list)
{
    // The target is looked up before anything is added, so a failure leaves the list unchanged.
    cmd_list_element* target = lookup_cmd(old_name, list, "", tolerate::unknown, true);
    if (!target)
        return nullptr;

    cmd_list_element* alias = add_cmd(name, category, target->handler, target->doc, list);
    // These are copies made once: fields set on the target later do not reach the alias, so
    // complete the target first. The sub-command list itself is shared.
    alias->record_handler = target->record_handler;
    alias->prefixlist = target->prefixlist;
    alias->prefixname = target->prefixname;
    alias->allow_unknown = target->allow_unknown;
    alias->abbrev_flag = abbrev_flag;
    alias->alias_target = target;
    target->aliases.push_back(alias);
    return alias;
}

cmd_list_element* add_top_alias(std::string_view name, std::string_view old_name, command_class category,
                                bool abbrev_flag)
{
    return add_alias_cmd(name, old_name, category, abbrev_flag, cmdlist);
}

cmd_list_element* add_info_alias(std::string_view name, std::string_view old_name, bool abbrev_flag)
{
    return add_alias_cmd(name, old_name, command_class::running, abbrev_flag, infolist);
}

// `command` must not be null, so the result of an alias registration needs a check first.
cmd_list_element* deprecate_cmd(cmd_list_element* command, std::optional<std::string> replacement)
{
    command->deprecated = command->warn_at_next_use = true;
    command->replacement = std::move(replacement);
    return command;
}

void cmd_func(cmd_list_element& command, std::string_view args, bool from_tty)
{
    // The record handler wins if both are set.
    if (command.record_handler)
        command.record_handler(args, from_tty, command);
    else if (command.handler)
        command.handler(args, from_tty);
    else
        throw_formatted_error("Invalid command");
}

// Its address is what counts: being non-null, it makes `cmd_func_p` true and keeps `cmd_func` from
// throwing.
void real_command_noop(std::string_view, bool) {}

} // namespace kiv
