// Files on the machine at the other end of a remote connection, named with the prefix "remote:".
#pragma once

#include "ruk/types.h"

#include <string_view>

namespace kiv {

inline bool remote_filename_p(std::string_view name)
{
    return name.starts_with("remote:");
}

// Null on failure, with the library's error code set.
ruk_file_ptr remote_ruk_open(std::string_view name, std::string_view format);

void remote_file_put(std::string_view local_name, std::string_view remote_name, bool from_tty);
void remote_file_get(std::string_view remote_name, std::string_view local_name, bool from_tty);
void remote_file_delete(std::string_view remote_name, bool from_tty);

} // namespace kiv
