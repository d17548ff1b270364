// The families of architectures. Each keeps the vectors it has built, so that whatever hangs on a vector is made once.

#pragma once

#include "arch/kivarch.h"
#include "ruk/types.h"

#include <variant>

namespace kiv {

// A family's vectors, the most recently used first.
using kivarch_list = std::vector<std::unique_ptr<kivarch>>;

// A vector from the list (or null, to reject the key), or else a new one from kivarch_alloc.
using kivarch_init_result = std::variant<kivarch*, std::unique_ptr<kivarch>>;

using kivarch_init_function = kivarch_init_result(kivarch_key key, const kivarch_list& known);

void kivarch_register(ruk_architecture family, kivarch_init_function* init,
                      void (*dump_tdep)(kivarch*, ui_file&) = nullptr);

// The first vector of the list that was built for an equal key and that the family finds acceptable, or null.
kivarch* kivarch_list_lookup_by_info(const kivarch_list& known, const kivarch_key& key,
                                     function_ref<bool(kivarch*)> acceptable = nullptr);

// The printable name of every machine of every family.
std::vector<const char*> kivarch_architecture_names();

} // namespace kiv
