#include "common/cleanups.h"

#include <vector>

namespace kiv {
namespace {

std::vector<void (*)()> final_chain;

} // namespace

void run_final_cleanups()
{
    while (!final_chain.empty()) {
        const auto action = final_chain.back();
        final_chain.pop_back();
        action();
    }
}

} // namespace kiv
