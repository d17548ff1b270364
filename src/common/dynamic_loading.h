// Loading a shared library into the debugger, which AmigaOS does not offer. Callers ask first.
#pragma once

#include <string_view>

namespace kiv {

constexpr bool dynamic_loading_available() { return false; }

void* kiv_dlopen(std::string_view name);
void* kiv_dlsym(void* library, std::string_view symbol_name);
void kiv_dlclose(void* library);
// What would close the library when the scope that opened it ends early.
void make_cleanup_dlclose(void* library);

} // namespace kiv
