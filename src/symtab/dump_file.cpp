// Opens the file that a maintenance dump goes to.
#include "symtab/dump_file.h"

#include "cli/command.h"
#include "common/errors.h"
#include "common/paths.h"
#include "utility/argument_vector.h"

namespace kiv {

dump_request open_dump_file(std::string_view args, std::string_view usage)
{
    cancel_command_repeat();
    if (args.empty())
        throw_formatted_error("%s", usage);
    std::vector<std::string> words = argv_build(args);
    std::string name = expand_tilde(words[0]);
    std::unique_ptr<replacing_file> stream = replacing_file::open(name);
    if (!stream)
        raise_error_with_errno(name);
    return {std::move(stream), name, words.size() > 1 ? words[1] : ""};
}

void dump_request::finish()
{
    if (!stream->finish())
        raise_error_with_errno(name);
}

} // namespace kiv
