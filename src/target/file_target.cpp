// The target that serves memory from one object file.
#include "target/file_target.h"

#include "ruk/file.h"
#include "target/target_vector.h"

namespace kiv {

namespace {

struct file_target : target_vector {
    ruk_file_ptr file;
    section_table sections;
};

section_table* sections_of(target_vector* target)
{
    return &static_cast<file_target*>(target)->sections;
}

longest transfer(target_vector* target, const transfer_request& request)
{
    return request.object == TARGET_OBJECT_MEMORY ? section_table_xfer_memory(request, *sections_of(target)) : -1;
}

void release(target_vector* target, bool)
{
    const std::unique_ptr<file_target> closing(static_cast<file_target*>(target));
    ruk_close(std::move(closing->file));
}

} // namespace

target_vector* target_ruk_reopen(ruk_file_ptr file)
{
    section_table sections = section_table_build(file.get());
    return new file_target{{.to_shortname = "ruk",
                            .to_longname = "RUK backed target",
                            .to_doc = "You should never see this",
                            .to_xclose = release,
                            .to_get_section_table = sections_of,
                            .to_xfer_partial = transfer},
                           std::move(file),
                           std::move(sections)};
}

} // namespace kiv
