// A target that serves the memory of one object file from its sections, at their link-time addresses: how a file that
// the program has not mapped, such as a dynamic linker before it is loaded, is read. It is never pushed; read through
// it with target_read and the like.
#pragma once

#include "ruk/types.h"
#include "target/target_vector.h"

#include <memory>

namespace kiv {

struct one_file_target_closer {
    void operator()(target_vector* target) const;
};
using one_file_target_ptr = std::unique_ptr<target_vector, one_file_target_closer>;

// The target owns the file, and closes it with itself.
one_file_target_ptr target_ruk_reopen(ruk_file_ptr file);

} // namespace kiv
