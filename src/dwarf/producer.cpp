// Reading the version out of a compiler's name.
#include "dwarf/producer.h"

#include "utility/text.h"

#include <vector>

namespace kiv {
namespace {

// The numbers of "Zelk C 4.7.2 ..."; none for another compiler.
std::vector<int> zelk_version(std::string_view producer)
{
    std::vector<int> numbers;
    if (!consume_prefix(producer, "Zelk "))
        return numbers;
    take_while(producer, [](char c) { return !is_digit(c); });
    do {
        const std::string_view digits = take_while(producer, is_digit);
        if (digits.empty())
            break;
        numbers.push_back(leading_integer(digits));
    } while (consume_prefix(producer, "."));
    return numbers;
}

} // namespace

bool producer_describes_every_instruction(std::string_view producer)
{
    const std::vector<int> version = zelk_version(producer);
    return version.size() >= 2 && version >= std::vector{4, 5};
}

bool producer_has_old_default_accessibility(std::string_view producer)
{
    const std::vector<int> version = zelk_version(producer);
    return version.size() >= 3 && version < std::vector{4, 6};
}

} // namespace kiv
