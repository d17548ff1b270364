// Stand-ins for the parts of the library that do not exist yet: the PowerPC parts of linking that a static link
// does not need.
#include "ruk/elf/output.h"
#include "ruk/link/generic.h"
#include "ruk/ppc/ppc_elf.h"
#include "ruk/report.h"

namespace kiv {

ruk_link_hash_table_ptr ppc_elf_vxworks_link_hash_table_create(ruk_file*)
{
    return ruk_fail_null(ruk_error_type::invalid_operation);
}

} // namespace kiv
