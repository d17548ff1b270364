/*
 * Each entry point ends in refuse, which raises an internal error and never returns; passing
 * __func__ makes the message name the function that was called.
 */
#include "common/dynamic_loading.h"

#include "common/errors.h"

namespace kiv {
namespace {

[[noreturn]] void refuse(const char* function)
{
    KIV_INTERNAL_ERROR("%s: %s should not be called on this platform.", function, function);
}

} // namespace

void* kiv_dlopen(std::string_view)
{
    refuse(__func__);
}

void* kiv_dlsym(void*, std::string_view)
{
    refuse(__func__);
}

void kiv_dlclose(void*)
{
    refuse(__func__);
}

void make_cleanup_dlclose(void*)
{
    refuse(__func__);
}

} // namespace kiv
