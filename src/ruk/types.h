// The scalar types and the record names shared by the whole object-file library.
#pragma once

#include "utility/byte_order.h"

#include <cstdint>
#include <memory>

namespace kiv {

using ruk_vma = uint32_t;     // an address or a size in the target; arithmetic on it wraps
using ruk_position = int64_t; // a position in a host file
// When a file was last modified, in nanoseconds since the epoch, as finely as the host records it; 0 when unknown.
// Whole seconds would take a file rebuilt within the second it was read for the same file.
using ruk_file_time = int64_t;

struct ruk_arch_info;
struct ruk_file;
struct ruk_link_info;
struct ruk_reloc_entry;
struct ruk_reloc_howto;
struct ruk_section;
struct ruk_symbol;
struct ruk_target;

// Dropping the owner closes the file; call ruk_close instead to learn whether that worked.
struct ruk_file_closer {
    void operator()(ruk_file* file) const;
};
using ruk_file_ptr = std::unique_ptr<ruk_file, ruk_file_closer>;

enum class ruk_format { unknown, object, archive, core };

enum class ruk_flavour {
    unknown = 0,
    aout = 1,
    coff = 2,
    ecoff = 3,
    xcoff = 4,
    elf = 5,
    tekhex = 9,
    srec = 10,
    verilog = 11,
    ihex = 12,
};

enum class ruk_architecture { unknown = 0, obscure = 1, powerpc = 24, rs6000 = 25, alpha = 37 };

// The base of whatever a format, or the application, hangs on a file or a section.
struct ruk_private_data {
    virtual ~ruk_private_data() = default;
    // For the format's own mappings of the file: see ruk_release_mapped_pages.
    virtual void release_mapped_pages() {}
};

} // namespace kiv
