// Shared ownership of an open object file, which an objfile and a shared library may both hold.
#pragma once

#include "ruk/types.h"

#include <memory>
#include <string_view>

namespace kiv {

struct found_file;

using ruk_file_ref = std::shared_ptr<ruk_file>;

// Files on the machine at the other end of a remote connection are named with the prefix "remote:".
inline bool remote_filename_p(std::string_view name)
{
    return name.starts_with("remote:");
}

// Opens such a file through the connection. The remote protocol fills this in when it is registered. Null on failure,
// with the library's error code set.
inline ruk_file_ptr (*remote_ruk_open)(std::string_view name, std::string_view format) = nullptr;

// Takes over a file, or null. The last reference closes it with kiv_ruk_close_or_warn.
ruk_file_ref kiv_ruk_ref(ruk_file_ptr file);

bool kiv_ruk_close_or_warn(ruk_file_ptr file);

// Opens the result of a search, taking its descriptor; by its name if it has none, as a remote file. Null on failure.
ruk_file_ref ruk_open_found_file(found_file& found);

} // namespace kiv
