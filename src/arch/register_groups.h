// Register groups: named sets that decide which registers are listed, saved and restored.

#pragma once

#include <span>
#include <string_view>

namespace kiv {

struct kivarch;

enum class reggroup_type { user, internal };

// Groups are compared by identity.
struct reggroup {
    std::string_view name;
    reggroup_type type;
};

extern const reggroup* const general_reggroup;
extern const reggroup* const float_reggroup;
extern const reggroup* const system_reggroup;
extern const reggroup* const vector_reggroup;
extern const reggroup* const all_reggroup;
extern const reggroup* const save_reggroup;
extern const reggroup* const restore_reggroup;

// The groups of an architecture: those it added, or else the seven above.
std::span<const reggroup* const> kivarch_reggroups(kivarch* arch);
void add_group(kivarch* arch, const reggroup* group);

bool default_register_reggroup_p(kivarch* arch, int regnum, const reggroup* group);

} // namespace kiv
