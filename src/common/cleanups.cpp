/*
 * Keeps a stack of functions to call at exit.
 */
#include "common/cleanups.h"

#include <vector>

namespace kiv {
namespace {

std::vector<void (*)()> final_chain;

} // namespace

void make_final_cleanup(void (*action)())
{
    final_chain.push_back(action);
}

void run_final_cleanups()
{
    while (!final_chain.empty()) {
        const auto action = final_chain.back();
        // Removed before the call, since the action may itself push onto the vector.
        final_chain.pop_back();
        action();
    }
}

} // namespace kiv
