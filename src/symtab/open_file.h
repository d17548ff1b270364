// Shared ownership of an open object file, which an objfile and a shared library may both hold.
#pragma once

#include "ruk/types.h"

#include <memory>

namespace kiv {

struct found_file;

using ruk_file_ref = std::shared_ptr<ruk_file>;

// Takes over a file, or null. The last reference closes it with kiv_ruk_close_or_warn.
ruk_file_ref kiv_ruk_ref(ruk_file_ptr file);

bool kiv_ruk_close_or_warn(ruk_file_ptr file);

// Opens the result of a search, taking its descriptor; by its name if it has none, as a remote file. Null on failure.
ruk_file_ref ruk_open_found_file(found_file& found);

} // namespace kiv
