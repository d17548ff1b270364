// The remote protocol does not exist yet, so there is never a connection.
#include "common/errors.h"
#include "remote/remote_file.h"
#include "ruk/error.h"

#include <cerrno>

namespace kiv {
namespace {

[[noreturn]] void no_remote_target()
{
    throw_formatted_error("command can only be used with remote target");
}

} // namespace

ruk_file_ptr remote_ruk_open(std::string_view, std::string_view)
{
    errno = ENOTCONN;
    ruk_set_error(ruk_error_type::system_call);
    return nullptr;
}

void remote_file_put(std::string_view, std::string_view, bool)
{
    no_remote_target();
}

void remote_file_get(std::string_view, std::string_view, bool)
{
    no_remote_target();
}

void remote_file_delete(std::string_view, bool)
{
    no_remote_target();
}

} // namespace kiv
