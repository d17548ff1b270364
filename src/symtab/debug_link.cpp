// The search for the file that a debug link names, and the check that it belongs to the program.
#include "symtab/debug_link.h"

#include "common/errors.h"
#include "common/files.h"
#include "common/options.h"
#include "common/paths.h"
#include "ruk/debug_link.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "symtab/objfile.h"
#include "symtab/open_file.h"
#include "symtab/symbol_file.h"
#include "target/core_file.h"
#include "utility/file_name.h"
#include "utility/text.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

namespace {

// The sum covers the file as it was when it was opened: one that grows meanwhile is read no further. Only a file
// whose size its source cannot tell is read to its end.
std::optional<std::uint32_t> get_file_crc(ruk_file* file)
{
    const std::optional<ruk_file_status> status = ruk_stat(file);
    std::int64_t left = status && status->size > 0 ? status->size : INT64_MAX;
    std::uint32_t crc = 0;
    std::array<byte, 8192> block;
    std::int64_t count = -1;
    if (ruk_seek(file, 0))
        while (left > 0 && (count = ruk_read(file, std::span(block).first(std::min<std::int64_t>(left, 8192)))) > 0) {
            check_quit();
            crc = crc32_update(crc, std::span(block).first(count));
            left -= count;
        }
    if (left == 0 || count == 0)
        return crc;
    report_warning("Problem reading \"%s\" for CRC: %s", file->filename, ruk_error_message());
    return std::nullopt;
}

// Only a regular file can be a debug file. Nothing else is opened at all, so that a FIFO cannot keep the search
// waiting, nor a device feed it for ever; what the name turns out to be once it is open is checked again.
ruk_file_ref open_candidate(const std::string& name)
{
    if (remote_filename_p(name))
        return ruk_open_maybe_remote(name);
    struct stat status;
    if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    return kiv_ruk_ref(ruk_fdopenr(name, text_or_empty(zelktarget), descriptor));
}

// Nothing when the file system cannot tell, as a remote one may not.
std::optional<bool> are_one_file(ruk_file* first, ruk_file* second)
{
    std::optional<ruk_file_status> a = ruk_stat(first), b = ruk_stat(second);
    if (!a || !b || a->inode == 0)
        return std::nullopt;
    return a->device == b->device && a->inode == b->inode;
}

// The link often has the program's own name, so the search may well meet the program itself, and says nothing of that.
bool separate_debug_file_exists(const std::string& name, std::uint32_t wanted_crc, objfile* parent)
{
    ruk_file_ref candidate = file_name_equal(name, parent->name) ? nullptr : open_candidate(name);
    if (!candidate)
        return false;
    std::optional<bool> is_parent = are_one_file(candidate.get(), parent->oruk.get());
    std::optional<std::uint32_t> crc = is_parent == true ? std::nullopt : get_file_crc(candidate.get());
    if (!crc || crc == wanted_crc)
        return crc.has_value();

    if (!is_parent) {
        if (!parent->crc32)
            parent->crc32 = get_file_crc(parent->oruk.get());
        if (!parent->crc32 || parent->crc32 == crc)
            return false;
    }
    report_warning("the debug information found in \"%s\" does not match \"%s\" (CRC mismatch).\n", name, parent->name);
    return false;
}

std::string directory_with_separator(const std::string& path)
{
    return path.substr(0, path.size() - file_base_name(path).size());
}

std::optional<std::string> find_separate_debug_file(const std::string& directory, std::string_view canonical_directory,
                                                    const ruk_debug_link& link, objfile* file)
{
    std::vector<std::string> candidates{directory + link.name, directory + ".debug/" + link.name};
    bool below_root = consume_prefix(canonical_directory, system_root) && canonical_directory.starts_with('/');
    for (const std::string& global : split_directory_list(debug_file_directory)) {
        candidates.push_back(global + '/' + directory + link.name);
        if (below_root)
            candidates.push_back(string_printf("%s%s/%s", global, canonical_directory, link.name));
    }

    // Several of them may be one file, which is to draw one warning.
    std::vector<std::string> tried;
    for (const std::string& candidate : candidates) {
        if (std::ranges::any_of(tried, [&](const std::string& earlier) { return is_same_file(earlier, candidate); }))
            continue;
        if (separate_debug_file_exists(candidate, link.crc, file))
            return candidate;
        tried.push_back(candidate);
    }
    return std::nullopt;
}

bool is_symbolic_link(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

std::optional<std::string> find_separate_debug_file_by_debuglink(objfile* file)
{
    std::optional<ruk_debug_link> link = ruk_get_debuglink(file->oruk.get());
    if (!link)
        return std::nullopt;

    std::string directory = directory_with_separator(file->name);
    std::optional<std::string> found = find_separate_debug_file(directory, real_path_copy(directory), *link, file);
    if (found || !is_symbolic_link(file->name))
        return found;
    std::string real_directory = directory_with_separator(real_path_copy(file->name));
    if (real_directory == directory)
        return std::nullopt;
    return find_separate_debug_file(real_directory, real_directory, *link, file);
}

} // namespace kiv
