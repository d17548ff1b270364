// Choosing the target architecture, from the user's settings, the executable and the target description.

#pragma once

#include "arch/kivarch.h"

namespace kiv {

// Selects the initial architecture. Runs once, after every module has registered.
void initialize_current_architecture();

// The vector for a key, found or built; null if no family accepts the key. Selects nothing.
kivarch* kivarch_find_by_info(kivarch_key key);
kivarch* kivarch_from_ruk(ruk_file* file);

// Selects the architecture for the key, taking the current executable and target description where the key has none.
// False if there is no such architecture.
bool kivarch_update_p(kivarch_key key);

// Selects the architecture of the file (which may be null); an error if there is none.
void set_kivarch_from_file(ruk_file* file);

void deprecated_target_kivarch_select_hack(kivarch* arch);

// Completes a key from the user's settings, its file, its description and the defaults.
void kivarch_info_fill(kivarch_key& key);

// The user's choices: null, or an unknown order, when the selection is automatic.
const char* selected_architecture_name();
byte_order user_byte_order();

} // namespace kiv
