#include "cli/command_file.h"

#include "cli/input.h"
#include "cli/script_language.h"
#include "cli/trace.h"
#include "common/errors.h"
#include "common/paths.h"
#include "common/scope_guard.h"
#include "symtab/source_path.h"
#include "utility/text.h"

#include <fcntl.h>

namespace kiv {
namespace {

// A file named to "source" that cannot be opened is an error, typed or read from a script, and so ends the script
// that asked for it. The init files are only looked for: one that cannot be read is passed over.
void source_script_with_search(std::string_view name, bool may_be_absent, bool search_path)
{
    if (name.empty())
        throw_formatted_error("source command requires file name of file to source.");
    if (const std::optional<open_script> script = find_and_open_script(name, search_path))
        source_open_script(script->stream.get(), search_path ? script->full_name : name);
    else if (!may_be_absent)
        raise_error_with_errno(name);
}

// An option at the very end of the line is the name of the file.
bool consume_option(std::string_view& args, std::string_view option)
{
    if (!is_space(char_at(args, option.size())) || !consume_prefix(args, option))
        return false;
    args = skip_spaces(args);
    return true;
}

} // namespace

std::optional<open_script> find_and_open_script(std::string_view name, bool search_path)
{
    // Commands may come down a pipe: from a process substitution, standard input or a FIFO.
    const unsigned flags = OPEN_TRY_CWD_FIRST | OPEN_ACCEPT_PIPES | (search_path ? OPEN_SEARCH_IN_PATH : 0u);
    found_file found = openp(source_path_text(), flags, expand_tilde(name), O_RDONLY);
    file_ptr stream(found ? fdopen(found.descriptor(), "r") : nullptr);
    if (!stream)
        return std::nullopt;
    found.release();
    return open_script{std::move(stream), std::move(found.full_name)};
}

void script_from_file(std::FILE* stream, std::string_view name)
{
    scoped_restore count_lines(source_line_number, 0);
    try {
        execute_command_file(stream);
    } catch (const error_exception& failure) {
        throw_error(failure.code, "%s:%d: Error in sourced command file:\n%s", name, source_line_number,
                    failure.message);
    }
}

void source_open_script(std::FILE* stream, std::string_view name)
{
    if (script_extension != script_extension_mode::off && name.size() > 3 && name.ends_with(".py")) {
        try {
            python_language().source_script(stream, name);
        } catch (const error_exception& failure) {
            if (failure.code != error_code::unsupported || script_extension == script_extension_mode::strict)
                throw;
        }
        std::rewind(stream);
    }
    script_from_file(stream, name);
}

void source_script(std::string_view name, bool)
{
    source_script_with_search(name, true, false);
}

void source_command(std::string_view args, bool)
{
    scoped_restore keep_verbosity(source_verbose);
    bool search_path = false;
    while (true) {
        if (consume_option(args, "-v"))
            source_verbose = true;
        else if (consume_option(args, "-s"))
            search_path = true;
        else
            break;
    }
    source_script_with_search(args, false, search_path);
}

} // namespace kiv
