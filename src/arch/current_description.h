// The target description in force: where it comes from, and making the architecture follow it.

#pragma once

namespace kiv {

struct target_desc;

// Fetches the description, unless that was done since the last clear, and selects the architecture for it.
void target_find_description();

// Forgets the description and selects the architecture without it.
void target_clear_description();

const target_desc* target_current_description();

} // namespace kiv
