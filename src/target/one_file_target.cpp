// The one-file target: a record made at run time, whose private data is the file and its section table.
#include "target/one_file_target.h"

#include "ruk/file.h"
#include "target/section_table.h"
#include "target/target.h"
#include "target/transfer.h"

namespace kiv {

namespace {

struct one_file_data {
    ruk_file_ptr file;
    section_table sections;
};

one_file_data& data_of(target_vector* target)
{
    return *static_cast<one_file_data*>(target->to_data);
}

longest one_file_xfer_partial(target_vector* target, const transfer_request& request)
{
    if (request.object != TARGET_OBJECT_MEMORY)
        return -1;
    return section_table_xfer_memory(request, data_of(target).sections);
}

void one_file_xclose(target_vector* target, bool)
{
    std::unique_ptr<one_file_data> data(&data_of(target));
    std::unique_ptr<target_vector> record(target);
    ruk_close(std::move(data->file));
}

} // namespace

void one_file_target_closer::operator()(target_vector* target) const
{
    target_close(target, false);
}

one_file_target_ptr target_ruk_reopen(ruk_file_ptr file)
{
    auto data = std::make_unique<one_file_data>();
    data->sections = section_table_build(file.get());
    data->file = std::move(file);
    return one_file_target_ptr(new target_vector{
        .to_shortname = "ruk",
        .to_longname = "RUK backed target",
        .to_doc = "You should never see this",
        .to_data = data.release(),
        .to_xclose = one_file_xclose,
        .to_get_section_table = [](target_vector* target) { return &data_of(target).sections; },
        .to_xfer_partial = one_file_xfer_partial,
    });
}

} // namespace kiv
