// The operations that all targets for a process of the host share.
#pragma once

#include "target/target_vector.h"

namespace kiv {

// A template: a native target takes this and fills in its own slots.
target_vector inf_child_target();

} // namespace kiv
