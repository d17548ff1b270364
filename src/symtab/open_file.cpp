// Opening and closing the files from which symbols are read.
#include "symtab/open_file.h"

#include "common/errors.h"
#include "common/paths.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "symtab/source_path.h"
#include "symtab/symbol_file.h"
#include "target/core_file.h"
#include "utility/text.h"

#include <cstdlib>
#include <fcntl.h>

namespace kiv {

bool kiv_ruk_close_or_warn(ruk_file_ptr file)
{
    std::string name = file->filename;
    if (ruk_close(std::move(file)))
        return true;
    report_warning("cannot close \"%s\": %s", name, ruk_error_message());
    return false;
}

ruk_file_ref kiv_ruk_ref(ruk_file_ptr file)
{
    if (!file)
        return nullptr;
    return {file.release(), [](ruk_file* unused) { kiv_ruk_close_or_warn(ruk_file_ptr(unused)); }};
}

ruk_file_ref ruk_open_maybe_remote(std::string_view name)
{
    std::string_view format = text_or_empty(zelktarget);
    return kiv_ruk_ref(remote_filename_p(name) ? remote_ruk_open(name, format) : ruk_openr(name, format));
}

ruk_file_ref ruk_open_found_file(found_file& found)
{
    if (!found)
        return ruk_open_maybe_remote(found.full_name);
    ruk_file_ref file = kiv_ruk_ref(ruk_fopen(found.full_name, text_or_empty(zelktarget), "rb", found.release()));
    if (file)
        file->cacheable = true;
    return file;
}

ruk_file_ref symfile_ruk_open(std::string_view name)
{
    found_file found;
    if (remote_filename_p(name)) {
        found.full_name = name;
    } else {
        std::string expanded = expand_tilde(name);
        found = openp(text_or_empty(std::getenv("PATH")), OPEN_TRY_CWD_FIRST, expanded, O_RDONLY);
        if (!found)
            raise_error_with_errno(expanded);
    }

    ruk_file_ref file = ruk_open_found_file(found);
    if (!file)
        throw_formatted_error("`%s': can't open to read symbols: %s.", found.full_name, ruk_error_message());
    if (!ruk_check_format(file.get(), ruk_format::object))
        throw_formatted_error("`%s': can't read symbols: %s.", found.full_name, ruk_error_message());
    return file;
}

} // namespace kiv
