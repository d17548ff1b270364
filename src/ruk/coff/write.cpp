// Writing COFF-family objects.
#include "ruk/coff/xcoff.h"

#include "ruk/link/link_info.h"
#include "ruk/report.h"

namespace kiv {

bool coff_write_object_contents(ruk_file* file)
{
    // A file that was read is left as it was found.
    if (const coff_private_data* data = coff_data(file); data && data->recognized)
        return true;
    return ruk_fail(ruk_error_type::invalid_operation);
}

bool xcoff_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data,
                                ruk_position offset)
{
    return ruk_generic_set_section_contents(file, section, data, offset);
}

uint32_t xcoff_sizeof_headers(ruk_file* file, ruk_link_info* info)
{
    const ruk_coff_backend& backend = coff_backend(file);
    const bool relocatable = info && info->relocatable_output;
    return backend.file_header_size + (relocatable ? 0 : backend.opt_header_size) +
           file->section_count() * backend.section_header_size;
}

} // namespace kiv
