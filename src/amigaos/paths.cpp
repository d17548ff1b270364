// The conversion of paths.
#include "amigaos/paths.h"

#include "amigaos/trace.h"
#include "utility/text.h"

namespace kiv::amigaos {

namespace {

// Consumes the name up to the next slash. Backslashes only protected characters from a shell.
std::string take_component(std::string_view& path)
{
    std::string name(take_while(path, [](char c) { return c != '/'; }));
    std::erase(name, '\\');
    return name;
}

} // namespace

std::optional<std::string> Ux2DOS(std::string_view path, std::size_t size)
{
    // Refused at once, the conversion leaves its trace open.
    if (size <= 3) {
        trace_routine_start(__func__);
        return std::nullopt;
    }
    const routine_trace scope(__func__);
    std::string result;
    const bool quoted = consume_prefix(path, "\"");
    if (quoted && path.ends_with('"'))
        path.remove_suffix(1);

    if (consume_prefix(path, "/")) {
        take_while(path, [](char c) { return c == '/'; });
        result = take_component(path) + ':';
        consume_prefix(path, "/");
    }

    // To AmigaDOS a slash with no name before it is the parent, so a doubled one must not survive.
    while (!path.empty()) {
        const std::string name = take_component(path);
        if (!consume_prefix(path, "/"))
            result += name;
        else if (name == "..")
            result += '/';
        else if (name != "." && !name.empty())
            result += name + '/';
    }

    if (quoted)
        result = '"' + result + '"';
    if (result.size() >= size)
        return std::nullopt;
    return result;
}

} // namespace kiv::amigaos
