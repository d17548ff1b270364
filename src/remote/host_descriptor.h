// The serial interface "terminal": a descriptor of the host that is already open, such as the debugger's own standard
// input, driven through the host's terminal calls. Nothing is opened by name through it.
#pragma once

#include "remote/serial.h"

namespace kiv {

extern const serial_interface host_descriptor_interface;

} // namespace kiv
