// Surgery on rings of qualified variants, for the type module's own use.
#pragma once

#include <cstdint>

namespace kiv {

struct type;

// The other variants stay linked to each other.
void leave_ring(type* variant);

// Makes a lone record a variant of `member`, keeping its instance flags.
void join_ring(type* variant, type* member);

// Empties the core, keeping its owner and its variants.
void clear_type_core(type* t);
void set_length_of_variants(type* t, std::uint32_t length);

} // namespace kiv
