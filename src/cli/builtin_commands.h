// The help classes, the shared prefixes, and the general commands and settings that belong to no other module.
#pragma once

namespace kiv {

void cli_cmds_init();

} // namespace kiv
