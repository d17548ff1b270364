// Debug files are kept as DIRECTORY/.build-id/ab/cdef.debug, named by the bytes of their identifier.
#include "symread/build_id.h"

#include "common/errors.h"
#include "common/options.h"
#include "common/paths.h"
#include "ruk/elf/elf.h"
#include "ruk/format.h"
#include "symtab/symbol_file.h"

#include <algorithm>
#include <unistd.h>

namespace kiv {

namespace {

// Finds a debug file by name and then proves it by content. In /usr/lib/debug the bytes ab cd ef
// lead to /usr/lib/debug/.build-id/ab/cdef.debug, and the file there counts only if its own
// identifier is the same. The first directory that passes wins.
std::string build_id_path(std::string_view directory, std::span<const byte> build_id)
{
    std::string path = string_printf("%s/.build-id/", directory);
    for (std::size_t i = 0; i < build_id.size(); ++i)
        string_appendf(path, "%s%02x", i == 1 ? "/" : "", build_id[i]);
    return path + ".debug";
}

bool has_build_id(const std::string& path, std::span<const byte> wanted)
{
    // Has to stay open until the comparison is over, because found points into memory that lasts
    // as long as the file.
    ruk_file_ref file = ruk_open_maybe_remote(path);
    if (!file)
        return false;
    std::span<const byte> found = read_build_id(file.get());
    if (found.empty())
        report_warning("File \"%s\" has no build-id, file skipped", path);
    else if (!std::ranges::equal(found, wanted))
        report_warning("File \"%s\" has a different build-id, file skipped", path);
    else
        return true;
    return false;
}

} // namespace

std::span<const byte> read_build_id(ruk_file* file)
{
    return ruk_check_format(file, ruk_format::object) ? elf_file_build_id(file) : std::span<const byte>();
}

std::optional<std::string> build_id_debug_file(std::span<const byte> build_id)
{
    if (debug_file_directory.empty())
        return std::nullopt;
    for (const std::string& directory : split_directory_list(debug_file_directory)) {
        std::string link = build_id_path(directory, build_id);
        // A directory without the entry is passed over silently; a file that is there but does not
        // fit brings a warning.
        if (access(link.c_str(), F_OK) != 0)
            continue;
        if (std::string path = real_path_copy(link); has_build_id(path, build_id))
            return path;
    }
    return std::nullopt;
}

} // namespace kiv
