// Archives of object files.
#pragma once

#include "ruk/types.h"

#include <span>

namespace kiv {

struct ruk_archive_index_entry {
    const char* name;
    ruk_position member_position;
};

// The archive slots of the formats that use the common archive layout.
const ruk_target* ruk_generic_archive_p(ruk_file* file);
bool ruk_generic_mkarchive(ruk_file* file);
bool ruk_write_archive_contents(ruk_file* archive);

// Which member defines which symbol.
std::span<const ruk_archive_index_entry> ruk_archive_index(const ruk_file* archive);

} // namespace kiv
