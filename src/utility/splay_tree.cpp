/*
 * Orders word-sized keys for the splay trees, as signed or unsigned words, by comparing rather
 * than subtracting, since a difference could overflow.
 */
#include "utility/splay_tree.h"

namespace kiv {

int splay_tree_compare_ints(const splay_tree_key& a, const splay_tree_key& b)
{
    const auto signed_a = static_cast<std::intptr_t>(a);
    const auto signed_b = static_cast<std::intptr_t>(b);
    return signed_a < signed_b ? -1 : signed_a > signed_b ? 1 : 0;
}

int splay_tree_compare_pointers(const splay_tree_key& a, const splay_tree_key& b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace kiv
