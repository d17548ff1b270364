// The remote protocol does not exist yet, so there is never a connection.
#include "remote/remote_file.h"
#include "ruk/error.h"

#include <cerrno>

namespace kiv {

ruk_file_ptr remote_ruk_open(std::string_view, std::string_view)
{
    errno = ENOTCONN;
    ruk_set_error(ruk_error_type::system_call);
    return nullptr;
}

} // namespace kiv
