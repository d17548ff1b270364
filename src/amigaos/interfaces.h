// The system's libraries and interfaces that the native target needs.
#pragma once

namespace kiv::amigaos {

// Obtains them for the rest of the session. The debugger cannot work without them, so a failure ends it.
void amigaos_init();

} // namespace kiv::amigaos
