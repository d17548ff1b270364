// What the user wants done when the program gets a signal.
#pragma once

#include "target/signals.h"

#include <span>

namespace kiv {

bool get_stop_disposition(kiv_signal signal);
bool get_print_disposition(kiv_signal signal);
bool get_pass_disposition(kiv_signal signal);

// By signal number: those that a target may hand to the program without reporting them.
std::span<const bool> silently_passed_signals();

// Tells the target which signals the program may receive.
void send_program_signals();

void register_signal_commands();

} // namespace kiv
