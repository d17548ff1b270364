// Copying files to and from the machine at the other end of a remote connection, and deleting them there.
#pragma once

#include <string_view>

namespace kiv {

void remote_file_put(std::string_view local_name, std::string_view remote_name, bool from_tty);
void remote_file_get(std::string_view remote_name, std::string_view local_name, bool from_tty);
void remote_file_delete(std::string_view remote_name, bool from_tty);

} // namespace kiv
