// Opens the file that a maintenance dump goes to.
#include "symtab/dump_file.h"

#include "cli/command.h"
#include "common/errors.h"
#include "common/paths.h"
#include "utility/argument_vector.h"

namespace kiv {

dump_request parse_dump_arguments(std::string_view args, std::string_view usage)
{
    cancel_command_repeat();
    if (args.empty())
        throw_formatted_error("%s", usage);
    std::vector<std::string> words = argv_build(args);
    return {nullptr, expand_tilde(words[0]), words.size() > 1 ? words[1] : ""};
}

dump_request open_dump_file(std::string_view args, std::string_view usage)
{
    dump_request request = parse_dump_arguments(args, usage);
    request.open();
    return request;
}

void dump_request::open()
{
    stream = replacing_file::open(name);
    if (!stream)
        raise_error_with_errno(name);
}

void dump_request::finish()
{
    if (!stream->finish())
        raise_error_with_errno(name);
}

} // namespace kiv
