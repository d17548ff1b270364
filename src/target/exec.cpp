// The executable-file target, which is on the stack for as long as some program space has sections, and the commands
// that choose the executable.
#include "target/exec.h"

#include "arch/selection.h"
#include "cli/completer.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/options.h"
#include "common/paths.h"
#include "expr/evaluate.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/io.h"
#include "ruk/section.h"
#include "run/program_space.h"
#include "symtab/open_file.h"
#include "symtab/source_path.h"
#include "symtab/symbol_file.h"
#include "target/core_file.h"
#include "target/internal.h"
#include "ui/query.h"
#include "utility/argument_vector.h"
#include "utility/ascii.h"
#include "utility/file_name.h"
#include "utility/text.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace kiv {

namespace {

// Owns what program_space::exec_file points to.
const data_key<program_space, ruk_file_ptr> exec_file_key;

section_table& current_sections()
{
    return current_program_space->mapped_sections;
}

void exec_open(std::string_view args, bool from_tty)
{
    target_preopen(from_tty);
    exec_file_load(args, from_tty);
}

void close_all_executables(bool)
{
    const scoped_restore_current_program_space keep_program_space;
    for (program_space& pspace : program_spaces) {
        set_current_program_space(&pspace);
        pspace.mapped_sections.clear();
        exec_close();
    }
}

longest exec_xfer_partial(target_vector*, const transfer_request& request)
{
    return request.object == TARGET_OBJECT_MEMORY ? section_table_xfer_memory(request, current_sections()) : -1;
}

void exec_files_info(target_vector*)
{
    if (ruk_file* file = current_program_space->exec_file)
        print_section_table(current_sections(), file);
    else
        filtered_puts("\t<no file loaded>\n");
}

void refuse_core_file()
{
    throw_formatted_error("Can't create a corefile");
}

target_vector exec_target = {
    .to_shortname = "exec",
    .to_longname = "Local exec file",
    .to_doc = "Use an executable file as a target.\nSpecify the filename of the executable file.",
    .to_open = exec_open,
    .to_close = close_all_executables,
    .to_attach = find_default_attach,
    .to_files_info = exec_files_info,
    .to_insert_breakpoint = answer<0>,
    .to_remove_breakpoint = answer<0>,
    .to_create_inferior = find_default_create_inferior,
    .to_get_section_table = [](target_vector*) { return &current_sections(); },
    .to_stratum = file_stratum,
    .to_has_memory = [](target_vector*) { return !current_sections().empty(); },
    .to_make_corefile_notes = refuse_with<refuse_core_file>,
    .to_xfer_partial = exec_xfer_partial,
    .to_magic = target_magic,
};

ruk_file_ptr open_executable(std::string_view name)
{
    found_file found =
        openp(text_or_empty(std::getenv("PATH")), OPEN_TRY_CWD_FIRST, name, open_for_writing ? O_RDWR : O_RDONLY);
    if (!found)
        raise_error_with_errno(name);
    ruk_file_ptr file =
        ruk_fopen(found.full_name, text_or_empty(zelktarget), open_for_writing ? "r+b" : "rb", found.release());
    if (!file)
        throw_formatted_error("\"%s\": could not open as an executable file: %s", found.full_name, ruk_error_message());
    if (const ruk_format_match match = ruk_check_format_matches(file.get(), ruk_format::object); !match)
        throw_formatted_error("\"%s\": not in executable format: %s", found.full_name,
                              ambiguous_format_message(ruk_get_error(), match.candidates));
    return file;
}

void adopt_executable(ruk_file_ptr opened)
{
    ruk_file* file = exec_file_key.emplace(current_program_space, std::move(opened)).get();
    current_program_space->exec_file = file;
    current_program_space->exec_mtime = ruk_get_mtime(file);
    validate_files();
    set_kivarch_from_file(file);
    section_table_add(section_table_build(file));
}

void section_command(std::string_view args, bool from_tty)
{
    if (args.empty())
        throw_formatted_error("Must specify section name and its virtual address");
    const std::string_view name = take_while(args, [](char c) { return !is_space(c); });
    const core_addr address = parse_and_eval_address(args);
    const auto entry = std::ranges::find_if(
        current_sections(), [&](const section_table_entry& candidate) { return candidate.section->name == name; });
    if (entry == current_sections().end())
        throw_formatted_error("Section %s not found", name.substr(0, 99));
    entry->move_to(address);
    if (from_tty)
        exec_files_info(&exec_target);
}

} // namespace

void section_table_add(std::span<const section_table_entry> entries)
{
    current_sections().insert(current_sections().end(), entries.begin(), entries.end());
    if (!entries.empty() && !target_is_pushed(&exec_target))
        push_target(&exec_target);
}

void section_table_remove_file(const ruk_file* file)
{
    const auto removed = std::erase_if(current_sections(), [&](const auto& entry) { return entry.owner == file; });
    if (removed > 0 && std::ranges::all_of(program_spaces, &section_table::empty, &program_space::mapped_sections))
        unpush_target(&exec_target);
}

void section_table_set_address(std::string_view file_name, int section_index, core_addr address)
{
    for (section_table_entry& entry : current_sections())
        if (entry.section->index == section_index && file_name_equal(entry.owner->filename, file_name))
            entry.move_to(address);
}

void exec_close()
{
    if (!current_program_space->exec_file)
        return;
    // Forgotten first: losing its sections may close the target, which comes back here.
    ruk_file_ptr file = std::move(*exec_file_key.get(current_program_space));
    current_program_space->exec_file = nullptr;
    current_program_space->exec_mtime = 0;
    section_table_remove_file(file.get());
    kiv_ruk_close_or_warn(std::move(file));
}

void exec_file_load(std::string_view file_name, bool from_tty)
{
    const std::string name(file_name); // it may be the old executable's own
    exec_close();
    if (!name.empty()) {
        adopt_executable(open_executable(name));
    } else {
        if (from_tty)
            unfiltered_printf("No executable file now.\n");
        set_kivarch_from_file(nullptr);
    }
    ruk_cache_close_all();
    observer_notify_executable_changed();
}

void reopen_exec_file()
{
    const program_space& pspace = *current_program_space;
    if (!pspace.exec_file)
        return;
    struct stat status;
    if (pspace.exec_mtime != 0 && ::stat(pspace.exec_file->filename.c_str(), &status) == 0 &&
        ruk_mtime_of(status) != pspace.exec_mtime)
        exec_file_load(pspace.exec_file->filename, false);
    else
        ruk_cache_close_all();
}

std::string_view get_exec_file(bool required)
{
    if (const ruk_file* file = current_program_space->exec_file)
        return file->filename;
    if (required)
        throw_formatted_error("No executable file specified.\nUse the \"file\" or \"exec-file\" command.");
    return {};
}

void exec_file_command(std::string_view args, bool from_tty)
{
    if (from_tty && target_has_execution_current_thread() &&
        !query_user("A program is being debugged already.\nAre you sure you want to change the file? "))
        throw_formatted_error("File not changed.");
    if (args.empty()) {
        exec_file_load({}, from_tty);
        return;
    }
    // The options are meant for the symbol file.
    const std::vector<std::string> words = argv_build(args);
    const auto name = std::ranges::find_if(words, [](const std::string& word) { return !word.starts_with('-'); });
    if (name == words.end() || name->empty())
        throw_formatted_error("No executable file name was specified");
    exec_file_load(expand_tilde(*name), from_tty);
}

// The file is opened twice, as the program and for its symbols, and what is wrong with it is told once.
void file_command(std::string_view args, bool from_tty)
{
    const ruk_reports_once reports;
    exec_file_command(args, from_tty);
    symbol_file_command(args, from_tty);
}

void set_exec_find_memory_regions(decltype(target_vector::to_find_memory_regions) enumerator)
{
    exec_target.to_find_memory_regions = enumerator;
}

void _initialize_exec()
{
    if (!dbx_compat)
        set_cmd_completer(add_top_command("file", command_class::files, file_command,
                                          "Use FILE as program to be debugged.\n"
                                          "It is read for its symbols, for getting the contents of pure memory,\n"
                                          "and it is the program executed when you use the `run' command.\n"
                                          "If FILE cannot be found as specified, your execution directory path\n"
                                          "($PATH) is searched for a command of that name.\n"
                                          "No arg means to have no executable file and no symbols."),
                          filename_completer);
    set_cmd_completer(add_top_command("exec-file", command_class::files, exec_file_command,
                                      "Use FILE as program for getting contents of pure memory.\n"
                                      "If FILE cannot be found as specified, your execution directory path\n"
                                      "is searched for a command of that name.\n"
                                      "No arg means have no executable file."),
                      filename_completer);
    add_top_command("section", command_class::files, section_command,
                    "Change the base address of section SECTION of the exec file to ADDR.\n"
                    "Use it when the file has no section addresses, or has wrong ones.\n"
                    "Each section is moved by itself; \"info files\" lists them with their addresses.");
    add_setshow_boolean_cmd(open_for_writing, {.name = "write",
                                               .category = command_class::support,
                                               .set_doc = "Set writing into executable and core files.",
                                               .show_doc = "Show writing into executable and core files.",
                                               .show_format = "Writing into executable and core files is %s.\n"});
    add_target(&exec_target);
}

} // namespace kiv
